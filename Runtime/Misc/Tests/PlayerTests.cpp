// Frame rendering and presentation on the journal device, the target frame rate, the
// end-of-frame callbacks and the graphics-device events.

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Misc/EndOfFrameCallbacks.h"
#include "Runtime/Misc/GfxDeviceEvents.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace PlayerTestsDetail
{
using KelvoTesting::JournalGfxDevice;

// Displays and stereo as a test sets them; records what the player tells it.
class StubFrameModules final : public PlayerFrameModules
{
public:
    int32_t GetDisplayCount() override { return displayCount; }
    bool IsDisplayActive(int32_t display) override { return (activeDisplays & (1u << display)) != 0; }
    void SetRenderedDisplay(int32_t display) override { renderedDisplays.push_back(display); }
    bool IsStereoOutput() override { return stereo; }
    void TargetFrameRateChanged(int32_t rate) override { frameRates.push_back(rate); }

    int32_t displayCount = 1;
    uint32_t activeDisplays = 1;
    bool stereo = false;
    std::vector<int32_t> renderedDisplays;
    std::vector<int32_t> frameRates;
};

// Player settings in the linear colour space, while the object lives.
class LinearColorSpace final : public PlayerSettingsColorSpaceSource
{
public:
    ~LinearColorSpace() override { SetPlayerSettingsColorSpaceSource(nullptr); }
    int GetActiveColorSpace() const override { return 1; }
};

std::vector<std::string> g_GUICalls;
void RecordGUI(int32_t display)
{
    g_GUICalls.push_back("GUI " + std::to_string(display) + " eye " + std::to_string(GetGfxDevicePtr()->GetStereoTarget()));
}

class PlayerFrameTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousModules = SetPlayerFrameModules(&modules);
        savedHooks = GetPlayerLoopModuleHooks();
        GetPlayerLoopModuleHooks().guiRender = &RecordGUI;
        savedBatchmode = IsBatchmode();
        SetBatchmode(false);
        ResetPlayerFrameState();
        g_GUICalls.clear();
    }
    void TearDown() override
    {
        ResetPlayerFrameState();
        SetBatchmode(savedBatchmode);
        GetPlayerLoopModuleHooks() = savedHooks;
        SetPlayerFrameModules(previousModules);
    }

    // One frame's presenting systems around its drawing, as the loop orders them: the number of
    // presents before the update and after drawing.
    std::pair<int, int> PresentingFrame()
    {
        device.ClearJournal();
        PresentBeforeUpdate();
        const int before = device.Count("PresentFrame -1");
        // FinishFrameRendering draws outside batch mode only.
        if (!IsBatchmode())
            PlayerRenderFrame(false);
        device.ClearJournal();
        PresentAfterDraw();
        return {before, device.Count("PresentFrame -1")};
    }

    JournalGfxDevice device;
    StubFrameModules modules;
    PlayerFrameModules* previousModules = nullptr;
    PlayerLoopModuleHooks savedHooks{};
    bool savedBatchmode = false;
};
}

using namespace PlayerTestsDetail;

TEST_F(PlayerFrameTests, AFrameDrawsEveryActiveDisplayWithTheGUIInGammaThenPresents)
{
    LinearColorSpace linear;
    SetPlayerSettingsColorSpaceSource(&linear);
    modules.displayCount = 3;
    modules.activeDisplays = 0b101;
    PlayerRenderFrame(true);
    EXPECT_EQ((std::vector<std::string>{"IsValidState 1", "SetSRGBWrite 1", "BeginFrame", "SetActiveDisplay 0", "SetSRGBWrite 0",
                  "SetSRGBWrite 1", "SetActiveDisplay 2", "SetSRGBWrite 0", "SetSRGBWrite 1", "FinishFrameCommands 0", "EndFrame",
                  "SetInvertProjectionMatrix 0", "PresentFrame -1"}),
        device.Journal());
    EXPECT_EQ((std::vector<std::string>{"GUI 0 eye 0", "GUI 2 eye 0"}), g_GUICalls);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 0}), modules.renderedDisplays) << "display 0 is told again at the end";
    EXPECT_FALSE(IsFramePending());
    EXPECT_FALSE(device.IsInsideFrame());
}

TEST_F(PlayerFrameTests, AnInvalidDeviceThatIsHandledIsAskedAgainUntilValid)
{
    device.invalidStateAnswers = 2;
    PlayerRenderFrame(false);
    const std::vector<std::string> start(device.Journal().begin(), device.Journal().begin() + 6);
    EXPECT_EQ((std::vector<std::string>{"IsValidState 0", "HandleInvalidState 1", "IsValidState 0", "HandleInvalidState 1",
                  "IsValidState 1", "SetSRGBWrite 0"}),
        start);
    EXPECT_EQ(1, device.Count("BeginFrame"));
    EXPECT_TRUE(IsFramePending());
}

