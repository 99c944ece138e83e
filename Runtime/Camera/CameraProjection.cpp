// The camera's derived matrices, frustum helpers and point conversions (Camera.h), and what
// binds a camera for drawing (its target, matrices, built-in parameters and clear).

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderStateSnapshot.h"
#include "Runtime/Camera/SkyboxDraw.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTextureCaps.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTimeValues.h"
#include "Runtime/Transform/Transform.h"

namespace CameraProjectionDetail
{
constexpr float kDegreesPerHalfRadian = 114.59156f; // 2 * 180 / pi
constexpr float kMinimumW = 1e-7f;

// The point of a normalized-device position through an inverse projection; false (and zero)
// when w is (nearly) zero.
bool Unproject(const Matrix4x4f& inverse, float x, float y, float z, Vector3f& out)
{
    const float w = inverse.Get(3, 0) * x + inverse.Get(3, 1) * y + inverse.Get(3, 2) * z + inverse.Get(3, 3);
    if (std::fabs(w) <= kMinimumW)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    out = inverse.MultiplyPoint3(Vector3f(x, y, z)) / w;
    return true;
}

bool IsThreeByThreeDiagonal(const Matrix4x4f& m)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            if (row != column && m.Get(row, column) != 0.0f)
                return false;
        }
    }
    return true;
}

Rectf ToRectf(const RectInt& r)
{
    return Rectf(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width), static_cast<float>(r.height));
}
}

Matrix4x4f CalculateProjectionMatrixFromPhysicalProperties(const Vector2f& sensorSize, const Vector2f& lensShift,
    int32_t gateFitMode, float focalLength, float nearPlane, float farPlane, float aspect)
{
    using CameraProjectionDetail::kDegreesPerHalfRadian;
    const float sw = sensorSize.x, sh = sensorSize.y, f = focalLength, a = aspect;
    float lx = lensShift.x, ly = lensShift.y;
    const float r = a * sh / sw;
    int32_t mode = gateFitMode;
    if (r == 1.0f)
        mode = Camera::kGateFitNone;
    else if ((mode == Camera::kGateFitFill && r > 1.0f) || (mode == Camera::kGateFitOverscan && r < 1.0f))
        mode = Camera::kGateFitHorizontal;
    else if (mode == Camera::kGateFitFill || mode == Camera::kGateFitOverscan)
        mode = Camera::kGateFitVertical;

    Matrix4x4f m;
    if (mode == Camera::kGateFitHorizontal)
    {
        const float fov = std::atan((sw / a) * 0.5f / f) * kDegreesPerHalfRadian;
        ly *= r;
        m.SetPerspective(fov, a, nearPlane, farPlane);
    }
    else
    {
        const float fov = std::atan(sh * 0.5f / f) * kDegreesPerHalfRadian;
        if (mode == Camera::kGateFitVertical)
        {
            lx *= 1.0f / r;
            m.SetPerspective(fov, a, nearPlane, farPlane);
        }
        else
            m.SetPerspective(fov, sw / sh, nearPlane, farPlane);
    }
    m.Get(0, 2) = 2.0f * lx;
    m.Get(1, 2) = 2.0f * ly;
    return m;
}

// ---- matrices ----------------------------------------------------------------------------

void Camera::ComputeImplicitProjection(Matrix4x4f& out) const
{
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        out = CalculateProjectionMatrixFromPhysicalProperties(m_SensorSize, m_LensShift, m_GateFitMode, m_FocalLength,
            m_NearClip, m_FarClip, m_Aspect);
    else if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize, m_OrthographicSize,
            m_NearClip, m_FarClip);
    else
        out.SetPerspective(m_FieldOfView, m_Aspect, m_NearClip, m_FarClip);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ProjectionDirty)
    {
        if (m_ProjectionMatrixMode != kProjectionExplicit)
            ComputeImplicitProjection(m_ProjectionMatrix);
        m_ProjectionDirty = false;
    }
    return m_ProjectionMatrix;
}

