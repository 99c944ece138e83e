// The camera module's services (CameraModule.h) and the render of one camera with its depth
// textures (Camera.h).
#include "Runtime/Camera/CameraModule.h"

#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/DepthPass.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderStateSnapshot.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SkyboxDraw.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTextureCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InstalledService.h"

namespace CameraModuleDetail
{
InstalledService<CameraRenderTextures> g_RenderTextures;
RuntimeStatic<dynamic_array<Camera*>> g_AllCameras(kMemRenderer, "Managers", "AllCameras");

CameraPropertyNames MakePropertyNames()
{
    CameraPropertyNames names;
    names.cameraDepthTexture.Init("_CameraDepthTexture");
    names.cameraDepthNormalsTexture.Init("_CameraDepthNormalsTexture");
    names.cameraODSWorldTexture.Init("_CameraODSWorldTexture");
    names.lastCameraDepthTexture.Init("_LastCameraDepthTexture");
    names.lastCameraDepthNormalsTexture.Init("_LastCameraDepthNormalsTexture");
    names.reflection.Init("_Reflection");
    names.mainTex.Init("_MainTex");
    names.texel.Init("_Texel");
    names.level.Init("_Level");
    names.scale.Init("_Scale");
    names.radius.Init("_Radius");
    names.texA.Init("_TexA");
    names.texB.Init("_TexB");
    names.value.Init("_value");
    return names;
}

Vector4f Splat(float v)
{
    return Vector4f(v, v, v, v);
}

CameraModuleConstants MakeConstants()
{
    CameraModuleConstants c{};
    c.colorA = ColorRGBAf(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
    c.colorB = ColorRGBAf(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
    c.smallEpsilon = Splat(0.001f);
    c.tinyEpsilon = Splat(1e-35f);
    c.invalidID64 = -1;
    c.invalidID32[0] = -1;
    c.invalidID32[1] = 0;
    c.packing[0] = Vector4f(-1.0f / 127.0f, -1.0f / 127.0f, -1.0f / 127.0f, 0.0f);
    c.packing[1] = Vector4f(1.0f, 1.0f, 1.0f, 0.0f);
    c.packing[2] = Splat(1.0f / 31.0f);
    c.packing[3] = Splat(32.0f);
    const Vector4f units[9] = {{0, 1, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0},
        {0, 0, 2, 0}, {0, 0, -1, 1}, {0, 0, 0, 0}};
    std::copy(units, units + 9, c.unitVectors);
    const uint32_t masks[4] = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};
    for (int channel = 0; channel < 4; ++channel)
        std::fill(c.channelMasks[channel], c.channelMasks[channel] + 4, masks[channel]);
    c.channelMasks[3][3] = 0;
    for (uint32_t i = 0; i < 4; ++i)
        c.bitFlags[i] = 1u << i;
    c.ranges[0] = Splat(1.0f / 14.0f);
    c.ranges[1] = Splat(15.0f / 14.0f);
    c.ranges[2] = Splat(16.0f);
    // No global-illumination runtime is built into this player.
    c.globalIlluminationAvailable = false;
    c.luminanceWeights = Vector4f(0.2126f, 0.7152f, 0.0722f, 0.0f);
    return c;
}
}

CameraRenderTextures& GetCameraRenderTextures()
{
    return CameraModuleDetail::g_RenderTextures.Get();
}

CameraRenderTextures* SetCameraRenderTextures(CameraRenderTextures* textures)
{
    return CameraModuleDetail::g_RenderTextures.Install(textures);
}

const CameraPropertyNames& GetCameraPropertyNames()
{
    static const CameraPropertyNames names = CameraModuleDetail::MakePropertyNames();
    return names;
}

const CameraModuleConstants& GetCameraModuleConstants()
{
    static const CameraModuleConstants constants = CameraModuleDetail::MakeConstants();
    return constants;
}

dynamic_array<Camera*>* GetAllCameras()
{
    return CameraModuleDetail::g_AllCameras.Get();
}

void AddToAllCameras(Camera& camera)
{
    if (dynamic_array<Camera*>* cameras = GetAllCameras())
        cameras->push_back(&camera);
}

void RemoveFromAllCameras(Camera& camera)
{
    dynamic_array<Camera*>* cameras = GetAllCameras();
    if (cameras == nullptr)
        return;
    for (size_t i = 0; i < cameras->size(); ++i)
    {
        if ((*cameras)[i] == &camera)
        {
            (*cameras)[i] = cameras->back();
            cameras->pop_back();
            return;
        }
    }
}

// ---- shadow cache ------------------------------------------------------------------------

CameraShadowCache::CameraShadowCache()
    : m_Entries(kMemShadow)
{
}

CameraShadowCache::~CameraShadowCache()
{
    Clear();
}

const CameraShadowEntry* CameraShadowCache::Find(int32_t lightInstanceID) const
{
    const CameraShadowEntry* it = std::lower_bound(m_Entries.begin(), m_Entries.end(), lightInstanceID,
        [](const CameraShadowEntry& e, int32_t id) { return e.lightInstanceID < id; });
    return it != m_Entries.end() && it->lightInstanceID == lightInstanceID ? it : nullptr;
}

void CameraShadowCache::Insert(const CameraShadowEntry& entry)
{
    CameraShadowEntry* it = std::lower_bound(m_Entries.begin(), m_Entries.end(), entry.lightInstanceID,
        [](const CameraShadowEntry& e, int32_t id) { return e.lightInstanceID < id; });
    if (it != m_Entries.end() && it->lightInstanceID == entry.lightInstanceID)
    {
        if (it->shadowMap != nullptr && it->shadowMap != entry.shadowMap)
            GetCameraRenderTextures().ReleaseTempBuffer(it->shadowMap);
        *it = entry;
        return;
    }
    m_Entries.insert(it, entry);
}

void CameraShadowCache::Clear()
{
    for (CameraShadowEntry& entry : m_Entries)
    {
        if (entry.shadowMap != nullptr)
            GetCameraRenderTextures().ReleaseTempBuffer(entry.shadowMap);
    }
    m_Entries.clear();
}

const TierGraphicsSettings* GetActiveTierSettings()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const uint32_t tier = caps != nullptr ? caps->activeTier : 2;
    return tier == 0 ? &settings->m_TierSettings_Tier1 : tier == 1 ? &settings->m_TierSettings_Tier2 : &settings->m_TierSettings_Tier3;
}

