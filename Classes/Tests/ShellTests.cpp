// The application shell driven without `main`: the "res:" handler, the display-link loop's
// frame rate, ticks and presents, notifications and the controller's assertions; and
// kelvo-player (the shell's `main`) run whole for its order, options and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include "Classes/AssetCatalogFileSystemHandler.h"
#include "Classes/KelvoAppController.h"
#include "Classes/Notifications.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellNeighbours.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/QuartzCore/CADisplayLink.h"
#include "Platform/iOS/UIKit/UIAlertController.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/SourceTree.h"

namespace ShellTestsDetail
{
namespace fs = std::filesystem;

std::string ProgramFolder()
{
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const std::string path(exe, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.rfind('/'));
}

struct PlayerRun
{
    int exitCode = -1;
    std::string output;
};

PlayerRun RunPlayer(const std::string& arguments)
{
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + ProgramFolder() + "/kelvo-player " + arguments + " 2>&1";
    PlayerRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer;
    size_t count = 0;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), count);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string MinimalContent()
{
    return ProgramFolder() + "/content/minimal";
}

// Records what the controller asks of its neighbours.
class RecordingNeighbours final : public ShellNeighbours
{
public:
    int orientationChecks = 0, presents = 0, inputFrames = 0, inputResets = 0;
    bool splashFinished = true;
    void CheckOrientationRequest() override { ++orientationChecks; }
    void ResetInput() override { ++inputResets; }
    void ProcessInputForFrame() override { ++inputFrames; }
    bool IsSplashScreenFinished() override { return splashFinished; }
    void PresentDisplays(int32_t) override { ++presents; }
    // Asked only by an engine frame whose first scene is still loading.
    bool IsSplashScreenShowing() override
    {
        ++engineFrames;
        return false;
    }
    int engineFrames = 0;
};

class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellStateForTests();
        ResetRenderingForTests();
        IOSHost::RunLoop::main().Reset();
        m_Previous = SetShellNeighbours(&neighbours);
    }
    void TearDown() override
    {
        SetShellNeighbours(m_Previous);
        ResetPlayerStateAndFocus();
        ResetPlayerFrameState();
        ResetShellStateForTests();
    }
    RecordingNeighbours neighbours;

private:
    ShellNeighbours* m_Previous = nullptr;
};
}

using namespace ShellTestsDetail;

TEST(KelvoPlayer, RunsTheMinimalContentInTheShellsOrderAndExitsNormally)
{
    const PlayerRun run = RunPlayer("-app-folder " + MinimalContent() + " -frames 4 -expect-log 'applicationWillTerminate'");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const char* const order[] = {"Built from 'main' branch, Version '1.0.0', Build type 'Release', Scripting Backend 'KelvoScript'",
        "-> registered mono modules 0x", "-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",
        "-> applicationWillTerminate()"};
    size_t at = 0;
    for (const char* line : order)
    {
        SCOPED_TRACE(line);
        const size_t found = run.output.find(line, at);
        ASSERT_NE(std::string::npos, found) << run.output;
        at = found;
    }
}

TEST(KelvoPlayer, SavesTheNamedPresentedFramesAsPngAndSaysWhere)
{
    const std::string folder = ::testing::TempDir() + "player-frames-" + std::to_string(getpid());
    const PlayerRun run = RunPlayer("-app-folder " + MinimalContent() + " -frames 4 -screen 96x64 -png-at 1,3 -png-dir " + folder);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("kelvo-player: 2 PNG frames in " + folder)) << run.output;
    const std::string script = KelvoTesting::SourceTreePath("tools/fixtures/png_pixels.py");
    for (const char* name : {"/frame-000001.png", "/frame-000003.png"})
    {
        SCOPED_TRACE(name);
        FILE* pipe = popen(("python3 " + script + " " + folder + name + " 0,0").c_str(), "r");
        ASSERT_NE(nullptr, pipe);
        std::array<char, 64> line{};
        ASSERT_NE(nullptr, std::fgets(line.data(), int(line.size()), pipe));
        EXPECT_EQ(0, pclose(pipe));
        EXPECT_STREQ("96 64\n", line.data());
    }
    fs::remove_all(folder);
}