const Matrix4x4f& Camera::GetNonObliqueProjectionMatrix() const
{
    // An explicit projection with an oblique near plane leaves this implicit: the skybox and
    // the depth parameters keep the camera's own frustum.
    if (m_ImplicitNonObliqueProjection && m_NonObliqueProjectionDirty)
    {
        ComputeImplicitProjection(m_NonObliqueProjectionMatrix);
        m_NonObliqueProjectionDirty = false;
    }
    return m_NonObliqueProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ProjectionMatrixMode = kProjectionExplicit;
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_NonObliqueProjectionMatrix = matrix;
        m_ImplicitNonObliqueProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ProjectionMatrixMode = kProjectionImplicit;
    m_ImplicitNonObliqueProjection = true;
    MarkProjectionsDirty();
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_NonJitteredProjection = matrix;
    m_UseNonJitteredProjection = true;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_ImplicitWorldToCameraMatrix)
    {
        // The camera looks down its negative view-space z axis; scale does not change the view.
        const Transform* transform = GetTransformPtr();
        if (transform != nullptr)
            m_WorldToCameraMatrix = transform->GetWorldToLocalMatrixNoScale();
        else
            m_WorldToCameraMatrix.SetIdentity();
        for (int column = 0; column < 4; ++column)
            m_WorldToCameraMatrix.Get(2, column) = -m_WorldToCameraMatrix.Get(2, column);
    }
    return m_WorldToCameraMatrix;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCameraMatrix = false;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f out;
    InvertMatrixFull(GetWorldToCameraMatrix(), out);
    return out;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClipMatrix);
    return m_WorldToClipMatrix;
}

const Matrix4x4f& Camera::GetCullingMatrix() const
{
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

Matrix4x4f Camera::GetSkyboxProjectionMatrix(float nearPlane) const
{
    Matrix4x4f m = GetNonObliqueProjectionMatrix();
    m.AdjustDepthRange(nearPlane, m_FarClip);
    return m;
}

bool Camera::HasObliqueProjection() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    return m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f;
}

Camera::MatrixState Camera::SaveMatrixState() const
{
    MatrixState state;
    state.worldToCamera = GetWorldToCameraMatrix();
    state.projection = GetProjectionMatrix();
    state.nonObliqueProjection = GetNonObliqueProjectionMatrix();
    state.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    state.projectionMatrixMode = m_ProjectionMatrixMode;
    state.implicitNonObliqueProjection = m_ImplicitNonObliqueProjection;
    return state;
}

void Camera::RestoreMatrixState(const MatrixState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_NonObliqueProjectionMatrix = state.nonObliqueProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_ProjectionMatrixMode = state.projectionMatrixMode;
    m_ImplicitNonObliqueProjection = state.implicitNonObliqueProjection;
    MarkProjectionsDirty();
}

void Camera::CalculateCullingPlanes(Plane (&planes)[6], float& baseDistance) const
{
    ExtractProjectionPlanes(GetCullingMatrix(), planes);
    if (!m_ImplicitWorldToCameraMatrix)
    {
        baseDistance = planes[5].distance - m_FarClip;
        return;
    }
    // Exact near and far planes along the camera's forward axis: the extracted ones lose
    // precision with a large far/near ratio.
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f column = cameraToWorld.GetAxisZ();
    const float length = Magnitude(column);
    const Vector3f forward = length > 1e-5f ? column * (-1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f position = cameraToWorld.GetPosition();
    const float along = Dot(position, forward);
    planes[4] = Plane(forward, -along - m_NearClip);
    planes[5] = Plane(forward * -1.0f, along + m_FarClip);
    baseDistance = along;
}

int32_t Camera::CalculateLayerCullDistances(float baseDistance, float (&out)[kLayerCount]) const
{
    if (m_LayerCullSpherical)
    {
        std::copy(m_LayerCullDistances, m_LayerCullDistances + kLayerCount, out);
        return kLayerCullSpherical;
    }
    for (int layer = 0; layer < kLayerCount; ++layer)
        out[layer] = baseDistance + (m_LayerCullDistances[layer] != 0.0f ? m_LayerCullDistances[layer] : m_FarClip);
    return kLayerCullPlanar;
}

// ---- near and far, frustum helpers -------------------------------------------------------

float Camera::GetProjectionNear() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ProjectionMatrixMode == kProjectionImplicit || !CameraProjectionDetail::IsThreeByThreeDiagonal(m))
        return m_NearClip;
    const Vector3f n(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(n);
}

