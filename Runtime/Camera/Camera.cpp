#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InstalledService.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace CameraDetail
{
InstalledService<CameraPhysicsQueries> g_Physics;

// Fields an inspector shows as a choice or a slider.
constexpr TransferMetaFlags kEnumField = static_cast<TransferMetaFlags>(0x800000);
// Load modes whose fields came from the object itself (no re-sort needed).
constexpr int32_t kAfterLoadKeepsRegistration = 1;
const ColorRGBAf kDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);

bool SameSurfaces(const RenderSurfaceHandle* a, const RenderSurfaceHandle* b, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (a[i] != b[i])
            return false;
    }
    return true;
}
}

CameraPhysicsQueries& GetCameraPhysicsQueries()
{
    return CameraDetail::g_Physics.Get();
}

CameraPhysicsQueries* SetCameraPhysicsQueries(CameraPhysicsQueries* queries)
{
    return CameraDetail::g_Physics.Install(queries);
}

Transform* Camera::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// ---- lifecycle ---------------------------------------------------------------------------

Camera::Camera(MemLabelId label, CreationMode mode)
    : Behaviour(label, mode)
    , m_GateFitMode(kGateFitHorizontal)
    , m_CullingMask{0xFFFFFFFFu}
    , m_AllowDynamicResolution(false)
    , m_OcclusionCulling(true)
    , m_StereoConvergence(10.0f)
    , m_StereoSeparation(0.022f)
    , m_Aspect(1.0f)
    , m_ImplicitAspect(true)
    , m_DepthTextureMode(0)
    , m_EventMask(0xFFFFFFFFu)
    , m_CameraType(kCameraTypeGame)
    , m_LayerCullSpherical(false)
    , m_ReplacementTag(kMemString)
    , m_TransparencySortMode(0)
    , m_TransparencySortAxis(0.0f, 0.0f, 1.0f)
    , m_UseGlobalTransparencySort(true)
    , m_UseJitteredProjectionForTransparent(true)
    , m_PhysicalFieldOfView(60.0f)
    , m_TargetColorBuffers{}
    , m_TargetBufferCount(1)
    , m_TargetDepthBuffer(nullptr)
    , m_IsRendering(false)
    , m_IsStandaloneRendering(false)
    , m_IsCulling(false)
    , m_RenderingStereoEyes(false)
    , m_UseNonJitteredProjection(false)
    , m_ProjectionDirty(true)
    , m_NonObliqueProjectionDirty(true)
    , m_ImplicitWorldToCameraMatrix(true)
    , m_ImplicitNonObliqueProjection(true)
    , m_ImplicitCullingMatrix(true)
    , m_RenderLoop(CreateRenderLoop(*this))
    , m_CommandBuffers(CommandBufferEventLists::kCameraEventCount)
    , m_RenderEventCallbacks(kMemRenderer)
    , m_DepthTexture(nullptr)
    , m_DepthNormalsTexture(nullptr)
    , m_HDRThisRender(false)
{
    std::fill(m_LayerCullDistances, m_LayerCullDistances + kLayerCount, 0.0f);
    for (Matrix4x4f* m : {&m_WorldToCameraMatrix, &m_ProjectionMatrix, &m_WorldToClipMatrix, &m_NonObliqueProjectionMatrix,
             &m_CullingMatrix, &m_PreviousViewProjection, &m_CurrentViewProjection, &m_NonJitteredProjection})
        m->SetIdentity();
    Camera::ResetToDefaults();
    // A new camera is enabled; without a game object this registers nothing yet.
    SetEnabled(true);
    AddToAllCameras(*this);
}

Camera::~Camera()
{
    // Normally gone already (ReleaseMainThreadResources); a camera destroyed without it must not
    // stay listed.
    RemoveFromAllCameras(*this);
    ReleaseTemporaryTextures();
    DeleteRenderLoop(m_RenderLoop);
}

