#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <atomic>
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/BaseClasses/BootConfig.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Graphics/RenderSurfaceOwners.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopSystems.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Word.h"

namespace GfxDeviceSetupDetail
{
GfxDeviceThreadingMode g_Mode = kDeviceThreadingDirect;
RenderingApiQuery g_ApiQuery = nullptr;
RealGfxDeviceFactory g_Factory = nullptr;
GfxInitializedCallback g_InitializedCallback = nullptr;

constexpr int32_t kEndJobsAfterScriptUpdate = PlayerLoopSystemIndex("PreLateUpdate/EndGraphicsJobsAfterScriptUpdate");
constexpr int32_t kEndJobsAfterScriptLateUpdate =
    PlayerLoopSystemIndex("PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate");

void SyncAfterScriptUpdate()
{
    SyncGraphicsJobs(kGfxJobsSyncAfterScriptUpdate);
}

void SyncAfterScriptLateUpdate()
{
    SyncGraphicsJobs(kGfxJobsSyncAfterScriptLateUpdate);
}

uint64_t CurrentThread()
{
    return static_cast<uint64_t>(GetCurrentThreadID());
}

bool IsDirectMode(GfxDeviceThreadingMode mode)
{
    return mode == kDeviceThreadingDirect || mode == kDeviceThreadingDirectJobs;
}

// Makes the back buffer the active render target: mip 0, no cube face, slice 0, no flags.
void BindBackBuffer(GfxDevice& device)
{
    RenderTargetSetup setup{};
    setup.colors[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    setup.cubeFace = -1;
    device.SetRenderTargets(setup);
}
}

GfxDeviceThreadingMode GetGfxDeviceThreadingMode()
{
    return GfxDeviceSetupDetail::g_Mode;
}

void SetGfxDeviceThreadingMode(GfxDeviceThreadingMode mode)
{
    GfxDeviceSetupDetail::g_Mode = mode;
}

GfxDeviceThreadingMode ChooseGfxDeviceThreadingMode(const BootConfigData& config, bool batchOrTestRun,
    int processorCount)
{
    if (BootConfigParameter<bool>("force-gfx-direct", false, &config)())
        return kDeviceThreadingDirect;
    if (BootConfigParameter<bool>("force-gfx-st", false, &config)())
        return kDeviceThreadingClientInline;
    if (BootConfigParameter<bool>("force-gfx-mt", false, &config)())
        return kDeviceThreadingWorker;
    if (batchOrTestRun)
        return kDeviceThreadingClientInline;
    const bool disableThreaded = BootConfigParameter<bool>("gfx-disable-mt-rendering", false, &config)();
    return disableThreaded || processorCount < 2 ? kDeviceThreadingDirect : kDeviceThreadingWorker;
}

GfxDeviceThreadingMode ChooseGfxDeviceThreadingMode()
{
    const bool batchOrTestRun = IsBatchmode() || IsRunningTests() || IsAutomated();
    return ChooseGfxDeviceThreadingMode(GetBootConfig(), batchOrTestRun, GetProcessorCount());
}

GfxDeviceThreadingMode AdjustGfxDeviceThreadingMode(GfxDeviceThreadingMode mode, GraphicsDeviceType renderer)
{
    const int32_t shifted = static_cast<int32_t>(renderer) - 2;
    if (shifted < 0 || shifted > 21)
        return kDeviceThreadingDirect;
    const bool openGLES = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x;
    if (openGLES && (mode == kDeviceThreadingWorkerJobs || mode == kDeviceThreadingWorkerNativeJobs
        || mode == kDeviceThreadingDirectJobs))
        mode = kDeviceThreadingWorker;
    if (mode == kDeviceThreadingWorkerNativeJobs)
    {
        // Only renderers 13, 18, 21, 22 and 23 run native graphics jobs.
        const int32_t nativeShift = static_cast<int32_t>(renderer) - 13;
        const bool native = nativeShift >= 0 && nativeShift < 32 && ((0x721u >> nativeShift) & 1u) != 0;
        if (!native)
            mode = kDeviceThreadingWorkerJobs;
    }
    // Renderers that may run threaded: 2, 4, 13, 14, 16, 18, 21, 22 and 23.
    return ((0x395805u >> shifted) & 1u) != 0 ? mode : kDeviceThreadingDirect;
}

GraphicsDeviceType RendererForShellApi(int32_t api)
{
    switch (api)
    {
        case kShellApiOpenGLES2: return kGfxRendererOpenGLES20;
        case kShellApiOpenGLES3: return kGfxRendererOpenGLES3x;
        case kShellApiMetal: return kGfxRendererMetal;
        default: return kGfxRendererNull;
    }
}

GfxDevice* CreateRealGfxDevice(GraphicsDeviceType renderer)
{
    SetRealGfxDeviceThread(GfxDeviceSetupDetail::CurrentThread());
    const bool known = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x
        || renderer == kGfxRendererOpenGLCore || renderer == kGfxRendererMetal;
    if (!known || GfxDeviceSetupDetail::g_Factory == nullptr)
        return nullptr;
    return GfxDeviceSetupDetail::g_Factory(renderer);
}

GfxDevice* CreateClientGfxDevice(GraphicsDeviceType renderer, int32_t)
{
    const GfxDeviceThreadingMode mode = GfxDeviceSetupDetail::g_Mode;
    if (GfxDeviceSetupDetail::IsDirectMode(mode))
    {
        GfxDevice* real = CreateRealGfxDevice(renderer);
        SetRealGfxDevice(real);
        SetRealGfxDeviceThread(GfxDeviceSetupDetail::CurrentThread());
        return real;
    }
    const bool threaded = mode >= kDeviceThreadingWorker && mode <= kDeviceThreadingWorkerNativeJobs;
    PrintfConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDeviceClient* client =
        new GfxDeviceClient(kMemGfxDevice, 0, GfxDeviceClient::kDefaultStreamSize, nullptr, threaded);
    GfxDevice* real = CreateRealGfxDevice(renderer);
    if (real == nullptr)
    {
        delete client;
        return nullptr;
    }
    SetRealGfxDevice(real);
    client->AttachRealDevice(real, true);
    if (threaded)
        client->StartWorkerThread();
    return client;
}

GfxDevice* CreateGfxDeviceForRenderer(GraphicsDeviceType renderer, int32_t flag)
{
    const GfxDeviceThreadingMode chosen = GfxDeviceSetupDetail::g_Mode;
    SetGfxDeviceThreadingMode(AdjustGfxDeviceThreadingMode(chosen, renderer));
    GfxDevice* device = CreateClientGfxDevice(renderer, flag);
    if (device == nullptr)
        SetGfxDeviceThreadingMode(chosen);
    return device;
}

void ApplyGfxJobsSyncOption(GfxDevice& device, const BootConfigData& config)
{
    device.SetGfxJobsSyncPoint(device.GetDefaultGfxJobsSyncPoint());
    const char* word = BootConfigParameter<const char*>("gfx-jobs-sync", nullptr, &config)();
    if (word == nullptr)
        return;
    static const char* const kWords[] = {"end-of-frame", "after-script-update", "after-script-late-update",
        "wait-for-present"};
    for (int32_t point = 0; point < 4; ++point)
    {
        if (StrICmp(word, kWords[point]) == 0)
            device.SetGfxJobsSyncPoint(point);
    }
}

GfxDevice* InitializeGfxDevice(const BootConfigData& config, bool batchOrTestRun, int processorCount)
{
    using namespace GfxDeviceSetupDetail;
    SetGfxDeviceThreadingMode(ChooseGfxDeviceThreadingMode(config, batchOrTestRun, processorCount));
    GetGlobalCallbacks().beforeGfxDeviceCreated.Invoke();
    const int32_t api = g_ApiQuery != nullptr ? g_ApiQuery() : 0;
    GfxDevice* device = CreateGfxDeviceForRenderer(RendererForShellApi(api), 0);
    if (device == nullptr)
        return nullptr;
    ApplyGfxJobsSyncOption(*device, config);
    SetGfxDevice(device);
    CreateGpuFencePool();
    if (g_Mode == kDeviceThreadingDirect)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThread(CurrentThread());
    }
    if (GraphicsCaps* caps = GetGraphicsCaps())
        FinalizeGraphicsCaps(*caps);
    BindBackBuffer(*device);
    SetPlayerLoopUpdateFunction(kEndJobsAfterScriptUpdate, SyncAfterScriptUpdate);
    SetPlayerLoopUpdateFunction(kEndJobsAfterScriptLateUpdate, SyncAfterScriptLateUpdate);
    if (g_InitializedCallback != nullptr)
        g_InitializedCallback();
    return device;
}

