// Delayed calls played through frames of the time manager on a virtual clock: order, the
// passes that may run a call, repeats, dead objects, cancellation and clearing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/FrameServices.h"
#include "Runtime/Testing/GameObjectWorld.h"

namespace CallDelayedTestsDetail
{
using KelvoTesting::GameObjectWorld;

// What the callbacks saw, in order.
std::vector<std::string> g_Calls;
// Run by the recording callback after recording (may queue, cancel, destroy ...).
std::function<void(const char*)> g_OnCall;
int g_Cleanups = 0;
int32_t g_Result = 1;

int32_t Record(Object*, void* userData)
{
    const char* name = static_cast<const char*>(userData);
    g_Calls.push_back(name);
    std::function<void(const char*)> onCall = g_OnCall;
    if (onCall)
        onCall(name);
    return g_Result;
}

int32_t RecordOther(Object* object, void* userData)
{
    return Record(object, userData);
}

void CountCleanup(void*)
{
    ++g_Cleanups;
}

// The scripting layer's Invoke form: the method name copied as user data, freed by the
// cleanup.
void FreeName(void* userData)
{
    ++g_Cleanups;
    KELVO_FREE(kMemString, userData);
}

char* CopyName(const char* name)
{
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KELVO_MALLOC(kMemString, length));
    std::memcpy(copy, name, length);
    return copy;
}

int32_t MatchName(void* userData, void* matcherData)
{
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(matcherData)) == 0 ? 1 : 0;
}

class CallDelayedTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Start-up installed the engine's destruction: tests replace it and put it back.
        previousDestroy = SetDelayedDestroyFunction(nullptr);
        world = std::make_unique<GameObjectWorld>();
        ASSERT_TRUE(frame.Install());
        target = &world->CreateGameObject("Target");
        g_Calls.clear();
        g_OnCall = nullptr;
        g_Cleanups = 0;
        g_Result = 1;
        // Frame 1 counts only, frame 2 advances 0.02: start from a running clock.
        Frame(0.02);
        Frame(0.02);
    }
    void TearDown() override
    {
        g_OnCall = nullptr;
        frame.Uninstall();
        world.reset();
        SetDelayedDestroyFunction(previousDestroy);
        g_Calls.clear();
    }

    // A frame as the player loop runs the passes.
    void Frame(double dt)
    {
        clock.now += dt;
        time->Update();
        calls->Update(kCallAtStartupFrame);
        while (time->StepFixedTime())
            calls->Update(kCallInFixedStep);
        calls->Update(kCallInFrame);
        calls->Update(kCallInFrame);
        calls->Update(kCallAtEndOfFrame);
    }

    int32_t TargetID() const { return target->GetInstanceID(); }
    void Queue(const char* name, int32_t mode, float delay, float repeat = 0.0f)
    {
        calls->CallDelayed(&Record, TargetID(), const_cast<char*>(name), &CountCleanup, mode, delay, repeat);
    }

    KelvoTesting::FrameServices frame;
    KelvoTesting::VirtualClock& clock = frame.clock;
    TimeManager*& time = frame.time;
    DelayedCallManager*& calls = frame.calls;
    std::unique_ptr<GameObjectWorld> world;
    DelayedDestroyFunction previousDestroy = nullptr;
    GameObject* target = nullptr;
};

typedef std::vector<std::string> Lines;

TEST_F(CallDelayedTests, TheManagerSitsInItsSlot)
{
    EXPECT_EQ(calls, GetDelayedCallManager());
    EXPECT_STREQ("DelayedCallManager", calls->GetName());
}

TEST_F(CallDelayedTests, EqualTimesRunInQueueOrderAndEarlierTimesFirst)
{
    Queue("b", kCallInFrame, 0.05f);
    Queue("c", kCallInFrame, 0.05f);
    Queue("a", kCallInFrame, 0.01f);
    Queue("d", kCallInFrame, 0.05f);
    Frame(0.1);
    EXPECT_EQ((Lines{"a", "b", "c", "d"}), g_Calls);
    // Single calls whose callback returns 1 have their user data cleaned up.
    EXPECT_EQ(4, g_Cleanups);
    EXPECT_EQ(0u, calls->GetPendingCallCount());
}