TEST(KelvoPlayer, ExitCodesTellUsageFailedStartAndUnmetExpectations)
{
    const fs::path empty = fs::temp_directory_path() / ("kelvo-empty-app-" + std::to_string(getpid()));
    fs::create_directories(empty / "Data");
    const struct
    {
        std::string arguments;
        int exitCode;
        const char* text;
    } cases[] = {
        {"-frames nine", 2, "-frames needs a number from 0 to 1000000"},
        {"-clock sundial", 2, "usage: kelvo-player"},
        {"-app-folder " + empty.string() + " -frames 1", 1, "   engine intialization failed\n"},
        {"-app-folder " + MinimalContent() + " -frames 1 -expect-log 'no such line ever'", 3, "no log line matched"},
        {"-app-folder " + MinimalContent() + " -frames 3 -clock real -screen 320x240 -home " + empty.string(), 0,
            "-> applicationWillTerminate()"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const PlayerRun run = RunPlayer(c.arguments);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.text)) << run.output;
    }
    fs::remove_all(empty);
}

TEST(KelvoPlayer, ScriptedLifecycleEventsReachTheController)
{
    const fs::path input = fs::temp_directory_path() / ("kelvo-input-" + std::to_string(getpid()) + ".txt");
    std::ofstream(input) << "1 resign\n2 active\n3 memory-warning\n";
    const PlayerRun run = RunPlayer("-app-folder " + MinimalContent() + " -frames 5 -input " + input.string());
    fs::remove(input);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const size_t resign = run.output.find("-> applicationWillResignActive()");
    const size_t active = run.output.find("-> applicationDidBecomeActive()", resign == std::string::npos ? 0 : resign);
    const size_t memory = run.output.find("WARNING -> applicationDidReceiveMemoryWarning()");
    EXPECT_NE(std::string::npos, resign) << run.output;
    EXPECT_NE(std::string::npos, active) << run.output;
    EXPECT_NE(std::string::npos, memory) << run.output;
    EXPECT_LT(active, memory);
}

TEST(KelvoPlayer, TouchLinesPlayFingersAndMalformedOnesAreUsageErrors)
{
    const fs::path input = fs::temp_directory_path() / ("kelvo-touches-" + std::to_string(getpid()) + ".txt");
    const struct
    {
        const char* lines;
        int exitCode;
    } cases[] = {
        {"1 touch began 0 100 100\n2 touch moved 0 120 90\n2 touch began 1 5 5\n3 touch ended 0 120 90\n4 touch cancelled 1 5 5\n", 0},
        {"2 touch moved 0 1 1\n", 0}, // a finger that is not down is ignored
        {"1 touch began 0 100\n", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lines);
        std::ofstream(input) << c.lines;
        const PlayerRun run = RunPlayer("-app-folder " + MinimalContent() + " -frames 6 -input " + input.string());
        EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
        if (c.exitCode == 2)
            EXPECT_NE(std::string::npos, run.output.find("input line 1: expected \"FRAME touch PHASE FINGER X Y\"")) << run.output;
    }
    fs::remove(input);
}

