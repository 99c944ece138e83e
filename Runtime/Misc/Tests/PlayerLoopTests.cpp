// The player loop's order from its one table, the frame that runs the update slots in that
// order (the FixedUpdate phase once per fixed step the time manager lets run), and the test
// harness that plays frames through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopSystemTypes.h"
#include "Runtime/Testing/FrameServices.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/PlayerLoopHarness.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace PlayerLoopTestsDetail
{
using KelvoTesting::FrameServices;
using KelvoTesting::PlayerLoopHarness;
using KelvoTesting::TestBehaviour;

std::vector<int32_t> g_Ran;
int g_Recursions = 0;

template<int32_t K>
void RecordSystem()
{
    g_Ran.push_back(K);
}

template<int32_t... K>
constexpr std::array<PlayerLoopUpdateFunction, sizeof...(K)> MakeRecorders(std::integer_sequence<int32_t, K...>)
{
    return {&RecordSystem<K>...};
}

// One recorder per system: each notes its own index.
constexpr std::array<PlayerLoopUpdateFunction, kPlayerLoopSystemCount> kRecorders =
    MakeRecorders(std::make_integer_sequence<int32_t, kPlayerLoopSystemCount>());

void RunFrameFromInside()
{
    ++g_Recursions;
    PlayerLoop();
}

// The indices from..to-1, `times` times over.
void AppendRange(std::vector<int32_t>& out, int32_t from, int32_t to, int times = 1)
{
    for (int t = 0; t < times; ++t)
    {
        for (int32_t k = from; k < to; ++k)
            out.push_back(k);
    }
}

// Every slot holds its recorder while it lives; the previous slots come back afterwards.
class PlayerLoopTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frame.Install());
        for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        {
            saved[k] = GetPlayerLoopUpdateFunction(k);
            SetPlayerLoopUpdateFunction(k, kRecorders[k]);
        }
        // The recorder of the time slot stands in for the time manager's update.
        SetPlayerLoopUpdateFunction(kPlayerUpdateTime, &UpdateTimeAndRecord);
        g_Ran.clear();
        g_Recursions = 0;
    }
    void TearDown() override
    {
        for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
            SetPlayerLoopUpdateFunction(k, saved[k]);
        frame.Uninstall();
        g_Ran.clear();
    }

    static void UpdateTimeAndRecord()
    {
        GetTimeManager()->Update();
        RecordSystem<kPlayerUpdateTime>();
    }

    // One frame after the clock moved dt: the systems that ran and the fixed passes.
    std::vector<int32_t> Frame(double dt, int32_t* fixedPasses = nullptr)
    {
        frame.clock.now += dt;
        g_Ran.clear();
        PlayerLoop();
        const int32_t passes = GetFixedUpdatePassCount();
        if (fixedPasses != nullptr)
            *fixedPasses = passes;
        return g_Ran;
    }

    FrameServices frame;
    std::array<PlayerLoopUpdateFunction, kPlayerLoopSystemCount> saved{};
};
}

using namespace PlayerLoopTestsDetail;

TEST(PlayerLoopOrder, PhasesAreDerivedFromTheOneTable)
{
    struct Case
    {
        const char* name;
        int32_t first;
        int32_t count;
        bool fixed;
    };
    const Case cases[] = {
        {"Initialization", 0, 5, false},
        {"EarlyUpdate", 5, 32, false},
        {"FixedUpdate", 37, 12, true},
        {"PreUpdate", 49, 9, false},
        {"Update", 58, 4, false},
        {"PreLateUpdate", 62, 10, false},
        {"PostLateUpdate", 72, 40, false},
    };
    ASSERT_EQ(std::size(cases), kPlayerLoopPhases.size());
    ASSERT_EQ(112, kPlayerLoopSystemCount);
    for (size_t p = 0; p < kPlayerLoopPhases.size(); ++p)
    {
        SCOPED_TRACE(cases[p].name);
        const PlayerLoopPhase& phase = kPlayerLoopPhases[p];
        EXPECT_EQ(cases[p].name, phase.name);
        EXPECT_EQ(cases[p].first, phase.firstSystem);
        EXPECT_EQ(cases[p].count, phase.systemCount);
        EXPECT_EQ(cases[p].fixed, phase.repeatsPerFixedStep);
        // Every system of the phase carries the phase's name.
        for (int32_t k = phase.firstSystem; k < phase.firstSystem + phase.systemCount; ++k)
            EXPECT_EQ(0u, std::string(GetPlayerLoopSystemTypeName(k)).find(std::string(phase.name) + "/")) << k;
    }
}

