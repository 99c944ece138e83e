// The game clock on a virtual real-time clock: frame pattern after resets, stalls, time
// scale, fixed steps, loaded settings and the real-time source itself.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Clock.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/FrameServices.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace TimeManagerTestsDetail
{
const char* const kScaleError = "Time.timeScale is out of range. The value cannot be less than 0.0";

// Where the virtual clock starts: not 0, so that the clock's offset must not matter.
constexpr double kClockStart = 100.0;

class TimeManagerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        m_SavedClock = managed::InstallClock(&clock);
        m_Saved = GetManagerFromContext(kManagerTimeManager);
        time = Create();
        ASSERT_NE(nullptr, time);
        StoreManagerInContext(kManagerTimeManager, time);
    }
    void TearDown() override
    {
        Object::DestroyAndFree(time);
        StoreManagerInContext(kManagerTimeManager, m_Saved);
        managed::InstallClock(m_SavedClock);
    }

    // As the player makes its managers: produced, reset to defaults, checked, finished.
    static TimeManager* Create()
    {
        TimeManager* manager = static_cast<TimeManager*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &TimeManager::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        if (manager == nullptr)
            return nullptr;
        manager->ResetToDefaults();
        manager->CheckConsistency();
        manager->OnAfterLoad(kAfterLoadCreatedByCode);
        return manager;
    }

    // One frame: real time moves by dt, then the clock advances; returns the fixed steps run.
    int Frame(double dt)
    {
        clock.now += dt;
        time->Update();
        int steps = 0;
        while (time->StepFixedTime())
        {
            ++steps;
            if (steps > 100000)
                break;
        }
        return steps;
    }

    // Loads the four serialized settings in their stream order.
    void Load(float fixedTimestep, float maximumDeltaTime, float timeScale, float maximumParticleDeltaTime)
    {
        ASSERT_TRUE(KelvoTesting::LoadTimeSettings(*time, fixedTimestep, maximumDeltaTime, timeScale, maximumParticleDeltaTime));
    }

    managed::VirtualClock clock{kClockStart};
    TimeManager* time = nullptr;

private:
    Object* m_Saved = nullptr;
    managed::Clock* m_SavedClock = nullptr; // null for the system clock
};

TEST_F(TimeManagerTests, DefaultsAndTheStateAfterConstruction)
{
    EXPECT_FLOAT_EQ(0.02f, time->GetFixedDeltaTime());
    EXPECT_EQ(1.0f, time->GetTimeScale());
    EXPECT_EQ(0.33333334f, time->GetMaximumDeltaTime());
    EXPECT_EQ(0.03f, time->GetMaximumParticleDeltaTime());
    // Playing: the reset reports a 0.02 s frame before the first advance.
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_EQ(50.0f, time->GetInverseDeltaTime());
    EXPECT_EQ(0, time->GetFrameCount());
    EXPECT_EQ(0.0f, time->GetCurTime());
    EXPECT_EQ(time, GetTimeManager());
}

