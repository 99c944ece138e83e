#pragma once
// Small helpers many drawing paths share: orthographic set-ups for unit-square and pixel
// drawing, rounding a float rectangle to whole pixels, world <-> screen conversions for a
// camera, frustum planes from a matrix, and scoped savers of the device's matrices.
//
// Planes are (normal, distance) with normals pointing into the frustum, in the order left,
// right, bottom, top, near, far. The thread that renders.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;

constexpr int kFrustumPlaneCount = 6;

// ---- device set-ups
// Projection: orthographic over x and y 0..1 with the given depth range; view: identity.
void SetupUnitOrthoMatrices(GfxDevice& device, float zNear, float zFar);
// World identity; both eyes' stereo projection that orthographic matrix, stereo view identity.
void SetupUnitOrthoMatricesStereo(GfxDevice& device, float zNear, float zFar);
// Projection: orthographic over the rectangle, depth -1..100; view identity when resetView.
void SetupPixelOrtho(const Rectf& rect, GfxDevice& device, bool resetView);
// The main display's pixel rectangle as viewport and orthographic projection (nothing without
// a screen manager).
void SetupPixelOrthoForDisplay(GfxDevice& device);

// ---- pixel rectangles
// x, y rounded half up; the right and top edges truncated after adding 0.5, so the size is
// (int)(x + width + 0.5) - x. Every conversion saturates: NaN gives 0.
RectInt RoundRectToPixels(const Rectf& rect);
// The device viewport becomes RoundRectToPixels(rect).
void SetViewportFromRect(GfxDevice& device, const Rectf& rect);

// ---- points
// False and (0, 0, 0) when the clip w is within 1e-7 of 0 (a point on the camera plane).
// Otherwise screen x and y in the viewport and z the distance in front of the camera.
bool WorldToScreenPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& viewProjection,
    const Rectf& viewport, Vector3f& out);
// The inverse for a screen point whose z is the distance: false and (0, 0, 0) when w or the
// point's depth in front of the camera is (near) zero.
bool ScreenToWorldPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& inverseViewProjection,
    const Rectf& viewport, Vector3f& out);

// ---- planes
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane (&planes)[kFrustumPlaneCount]);
// The same, with the far plane normalised robustly (tiny or huge coefficients).
void ExtractProjectionPlanesRobust(const Matrix4x4f& matrix, Plane (&planes)[kFrustumPlaneCount]);
// The planes of device projection x view, kept as the rendering thread's current frustum.
void UpdateDeviceFrustumPlanes(GfxDevice& device);
// The planes the last UpdateDeviceFrustumPlanes computed (all zero before the first).
const Plane (&GetDeviceFrustumPlanes())[kFrustumPlaneCount];

// ---- savers
// Saves view, world and projection; gives back projection, view and world, then updates the
// device's frustum planes.
class GfxDeviceMatrixSaver
{
public:
    explicit GfxDeviceMatrixSaver(GfxDevice& device);
    ~GfxDeviceMatrixSaver();
    GfxDeviceMatrixSaver(const GfxDeviceMatrixSaver&) = delete;
    GfxDeviceMatrixSaver& operator=(const GfxDeviceMatrixSaver&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Saves view and projection; gives back projection and view, then updates the planes.
class GfxDeviceViewProjectionSaver
{
public:
    explicit GfxDeviceViewProjectionSaver(GfxDevice& device);
    ~GfxDeviceViewProjectionSaver();
    GfxDeviceViewProjectionSaver(const GfxDeviceViewProjectionSaver&) = delete;
    GfxDeviceViewProjectionSaver& operator=(const GfxDeviceViewProjectionSaver&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Has the device save and restore its stereo matrices while stereo rendering is on; nothing
// otherwise.
class GfxDeviceStereoMatrixSaver
{
public:
    explicit GfxDeviceStereoMatrixSaver(GfxDevice& device);
    ~GfxDeviceStereoMatrixSaver();
    GfxDeviceStereoMatrixSaver(const GfxDeviceStereoMatrixSaver&) = delete;
    GfxDeviceStereoMatrixSaver& operator=(const GfxDeviceStereoMatrixSaver&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Saved;
};
