#include "Runtime/Camera/RenderManager.h"

#include <algorithm>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/InstalledService.h"

namespace RenderManagerDetail
{
InstalledService<RenderManagerCameraSteps> g_Steps;
RenderManager* g_RenderManager = nullptr;

Camera* Resolve(int32_t id)
{
    return id != 0 ? dynamic_kelvo_cast<Camera>(Object::IDToPointer(id)) : nullptr;
}

void EraseAll(dynamic_array<int32_t>& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

// Sets the inside-render flag for the length of a loop.
class InsideRenderScope
{
public:
    explicit InsideRenderScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~InsideRenderScope() { m_Flag = false; }
    InsideRenderScope(const InsideRenderScope&) = delete;
    InsideRenderScope& operator=(const InsideRenderScope&) = delete;

private:
    bool& m_Flag;
};
}

RenderManagerCameraSteps& GetRenderManagerCameraSteps()
{
    return RenderManagerDetail::g_Steps.Get();
}

RenderManagerCameraSteps* SetRenderManagerCameraSteps(RenderManagerCameraSteps* steps)
{
    return RenderManagerDetail::g_Steps.Install(steps);
}

RenderManager::RenderManager(MemLabelId label)
    : m_CurrentCamera(0)
    , m_CurrentCameraStack(nullptr)
    , m_Onscreen(label)
    , m_Offscreen(label)
    , m_PendingAdditions(label)
    , m_PendingRemovals(label)
    , m_InsideRender(false)
    , m_MotionVectorFrame(0)
    , m_Projectors(label)
{
    m_RenderObjectBehaviours.prev = m_RenderObjectBehaviours.next = &m_RenderObjectBehaviours;
}

RenderManager::~RenderManager()
{
    // Behaviours still listed keep their nodes: unlink them so they do not point at a freed head.
    while (m_RenderObjectBehaviours.next != &m_RenderObjectBehaviours)
        m_RenderObjectBehaviours.next->Unlink();
    m_RenderObjectBehaviours.prev = m_RenderObjectBehaviours.next = nullptr;
}

// ---- cameras -----------------------------------------------------------------------------

void RenderManager::InsertSorted(dynamic_array<int32_t>& list, Camera& camera)
{
    const float depth = camera.GetDepth();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Camera* listed = RenderManagerDetail::Resolve(list[i]);
        if (listed != nullptr && listed->GetDepth() > depth)
        {
            list.insert(list.begin() + i, camera.GetInstanceID());
            return;
        }
    }
    list.push_back(camera.GetInstanceID());
}

void RenderManager::RemoveEverywhere(int32_t id)
{
    RenderManagerDetail::EraseAll(m_Onscreen, id);
    RenderManagerDetail::EraseAll(m_Offscreen, id);
}

void RenderManager::AddCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    if (m_InsideRender)
    {
        RenderManagerDetail::EraseAll(m_PendingRemovals, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    RenderManagerDetail::EraseAll(m_PendingAdditions, id);
    RenderManagerDetail::EraseAll(m_PendingRemovals, id);
    RemoveEverywhere(id);
    InsertSorted(camera.HasTargetTexture() ? m_Offscreen : m_Onscreen, camera);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    RenderManagerDetail::EraseAll(m_PendingAdditions, id);
    RenderManagerDetail::EraseAll(m_PendingRemovals, id);
    if (m_InsideRender)
    {
        m_PendingRemovals.push_back(id);
        return;
    }
    RemoveEverywhere(id);
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_Onscreen.empty() ? 0 : m_Onscreen[0];
}

void RenderManager::ProcessPendingCameras()
{
    dynamic_array<int32_t> removals(m_PendingRemovals);
    m_PendingRemovals.clear();
    for (int32_t id : removals)
    {
        RemoveEverywhere(id);
        if (m_CurrentCamera == id)
            m_CurrentCamera = m_Onscreen.empty() ? 0 : m_Onscreen[0];
    }
    dynamic_array<int32_t> additions(m_PendingAdditions);
    m_PendingAdditions.clear();
    for (int32_t id : additions)
    {
        // A camera destroyed after it asked to join has nothing to list.
        if (Camera* camera = RenderManagerDetail::Resolve(id))
            AddCamera(*camera);
    }
}

Camera* RenderManager::GetCurrentCamera() const
{
    return RenderManagerDetail::Resolve(m_CurrentCamera);
}

void RenderManager::SetCurrentCamera(Camera* camera, CameraStackRenderingState* stack)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
    m_CurrentCameraStack = stack;
}

void RenderManager::GetAllCameras(dynamic_array<Camera*>& out) const
{
    out.clear();
    for (const dynamic_array<int32_t>* list : {&m_Onscreen, &m_Offscreen})
    {
        for (int32_t id : *list)
            out.push_back(RenderManagerDetail::Resolve(id));
    }
}

// ---- the frame's camera loops ------------------------------------------------------------

void RenderManager::RenderCameraList(const dynamic_array<int32_t>& ids, bool screen, int32_t display,
    AfterFlaresCallback afterFlares)
{
    RenderManagerCameraSteps& steps = GetRenderManagerCameraSteps();
    // The list does not change while the loop runs (changes are queued), so indices stay valid.
    for (size_t i = 0; i < ids.size(); ++i)
    {
        Camera* camera = RenderManagerDetail::Resolve(ids[i]);
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        if (screen && (display != 0 || !steps.IsDisplayActive(0)))
            continue;
        SetCurrentCamera(camera, m_CurrentCameraStack);
        if (camera->GetStereoEnabled())
        {
            // No VR device reports ready here: a stereo camera is not drawn this frame.
            steps.ClearPerCameraDraws(*camera);
            continue;
        }
        CullingOutput results;
        steps.CullForFrame(*camera, results);
        // Callbacks during culling may disable or destroy the camera.
        camera = RenderManagerDetail::Resolve(ids[i]);
        if (camera != nullptr && camera->GetEnabled())
        {
            camera->UpdateVelocity();
            steps.Render(*camera, results, screen ? afterFlares : nullptr);
        }
        camera = RenderManagerDetail::Resolve(ids[i]);
        if (camera != nullptr)
            steps.ClearPerCameraDraws(*camera);
    }
}