TEST_F(TimeManagerTests, FirstFrameOnlyCountsAndTheSecondAdvancesByTheFirstFrameStep)
{
    const struct
    {
        float scale;
        float expectedDelta;
    } cases[] = {{1.0f, 0.02f}, {0.5f, 0.01f}, {2.0f, 0.04f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        time->SetTimeScale(c.scale);
        time->ResetTime(true);
        Frame(0.5);
        EXPECT_EQ(1, time->GetFrameCount());
        EXPECT_EQ(1, time->GetRenderedFrameCount());
        EXPECT_EQ(0.0, time->GetDynamicTimes().time);
        // Real time runs even while the frame only counts.
        EXPECT_FLOAT_EQ(0.5f, time->GetDynamicTimes().unscaledDeltaTime);

        // The real step (1 s) does not matter: the second frame advances by 0.02 x scale.
        Frame(1.0);
        EXPECT_EQ(2, time->GetFrameCount());
        EXPECT_EQ(c.expectedDelta, time->GetDeltaTime());
        EXPECT_EQ(static_cast<double>(0.02f * c.scale), time->GetDynamicTimes().time);
        EXPECT_EQ(c.scale != 0.0f ? 1.0f / c.expectedDelta : 1.0f, time->GetInverseDeltaTime());
        // The first smoothing step takes the delta whole.
        EXPECT_EQ(time->GetDeltaTime(), time->GetSmoothDeltaTime());
    }
}

TEST_F(TimeManagerTests, LaterFramesFollowRealTimeAndTheFirstFrameReports50PerSecond)
{
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_EQ(50.0f, time->GetInverseDeltaTime());
    Frame(0.05);
    EXPECT_FLOAT_EQ(0.05f, time->GetDeltaTime());
    // The first-frame step is the float 0.02.
    EXPECT_NEAR(0.07, time->GetDynamicTimes().time, 1e-8);
    EXPECT_EQ(static_cast<double>(0.02f), time->GetDynamicTimes().lastTime);
}

TEST_F(TimeManagerTests, AStallAdvancesByTheMaximumTimestepOnly)
{
    const float scales[] = {1.0f, 0.5f, 3.0f};
    for (float scale : scales)
    {
        SCOPED_TRACE(scale);
        time->SetTimeScale(scale);
        time->ResetTime(true);
        Frame(0.02);
        Frame(0.02);
        const double before = time->GetDynamicTimes().time;
        Frame(5.0);
        EXPECT_EQ(static_cast<double>(0.33333334f * scale), time->GetDynamicTimes().time - before);
        // The dropped time is not caught up: the next frame follows real time again.
        Frame(0.03);
        EXPECT_NEAR(0.03 * scale, time->GetDeltaTime(), 1e-6);
    }
}

TEST_F(TimeManagerTests, AtScaleOneTimeTracksRealTimeWithoutDrift)
{
    Frame(0.0);
    Frame(0.0);
    const double offset = clock.now - time->GetDynamicTimes().time;
    // Irregular steps that do not add up exactly in floating point.
    const double steps[] = {0.016666666666666666, 0.017, 0.0151, 0.0333333, 0.001};
    for (int i = 0; i < 20000; ++i)
    {
        Frame(steps[i % 5]);
        ASSERT_EQ(clock.now - offset, time->GetDynamicTimes().time) << "frame " << i;
    }
}

TEST_F(TimeManagerTests, ATinyRealStepStillMovesTimeAndNeverDividesByZero)
{
    Frame(0.0);
    Frame(0.0);
    const double before = time->GetDynamicTimes().time;
    Frame(0.0);
    EXPECT_EQ(static_cast<double>(1e-5f), time->GetDynamicTimes().time - before);
    EXPECT_EQ(1.0f, time->GetInverseDeltaTime());
}

TEST_F(TimeManagerTests, ScaleZeroFreezesTimeAndStopsFixedStepsAfterTheFirst)
{
    time->SetTimeScale(0.0f);
    time->ResetTime(true);
    // Frame 1 counts only; the first fixed step after a reset always runs, at fixed time 0.
    clock.now += 0.1;
    time->Update();
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(0.0, time->GetFixedTimes().time);
    EXPECT_TRUE(time->IsUsingFixedTimeStep());
    const FrameTimes fixedAfterFirst = time->GetFixedTimes();
    EXPECT_FALSE(time->StepFixedTime());
    EXPECT_FALSE(time->IsUsingFixedTimeStep());
    for (int i = 0; i < 10; ++i)
    {
        const double realBefore = time->GetDynamicTimes().unscaledTime;
        EXPECT_EQ(0, Frame(0.5));
        EXPECT_EQ(0.0, time->GetDynamicTimes().time);
        EXPECT_EQ(0.0f, time->GetDeltaTime());
        EXPECT_EQ(1.0f, time->GetInverseDeltaTime());
        // Unscaled time keeps running; the fixed clock's unscaled values stay.
        EXPECT_NEAR(0.5, time->GetDynamicTimes().unscaledTime - realBefore, 1e-9);
        EXPECT_EQ(fixedAfterFirst.unscaledTime, time->GetFixedTimes().unscaledTime);
        EXPECT_EQ(fixedAfterFirst.unscaledDeltaTime, time->GetFixedTimes().unscaledDeltaTime);
    }
}

TEST_F(TimeManagerTests, FixedStepsFillTheFrameAndSwitchTheActiveClock)
{
    EXPECT_TRUE(time->IsFixedStepDue()); // before the first step
    // Frame 1 counts only; the first step still runs at fixed time 0.
    EXPECT_EQ(1, Frame(0.02));
    EXPECT_EQ(0.0, time->GetFixedTimes().time);
    // Frame 2 advances 0.02: one step to 0.02.
    EXPECT_EQ(1, Frame(0.5));
    EXPECT_NEAR(0.02, time->GetFixedTimes().time, 1e-8);
    // 0.1 s: five more steps.
    EXPECT_EQ(5, Frame(0.1));
    EXPECT_NEAR(0.12, time->GetFixedTimes().time, 1e-8);
    // A stall is capped, and so is the number of steps (0.3333 / 0.02).
    EXPECT_EQ(16, Frame(10.0));

    // Inside a step the readers see the fixed clock; after the loop the frame clock.
    clock.now += 0.02;
    time->Update();
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(time->GetFixedTimes().time, time->GetActiveTimes().time);
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_FLOAT_EQ(time->GetFixedTimes().time, time->GetFixedTime());
    while (time->StepFixedTime())
    {
    }
    EXPECT_EQ(time->GetDynamicTimes().time, time->GetActiveTimes().time);
    EXPECT_FALSE(time->IsFixedStepDue());
}

TEST_F(TimeManagerTests, FixedUnscaledTimeIsTheRealTimeTheStepWasReached)
{
    time->SetTimeScale(0.5f);
    Frame(0.0);
    Frame(0.0); // time 0.01
    EXPECT_EQ(3, Frame(0.1)); // time about 0.06: fixed steps to 0.02, 0.04 and 0.06
    // The last step's fixed time was reached (time - fixed time) / 0.5 s of real time before
    // the frame, and each 0.02 step took 0.04 s of real time.
    const FrameTimes& dynamic = time->GetDynamicTimes();
    const FrameTimes& fixed = time->GetFixedTimes();
    EXPECT_NEAR(dynamic.unscaledTime + (fixed.time - dynamic.time) / 0.5, fixed.unscaledTime, 1e-12);
    EXPECT_NEAR(0.04, fixed.unscaledDeltaTime, 1e-6);
    EXPECT_LE(fixed.unscaledTime, dynamic.unscaledTime);
}

TEST_F(TimeManagerTests, TimeScaleRefusesNegativeAndNonFiniteValues)
{
    const struct
    {
        float value;
        bool accepted;
    } cases[] = {
        {-0.5f, false},
        {-std::numeric_limits<float>::min(), false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
        {-std::numeric_limits<float>::infinity(), false},
        {0.0f, true},
        {-0.0f, true},
        {0.25f, true},
        {100.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        time->SetTimeScale(0.75f);
        LogCapture log;
        time->SetTimeScale(c.value);
        if (c.accepted)
        {
            EXPECT_EQ(c.value, time->GetTimeScale());
            EXPECT_TRUE(log.Messages().empty());
        }
        else
        {
            EXPECT_EQ(0.75f, time->GetTimeScale());
            EXPECT_EQ(std::vector<std::string>{kScaleError}, log.Messages());
            EXPECT_EQ(std::vector<LogType>{kLogTypeError}, log.Types());
        }
    }
}

TEST_F(TimeManagerTests, LoadedSettingsAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        float in[4]; // fixed, maximum, scale, particle
        float out[4];
        bool scaleError;
    } cases[] = {
        {"as saved", {0.01f, 0.1f, 0.5f, 0.05f}, {0.01f, 0.1f, 0.5f, 0.05f}, false},
        {"fixed 0", {0.0f, 0.0f, 1.0f, 0.03f}, {0.0001f, 0.0001f, 1.0f, 0.03f}, false},
        {"fixed negative", {-1.0f, 0.3f, 1.0f, 0.03f}, {0.0001f, 0.3f, 1.0f, 0.03f}, false},
        {"fixed too long", {50.0f, 0.3f, 1.0f, 0.03f}, {10.0f, 10.0f, 1.0f, 10.0f}, false},
        {"maxima below fixed", {0.1f, 0.05f, 1.0f, 0.01f}, {0.1f, 0.1f, 1.0f, 0.1f}, false},
        {"fixed NaN", {nan, 0.3f, 1.0f, 0.03f}, {0.0001f, 0.3f, 1.0f, 0.03f}, false},
        {"maximum NaN", {0.02f, nan, 1.0f, nan}, {0.02f, 0.02f, 1.0f, 0.02f}, false},
        {"scale negative", {0.02f, 0.3f, -2.0f, 0.03f}, {0.02f, 0.3f, 1.0f, 0.03f}, true},
        {"scale NaN", {0.02f, 0.3f, nan, 0.03f}, {0.02f, 0.3f, 1.0f, 0.03f}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Load(c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_EQ(c.out[0], time->GetFixedDeltaTime());
        EXPECT_EQ(c.out[1], time->GetMaximumDeltaTime());
        EXPECT_EQ(c.out[2], time->GetTimeScale());
        EXPECT_EQ(c.out[3], time->GetMaximumParticleDeltaTime());
        EXPECT_EQ(c.out[0], time->GetFixedTimes().smoothDeltaTime);
        EXPECT_EQ(1.0f / c.out[0], time->GetFixedTimes().inverseDeltaTime);
        EXPECT_EQ(c.scaleError ? 1 : 0, log.CountContaining(kScaleError));
    }
}

TEST_F(TimeManagerTests, SettingsAreWrittenInTheirStreamOrder)
{
    Load(0.01f, 0.2f, 0.5f, 0.04f);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(*time, bytes, kNoTransferFlags));
    ASSERT_EQ(16u, bytes.size());
    float values[4];
    std::memcpy(values, bytes.data(), sizeof(values));
    EXPECT_EQ(0.01f, values[0]);
    EXPECT_EQ(0.2f, values[1]);
    EXPECT_EQ(0.5f, values[2]);
    EXPECT_EQ(0.04f, values[3]);

    // The type tree names the fields in the same order.
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeTransfer transfer(tree, kNoTransferFlags, time, static_cast<int32_t>(sizeof(TimeManager)));
        time->TransferTypeTree(transfer);
    }
    const std::vector<std::string> expected = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep"};
    std::vector<std::string> names;
    ASSERT_FALSE(tree.Root().IsNull());
    EXPECT_STREQ("TimeManager", tree.Root().Type());
    for (TypeTreeIterator field = tree.Root().Children(); !field.IsNull(); field = field.Next())
        names.push_back(field.Name());
    EXPECT_EQ(expected, names);
}

TEST_F(TimeManagerTests, LevelLoadRestartsTheLevelTimeWithTheResetPattern)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.5);
    const double before = time->GetDynamicTimes().time;
    time->NotifyLevelLoaded();
    EXPECT_EQ(0.0f, time->GetTimeSinceLevelLoad());
    Frame(2.0); // counts only
    EXPECT_EQ(before, time->GetDynamicTimes().time);
    Frame(2.0); // 0.02
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_FLOAT_EQ(0.02f, time->GetTimeSinceLevelLoad());
    // The clock itself kept running.
    EXPECT_NEAR(before + 0.02, time->GetDynamicTimes().time, 1e-9);
}