void Camera::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = CameraDetail::kDefaultBackground;
    m_ProjectionMatrixMode = kProjectionImplicit;
    m_SensorSize = Vector2f(36.0f, 24.0f);
    m_LensShift = Vector2f(0.0f, 0.0f);
    m_FocalLength = 50.0f;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_RenderingPath = kRenderPathUseGraphicsSettings;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    m_Aspect = 1.0f;
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->m_TransparencySortMode;
        m_TransparencySortAxis = settings->m_TransparencySortAxis;
    }
    MarkProjectionsDirty();
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, static_cast<int32_t>(kRenderPathUseGraphicsSettings),
        static_cast<int32_t>(kRenderPathDeferredShading));
    if (!m_Orthographic && m_NearClip < kMinNearClip)
        m_NearClip = kMinNearClip;
    if (m_FarClip < m_NearClip + kMinNearClip)
        m_FarClip = m_NearClip + kMinNearClip;
    if (m_Orthographic)
    {
        m_ProjectionMatrixMode = kProjectionImplicit;
        m_ImplicitNonObliqueProjection = true;
    }
    else
    {
        if (m_ProjectionMatrixMode == kProjectionPhysical)
        {
            m_SensorSize.x = std::max(m_SensorSize.x, 0.1f);
            m_SensorSize.y = std::max(m_SensorSize.y, 0.1f);
            if (m_ImplicitAspect)
                ResetAspect();
            UpdateFieldOfViewFromFocalLength();
        }
        if (m_ProjectionMatrixMode != kProjectionExplicit)
            m_ImplicitNonObliqueProjection = true;
    }
    // A NaN field of view stays NaN through clamp; the camera is then invalid to render.
    m_FieldOfView = std::clamp(m_FieldOfView, kMinFieldOfView, kMaxFieldOfView);
    MarkProjectionsDirty();
}

void Camera::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    if ((mode & CameraDetail::kAfterLoadKeepsRegistration) == 0 && IsRegisteredWithManager())
        ReRegisterWithRenderManager();
    MarkProjectionsDirty();
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::ReleaseMainThreadResources()
{
    Super::ReleaseMainThreadResources();
    if (m_TargetTexture.GetInstanceID() != 0)
        GetCameraRenderTextures().ReleaseResources(m_TargetTexture.GetInstanceID());
    m_ShadowCache.Clear();
    ReleaseTemporaryTextures();
    RemoveFromAllCameras(*this);
}

void Camera::RegisterWithManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(*this);
    if (m_ImplicitAspect)
        ResetAspect();
    if (Transform* transform = GetTransformPtr())
        m_LastPosition = transform->GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    ResetMotionVectorMatrices();
}

void Camera::UnregisterFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
}

void Camera::ReRegisterWithRenderManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        manager->RemoveCamera(*this);
        manager->AddCamera(*this);
    }
}

Matrix4x4f Camera::GetDeviceViewProjection() const
{
    Matrix4x4f projection = GetProjectionMatrix();
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        const GraphicsCaps* caps = GetGraphicsCaps();
        device->CalculateDeviceProjectionMatrix(projection, caps != nullptr && caps->usesOpenGLClipDepth, false);
    }
    Matrix4x4f out;
    MultiplyMatrices4x4(projection, GetWorldToCameraMatrix(), out);
    return out;
}

void Camera::ResetMotionVectorMatrices()
{
    m_CurrentViewProjection = GetDeviceViewProjection();
    m_PreviousViewProjection = m_CurrentViewProjection;
    m_UseNonJitteredProjection = false;
}

void Camera::UpdateVelocity()
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const TimeManager* time = GetTimeManager();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // A zero frame time (the first frame, a paused world) gives no speed rather than an infinite one.
    m_Velocity = delta > 0.0f ? (position - m_LastPosition) * (1.0f / delta) : Vector3f(0.0f, 0.0f, 0.0f);
    m_LastPosition = position;
}

// ---- stored form -------------------------------------------------------------------------

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    using CameraDetail::kEnumField;
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_ProjectionMatrixMode, "m_projectionMatrixMode");
    transfer.Align();
    transfer.Transfer(m_SensorSize, "m_SensorSize", kTransferAsCompactValue);
    transfer.Transfer(m_LensShift, "m_LensShift", kTransferAsCompactValue);
    transfer.Transfer(m_GateFitMode, "m_GateFitMode");
    transfer.Transfer(m_FocalLength, "m_FocalLength", kEnumField);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kEnumField);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", kEnumField);
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kEnumField);
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_AllowDynamicResolution, "m_AllowDynamicResolution", kEnumField);
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