float Camera::GetProjectionFar() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ProjectionMatrixMode == kProjectionImplicit || !CameraProjectionDetail::IsThreeByThreeDiagonal(m))
        return m_FarClip;
    const Vector3f n(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(n);
}

Vector2f Camera::GetFrustumSizeAtDistance(float distance) const
{
    constexpr float kRadiansPerDegree = 0.017453292f;
    if (m_ProjectionMatrixMode != kProjectionExplicit && m_Orthographic)
    {
        const float height = 2.0f * m_OrthographicSize;
        return Vector2f(height * m_Aspect, height);
    }
    if (m_ProjectionMatrixMode == kProjectionPhysical)
    {
        const float height = 2.0f * distance * std::tan(m_PhysicalFieldOfView * kRadiansPerDegree * 0.5f);
        const float aspect = m_GateFitMode == kGateFitNone ? m_SensorSize.x / m_SensorSize.y : m_Aspect;
        return Vector2f(height * aspect, height);
    }
    if (m_ProjectionMatrixMode == kProjectionImplicit)
    {
        const float height = 2.0f * distance * std::tan(m_FieldOfView * kRadiansPerDegree * 0.5f);
        return Vector2f(height * m_Aspect, height);
    }
    const Matrix4x4f& m = GetProjectionMatrix();
    if (CameraProjectionDetail::IsThreeByThreeDiagonal(m))
    {
        const float height = 2.0f * distance / m.Get(1, 1);
        return Vector2f(height * m.Get(1, 1) / m.Get(0, 0), height);
    }
    // A skewed projection: measured between the pixel rectangle's corners at that depth.
    const Rectf rect = GetPixelRect();
    const Vector3f bottomLeft = ScreenToWorldPoint(Vector3f(rect.x, rect.y, distance));
    const Vector3f bottomRight = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, distance));
    const Vector3f topLeft = ScreenToWorldPoint(Vector3f(rect.x, rect.y + rect.height, distance));
    return Vector2f(Magnitude(bottomRight - bottomLeft), Magnitude(topLeft - bottomLeft));
}

