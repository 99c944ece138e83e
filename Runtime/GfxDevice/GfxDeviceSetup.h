#pragma once
// Creation and destruction of the process's graphics device: the choice of the threading mode
// from the boot configuration and the command line, the renderer's adjustment of it, the
// start-up sequence (InitializeGfxDevice) and the graphics-jobs synchronisation hook of the
// player loop. This is start-up glue: it reads the boot configuration and installs player-loop
// hooks, so it sits above the device itself. Main thread, start-up and shutdown only.
//
// The modes with a client device (client inline, worker) put a GfxDeviceClient in front of
// the concrete device; the worker modes start its worker thread.

#include <cstdint>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class BootConfigData;

enum GfxDeviceThreadingMode : int32_t
{
    kDeviceThreadingDirect = 0, // the concrete device only
    kDeviceThreadingClientInline = 1, // a client device without a worker thread
    kDeviceThreadingWorker = 2, // a client device and a worker thread
    kDeviceThreadingWorkerJobs = 3,
    kDeviceThreadingWorkerNativeJobs = 4,
    kDeviceThreadingDirectJobs = 5,
};

// The rendering APIs the application shell reports.
enum ShellRenderingApi : int32_t
{
    kShellApiOpenGLES2 = 2,
    kShellApiOpenGLES3 = 3,
    kShellApiMetal = 4,
};

GfxDeviceThreadingMode GetGfxDeviceThreadingMode();
void SetGfxDeviceThreadingMode(GfxDeviceThreadingMode mode);

// First match: "force-gfx-direct" 0, "force-gfx-st" 1, "force-gfx-mt" 2; then without batch
// or test flags 0 when "gfx-disable-mt-rendering" is true or fewer than 2 CPUs, else 2; with
// them 1.
GfxDeviceThreadingMode ChooseGfxDeviceThreadingMode(const BootConfigData& config, bool batchOrTestRun,
    int processorCount);
// The same from the process's boot configuration, command-line flags and processor count.
GfxDeviceThreadingMode ChooseGfxDeviceThreadingMode();
// What the renderer allows: the OpenGL devices always run direct; Metal keeps 0, 1 and 2.
GfxDeviceThreadingMode AdjustGfxDeviceThreadingMode(GfxDeviceThreadingMode mode, GraphicsDeviceType renderer);
// Renderer of a shell API value; kGfxRendererNull for any other value.
GraphicsDeviceType RendererForShellApi(int32_t api);

// The start-up sequence; null on failure (nothing is logged here). Reads `config` for the
// threading and sync options.
GfxDevice* InitializeGfxDevice(const BootConfigData& config, bool batchOrTestRun, int processorCount);
GfxDevice* InitializeGfxDevice();
// Creates the device under the adjusted mode; on failure the mode is restored.
GfxDevice* CreateGfxDeviceForRenderer(GraphicsDeviceType renderer, int32_t flag);
GfxDevice* CreateClientGfxDevice(GraphicsDeviceType renderer, int32_t flag);
// Makes the calling thread the real device's thread, then asks the device factory.
GfxDevice* CreateRealGfxDevice(GraphicsDeviceType renderer);
// Destroys the installed device (nothing without one), empties the capability texts and
// frees the texture-object table.
void DestroyGfxDevice();
void DestroyRealGfxDevice();

// The device's sync point from its default and the "gfx-jobs-sync" word (any ASCII case;
// other words leave the default).
void ApplyGfxJobsSyncOption(GfxDevice& device, const BootConfigData& config);
// On the main-thread device: unless point is kGfxJobsSyncAlways or the device's sync point,
// nothing; else SyncGraphicsJobsOnDevice (GeometryJobs.h).
void SyncGraphicsJobs(int32_t point);

// ---- platform glue (settable hooks)
// Which rendering API the shell selected; without a hook: 0 (none).
typedef int32_t (*RenderingApiQuery)();
void SetRenderingApiQuery(RenderingApiQuery query);
// Creates the concrete device of a renderer (null when it cannot initialise); the setup owns
// the result and deletes it in DestroyGfxDevice. Without a factory no renderer has a device.
typedef GfxDevice* (*RealGfxDeviceFactory)(GraphicsDeviceType renderer);
void SetRealGfxDeviceFactory(RealGfxDeviceFactory factory);
// Tells the application controller that graphics is initialised.
typedef void (*GfxInitializedCallback)();
void SetGfxInitializedCallback(GfxInitializedCallback callback);
