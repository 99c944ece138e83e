// The shell's life over the content builder's "minimal" data: launch, the start on the first
// activation, frames from the display link, pause and focus, the first scene with and
// without the splash screen, the API choice, quit and shutdown. The engine starts once per
// process, so each life runs in a child process (a DISABLED_ test of this executable).
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <chrono>
#include <thread>
#include <vector>
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoMain.h"
#include "Classes/Notifications.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellNeighbours.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/Foundation/NSUserDefaults.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/QuartzCore/CADisplayLink.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/ChildTest.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Utilities/SavedPreferences.h"
#include "scriptapi/core/Component.h"
#include "tools/content/ContentRecipes.h"

namespace ShellLifeTestsDetail
{
constexpr const char* kChildTest = "ShellLifeChild.DISABLED_Run";
constexpr const char* kCaseVariable = "KELVO_SHELL_LIFE_CASE";
constexpr const char* kAppVariable = "KELVO_SHELL_LIFE_APP";

std::vector<std::string>& ScriptLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// The recipe's two script classes; the one Mover reports what the shell sends it.
class Spinner : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(Spinner, KelvoEngine::MonoBehaviour)
};
class Mover : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(Mover, KelvoEngine::MonoBehaviour)
public:
    void Update() { ScriptLog().push_back("Update"); }
    void OnApplicationPause(bool paused) { ScriptLog().push_back(paused ? "Pause true" : "Pause false"); }
    void OnApplicationFocus(bool focused) { ScriptLog().push_back(focused ? "Focus true" : "Focus false"); }
};

class LifeNeighbours final : public ShellNeighbours
{
public:
    bool splash = false;
    int snapshots = 0;
    std::shared_ptr<UIView> CreateSnapshotView() override
    {
        ++snapshots;
        return std::make_shared<UIView>();
    }
    bool IsSplashScreenEnabled() override { return splash; }
    bool IsSplashScreenShowing() override { return splash; }
};

GfxDevice* MakeJournalDevice(GraphicsDeviceType renderer)
{
    return new KelvoTesting::JournalGfxDevice(renderer);
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + ";";
    return text;
}

struct Life
{
    LifeNeighbours neighbours;
    // The run loop first: the application's delegate and its display link go before it at exit.
    IOSHost::RunLoop& loop = IOSHost::RunLoop::main();
    UIApplication& application = UIApplication::sharedApplication();
    KelvoAppController* controller = nullptr;

    // Boot and launch; the engine runs without graphics afterwards.
    void Launch(const std::string& app)
    {
        SetShellNeighbours(&neighbours);
        IOSHost::SetMainBundlePath(app);
        static char name[] = "shell-tests";
        static char* argv[] = {name, nullptr};
        BootEngineRuntime(1, argv);
        SetRealGfxDeviceFactory(&MakeJournalDevice);
        loop.UseVirtualClock(true);
        application.SetDelegate(std::make_unique<KelvoAppController>());
        controller = GetAppController();
        UILaunchOptions options;
        options.localNotification = std::make_shared<UILocalNotification>();
        options.localNotification->alertBody = "launched";
        ASSERT_TRUE(application.Launch(options));
    }
    // The first activation and the start it schedules.
    void Start()
    {
        application.BecomeActive();
        EXPECT_FALSE(GetShellState().engineStarted) << "the start waits for the next turn";
        loop.RunTurn();
        ASSERT_TRUE(GetShellState().engineStarted);
    }
    // Display-link ticks: at the default target of 30 a tick comes every other refresh.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            CADisplayLink* link = controller->kelvoDisplayLink();
            const int calls = link != nullptr ? link->TargetCalls() : 0;
            // A tick may destroy the link: it is read again after every refresh.
            for (int refresh = 0; refresh < 8; ++refresh)
            {
                loop.StepVsync();
                if (link == nullptr || controller->kelvoDisplayLink() != link || link->TargetCalls() != calls)
                    break;
            }
        }
    }
};

// A fresh home folder, made current. The user defaults settle on their folder at first use,
// which the launch's settings load already makes, so this comes before the launch.
std::string MakeHomeDirectory()
{
    std::string home = (Env("TMPDIR").empty() ? std::string("/tmp") : Env("TMPDIR")) + "/kelvo-shell-home-XXXXXX";
    if (mkdtemp(home.data()) == nullptr)
        return std::string();
    IOSHost::SetHomeDirectory(home);
    return home;
}