TEST(PlayerLoopOrder, ASystemsIndexNamesItsTableEntry)
{
    static_assert(PlayerLoopSystemIndex("Initialization/PlayerUpdateTime") == 0);
    static_assert(PlayerLoopSystemIndex("PostLateUpdate/ProfilerEndFrame") == kPlayerLoopSystemCount - 1);
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        EXPECT_STREQ(kPlayerLoopSystems[k], GetPlayerLoopSystemTypeName(k)) << k;
}

TEST_F(PlayerLoopTests, AFrameRunsEverySlotInTableOrderAndFixedUpdatePerFixedStep)
{
    // Fixed timestep 0.02 (the default). Frame 1 only counts but runs the first fixed step;
    // frame 2 advances 0.02 (one step due); then 0.05 s of real time holds two whole steps.
    struct Case
    {
        double dt;
        int32_t fixedPasses;
    };
    const Case cases[] = {{0.1, 1}, {0.1, 1}, {0.05, 2}, {0.005, 0}, {0.015, 1}};
    const PlayerLoopPhase& fixed = kPlayerLoopPhases[2];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "frame of " << c.dt << " s");
        int32_t passes = -1;
        const std::vector<int32_t> ran = Frame(c.dt, &passes);
        std::vector<int32_t> expected;
        AppendRange(expected, 0, fixed.firstSystem);
        AppendRange(expected, fixed.firstSystem, fixed.firstSystem + fixed.systemCount, c.fixedPasses);
        AppendRange(expected, fixed.firstSystem + fixed.systemCount, kPlayerLoopSystemCount);
        EXPECT_EQ(c.fixedPasses, passes);
        EXPECT_EQ(expected, ran);
    }
}

TEST_F(PlayerLoopTests, AnEmptySlotIsSkippedAndASlotFilledDuringAFrameRunsInThatFrame)
{
    SetPlayerLoopUpdateFunction(5, nullptr);
    // System 60 fills system 61 (cleared before) when it runs.
    SetPlayerLoopUpdateFunction(61, nullptr);
    SetPlayerLoopUpdateFunction(60, [] {
        RecordSystem<60>();
        SetPlayerLoopUpdateFunction(61, kRecorders[61]);
    });
    const std::vector<int32_t> ran = Frame(0.1);
    EXPECT_EQ(0, std::count(ran.begin(), ran.end(), 5));
    ASSERT_EQ(1, std::count(ran.begin(), ran.end(), 61));
    EXPECT_EQ(1, std::find(ran.begin(), ran.end(), 61) - std::find(ran.begin(), ran.end(), 60));
}

TEST_F(PlayerLoopTests, ACallFromInsideAFrameLogsTheRecursionAndRunsNothing)
{
    SetPlayerLoopUpdateFunction(58, &RunFrameFromInside);
    LogCapture log;
    std::vector<int32_t> ran = Frame(0.1);
    EXPECT_EQ(1, g_Recursions);
    EXPECT_EQ((std::vector<std::string>{"An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                                        "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                                        "troubleshoot it."}),
        log.Messages());
    // Every other system ran once (one fixed pass; the inner call ran none), and the next
    // frame runs normally.
    EXPECT_EQ(static_cast<size_t>(kPlayerLoopSystemCount - 1), ran.size());
    SetPlayerLoopUpdateFunction(58, kRecorders[58]);
    ran = Frame(0.1);
    EXPECT_EQ(static_cast<size_t>(kPlayerLoopSystemCount), ran.size());
}

TEST_F(PlayerLoopTests, WithoutATimeManagerTheFixedPhaseDoesNotRun)
{
    SetPlayerLoopUpdateFunction(kPlayerUpdateTime, kRecorders[kPlayerUpdateTime]);
    Object* time = frame.time;
    StoreManagerInContext(kManagerTimeManager, nullptr);
    int32_t passes = -1;
    const std::vector<int32_t> ran = Frame(0.1, &passes);
    StoreManagerInContext(kManagerTimeManager, time);
    EXPECT_EQ(0, passes);
    EXPECT_EQ(static_cast<size_t>(kPlayerLoopSystemCount - 12), ran.size());
}

