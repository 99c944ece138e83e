#pragma once
// RendererTypeCallbacks: per renderer type, the callbacks that keep render data (bounds,
// matrices, culling nodes) in step with transform changes, in batches instead of per
// object, and the value-change system through which changed transforms are found. Renderer
// classes register their type at start-up; the frame code processes all changes before
// culling; a renderer that must be current now is updated singly.
//
// Job data: every callback-made job data starts with RendererTypeJobData, whose header the
// table writes (the table's context word and the bit of the type's system); the rest is the
// renderer type's.
//
// Threads: registration and single updates on the main thread. ProcessAllChanges runs the
// update callbacks as jobs through the dispatch, which waits for them; the finish callbacks
// then run on the calling thread.

#include <cstdint>

#include "Runtime/Transform/TransformAccess.h"

class Transform;
class TransformChangeDispatch;

// Index stored (6 bits) in every renderer; the name is its change system's name.
enum RendererType : int32_t
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTilemap = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererBillboard = 8,
    kRendererVFX = 9,
    kRendererSpriteMask = 10,
    kRendererSpriteShape = 11,
    kRendererIntermediate = 12,
    kRendererQuadTreeBatchedNode = 13,
    kRendererTypeCount = 14
};
// "MeshRenderer" and so on; null past the table.
const char* GetRendererTypeName(int32_t type);

// What the table reads of a renderer. The renderer classes implement it.
class IRendererTypeMember
{
public:
    virtual ~IRendererTypeMember() = default;
    virtual int32_t GetRendererTypeIndex() const = 0;
    virtual Transform& GetRendererTransform() const = 0;
    // The renderer's handle in the render scene; -1 while it has none.
    virtual int32_t GetRendererSceneHandle() const = 0;
};

struct RendererTypeJobData
{
    void* context; // the table's context word
    uint64_t systemBit; // the bit of the type's change system (0 without one)
    IRendererTypeMember* renderer; // single updates only; null when the renderer has no scene handle
};

// Flag passed to job-data creation and finish: the job data is used by jobs.
constexpr int kRendererJobDataForJobs = 1;

// Recomputes the renderers of a batch. Runs on job workers for ProcessAllChanges, so it is
// thread safe; startIndex is the batch's job index.
typedef void (*RendererUpdateCallback)(void* jobData, int startIndex, const TransformAccess* accesses, const uint64_t* changed, int count);
typedef RendererTypeJobData* (*RendererCreateBatchJobData)(void* context, int flag);
typedef RendererTypeJobData* (*RendererCreateSingleJobData)(void* context, IRendererTypeMember& renderer, int flag);
// Completes and frees the job data.
typedef void (*RendererFinishCallback)(RendererTypeJobData* jobData, int flag);
typedef void (*RendererExtraCallback)(void* context, void* tableContext);

class RendererTypeCallbacks
{
public:
    // Kinds every renderer system registers for: position, rotation, scale, reserved.
    static constexpr uint32_t kRendererChangeKinds = 0x0F;
    // The reserved kind alone: only renderer systems take it, so its systems are the renderers'.
    static constexpr uint32_t kRendererSystemKind = 1u << kTransformChangeReserved;

    explicit RendererTypeCallbacks(TransformChangeDispatch& dispatch);
    // Unregisters every registered system from the dispatch.
    ~RendererTypeCallbacks();
    RendererTypeCallbacks(const RendererTypeCallbacks&) = delete;
    RendererTypeCallbacks& operator=(const RendererTypeCallbacks&) = delete;

    // ---- registration (main thread)
    // Registers a change system named after the type for kRendererChangeKinds; its interest
    // mask is extraMask | its own bit; the renderer-system mask is recomputed. False (logged)
    // for a type index out of range, a type registered twice, or when the dispatch has no
    // free system.
    bool Register(int32_t type, uint64_t extraMask, RendererUpdateCallback update, RendererCreateBatchJobData createBatch,
        RendererCreateSingleJobData createSingle, RendererFinishCallback finish);
    void SetExtraCallback(int32_t type, RendererExtraCallback callback);
    // Calls every set extra callback with context and the table's context word.
    void InvokeExtraCallbacks(void* context);
    void SetContext(void* context) { m_Context = context; }

    bool IsRegistered(int32_t type) const;
    int32_t GetSystem(int32_t type) const;
    uint64_t GetInterestMask(int32_t type) const;
    uint64_t GetRendererSystemMask() const { return m_RendererSystemMask; }

    // ---- processing
    // For every registered type: a batch job data, the changed transforms of its interest
    // mask through the update callback as jobs (types in index order), then the finish
    // callbacks in index order.
    void ProcessAllChanges(void* context);
    // The same for one type; nothing when it is not registered.
    void ProcessChanges(void* context, int32_t type);

    // ---- single renderers (main thread)
    // True when the type has a system, the renderer's transform takes part in it and has no
    // pending change of the type's interest mask.
    bool IsUpToDate(IRendererTypeMember& renderer) const;
    // Nothing when up to date or when the type has no single-job callback; else one update
    // of count 1 whose changed mask is the transform's pending bits of the interest mask
    // (cleared on the transform) plus the system's bit, then finish.
    void UpdateSingleRenderer(IRendererTypeMember& renderer, void* context);
    // Sets the renderer-system bits the transform is interested in as changed and queues its
    // hierarchy with the dispatch.
    void MarkTransformChanged(IRendererTypeMember& renderer);
    // Makes the transform interested in the type's system (when it has one), then marks it.
    void AddRenderer(IRendererTypeMember& renderer);
    // The transform loses its interest in the type's system.
    void RemoveRenderer(IRendererTypeMember& renderer);

private:
    struct Entry
    {
        bool registered = false;
        RendererExtraCallback extra = nullptr;
        int32_t system = -1;
        uint64_t interestMask = 0;
        RendererUpdateCallback update = nullptr;
        RendererCreateBatchJobData createBatch = nullptr;
        RendererCreateSingleJobData createSingle = nullptr;
        RendererFinishCallback finish = nullptr;
    };

    const Entry* EntryOf(const IRendererTypeMember& renderer) const;
    RendererTypeJobData* CreateBatchJobData(const Entry& entry, void* context);
    void CollectAndUpdate(const Entry& entry, RendererTypeJobData* jobData);

    TransformChangeDispatch& m_Dispatch;
    Entry m_Entries[kRendererTypeCount];
    uint64_t m_RendererSystemMask = 0;
    void* m_Context = nullptr;
};

// The engine's table: null until the renderer services start.
RendererTypeCallbacks* GetRendererTypeCallbacksPtr();
void SetRendererTypeCallbacks(RendererTypeCallbacks* table);