void RunPauseAndFocus(Life& life, const std::string& home)
{
    ASSERT_FALSE(home.empty());
    life.Start();
    life.Frames(2);
    // The shell made the user defaults the engine's saved preferences.
    GetSavedPreferences().SetInt("shell@pause", 5);
    EXPECT_EQ(5, NSUserDefaults::standardUserDefaults().valueForKey("shell_pause").value_or(NSUserDefaultsObject()).intValue());
    ScriptLog().clear();
    const int syncs = NSUserDefaults::standardUserDefaults().SynchronizeCount();
    life.application.ResignActive();
    // The pause message comes in the one extra frame the resign renders.
    EXPECT_EQ("Focus false;Pause true;Update;", Joined(ScriptLog()));
    EXPECT_EQ(kPlayerPaused, GetPlayerState());
    EXPECT_EQ(syncs + 1, NSUserDefaults::standardUserDefaults().SynchronizeCount());
    EXPECT_EQ(5, NSUserDefaults(home + "/Library/Preferences").valueForKey("shell_pause").value_or(NSUserDefaultsObject()).intValue()) << "saved on pause";
    std::error_code removed;
    std::filesystem::remove_all(home, removed);
    life.Frames(1);
    EXPECT_EQ("Focus false;Pause true;Update;", Joined(ScriptLog())) << "an inactive tick runs nothing";
    EXPECT_EQ(1, life.neighbours.snapshots);

    ScriptLog().clear();
    life.application.BecomeActive();
    EXPECT_EQ("Focus true;", Joined(ScriptLog()));
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    life.Frames(1);
    EXPECT_EQ("Focus true;Pause false;Update;", Joined(ScriptLog()));

    // Resigning while paused sends and resumes nothing.
    life.controller->setPaused(true);
    ScriptLog().clear();
    life.application.ResignActive();
    life.application.BecomeActive();
    EXPECT_EQ("Focus false;Focus true;", Joined(ScriptLog()));
    EXPECT_EQ(kPlayerPaused, GetPlayerState());
    life.controller->setPaused(false);

    // Becoming active before the snapshot block runs adds no snapshot.
    const int snapshots = life.neighbours.snapshots;
    life.application.ResignActive();
    life.application.BecomeActive();
    life.Frames(1);
    EXPECT_EQ(snapshots, life.neighbours.snapshots);

    // Custom background behaviour: focus only, the engine runs on.
    GetPlayerSettings().iosUseCustomAppBackgroundBehavior = true;
    ScriptLog().clear();
    life.application.ResignActive();
    EXPECT_EQ("Focus false;", Joined(ScriptLog()));
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    life.application.BecomeActive();
    GetPlayerSettings().iosUseCustomAppBackgroundBehavior = false;

    // Off the main thread the pause warns and acts on the main thread's next turn.
    std::thread([] { KelvoPause(1); }).join();
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    life.loop.RunTurn();
    EXPECT_EQ(kPlayerPaused, GetPlayerState());
    KelvoPause(0);

    life.application.Terminate();
    EXPECT_EQ(nullptr, GetShellState().assetCatalogHandler) << "shutdown unmounts res:";
    std::printf("life: complete\n");
}

void RunSplash(Life& life)
{
    life.neighbours.splash = true;
    life.Start();
    EXPECT_FALSE(GetShellState().firstSceneLoaded);
    // The scene loads on the loading thread: frames go on (a millisecond apart) until it is in.
    int frames = 0;
    while (!GetShellState().firstSceneLoaded && frames < 5000)
    {
        EXPECT_EQ(0u, std::count(ScriptLog().begin(), ScriptLog().end(), "Update")) << "scripts wait for the scene";
        life.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++frames;
    }
    ASSERT_TRUE(GetShellState().firstSceneLoaded);
    EXPECT_EQ(nullptr, GetShellState().firstSceneOperation);
    life.Frames(1);
    EXPECT_LE(1u, std::count(ScriptLog().begin(), ScriptLog().end(), "Update"));
    life.application.Terminate();
    std::printf("life: complete\n");
}

void RunApiChoice(Life&)
{
    const struct
    {
        std::vector<int32_t> ids;
        bool metalDevice;
        int32_t api;
        int loads, unloads;
    } cases[] = {
        {{16, 11}, false, apiOpenGLES3, 1, 1},
        {{}, false, apiOpenGLES2, 0, 0},
        {{1, 2}, false, apiOpenGLES2, 0, 0},
        {{1, 2, 4, 11}, false, apiOpenGLES2, 0, 0},
        {{16, 11}, true, apiMetal, 1, 0},
    };
    KelvoAppController* controller = GetAppController();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ids.size());
        IOSHost::DeviceProfile profile = IOSHost::GetDeviceProfile();
        profile.metalDevice = c.metalDevice;
        IOSHost::SetDeviceProfile(profile);
        GetBuildSettings().m_GraphicsAPIs.clear();
        for (int32_t id : c.ids)
            GetBuildSettings().m_GraphicsAPIs.push_back(id);
        ResetRenderingForTests();
        const int loads = NSBundle::LoadCount(), unloads = NSBundle::UnloadCount();
        controller->selectRenderingAPI();
        EXPECT_EQ(c.api, controller->renderingAPI());
        EXPECT_EQ(c.loads, NSBundle::LoadCount() - loads);
        EXPECT_EQ(c.unloads, NSBundle::UnloadCount() - unloads);
        EXPECT_EQ(c.api == apiMetal, GetMetalDevice() != nullptr);
    }
    ShutdownEngine();
    std::printf("life: complete\n");
}

