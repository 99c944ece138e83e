#pragma once
// RenderTargetCameras: what the render-texture code asks of the cameras and the render manager,
// which sit above it and fill this seam (InstallRenderTargetCameras). The default object means
// "no cameras": no current camera, nothing holds a render texture, no stereo eye mode.
// Main thread only.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;

class RenderTargetCameras
{
public:
    virtual ~RenderTargetCameras() = default;

    // ---- the render manager's current camera
    // The pixel rectangle of the current camera while it renders; false without one.
    virtual bool GetCurrentCameraPixelRect(RectInt& rect) { return false; }
    // The current camera's normalised viewport (x, y, width, height) for the given target size;
    // false without a rendering camera.
    virtual bool GetCurrentCameraNormalizedViewport(float& x, float& y, float& width, float& height)
    {
        return false;
    }
    // The pixel size of the current camera (for temporary textures sized after it); false without one.
    virtual bool GetCurrentCameraPixelSize(int32_t& width, int32_t& height) { return false; }
    // The stereo eye mode of rendering (0 none).
    virtual int32_t GetStereoEyeMode() { return 0; }

    // ---- releases
    // The texture is being destroyed: every camera whose target texture it is loses it (an
    // enabled one logs "Releasing render texture that is set as Camera.targetTexture!"), and
    // the current camera state forgets it as its render target.
    virtual void OnRenderTextureDestroyed(RenderTexture& texture) {}
    // The surface is about to be destroyed: cameras drop target buffers that use it (each logs
    // "Releasing a render texture which is being used as a camera target (via
    // Camera.SetTargetBuffers) for camera with name '%s'.").
    virtual void OnRenderSurfaceDestroyed(RenderSurfaceHandle surface) {}
};

RenderTargetCameras& GetRenderTargetCameras();
// Installs the cameras' implementation (null: none) and answers the previous one.
RenderTargetCameras* InstallRenderTargetCameras(RenderTargetCameras* cameras);