TEST(AssetCatalogFileSystem, ReadsSeeksAndRefusesAsTheCatalogAllows)
{
    const fs::path app = fs::temp_directory_path() / ("kelvo-res-" + std::to_string(getpid()));
    fs::create_directories(app / "res/textures");
    std::string bytes(120, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    std::ofstream(app / "res/textures/ball", std::ios::binary) << bytes;
    std::ofstream(app / "outside", std::ios::binary) << "secret";
    IOSHost::SetMainBundlePath(app.string());

    AssetCatalogFileSystemHandler handler("res:");
    EXPECT_STREQ("AssetCatalog", handler.GetHandlerName());
    EXPECT_STREQ("textures/ball", handler.AssetName("res:/textures/ball"));
    EXPECT_STREQ("textures/ball", handler.AssetName("res:textures/ball"));
    EXPECT_TRUE(handler.HandlesPath("res:textures/ball"));
    EXPECT_FALSE(handler.HandlesPath("/res:textures/ball"));

    FileEntryData entry;
    std::snprintf(entry.path, sizeof(entry.path), "%s", "res:/textures/ball");
    EXPECT_FALSE(handler.Open(entry, kFileModeWrite, 0));
    ASSERT_TRUE(handler.Open(entry, kFileModeRead, 0));
    EXPECT_EQ(120u, handler.GetLength(entry));
    std::vector<uint8_t> buffer(100);
    uint64_t read = 0;
    ASSERT_TRUE(handler.ReadAt(entry, 90, 100, buffer.data(), read));
    EXPECT_EQ(30u, read);
    EXPECT_EQ(90, buffer[0]);
    EXPECT_EQ(120, handler.GetPosition(entry));
    ASSERT_TRUE(handler.Read(entry, 100, buffer.data(), read));
    EXPECT_EQ(0u, read);
    EXPECT_TRUE(handler.Seek(entry, 0, kFileSeekEnd));
    EXPECT_EQ(120, handler.GetPosition(entry));
    EXPECT_TRUE(handler.Seek(entry, 10, kFileSeekBegin));
    EXPECT_FALSE(handler.Seek(entry, 121, kFileSeekBegin));
    EXPECT_EQ(10, handler.GetPosition(entry));
    EXPECT_FALSE(handler.Seek(entry, -11, kFileSeekCurrent));
    EXPECT_EQ(10, handler.GetPosition(entry));
    uint64_t written = 0;
    EXPECT_FALSE(handler.Write(entry, 1, "x", written));
    EXPECT_FALSE(handler.Exists(entry));
    EXPECT_TRUE(handler.IsAccessible("res:textures/ball"));
    EXPECT_TRUE(handler.Close(entry));
    EXPECT_FALSE(handler.Close(entry));

    // A name from outside may not lead out of the catalog.
    for (const char* path : {"res:../outside", "res:/../outside", "res:textures/../../outside", "res:"})
    {
        SCOPED_TRACE(path);
        FileEntryData bad;
        std::snprintf(bad.path, sizeof(bad.path), "%s", path);
        EXPECT_FALSE(handler.Open(bad, kFileModeRead, 0));
        EXPECT_FALSE(handler.IsAccessible(path));
        EXPECT_EQ(0u, handler.GetLength(bad));
    }
    IOSHost::SetMainBundlePath("");
    fs::remove_all(app);
}

TEST_F(ShellFixture, TheDisplayLinkRateFollowsTheTargetAndTheScreen)
{
    KelvoAppController controller;
    const struct
    {
        int32_t target;
        int processors;
        int64_t preferred;
        bool polling;
    } cases[] = {{0, 2, 30, false}, {-5, 2, 30, false}, {120, 2, 60, true}, {120, 1, 60, false}, {60, 2, 60, true}, {30, 2, 30, false}};
    IOSHost::DeviceProfile saved = IOSHost::GetDeviceProfile();
    controller.createDisplayLink();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        ResetRenderingForTests();
        IOSHost::DeviceProfile profile = saved;
        profile.processorCount = c.processors;
        IOSHost::SetDeviceProfile(profile);
        controller.callbackFramerateChange(c.target);
        EXPECT_EQ(c.preferred, controller.kelvoDisplayLink()->preferredFramesPerSecond());
        EXPECT_EQ(c.polling, GetShellState().pollInputEachFrame.load());
    }
    IOSHost::SetDeviceProfile(saved);
    controller.destroyDisplayLink();
    IOSHost::RunLoop::main().RunTurn();
}

