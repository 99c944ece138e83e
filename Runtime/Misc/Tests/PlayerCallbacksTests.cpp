// The player's own update functions in the player loop: which slots RegisterPlayerCallbacks
// fills, the input manager driven by the loop, and the gating of systems on the frame flags
// (IsWorldPlayingThisFrame, ShouldRenderThisFrame, batch mode).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/PlayerLoopHarness.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlayMode.h"

namespace PlayerCallbacksTestsDetail
{
using KelvoTesting::TestBehaviour;

int g_EndOfFrameCalls = 0;
int32_t CountEndOfFrameCall(Object*, void*)
{
    ++g_EndOfFrameCalls;
    return 0;
}

int g_FixedDelayedCalls = 0;
int32_t CountFixedDelayedCall(Object*, void*)
{
    ++g_FixedDelayedCalls;
    return 0;
}

// A world, a harness with the player's update functions, an input manager in its slot and the
// journal device; the frame flags, batch mode and play mode come back afterwards.
class PlayerCallbacksTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestBehaviour::CallLog().clear();
        world = std::make_unique<KelvoTesting::GameObjectWorld>();
        loop = std::make_unique<KelvoTesting::PlayerLoopHarness>();
        InputManager::InitializeClass();
        savedInput = GetManagerFromContext(kManagerInputManager);
        input = static_cast<InputManager*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &InputManager::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        ASSERT_NE(nullptr, input);
        input->ResetToDefaults();
        StoreManagerInContext(kManagerInputManager, input);
        savedBatchmode = IsBatchmode();
        SetBatchmode(false);
        ResetPlayerFrameState();
        g_EndOfFrameCalls = 0;
        g_FixedDelayedCalls = 0;
    }
    void TearDown() override
    {
        SetWorldPlayingForTests(true);
        SetBatchmode(savedBatchmode);
        ResetPlayerFrameState();
        StoreManagerInContext(kManagerInputManager, savedInput);
        if (input != nullptr)
            Object::DestroyAndFree(input);
        world.reset();
        loop.reset();
        TestBehaviour::CallLog().clear();
    }

    TestBehaviour& AddBehaviour(const char* name) { return world->AddComponent<TestBehaviour>(world->CreateGameObject(name)); }

    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
    std::unique_ptr<KelvoTesting::PlayerLoopHarness> loop;
    KelvoTesting::JournalGfxDevice device;
    InputManager* input = nullptr;
    Object* savedInput = nullptr;
    bool savedBatchmode = false;
};
}

using namespace PlayerCallbacksTestsDetail;

TEST(PlayerCallbacksSlots, RegisteringFillsThePlayers45SlotsAndTheBeforeRenderHookOnly)
{
    PlayerLoopUpdateFunction saved[kPlayerLoopSystemCount];
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
    {
        saved[k] = GetPlayerLoopUpdateFunction(k);
        SetPlayerLoopUpdateFunction(k, nullptr);
    }
    const PlayerLoopModuleHooks savedHooks = GetPlayerLoopModuleHooks();
    GetPlayerLoopModuleHooks() = PlayerLoopModuleHooks{};

    RegisterPlayerCallbacks();
    int filled = 0;
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        filled += GetPlayerLoopUpdateFunction(k) != nullptr;
    // The player's 47 and the rect transforms' folding, which the player fills for that class.
    EXPECT_EQ(48, filled);
    EXPECT_NE(nullptr, GetPlayerLoopUpdateFunction(kPostLateUpdateUpdateRectTransform));
    // Systems nobody fills in this build, and a sample of those other modules fill.
    for (int32_t k : {2, 3, 5, 6, 12, 16, 23, 27, 29, 31, 32, 67, 107, 108, 8, 9, 18, 24, 25, 33, 34, 35, 36})
        EXPECT_EQ(nullptr, GetPlayerLoopUpdateFunction(k)) << kPlayerLoopSystems[k];
    for (int32_t k : {0, 1, 7, 10, 11, 13, 14, 15, 17, 19, 20, 21, 22, 26, 28, 30, 37, 41, 48, 51, 54, 58, 59, 60, 70, 72, 74, 78, 83, 84,
             86, 87, 92, 94, 95, 96, 98, 99, 100, 101, 102, 103, 104, 105, 106, 109, 111})
        EXPECT_NE(nullptr, GetPlayerLoopUpdateFunction(k)) << kPlayerLoopSystems[k];
    const PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
    EXPECT_NE(nullptr, hooks.beforeRender);
    EXPECT_EQ(nullptr, hooks.canvasUpdateFirst);
    EXPECT_EQ(nullptr, hooks.guiRender);
    EXPECT_EQ(nullptr, hooks.frameStartedXR);

    GetPlayerLoopModuleHooks() = savedHooks;
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        SetPlayerLoopUpdateFunction(k, saved[k]);
}

