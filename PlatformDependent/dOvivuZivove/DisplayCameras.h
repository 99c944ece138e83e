#pragma once
// What the display code asks of the engine's cameras: recompute the aspect of every camera
// whose aspect follows its pixel rectangle, and let go of a display's buffers (every camera
// rendering into the colour or depth buffer gets its target texture set back to none). The
// render manager installs its implementation; the default object has no cameras.
// Main thread, or the thread that owns the graphics device.

struct RenderSurfaceBase;

class DisplayCameras
{
public:
    virtual ~DisplayCameras() = default;
    virtual void UpdateImplicitCameraAspects() {}
    virtual void ClearTargetsUsing(RenderSurfaceBase* /*color*/, RenderSurfaceBase* /*depth*/) {}
};

// The installed cameras (the "none" object when nothing is installed).
DisplayCameras& GetDisplayCameras();
// Installs `cameras` (null: none again); returns what was installed before.
DisplayCameras* SetDisplayCameras(DisplayCameras* cameras);