GfxDevice* InitializeGfxDevice()
{
    const bool batchOrTestRun = IsBatchmode() || IsRunningTests() || IsAutomated();
    return InitializeGfxDevice(GetBootConfig(), batchOrTestRun, GetProcessorCount());
}

void DestroyGfxDevice()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    // The grab temporaries die with the device's render textures; nothing is returned to the pool.
    ForgetGrabTextures();
    // No render texture may keep a surface of the device that goes.
    RenderTexture::ReleaseAll();
    RenderSurfaceOwners::Clear();
    const bool sameAsReal = GetRealGfxDevicePtr() == device;
    SetGfxDevice(nullptr);
    if (sameAsReal)
        SetRealGfxDevice(nullptr);
    delete device;
    DestroyGpuFencePool();
    ReleaseGraphicsCapsStrings();
    ReleaseTextureObjectTable();
}

void DestroyRealGfxDevice()
{
    GfxDevice* real = GetRealGfxDevicePtr();
    SetRealGfxDevice(nullptr);
    delete real;
}

void SyncGraphicsJobs(int32_t point)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    if (point != kGfxJobsSyncAlways && point != device->GetGfxJobsSyncPoint())
        return;
    SyncGraphicsJobsOnDevice(*device);
}

void SetRenderingApiQuery(RenderingApiQuery query)
{
    GfxDeviceSetupDetail::g_ApiQuery = query;
}

void SetRealGfxDeviceFactory(RealGfxDeviceFactory factory)
{
    GfxDeviceSetupDetail::g_Factory = factory;
}

void SetGfxInitializedCallback(GfxInitializedCallback callback)
{
    GfxDeviceSetupDetail::g_InitializedCallback = callback;
}