float Camera::GetFrustumWidthAtFarPlane() const
{
    if (m_ProjectionMatrixMode != kProjectionExplicit)
        return GetFrustumSizeAtDistance(m_FarClip).x;
    const Rectf rect = GetPixelRect();
    const Vector3f bottomLeft = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
    const Vector3f bottomRight = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
    return Magnitude(bottomRight - bottomLeft);
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, float z, int32_t eye, Vector3f (&corners)[4]) const
{
    // No eye projections exist without a VR device: every eye uses the mono projection.
    Matrix4x4f inverse;
    InvertMatrixFull(GetProjectionMatrix(), inverse);
    const float x0 = 2.0f * viewport.x - 1.0f, x1 = 2.0f * (viewport.x + viewport.width) - 1.0f;
    const float y0 = 2.0f * viewport.y - 1.0f, y1 = 2.0f * (viewport.y + viewport.height) - 1.0f;
    const float device[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (int i = 0; i < 4; ++i)
    {
        Vector3f p;
        CameraProjectionDetail::Unproject(inverse, device[i][0], device[i][1], 0.95f, p);
        p.z = -p.z;
        corners[i] = p.z != 0.0f ? p * (z / p.z) : p;
    }
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point, int32_t eye) const
{
    Matrix4x4f inverse;
    InvertMatrixFull(GetProjectionMatrix(), inverse);
    Vector3f p;
    CameraProjectionDetail::Unproject(inverse, 2.0f * point.x - 1.0f, 2.0f * point.y - 1.0f,
        2.0f * (point.z - m_NearClip) / m_FarClip - 1.0f, p);
    return Vector3f(p.x, p.y, point.z);
}

Vector3f Camera::GetPhysicalLensShiftFactors() const
{
    if (m_ProjectionMatrixMode != kProjectionPhysical)
        return Vector3f(0.0f, 0.0f, 1.0f);
    const float t = 2.0f * std::tan(m_PhysicalFieldOfView * 0.017453292f * 0.5f);
    return Vector3f(m_Aspect * m_PhysicalLensShift.x * t, m_PhysicalLensShift.y * t, 1.0f);
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    if (v.width <= 1e-5f || v.height <= 1e-5f)
        return false;
    if (v.x >= 1.0f || v.x + v.width <= 0.0f || v.y >= 1.0f || v.y + v.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

// ---- points ------------------------------------------------------------------------------

Camera::ProjectionRecord Camera::MakeProjectionRecord(int32_t) const
{
    ProjectionRecord record;
    record.pixelRect = GetPixelRect(true, true);
    record.roundedRect = CameraProjectionDetail::ToRectf(RoundRectToPixels(record.pixelRect));
    record.cameraToWorld = GetCameraToWorldMatrix();
    record.worldToClip = GetWorldToClipMatrix();
    return record;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, int32_t eye) const
{
    const ProjectionRecord record = MakeProjectionRecord(eye);
    Vector3f out;
    ::WorldToScreenPoint(point, record.cameraToWorld, record.worldToClip, record.roundedRect, out);
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point, int32_t eye) const
{
    const ProjectionRecord record = MakeProjectionRecord(eye);
    Vector3f screen;
    ::WorldToScreenPoint(point, record.cameraToWorld, record.worldToClip, record.roundedRect, screen);
    const Rectf& r = record.pixelRect;
    return Vector3f((screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelRect(true, true);
    return Vector3f((point.x - r.x) / r.width, (point.y - r.y) / r.height, point.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelRect(true, true);
    return Vector3f(r.x + point.x * r.width, r.y + point.y * r.height, point.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point, int32_t eye) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point), eye);
}

bool Camera::UnprojectForRay(const ProjectionRecord& record, const Vector3f& point, Vector3f& out) const
{
    // An empty rectangle maps every screen point to infinity: nothing to unproject.
    if (record.roundedRect.width <= 0.0f || record.roundedRect.height <= 0.0f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    Matrix4x4f inverse;
    InvertMatrixFull(record.worldToClip, inverse);
    return ::ScreenToWorldPoint(point, record.cameraToWorld, inverse, record.roundedRect, out);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point, int32_t eye) const
{
    const ProjectionRecord record = MakeProjectionRecord(eye);
    Vector3f out;
    if (!UnprojectForRay(record, point, out))
    {
        const RectInt r = RoundRectToPixels(record.pixelRect);
        ErrorStringMsg("Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", point.x, point.y,
            point.z, r.x, r.y, r.width, r.height);
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return out;
}

Ray Camera::ScreenPointToRay(const Vector2f& point, int32_t eye) const
{
    const ProjectionRecord record = MakeProjectionRecord(eye);
    Vector3f origin, far;
    bool ok = UnprojectForRay(record, Vector3f(point.x, point.y, m_NearClip), origin);
    Vector3f direction;
    if (m_Orthographic)
    {
        // Parallel rays: every one runs along the camera's forward axis.
        direction = Normalize(record.cameraToWorld.GetAxisZ() * -1.0f);
    }
    else
    {
        ok = UnprojectForRay(record, Vector3f(point.x, point.y, m_NearClip + 1000.0f), far) && ok;
        direction = ok ? Normalize(far - origin) : Vector3f(0.0f, 0.0f, 1.0f);
    }
    if (ok)
        return Ray{origin, direction};
    const RectInt r = RoundRectToPixels(record.pixelRect);
    if (r.x > 0 || r.y > 0 || r.width > 0 || r.height > 0)
        ErrorStringMsg("Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", point.x, point.y, r.x,
            r.y, r.width, r.height);
    return Ray{record.cameraToWorld.GetPosition(), Vector3f(0.0f, 0.0f, 1.0f)};
}

// ==== binding a camera for drawing: target and viewport, matrices and built-in parameters,
// the clear, the sky, the copy into an intermediate texture, the intermediate format and the
// render-state snapshot (RenderStateSnapshot.h) ===============================================
namespace CameraSetupDetail
{
constexpr int kLinearColorSpace = 1;
// Graphics formats whose renderability picks the intermediate colour format.
constexpr uint32_t kGraphicsFormatHalfFloat = 48;
constexpr uint32_t kGraphicsFormatPackedFloat = 74;
constexpr uint32_t kGraphicsFormatNoAlpha = 75;
// Render-texture formats of the intermediate texture.
constexpr int32_t kRTFormatHalf = 2;
constexpr int32_t kRTFormatPackedFloat = 22;
constexpr int32_t kRTFormatNoAlpha = 8;
// Device clear bits.
constexpr uint32_t kClearColor = 1, kClearDepth = 2, kClearStencil = 4;
constexpr uint32_t kClearAll = kClearColor | kClearDepth | kClearStencil;

// The built-in parameter indices the camera writes, looked up once by name.
struct CameraParameterSlots
{
    int32_t worldSpaceCameraPos = -1, projectionParams = -1, screenParams = -1, zBufferParams = -1, orthoParams = -1;
    int32_t worldToCamera = -1, cameraToWorld = -1, cameraProjection = -1, cameraInvProjection = -1;
};

int32_t FindByName(const char* (*nameOf)(int32_t), int32_t count, const char* name)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (std::strcmp(nameOf(i), name) == 0)
            return i;
    }
    return -1;
}

const CameraParameterSlots& GetSlots()
{
    static const CameraParameterSlots slots = [] {
        CameraParameterSlots s;
        const int32_t vectors = BuiltinParamNames::kVectorCount, matrices = BuiltinParamNames::kMatrixCount;
        s.worldSpaceCameraPos = FindByName(&GetBuiltinVectorName, vectors, "_WorldSpaceCameraPos");
        s.projectionParams = FindByName(&GetBuiltinVectorName, vectors, "_ProjectionParams");
        s.screenParams = FindByName(&GetBuiltinVectorName, vectors, "_ScreenParams");
        s.zBufferParams = FindByName(&GetBuiltinVectorName, vectors, "_ZBufferParams");
        s.orthoParams = FindByName(&GetBuiltinVectorName, vectors, "kelvo_OrthoParams");
        s.worldToCamera = FindByName(&GetBuiltinMatrixName, matrices, "kelvo_WorldToCamera");
        s.cameraToWorld = FindByName(&GetBuiltinMatrixName, matrices, "kelvo_CameraToWorld");
        s.cameraProjection = FindByName(&GetBuiltinMatrixName, matrices, "kelvo_CameraProjection");
        s.cameraInvProjection = FindByName(&GetBuiltinMatrixName, matrices, "kelvo_CameraInvProjection");
        return s;
    }();
    return slots;
}

bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

bool IsRenderable(uint32_t graphicsFormat)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->IsFormatSupported(graphicsFormat, kFormatUsageRender);
}


// The clear limited to a rectangle: the scissor holds it for the length of the clear.
void ClearRectangle(GfxDevice& device, uint32_t bits, const ColorRGBAf& color, const RectInt& rect)
{
    const bool scissored = device.IsScissorEnabled();
    const RectInt previous = device.GetScissorRect();
    device.SetScissorRect(rect);
    device.Clear(bits, color, 1.0f, 0);
    if (scissored)
        device.SetScissorRect(previous);
    else
        device.DisableScissor();
}

void SetKeyword(ShaderPassContext& state, const char* name, bool on)
{
    if (!ShaderKeywordRegistry::IsInitialized())
        return;
    const int32_t index = GetKeywordIndex(name);
    if (on)
        state.keywords.Enable(index);
    else
        state.keywords.Disable(index);
}
}

// ---- set-up -------------------------------------------------------------------------------

void Camera::SetupRender(ShaderPassContext& shaderState, const CameraRenderState& state, uint32_t flags)
{
    using namespace CameraSetupDetail;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    const RenderTexture* target = m_CurrentTarget.Get();
    m_HDRThisRender = target != nullptr && IsHDRTargetFormat(target->GetColorFormat());
    SetKeyword(shaderState, "KELVO_HDR_ON", m_HDRThisRender);
    device->SetSRGBWrite(IsLinearColorSpace());
    if ((flags & kRenderBindTargetAndViewport) != 0)
        SetRenderTargetAndViewport();
    device->SetProjectionMatrix(state.projection);
    device->SetViewMatrix(state.view);
    SetupShaderCameraParameters(state);
}

void Camera::SetRenderTargetAndViewport()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    RenderTexture* target = m_CurrentTarget.Get();
    if (target != nullptr && !target->IsCreated() && !target->Create())
        m_CurrentTarget = PPtr<RenderTexture>();
    ActivateRenderTargets();
    const bool backBuffer = m_CurrentTarget.GetInstanceID() == 0 && m_TargetColorBuffers[0] == nullptr;
    device->SetViewport(RoundRectToPixels(backBuffer ? GetPixelRect(false, true) : GetPixelRect(true, true)));
}

void Camera::ActivateRenderTargets()
{
    if (RenderTexture* target = m_CurrentTarget.Get())
    {
        RenderTexture::SetActive(target, 0, -1, 0, RenderTexture::kActiveKeepViewport);
        return;
    }
    if (m_TargetColorBuffers[0] != nullptr)
    {
        RenderTexture* first = m_TargetColorTextures[0].Get();
        RenderTexture::SetActiveSurfaces(m_TargetBufferCount, m_TargetColorBuffers, m_TargetDepthBuffer, first, 0, -1, 0,
            RenderTexture::kActiveKeepViewport);
        m_CurrentTarget = PPtr<RenderTexture>(first);
        return;
    }
    RenderTexture::SetActive(nullptr, 0, -1, 0, RenderTexture::kActiveKeepViewport);
}

void Camera::SetupShaderCameraParameters(const CameraRenderState& state) const
{
    using namespace CameraSetupDetail;
    GfxDevice& device = GetGfxDevice();
    if (const TimeManager* time = GetTimeManager())
        SetShaderTimeValues(time->GetCurTime());
    const CameraParameterSlots& slots = GetSlots();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    values.vectors[slots.worldSpaceCameraPos] = Vector4f(state.position.x, state.position.y, state.position.z, 0.0f);

    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToCamera;
    MultiplyMatrices4x4(flipZ, state.view, worldToCamera);
    Matrix4x4f cameraToWorld;
    InvertAffineMatrix(worldToCamera, cameraToWorld);
    values.matrices[slots.worldToCamera] = worldToCamera;
    values.matrices[slots.cameraToWorld] = cameraToWorld;

    const float nearPlane = GetProjectionNear(), farPlane = GetProjectionFar();
    values.vectors[slots.projectionParams] = Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearPlane, farPlane, 1.0f / farPlane);
    const Rectf pixels = GetPixelRect(true, true);
    values.vectors[slots.screenParams] = Vector4f(pixels.width, pixels.height, 1.0f + 1.0f / pixels.width, 1.0f + 1.0f / pixels.height);
    const float r = farPlane / nearPlane;
    const GraphicsCaps* caps = GetGraphicsCaps();
    values.vectors[slots.zBufferParams] = caps != nullptr && caps->usesReversedZBuffer
        ? Vector4f(r - 1.0f, 1.0f, (r - 1.0f) / farPlane, 1.0f / farPlane)
        : Vector4f(1.0f - r, r, (1.0f - r) / farPlane, 1.0f / nearPlane);
    const Matrix4x4f& p = state.projection;
    const bool orthographicMatrix = p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f;
    values.vectors[slots.orthoParams] = Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographicMatrix ? 1.0f : 0.0f);
    values.matrices[slots.cameraProjection] = p;
    Matrix4x4f inverseProjection;
    InvertMatrixFull(p, inverseProjection);
    values.matrices[slots.cameraInvProjection] = inverseProjection;
    values.dirty = 1;

    // "_Reflection": the view's rotation with y mirrored.
    if (ShaderPropertySheet* properties = GetGlobalShaderState().properties)
    {
        Matrix4x4f rotation = worldToCamera;
        rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
        Matrix4x4f mirror;
        mirror.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        Matrix4x4f reflection;
        MultiplyMatrices4x4(rotation, mirror, reflection);
        properties->SetMatrix(GetCameraPropertyNames().reflection.index, reflection);
    }
    device.UpdateViewProjectionMatrix();
}