void RenderManager::RenderOffscreenCameras()
{
    RenderManagerCameraSteps& steps = GetRenderManagerCameraSteps();
    if (steps.IsScriptablePipelineActive())
    {
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        for (int32_t id : m_Offscreen)
        {
            if (Camera* camera = RenderManagerDetail::Resolve(id))
                cameras.push_back(camera);
        }
        steps.TickReflectionSystem();
        if (!cameras.empty())
            steps.RenderWithPipeline(cameras.data(), cameras.size());
        return;
    }
    {
        RenderManagerDetail::InsideRenderScope inside(m_InsideRender);
        RenderCameraList(m_Offscreen, false, 0, nullptr);
        steps.TickReflectionSystem();
    }
    ProcessPendingCameras();
}

void RenderManager::RenderCameras(int32_t display, AfterFlaresCallback afterFlares)
{
    RenderManagerCameraSteps& steps = GetRenderManagerCameraSteps();
    if (steps.IsScriptablePipelineActive())
    {
        if (display != 0 && display != -1)
            return;
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        if (steps.IsDisplayActive(0))
        {
            for (int32_t id : m_Onscreen)
            {
                if (Camera* camera = RenderManagerDetail::Resolve(id))
                    cameras.push_back(camera);
            }
        }
        steps.RenderWithPipeline(cameras.data(), cameras.size());
        return;
    }
    {
        RenderManagerDetail::InsideRenderScope inside(m_InsideRender);
        RenderCameraList(m_Onscreen, true, display, afterFlares);
    }
    ProcessPendingCameras();
}

// ---- per frame ---------------------------------------------------------------------------

bool RenderManager::AnyCameraWantsMotionVectors() const
{
    for (const dynamic_array<int32_t>* list : {&m_Onscreen, &m_Offscreen})
    {
        for (int32_t id : *list)
        {
            const Camera* camera = RenderManagerDetail::Resolve(id);
            if (camera != nullptr && camera->GetEnabled() && (camera->GetDepthTextureMode() & Camera::kDepthTextureMotionVectors) != 0)
                return true;
        }
    }
    return false;
}

void RenderManager::UpdatePreviousViewProjections()
{
    if (!AnyCameraWantsMotionVectors())
        return;
    ++m_MotionVectorFrame;
    for (const dynamic_array<int32_t>* list : {&m_Onscreen, &m_Offscreen})
    {
        for (int32_t id : *list)
        {
            if (Camera* camera = RenderManagerDetail::Resolve(id))
                camera->CopyCurrentToPreviousViewProjection();
        }
    }
}

void RenderManager::ResetImplicitAspects()
{
    for (int32_t id : m_Onscreen)
    {
        Camera* camera = RenderManagerDetail::Resolve(id);
        if (camera != nullptr && camera->IsAspectImplicit())
            camera->ResetAspect();
    }
}

// ---- projectors --------------------------------------------------------------------------

void RenderManager::AddProjector(Projector& projector, int32_t renderQueue)
{
    const ProjectorEntry* position = std::upper_bound(m_Projectors.begin(), m_Projectors.end(), renderQueue,
        [](int32_t queue, const ProjectorEntry& e) { return queue < e.renderQueue; });
    m_Projectors.insert(position, ProjectorEntry{renderQueue, &projector});
}

void RenderManager::RemoveProjector(Projector& projector)
{
    for (size_t i = 0; i < m_Projectors.size(); ++i)
    {
        if (m_Projectors[i].projector == &projector)
        {
            m_Projectors.erase(m_Projectors.begin() + i);
            return;
        }
    }
}

// ---- render-object callbacks -------------------------------------------------------------

void RenderManager::AddRenderObjectBehaviour(BehaviourListNode& node)
{
    node.Unlink();
    node.LinkBefore(m_RenderObjectBehaviours);
}

void RenderManager::InvokeOnRenderObject()
{
    BehaviourListNode& head = m_RenderObjectBehaviours;
    if (head.next == &head)
        return;
    // Move the whole list onto a local head, then hand each node back before its call: a
    // behaviour that unlinks itself or others, or registers new ones, leaves the walk intact.
    BehaviourListNode local;
    local.next = head.next;
    local.prev = head.prev;
    local.next->prev = &local;
    local.prev->next = &local;
    head.next = head.prev = &head;
    while (local.next != &local)
    {
        BehaviourListNode* node = local.next;
        node->Unlink();
        node->LinkBefore(head);
        if (node->owner != nullptr)
            GetRenderManagerCameraSteps().SendRenderObject(*node->owner);
    }
    local.prev = local.next = nullptr;
}

// ---- the instance ------------------------------------------------------------------------

RenderManager* GetRenderManagerPtr()
{
    return RenderManagerDetail::g_RenderManager;
}

RenderManager& GetRenderManager()
{
    return *RenderManagerDetail::g_RenderManager;
}

void CreateRenderManager()
{
    if (RenderManagerDetail::g_RenderManager == nullptr)
        RenderManagerDetail::g_RenderManager = KELVO_NEW(RenderManager, kMemRenderer)(kMemRenderer);
}

void DestroyRenderManager()
{
    if (RenderManagerDetail::g_RenderManager != nullptr)
        KELVO_DELETE(RenderManagerDetail::g_RenderManager, kMemRenderer);
}