CameraRenderCallbacks& GetCameraRenderCallbacks()
{
    static CameraRenderCallbacks s_Callbacks;
    return s_Callbacks;
}

// ==== rendering one camera ==================================================================
namespace CameraRenderDetail
{
InstalledService<CameraRenderServices> g_Services;

// The camera's hide flag while OnPreRender runs: scripts that list objects skip it.
constexpr uint32_t kHideDuringPreRender = 0x40;
// Native render callback kinds and the event each runs at.
constexpr int32_t kCallbackKindForEvent[3][2] = {{Camera::kBeforeForwardOpaque, 1}, {Camera::kBeforeForwardAlpha, 0},
    {Camera::kAfterForwardAlpha, 2}};

Camera* Resolve(int32_t id)
{
    return dynamic_kelvo_cast<Camera>(Object::IDToPointer(id));
}

bool RendersEvenIfDisabled(const Camera& camera, uint32_t flags)
{
    return (flags & Camera::kRenderEvenIfDisabled) != 0 || camera.GetEnabled();
}

// Sends a message to the camera's game object, then runs the static script callback when the
// camera is still there. The camera afterwards, or null when a callback destroyed it.
Camera* SendCameraMessage(int32_t id, const MessageIdentifier& message, void (CameraRenderServices::*callback)(Camera&))
{
    Camera* camera = Resolve(id);
    if (camera == nullptr)
        return nullptr;
    if (GameObject* gameObject = camera->GetGameObjectPtr())
    {
        MessageData none;
        gameObject->SendMessage(message, none);
    }
    if ((camera = Resolve(id)) != nullptr)
        (GetCameraRenderServices().*callback)(*camera);
    return Resolve(id);
}

// Clears a guard on every exit of a scope, unless the camera went meanwhile.
class StandaloneGuard
{
public:
    StandaloneGuard(int32_t id, bool& guard) : m_ID(id), m_Guard(guard) { m_Guard = true; }
    ~StandaloneGuard()
    {
        if (Resolve(m_ID) != nullptr)
            m_Guard = false;
    }
    StandaloneGuard(const StandaloneGuard&) = delete;
    StandaloneGuard& operator=(const StandaloneGuard&) = delete;

private:
    int32_t m_ID;
    bool& m_Guard;
};

// Ends the device frame a stand-alone render began, on every exit.
class DeviceFrameScope
{
public:
    explicit DeviceFrameScope(GfxDevice* device) : m_Device(device)
    {
        m_Began = m_Device != nullptr && !m_Device->IsInsideFrame();
        if (m_Began)
            m_Device->BeginFrame();
    }
    ~DeviceFrameScope()
    {
        if (m_Began)
            m_Device->EndFrame();
    }
    DeviceFrameScope(const DeviceFrameScope&) = delete;
    DeviceFrameScope& operator=(const DeviceFrameScope&) = delete;

private:
    GfxDevice* m_Device;
    bool m_Began;
};

// Saves the render state unless asked not to and puts it back on every exit.
class SnapshotScope
{
public:
    SnapshotScope(GfxDevice* device, ShaderPassContext& shaderState, bool save)
        : m_Device(save ? device : nullptr), m_ShaderState(shaderState)
    {
        if (m_Device != nullptr)
            m_Snapshot.Save(*m_Device, m_ShaderState);
    }
    ~SnapshotScope()
    {
        if (m_Device != nullptr)
            m_Snapshot.Restore(*m_Device, m_ShaderState);
    }
    SnapshotScope(const SnapshotScope&) = delete;
    SnapshotScope& operator=(const SnapshotScope&) = delete;

private:
    GfxDevice* m_Device;
    ShaderPassContext& m_ShaderState;
    RenderStateSnapshot m_Snapshot;
};

// The renderer scene takes no additions while OnPreRender runs.
class SceneAdditionLock
{
public:
    SceneAdditionLock() { GetRendererScene().SetCullingInProgress(true); }
    ~SceneAdditionLock()
    {
        RendererScene& scene = GetRendererScene();
        scene.SetCullingInProgress(false);
        scene.AfterCulling();
    }
    SceneAdditionLock(const SceneAdditionLock&) = delete;
    SceneAdditionLock& operator=(const SceneAdditionLock&) = delete;
};
}