TEST_F(TimeManagerTests, APauseChangeAdvancesByTheFirstFrameStep)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.1);
    time->SetFirstFrameAfterPause();
    Frame(0.25); // paused for a while, below the maximum step
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    Frame(0.05);
    EXPECT_FLOAT_EQ(0.05f, time->GetDeltaTime());
}

TEST_F(TimeManagerTests, RealtimeSinceStartupCountsFromTheLastReset)
{
    clock.now += 3.0;
    EXPECT_EQ(3.0, time->GetRealtimeSinceStartup());
    time->ResetTime(true);
    EXPECT_EQ(0.0, time->GetRealtimeSinceStartup());
    clock.now += 0.25;
    EXPECT_EQ(0.25, time->GetRealtimeSinceStartup());
}

struct ResetObservation
{
    int calls = 0;
    int frameCount = -1;
    double realtime = -1.0;
};

void ObserveReset(const void* userData)
{
    ResetObservation* seen = static_cast<ResetObservation*>(const_cast<void*>(userData));
    ++seen->calls;
    seen->frameCount = GetTimeManager()->GetFrameCount();
    seen->realtime = GetTimeManager()->GetRealtimeSinceStartup();
}

TEST_F(TimeManagerTests, TimeResetCallbacksRunAtTheEndOfTheReset)
{
    Frame(1.0);
    Frame(1.0);
    ResetObservation seen;
    ASSERT_TRUE(GetGlobalCallbacks().didResetTime.Register(&ObserveReset, &seen));
    clock.now += 7.0;
    time->ResetTime(true);
    GetGlobalCallbacks().didResetTime.Unregister(&ObserveReset, &seen);
    EXPECT_EQ(1, seen.calls);
    // Everything was reset before the callbacks ran.
    EXPECT_EQ(0, seen.frameCount);
    EXPECT_EQ(0.0, seen.realtime);
}

TEST_F(TimeManagerTests, NotPlayingResetLeavesNoFrameStep)
{
    time->ResetTime(false);
    EXPECT_EQ(0.0f, time->GetDeltaTime());
    EXPECT_EQ(0.0f, time->GetInverseDeltaTime());
}
}