TEST_F(ShellFixture, TicksSkipWorkWhileInactiveAndEngineFramesWhilePaused)
{
    KelvoAppController controller;
    controller.createDisplayLink();
    GetShellState().pollInputEachFrame = true;
    GetShellState().appResignedActive = true;
    controller.repaintDisplayLink();
    EXPECT_EQ(0, neighbours.orientationChecks);
    EXPECT_EQ(0, IOSHost::RunLoop::main().InputDeliveries());
    EXPECT_FALSE(controller.kelvoDisplayLink()->isPaused());

    GetShellState().appResignedActive = false;
    SetPlayerState(kPlayerPaused);
    controller.repaintDisplayLink();
    EXPECT_EQ(1, neighbours.orientationChecks);
    EXPECT_EQ(0, neighbours.engineFrames);
    EXPECT_EQ(1, IOSHost::RunLoop::main().InputDeliveries());

    SetPlayerState(kPlayerRunning);
    controller.repaintDisplayLink();
    EXPECT_EQ(1, neighbours.engineFrames);
    controller.destroyDisplayLink();
    IOSHost::RunLoop::main().RunTurn();
}

TEST_F(ShellFixture, PresentsAreSkippedWhileSuppressedOrInactive)
{
    KelvoAppController controller;
    const struct
    {
        bool suppressed, resigned;
        int presents;
    } cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}};
    for (const auto& c : cases)
    {
        neighbours.presents = 0;
        GetShellState().presentSuppressed = c.suppressed;
        GetShellState().appResignedActive = c.resigned;
        NotifyPresent(nullptr);
        EXPECT_EQ(c.presents, neighbours.presents);
    }
}

TEST_F(ShellFixture, LocalNotificationsAreKeptInArrivalOrderAndThereIsNoDeviceToken)
{
    ClearReceivedLocalNotificationsForTests();
    KelvoAppController controller;
    UILocalNotification first, second;
    first.alertBody = "first";
    second.alertBody = "second";
    controller.didReceiveLocalNotification(UIApplication::sharedApplication(), first);
    controller.didReceiveLocalNotification(UIApplication::sharedApplication(), second);
    ASSERT_EQ(2u, GetReceivedLocalNotificationCount());
    EXPECT_EQ("first", GetReceivedLocalNotification(0)->notification->alertBody);
    EXPECT_EQ("second", GetReceivedLocalNotification(1)->notification->alertBody);
    first.alertBody = "changed";
    EXPECT_EQ("first", GetReceivedLocalNotification(0)->notification->alertBody) << "the holder keeps a copy";
    EXPECT_EQ(nullptr, GetDeviceToken());
    ClearReceivedLocalNotificationsForTests();
}

TEST_F(ShellFixture, TheFirstActivationSchedulesTheStartOnceForTheNextTurn)
{
    KelvoAppController controller;
    controller.applicationDidBecomeActive(UIApplication::sharedApplication());
    const size_t afterFirst = IOSHost::RunLoop::main().PendingTasks();
    controller.applicationDidBecomeActive(UIApplication::sharedApplication());
    EXPECT_TRUE(GetShellState().startKelvoScheduled);
    // The snapshot removal is queued each time; the start only once.
    EXPECT_EQ(afterFirst + 1, IOSHost::RunLoop::main().PendingTasks());
    IOSHost::RunLoop::main().Reset();
}

TEST(KelvoAppControllerDeathTest, MisusesAreAssertionFailures)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ResetRenderingForTests();
            KelvoAppController controller;
            controller.renderingAPI();
        },
        "\\[KelvoAppController renderingAPI\\] called before \\[KelvoAppController selectRenderingApi\\]");
    EXPECT_DEATH(
        {
            ResetRenderingForTests();
            KelvoAppController controller;
            controller.selectRenderingAPI();
            controller.selectRenderingAPI();
        },
        "\\[KelvoAppController selectRenderingApi\\] called twice");
    EXPECT_DEATH(
        {
            KelvoAppController controller;
            GetShellState().engineStarted = true;
            controller.startKelvo();
        },
        "\\[KelvoAppController startKelvo:\\] called after Kelvo has been initialized");
}

