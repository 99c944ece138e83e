#include "Classes/ShellEngine.h"
#include <cstdio>
#include <cstdlib>
#include "Classes/AssetCatalogFileSystemHandler.h"
#include "Classes/KelvoAppController.h"
#include "Classes/MotionSensors.h"
#include "Classes/ScriptShellBridge.h"
#include "Classes/ShellNeighbours.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/UIKit/UIAlertController.h"
#include "PlatformDependent/dOvivuZivove/PlayerPrefs.h"
#include "PlatformDependent/dOvivuZivove/ShellInterface.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerShutdown.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Mono/ScriptingCallOuts.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/SavedPreferences.h"

namespace ShellEngineDetail
{
constexpr const char* kAssetCatalogRoot = "res:";

ShellState& State()
{
    static ShellState s_State;
    return s_State;
}

[[noreturn]] void FailStage(const char* text)
{
    PrintfConsole("   %s\n", text);
    std::exit(1);
}

// The frame calls the shell makes through the engine's frame seam: the platform requests and
// the frame-rate change come to the shell; everything else goes on to what start-up installed.
class ShellFrameModules final : public PlayerFrameModules
{
public:
    PlayerFrameModules* inner = nullptr; // start-up's installation; never null while installed

    bool UsesOnMouseEvents() override { return inner->UsesOnMouseEvents(); }
    int32_t GetDisplayCount() override { return inner->GetDisplayCount(); }
    bool IsDisplayActive(int32_t display) override { return inner->IsDisplayActive(display); }
    void SetRenderedDisplay(int32_t display) override { inner->SetRenderedDisplay(display); }
    bool IsStereoOutput() override { return inner->IsStereoOutput(); }
    void GetScreenSize(int32_t& width, int32_t& height) override { inner->GetScreenSize(width, height); }
    void SetMouseOnScreen(bool on) override { inner->SetMouseOnScreen(on); }
    void BeginFrameCameras() override { inner->BeginFrameCameras(); }
    void RenderDisplayCameras(int32_t display) override { inner->RenderDisplayCameras(display); }
    void RenderSplashOverlay(int32_t display) override { inner->RenderSplashOverlay(display); }
    void EndFrameCameras() override { inner->EndFrameCameras(); }
    bool VRPresentsFrame() override { return inner->VRPresentsFrame(); }
    void UpdatePreloading() override { inner->UpdatePreloading(); }
    void StopPreloading() override { inner->StopPreloading(); }
    void DeliverPlatformEvents() override
    {
        inner->DeliverPlatformEvents();
        DeliverIosPlatformEvents();
    }
    void TargetFrameRateChanged(int32_t rate) override
    {
        inner->TargetFrameRateChanged(rate);
        NotifyFramerateChange(rate);
    }
};
ShellFrameModules g_FrameModules;

// What the engine asks of the shell around start-up: the debugger alert and the input reset.
class ShellPlayerServices final : public PlayerShellServices
{
public:
    void ShowModalDebugAlert(const char* message) override { ::ShowModalDebugAlert(message, nullptr); }
    void ResetInput() override { GetShellNeighbours().ResetInput(); }
    void ShutdownInput() override { GetShellNeighbours().ShutdownInput(); }
    void SavePreferences() override { GetSavedPreferences().Save(); }
    void CreateScreenManager() override { CreateScreenManagerIPhone(); }
    void DestroyScreenManager() override { DestroyScreenManagerIPhone(); }
};
ShellPlayerServices g_PlayerServices;

// Wraps what start-up installed; start-up's shutdown puts back what it found, so the wrapper
// goes with it.
void InstallFrameModules()
{
    PlayerFrameModules& current = GetPlayerFrameModules();
    if (&current == &g_FrameModules)
        return;
    g_FrameModules.inner = &current;
    SetPlayerFrameModules(&g_FrameModules);
}

void SendPauseMessage(bool paused)
{
    MessageData data(paused, &GetEngineClassType(kClassIDPseudoBool));
    SendMessageToAllGameObjects(kOnApplicationPause, data);
}

// Off the main thread the pause functions warn; their work then runs on the main thread.
bool OnMainThreadOrHandOver(std::function<void()> work)
{
    if (IsMainThread())
        return true;
    PrintfConsole("Warning: Calling KelvoPause functions should be done on the main thread!\n");
    IOSHost::RunLoop::main().dispatchAsync(std::move(work));
    return false;
}

// The script side keeps its display list when handed an empty one, so an empty table is
// passed on as it is.
void SendDisplayListToScripts()
{
    const std::vector<uint64_t> handles = GetShellNeighbours().DisplayHandles();
    ScriptingCallOuts::Display_RecreateDisplayList(handles.data(), static_cast<int32_t>(handles.size()));
}

void FinishFirstSceneLoad(ShellState& state)
{
    state.firstSceneOperation->Release();
    state.firstSceneOperation = nullptr;
    state.firstSceneLoaded = true;
    GetShellNeighbours().SplashScreenSetLoadTimer(false);
    PlayerLoop();
}
}

