#include "Runtime/Camera/DeviceMatrixHelpers.h"
// Device matrix and pixel-rect helpers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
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

namespace DeviceMatrixHelpersDetail
{
// Written and read by the rendering thread only.
Plane g_FrustumPlanes[kFrustumPlaneCount];
constexpr float kMinimumW = 0.0000001f;
constexpr float kMinimumDepth = 0.000001f;

// A true floor: subtracting a bias just below 1 before truncating rounds -2.0 to -3 (the
// difference rounds to a whole number in float), so the floor is taken first.
int32_t FloorToPixel(float value)
{
    return FloatToInt32Saturated(std::floor(value));
}

// Row r of m as four values.
Vector4f Row(const Matrix4x4f& m, int r)
{
    return Vector4f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3));
}

float Apply(const Vector4f& row, const Vector3f& p)
{
    return row.x * p.x + row.y * p.y + row.z * p.z + row.w;
}

Plane PlaneOf(const Vector4f& a, const Vector4f& b, float sign)
{
    return Plane(Vector3f(a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z), a.w + sign * b.w);
}

void Normalize(Plane& plane)
{
    const float length = Magnitude(plane.normal);
    plane.normal = plane.normal / length;
    plane.distance /= length;
}

void ExtractUnnormalised(const Matrix4x4f& m, Plane (&planes)[kFrustumPlaneCount])
{
    const Vector4f r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2), r3 = Row(m, 3);
    planes[0] = PlaneOf(r3, r0, 1.0f);
    planes[1] = PlaneOf(r3, r0, -1.0f);
    planes[2] = PlaneOf(r3, r1, 1.0f);
    planes[3] = PlaneOf(r3, r1, -1.0f);
    planes[4] = PlaneOf(r3, r2, 1.0f);
    planes[5] = PlaneOf(r3, r2, -1.0f);
}
}

// ---- device set-ups

void SetupUnitOrthoMatrices(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
}

void SetupUnitOrthoMatricesStereo(GfxDevice& device, float zNear, float zFar)
{
    device.SetWorldMatrix(Matrix4x4f());
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(eye, 0, projection);
        device.SetStereoMatrix(eye, 1, Matrix4x4f());
    }
}

void SetupPixelOrtho(const Rectf& rect, GfxDevice& device, bool resetView)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (resetView)
        device.SetViewMatrix(Matrix4x4f());
}

void SetupPixelOrthoForDisplay(GfxDevice& device)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    const Rectf rect(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight()));
    SetViewportFromRect(device, rect);
    SetupPixelOrtho(rect, device, true);
}

// ---- pixel rectangles

RectInt RoundRectToPixels(const Rectf& rect)
{
    using namespace DeviceMatrixHelpersDetail;
    RectInt result;
    result.x = FloorToPixel(rect.x + 0.5f);
    result.y = FloorToPixel(rect.y + 0.5f);
    // 64-bit differences: saturated edges must not overflow.
    const int64_t right = FloatToInt32Saturated(rect.x + rect.width + 0.5f);
    const int64_t top = FloatToInt32Saturated(rect.y + rect.height + 0.5f);
    result.width = int32_t(std::clamp<int64_t>(right - result.x, INT32_MIN, INT32_MAX));
    result.height = int32_t(std::clamp<int64_t>(top - result.y, INT32_MIN, INT32_MAX));
    return result;
}

void SetViewportFromRect(GfxDevice& device, const Rectf& rect)
{
    device.SetViewport(RoundRectToPixels(rect));
}

// ---- points

bool WorldToScreenPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& viewProjection,
    const Rectf& viewport, Vector3f& out)
{
    using namespace DeviceMatrixHelpersDetail;
    const float w = Apply(Row(viewProjection, 3), point);
    if (std::fabs(w) <= kMinimumW)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const float x = Apply(Row(viewProjection, 0), point);
    const float y = Apply(Row(viewProjection, 1), point);
    out.x = viewport.x + (x / w + 1.0f) * viewport.width * 0.5f;
    out.y = viewport.y + (y / w + 1.0f) * viewport.height * 0.5f;
    out.z = -Dot(cameraToWorld.GetAxisZ(), point - cameraToWorld.GetPosition());
    return true;
}