TEST_F(PlayerFrameTests, ALostDeviceSkipsTheFrameWithOneLogLineAndLeavesTheFramePendingFlag)
{
    PresentFrame();
    ASSERT_FALSE(IsFramePending());
    device.ClearJournal();
    device.invalidStateAnswers = 1000;
    device.handleInvalidStateSucceeds = false;
    LogCapture log;
    PlayerRenderFrame(true);
    EXPECT_EQ((std::vector<std::string>{"IsValidState 0", "HandleInvalidState 0"}), device.Journal());
    EXPECT_EQ(std::vector<std::string>{"Skipped rendering frame because GfxDevice is in invalid state (device lost)"}, log.Messages());
    EXPECT_EQ(std::vector<LogType>{kLogTypeLog}, log.Types());
    EXPECT_FALSE(IsFramePending());
}

TEST_F(PlayerFrameTests, WithoutAnActiveDisplayNothingIsDrawnButTheFrameIsPendingAndPresented)
{
    modules.activeDisplays = 0;
    PresentFrame();
    device.ClearJournal();
    PlayerRenderFrame(false);
    EXPECT_EQ(0u, device.LinesStartingWith("SetActiveDisplay").size());
    EXPECT_TRUE(g_GUICalls.empty());
    EXPECT_TRUE(IsFramePending());
    PlayerRenderFrame(true);
    EXPECT_EQ(1, device.Count("PresentFrame -1"));
    EXPECT_FALSE(IsFramePending());
}

TEST_F(PlayerFrameTests, WithStereoTheGUIPassRunsTwicePerDisplayAndTheEyeIsZeroAfter)
{
    modules.stereo = true;
    modules.displayCount = 2;
    modules.activeDisplays = 0b11;
    PlayerRenderFrame(false);
    EXPECT_EQ((std::vector<std::string>{"GUI 0 eye 0", "GUI 0 eye 1", "GUI 1 eye 0", "GUI 1 eye 1"}), g_GUICalls);
    EXPECT_EQ((std::vector<std::string>{"SetStereoTarget 1", "SetStereoTarget 0", "SetStereoTarget 1", "SetStereoTarget 0"}),
        device.LinesStartingWith("SetStereoTarget"));
    EXPECT_EQ(0, device.GetStereoTarget());
}

TEST_F(PlayerFrameTests, PresentTimingDecidesWhichSystemPresents)
{
    struct Case
    {
        int32_t timing;
        bool batchmode;
        std::vector<std::pair<int, int>> frames; // presents before the update, after drawing
    };
    const Case cases[] = {
        {GfxDevice::kPresentAfterDraw, false, {{0, 1}, {0, 1}, {0, 1}}},
        // The frame pending from the start is presented before the first update; the first drawn
        // frame right after drawing; later frames at the start of the next one.
        {GfxDevice::kPresentBeforeNextUpdate, false, {{1, 1}, {0, 0}, {1, 0}, {1, 0}}},
        {2, false, {{0, 0}, {0, 0}}},
        {GfxDevice::kPresentAfterDraw, true, {{0, 0}, {0, 0}}},
        {GfxDevice::kPresentBeforeNextUpdate, true, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "timing " << c.timing << (c.batchmode ? ", batch mode" : ""));
        ResetPlayerFrameState();
        SetBatchmode(c.batchmode);
        device.presentTiming = c.timing;
        std::vector<std::pair<int, int>> seen;
        for (size_t f = 0; f < c.frames.size(); ++f)
            seen.push_back(PresentingFrame());
        EXPECT_EQ(c.frames, seen);
        EXPECT_FALSE(device.IsInsideFrame()) << "PresentAfterDraw ends the frame the drawing left open";
    }
}

TEST_F(PlayerFrameTests, PresentTimingDecidesWhichFramesResetTheStatistics)
{
    PlayerLoopUpdateFunction saved[kPlayerLoopSystemCount];
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        saved[k] = GetPlayerLoopUpdateFunction(k);
    RegisterPlayerCallbacks();
    for (int32_t timing : {0, 1, 2})
    {
        SCOPED_TRACE(timing);
        device.presentTiming = timing;
        device.ClearJournal();
        RunPlayerLoopSystem(PlayerLoopSystemIndex("EarlyUpdate/ResetFrameStatsAfterPresent"));
        EXPECT_EQ(timing == 0 ? 1 : 0, device.Count("ResetFrameStats")) << "after present, before the update";
        device.ClearJournal();
        RunPlayerLoopSystem(PlayerLoopSystemIndex("PostLateUpdate/ProfilerEndFrame"));
        EXPECT_EQ(timing == 1 ? 1 : 0, device.Count("ResetFrameStats")) << "at the end of the frame";
    }
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        SetPlayerLoopUpdateFunction(k, saved[k]);
}

TEST_F(PlayerFrameTests, TheTargetFrameRateStartsAtMinusOneAndReachesTheShellAtOnce)
{
    EXPECT_EQ(-1, GetTargetFrameRate());
    for (int32_t rate : {60, 0, -5})
        SetTargetFrameRate(rate);
    EXPECT_EQ(-5, GetTargetFrameRate());
    EXPECT_EQ((std::vector<int32_t>{60, 0, -5}), modules.frameRates);
}

