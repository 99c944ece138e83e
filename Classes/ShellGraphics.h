#pragma once
// The shell's graphics device on the host: the OpenGL ES device over the main context of the
// API choice (KelvoAppController selectRenderingAPI), answered by the engine services
// (PlatformDependent/dOvivuZivove/EngineServices.h). It draws into the main display's
// surface (Classes/Kelvo/DisplayManager.h), whose layer the host reads back at each present.
// Main thread.

#include "Runtime/GfxDevice/GfxDevice.h"

// The device factory: an OpenGL ES device for the OpenGL ES renderers, null for the others.
GfxDevice* CreateShellGfxDevice(GraphicsDeviceType renderer);
// Makes CreateShellGfxDevice the engine's device factory.
void InstallShellGraphicsDevice();