KELVO_IMPLEMENT_ENGINE_CLASS(Camera, kClassIDCamera, "Core");

// ---- settings ----------------------------------------------------------------------------

void Camera::SetNear(float value)
{
    m_NearClip = value;
    MarkProjectionsDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionsDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    MarkProjectionsDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    if (orthographic == m_Orthographic)
        return;
    m_ProjectionMatrixMode = kProjectionImplicit;
    m_Orthographic = orthographic;
    MarkProjectionsDirty();
}

bool Camera::GetAllowDynamicResolution() const
{
    // No device here scales its buffers dynamically.
    return false;
}

void Camera::SetDepthTextureMode(uint32_t mode)
{
    if ((mode & kDepthTextureMotionVectors) != 0 && (mode & kDepthTextureDepth) == 0)
    {
        WarningStringObjectMsg(GetInstanceID(),
            "Motion vectors require depth texture for camera with name '%s'. Adding this flag to depthTextureMode.", GetName());
        mode |= kDepthTextureDepth;
    }
    m_DepthTextureMode = mode;
}

void Camera::SetLayerCullDistances(const float distances[kLayerCount])
{
    std::copy(distances, distances + kLayerCount, m_LayerCullDistances);
}

void Camera::SetReplacementShader(PPtr<Shader> shader, const char* tag)
{
    m_ReplacementShader = shader;
    m_ReplacementTag = tag != nullptr ? tag : "";
}

// ---- field of view, physical properties, aspect ------------------------------------------

void Camera::SetFieldOfView(float degrees)
{
    m_FieldOfView = std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
    MarkProjectionsDirty();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        m_FocalLength = (m_SensorSize.y * 0.5f) / std::tan(m_FieldOfView * 0.017453292f * 0.5f);
}

void Camera::SetFocalLength(float millimetres)
{
    m_FocalLength = millimetres;
    MarkProjectionsDirty();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdateFieldOfViewFromFocalLength();
}

void Camera::SetUsePhysicalProperties(bool physical)
{
    const bool isPhysical = m_ProjectionMatrixMode == kProjectionPhysical;
    if (physical == isPhysical)
        return;
    MarkProjectionsDirty();
    if (physical)
    {
        m_ProjectionMatrixMode = kProjectionPhysical;
        m_Orthographic = false;
        UpdateFieldOfViewFromFocalLength();
    }
    else
        m_ProjectionMatrixMode = kProjectionImplicit;
}

void Camera::SetSensorSize(const Vector2f& size)
{
    m_SensorSize = size;
    MarkProjectionsDirty();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdateFieldOfViewFromFocalLength();
}

void Camera::SetLensShift(const Vector2f& shift)
{
    m_LensShift = shift;
    MarkProjectionsDirty();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdateGateFitParameters();
}

void Camera::SetGateFitMode(int32_t mode)
{
    m_GateFitMode = mode;
    MarkProjectionsDirty();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdateGateFitParameters();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    MarkProjectionsDirty();
    m_ImplicitAspect = false;
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdateGateFitParameters();
}

void Camera::ResetAspect()
{
    const Rectf rect = GetPixelRect();
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    MarkProjectionsDirty();
    m_ImplicitAspect = true;
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdateGateFitParameters();
}

void Camera::UpdateFieldOfViewFromFocalLength()
{
    // The focal lengths at which the field of view reaches 179 and 1e-5 degrees.
    const float h = m_SensorSize.y * 0.5f;
    m_FocalLength = std::clamp(m_FocalLength, h / 114.58831f, h / 8.726646e-8f);
    m_FieldOfView = 2.0f * std::atan(h / m_FocalLength) * 57.29578f;
    MarkProjectionsDirty();
    UpdateGateFitParameters();
}