TEST_F(CallDelayedTests, ACallIsNotRunBeforeItsTime)
{
    Queue("later", kCallInFrame, 0.5f);
    Frame(0.1);
    Frame(0.1);
    EXPECT_TRUE(g_Calls.empty());
    Frame(0.31);
    EXPECT_EQ((Lines{"later"}), g_Calls);
}

TEST_F(CallDelayedTests, ACallQueuedFromACallbackWaitsForTheNextUpdate)
{
    g_OnCall = [&](const char* name) {
        if (std::strcmp(name, "first") == 0)
            Queue("second", kCallInFrame, 0.0f);
    };
    Queue("first", kCallInFrame, 0.0f);
    clock.now += 0.02;
    time->Update();
    calls->Update(kCallInFrame);
    EXPECT_EQ((Lines{"first"}), g_Calls);
    // The next pass with a matching mask, in the same frame.
    calls->Update(kCallInFrame);
    EXPECT_EQ((Lines{"first", "second"}), g_Calls);
}

TEST_F(CallDelayedTests, ANextFrameCallRunsInTheFollowingFramesFirstFramePass)
{
    // Queued during frame N (after its frame passes began): mode 10, delay 0.
    clock.now += 0.02;
    time->Update();
    calls->Update(kCallInFrame);
    Queue("yield", kCallInFrame | kCallNotBeforeNextFrame, 0.0f);
    calls->Update(kCallInFrame);
    calls->Update(kCallAtEndOfFrame);
    EXPECT_TRUE(g_Calls.empty());
    // Frame N + 1.
    clock.now += 0.02;
    time->Update();
    calls->Update(kCallAtStartupFrame);
    EXPECT_TRUE(g_Calls.empty());
    calls->Update(kCallInFrame);
    EXPECT_EQ((Lines{"yield"}), g_Calls);
}

TEST_F(CallDelayedTests, ARepeatingCallCatchesUpOnMissedIntervals)
{
    g_Result = 0;
    Queue("tick", kCallInFixedStep | kCallInFrame, 0.1f, 0.1f);
    // 0.35 s of real time: the clock advances by the maximum step (0.3333).
    clock.now += 0.35;
    time->Update();
    calls->Update(kCallInFrame);
    EXPECT_EQ((Lines{"tick", "tick", "tick"}), g_Calls);
    EXPECT_EQ(1u, calls->GetPendingCallCount());
    EXPECT_TRUE(calls->HasPendingCall(TargetID(), &Record));
    // Repeats keep their user data.
    EXPECT_EQ(0, g_Cleanups);
}

TEST_F(CallDelayedTests, ARepeatingNextFrameCallRunsOncePerFrame)
{
    Queue("tick", kCallInFrame | kCallNotBeforeNextFrame, 0.0f, 0.01f);
    Frame(0.1);
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(3u, g_Calls.size());
}

TEST_F(CallDelayedTests, ANonAdvancingRepeatRateMakesASingleCall)
{
    const float rates[] = {0.0f, -0.1f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), 1e-30f};
    for (float rate : rates)
    {
        SCOPED_TRACE(rate);
        g_Calls.clear();
        g_Cleanups = 0;
        Queue("once", kCallInFrame, 0.0f, rate);
        // Would loop forever within one update if the record stayed due.
        Frame(0.05);
        Frame(0.05);
        EXPECT_EQ((Lines{"once"}), g_Calls);
        EXPECT_EQ(1, g_Cleanups);
        EXPECT_EQ(0u, calls->GetPendingCallCount());
    }
}

TEST_F(CallDelayedTests, ANaNDelayNeverComesDue)
{
    Queue("never", kCallInFrame, std::numeric_limits<float>::quiet_NaN());
    Queue("soon", kCallInFrame, 0.0f);
    Frame(0.3);
    Frame(0.3);
    EXPECT_EQ((Lines{"soon"}), g_Calls);
    EXPECT_EQ(1u, calls->GetPendingCallCount());
}