void InstallDeviceSavedPreferences()
{
    // Before the engine starts: its managers read their saved choices while they load. The
    // store lives as long as the process, which may still save while it ends.
    static UserDefaultsSavedPreferences* const s_Store = new UserDefaultsSavedPreferences();
    SetSavedPreferences(s_Store);
}

ShellState& GetShellState()
{
    return ShellEngineDetail::State();
}

void StartEngineWithoutGraphics(const char* bundlePath)
{
    using namespace ShellEngineDetail;
    const core::string bundle(bundlePath != nullptr ? bundlePath : "");
    const core::string dataFolder = JoinPlayerPath(bundle, "Data");
    const core::string managedFolder = JoinPlayerPath(dataFolder, "Managed");
    if (!InitializeScriptingRuntime(managedFolder.c_str(), managedFolder.c_str(), GetArgc(), GetArgv()))
        FailStage("script runtime intialization failed");
    ShellState& state = State();
    state.assetCatalogHandler = KELVO_NEW(AssetCatalogFileSystemHandler, kMemPermanent)(kAssetCatalogRoot);
    GetFileSystem()->Mount(state.assetCatalogHandler);
    SetPlayerShellServices(&g_PlayerServices);
    InstallScriptShellServices();
    InstallDeviceSavedPreferences();
    if (!PlayerInitEngineNoGraphics(dataFolder, bundle))
        FailStage("engine intialization failed");
    ApplyStartOrientation();
    InstallFrameModules();
}

void ApplyStartOrientation()
{
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (screen == nullptr || settings == nullptr)
        return;
    screen->SetAllowedAutorotation(kPortrait, settings->allowedAutorotateToPortrait);
    screen->SetAllowedAutorotation(kPortraitUpsideDown, settings->allowedAutorotateToPortraitUpsideDown);
    screen->SetAllowedAutorotation(kLandscapeRight, settings->allowedAutorotateToLandscapeRight);
    screen->SetAllowedAutorotation(kLandscapeLeft, settings->allowedAutorotateToLandscapeLeft);
    // The setting counts 0 portrait, 1 upside down, 2 landscape right, 3 landscape left, 4 auto rotation.
    const int32_t fromSetting[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft, kAutoRotation};
    const int32_t setting = settings->defaultScreenOrientation;
    if (setting >= 0 && setting <= 4)
        screen->RequestOrientation(fromSetting[setting]);
}

void StartEngineGraphics()
{
    using namespace ShellEngineDetail;
    SetRenderingApiQuery(&KelvoSelectedRenderingAPI);
    SetGfxInitializedCallback(&NotifyGfxInited);
    if (InitializeGfxDevice() == nullptr)
        FailStage("gfx device intialization failed");
    if (!PlayerInitEngineGraphics())
        FailStage("gfx intialization failed");
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->disableOldInputManagerSupport)
        StartMotionSensors(settings);
    GetShellNeighbours().InitializeInput();
}