void Camera::UpdateGateFitParameters()
{
    const float sw = m_SensorSize.x, sh = m_SensorSize.y, a = m_Aspect, f = m_FocalLength;
    const float r = a * sh / sw;
    if ((m_GateFitMode == kGateFitFill && r > 1.0f) || m_GateFitMode == kGateFitHorizontal
        || (m_GateFitMode == kGateFitOverscan && r < 1.0f))
    {
        m_PhysicalFieldOfView = 2.0f * std::atan((sw / a) * 0.5f / f) * 57.29578f;
        m_PhysicalLensShift = Vector2f(m_LensShift.x, r * m_LensShift.y);
    }
    else
    {
        m_PhysicalLensShift = Vector2f(m_LensShift.x / r, m_LensShift.y);
        m_PhysicalFieldOfView = 2.0f * std::atan(sh * 0.5f / f) * 57.29578f;
    }
}

// ---- viewport and target -----------------------------------------------------------------

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdateFieldOfViewFromFocalLength();
}

int2_storage Camera::GetRenderTargetSize(bool stereoAware, bool scaled) const
{
    int2_storage size;
    if (m_TargetTexture.GetInstanceID() != 0
        && GetCameraRenderTextures().GetSize(m_TargetTexture.GetInstanceID(), scaled, size.x, size.y))
        return size;
    if (const RenderSurfaceBase* color = m_TargetColorBuffers[0])
    {
        // No dynamically scaled surfaces exist here: the scaled size is the size.
        size.x = color->width;
        size.y = color->height;
        return size;
    }
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        size.x = screen->GetWidth();
        size.y = screen->GetHeight();
    }
    return size;
}