bool ScreenToWorldPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& inverseViewProjection,
    const Rectf& viewport, Vector3f& out)
{
    using namespace DeviceMatrixHelpersDetail;
    const Matrix4x4f& inverse = inverseViewProjection;
    const Vector3f n((screen.x - viewport.x) * 2.0f / viewport.width - 1.0f,
        (screen.y - viewport.y) * 2.0f / viewport.height - 1.0f, 0.95f);
    out = Vector3f(0.0f, 0.0f, 0.0f);
    const Vector4f row3 = Row(inverse, 3);
    const float w = Apply(row3, n);
    if (std::fabs(w) <= kMinimumW)
        return false;
    const Vector3f p(Apply(Row(inverse, 0), n) / w, Apply(Row(inverse, 1), n) / w, Apply(Row(inverse, 2), n) / w);
    const Vector3f forward = cameraToWorld.GetAxisZ();
    const Vector3f d = p - cameraToWorld.GetPosition();
    const float s = -Dot(forward, d);
    if (std::fabs(s) < kMinimumDepth)
        return false;
    const bool orthographic = row3.x == 0.0f && row3.y == 0.0f && row3.z == 0.0f && row3.w == 1.0f;
    if (orthographic)
        out = p + forward * (s - screen.z);
    else
        out = cameraToWorld.GetPosition() + d * (screen.z / s);
    return true;
}

// ---- planes

void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane (&planes)[kFrustumPlaneCount])
{
    DeviceMatrixHelpersDetail::ExtractUnnormalised(matrix, planes);
    for (Plane& plane : planes)
        DeviceMatrixHelpersDetail::Normalize(plane);
}

void ExtractProjectionPlanesRobust(const Matrix4x4f& matrix, Plane (&planes)[kFrustumPlaneCount])
{
    DeviceMatrixHelpersDetail::ExtractUnnormalised(matrix, planes);
    for (int i = 0; i < kFrustumPlaneCount - 1; ++i)
        DeviceMatrixHelpersDetail::Normalize(planes[i]);
    Plane& far = planes[kFrustumPlaneCount - 1];
    float invLength = 0.0f;
    far.normal = NormalizeRobust(far.normal, invLength, 0.0f);
    far.distance *= invLength;
}

void UpdateDeviceFrustumPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    ExtractProjectionPlanes(viewProjection, DeviceMatrixHelpersDetail::g_FrustumPlanes);
}

const Plane (&GetDeviceFrustumPlanes())[kFrustumPlaneCount]
{
    return DeviceMatrixHelpersDetail::g_FrustumPlanes;
}

// ---- savers

GfxDeviceMatrixSaver::GfxDeviceMatrixSaver(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

GfxDeviceMatrixSaver::~GfxDeviceMatrixSaver()
{
    m_Device.SetProjectionMatrix(m_Projection);
    // Setting the view resets the world matrix: the world goes back last.
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    UpdateDeviceFrustumPlanes(m_Device);
}

GfxDeviceViewProjectionSaver::GfxDeviceViewProjectionSaver(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

GfxDeviceViewProjectionSaver::~GfxDeviceViewProjectionSaver()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateDeviceFrustumPlanes(m_Device);
}

GfxDeviceStereoMatrixSaver::GfxDeviceStereoMatrixSaver(GfxDevice& device)
    : m_Device(device), m_Saved(device.GetSinglePassStereoSupport().IsStereoEnabled())
{
    if (m_Saved)
        m_Device.SaveStereoMatrices();
}

GfxDeviceStereoMatrixSaver::~GfxDeviceStereoMatrixSaver()
{
    if (m_Saved)
        m_Device.RestoreStereoMatrices();
}