// ---- clear and sky ------------------------------------------------------------------------

Material* Camera::GetSkyboxMaterial() const
{
    if (Material* custom = GetCameraRenderServices().GetCustomSkybox(*this))
        return custom;
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->m_SkyboxMaterial.Get() : nullptr;
}

void Camera::Clear(ShaderPassContext&)
{
    using namespace CameraSetupDetail;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    const bool skybox = m_ClearFlags == kClearSkybox && GetSkyboxMaterial() != nullptr;
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
    if (!skybox)
    {
        color = m_BackGroundColor;
        if (IsLinearColorSpace())
            color = ColorRGBAf(GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a);
    }
    uint32_t bits = kClearAll;
    if (m_ClearFlags == kClearSkybox && skybox && !GetRenderTextureCaps().forceColorClearWithSkybox)
        bits = kClearDepth | kClearStencil;
    else if (m_ClearFlags == kClearDepthOnly)
        bits = kClearDepth | kClearStencil;
    else if (m_ClearFlags == kClearNothing)
        bits = 0;
    if (bits == 0)
        return;
    ClearRectangle(*device, bits, color, RoundRectToPixels(GetPixelRect(true, true)));
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kClearSkybox)
        return;
    Material* material = GetSkyboxMaterial();
    if (material == nullptr)
        return;
    ShaderPassContext& shaderState = GetGlobalShaderState();
    FireCameraEvent(kBeforeSkybox, shaderState, nullptr);
    ::RenderSkybox(material, *this);
    FireCameraEvent(kAfterSkybox, shaderState, nullptr);
}