// ---- services -----------------------------------------------------------------------------

void CameraRenderServices::ExecuteCameraEvent(Camera& camera, int32_t event, ShaderPassContext& shaderState, RenderNodeQueue* queue)
{
    camera.GetCommandBuffers().ExecuteEvent(event, -1, shaderState, queue);
}

CameraRenderServices& GetCameraRenderServices()
{
    return CameraRenderDetail::g_Services.Get();
}

CameraRenderServices* SetCameraRenderServices(CameraRenderServices* services)
{
    return CameraRenderDetail::g_Services.Install(services);
}

// ---- perform-render functions and render info ---------------------------------------------

void Camera::DefaultPerformRenderFunction::operator()(Camera* camera, int32_t renderingPath, CullingOutput* results)
{
    if (camera == nullptr || results == nullptr)
        return;
    DoRenderLoop(*camera->m_RenderLoop, renderingPath, *results, camera->m_ShadowCache);
}

Camera::DefaultPerformRenderFunction& Camera::DefaultPerformRenderFunction::Get()
{
    static DefaultPerformRenderFunction* s_Instance = new DefaultPerformRenderFunction();
    return *s_Instance;
}

CullingViewInfo CullingViewInfo::FromCamera(const Camera& camera, const Matrix4x4f& view)
{
    CullingViewInfo info;
    info.viewerKind = kViewerCamera;
    info.worldToCamera = view;
    info.projection = camera.GetProjectionMatrix();
    info.worldToClip = camera.GetCullingMatrix();
    if (const GameObject* gameObject = camera.GetGameObjectPtr())
    {
        if (const Transform* transform = gameObject->QueryComponent<Transform>())
            info.viewerRotation = transform->GetRotation();
    }
    info.viewerValues[0] = camera.GetCameraType();
    info.lodParameters[0] = camera.GetFrustumWidthAtFarPlane();
    info.lodParameters[1] = camera.GetNear();
    info.farPlane = camera.GetFar();
    info.viewerFlag = camera.GetOrthographic() ? 1 : 0;
    return info;
}

// ---- the stand-alone render ---------------------------------------------------------------

void Camera::StandaloneRenderDefault(uint32_t flags, Shader* replacementShader, const char* replacementTag)
{
    StandaloneRender(flags, replacementShader, replacementTag, DefaultPerformRenderFunction::Get());
}

