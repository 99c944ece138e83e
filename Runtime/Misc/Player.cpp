#include "Runtime/Misc/Player.h"

#include <iterator>
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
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
constinit InstalledSeam<PlayerShellServices> g_ShellServices;

bool g_ShouldRenderThisFrame = true;
bool g_FramePending = true;
bool g_PresentFirstFrameAfterDraw = true;
int32_t g_TargetFrameRate = -1;
uint64_t g_FrameTimingRecord[kFrameTimingRecordWords] = {};
PlayerState g_PlayerState = kPlayerRunning;
bool g_PlayerFocus = false;

// Indexed by the system-language value.
const char* const kLanguageCodes[] = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
    "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
    "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh-hans", "zh-hant",
};
static_assert(std::size(kLanguageCodes) == kSystemLanguageUnknown, "one code per known language value");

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

void PlayerShellServices::ShowModalDebugAlert(const char* message)
{
    PrintfConsole("%s\n", message);
}

PlayerShellServices& GetPlayerShellServices()
{
    return PlayerFile::g_ShellServices.Get();
}

PlayerShellServices* SetPlayerShellServices(PlayerShellServices* services)
{
    return PlayerFile::g_ShellServices.Set(services);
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
    if (GpuFencePool* fences = GetGpuFencePool())
        fences->PollPending();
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

void ResetPlayerStateAndFocus()
{
    PlayerFile::g_PlayerState = kPlayerRunning;
    PlayerFile::g_PlayerFocus = false;
}

// ---------------------------------------------------------------------------------------
// Pause, focus, low memory and quit

PlayerState GetPlayerState()
{
    return PlayerFile::g_PlayerState;
}

void SetPlayerState(PlayerState state)
{
    PlayerFile::g_PlayerState = state;
}

void SetPlayerPause(PlayerState state, bool notify)
{
    using namespace PlayerFile;
    if (state == g_PlayerState || (state == kPlayerPausing && g_PlayerState == kPlayerPaused) || GetBuildSettingsPtr() == nullptr)
        return;
    // Time does not run on through a pause: the first frame after it takes a fixed step.
    if (state == kPlayerRunning)
    {
        if (TimeManager* time = GetTimeManager())
            time->SetFirstFrameAfterPause();
    }
    g_PlayerState = state;
    if (notify && state != kPlayerPausing)
        GetGlobalCallbacks().applicationPause.Invoke(state == kPlayerPaused);
}

void SetPlayerFocus(bool focused, bool force)
{
    using namespace PlayerFile;
    if (GetBuildSettingsPtr() == nullptr || (focused == g_PlayerFocus && !force))
        return;
    g_PlayerFocus = focused;
    if (!focused)
        GetPlayerShellServices().ResetInput();
    GetPlayerScriptCalls().InvokeFocusChanged(focused);
    MessageData data(focused, &GetEngineClassType(kClassIDPseudoBool));
    SendMessageToAllGameObjects(kOnApplicationFocus, data);
}

bool GetPlayerFocus()
{
    return PlayerFile::g_PlayerFocus;
}

void PlayerLowMemory()
{
    GetGlobalCallbacks().lowMemory.Invoke();
    GetPlayerScriptCalls().CallLowMemory();
}

bool PlayerWantsToQuit(bool force)
{
    if (GetPlayerSettingsPtr() == nullptr)
        return true;
    InputManager* input = GetInputManager();
    if (input != nullptr)
    {
        input->RequestQuit(input->GetExitCode());
        input->SetQuitting(true);
    }
    MessageData none;
    SendMessageToAllGameObjects(kOnApplicationQuit, none);
    const bool scriptsAgree = GetPlayerScriptCalls().ApplicationWantsToQuit();
    if (!scriptsAgree && !force && input != nullptr)
    {
        input->CancelQuit();
        input->SetQuitting(false);
    }
    const bool requested = input == nullptr ? scriptsAgree : (input->IsQuitRequested() || input->IsQuitting());
    if (!force && !requested)
        return false;
    GetPlayerScriptCalls().ApplicationQuit();
    GetPlayerFrameModules().StopPreloading();
    if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
        scenes->CleanupLoadingScenes();
    return true;
}

void AfterSingleSceneLoad()
{
    GetGlobalCallbacks().levelLoaded.Invoke();
    if (ScriptingRuntime::IsRuntimeStarted())
        ScriptingRuntime::CollectGarbage();
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->Update(kCallAfterSceneLoad);
}

bool PlayerBeginQuit(bool force)
{
    using namespace PlayerFile;
    // A refused quit must leave a paused player paused, or its next resume reads as "unchanged".
    const PlayerState before = g_PlayerState;
    g_PlayerState = kPlayerPaused;
    if (PlayerWantsToQuit(force))
        return true;
    g_PlayerState = before;
    return false;
}

// ---------------------------------------------------------------------------------------
// Platform answers

int32_t GetRuntimePlatform()
{
    return kRuntimePlatformPlayer;
}

core::string GetPlatformName()
{
    return core::string("dOvivuZivove");
}

int32_t GetOperatingSystemFamily()
{
    // The device family never changes while the player runs.
    static const int32_t s_Family = 0;
    return s_Family;
}

int32_t GetPlatformCapabilityA()
{
    return 1;
}

int32_t GetPlatformCapabilityB()
{
    return 1;
}

const char* GetSystemLanguageCode(int32_t systemLanguage)
{
    using namespace PlayerFile;
    if (systemLanguage < 0 || systemLanguage >= static_cast<int32_t>(std::size(kLanguageCodes)))
        return "";
    return kLanguageCodes[systemLanguage];
}

bool PlayerRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->runInBackground;
}