Rectf Camera::GetPixelRect(bool stereoAware, bool scaled) const
{
    const int2_storage size = GetRenderTargetSize(stereoAware, scaled);
    const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
    const Rectf& v = m_NormalizedViewPortRect;
    const float x0 = std::max(v.x * w, 0.0f), y0 = std::max(v.y * h, 0.0f);
    const float x1 = std::min(v.x * w + v.width * w, w), y1 = std::min(v.y * h + v.height * h, h);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

RectInt Camera::GetPixelRectRounded(bool scaled) const
{
    return RoundRectToPixels(GetPixelRect(false, scaled));
}

void Camera::SetPixelRect(const Rectf& rect)
{
    const int2_storage size = GetRenderTargetSize(false, false);
    if (size.x > 0 && size.y > 0)
    {
        const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
        SetNormalizedViewportRect(Rectf(rect.x / w, rect.y / h, rect.width / w, rect.height / h));
    }
    else
        SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
}

bool Camera::HasTargetTexture() const
{
    int32_t width = 0, height = 0;
    return m_TargetTexture.GetInstanceID() != 0
        && GetCameraRenderTextures().GetSize(m_TargetTexture.GetInstanceID(), false, width, height);
}

void Camera::SetTargetTexture(PPtr<RenderTexture> texture)
{
    RenderSurfaceHandle color = nullptr, depth = nullptr;
    if (texture.GetInstanceID() != 0)
        GetCameraRenderTextures().GetSurfaces(texture.GetInstanceID(), color, depth);
    else if (GfxDevice* device = GetGfxDevicePtr())
    {
        color = device->GetBackBufferColorSurface();
        depth = device->GetBackBufferDepthSurface();
    }
    SetTargetBuffers(texture, 1, &color, depth, &texture);
}

bool Camera::SetTargetBuffers(PPtr<RenderTexture> texture, int32_t count, const RenderSurfaceHandle* colors,
    RenderSurfaceHandle depth, const PPtr<RenderTexture>* colorTextures)
{
    if (count < 1 || count > kMaxTargetBuffers)
    {
        ErrorStringObjectMsg(GetInstanceID(), "Camera.SetTargetBuffers: the colour buffer count must be 1 to 8, got %d.", count);
        return false;
    }
    if (texture == m_TargetTexture
        && (texture.GetInstanceID() != 0
            || (count == m_TargetBufferCount && depth == m_TargetDepthBuffer && CameraDetail::SameSurfaces(colors, m_TargetColorBuffers, count))))
        return true;

    RenderManager* manager = GetRenderManagerPtr();
    const bool registered = manager != nullptr && IsRegisteredWithManager();
    const bool isCurrent = manager != nullptr && manager->GetCurrentCamera() == this;
    const bool drewToScreen = m_TargetTexture.GetInstanceID() == 0 && m_TargetColorTextures[0].GetInstanceID() == 0;

    m_TargetTexture = texture;
    m_CurrentTarget = texture;
    for (int i = 0; i < kMaxTargetBuffers; ++i)
    {
        m_TargetColorBuffers[i] = i < count ? colors[i] : nullptr;
        m_TargetColorTextures[i] = i < count && colorTextures != nullptr ? colorTextures[i] : PPtr<RenderTexture>();
    }
    m_TargetBufferCount = count;
    m_TargetDepthBuffer = depth;
    if (m_ImplicitAspect)
        ResetAspect();
    if (!registered)
        return true;
    // The camera rendering now keeps its place in the loop; the stack that renders it draws
    // into the new target.
    if (m_IsRendering && isCurrent && (!drewToScreen || m_IsStandaloneRendering) && texture.GetInstanceID() != 0)
        return true;
    ReRegisterWithRenderManager();
    return true;
}

void Camera::OnRenderSurfacesDestroyed(int32_t texture, const RenderSurfaceHandle* surfaces, int count)
{
    dynamic_array<Camera*>* cameras = GetAllCameras();
    if (cameras == nullptr)
        return;
    const auto listed = [&](RenderSurfaceHandle s) { return s != nullptr && std::find(surfaces, surfaces + count, s) != surfaces + count; };
    for (Camera* camera : *cameras)
    {
        bool hit = listed(camera->m_TargetDepthBuffer);
        for (int i = 0; i < camera->m_TargetBufferCount && !hit; ++i)
            hit = listed(camera->m_TargetColorBuffers[i]);
        if (hit || (texture != 0 && camera->m_TargetTexture.GetInstanceID() == texture))
        {
            std::fill(camera->m_TargetColorBuffers, camera->m_TargetColorBuffers + kMaxTargetBuffers, nullptr);
            std::fill(camera->m_TargetColorTextures, camera->m_TargetColorTextures + kMaxTargetBuffers, PPtr<RenderTexture>());
            camera->m_TargetDepthBuffer = nullptr;
            camera->m_TargetBufferCount = 1;
        }
        if (texture != 0 && camera->m_CurrentTarget.GetInstanceID() == texture)
            camera->m_CurrentTarget = PPtr<RenderTexture>();
        if (hit && camera->GetEnabled() && camera->m_TargetTexture.GetInstanceID() == 0)
            WarningStringObjectMsg(camera->GetInstanceID(),
                "Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera with name '%s'.",
                camera->GetName());
    }
}

void Camera::OnRenderTextureReleased(int32_t texture)
{
    dynamic_array<Camera*>* cameras = GetAllCameras();
    if (cameras == nullptr || texture == 0)
        return;
    // Taking the back buffer re-registers the camera, which never adds or removes cameras.
    for (Camera* camera : *cameras)
    {
        if (camera->m_TargetTexture.GetInstanceID() != texture)
            continue;
        if (camera->GetEnabled())
            ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", camera->GetInstanceID());
        camera->SetTargetTexture(PPtr<RenderTexture>());
    }
}

// ---- raycasts ----------------------------------------------------------------------------

bool Camera::PrepareRaycast(bool hasModule, const Ray& ray, float distance, Ray& normalized, uint32_t& layerMask) const
{
    if (distance < 1.1920929e-7f || !hasModule || GetGameObjectPtr() == nullptr)
        return false;
    const float length = Magnitude(ray.direction);
    if (length <= 1e-5f)
        return false;
    normalized = Ray{ray.origin, ray.direction / length};
    layerMask = (GetCullingMask() & m_EventMask) & ~kIgnoreRaycastLayerMask;
    return true;
}

GameObject* Camera::RaycastTry(const Ray& ray, float distance) const
{
    CameraPhysicsQueries& physics = GetCameraPhysicsQueries();
    Ray normalized;
    uint32_t layerMask = 0;
    if (!PrepareRaycast(physics.Has3DPhysics(), ray, distance, normalized, layerMask))
        return nullptr;
    return physics.Raycast(GetGameObject(), normalized, distance, layerMask);
}

GameObject* Camera::RaycastTry2D(const Ray& ray, float distance) const
{
    CameraPhysicsQueries& physics = GetCameraPhysicsQueries();
    Ray normalized;
    uint32_t layerMask = 0;
    if (!PrepareRaycast(physics.Has2DPhysics(), ray, distance, normalized, layerMask))
        return nullptr;
    return physics.Raycast2D(GetGameObject(), normalized, distance, layerMask);
}

// ---- copying -----------------------------------------------------------------------------

void Camera::CopyFrom(const Camera* source)
{
    if (source == nullptr)
    {
        ErrorStringObject("Camera to copy from must not be null", GetInstanceID());
        return;
    }
    Transform* to = GetTransformPtr();
    const Transform* from = source->GetTransformPtr();
    if (to != nullptr && from != nullptr)
    {
        to->SetLocalScale(from->GetLocalScale());
        to->SetPosition(from->GetPosition());
        to->SetRotation(Normalize(from->GetRotation()));
    }
    if (GetGameObjectPtr() != nullptr && source->GetGameObjectPtr() != nullptr)
        GetGameObject().SetLayer(source->GetGameObject().GetLayer());

    m_ClearFlags = source->m_ClearFlags;
    m_BackGroundColor = source->m_BackGroundColor;
    m_ProjectionMatrixMode = source->m_ProjectionMatrixMode;
    m_SensorSize = source->m_SensorSize;
    m_LensShift = source->m_LensShift;
    m_GateFitMode = source->m_GateFitMode;
    m_FocalLength = source->m_FocalLength;
    m_NormalizedViewPortRect = source->m_NormalizedViewPortRect;
    m_NearClip = source->m_NearClip;
    m_FarClip = source->m_FarClip;
    m_FieldOfView = source->m_FieldOfView;
    m_Orthographic = source->m_Orthographic;
    m_OrthographicSize = source->m_OrthographicSize;
    m_Depth = source->m_Depth;
    m_CullingMask = source->m_CullingMask;
    m_RenderingPath = source->m_RenderingPath;
    m_TargetDisplay = source->m_TargetDisplay;
    m_TargetEye = source->m_TargetEye;
    m_HDR = source->m_HDR;
    m_AllowMSAA = source->m_AllowMSAA;
    m_AllowDynamicResolution = source->m_AllowDynamicResolution;
    m_ForceIntoRT = source->m_ForceIntoRT;
    m_OcclusionCulling = source->m_OcclusionCulling;
    m_StereoConvergence = source->m_StereoConvergence;
    m_StereoSeparation = source->m_StereoSeparation;

    m_Aspect = source->m_Aspect;
    m_ImplicitAspect = source->m_ImplicitAspect;
    m_DepthTextureMode = source->m_DepthTextureMode;
    m_EventMask = source->m_EventMask;
    m_CameraType = source->m_CameraType;
    std::copy(source->m_LayerCullDistances, source->m_LayerCullDistances + kLayerCount, m_LayerCullDistances);
    m_LayerCullSpherical = source->m_LayerCullSpherical;
    m_ReplacementShader = source->m_ReplacementShader;
    m_ReplacementTag = source->m_ReplacementTag;
    m_TransparencySortMode = source->m_TransparencySortMode;
    m_TransparencySortAxis = source->m_TransparencySortAxis;
    m_UseGlobalTransparencySort = source->m_UseGlobalTransparencySort;
    m_UseJitteredProjectionForTransparent = source->m_UseJitteredProjectionForTransparent;
    m_PhysicalFieldOfView = source->m_PhysicalFieldOfView;
    m_PhysicalLensShift = source->m_PhysicalLensShift;

    m_WorldToCameraMatrix = source->m_WorldToCameraMatrix;
    m_ProjectionMatrix = source->m_ProjectionMatrix;
    m_WorldToClipMatrix = source->m_WorldToClipMatrix;
    m_NonObliqueProjectionMatrix = source->m_NonObliqueProjectionMatrix;
    m_CullingMatrix = source->m_CullingMatrix;
    m_PreviousViewProjection = source->m_PreviousViewProjection;
    m_CurrentViewProjection = source->m_CurrentViewProjection;
    m_NonJitteredProjection = source->m_NonJitteredProjection;
    m_UseNonJitteredProjection = source->m_UseNonJitteredProjection;
    m_ProjectionDirty = source->m_ProjectionDirty;
    m_NonObliqueProjectionDirty = source->m_NonObliqueProjectionDirty;
    m_ImplicitWorldToCameraMatrix = source->m_ImplicitWorldToCameraMatrix;
    m_ImplicitNonObliqueProjection = source->m_ImplicitNonObliqueProjection;
    m_ImplicitCullingMatrix = source->m_ImplicitCullingMatrix;

    // Last: a target change may re-sort this camera with the depth copied above.
    SetTargetBuffers(source->m_TargetTexture, source->m_TargetBufferCount, source->m_TargetColorBuffers,
        source->m_TargetDepthBuffer, source->m_TargetColorTextures);
    m_Aspect = source->m_Aspect;
    m_ImplicitAspect = source->m_ImplicitAspect;
}

// ==== culling the scene for one camera: the request, the OnPreCull callbacks, the culling
// parameters and the culling driver ====================================================
namespace CameraCullingDetail
{
constexpr uint32_t kStandaloneRequest = Camera::kCullKeepWhenDisabled | Camera::kCullLights | Camera::kCullReflectionProbes;
constexpr uint32_t kFrameRequest = Camera::kCullLights | Camera::kCullReflectionProbes;

Camera* ResolveCamera(int32_t id)
{
    return dynamic_kelvo_cast<Camera>(Object::IDToPointer(id));
}


// Sets the renderer scene's culling counter (and the camera list's) for the length of a pass.
class SceneCullingScope
{
public:
    SceneCullingScope(RendererScene& scene, IntermediateRendererList* cameraList) : m_Scene(scene), m_CameraList(cameraList)
    {
        m_Scene.SetCullingInProgress(true);
        if (m_CameraList != nullptr)
            m_CameraList->SetCullingInProgress(true);
    }
    ~SceneCullingScope()
    {
        if (m_CameraList != nullptr)
            m_CameraList->SetCullingInProgress(false);
        m_Scene.SetCullingInProgress(false);
        m_Scene.AfterCulling();
    }
    SceneCullingScope(const SceneCullingScope&) = delete;
    SceneCullingScope& operator=(const SceneCullingScope&) = delete;

private:
    RendererScene& m_Scene;
    IntermediateRendererList* m_CameraList;
};
}

int32_t Camera::GetRenderingPath() const
{
    int32_t path = m_RenderingPath;
    if (path == kRenderPathUseGraphicsSettings)
    {
        const TierGraphicsSettings* tier = GetActiveTierSettings();
        path = tier != nullptr ? tier->renderingPath : kRenderPathForward;
    }
    if (path != kRenderPathDeferredLighting && path != kRenderPathDeferredShading)
        return path;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool capable = caps != nullptr
        && (path == kRenderPathDeferredLighting ? caps->renderingPath2Usable : caps->deferredShadingUsable);
    if (!capable || m_Orthographic || HasObliqueProjection())
        return kRenderPathForward;
    return path;
}

void Camera::CullForStandaloneRender(Shader* replacementShader, int32_t replacementTag, CullingOutput& results)
{
    CullingRequest request;
    request.camera = this;
    request.replacementShader = replacementShader;
    request.replacementTag = replacementTag;
    request.flags = CameraCullingDetail::kStandaloneRequest | (m_OcclusionCulling ? kCullOcclusion : 0u);
    PerformCulling(request, results, true);
}

void Camera::CullForFrame(CullingOutput& results, uint32_t extraFlags)
{
    CullingRequest request;
    request.camera = this;
    request.flags = extraFlags | CameraCullingDetail::kFrameRequest | (m_OcclusionCulling ? kCullOcclusion : 0u);
    PerformCulling(request, results, true);
}

void Camera::PerformCulling(const CullingRequest& request, CullingOutput& results, bool sendPreCull)
{
    if (m_IsCulling)
    {
        ErrorStringObjectMsg(GetInstanceID(), "Recursive culling with the same camera is not possible for camera with name '%s'.", GetName());
        return;
    }
    if (!IsValidToRender())
        return;
    const int32_t id = GetInstanceID();
    Camera* camera = this;
    if (sendPreCull)
    {
        // The current camera is remembered by id: a callback may destroy it.
        RenderManager* manager = GetRenderManagerPtr();
        const Camera* current = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        const int32_t previousCamera = current != nullptr ? current->GetInstanceID() : 0;
        CameraStackRenderingState* previousStack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
        if (GameObject* gameObject = GetGameObjectPtr())
        {
            MessageData none;
            gameObject->SendMessage(kOnPreCull, none);
        }
        // The message may have destroyed the camera; only then the static callback is skipped.
        if ((camera = CameraCullingDetail::ResolveCamera(id)) != nullptr)
            GetCameraRenderServices().FireOnPreCull(*camera);
        camera = CameraCullingDetail::ResolveCamera(id);
        const Camera* now = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        if (manager != nullptr && (now != nullptr ? now->GetInstanceID() : 0) != previousCamera)
            manager->SetCurrentCamera(previousCamera != 0 ? CameraCullingDetail::ResolveCamera(previousCamera) : nullptr, previousStack);
        if (camera == nullptr)
            return;
        const bool live = camera->GetGameObjectPtr() != nullptr && camera->GetGameObject().IsActive() && camera->GetEnabled();
        if (!live && (request.flags & kCullKeepWhenDisabled) == 0)
            return;
    }
    camera->m_IsCulling = true;
    camera->FillCullResults(request, results);
    RendererScene& scene = GetRendererScene();
    {
        CameraCullingDetail::SceneCullingScope culling(scene, GetCameraIntermediateRendererLists().GetListOfCamera(id));
        CullScene(results, results.sceneNodes, results.sceneCulling);
    }
    results.isValid = true;
    camera->m_IsCulling = false;
}

void Camera::FillCullResults(const CullingRequest& request, CullingOutput& results) const
{
    // No occlusion data is loaded on this platform's scenes yet: the request's bit finds none.
    results.occlusionData = nullptr;
    results.requestFlags = request.flags;
    CalculateCullingParameters(results);
    results.cullLights = (request.flags & kCullLights) != 0;
    results.cullReflectionProbes = (request.flags & kCullReflectionProbes) != 0;
    results.stereo = (request.flags & kCullStereo) != 0;
    results.useShadowMask = false;
    results.renderingPath = GetRenderingPath();

    RendererScene& scene = GetRendererScene();
    SceneCullingParameters& lists = results.sceneNodes;
    lists.lists[kSceneNodeListStatic] = SceneNodeList{scene.GetBounds(), scene.GetNodes(), scene.GetStaticCount()};
    lists.lists[kSceneNodeListDynamic] = SceneNodeList{scene.GetDynamicBounds(), scene.GetDynamicNodes(), scene.GetDynamicCount()};
    IntermediateRendererList& shared = scene.GetIntermediateRenderers();
    lists.lists[kSceneNodeListSceneIntermediate] = SceneNodeList{shared.GetBounds(), shared.GetNodes(), int32_t(shared.GetCount())};
    if (IntermediateRendererList* own = GetCameraIntermediateRendererLists().GetListOfCamera(GetInstanceID()))
        lists.lists[kSceneNodeListCameraIntermediate] = SceneNodeList{own->GetBounds(), own->GetNodes(), int32_t(own->GetCount())};
    GetCameraRenderServices().CullCameraExtras(const_cast<Camera&>(*this), results);

    if (request.replacementShader != nullptr)
    {
        results.replacementShader = request.replacementShader;
        results.replacementTag = request.replacementTag;
    }
    else
    {
        results.replacementShader = m_ReplacementShader.Get();
        results.replacementTag = results.replacementShader != nullptr ? ShaderTagRegistry::GetID(m_ReplacementTag.c_str()) : 0;
    }
}

void Camera::CalculateCullingParameters(CullingOutput& results) const
{
    SceneCullingContext& context = results.sceneCulling;
    Plane planes[6];
    float baseDistance = 0.0f;
    CalculateCullingPlanes(planes, baseDistance);
    std::copy(planes, planes + 6, context.planes);
    context.planeCount = 6;
    context.cullingMask = GetCullingMask();
    context.sceneCullingMask = kDefaultSceneCullingMask;
    context.cameraPosition = GetCameraToWorldMatrix().GetPosition();
    context.planarCullNormal = planes[5].normal;
    context.layerCullMode = CalculateLayerCullDistances(baseDistance, context.layerCullDistances);
}