namespace PlayerLoopTestsDetail
{
// Fixed steps as the harness plays them against a time manager of its own, driven by hand on
// the same clock readings: the frame and the fixed time of every fixed step.
struct FixedStepSeen
{
    int frame;
    double fixedTime;
    bool operator==(const FixedStepSeen&) const = default;
};

std::vector<FixedStepSeen> ReferenceSteps(double fixedTimeStep, double frameTime, int frames)
{
    FrameServices reference;
    EXPECT_TRUE(reference.Install());
    EXPECT_TRUE(KelvoTesting::LoadTimeSettings(*reference.time, static_cast<float>(fixedTimeStep), 1.0f / 3.0f));
    reference.time->ResetTime(true);
    std::vector<FixedStepSeen> seen;
    for (int f = 1; f <= frames; ++f)
    {
        reference.clock.now += frameTime;
        reference.time->Update();
        while (reference.time->StepFixedTime())
            seen.push_back({f, reference.time->GetFixedTimes().time});
    }
    reference.Uninstall();
    return seen;
}
}

// The harness used to keep its own clock and fixed-step rule: its first FixedUpdate came a
// whole fixed step after the start instead of on the first frame, at fixed time 0.
TEST(PlayerLoopHarnessTests, FixedStepsComeWhenTheTimeManagersDo)
{
    struct Case
    {
        double fixedTimeStep;
        double frameTime;
    };
    const Case cases[] = {{0.02, 0.02}, {0.125, 0.02}, {0.02, 0.05}, {0.1, 1.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fixed step " << c.fixedTimeStep << ", frames of " << c.frameTime);
        const int kFrames = 12;
        const std::vector<FixedStepSeen> expected = ReferenceSteps(c.fixedTimeStep, c.frameTime, kFrames);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ((FixedStepSeen{1, 0.0}), expected.front()) << "the time manager's first step: frame 1, fixed time 0";

        TestBehaviour::CallLog().clear();
        std::vector<FixedStepSeen> seen;
        {
            auto world = std::make_unique<KelvoTesting::GameObjectWorld>();
            PlayerLoopHarness loop(c.fixedTimeStep);
            TestBehaviour& behaviour = world->AddComponent<TestBehaviour>(world->CreateGameObject("Stepper"));
            behaviour.onFixedUpdate = [&](TestBehaviour&) {
                EXPECT_TRUE(GetTimeManager()->IsUsingFixedTimeStep());
                seen.push_back({loop.GetFrameCount(), GetTimeManager()->GetFixedTimes().time});
            };
            loop.PlayFrames(kFrames, c.frameTime);
            EXPECT_EQ(static_cast<int>(expected.size()), loop.GetFixedStepCount());
            world.reset();
        }
        EXPECT_EQ(expected, seen);
        TestBehaviour::CallLog().clear();
    }
}

TEST(PlayerLoopHarnessTests, FramesRunDelayedCallsAndFrameStartInTheProductsOrder)
{
    TestBehaviour::CallLog().clear();
    std::vector<std::string> order;
    {
        auto world = std::make_unique<KelvoTesting::GameObjectWorld>();
        PlayerLoopHarness loop;
        TestBehaviour& behaviour = world->AddComponent<TestBehaviour>(world->CreateGameObject("B"));
        behaviour.onUpdate = [&](TestBehaviour&) { order.push_back("Update"); };
        behaviour.onLateUpdate = [&](TestBehaviour&) { order.push_back("LateUpdate"); };
        behaviour.onFixedUpdate = [&](TestBehaviour&) { order.push_back("FixedUpdate"); };
        loop.onFrameStart = [&](PlayerLoopHarness& harness) {
            order.push_back("FrameStart " + std::to_string(GetTimeManager()->GetFrameCount()));
            EXPECT_EQ(&loop, &harness);
        };
        loop.PlayFrame(0.02);
        EXPECT_EQ((std::vector<std::string>{"FrameStart 1", "FixedUpdate", "Update", "LateUpdate"}), order);
        EXPECT_EQ(0.0, loop.GetTime()) << "the first frame only counts";
        loop.PlayFrame(0.5);
        EXPECT_FLOAT_EQ(0.02f, static_cast<float>(loop.GetTime())) << "the second advances 0.02 s";
        loop.PlayFrame(0.5);
        EXPECT_FLOAT_EQ(1.0f / 3.0f, static_cast<float>(loop.GetDeltaTime())) << "a stall is cut to the maximum allowed timestep";
        world.reset();
    }
    TestBehaviour::CallLog().clear();
}

TEST(PlayerLoopTree, TheDefaultLoopHas120NodesInPreOrderWithEachSystemOnItsSlot)
{
    DestroyPlayerLoops();
    EXPECT_TRUE(GetDefaultPlayerLoop().empty()) << "built lazily";
    BuildDefaultPlayerLoop();
    const dynamic_array<PlayerLoopNode>& nodes = GetDefaultPlayerLoop();
    ASSERT_EQ(120u, nodes.size());
    EXPECT_EQ(&nodes[0], GetCurrentPlayerLoop());
    EXPECT_EQ(119u, nodes[0].subtreeSize);
    EXPECT_EQ(nullptr, nodes[0].updateSlot);
    EXPECT_TRUE(GetGlobalCallbacks().playerCleanup.IsRegistered(&RestoreDefaultPlayerLoop));

    struct Case
    {
        size_t index;
        uint64_t subtreeSize;
        int32_t firstSystem;
        bool fixed;
    };
    const Case phases[] = {{1, 5, 0, false}, {7, 32, 5, false}, {40, 12, 37, true}, {53, 9, 49, false}, {63, 4, 58, false},
        {68, 10, 62, false}, {79, 40, 72, false}};
    const PlayerLoopSystemTable& table = GetPlayerLoopSystemTable();
    const void* const* entries = reinterpret_cast<const void* const*>(&table);
    for (const Case& phase : phases)
    {
        SCOPED_TRACE(testing::Message() << "phase node " << phase.index);
        const PlayerLoopNode& node = nodes[phase.index];
        EXPECT_EQ(phase.subtreeSize, node.subtreeSize);
        EXPECT_EQ(nullptr, node.updateSlot);
        EXPECT_EQ(nullptr, node.delegateMethod);
        EXPECT_EQ(phase.fixed, node.loopCondition == &FixedUpdateLoopCondition);
        EXPECT_EQ(phase.fixed, node.loopCondition != nullptr);
        for (uint64_t s = 0; s < phase.subtreeSize; ++s)
        {
            const PlayerLoopNode& system = nodes[phase.index + 1 + s];
            const int32_t k = phase.firstSystem + static_cast<int32_t>(s);
            EXPECT_EQ(0u, system.subtreeSize) << k;
            EXPECT_EQ(nullptr, system.loopCondition) << k;
            EXPECT_EQ(&entries[112 + k], reinterpret_cast<const void* const*>(system.updateSlot)) << k;
            EXPECT_EQ(table.systemTypes[k], system.systemType) << k;
        }
    }
    // A second build keeps the array: nodes are never rebuilt while it holds them.
    const PlayerLoopNode* first = &nodes[0];
    BuildDefaultPlayerLoop();
    EXPECT_EQ(first, &GetDefaultPlayerLoop()[0]);
    EXPECT_EQ(1, [] {
        int registered = 0;
        CallbackArray<>& cleanup = GetGlobalCallbacks().playerCleanup;
        for (int i = 0; i < cleanup.GetCount(); ++i)
            registered += cleanup.GetEntry(i).function == reinterpret_cast<CallbackArrayDetail::AnyFunction>(&RestoreDefaultPlayerLoop);
        return registered;
    }()) << "the restore hook joins the cleanup list once";
}

TEST_F(PlayerLoopTests, ASlotFilledAfterTheLoopWasBuiltRunsFromTheNextFrameOn)
{
    SetPlayerLoopUpdateFunction(100, nullptr);
    std::vector<int32_t> ran = Frame(0.1);
    ASSERT_NE(nullptr, GetCurrentPlayerLoop());
    EXPECT_EQ(0, std::count(ran.begin(), ran.end(), 100));
    SetPlayerLoopUpdateFunction(100, kRecorders[100]);
    ran = Frame(0.1);
    EXPECT_EQ(1, std::count(ran.begin(), ran.end(), 100));
}

TEST_F(PlayerLoopTests, WithAFixedStepLongerThanTheFrameSomeFramesRunFixedUpdateZeroTimesAndLaterOnesTwice)
{
    // Frames of 0.015 s against the fixed step of 0.02 s, after the two start-up frames.
    Frame(0.1);
    Frame(0.1);
    std::vector<int32_t> passes;
    for (double dt : {0.015, 0.015, 0.005, 0.035})
    {
        int32_t n = -1;
        Frame(dt, &n);
        passes.push_back(n);
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 2}), passes);
}