TEST_F(CallDelayedTests, PassesRunOnlyTheirKinds)
{
    const struct
    {
        int32_t mode;
        int32_t mask;
        bool runs;
    } cases[] = {
        {kCallAtStartupFrame, kCallInFrame, false},
        {kCallAtStartupFrame, kCallAtStartupFrame, true},
        {kCallInFrame, kCallInFixedStep, false},
        {kCallInFixedStep, kCallInFixedStep, true},
        {kCallAtEndOfFrame, kCallInFrame, false},
        {kCallAtEndOfFrame, kCallAtEndOfFrame, true},
        {kCallAfterSceneLoad, kCallInFrame | kCallAtStartupFrame | kCallAtEndOfFrame, false},
        {kCallAfterSceneLoad, kCallAfterSceneLoad, true},
        {kCallInFixedStep | kCallInFrame | kCallAtStartupFrame, kCallAtStartupFrame, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " mask " << c.mask);
        g_Calls.clear();
        Queue("call", c.mode, -10.0f);
        calls->Update(c.mask);
        EXPECT_EQ(c.runs ? 1u : 0u, g_Calls.size());
        calls->CancelCalls(TargetID(), &Record);
    }
}

TEST_F(CallDelayedTests, DueTimesCountOnTheClockTheModeNames)
{
    // Fixed clock behind the frame clock: a fixed-and-frame call counts from the fixed time.
    clock.now += 0.03;
    time->Update(); // frame time 0.05, fixed time still 0.02 before the loop
    ASSERT_LT(time->GetFixedTimes().time, time->GetDynamicTimes().time);
    // Due at 0.04 (fixed base) and 0.07 (frame base); the frame time is 0.05.
    Queue("both", kCallInFixedStep | kCallInFrame, 0.02f);
    Queue("frame", kCallInFrame, 0.02f);
    calls->Update(kCallInFrame);
    EXPECT_EQ((Lines{"both"}), g_Calls);
}

TEST_F(CallDelayedTests, ADestroyedObjectsCallIsDroppedAndItsNameCopyFreed)
{
    GameObject& doomed = world->CreateGameObject("Doomed");
    calls->CallDelayed(&Record, doomed.GetInstanceID(), CopyName("Fire"), &FreeName, kCallInFixedStep | kCallInFrame, 0.1f, 0.0f);
    calls->CallDelayed(&Record, 0, CopyName("NoObject"), &FreeName, kCallInFrame, 0.0f, 0.0f);
    world->DestroyGameObject(doomed);
    Frame(0.2);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(2, g_Cleanups);
    EXPECT_EQ(0u, calls->GetPendingCallCount());
}

TEST_F(CallDelayedTests, CancellingTheRecordVisitedNextFromACallbackIsSafe)
{
    g_OnCall = [&](const char* name) {
        if (std::strcmp(name, "a") == 0)
            calls->CancelCalls(TargetID(), &Record, &MatchName, const_cast<char*>("b"));
        if (std::strcmp(name, "c") == 0)
            calls->CancelCalls(TargetID(), &Record); // everything, its own repeat included
    };
    Queue("a", kCallInFrame, 0.0f);
    Queue("b", kCallInFrame, 0.0f);
    Queue("c", kCallInFrame, 0.0f, 0.001f);
    Queue("d", kCallInFrame, 0.0f);
    Frame(0.05);
    EXPECT_EQ((Lines{"a", "c"}), g_Calls);
    EXPECT_EQ(0u, calls->GetPendingCallCount());
    // a ran (cleanup), b cancelled, c's repeat and d cancelled.
    EXPECT_EQ(4, g_Cleanups);
}

