#pragma once
// TransformHierarchyChangeDispatch: delivers structural events (access pairs moved,
// children changed, parent changed, destroyed, component replaced) at once. Each of at
// most 31 systems registers a callback and the kinds it wants; the transform code calls
// the callbacks synchronously with the affected transforms that are interesting to them
// (the 32-bit hierarchyInterest of the entries). Main thread only.

#include <cstdint>
#include "Runtime/BaseClasses/OpenAddressingTable.h"
#include "Runtime/Transform/TransformAccess.h"
#include "Runtime/Utilities/CoreString.h"

struct RTTI;

typedef void (*TransformHierarchyChangeCallback)(const TransformAccess* accesses, uint32_t count);

class TransformHierarchyChangeDispatch
{
public:
    static constexpr int kMaxSystems = 31;
    // Gather buffers up to this many entries (or levels) live on the stack.
    static constexpr int kStackGatherCount = 124;

    explicit TransformHierarchyChangeDispatch(MemLabelId label = kMemDefault);
    ~TransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    // The first free slot (0..30), or -1 (logged) when all are used. A kind mask of 0
    // would leave the slot looking free; it is refused (logged, -1), as is a null callback.
    int32_t RegisterSystem(const char* name, uint32_t kindMask, TransformHierarchyChangeCallback callback);
    int32_t RegisterSystemForType(const char* name, const RTTI& type, uint32_t kindMask, TransformHierarchyChangeCallback callback);
    // Nothing for -1; else frees the slot and its type bits; handle = -1.
    void UnregisterSystem(int32_t& handle);

    uint32_t GetRegisteredSystems() const { return m_RegisteredSystems; }
    uint32_t GetTypeSystems() const { return m_TypeSystems; }
    uint32_t GetTypeInterest(uint32_t runtimeTypeIndex) const;
    uint32_t GetSystemKinds(int32_t system) const;
    const char* GetSystemName(int32_t system) const;

    void SetSystemInterested(TransformHierarchy& hierarchy, int32_t index, int32_t system, bool on);
    bool IsSystemInterested(const TransformHierarchy& hierarchy, int32_t index, int32_t system) const;
    void OnComponentAdded(TransformHierarchy& hierarchy, int32_t index, const RTTI& componentType);
    void OnComponentRemoved(TransformHierarchy& hierarchy, int32_t index, const RTTI& componentType);
    void RecomputeInterest(TransformHierarchy& hierarchy, int32_t index);

    // For each system whose kinds meet `kinds`: one call with the interested entries of the
    // subtree run starting at index, in chain order (no call when there are none).
    void DispatchSubtree(TransformHierarchy& hierarchy, int32_t index, uint32_t kinds);
    // The same with the entry and its ancestors, nearest first; index -1 gives nothing.
    void DispatchSelfAndAncestors(TransformHierarchy& hierarchy, int32_t index, uint32_t kinds);
    // The same for the one entry.
    void DispatchSingle(TransformHierarchy& hierarchy, int32_t index, uint32_t kinds);

private:
    struct System
    {
        uint32_t kindMask; // 0: free slot
        TransformHierarchyChangeCallback callback;
        core::string name;
    };
    struct TypeTraits
    {
        static uint32_t Hash(uint32_t key) { return JenkinsIntegerHash(key); }
        static bool Equal(uint32_t a, uint32_t b) { return a == b; }
        static constexpr int kStartShift = 3;
    };
    typedef OpenAddressingTable<uint32_t, uint32_t, TypeTraits> TypeInterestMap;

    bool AnySystemFor(uint32_t kinds) const;
    // Calls every system meeting kinds with the entries of `entries` interesting to it.
    void DispatchEntries(TransformHierarchy& hierarchy, const int32_t* entries, int count, uint32_t kinds);

    uint32_t m_RegisteredSystems;
    System m_Systems[kMaxSystems];
    uint32_t m_TypeSystems;
    TypeInterestMap m_TypeInterest;
    MemLabelId m_Label;
};

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr();
TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch();
// Start-up and shut-down of the registries (and tests that run a private instance).
void SetTransformHierarchyChangeDispatchInstance(TransformHierarchyChangeDispatch* dispatch);
