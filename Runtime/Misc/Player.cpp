#include "Runtime/Misc/Player.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/Argv.h"

namespace PlayerFile
{
constexpr int32_t kLinearColorSpace = 1;

// A seam: the installed implementation, or the default object that means "none".
template<class Seam>
class InstalledSeam
{
public:
    Seam& Get() { return m_Installed != nullptr ? *m_Installed : m_None; }
    Seam* Set(Seam* seam)
    {
        Seam* previous = m_Installed;
        m_Installed = seam;
        return previous;
    }

private:
    Seam m_None;
    Seam* m_Installed = nullptr; // owned by whoever installed it
};

// Constant-initialised: implementations install themselves from static initialisers.
constinit InstalledSeam<PlayerFrameModules> g_Modules;
constinit InstalledSeam<PlayerScriptCalls> g_ScriptCalls;

bool g_ShouldRenderThisFrame = true;
bool g_FramePending = true;
bool g_PresentFirstFrameAfterDraw = true;
int32_t g_TargetFrameRate = -1;
uint64_t g_FrameTimingRecord[kFrameTimingRecordWords] = {};

// False (after the one log line) when the device stays lost.
bool EnsureValidDeviceState(GfxDevice& device)
{
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return false;
        }
    }
    return true;
}

// The GUI with sRGB output off, then the splash overlay; the output state comes back after.
void RenderGUIPass(GfxDevice& device, int32_t display)
{
    const bool sRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    PlayerGUIHook(display);
    GetPlayerFrameModules().RenderSplashOverlay(display);
    device.SetSRGBWrite(sRGB);
}

void RenderDisplay(GfxDevice& device, int32_t display)
{
    PlayerFrameModules& modules = GetPlayerFrameModules();
    modules.SetRenderedDisplay(display);
    device.SetActiveDisplay(static_cast<uint32_t>(display));
    modules.RenderDisplayCameras(display);
    PlayerDisplayOverlay(display);
    RenderGUIPass(device, display);
    if (modules.IsStereoOutput())
    {
        device.SetStereoTarget(1);
        RenderGUIPass(device, display);
        device.SetStereoTarget(0);
    }
}
}

PlayerFrameModules& GetPlayerFrameModules()
{
    return PlayerFile::g_Modules.Get();
}

PlayerFrameModules* SetPlayerFrameModules(PlayerFrameModules* modules)
{
    return PlayerFile::g_Modules.Set(modules);
}

PlayerScriptCalls& GetPlayerScriptCalls()
{
    return PlayerFile::g_ScriptCalls.Get();
}

PlayerScriptCalls* SetPlayerScriptCalls(PlayerScriptCalls* calls)
{
    return PlayerFile::g_ScriptCalls.Set(calls);
}

bool ShouldRenderThisFrame()
{
    return PlayerFile::g_ShouldRenderThisFrame;
}

void SetShouldRenderThisFrame(bool render)
{
    PlayerFile::g_ShouldRenderThisFrame = render;
}

bool IsFramePending()
{
    return PlayerFile::g_FramePending;
}

void PlayerRenderFrame(bool present)
{
    using namespace PlayerFile;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || !EnsureValidDeviceState(*device))
        return;
    PlayerFrameModules& modules = GetPlayerFrameModules();
    device->SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
    modules.BeginFrameCameras();
    if (!device->IsInsideFrame())
        device->BeginFrame();
    const int32_t displayCount = modules.GetDisplayCount();
    for (int32_t display = 0; display < displayCount; ++display)
    {
        if (modules.IsDisplayActive(display))
            RenderDisplay(*device, display);
    }
    device->FinishFrameCommands(GfxDevice::kPlayerFrameEnd);
    modules.EndFrameCameras();
    g_FramePending = true;
    if (present)
    {
        device->EndFrame();
        PresentFrame();
    }
    modules.SetRenderedDisplay(0);
}

void PresentFrame()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || GetPlayerFrameModules().VRPresentsFrame())
        return;
    device->SetInvertProjectionMatrix(false);
    device->PresentFrame(GfxDevice::kAllDisplays);
    PlayerFile::g_FramePending = false;
}

void PresentAfterDraw()
{
    using namespace PlayerFile;
    GfxDevice* device = GetGfxDevicePtr();
    if (!g_ShouldRenderThisFrame || IsBatchmode() || device == nullptr)
        return;
    const int32_t timing = device->GetPresentTiming();
    if (device->IsInsideFrame())
        device->EndFrame();
    if (timing == GfxDevice::kPresentAfterDraw || (timing == GfxDevice::kPresentBeforeNextUpdate && g_PresentFirstFrameAfterDraw))
        PresentFrame();
    g_PresentFirstFrameAfterDraw = false;
}

void PresentBeforeUpdate()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (IsBatchmode() || device == nullptr)
        return;
    if (device->GetPresentTiming() == GfxDevice::kPresentBeforeNextUpdate && PlayerFile::g_FramePending)
        PresentFrame();
}

int32_t GetTargetFrameRate()
{
    return PlayerFile::g_TargetFrameRate;
}

void SetTargetFrameRate(int32_t rate)
{
    PlayerFile::g_TargetFrameRate = rate;
    GetPlayerFrameModules().TargetFrameRateChanged(rate);
}

uint64_t* GetFrameTimingRecord()
{
    return PlayerFile::g_FrameTimingRecord;
}

void PlayerDisplayOverlay(int32_t display)
{
    if (void (*hook)(int32_t) = GetPlayerLoopModuleHooks().perDisplayOverlay)
        hook(display);
}

void PlayerUpdateCanvasHooks()
{
    const PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
    if (hooks.canvasUpdateFirst != nullptr)
        hooks.canvasUpdateFirst();
    if (hooks.canvasUpdateSecond != nullptr)
        hooks.canvasUpdateSecond();
}

void PlayerEmitCanvasGeometryHooks()
{
    const PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
    if (hooks.canvasGeometryKind2 != nullptr)
        hooks.canvasGeometryKind2();
    if (hooks.canvasGeometryKind1 != nullptr)
        hooks.canvasGeometryKind1();
}

void PlayerGUIHook(int32_t display)
{
    if (void (*hook)(int32_t) = GetPlayerLoopModuleHooks().guiRender)
        hook(display);
}

void ResetPlayerFrameState()
{
    using namespace PlayerFile;
    g_ShouldRenderThisFrame = true;
    g_FramePending = true;
    g_PresentFirstFrameAfterDraw = true;
    g_TargetFrameRate = -1;
}