void Camera::StandaloneRender(uint32_t flags, Shader* replacementShader, const char* replacementTag,
    PerformRenderFunction& performRender)
{
    using namespace CameraRenderDetail;
    if (m_IsStandaloneRendering)
        return;
    const int32_t id = GetInstanceID();
    StandaloneGuard guard(id, m_IsStandaloneRendering);
    CameraRenderServices& services = GetCameraRenderServices();
    services.PrepareSceneForRender();
    if (m_CameraType != kCameraTypePreview)
    {
        GetCameraRenderCallbacks().beforeStandaloneRender.Invoke(*this);
        if (Resolve(id) == nullptr)
            return;
    }
    // Every exit below, early ones included, closes the stack scope, restores the snapshot, ends
    // the device frame begun here and clears the guard: the scopes end in reverse order.
    GfxDevice* device = GetGfxDevicePtr();
    DeviceFrameScope frame(device);
    ShaderPassContext& shaderState = GetGlobalShaderState();
    SnapshotScope snapshot(device, shaderState, (flags & kRenderKeepSurroundingState) == 0);
    CameraStackScope stack(*this);
    if (m_ImplicitAspect)
        ResetAspect();
    if (device != nullptr && !device->IsValidState())
        return;
    UpdateVelocity();
    if (services.IsScriptablePipelineActive())
    {
        services.RenderWithPipeline(*this);
        return;
    }
    CullingOutput results;
    const int32_t tag = replacementShader != nullptr && replacementTag != nullptr ? ShaderTagRegistry::GetID(replacementTag) : 0;
    CullForStandaloneRender(replacementShader, tag, results);
    Camera* camera = Resolve(id);
    if (camera == nullptr)
        return;
    const uint32_t renderFlags = flags | (replacementShader != nullptr ? kRenderEvenIfDisabled | kRenderNoScriptCallbacks : kRenderEvenIfDisabled);
    camera->Render(results, shaderState, nullptr, renderFlags, performRender, nullptr);
    if ((camera = Resolve(id)) != nullptr)
    {
        if (IntermediateRendererList* own = GetCameraIntermediateRendererLists().GetListOfCamera(id))
            own->Clear();
    }
}

// ---- the render ---------------------------------------------------------------------------

void Camera::Render(CullingOutput& results, ShaderPassContext& shaderState, const CameraRenderState* state, uint32_t flags,
    PerformRenderFunction& performRender, AfterFlaresCallback afterFlares)
{
    using namespace CameraRenderDetail;
    if (!IsValidToRender() || !results.isValid)
        return;
    if (m_IsRendering)
    {
        WarningStringObjectMsg(GetInstanceID(),
            "Attempting to render from camera '%s' that is currently being used to render. Create a copy of the camera (Camera.CopyFrom) if you wish to do this.",
            GetName());
        return;
    }
    const int32_t id = GetInstanceID();
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();
    m_IsRendering = true;
    GetCameraRenderCallbacks().beforeRender.Invoke(*this);
    Camera* camera = Resolve(id);
    if ((flags & kRenderNoScriptCallbacks) == 0)
    {
        if (camera == nullptr)
            return;
        SceneAdditionLock lock;
        const uint32_t hideFlags = GetHideFlags();
        if ((hideFlags & kHideDuringPreRender) == 0)
            SetHideFlags(hideFlags | kHideDuringPreRender);
        const PPtr<RenderTexture> target = m_CurrentTarget;
        camera = SendCameraMessage(id, kOnPreRender, &CameraRenderServices::FireOnPreRender);
        if (camera != nullptr)
        {
            if (camera->m_CurrentTarget != target)
                camera->SetRenderTargetAndViewport();
            camera->SetHideFlags(hideFlags);
        }
    }
    if (camera == nullptr)
        return;
    if (!camera->IsValidToRender())
    {
        WarningStringObjectMsg(id, "After executing OnPreRender callback, Camera '%s' is no longer valid to use for rendering.",
            camera->GetName());
        camera->m_IsRendering = false;
        return;
    }
    camera->RenderAfterPreRender(results, shaderState, state, flags, performRender, afterFlares);
}

