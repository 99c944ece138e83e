#pragma once
// TransformChangeDispatch: tells engine systems which transforms' values changed, without
// polling. Each registered system owns one bit (64 at most) of the per-entry interest and
// change masks kept in the TransformHierarchy blocks; setters set change bits in the
// entries that are interesting to the systems of the changed kinds, and a system later
// collects, in parallel jobs, the transforms whose bit is set, which clears it.
//
// Hierarchies with unread changes for some system other than the has-changed system are
// kept in a list, so collection visits only those.
//
// Threads: registration, marking and queueing on the main thread. Collection is entered
// on the main thread, scans on job workers (one job per range of distinct hierarchies)
// and returns after all of them finished; batch callbacks run on the workers.

#include <cstdint>
#include "Runtime/BaseClasses/OpenAddressingTable.h"
#include "Runtime/Threading/BlockRange.h"
#include "Runtime/Transform/TransformAccess.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct RTTI;
struct JobFence;

// Receives one batch of collected transforms (at most 32) and, per transform, the system
// bits that were cleared for it. Called on job workers: must be thread safe.
typedef void (*TransformChangeBatchCallback)(void* userData, int jobIndex, const TransformAccess* accesses, const uint64_t* changedSystems, int count);

class TransformChangeDispatch
{
public:
    static constexpr int kMaxSystems = 64;
    static constexpr int kBatchSize = 32;

    explicit TransformChangeDispatch(MemLabelId label = kMemDefault);
    ~TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    // ---- registration
    // The lowest free bit, or -1 (logged) when all 64 are used. kindMask selects change
    // kinds 0..8. Existing hierarchies keep their cached kind masks until SetSystemInterested
    // refreshes them; hierarchies created later copy the current ones.
    int32_t RegisterSystem(const char* name, uint32_t kindMask);
    // Also makes the system interested in every transform whose game object has a
    // component of `type` or of a non-abstract subclass.
    int32_t RegisterSystemForType(const char* name, const RTTI& type, uint32_t kindMask);
    // Nothing for -1; else frees the bit everywhere but in the per-entry masks; handle = -1.
    void UnregisterSystem(int32_t& handle);

    uint64_t GetSystemsForKinds(uint32_t kindMask) const;
    uint64_t GetRegisteredSystems() const { return m_RegisteredSystems; }
    const char* GetSystemName(int32_t system) const;
    uint64_t GetTypeSystems() const { return m_TypeSystems; }
    // The type systems of one runtime type index (0 when none).
    uint64_t GetTypeInterest(uint32_t runtimeTypeIndex) const;
    uint64_t GetPendingSystems() const { return m_PendingSystems; }

    // The has-changed system: its bit never lists a hierarchy by itself. Set by the
    // Transform class when it registers the system; -1 clears it.
    void SetHasChangedSystem(int32_t handle);
    uint64_t GetHasChangedSystems() const { return m_HasChangedSystems; }

    // ---- interest
    // Refreshes the hierarchy's cached kind masks first; on: the bit joins the entry's
    // interest (and the combined interest); off: it leaves the entry's interest and change.
    void SetSystemInterested(TransformHierarchy& hierarchy, int32_t index, int32_t system, bool on);
    bool IsSystemInterested(const TransformHierarchy& hierarchy, int32_t index, int32_t system) const;
    void OnComponentAdded(TransformHierarchy& hierarchy, int32_t index, const RTTI& componentType);
    void OnComponentRemoved(TransformHierarchy& hierarchy, int32_t index, const RTTI& componentType);
    // interest = (old interest without the type systems) OR the type systems of the owner's
    // own type and of its game object's other (not transform-derived) components; the
    // entry's change bits are limited to the new interest.
    void RecomputeInterest(TransformHierarchy& hierarchy, int32_t index);
    // Copies the current masks of kinds 7, 0, 1 and 2 into the hierarchy.
    void RefreshCachedKindMasks(TransformHierarchy& hierarchy) const;

    // ---- the list of hierarchies with changes
    // pendingSystems takes the hierarchy's changed bits; it is listed when it is not yet
    // and has a changed bit other than the has-changed system's.
    void QueueHierarchy(TransformHierarchy& hierarchy);
    // The last listed hierarchy takes its slot. Called when a block is destroyed.
    void RemoveHierarchy(TransformHierarchy& hierarchy);
    size_t GetChangedHierarchyCount() const { return m_ChangedHierarchies.size(); }
    TransformHierarchy* GetChangedHierarchy(size_t i) const { return m_ChangedHierarchies[i]; }

    // ---- collection
    // Sum of the tree sizes of the listed hierarchies whose combined interest and change
    // both meet systems (0 when no such system is pending).
    size_t CountChangedUpperBound(uint64_t systems) const;
    // Hands every entry with a change bit of `systems` to batchCallback in batches of up to
    // 32 and clears those bits (see the class comment for the threads).
    void CollectChanges(uint64_t systems, TransformChangeBatchCallback batchCallback, void* userData);
    // Collects into arrays: accesses and changedSystems (limited to `systems`) are sized to
    // the number collected, which is returned.
    size_t GetChangedTransforms(uint64_t systems, dynamic_array<TransformAccess>& accesses, dynamic_array<uint64_t>& changedSystems);
    size_t GetChangedTransforms(uint64_t systems, dynamic_array<TransformAccess>& accesses);
    // Collects (and so clears) the bits; true when anything was collected.
    bool AnyChanged(uint64_t systems);

private:
    struct TypeTraits
    {
        static uint32_t Hash(uint32_t key) { return JenkinsIntegerHash(key); }
        static bool Equal(uint32_t a, uint32_t b) { return a == b; }
        static constexpr int kStartShift = 3;
    };
    typedef OpenAddressingTable<uint32_t, uint64_t, TypeTraits> TypeInterestMap;

    struct CollectJobData;
    struct CollectJob;
    static void CollectJobFunc(void* userData);
    static int ScanHierarchyRange(CollectJob& job);

    uint64_t m_PendingSystems;
    dynamic_array<TransformHierarchy*> m_ChangedHierarchies;
    uint64_t m_KindSystems[kTransformChangeKindCount];
    uint64_t m_RegisteredSystems;
    core::string m_SystemNames[kMaxSystems];
    uint64_t m_TypeSystems;
    TypeInterestMap m_TypeInterest;
    uint64_t m_HasChangedSystems;
    MemLabelId m_Label;
};

// The engine's instance: created and destroyed by the transform registries' start-up
// record. Null outside that time.
TransformChangeDispatch* GetTransformChangeDispatchPtr();
TransformChangeDispatch& GetTransformChangeDispatch();
// Start-up and shut-down of the registries (and tests that run a private instance).
void SetTransformChangeDispatchInstance(TransformChangeDispatch* dispatch);

// ---- helpers for systems that schedule work per hierarchy

// Cuts a sorted array of hierarchy pointers into at most batchCount batches: leading null
// pointers are skipped; a batch takes ceil(count / batchCount) pointers and is extended
// while the next pointer equals its last one, so one hierarchy never straddles two
// batches. Each batch gets its start and length; all get the final batch count
// (rangesTotal). `batches` needs room for batchCount entries. Returns the batch count.
int SplitSortedIntoBatches(TransformHierarchy* const* hierarchies, int count, int batchCount, BlockRange* batches);
// Copies the hierarchies' job fences into fences (skipping empty ones and repeats of the
// previous one) and clears each hierarchy's fence. Returns how many were copied; the
// caller schedules its job on them.
int CollectHierarchyFences(TransformHierarchy* const* hierarchies, int count, JobFence* fences);
