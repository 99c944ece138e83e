#include "Runtime/Camera/RendererScene.h"
// The renderer scene: nodes of the enabled renderers and their visibility.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/BlockRange.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace RendererSceneDetail
{
RendererScene* g_Scene = nullptr; // label Renderer; made on first use

// Raises the culling counter for its life: notifications run script code that may add or
// remove renderers, which must then be queued.
class CullingScope
{
public:
    explicit CullingScope(RendererScene& scene) : m_Scene(scene) { m_Scene.SetCullingInProgress(true); }
    ~CullingScope() { m_Scene.SetCullingInProgress(false); }
    CullingScope(const CullingScope&) = delete;
    CullingScope& operator=(const CullingScope&) = delete;

private:
    RendererScene& m_Scene;
};
}

RendererSceneMember* RendererScene::MemberOf(SceneNode& node)
{
    return node.renderer != nullptr ? node.renderer->GetSceneMember() : nullptr;
}

RendererScene& GetRendererScene()
{
    using namespace RendererSceneDetail;
    if (g_Scene == nullptr)
        g_Scene = KELVO_NEW(RendererScene, kMemRenderer)();
    return *g_Scene;
}

void DestroyRendererScene()
{
    using namespace RendererSceneDetail;
    KELVO_DELETE(g_Scene, kMemRenderer);
    g_Scene = nullptr;
}

RendererScene::RendererScene()
    : m_IntermediateRenderers(KELVO_NEW(IntermediateRendererList, kMemRenderer)()), m_PendingAdditions(kMemDynamicArray), m_PendingRemovals(kMemDynamicArray), m_Nodes(kMemDynamicArray),
      m_Bounds(kMemDynamicArray), m_Visibility(kMemDynamicArray)
{
}

RendererScene::~RendererScene()
{
    KELVO_DELETE(m_IntermediateRenderers, kMemRenderer);
}

void RendererScene::ClearIntermediateRenderers()
{
    m_IntermediateRenderers->Clear();
}

// ---- membership

int32_t RendererScene::AddRenderer(RendererSceneMember& renderer)
{
    if (IsCullingInProgress())
    {
        QueueAddition(renderer);
        return -1;
    }
    return AddNode(&renderer, renderer.GetBaseRenderer().GetLayer());
}

int32_t RendererScene::AddNode(RendererSceneMember* renderer, int32_t layer)
{
    SceneNode node;
    node.renderer = renderer != nullptr ? &renderer->GetBaseRenderer() : nullptr;
    node.layer = layer;
    if (renderer != nullptr)
        node.sceneMask = renderer->GetSceneMask();
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB());
    m_Visibility.push_back(0);
    return int32_t(m_Nodes.size()) - 1;
}

RendererSceneMember* RendererScene::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    if (IsCullingInProgress())
        return QueueRemoval(handle);
    RendererSceneMember* removed = MemberOf(m_Nodes[size_t(handle)]);
    RemoveNow(handle);
    return removed;
}

void RendererScene::CancelPendingAddition(RendererSceneMember& renderer)
{
    for (PendingAddition& addition : m_PendingAdditions)
    {
        if (addition.renderer == &renderer)
        {
            addition.renderer = nullptr;
            return;
        }
    }
}

void RendererScene::SetCullingInProgress(bool inProgress)
{
    m_CullingCounter += inProgress ? 1 : -1;
    m_IntermediateRenderers->SetCullingInProgress(inProgress);
    KELVO_ASSERT(m_CullingCounter >= 0);
}

void RendererScene::QueueAddition(RendererSceneMember& renderer)
{
    PendingAddition* found = nullptr;
    for (PendingAddition& addition : m_PendingAdditions)
    {
        if (addition.renderer == &renderer)
            found = &addition;
    }
    if (found == nullptr)
    {
        m_PendingAdditions.push_back(PendingAddition{&renderer, 1});
        found = &m_PendingAdditions.back();
    }
    found->addEarly = 1;
    // Re-added after a removal in the same pass: the old node goes first.
    for (int32_t handle : m_PendingRemovals)
    {
        if (MemberOf(m_Nodes[size_t(handle)]) == &renderer)
            found->addEarly = 0;
    }
}