namespace PlayerTestsDetail
{
class RecordingCallback final : public EndOfFrameCallback
{
public:
    explicit RecordingCallback(std::vector<std::string>& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    void Run() override { m_Log.push_back(m_Name); }

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

class CountingCallback final : public EndOfFrameCallback
{
public:
    void Run() override { runs.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> runs{0};
};
}

TEST(EndOfFrameCallbacks, NextFrameRunsOneEndOfFrameLaterAndTeardownRunsBothQueues)
{
    CleanupEndOfFrameCallbacks();
    std::vector<std::string> ran;
    RecordingCallback now(ran, "now");
    RecordingCallback later(ran, "later");
    RegisterEndOfFrameCallback(&later, true);
    RegisterEndOfFrameCallback(&now, false);
    RunEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<std::string>{"now"}), ran);
    RunEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<std::string>{"now", "later"}), ran);

    ran.clear();
    RecordingCallback a(ran, "a");
    RecordingCallback b(ran, "b");
    RegisterEndOfFrameCallback(&a, true);
    RegisterEndOfFrameCallback(&b, false);
    CleanupEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), ran);
}

// Registration used to read the current queue's index while the main thread flipped it,
// unguarded (a data race under the thread sanitizer).
TEST(EndOfFrameCallbacks, RegisteringFromASecondThreadDuringFramesLosesNothing)
{
    CleanupEndOfFrameCallbacks();
    CountingCallback callback;
    constexpr int kRegistrations = 2000;
    std::atomic<bool> done{false};
    std::thread registrar([&] {
        for (int i = 0; i < kRegistrations; ++i)
            RegisterEndOfFrameCallback(&callback, (i & 1) != 0);
        done.store(true, std::memory_order_release);
    });
    int frames = 0;
    while (!done.load(std::memory_order_acquire))
    {
        RunEndOfFrameCallbacks();
        ++frames;
    }
    registrar.join();
    // Whatever raced a flip runs at most one frame late: two more ends of frame run it all.
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
    EXPECT_EQ(kRegistrations, callback.runs.load());
    EXPECT_GT(frames, 0);
}

namespace PlayerTestsDetail
{
std::vector<int32_t> g_DeviceEvents;
void RecordDeviceEvent(int32_t event)
{
    g_DeviceEvents.push_back(event);
}

std::vector<std::string> g_PluginCalls;
void PluginDeviceEvent(void* device, int32_t rendererType, int32_t event)
{
    g_PluginCalls.push_back("device " + std::to_string(device != nullptr) + " " + std::to_string(rendererType) + " " +
        std::to_string(event));
}
void PluginRenderEvent(int32_t id)
{
    g_PluginCalls.push_back("render " + std::to_string(id));
}
int32_t PluginCallback(int32_t argument)
{
    return argument * 3;
}
}

TEST(GfxDeviceEvents, WithoutPluginsTheRendererTypeIsStoredAndTheModulesHearTheEvent)
{
    ClearNativePlugins();
    g_DeviceEvents.clear();
    GetGlobalCallbacks().deviceEvent.Register(&RecordDeviceEvent);
    SendGfxDeviceEvent(nullptr, 11, kGfxDeviceEventInitialize);
    EXPECT_EQ(11, GetCurrentRendererType());
    int marker = 0;
    SendGfxDeviceEvent(&marker, 16, kGfxDeviceEventShutdown);
    EXPECT_EQ(11, GetCurrentRendererType()) << "only the initialise event stores the type";
    GetGlobalCallbacks().deviceEvent.Unregister(&RecordDeviceEvent);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), g_DeviceEvents);

    EXPECT_EQ(0, GetPluginCount());
    for (int32_t index : {-1, 0, 1, 1000})
        EXPECT_EQ(0, CallPluginCallback(index, 5)) << index;
}

TEST(GfxDeviceEvents, PluginsHearDeviceEventsAndRenderEventsBetweenTheDevicesStateSaveAndRestore)
{
    ClearNativePlugins();
    g_PluginCalls.clear();
    EXPECT_EQ(0, AddNativePlugin({&PluginCallback, &PluginDeviceEvent, &PluginRenderEvent}));
    EXPECT_EQ(1, AddNativePlugin({nullptr, nullptr, nullptr}));
    EXPECT_EQ(2, GetPluginCount());
    EXPECT_EQ(15, CallPluginCallback(0, 5));
    EXPECT_EQ(0, CallPluginCallback(1, 5)) << "no general callback";

    int marker = 0;
    SendGfxDeviceEvent(&marker, 16, kGfxDeviceEventInitialize);
    SendPluginRenderEvent(7);
    EXPECT_EQ((std::vector<std::string>{"device 1 16 0"}), g_PluginCalls) << "no device: no render events";
    {
        JournalGfxDevice device;
        SendPluginRenderEvent(7);
        EXPECT_EQ((std::vector<std::string>{"BeforePluginEvent", "AfterPluginEvent"}), device.Journal());
    }
    EXPECT_EQ((std::vector<std::string>{"device 1 16 0", "render 7"}), g_PluginCalls);
    ClearNativePlugins();
}