// ---- intermediate textures ----------------------------------------------------------------

void Camera::CopyTargetToIntermediate(ShaderPassContext& shaderState)
{
    RenderTexture* intermediate = m_CurrentTarget.Get();
    RenderTexture* target = m_TargetTexture.Get();
    if (intermediate == nullptr || intermediate == target)
        return;
    RenderTexture* previous = RenderTexture::GetActive(0);
    RectInt rect = RoundRectToPixels(GetPixelRect(true, true));
    if (target != nullptr && !GetRenderTextureCaps().hasTopDownRenderTextures)
        rect.y = target->GetHeight() - rect.y - rect.height;
    const bool direct = target != nullptr && intermediate->GetAntiAliasing() == target->GetAntiAliasing()
        && intermediate->GetColorFormat() == target->GetColorFormat();
    RenderTexture* copy = intermediate;
    if (!direct)
        copy = GetRenderBufferManager().GetTextures().GetTempBuffer(rect.width, rect.height, 0, intermediate->GetColorFormat(),
            0, 0, target != nullptr ? target->GetAntiAliasing() : 1, 0);
    if (copy != nullptr)
    {
        RenderTexture::SetActive(target);
        copy->GrabPixels(rect.x, rect.y, rect.width, rect.height);
        if (copy != intermediate)
        {
            Blit(shaderState, copy, intermediate, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), kBlitNone);
            GetRenderBufferManager().GetTextures().ReleaseTempBuffer(copy);
        }
    }
    if (m_ClearFlags == kClearNothing)
    {
        RenderTexture::SetActive(intermediate);
        if (GfxDevice* device = GetGfxDevicePtr())
            device->Clear(CameraSetupDetail::kClearDepth | CameraSetupDetail::kClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    }
    RenderTexture::SetActive(previous);
}