RendererSceneMember* RendererScene::QueueRemoval(int32_t handle)
{
    for (PendingAddition& addition : m_PendingAdditions)
    {
        if (addition.renderer != nullptr && addition.renderer->GetSceneHandle() == handle)
            addition.renderer = nullptr;
    }
    SceneNode& node = m_Nodes[size_t(handle)];
    node.flags |= SceneNode::kRemovalPending;
    if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
        m_PendingRemovals.push_back(handle);
    return MemberOf(node);
}

void RendererScene::RemoveNow(int32_t handle)
{
    if (handle < m_StaticCount)
    {
        // The static part keeps its order: the slot stays as a placeholder.
        m_Visibility[size_t(handle)] = 0;
        m_Nodes[size_t(handle)].renderer = nullptr;
        m_Nodes[size_t(handle)].flags &= ~SceneNode::kRemovalPending;
        return;
    }
    const size_t last = m_Nodes.size() - 1;
    if (size_t(handle) != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[size_t(handle)] = m_Nodes[last];
        m_Bounds[size_t(handle)] = m_Bounds[last];
        m_Visibility[size_t(handle)] = m_Visibility[last];
        if (RendererSceneMember* moved = MemberOf(m_Nodes[size_t(handle)]))
            moved->SetSceneHandle(handle);
    }
    m_Nodes.resize_uninitialized(last);
    m_Bounds.resize_uninitialized(last);
    m_Visibility.resize_uninitialized(last);
}

// ---- per frame

void RendererScene::MarkVisible(const int32_t* staticHandles, int32_t staticCount, const int32_t* dynamicHandles,
    int32_t dynamicCount)
{
    for (int32_t i = 0; i < staticCount; ++i)
        m_Visibility[size_t(staticHandles[i])] |= kVisibleNow;
    for (int32_t i = 0; i < dynamicCount; ++i)
        m_Visibility[size_t(dynamicHandles[i] + m_StaticCount)] |= kVisibleNow;
    RendererSceneDetail::CullingScope culling(*this);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] != kVisibleNow)
            continue;
        m_Visibility[i] |= kNotifiedVisible;
        if (RendererSceneMember* member = MemberOf(m_Nodes[i]))
            member->BecameVisible();
    }
}

void RendererScene::NotifyBecameInvisible()
{
    {
        RendererSceneDetail::CullingScope culling(*this);
        for (size_t i = 0; i < m_Nodes.size(); ++i)
        {
            RendererSceneMember* member = MemberOf(m_Nodes[i]);
            if (m_Visibility[i] == kVisibleLastFrame && member != nullptr)
                member->BecameInvisible();
            m_Visibility[i] = uint8_t((m_Visibility[i] & kVisibleNow) << 1);
        }
    }
    ApplyPendingChanges();
}

void RendererScene::RunAdditions(uint8_t addEarly)
{
    for (size_t i = 0; i < m_PendingAdditions.size(); ++i)
    {
        const PendingAddition addition = m_PendingAdditions[i];
        if (addition.addEarly == addEarly && addition.renderer != nullptr)
            addition.renderer->AddToScene();
    }
}

void RendererScene::ApplyPendingChanges()
{
    if (IsCullingInProgress())
        return;
    RunAdditions(1);
    // Highest handle first: a swap-removal never moves a node whose removal is still pending.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    for (size_t i = m_PendingRemovals.size(); i-- > 0;)
        RemoveNow(m_PendingRemovals[i]);
    m_PendingRemovals.clear_dealloc();
    RunAdditions(0);
    m_PendingAdditions.clear_dealloc();
}

void RendererScene::SendWillRenderObject(RendererSceneMember* const* renderers, int32_t count)
{
    RendererSceneDetail::CullingScope culling(*this);
    for (int32_t i = 0; i < count; ++i)
        renderers[i]->WillRenderObject();
}