void Camera::RenderAfterPreRender(CullingOutput& results, ShaderPassContext& shaderState, const CameraRenderState* state,
    uint32_t flags, PerformRenderFunction& performRender, AfterFlaresCallback afterFlares)
{
    using namespace CameraRenderDetail;
    const int32_t id = GetInstanceID();
    const CullingViewInfo info = CullingViewInfo::FromCamera(*this, GetWorldToCameraMatrix());
    DispatchVisibleRenderers(results.visibleByKind, info);
    GetCameraRenderServices().PrepareSceneForRender();
    m_CurrentTarget = m_TargetTexture;
    RenderDepthTextures(results, shaderState, flags);
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        if (CameraStackRenderingState* stack = manager->GetCurrentCameraStack())
            m_CurrentTarget = PPtr<RenderTexture>(stack->GetIntermediateTarget());
    }
    SetupRender(shaderState, MakeRenderState(), flags);

    // The render-loop step: the path's loop between its preparation and the post-render step.
    PrepareRenderLoop(shaderState);
    performRender(this, results.renderingPath, &results);
    Camera* camera = Resolve(id);
    if (camera != nullptr && (flags & kRenderNoScriptCallbacks) == 0)
        camera = SendCameraMessage(id, kOnPostRender, &CameraRenderServices::FireOnPostRender);
    if (camera == nullptr)
        return;
    if (RendersEvenIfDisabled(*camera, flags))
    {
        if (results.replacementShader == nullptr)
            camera->RenderFlaresAndObjects(afterFlares);
        if ((camera = Resolve(id)) == nullptr)
            return;
        RenderImageEffectsOpaque(*camera->m_RenderLoop, false);
        if ((camera = Resolve(id)) == nullptr)
            return;
    }
    if (!camera->m_RenderingStereoEyes)
        camera->m_CurrentTarget = camera->m_TargetTexture;
    camera->m_IsRendering = false;
    if (RendersEvenIfDisabled(*camera, flags))
    {
        if ((flags & kRenderNoScriptCallbacks) == 0)
            camera->RenderGUILayer();
        camera->FireCameraEvent(kAfterEverything, shaderState, nullptr);
    }
    results.SyncFences();
    camera->ReleaseTemporaryTextures();
    camera->m_ShadowCache.Clear();
}

void Camera::PrepareRenderLoop(ShaderPassContext& shaderState)
{
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    if (stack != nullptr && stack->FirstCameraNeedsTargetCopy())
        CopyTargetToIntermediate(shaderState);
}

CameraRenderState Camera::MakeRenderState() const
{
    CameraRenderState state;
    state.view = GetWorldToCameraMatrix();
    state.projection = GetProjectionMatrix();
    state.position = GetCameraToWorldMatrix().GetPosition();
    state.stereoSeparation = m_StereoSeparation;
    return state;
}

void Camera::SetupRenderForCurrentCamera(ShaderPassContext& shaderState)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this, manager->GetCurrentCameraStack());
    SetupRender(shaderState, MakeRenderState(), kRenderEvenIfDisabled | kRenderBindTargetAndViewport);
}

// ---- after the loop -----------------------------------------------------------------------

void Camera::RenderFlaresAndObjects(AfterFlaresCallback afterFlares)
{
    const int32_t id = GetInstanceID();
    ShaderPassContext& shaderState = GetGlobalShaderState();
    FireCameraEvent(kBeforeLensFlares, shaderState, nullptr);
    GetCameraRenderServices().DrawLensFlares(*this, GetWorldToCameraMatrix());
    if (afterFlares != nullptr)
        afterFlares();
    Camera* camera = CameraRenderDetail::Resolve(id);
    if (camera == nullptr)
        return;
    camera->FireCameraEvent(kAfterLensFlares, shaderState, nullptr);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->InvokeOnRenderObject();
}

void Camera::RenderGUILayer()
{
    GetCameraRenderServices().DrawGUILayer(*this, GetPixelRect(true, true));
}

// ---- events, callbacks and image effects --------------------------------------------------

void Camera::FireCameraEvent(int32_t event, ShaderPassContext& shaderState, RenderNodeQueue* queue)
{
    for (const auto& [at, kind] : CameraRenderDetail::kCallbackKindForEvent)
    {
        if (at != event)
            continue;
        // Copied: a callback may add or remove callbacks.
        dynamic_array<RenderEventCallbackEntry> callbacks(m_RenderEventCallbacks, kMemTempAlloc);
        for (const RenderEventCallbackEntry& entry : callbacks)
        {
            if (entry.kind == kind)
                entry.callback(*this, entry.userData);
        }
    }
    GetCameraRenderServices().ExecuteCameraEvent(*this, event, shaderState, queue);
}

