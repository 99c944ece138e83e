#pragma once
// The render state around a stand-alone camera render, saved before and put back after it, so
// that a script's Camera.Render in the middle of another camera's work leaves that work as it
// was: the device's bound colour and depth surfaces and the active render texture, the sRGB
// switch, viewport and scissor, the view, world and projection matrices with the device's
// built-in matrix values, the render manager's current camera and stack, and the global
// "_CameraDepthTexture" and "_CameraDepthNormalsTexture" (with their scale-offsets).
//
// Main thread.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class CameraStackRenderingState;
class RenderTexture;
class ShaderPassContext;

class RenderStateSnapshot
{
public:
    RenderStateSnapshot() = default;
    RenderStateSnapshot(const RenderStateSnapshot&) = delete;
    RenderStateSnapshot& operator=(const RenderStateSnapshot&) = delete;
    void Save(GfxDevice& device, const ShaderPassContext& shaderState);
    // Makes the saved camera current again (and sets it up when it still exists), binds the
    // saved target and puts the device values and the global depth textures back.
    void Restore(GfxDevice& device, ShaderPassContext& shaderState) const;

private:

    RenderSurfaceHandle m_Colors[kMaxColorRenderTargets] = {};
    int32_t m_ColorCount = 0;
    RenderSurfaceHandle m_Depth = nullptr;
    int32_t m_ActiveTexture = 0; // instance id
    bool m_SRGBWrite = false;
    RectInt m_Viewport{};
    bool m_ScissorEnabled = false;
    RectInt m_Scissor{};
    Matrix4x4f m_View, m_World, m_Projection;
    Matrix4x4f m_BuiltinMatrices[BuiltinShaderParamValues::kMatrixCount];
    int32_t m_Camera = 0; // instance id
    CameraStackRenderingState* m_Stack = nullptr;
    ShaderPropertySheet m_Textures; // the two global depth textures as they were
    bool m_HadTexture[2] = {false, false};
};
