#pragma once
// The shell's graphics device on the host: the OpenGL ES device over the main context of the
// API choice (KelvoAppController selectRenderingAPI), drawing into an offscreen back buffer
// the size of the main screen. Presenting goes back to the controller (NotifyPresent).
// The display part will take over the back buffer with the real display surfaces; until
// then this is the device `main` installs. Main thread.

#include "Runtime/GfxDevice/GfxDevice.h"

// The device factory: an OpenGL ES device for the OpenGL ES renderers, null for the others.
GfxDevice* CreateShellGfxDevice(GraphicsDeviceType renderer);
// Makes CreateShellGfxDevice the engine's device factory.
void InstallShellGraphicsDevice();
