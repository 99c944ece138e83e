#include "Runtime/Camera/RenderManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTextureCaps.h"
#include "Runtime/Logging/LogAssert.h"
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
    // The lists do not change while the loop runs (changes are queued), so the stacks built
    // from them stay valid; a camera destroyed meanwhile just fails to resolve.
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(ids, stacks);
    CameraStackRenderingState state;
    for (size_t s = 0; s < stacks.size(); ++s)
    {
        state.Reset();
        m_CurrentCameraStack = &state;
        state.InitFromStack(stacks[s], s == 0);
        for (int32_t id : stacks[s].cameras)
            RenderStackCamera(state, id, screen, display, afterFlares);
        state.NotifyXRDeviceOfStack();
        state.ReleaseBuiltinTargets();
        m_CurrentCameraStack = nullptr;
    }
}

void RenderManager::RenderStackCamera(CameraStackRenderingState& state, int32_t id, bool screen, int32_t display,
    AfterFlaresCallback afterFlares)
{
    RenderManagerCameraSteps& steps = GetRenderManagerCameraSteps();
    Camera* camera = RenderManagerDetail::Resolve(id);
    state.SetCurrentCamera(camera);
    if (camera == nullptr || !camera->GetEnabled())
        return;
    if (screen && (display != 0 || !steps.IsDisplayActive(0)))
        return;
    SetCurrentCamera(camera, &state);
    if (camera->GetStereoEnabled())
    {
        // No VR device reports ready here: a stereo camera is not drawn this frame.
        steps.ClearPerCameraDraws(*camera);
        return;
    }
    CullingOutput results;
    steps.CullForFrame(*camera, results);
    // Callbacks during culling may disable or destroy the camera.
    camera = RenderManagerDetail::Resolve(id);
    if (camera != nullptr && camera->GetEnabled())
    {
        camera->UpdateVelocity();
        steps.Render(*camera, results, screen ? afterFlares : nullptr);
    }
    camera = RenderManagerDetail::Resolve(id);
    if (camera != nullptr)
        steps.ClearPerCameraDraws(*camera);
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

// ==== camera stacks (CameraStack.h) =========================================================
namespace CameraStackDetail
{
Camera* ResolveCamera(int32_t id)
{
    return id != 0 ? dynamic_kelvo_cast<Camera>(Object::IDToPointer(id)) : nullptr;
}

// The active tier's HDR switch; off without graphics settings, as a tier starts.
bool TierAllowsHDR()
{
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    return tier != nullptr && tier->useHDR;
}

bool IsDeferredPath(int32_t path)
{
    return path == Camera::kRenderPathDeferredLighting || path == Camera::kRenderPathDeferredShading;
}

constexpr float kFullViewportEpsilon = 1e-6f;
constexpr uint32_t kMonoTargetFlags = 0x86;
constexpr uint32_t kDynamicTargetFlag = 0x400;
constexpr uint32_t kDynamicBuiltinFlag = 0x40;
}

// The floating-point colour formats: ARGBHalf 2, ARGBFloat 11, RGFloat 12, RGHalf 13, RFloat 14,
// RHalf 15, RGB111110Float 22.
bool IsHDRTargetFormat(int32_t format)
{
    return format == 2 || (format >= 11 && format <= 15) || format == 22;
}

// ---- keys and flags -----------------------------------------------------------------------

CameraTargetKey CameraTargetKey::FromCamera(const Camera& camera)
{
    CameraTargetKey key;
    key.viewport = camera.GetNormalizedViewportRect();
    key.targetTexture = camera.GetTargetTexture().Get();
    GfxDevice* device = GetGfxDevicePtr();
    const RenderSurfaceHandle backBuffer = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    for (int i = 0; i < camera.GetTargetColorBufferCount() && i < kColorCount; ++i)
    {
        key.colors[i] = camera.GetTargetColorBuffer(i);
        if (key.colors[i] != nullptr && key.colors[i] != backBuffer)
            ++key.nonBackBufferColorCount;
    }
    key.depth = camera.GetTargetDepthBuffer();
    key.targetDisplay = camera.GetTargetDisplay();
    key.stereoEnabled = camera.GetStereoEnabled();
    return key;
}

bool CameraTargetKey::operator==(const CameraTargetKey& o) const
{
    // The viewport is compared exactly: two cameras whose rectangles differ at all are two stacks.
    return targetDisplay == o.targetDisplay && stereoEnabled == o.stereoEnabled && viewport.x == o.viewport.x
        && viewport.y == o.viewport.y && viewport.width == o.viewport.width && viewport.height == o.viewport.height
        && targetTexture == o.targetTexture && std::equal(colors, colors + kColorCount, o.colors) && depth == o.depth;
}

CameraStackFlags CameraStackFlags::FromCamera(const Camera& camera)
{
    CameraStackFlags flags;
    flags.needsIntermediate = camera.HasImageEffects() || camera.GetForceIntoRenderTexture();
    flags.hdr = camera.GetAllowHDR();
    flags.deferred = CameraStackDetail::IsDeferredPath(camera.GetRenderingPath());
    flags.msaa = camera.GetAllowMSAA();
    flags.dynamicResolution = camera.GetAllowDynamicResolution();
    flags.hasCommandBuffers = camera.GetCommandBuffers().GetTotalCount() > 0;
    return flags;
}

void CameraStackFlags::Add(const CameraStackFlags& o)
{
    needsIntermediate |= o.needsIntermediate;
    hdr |= o.hdr;
    deferred |= o.deferred;
    msaa |= o.msaa;
    dynamicResolution |= o.dynamicResolution;
    hasCommandBuffers |= o.hasCommandBuffers;
}

int32_t GetMSAASampleCount()
{
    if (!GetRenderTextureCaps().hasRenderTargetMSAA)
        return 1;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? std::clamp(quality->GetCurrent().antiAliasing, 1, 8) : 1;
}

void BuildCameraStacks(const dynamic_array<int32_t>& cameras, dynamic_array<CameraStack>& stacks)
{
    stacks.clear();
    const bool tierHDR = CameraStackDetail::TierAllowsHDR();
    const int32_t samples = GetMSAASampleCount();
    bool first = true;
    CameraTargetKey previous;
    for (int32_t id : cameras)
    {
        Camera* camera = CameraStackDetail::ResolveCamera(id);
        if (camera == nullptr || !camera->GetEnabled() || camera->GetGameObjectPtr() == nullptr
            || !camera->GetGameObject().IsActive())
            continue;
        const CameraTargetKey key = CameraTargetKey::FromCamera(*camera);
        // Only neighbours merge: A, B, A gives three stacks.
        if (first || key != previous)
            stacks.push_back(CameraStack());
        first = false;
        previous = key;
        CameraStack& stack = stacks.back();
        stack.cameras.push_back(id);
        stack.flags.Add(CameraStackFlags::FromCamera(*camera));
        stack.key = key;
    }
    for (CameraStack& stack : stacks)
    {
        if (stack.flags.deferred || samples <= 1)
            stack.flags.msaa = false;
        stack.flags.hdr = stack.flags.hdr && tierHDR;
    }
}

// ---- the state ----------------------------------------------------------------------------

CameraStackRenderingState::CameraStackRenderingState()
    : m_BuiltinTargets{}
    , m_TargetType(kTargetBackBuffer)
    , m_CurrentCamera(nullptr)
    , m_FirstCamera(nullptr)
    , m_LastCamera(nullptr)
    , m_LeftEyeCamera(nullptr)
    , m_RightEyeCamera(nullptr)
    , m_ExplicitTarget(nullptr)
    , m_EyeIndex(0)
    , m_RenderToEyeTextureAllowed(false)
{
}

CameraStackRenderingState::~CameraStackRenderingState()
{
    ReleaseBuiltinTargets();
}

void CameraStackRenderingState::Reset()
{
    ReleaseBuiltinTargets();
    m_TargetType = kTargetBackBuffer;
    m_CurrentCamera = m_FirstCamera = m_LastCamera = m_LeftEyeCamera = m_RightEyeCamera = nullptr;
    m_Key = CameraTargetKey();
    m_ExplicitTarget = nullptr;
    m_EyeIndex = 0;
    m_Flags = CameraStackFlags();
    m_RenderToEyeTextureAllowed = false;
}

void CameraStackRenderingState::InitFromStack(const CameraStack& stack, bool renderToEyeTextureAllowed)
{
    m_Flags = stack.flags;
    m_Key = stack.key;
    m_RenderToEyeTextureAllowed = renderToEyeTextureAllowed;
    if (stack.cameras.empty())
        return;
    Camera* last = CameraStackDetail::ResolveCamera(stack.cameras.back());
    Camera* before = stack.cameras.size() >= 2 ? CameraStackDetail::ResolveCamera(stack.cameras[stack.cameras.size() - 2]) : nullptr;
    m_LeftEyeCamera = last != nullptr && last->GetTargetEye() == 1 ? last : nullptr;
    m_RightEyeCamera = last != nullptr && last->GetTargetEye() == 2 ? last : nullptr;
    if (before != nullptr && before->GetStereoEnabled())
    {
        if (last == m_LeftEyeCamera)
            m_RightEyeCamera = before;
        else if (last == m_RightEyeCamera)
            m_LeftEyeCamera = before;
    }
    m_FirstCamera = CameraStackDetail::ResolveCamera(stack.cameras.front());
    m_LastCamera = last;
    m_CurrentCamera = m_FirstCamera;
    m_TargetType = ChooseTargetType();
}

void CameraStackRenderingState::InitFromCamera(Camera& camera)
{
    m_RenderToEyeTextureAllowed = true;
    m_Flags = CameraStackFlags::FromCamera(camera);
    m_Flags.hdr = m_Flags.hdr && CameraStackDetail::TierAllowsHDR();
    m_Flags.msaa = !m_Flags.deferred && m_Flags.msaa && GetMSAASampleCount() > 1;
    m_Key = CameraTargetKey::FromCamera(camera);
    m_CurrentCamera = m_FirstCamera = m_LastCamera = &camera;
    m_TargetType = ChooseTargetType();
    camera.SetCurrentTarget(PPtr<RenderTexture>(GetIntermediateTarget()));
}

int32_t CameraStackRenderingState::ChooseTargetType() const
{
    if (m_Key.stereoEnabled)
    {
        // No XR device has an eye texture here: the stereo cameras render into an intermediate.
        return kTargetStereoIntermediate;
    }
    if (m_ExplicitTarget != nullptr)
    {
        const int32_t format = m_ExplicitTarget->GetColorFormat();
        if (!IsHDRTargetFormat(format) && format != kRTFormatDefaultHDR
            && !IsDepthRenderTextureFormat(uint32_t(format)) && m_Flags.hdr)
            return kTargetIntermediate;
        if (m_Flags.deferred && m_ExplicitTarget->GetAntiAliasing() > 1)
            return kTargetIntermediate;
        return kTargetCameraTarget;
    }
    if (!m_Flags.deferred && m_Key.nonBackBufferColorCount > 0)
        return kTargetCameraTarget;
    if (!m_Flags.needsIntermediate && !m_Flags.hdr && !m_Flags.deferred && !m_Flags.dynamicResolution
        && (m_Flags.msaa || GetMSAASampleCount() == 1))
        return kTargetBackBuffer;
    return kTargetIntermediate;
}

// ---- targets ------------------------------------------------------------------------------

RenderTexture* CameraStackRenderingState::GetTarget(bool forSource) const
{
    switch (m_TargetType)
    {
        case kTargetBackBuffer:
            return nullptr;
        case kTargetCameraTarget:
            if (m_ExplicitTarget != nullptr)
                return m_ExplicitTarget;
            if (m_CurrentCamera != nullptr && !IsLastCamera())
                return m_CurrentCamera->GetTargetColorTexture(0).Get();
            return nullptr;
        case kTargetIntermediate:
            if (!forSource && IsLastCamera())
                return m_LastCamera->GetTargetTexture().Get();
            return m_Intermediate.GetEye(m_EyeIndex);
        default:
            return GetStereoTarget(forSource);
    }
}

RenderTexture* CameraStackRenderingState::GetStereoTarget(bool forSource) const
{
    switch (m_TargetType)
    {
        case kTargetStereoMultisampledIntermediate:
            return m_Intermediate.GetEye(m_EyeIndex);
        case kTargetEyeTexture:
            return nullptr; // no XR device: no eye texture
        case kTargetStereoIntermediate:
        {
            const bool eyeCamera = m_CurrentCamera != nullptr
                && (m_CurrentCamera == m_LeftEyeCamera || m_CurrentCamera == m_RightEyeCamera || IsLastCamera());
            return forSource || !eyeCamera ? m_Intermediate.GetEye(m_EyeIndex) : nullptr;
        }
        default:
            ErrorStringMsg("Unknown camera stack stereo target type: %d.", m_TargetType);
            return nullptr;
    }
}

RenderTexture* CameraStackRenderingState::GetFinalTarget() const
{
    if (m_TargetType == kTargetBackBuffer || m_TargetType >= kTargetStereoIntermediate)
        return nullptr;
    return m_CurrentCamera != nullptr ? m_CurrentCamera->GetTargetTexture().Get() : nullptr;
}

RenderTexture* CameraStackRenderingState::GetIntermediateTarget()
{
    switch (m_TargetType)
    {
        case kTargetCameraTarget:
            return m_ExplicitTarget;
        case kTargetBackBuffer:
        case kTargetEyeTexture:
            return nullptr;
        default:
            if (m_Intermediate.IsEmpty())
                m_Intermediate.Allocate(MonoTargetDescriptor());
            return m_Intermediate.GetEye(m_EyeIndex);
    }
}

RenderTextureDesc CameraStackRenderingState::MonoTargetDescriptor() const
{
    RenderTextureDesc desc;
    // -1: the pool sizes it after the current camera's target.
    desc.width = -1;
    desc.height = -1;
    desc.antiAliasing = m_Flags.msaa ? GetMSAASampleCount() : 1;
    desc.colorFormat = Camera::ChooseIntermediateColorFormat(m_Flags.hdr, m_Flags.deferred, true);
    desc.depthFormat = kDepthFormat24Stencil;
    desc.flags = CameraStackDetail::kMonoTargetFlags | (UsesDynamicResolution() ? CameraStackDetail::kDynamicTargetFlag : 0);
    return desc;
}

bool CameraStackRenderingState::FirstCameraNeedsTargetCopy() const
{
    if (m_TargetType == kTargetCameraTarget || m_TargetType == kTargetBackBuffer)
        return false;
    return m_CurrentCamera != nullptr && m_CurrentCamera == m_FirstCamera
        && (m_CurrentCamera->GetClearFlags() == Camera::kClearDepthOnly || m_CurrentCamera->GetClearFlags() == Camera::kClearNothing);
}

bool CameraStackRenderingState::UsesDynamicResolution() const
{
    if (m_ExplicitTarget != nullptr)
        return m_ExplicitTarget->IsDynamicallyScalable();
    if (const RenderSurfaceHandle surface = m_Key.colors[0] != nullptr ? m_Key.colors[0] : m_Key.depth)
        return (surface->flags & 1u) != 0;
    return m_Flags.dynamicResolution;
}

// ---- built-in targets ---------------------------------------------------------------------

RenderTexture* CameraStackRenderingState::GetOrCreateBuiltinTarget(int32_t type, int32_t width, int32_t height,
    int32_t depthFormat, int32_t colorFormat, int32_t readWrite, uint32_t creationFlags, int32_t antiAliasing)
{
    if (type == kBuiltinCurrentActive)
        return RenderTexture::GetActive(0);
    if (type < 0 || type >= kBuiltinTargetCount)
        return nullptr;
    if (m_BuiltinTargets[type] != nullptr)
        return m_BuiltinTargets[type];
    if (UsesDynamicResolution())
        creationFlags |= CameraStackDetail::kDynamicBuiltinFlag;
    const int32_t depthBits = depthFormat == kDepthFormatNone ? 0 : depthFormat == kDepthFormat16 ? 16 : 24;
    RenderTexture* texture = GetRenderBufferManager().GetTextures().GetTempBuffer(width, height, 1, depthBits, colorFormat,
        readWrite, creationFlags, antiAliasing, 0);
    if (texture == nullptr)
        WarningStringMsg("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)",
            type, width, height, colorFormat, depthFormat);
    m_BuiltinTargets[type] = texture;
    return texture;
}

RenderTexture* CameraStackRenderingState::GetBuiltinTarget(int32_t type) const
{
    return type >= 0 && type < kBuiltinTargetCount ? m_BuiltinTargets[type] : nullptr;
}

void CameraStackRenderingState::ReleaseBuiltinTargets()
{
    for (RenderTexture*& texture : m_BuiltinTargets)
    {
        if (texture != nullptr)
            GetRenderBufferManager().GetTextures().ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    if (!m_Intermediate.IsEmpty())
        m_Intermediate.Release();
}

// ---- the scope ----------------------------------------------------------------------------

CameraStackScope::CameraStackScope(Camera& camera) : m_PreviousCamera(0), m_PreviousStack(nullptr)
{
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        Camera* previous = manager->GetCurrentCamera();
        m_PreviousCamera = previous != nullptr ? previous->GetInstanceID() : 0;
        m_PreviousStack = manager->GetCurrentCameraStack();
        manager->SetCurrentCamera(&camera, &m_State);
    }
    m_State.InitFromCamera(camera);
}

CameraStackScope::~CameraStackScope()
{
    m_State.ReleaseBuiltinTargets();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(CameraStackDetail::ResolveCamera(m_PreviousCamera), m_PreviousStack);
}