int32_t Camera::ChooseIntermediateColorFormat(bool hdrWanted, bool deferred, bool alphaNeeded)
{
    using namespace CameraSetupDetail;
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    const GfxDevice* device = GetGfxDevicePtr();
    // OpenGL ES 2 cannot run the deferred paths into floating-point targets.
    const bool es2 = device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20;
    if (hdrWanted && tier != nullptr && tier->useHDR && (!es2 || !deferred))
    {
        const int32_t mode = tier->hdrMode;
        if (mode == 1 && IsRenderable(kGraphicsFormatHalfFloat))
            return kRTFormatHalf;
        if (mode == 2 && IsRenderable(kGraphicsFormatPackedFloat))
            return kRTFormatPackedFloat;
        if (IsRenderable(kGraphicsFormatHalfFloat))
            return kRTFormatHalf;
    }
    if (!alphaNeeded && IsRenderable(kGraphicsFormatNoAlpha))
        return kRTFormatNoAlpha;
    return kRTFormatDefault;
}

// ---- the snapshot -------------------------------------------------------------------------

void RenderStateSnapshot::Save(GfxDevice& device, const ShaderPassContext& shaderState)
{
    m_ColorCount = device.GetActiveRenderSurfaces(m_Colors, &m_Depth);
    RenderTexture* active = RenderTexture::GetActive(0);
    m_ActiveTexture = active != nullptr ? active->GetInstanceID() : 0;
    m_SRGBWrite = device.GetSRGBWrite();
    m_Viewport = device.GetViewport();
    m_ScissorEnabled = device.IsScissorEnabled();
    m_Scissor = device.GetScissorRect();
    m_View = device.GetViewMatrix();
    m_World = device.GetWorldMatrix();
    m_Projection = device.GetProjectionMatrix();
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    std::copy(builtins.matrices, builtins.matrices + BuiltinShaderParamValues::kMatrixCount, m_BuiltinMatrices);
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        Camera* camera = manager->GetCurrentCamera();
        m_Camera = camera != nullptr ? camera->GetInstanceID() : 0;
        m_Stack = manager->GetCurrentCameraStack();
    }
    const CameraPropertyNames& names = GetCameraPropertyNames();
    const int32_t ids[2] = {names.cameraDepthTexture.index, names.cameraDepthNormalsTexture.index};
    for (int i = 0; i < 2; ++i)
    {
        m_HadTexture[i] = shaderState.properties != nullptr && ids[i] >= 0 && shaderState.properties->FindTexture(ids[i]) >= 0;
        if (m_HadTexture[i])
            m_Textures.CopyTextureProperty(ids[i], *shaderState.properties);
    }
}

