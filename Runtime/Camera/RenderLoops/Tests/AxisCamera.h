#pragma once
// Shared by the render-loop pixel test and benchmark: a perspective camera (field of view 60,
// aspect 1) on the z axis at -distance, looking along +z into a size x size target that it
// clears to blue. Its other camera operations do nothing.

#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

namespace RenderLoopTestSupport
{
class AxisCamera final : public RenderLoopCamera
{
public:
    AxisCamera(float distance, int32_t size) : m_Distance(distance), m_Size(size) {}

    Matrix4x4f GetViewMatrix() const override
    {
        Matrix4x4f view;
        view.SetScale(Vector3f(1, 1, -1));
        view.Get(2, 3) = -m_Distance;
        return view;
    }
    Matrix4x4f GetProjectionMatrix(bool) const override
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        return projection;
    }
    Vector3f GetPosition() const override { return Vector3f(0, 0, -m_Distance); }
    RectInt GetRenderRectangle() const override { return RectInt{0, 0, m_Size, m_Size}; }
    int32_t GetCameraType() const override { return 1; }
    bool GetOrthographic() const override { return false; }
    int32_t GetTransparencySortMode() const override { return kTransparencySortDefault; }
    Vector3f GetTransparencySortAxis() const override { return Vector3f(0, 0, 1); }
    void SetupRender(GlobalShaderState&, int32_t) override {}
    void Clear(GlobalShaderState&) override { GetGfxDevice().Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0); }
    void RenderSkybox() override {}
    void FireCameraEvent(int32_t, GlobalShaderState&) override {}
    void RenderImageEffects(bool) override {}

private:
    float m_Distance;
    int32_t m_Size;
};
}