void Camera::AddRenderEventCallback(RenderEventCallback callback, void* userData, int32_t kind)
{
    for (const RenderEventCallbackEntry& entry : m_RenderEventCallbacks)
    {
        if (entry.callback == callback && entry.userData == userData && entry.kind == kind)
            return;
    }
    m_RenderEventCallbacks.push_back(RenderEventCallbackEntry{callback, userData, kind});
}

void Camera::RemoveRenderEventCallback(RenderEventCallback callback, void* userData, int32_t kind)
{
    for (size_t i = 0; i < m_RenderEventCallbacks.size(); ++i)
    {
        const RenderEventCallbackEntry& entry = m_RenderEventCallbacks[i];
        if (entry.callback == callback && entry.userData == userData && entry.kind == kind)
        {
            m_RenderEventCallbacks.erase(m_RenderEventCallbacks.begin() + i);
            return;
        }
    }
}

bool Camera::HasCommandBufferReadingCameraTarget() const
{
    return m_CommandBuffers.ReadsCameraTarget();
}

bool Camera::HasImageEffects() const
{
    return !m_RenderLoop->opaqueImageEffects.empty() || !m_RenderLoop->finalImageEffects.empty();
}

void Camera::AddImageEffect(MonoBehaviour& behaviour, bool opaqueOnly, bool transformsToLDR)
{
    ImageEffectList& list = opaqueOnly ? m_RenderLoop->opaqueImageEffects : m_RenderLoop->finalImageEffects;
    for (const ImageEffectEntry& entry : list)
    {
        if (entry.behaviour == &behaviour)
            return;
    }
    list.push_back(ImageEffectEntry{&behaviour, transformsToLDR});
}

void Camera::RemoveImageEffect(MonoBehaviour& behaviour)
{
    for (ImageEffectList* list : {&m_RenderLoop->opaqueImageEffects, &m_RenderLoop->finalImageEffects})
    {
        for (size_t i = 0; i < list->size();)
        {
            if ((*list)[i].behaviour == &behaviour)
                list->erase(list->begin() + i);
            else
                ++i;
        }
    }
}

RenderTexture* Camera::GetBuiltinRenderTexture(int32_t type) const
{
    switch (type)
    {
        case 4:
            return m_DepthNormalsTexture;
        case 3:
            return m_DepthTexture;
        case 2:
            return m_CurrentTarget.Get();
        default:
        {
            RenderManager* manager = GetRenderManagerPtr();
            CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
            return stack != nullptr ? stack->GetBuiltinTarget(type) : nullptr;
        }
    }
}

// ==== the depth and depth-normals textures ==================================================
namespace CameraDepthTexturesDetail
{
constexpr int32_t kDepthBits = 24;
constexpr int32_t kPointFilter = 0;
constexpr uint32_t kDynamicallyScalable = RenderBufferManager::kTempDynamicallyScalable;

// Gives a camera temporary back to the pool and forgets it.
void GiveBack(RenderTexture*& texture)
{
    if (texture != nullptr)
        GetRenderBufferManager().GetTextures().ReleaseTempBuffer(texture);
    texture = nullptr;
}

void SetSoftParticles(ShaderPassContext& state, bool on)
{
    if (!ShaderKeywordRegistry::IsInitialized())
        return;
    const int32_t index = GetKeywordIndex("SOFTPARTICLES_ON");
    if (on)
        state.keywords.Enable(index);
    else
        state.keywords.Disable(index);
}

// A temporary texture of the camera's target size, named and point-filtered; null when the
// pool cannot make it.
RenderTexture* TakeTexture(const char* name, int32_t colorFormat, bool dynamicResolution)
{
    RenderTexture* texture = GetRenderBufferManager().GetTextures().GetTempBuffer(-1, -1, kDepthBits, colorFormat, 0,
        dynamicResolution ? kDynamicallyScalable : 0u, 1, 0);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kPointFilter);
    return texture;
}

void PublishTexture(ShaderPassContext& state, RenderTexture& texture, int32_t first, int32_t second)
{
    if (state.properties == nullptr)
        return;
    for (int32_t nameID : {first, second})
    {
        if (nameID >= 0)
            texture.SetTextureProperty(nameID, *state.properties);
    }
}
}