namespace PlayerLoopTestsDetail
{
struct SystemFailure
{
};

[[noreturn]] void ThrowFromSystem()
{
    throw SystemFailure{};
}

int g_ConditionCalls = 0;
int g_ConditionTrueAnswers = 0;
bool CountedCondition()
{
    ++g_ConditionCalls;
    return g_ConditionCalls <= g_ConditionTrueAnswers;
}
}

TEST_F(PlayerLoopTests, TheInLoopFlagIsClearedWhenASystemThrows)
{
    SetPlayerLoopUpdateFunction(60, &ThrowFromSystem);
    EXPECT_THROW(Frame(0.1), SystemFailure);
    SetPlayerLoopUpdateFunction(60, kRecorders[60]);
    LogCapture log;
    EXPECT_EQ(static_cast<size_t>(kPlayerLoopSystemCount), Frame(0.1).size()) << "the next frame runs in full";
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(PlayerLoopTests, APendingReplacementTakesEffectAtTheNextFrameAndTheCleanupListRestoresTheDefault)
{
    Frame(0.1);
    const PlayerLoopNode* defaultRoot = GetCurrentPlayerLoop();
    ASSERT_NE(nullptr, defaultRoot);

    // A replacement loop: a root with one group of two systems, the group looping while its
    // condition answers true (twice), then one more system.
    auto writeReplacement = [](int32_t a, int32_t b, int32_t c) {
        dynamic_array<PlayerLoopNode>& nodes = GetPlayerLoopReplacementArray();
        EXPECT_TRUE(nodes.empty()) << "the array the index names was emptied";
        nodes.resize_initialized(5);
        nodes[0].subtreeSize = 4;
        nodes[1].subtreeSize = 2;
        nodes[1].loopCondition = &CountedCondition;
        nodes[2].updateSlot = GetPlayerLoopUpdateSlot(a);
        nodes[3].updateSlot = GetPlayerLoopUpdateSlot(b);
        nodes[4].updateSlot = GetPlayerLoopUpdateSlot(c);
        SetPendingPlayerLoop(&nodes[0]);
        return &nodes[0];
    };
    g_ConditionCalls = 0;
    g_ConditionTrueAnswers = 2;
    const PlayerLoopNode* first = writeReplacement(3, 4, 9);
    EXPECT_EQ(defaultRoot, GetCurrentPlayerLoop()) << "nothing changes before the next frame";
    EXPECT_EQ((std::vector<int32_t>{3, 4, 3, 4, 9}), Frame(0.1));
    EXPECT_EQ(3, g_ConditionCalls) << "asked before every pass and once after the last";
    EXPECT_EQ(first, GetCurrentPlayerLoop());
    EXPECT_EQ(nullptr, GetPendingPlayerLoop());

    // A second replacement goes into the other array; the swap empties the first one.
    g_ConditionCalls = 0;
    g_ConditionTrueAnswers = 0;
    writeReplacement(5, 6, 7);
    EXPECT_EQ((std::vector<int32_t>{7}), Frame(0.1));
    EXPECT_TRUE(GetPlayerLoopReplacementArray().empty()) << "the first replacement's array was emptied at the swap";

    // Player cleanup: the default loop runs again, the replacement arrays are emptied.
    GetGlobalCallbacks().playerCleanup.Invoke();
    EXPECT_EQ(&GetDefaultPlayerLoop()[0], GetPendingPlayerLoop());
    int32_t passes = -1;
    size_t ran = Frame(0.0, &passes).size();
    EXPECT_EQ(static_cast<size_t>(kPlayerLoopSystemCount - 12 + 12 * passes), ran) << "every system of the default loop";
    EXPECT_EQ(defaultRoot, GetCurrentPlayerLoop());
    EXPECT_TRUE(GetPlayerLoopReplacementArray().empty());

    DestroyPlayerLoops();
    EXPECT_TRUE(GetDefaultPlayerLoop().empty());
    EXPECT_EQ(nullptr, GetCurrentPlayerLoop());
    EXPECT_EQ(nullptr, GetPendingPlayerLoop());
    ran = Frame(0.0, &passes).size();
    EXPECT_EQ(static_cast<size_t>(kPlayerLoopSystemCount - 12 + 12 * passes), ran) << "the next frame builds the default loop again";
    EXPECT_EQ(120u, GetDefaultPlayerLoop().size());
}

namespace PlayerLoopTestsDetail
{
void NoOpSystem()
{
}
}

TEST_F(PlayerLoopTests, AFrameOfEmptyOrNoOpSlotsMakesNoAllocation)
{
    {
        // The count sees allocations at all.
        const uint64_t before = GetThreadAllocationRequestCount();
        dynamic_array<int32_t> probe(4, kMemDynamicArray);
        EXPECT_LT(before, GetThreadAllocationRequestCount());
    }
    for (PlayerLoopUpdateFunction function : {static_cast<PlayerLoopUpdateFunction>(nullptr), &NoOpSystem})
    {
        SCOPED_TRACE(function == nullptr ? "empty slots" : "no-op slots");
        for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
            SetPlayerLoopUpdateFunction(k, function);
        // The time manager updates as the player's first system would, outside the count.
        frame.clock.now += 0.1;
        frame.time->Update();
        PlayerLoop(); // builds the default loop the first time
        for (int f = 0; f < 3; ++f)
        {
            frame.clock.now += 0.05;
            frame.time->Update();
            const uint64_t before = GetThreadAllocationRequestCount();
            PlayerLoop();
            EXPECT_EQ(before, GetThreadAllocationRequestCount()) << "frame " << f;
            EXPECT_LT(0, GetFixedUpdatePassCount()) << "the fixed phase ran too";
        }
    }
}

// The first frame used to build the default loop over a replacement swapped in at its start,
// so a loop installed before the first frame never ran.
TEST_F(PlayerLoopTests, AReplacementInstalledBeforeTheFirstFrameRunsInIt)
{
    DestroyPlayerLoops();
    dynamic_array<PlayerLoopNode>& nodes = GetPlayerLoopReplacementArray();
    nodes.resize_initialized(2);
    nodes[0].subtreeSize = 1;
    nodes[1].updateSlot = GetPlayerLoopUpdateSlot(42);
    SetPendingPlayerLoop(&nodes[0]);
    EXPECT_EQ((std::vector<int32_t>{42}), Frame(0.1));
    EXPECT_EQ(120u, GetDefaultPlayerLoop().size()) << "the default loop is built all the same";
    RestoreDefaultPlayerLoop();
    EXPECT_EQ(static_cast<size_t>(kPlayerLoopSystemCount), Frame(0.02).size());
}

namespace PlayerLoopTestsDetail
{
// Stands for the script classes: each name resolves to its own fake class pointer.
std::vector<std::string> g_ResolvedNames;
ScriptingClassPtr ResolveByName(const char* classNamespace, const char* name)
{
    EXPECT_STREQ("KelvoEngine.Experimental.PlayerLoop", classNamespace);
    g_ResolvedNames.push_back(name);
    return reinterpret_cast<ScriptingClassPtr>(g_ResolvedNames.size());
}

std::string NameOf(ScriptingClassPtr type)
{
    const size_t index = reinterpret_cast<size_t>(type);
    return index >= 1 && index <= g_ResolvedNames.size() ? g_ResolvedNames[index - 1] : std::string("(none)");
}
}

TEST(PlayerLoopTree, EveryNodeOfTheDefaultLoopNamesItsScriptClass)
{
    DestroyPlayerLoops();
    g_ResolvedNames.clear();
    g_ResolvedNames.reserve(kDefaultPlayerLoopNodeCount);
    PlayerLoopSystemTypeResolver previous = SetPlayerLoopSystemTypeResolver(&ResolveByName);
    BuildDefaultPlayerLoop();
    SetPlayerLoopSystemTypeResolver(previous);

    const dynamic_array<PlayerLoopNode>& nodes = GetDefaultPlayerLoop();
    ASSERT_EQ(120u, nodes.size());
    EXPECT_EQ(nullptr, nodes[0].systemType) << "the root has no class";
    const std::pair<size_t, const char*> samples[] = {{1, "Initialization"}, {2, "Initialization/PlayerUpdateTime"},
        {7, "EarlyUpdate"}, {40, "FixedUpdate"}, {41, "FixedUpdate/ClearLines"}, {53, "PreUpdate"}, {63, "Update"},
        {68, "PreLateUpdate"}, {79, "PostLateUpdate"}, {119, "PostLateUpdate/ProfilerEndFrame"}};
    for (const auto& [index, name] : samples)
        EXPECT_EQ(name, NameOf(nodes[index].systemType)) << index;
    // The types stay in the table too, for the script side's view of the loop.
    EXPECT_EQ("EarlyUpdate/UpdateInputManager", NameOf(GetPlayerLoopSystemTable().systemTypes[kEarlyUpdateUpdateInputManager]));

    // The fake classes must not outlive the test.
    DestroyPlayerLoops();
    for (ScriptingClassPtr& type : GetPlayerLoopSystemTable().systemTypes)
        type = nullptr;
}