void RunQuit(Life& life, bool withHandler)
{
    life.Start();
    int quits = 0;
    if (withHandler)
        life.controller->setQuitHandler([&quits] { ++quits; });
    GetInputManager()->RequestQuit(3);
    life.Frames(1);
    EXPECT_EQ(1, quits);
    EXPECT_TRUE(GetShellState().appResignedActive);
    EXPECT_EQ(nullptr, GetShellState().assetCatalogHandler);
    life.Frames(2); // frames go on, doing nothing
    life.application.Terminate();
    std::printf("life: complete\n");
}

void RunStop(Life& life)
{
    life.Start();
    ASSERT_NE(nullptr, life.controller->kelvoDisplayLink());
    int quits = 0;
    life.controller->setQuitHandler([&quits] { ++quits; });
    GetInputManager()->SetQuitting(true);
    life.Frames(1);
    EXPECT_EQ(0, quits) << "a stop is no quit";
    EXPECT_EQ(nullptr, life.controller->kelvoDisplayLink());
    EXPECT_EQ(nullptr, GetShellState().assetCatalogHandler) << "the engine was shut down";
    life.Frames(2); // no link, no frames
    life.application.Terminate();
    std::printf("life: complete\n");
}
}

using namespace ShellLifeTestsDetail;

KELVO_REFLECT_AS_IN(ShellLifeTestsDetail::Spinner, MinimalRecipe::kScriptNamespace, "Spinner", MinimalRecipe::kScriptAssembly) {}
KELVO_REFLECT_AS_IN(ShellLifeTestsDetail::Mover, MinimalRecipe::kScriptNamespace, "Mover", MinimalRecipe::kScriptAssembly) {}

TEST(ShellLifeChild, DISABLED_Run)
{
    const std::string which = Env(kCaseVariable);
    Life life;
    if (which == "no-device")
        SetRealGfxDeviceFactory(nullptr);
    const std::string home = which == "pause-focus" ? MakeHomeDirectory() : std::string();
    life.Launch(Env(kAppVariable));
    EXPECT_EQ(1u, GetReceivedLocalNotificationCount()) << "the launch notification is kept before the engine starts";
    EXPECT_STREQ("AssetCatalog", GetFileSystem()->FindHandler("res:textures/ball")->GetHandlerName());
    if (which == "no-device")
    {
        SetRealGfxDeviceFactory(nullptr);
        life.Start();
    }
    else if (which == "pause-focus")
        RunPauseAndFocus(life, home);
    else if (which == "splash")
        RunSplash(life);
    else if (which == "api")
        RunApiChoice(life);
    else if (which == "quit-handler")
        RunQuit(life, true);
    else if (which == "quit")
        RunQuit(life, false);
    else if (which == "stop")
        RunStop(life);
    else
        FAIL() << "unknown case '" << which << "'";
}

namespace ShellLifeTestsDetail
{
std::string MinimalContent()
{
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const std::string path(exe, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.rfind('/')) + "/content/minimal";
}

KelvoTesting::ChildResult RunLife(const char* which)
{
    return KelvoTesting::RunTestInChild(kChildTest, {}, "detect_leaks=0",
        {std::string(kCaseVariable) + "=" + which, std::string(kAppVariable) + "=" + MinimalContent()});
}
}

TEST(ShellLife, ResignAndBecomeActiveSendFocusAtOnceAndPauseInTheFrame)
{
    const KelvoTesting::ChildResult child = RunLife("pause-focus");
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("life: complete")) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("Warning: Calling KelvoPause functions should be done on the main thread!")) << child.output;
}

TEST(ShellLife, WithTheSplashScreenScriptsRunOnlyOnceTheFirstSceneIsIn)
{
    const KelvoTesting::ChildResult child = RunLife("splash");
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("life: complete")) << child.output;
}

TEST(ShellLife, TheApiChoiceTriesAtMostThreeListedApisInOrder)
{
    const KelvoTesting::ChildResult child = RunLife("api");
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("life: complete")) << child.output;
}

TEST(ShellLife, AQuitCallsTheQuitHandlerOrEndsTheProcessWithZero)
{
    KelvoTesting::ChildResult child = RunLife("quit-handler");
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("life: complete")) << child.output;
    child = RunLife("quit");
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_EQ(std::string::npos, child.output.find("life: complete")) << "exit(0) ends the frame" << child.output;
}

TEST(ShellLife, AStopRequestShutsTheEngineDownAndDestroysTheDisplayLink)
{
    const KelvoTesting::ChildResult child = RunLife("stop");
    EXPECT_EQ(0, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("life: complete")) << child.output;
}

TEST(ShellLife, WithoutAGraphicsDeviceTheStartEndsWithExitCodeOne)
{
    const KelvoTesting::ChildResult child = RunLife("no-device");
    EXPECT_EQ(1, child.exitCode) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("   gfx device intialization failed\n")) << child.output;
}