TEST(ShellDebugAlert, WaitsUntilOkIsPressedPumpingMeanwhile)
{
    static int s_Pumps = 0;
    s_Pumps = 0;
    std::string seen;
    // The responder presses "Ok" only on a later turn of the run loop.
    IOSHost::SetAlertResponder([&seen](UIAlertController& alert) {
        seen = alert.title() + ": " + alert.message() + " [" + alert.actions().at(0).title + "]";
        IOSHost::RunLoop::main().performOnNextTurn([&alert] { alert.tap(0); });
    });
    ShowModalDebugAlert("attach now", [] { ++s_Pumps; });
    IOSHost::SetAlertResponder(nullptr);
    EXPECT_EQ("Debug: attach now [Ok]", seen);
    EXPECT_EQ(1, s_Pumps);
    // The host's own responder answers at once.
    ShowModalDebugAlert("at once", nullptr);
}

TEST_F(ShellFixture, LifeCycleListenersObserveOnlyTheNotificationsTheyAnswer)
{
    std::vector<std::string> seen;
    LifeCycleListener listener;
    listener.didBecomeActive = [&seen](const NSNotification& n) { seen.push_back(n.name); };
    listener.willTerminate = [&seen](const NSNotification& n) { seen.push_back(n.name); };
    RegisterLifeCycleListener(listener);
    UIApplication& application = UIApplication::sharedApplication();
    application.EnterBackground();
    application.BecomeActive();
    application.Terminate();
    EXPECT_EQ((std::vector<std::string>{UIApplicationDidBecomeActiveNotification, UIApplicationWillTerminateNotification}), seen);
    IOSHost::RunLoop::main().Reset();
}

TEST_F(ShellFixture, OpeningAURLAndABackgroundSessionPostTheirNotifications)
{
    KelvoAppController controller;
    NSNotification opened, session;
    const int64_t a = NSNotificationCenter::defaultCenter().addObserver(kKelvoOnOpenURL, [&opened](const NSNotification& n) { opened = n; });
    const int64_t b = NSNotificationCenter::defaultCenter().addObserver(kKelvoHandleEventsForBackgroundURLSession,
        [&session](const NSNotification& n) { session = n; });
    UIOpenURLOptions options;
    options.sourceApplication = "com.example.mail";
    EXPECT_TRUE(controller.openURL(UIApplication::sharedApplication(), "kelvo://match/7", options));
    int completions = 0;
    controller.handleEventsForBackgroundURLSession(UIApplication::sharedApplication(), "downloads", [&completions] { ++completions; });
    NSNotificationCenter::defaultCenter().removeObserver(a);
    NSNotificationCenter::defaultCenter().removeObserver(b);
    ASSERT_EQ(2u, opened.userInfo.size()) << "an absent annotation is left out";
    EXPECT_EQ("kelvo://match/7", std::any_cast<std::string>(opened.userInfo.at("url")));
    EXPECT_EQ("com.example.mail", std::any_cast<std::string>(opened.userInfo.at("sourceApplication")));
    ASSERT_EQ(1u, session.userInfo.count("downloads"));
    std::any_cast<std::function<void()>>(session.userInfo.at("downloads"))();
    EXPECT_EQ(1, completions);
}

TEST_F(ShellFixture, InputIsProcessedOnlyWhileRunningAfterTheSplashAndResetOnce)
{
    const struct
    {
        PlayerState state;
        bool splashFinished;
        int frames;
    } cases[] = {{kPlayerPaused, true, 0}, {kPlayerPausing, true, 0}, {kPlayerRunning, false, 0}, {kPlayerRunning, true, 1},
        {kPlayerRunning, true, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frames);
        SetPlayerState(c.state);
        neighbours.splashFinished = c.splashFinished;
        UpdateInputForFrame();
        EXPECT_EQ(c.frames, neighbours.inputFrames);
        EXPECT_EQ(c.frames > 0 ? 1 : 0, neighbours.inputResets);
    }
}