TEST_F(PlayerCallbacksTests, AFrameRendersAndPresentsOnceAndLogsNothing)
{
    LogCapture log;
    loop->PlayFrame(0.02);
    EXPECT_EQ((std::vector<std::string>{"IsValidState 1", "SetSRGBWrite 0", "BeginFrame", "SetActiveDisplay 0", "SetSRGBWrite 0",
                  "SetSRGBWrite 0", "FinishFrameCommands 0", "EndFrame", "SetInvertProjectionMatrix 0", "PresentFrame -1",
                  "ResetFrameStats"}),
        device.Journal());
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(IsFramePending());
}

TEST_F(PlayerCallbacksTests, FramesThatAreNotRenderedOrRunInBatchModeDrawAndPresentNothing)
{
    GameObject& holder = world->CreateGameObject("Holder");
    struct Case
    {
        const char* name;
        bool render;
        bool batchmode;
        bool drawn;
        int endOfFrameCalls;
    };
    const Case cases[] = {
        {"rendered", true, false, true, 1},
        {"not rendered", false, false, false, 0},
        {"batch mode", true, true, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetShouldRenderThisFrame(c.render);
        SetBatchmode(c.batchmode);
        g_EndOfFrameCalls = 0;
        loop->GetServices().calls->CallDelayed(&CountEndOfFrameCall, holder.GetInstanceID(), nullptr, nullptr, kCallAtEndOfFrame, 0.0f, 0.0f);
        device.ClearJournal();
        loop->PlayFrame(0.02);
        EXPECT_EQ(c.drawn ? 1 : 0, device.Count("BeginFrame"));
        EXPECT_EQ(c.drawn ? 1 : 0, device.Count("PresentFrame -1"));
        EXPECT_EQ(c.endOfFrameCalls, g_EndOfFrameCalls);
        // The statistics reset of a present-after-draw device is not a rendering step.
        EXPECT_EQ(1, device.Count("ResetFrameStats"));
        loop->GetServices().calls->CancelCalls(holder.GetInstanceID(), &CountEndOfFrameCall);
    }
}

TEST_F(PlayerCallbacksTests, OutsidePlayFixedBehavioursFixedDelayedCallsAndInputStopWhileUpdateAndLateUpdateRun)
{
    TestBehaviour& behaviour = AddBehaviour("B");
    const int32_t right = KeyNameToCode("right");
    ASSERT_NE(0, right);
    struct Case
    {
        bool playing;
        std::vector<std::string> calls;
        int fixedDelayedCalls;
        float horizontal;
    };
    // Not playing first: the axis has never been updated then.
    const Case cases[] = {
        {false, {"B Update", "B LateUpdate"}, 0, 0.0f},
        {true, {"B FixedUpdate", "B Update", "B LateUpdate"}, 1, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.playing ? "playing" : "not playing");
        SetWorldPlayingForTests(c.playing);
        input->SetKeyState(right, true);
        g_FixedDelayedCalls = 0;
        loop->GetServices().calls->CallDelayed(
            &CountFixedDelayedCall, behaviour.GetInstanceID(), nullptr, nullptr, kCallInFixedStep, 0.0f, 0.0f);
        TestBehaviour::CallLog().clear();
        float seenInUpdate = -1.0f;
        behaviour.onUpdate = [&](TestBehaviour&) { seenInUpdate = input->GetAxisRaw("Horizontal"); };
        // A step of the fixed length: one fixed pass is due in either case.
        loop->PlayFrame(0.02);
        EXPECT_EQ(c.calls, TestBehaviour::CallLog());
        EXPECT_EQ(c.fixedDelayedCalls, g_FixedDelayedCalls);
        EXPECT_EQ(c.horizontal, seenInUpdate);
        loop->GetServices().calls->CancelCalls(behaviour.GetInstanceID(), &CountFixedDelayedCall);
    }
}

TEST_F(PlayerCallbacksTests, InputEndFrameClearsPerFrameKeysAndResetInputAxisResetsInTheFrameTextInputStarts)
{
    TestBehaviour& behaviour = AddBehaviour("Typist");
    const int32_t right = KeyNameToCode("right");
    input->SetKeyState(right, true);
    bool downInUpdate = false;
    behaviour.onUpdate = [&](TestBehaviour&) { downInUpdate = input->GetKeyDown(right); };
    loop->PlayFrame(0.02);
    EXPECT_TRUE(downInUpdate);
    EXPECT_FALSE(input->GetKeyDown(right)) << "pressed-this-frame ends with the frame";
    EXPECT_TRUE(input->GetKey(right)) << "held keys stay held";
    EXPECT_EQ(1.0f, input->GetAxisRaw("Horizontal"));

    // A text field takes the keyboard during this frame: the axes are reset at its end.
    behaviour.onUpdate = [&](TestBehaviour&) { input->SetTextFieldInput(true); };
    loop->PlayFrame(0.02);
    EXPECT_EQ(0.0f, input->GetAxis("Horizontal"));
    EXPECT_FALSE(input->GetKey(right));

    // The next frame, text input goes on: nothing is reset any more.
    behaviour.onUpdate = nullptr;
    input->SetKeyState(right, true);
    loop->PlayFrame(0.02);
    EXPECT_EQ(1.0f, input->GetAxisRaw("Horizontal"));
    EXPECT_TRUE(input->GetKey(right));
}

namespace PlayerCallbacksTestsDetail
{
class RecordingScriptCalls final : public PlayerScriptCalls
{
public:
    void DoSendMouseEvents(int32_t mode) override { calls.push_back("DoSendMouseEvents " + std::to_string(mode)); }
    void ExecuteTasks() override { calls.push_back("ExecuteTasks"); }
    void InvokeOnBeforeRender() override { calls.push_back("InvokeOnBeforeRender"); }
    std::vector<std::string> calls;
};

class MouseEventModules final : public PlayerFrameModules
{
public:
    bool UsesOnMouseEvents() override { return usesOnMouseEvents; }
    void UpdatePreloading() override { ++preloadingUpdates; }
    bool usesOnMouseEvents = false;
    int preloadingUpdates = 0;
};
}

TEST_F(PlayerCallbacksTests, ScriptCallsAndPreloadingGoThroughTheirSeamsOncePerFrame)
{
    struct Case
    {
        bool usesOnMouseEvents;
        bool playing;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, true, {"ExecuteTasks", "InvokeOnBeforeRender"}},
        {true, true, {"DoSendMouseEvents 1", "ExecuteTasks", "InvokeOnBeforeRender"}},
        {true, false, {"ExecuteTasks", "InvokeOnBeforeRender"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mouse events " << c.usesOnMouseEvents << ", playing " << c.playing);
        RecordingScriptCalls script;
        MouseEventModules modules;
        modules.usesOnMouseEvents = c.usesOnMouseEvents;
        PlayerScriptCalls* previousScript = SetPlayerScriptCalls(&script);
        PlayerFrameModules* previousModules = SetPlayerFrameModules(&modules);
        SetWorldPlayingForTests(c.playing);
        loop->PlayFrame(0.02);
        SetPlayerFrameModules(previousModules);
        SetPlayerScriptCalls(previousScript);
        EXPECT_EQ(c.calls, script.calls);
        EXPECT_EQ(1, modules.preloadingUpdates);
    }
}

TEST_F(PlayerCallbacksTests, TheFrameEndsWithAnEmptyGUIEventQueue)
{
    InputEventQueue* events = GetInputEventQueue();
    ASSERT_NE(nullptr, events);
    GuiEvent event(0);
    event.type = kGuiEventMouseUp;
    ASSERT_TRUE(events->Push(event));
    loop->PlayFrame(0.02);
    EXPECT_TRUE(events->IsEmpty());
}