TEST_F(CallDelayedTests, CancellingWithAMatcherAndEitherCallback)
{
    calls->CallDelayed(&Record, TargetID(), const_cast<char*>("x"), &CountCleanup, kCallInFrame, 1.0f, 0.0f);
    calls->CallDelayed(&Record, TargetID(), const_cast<char*>("y"), &CountCleanup, kCallInFrame, 1.0f, 0.0f);
    calls->CallDelayed(&RecordOther, TargetID(), const_cast<char*>("z"), &CountCleanup, kCallInFrame, 1.0f, 0.0f);
    calls->CallDelayed(&Record, TargetID() + 2, const_cast<char*>("x"), &CountCleanup, kCallInFrame, 1.0f, 0.0f);
    EXPECT_TRUE(calls->HasPendingCall(TargetID(), &Record, &MatchName, const_cast<char*>("x")));
    EXPECT_FALSE(calls->HasPendingCall(TargetID(), &Record, &MatchName, const_cast<char*>("z")));

    calls->CancelCalls(TargetID(), &Record, &MatchName, const_cast<char*>("x"));
    EXPECT_FALSE(calls->HasPendingCall(TargetID(), &Record, &MatchName, const_cast<char*>("x")));
    EXPECT_TRUE(calls->HasPendingCall(TargetID() + 2, &Record, &MatchName, const_cast<char*>("x")));
    EXPECT_EQ(1, g_Cleanups);

    calls->CancelCallsOfEither(TargetID(), &Record, &RecordOther);
    EXPECT_EQ(3, g_Cleanups);
    EXPECT_EQ(1u, calls->GetPendingCallCount());
}

TEST_F(CallDelayedTests, ACallbackResultOtherThanOneKeepsTheUserData)
{
    g_Result = 0;
    Queue("kept", kCallInFrame, 0.0f);
    Frame(0.05);
    EXPECT_EQ((Lines{"kept"}), g_Calls);
    EXPECT_EQ(0, g_Cleanups);
}

TEST_F(CallDelayedTests, ClearingMakesOnClearCallsAndRunsEveryCleanup)
{
    GameObject& gone = world->CreateGameObject("Gone");
    Queue("onClear", kCallInFrame | kCallOnClear, 100.0f);
    Queue("dropped", kCallInFrame, 100.0f);
    calls->CallDelayed(&Record, gone.GetInstanceID(), const_cast<char*>("deadOnClear"), &CountCleanup, kCallInFrame | kCallOnClear, 100.0f, 0.0f);
    world->DestroyGameObject(gone);
    // Destroying the manager clears it.
    Object::DestroyAndFree(calls);
    calls = nullptr;
    EXPECT_EQ((Lines{"onClear"}), g_Calls);
    EXPECT_EQ(3, g_Cleanups);
    EXPECT_EQ(nullptr, GetDelayedCallManager());
}

std::vector<int32_t> g_Destroyed;
void RecordDestroy(Object* object)
{
    g_Destroyed.push_back(object->GetInstanceID());
}

TEST_F(CallDelayedTests, DestroyAfterDelayRunsInTheFirstPassThatFindsItDue)
{
    g_Destroyed.clear();
    SetDelayedDestroyFunction(&RecordDestroy);
    DestroyObjectAfterDelay(target, 0.1f);
    DestroyObjectAfterDelay(nullptr, 0.0f);
    Frame(0.05);
    EXPECT_TRUE(g_Destroyed.empty());
    Frame(0.06);
    EXPECT_EQ(std::vector<int32_t>{TargetID()}, g_Destroyed);
    EXPECT_EQ(0u, calls->GetPendingCallCount());

    // Pending at clearing time: still destroyed.
    g_Destroyed.clear();
    DestroyObjectAfterDelay(target, 50.0f);
    calls->DropAll();
    EXPECT_EQ(std::vector<int32_t>{TargetID()}, g_Destroyed);
}

TEST_F(CallDelayedTests, DestroyAfterDelayDestroysThroughTheDefaultService)
{
    Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &TimeManager::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
    ASSERT_NE(nullptr, object);
    const int32_t id = object->GetInstanceID();
    DestroyObjectAfterDelay(object, 0.0f);
    Frame(0.02);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
}
}
