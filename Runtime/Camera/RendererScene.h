#pragma once
// RendererScene: the one process-wide table through which culling sees every renderer
// component: one scene node per renderer (index = scene handle), a parallel array of world
// bounds and one of per-node visibility bytes. Components add themselves when they start
// rendering and remove themselves when they stop; culling walks the arrays directly.
//
// While any culling or notification pass runs (the culling counter is above 0) nodes must
// not move: additions and removals asked for then are queued and applied afterwards. Once a
// frame the scene sends the became-visible and became-invisible notifications from the
// visibility bytes culling fills in.
//
// Visibility byte: bit 0 seen by a camera this frame, bit 1 seen last frame, bit 2 the
// became-visible notification was sent this frame. Main thread only; culling jobs read the
// arrays while the counter is raised.

#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
class IntermediateRendererList;

// What the scene needs of a renderer component. The renderer component implements it, and
// its BaseRenderer part answers GetSceneMember with it.
class RendererSceneMember
{
public:
    virtual ~RendererSceneMember() = default;
    virtual BaseRenderer& GetBaseRenderer() = 0;
    virtual int32_t GetSceneHandle() const = 0;
    virtual void SetSceneHandle(int32_t handle) = 0;
    // The game object's scene mask (GameObject::GetSceneHandle).
    virtual uint64_t GetSceneMask() const = 0;
    // The component's own add-to-scene step: AddRenderer, then writing its handle and node.
    virtual void AddToScene() = 0;
    // Send "OnBecameVisible", "OnBecameInvisible" and "OnWillRenderObject".
    virtual void BecameVisible() = 0;
    virtual void BecameInvisible() = 0;
    virtual void WillRenderObject() = 0;
};

struct SceneNode
{
    // Bits of the flags word.
    static constexpr uint32_t kLODGroupMask = 0x0FFFFFFF;
    static constexpr uint32_t kHasWillRenderObject = 1u << 28;
    static constexpr uint32_t kRemovalPending = 1u << 29;
    static constexpr uint32_t kShadowCastingShift = 30;

    uint64_t sceneMask = 0x8000000000000000ull;
    BaseRenderer* renderer = nullptr; // null for a placeholder of the static part
    int32_t layer = 0;
    int32_t occlusionIndex = -1; // -1 for dynamic nodes
    uint16_t lodDataIndex = 0;
    uint8_t lodMask = 0;
    uint8_t dynamicOccludee = 1;
    uint32_t flags = 0;
};

class RendererScene
{
public:
    // ---- visibility bits
    static constexpr uint8_t kVisibleNow = 1;
    static constexpr uint8_t kVisibleLastFrame = 2;
    static constexpr uint8_t kNotifiedVisible = 4;

    RendererScene();
    // Deletes the renderers of its intermediate list.
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // ---- membership
    // Not culling: a node is appended and its handle returned. Culling: the request is queued
    // and -1 returned; the component's add-to-scene step runs when the queue is applied.
    int32_t AddRenderer(RendererSceneMember& renderer);
    // Pushes a default node for the renderer (null: a placeholder), its bounds and a
    // visibility byte 0; the old node count.
    int32_t AddNode(RendererSceneMember* renderer, int32_t layer);
    // The component that was in the node, or null for a placeholder. Culling: the node stays,
    // marked pending removal, and the removal is queued. Otherwise a static node becomes a
    // placeholder and a dynamic one is swap-removed (the moved renderer gets its new handle).
    // A bad handle logs "Invalid SceneHandle" and returns null.
    RendererSceneMember* RemoveRenderer(int32_t handle);
    // A component that stops before it got its handle drops its queued addition.
    void CancelPendingAddition(RendererSceneMember& renderer);
    // Raises (true) or lowers the culling counter, the intermediate list's with it.
    void SetCullingInProgress(bool inProgress);
    bool IsCullingInProgress() const { return m_CullingCounter > 0; }

    // ---- per frame
    // Marks the listed nodes seen (static handles absolute, dynamic ones from the static
    // count on), then tells every node newly visible this frame, once.
    void MarkVisible(const int32_t* staticHandles, int32_t staticCount, const int32_t* dynamicHandles, int32_t dynamicCount);
    // Tells every node seen last frame and not this one, then moves this frame's bit to
    // last frame's; applies the queued changes.
    void NotifyBecameInvisible();
    // Queued additions asked early, then removals (highest handle first), then the
    // re-additions that followed a removal in the same pass.
    void ApplyPendingChanges();
    void AfterCulling() { ApplyPendingChanges(); }
    // "OnWillRenderObject" to each renderer of the list, in order, with the counter raised.
    void SendWillRenderObject(RendererSceneMember* const* renderers, int32_t count);

    // ---- the intermediate renderers every camera draws
    IntermediateRendererList& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    // After rendering: deletes them.
    void ClearIntermediateRenderers();

    // ---- the arrays culling reads
    int32_t GetStaticCount() const { return m_StaticCount; }
    int32_t GetDynamicCount() const { return int32_t(m_Nodes.size()) - m_StaticCount; }
    int32_t GetNodeCount() const { return int32_t(m_Nodes.size()); }
    SceneNode* GetNodes() { return m_Nodes.data(); }
    SceneNode* GetDynamicNodes() { return m_Nodes.data() + m_StaticCount; }
    SceneNode& GetNode(int32_t handle) { return m_Nodes[size_t(handle)]; }
    AABB* GetBounds() { return m_Bounds.data(); }
    AABB* GetDynamicBounds() { return m_Bounds.data() + m_StaticCount; }
    uint8_t GetVisibility(int32_t handle) const { return m_Visibility[size_t(handle)]; }

    // ---- for tests: the static part without occlusion data
    void SetStaticCountForTests(int32_t count) { m_StaticCount = count; }

private:
    struct PendingAddition
    {
        RendererSceneMember* renderer;
        uint8_t addEarly;
    };

    static RendererSceneMember* MemberOf(SceneNode& node);
    void QueueAddition(RendererSceneMember& renderer);
    RendererSceneMember* QueueRemoval(int32_t handle);
    void RemoveNow(int32_t handle);
    void RunAdditions(uint8_t addEarly);

    IntermediateRendererList* m_IntermediateRenderers; // owned, label Renderer
    dynamic_array<PendingAddition> m_PendingAdditions;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    int32_t m_StaticCount = 0; // the occlusion tome's object count; 0 without one
    int32_t m_CullingCounter = 0;
};

// The process's scene: made on first use, destroyed by DestroyRendererScene at shutdown.
RendererScene& GetRendererScene();
void DestroyRendererScene();