void StartFirstSceneLoad()
{
    using namespace ShellEngineDetail;
    ShellState& state = State();
    SendDisplayListToScripts();
    ShellNeighbours& neighbours = GetShellNeighbours();
    if (!neighbours.IsSplashScreenEnabled() || neighbours.HasVRDevice())
    {
        PlayerStartFirstScene(false);
        state.firstSceneLoaded = true;
    }
    else
    {
        state.firstSceneOperation = PlayerStartFirstScene(true);
        if (state.firstSceneOperation != nullptr)
            state.firstSceneOperation->SetAllowSceneActivation(false);
        else
            state.firstSceneLoaded = true; // nothing to load: frames run the player loop
    }
    if (GfxDevice* device = GetGfxDevicePtr())
        device->RestartFrameTimer();
}

void ShutdownEngine()
{
    ShellState& state = GetShellState();
    if (state.assetCatalogHandler == nullptr && !IsPlayerRuntimeInitialized())
        return;
    if (state.assetCatalogHandler != nullptr)
    {
        if (FileSystem* files = GetFileSystem())
            files->Unmount(state.assetCatalogHandler);
        KELVO_DELETE(state.assetCatalogHandler, kMemPermanent);
    }
    if (state.firstSceneOperation != nullptr)
    {
        state.firstSceneOperation->Release();
        state.firstSceneOperation = nullptr;
    }
    PlayerCleanup(true);
    GetShellNeighbours().DestroyRenderBuffersAllDisplays();
    DestroyGfxDevice();
    PlayerCleanupRuntime();
}

void PlayerLoopEntry(bool batchMode)
{
    using namespace ShellEngineDetail;
    ShellState& state = State();
    SetBatchmode(batchMode);
    SetShouldRenderThisFrame(!batchMode);
    ShellNeighbours& neighbours = GetShellNeighbours();
    if (state.firstSceneLoaded)
        PlayerLoop();
    else if (neighbours.IsSplashScreenShowing() && state.firstSceneOperation != nullptr)
    {
        if (!state.firstSceneOperation->GetAllowSceneActivation())
        {
            state.firstSceneOperation->SetAllowSceneActivation(true);
            neighbours.SplashScreenSetLoadTimer(true);
        }
        GetPlayerFrameModules().UpdatePreloading();
        if (state.firstSceneOperation->IsDone())
            FinishFirstSceneLoad(state);
        else
            PlayerRenderFrame(true);
    }
    else
    {
        GetPlayerFrameModules().UpdatePreloading();
        PlayerRenderFrame(true);
    }
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    if (input->IsQuitRequested())
    {
        ShutdownEngine();
        QuitApplication();
    }
    else if (input->IsQuitting())
    {
        // A stop without a quit: the engine goes, the process stays, and no frame follows.
        ShutdownEngine();
        DestroyDisplayLink();
    }
}

void RunPlayerFrame()
{
    PlayerLoopEntry(false);
}

void UpdateInputForFrame()
{
    ShellState& state = GetShellState();
    ShellNeighbours& neighbours = GetShellNeighbours();
    if (GetPlayerState() != kPlayerRunning || !neighbours.IsSplashScreenFinished())
        return;
    if (!state.inputResetDone)
    {
        neighbours.ResetInput();
        state.inputResetDone = true;
    }
    UpdateMotion();
    UpdateAccelerometer();
    neighbours.ProcessInputForFrame();
}

void RequestKeyboardShow()
{
    GetShellState().keyboardShowPending = true;
}

void ApplyDeferredViewUpdates()
{
    ShellState& state = GetShellState();
    ShellNeighbours& neighbours = GetShellNeighbours();
    if (state.keyboardShowPending)
    {
        state.keyboardShowPending = false;
        KeyboardShow();
    }
    if (state.homeIndicatorChangePending)
    {
        state.homeIndicatorChangePending = false;
        neighbours.NotifyHideHomeButtonChange();
    }
    if (state.deferGesturesChangePending)
    {
        state.deferGesturesChangePending = false;
        neighbours.NotifyDeferSystemGesturesChange();
    }
}