void RenderStateSnapshot::Restore(GfxDevice& device, ShaderPassContext& shaderState) const
{
    Camera* camera = m_Camera != 0 ? dynamic_kelvo_cast<Camera>(Object::IDToPointer(m_Camera)) : nullptr;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(camera, m_Stack);
    if (camera != nullptr)
        camera->SetupRender(shaderState, camera->MakeRenderState(), 0);
    RenderTexture* active = m_ActiveTexture != 0 ? dynamic_kelvo_cast<RenderTexture>(Object::IDToPointer(m_ActiveTexture)) : nullptr;
    if (m_ColorCount > 0 && m_Colors[0] != nullptr)
        RenderTexture::SetActiveSurfaces(m_ColorCount, m_Colors, m_Depth, active, 0, -1, 0, RenderTexture::kActiveKeepViewport);
    else
        RenderTexture::SetActive(active, 0, -1, 0, RenderTexture::kActiveKeepViewport);
    device.SetSRGBWrite(m_SRGBWrite);
    device.SetViewport(m_Viewport);
    if (m_ScissorEnabled)
        device.SetScissorRect(m_Scissor);
    else
        device.DisableScissor();
    device.SetProjectionMatrix(m_Projection);
    device.SetViewMatrix(m_View);
    device.SetWorldMatrix(m_World);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValuesForWriting();
    std::copy(m_BuiltinMatrices, m_BuiltinMatrices + BuiltinShaderParamValues::kMatrixCount, builtins.matrices);
    builtins.dirty = 1;
    const CameraPropertyNames& names = GetCameraPropertyNames();
    const int32_t ids[2] = {names.cameraDepthTexture.index, names.cameraDepthNormalsTexture.index};
    for (int i = 0; i < 2; ++i)
    {
        if (shaderState.properties == nullptr || ids[i] < 0)
            continue;
        if (m_HadTexture[i])
            shaderState.properties->CopyTextureProperty(ids[i], m_Textures);
        else if (shaderState.properties->FindTexture(ids[i]) >= 0)
            shaderState.properties->SetTextureByID(ids[i], 0, kTexDimension2D);
    }
}