void Camera::RenderDepthTextures(CullingOutput& results, ShaderPassContext& shaderState, uint32_t flags)
{
    using namespace CameraDepthTexturesDetail;
    SetSoftParticles(shaderState, false);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool softParticles = !m_Orthographic && quality != nullptr && quality->GetCurrent().softParticles;
    const bool deferred = results.renderingPath == kRenderPathDeferredLighting || results.renderingPath == kRenderPathDeferredShading;
    if (deferred && softParticles)
        SetSoftParticles(shaderState, true);
    const bool deferredDepth = GetRenderTextureCaps().deferredProvidesDepthTexture;
    uint32_t wanted = m_DepthTextureMode;
    if (deferred)
    {
        // The deferred paths make the depth texture themselves (or leave it to the device that
        // keeps one); depth-normals come from their G-buffer.
        wanted = deferredDepth ? wanted & ~kDepthTextureDepth : wanted | kDepthTextureDepth;
        wanted &= ~kDepthTextureDepthNormals;
    }
    wanted &= kDepthTextureDepth | kDepthTextureDepthNormals;
    if (wanted == 0 || !GetRenderTextureCaps().hasNativeDepthRenderTextures || !IsValidToRender())
        return;
    if ((wanted & kDepthTextureDepth) != 0 && softParticles)
        SetSoftParticles(shaderState, true);
    bool rendered = false;
    if ((wanted & kDepthTextureDepth) != 0)
        rendered |= RenderDepthTexture(results, shaderState, flags);
    if ((wanted & kDepthTextureDepthNormals) != 0)
        rendered |= RenderDepthNormalsTexture(results, shaderState, flags);
    const GfxDevice* device = GetGfxDevicePtr();
    const int32_t kind = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    if (rendered && (kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES3x || kind == kGfxRendererOpenGLCore))
        RenderTexture::SetActive(m_CurrentTarget.Get());
}

bool Camera::RenderDepthTexture(CullingOutput& results, ShaderPassContext& shaderState, uint32_t)
{
    using namespace CameraDepthTexturesDetail;
    // A second render in the same frame gives the first texture back before taking another.
    GiveBack(m_DepthTexture);
    m_DepthTexture = TakeTexture("Camera DepthTexture", kRTFormatDepth, GetAllowDynamicResolution());
    if (m_DepthTexture == nullptr)
        return false;
    RenderTexture::SetActive(m_DepthTexture);
    GetGfxDevice().Clear(7, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    SetupRender(shaderState, MakeRenderState(), 0);
    FireCameraEvent(kBeforeDepthTexture, shaderState, nullptr);
    RenderDepthPass(results, results.replacementShader, results.replacementTag, false, shaderState);
    const CameraPropertyNames& names = GetCameraPropertyNames();
    PublishTexture(shaderState, *m_DepthTexture, names.cameraDepthTexture.index, names.lastCameraDepthTexture.index);
    FireCameraEvent(kAfterDepthTexture, shaderState, nullptr);
    return true;
}

bool Camera::RenderDepthNormalsTexture(CullingOutput& results, ShaderPassContext& shaderState, uint32_t)
{
    using namespace CameraDepthTexturesDetail;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || settings->m_DepthNormals.m_Mode == BuiltinShaderSettings::kModeOff)
        return false;
    Shader* shader = settings->m_DepthNormals.m_Shader.Get();
    if (shader == nullptr)
        return false;
    GiveBack(m_DepthNormalsTexture);
    m_DepthNormalsTexture = TakeTexture("Camera DepthNormalsTexture", kRTFormatARGB32, GetAllowDynamicResolution());
    if (m_DepthNormalsTexture == nullptr)
        return false;
    RenderTexture::SetActive(m_DepthNormalsTexture);
    GetGfxDevice().Clear(7, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    SetupRender(shaderState, MakeRenderState(), 0);
    FireCameraEvent(kBeforeDepthNormalsTexture, shaderState, nullptr);
    RenderReplacementPass(results, shader, "RenderType", shaderState);
    const CameraPropertyNames& names = GetCameraPropertyNames();
    PublishTexture(shaderState, *m_DepthNormalsTexture, names.cameraDepthNormalsTexture.index,
        names.lastCameraDepthNormalsTexture.index);
    FireCameraEvent(kAfterDepthNormalsTexture, shaderState, nullptr);
    return true;
}

void Camera::ReleaseTemporaryTextures()
{
    CameraDepthTexturesDetail::GiveBack(m_DepthTexture);
    CameraDepthTexturesDetail::GiveBack(m_DepthNormalsTexture);
}