void DeliverIosPlatformEvents()
{
    using namespace ShellEngineDetail;
    ShellState& state = State();
    if (state.displayListChanged)
    {
        state.displayListChanged = false;
        SendDisplayListToScripts();
        ScriptingCallOuts::Display_FireDisplaysUpdated();
    }
    if (state.pauseMessagePending)
    {
        state.pauseMessagePending = false;
        SendPauseMessage(true);
    }
    if (state.resumeMessagePending)
    {
        state.resumeMessagePending = false;
        SendPauseMessage(false);
    }
}

void SetEngineFocus(bool focused)
{
    SetPlayerFocus(focused, false);
}

void SendLowMemoryToEngine()
{
    PlayerLowMemory();
}

void KelvoPause(int pause)
{
    using namespace ShellEngineDetail;
    if (!OnMainThreadOrHandOver([pause] { KelvoPause(pause); }))
        return;
    ShellState& state = State();
    if (!state.pauseMessageDeferred)
        SendPauseMessage(pause == 1);
    state.pauseMessageDeferred = false;
    SetPlayerPause(pause == 1 ? kPlayerPaused : kPlayerRunning, true);
    GetSavedPreferences().Save();
}

bool IsEnginePaused()
{
    return GetPlayerState() == kPlayerPaused;
}

void QueuePauseMessage()
{
    using namespace ShellEngineDetail;
    if (!OnMainThreadOrHandOver([] { QueuePauseMessage(); }))
        return;
    ShellState& state = State();
    if (IsEnginePaused() || state.resumeMessagePending)
        return;
    state.pauseMessageDeferred = true;
    state.pauseMessagePending = true;
}

void QueueResumeMessage()
{
    using namespace ShellEngineDetail;
    if (!OnMainThreadOrHandOver([] { QueueResumeMessage(); }))
        return;
    ShellState& state = State();
    if (!IsEnginePaused() || state.pauseMessagePending)
        return;
    state.pauseMessageDeferred = true;
    state.resumeMessagePending = true;
}

void QuitApplication()
{
    GetShellState().appResignedActive = true;
    KelvoAppController* controller = GetAppController();
    if (controller != nullptr && controller->quitHandler())
    {
        controller->quitHandler()();
        return;
    }
    std::exit(0);
}

void DestroyDisplayLink()
{
    if (KelvoAppController* controller = GetAppController())
        controller->destroyDisplayLink();
}

void ShowModalDebugAlert(const char* message, void (*pump)())
{
    int result = -1;
    UIAlertController alert("Debug", message != nullptr ? message : "");
    UIAlertAction ok;
    ok.title = "Ok";
    ok.handler = [&result] { result = 0; };
    alert.addAction(ok);
    alert.present();
    while (result == -1)
    {
        if (pump != nullptr)
            pump();
        IOSHost::RunLoop::main().RunTurn();
    }
}

void ResetShellStateForTests()
{
    ShellState& state = GetShellState();
    state.engineStarted = false;
    state.appResignedActive = false;
    state.presentSuppressed = false;
    state.gfxInited = false;
    state.pollInputEachFrame = false;
    state.startKelvoScheduled = false;
    state.wasPausedOnResign = false;
    state.statusBarOrientationMask = 0;
    state.assetCatalogHandler = nullptr;
    state.firstSceneOperation = nullptr;
    state.firstSceneLoaded = false;
    state.pauseMessageDeferred = false;
    state.inputResetDone = false;
    state.displayListChanged = false;
    state.pauseMessagePending = false;
    state.resumeMessagePending = false;
    state.keyboardShowPending = false;
    state.homeIndicatorChangePending = false;
    state.deferGesturesChangePending = false;
}
