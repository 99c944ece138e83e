#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/Thread.h"

namespace
{

// Spins (yielding) until the condition holds or a generous deadline passes.
template<typename Condition>
bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Thread::YieldProcessor();
    }
    return true;
}

std::string CurrentOsThreadName()
{
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

struct NameProbe
{
    std::string osName;
};

void* RecordOsName(void* userData)
{
    static_cast<NameProbe*>(userData)->osName = CurrentOsThreadName();
    return nullptr;
}

void* ReturnAtOnce(void*)
{
    return nullptr;
}
}

// --- names ------------------------------------------------------------------------------------

struct ThreadNameCase
{
    const char* name;
    const char* expectedOsName; // null: the creating thread's name (the system default)
};

std::string ThreadNameCaseName(const ::testing::TestParamInfo<ThreadNameCase>& info)
{
    static const char* const kNames[] = {"Short", "Exactly15", "Long", "Empty"};
    return kNames[info.index];
}

class ThreadNameTest : public ::testing::TestWithParam<ThreadNameCase> {};

TEST_P(ThreadNameTest, EngineKeepsFullNameAndOsGetsAtMost15Characters)
{
    const ThreadNameCase& c = GetParam();
    Thread thread;
    thread.SetName(c.name);
    NameProbe probe;
    ASSERT_TRUE(thread.Run(&RecordOsName, &probe));
    thread.WaitForExit(true);

    EXPECT_STREQ(c.name, thread.GetName().c_str());
    const std::string expected = c.expectedOsName != nullptr ? c.expectedOsName : CurrentOsThreadName();
    EXPECT_EQ(expected, probe.osName);
}

INSTANTIATE_TEST_SUITE_P(Thread, ThreadNameTest, ::testing::Values(
    ThreadNameCase{"Loader", "Loader"},
    ThreadNameCase{"Exactly15Chars!", "Exactly15Chars!"},
    ThreadNameCase{"Job.Worker 12 of the main queue", "Job.Worker 12 o"},
    ThreadNameCase{"", nullptr}),
    &ThreadNameCaseName);

TEST(Thread, NameIsAThreadLabelledString)
{
    Thread thread;
    EXPECT_TRUE(thread.GetName().empty());
    EXPECT_EQ(kMemThread, thread.GetName().get_memory_label());
    thread.SetName("A name long enough to live on the heap");
    EXPECT_EQ(kMemThread, thread.GetName().get_memory_label());
}

TEST(Thread, DefaultsBeforeRun)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(kNormalPriority, thread.GetPriority());
    EXPECT_EQ(65536u, thread.GetTempAllocatorSize());
    EXPECT_EQ(-1, thread.GetPlatformThread().GetProcessorMask());
}

// --- run, quit and join -------------------------------------------------------------------------

namespace
{
struct QuitProbe
{
    Thread* thread = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> sawQuit{false};
    std::atomic<bool> wasNotMainThread{false};
    std::atomic<bool> sawItselfAsCurrent{false};
};

void* PollUntilQuit(void* userData)
{
    QuitProbe* probe = static_cast<QuitProbe*>(userData);
    probe->wasNotMainThread = !IsMainThread();
    probe->started = true;
    while (!probe->thread->IsQuitSignaled())
        Thread::YieldProcessor();
    probe->sawQuit = true;
    return nullptr;
}
}

TEST(Thread, RunThenWaitForExitRaisesQuitAndJoins)
{
    Thread thread;
    thread.SetName("Poller");
    QuitProbe probe;
    probe.thread = &thread;
    ASSERT_TRUE(thread.Run(&PollUntilQuit, &probe));
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return probe.started.load(); }));
    EXPECT_TRUE(IsMainThread());
    EXPECT_FALSE(thread.IsCurrentThread());

    thread.WaitForExit(true);
    EXPECT_TRUE(probe.sawQuit);
    EXPECT_TRUE(probe.wasNotMainThread);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.GetPlatformThread().HasThread());
}

TEST(Thread, RunningClearsItselfWhenEntryReturnsAndThreadCanRunAgain)
{
    Thread thread;
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(thread.Run(&ReturnAtOnce, nullptr));
        ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
        thread.WaitForExit(false);
        EXPECT_FALSE(thread.IsRunning());
    }
}

TEST(Thread, SignalQuitAloneDoesNotJoin)
{
    Thread thread;
    QuitProbe probe;
    probe.thread = &thread;
    ASSERT_TRUE(thread.Run(&PollUntilQuit, &probe));
    thread.SignalQuit();
    EXPECT_TRUE(thread.IsQuitSignaled());
    ASSERT_TRUE(WaitUntil([&] { return probe.sawQuit.load(); }));
    thread.WaitForExit(false);
    // A new run starts with the quit flag down.
    probe.sawQuit = false;
    probe.started = false;
    ASSERT_TRUE(thread.Run(&PollUntilQuit, &probe));
    ASSERT_TRUE(WaitUntil([&] { return probe.started.load(); }));
    EXPECT_FALSE(probe.sawQuit);
    thread.WaitForExit(true);
    EXPECT_TRUE(probe.sawQuit);
}

TEST(Thread, WaitForExitOnNeverRunThreadJoinsNothingAndLogsNothing)
{
    LogCapture log;
    Thread thread;
    thread.SetName("Idle");
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(log.Messages().empty());
}

TEST(Thread, RunWhileNotJoinedIsRefused)
{
    Thread thread;
    thread.SetName("Twice");
    QuitProbe probe;
    probe.thread = &thread;
    ASSERT_TRUE(thread.Run(&PollUntilQuit, &probe));
    {
        LogCapture log;
        EXPECT_FALSE(thread.Run(&ReturnAtOnce, nullptr));
        EXPECT_TRUE(log.Contains("Could not run thread 'Twice'"));
    }
    // The first run is unaffected.
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
    EXPECT_TRUE(probe.sawQuit);
}

// --- failed creation ----------------------------------------------------------------------------

struct FailedCreationCase
{
    const char* what;
    size_t stackSize;
};

class ThreadFailedCreationTest : public ::testing::TestWithParam<FailedCreationCase> {};

TEST_P(ThreadFailedCreationTest, IsReportedAndLeavesThreadNotRunning)
{
    Thread thread;
    thread.SetName("Refused");
    std::atomic<bool> entered{false};
    {
        LogCapture log;
        EXPECT_FALSE(thread.Run([](void* flag) -> void* { static_cast<std::atomic<bool>*>(flag)->store(true); return nullptr; },
            &entered, GetParam().stackSize));
        EXPECT_TRUE(log.Contains("Could not create thread 'Refused'")) << GetParam().what;
    }
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.GetPlatformThread().HasThread());

    // Nothing to join, nothing logged; the object is still usable.
    LogCapture log;
    thread.WaitForExit(true);
    EXPECT_TRUE(log.Messages().empty());
    ASSERT_TRUE(thread.Run(&ReturnAtOnce, nullptr));
    thread.WaitForExit(true);
    EXPECT_FALSE(entered);
}

INSTANTIATE_TEST_SUITE_P(Thread, ThreadFailedCreationTest, ::testing::Values(
    FailedCreationCase{"stack below the system minimum", 1},
    FailedCreationCase{"stack larger than the address space allows", size_t(1) << 62}),
    [](const ::testing::TestParamInfo<FailedCreationCase>& info) {
        return std::string(info.index == 0 ? "StackTooSmall" : "StackTooLarge");
    });

// --- joining itself -----------------------------------------------------------------------------

namespace
{
struct SelfJoinProbe
{
    Thread* thread = nullptr;
    std::atomic<bool> go{false};
    std::atomic<bool> joinReturned{false};
    std::atomic<bool> exited{false};
    pthread_key_t exitKey;
};

void* JoinItself(void* userData)
{
    SelfJoinProbe* probe = static_cast<SelfJoinProbe*>(userData);
    // The key's destructor runs once the start routine has returned, i.e. after the
    // last touch of the Thread object.
    pthread_setspecific(probe->exitKey, probe);
    while (!probe->go)
        Thread::YieldProcessor();
    probe->thread->WaitForExit(true);
    probe->joinReturned = true;
    return nullptr;
}
}

TEST(Thread, JoiningItselfIsLoggedAndReturns)
{
    SelfJoinProbe probe;
    ASSERT_EQ(0, pthread_key_create(&probe.exitKey, [](void* p) { static_cast<SelfJoinProbe*>(p)->exited = true; }));
    Thread thread;
    thread.SetName("SelfJoiner");
    probe.thread = &thread;

    LogCapture log;
    ASSERT_TRUE(thread.Run(&JoinItself, &probe));
    probe.go = true;
    ASSERT_TRUE(WaitUntil([&] { return probe.exited.load(); }));
    EXPECT_TRUE(probe.joinReturned);

    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("***Thread 'SelfJoiner' tried to join itself!***", messages[0]);
    EXPECT_EQ("Error joining threads: " + std::to_string(EDEADLK), messages[1]);

    // The handle is gone: the owner's wait joins nothing and logs nothing more.
    EXPECT_FALSE(thread.GetPlatformThread().HasThread());
    thread.WaitForExit(true);
    EXPECT_EQ(2u, log.Messages().size());
    EXPECT_FALSE(thread.IsRunning());
    pthread_key_delete(probe.exitKey);
}

// --- priorities ---------------------------------------------------------------------------------

TEST(ThreadPriority, QoSClassByPriority)
{
    const struct { int32_t priority; uint32_t qos; } cases[] = {
        {0, 0x09}, {1, 0x11}, {2, 0x15}, {3, 0x15}, {4, 0x19}, {5, 0x21}, {6, 0x15}, {-1, 0x15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.qos, static_cast<uint32_t>(PlatformThread::QoSClassForPriority(c.priority))) << "priority " << c.priority;
}

TEST(ThreadPriority, SchedulingTargetByPriority)
{
    // A policy with minimum 1, maximum 99 and a default of 50 given at creation.
    const struct { int32_t priority; int32_t target; } cases[] = {
        {kLowPriority, 1}, {kBelowNormalPriority, 25}, {kNormalPriority, 50}, {3, 1}, {kHighPriority, 99}, {kRealtimePriority, 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.target, PlatformThread::SchedulingPriorityFor(c.priority, 1, 99, 50)) << "priority " << c.priority;
    // The midpoint truncates toward zero, also for negative ranges.
    EXPECT_EQ(-7, PlatformThread::SchedulingPriorityFor(kBelowNormalPriority, -10, 10, -3));
}

TEST(ThreadPriority, ObtainedPriorityIsDescribedByWhatWasGranted)
{
    const struct { int32_t obtained; int32_t described; } cases[] = {
        {1, kLowPriority}, {25, kBelowNormalPriority}, {50, kNormalPriority}, {99, kHighPriority}, {70, kRealtimePriority},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.described, PlatformThread::PriorityFromObtained(c.obtained, 1, 99, 50, kRealtimePriority)) << "obtained " << c.obtained;
}

TEST(ThreadPriority, SetOnIdleThreadIsStoredAndAppliedAtRun)
{
    Thread thread;
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(kHighPriority, thread.GetPriority());
    EXPECT_FALSE(thread.IsRunning());

    QuitProbe probe;
    probe.thread = &thread;
    ASSERT_TRUE(thread.Run(&PollUntilQuit, &probe));
    // The normal policy here has a single priority, which is what the thread already
    // has: nothing is rewritten.
    EXPECT_EQ(kHighPriority, thread.GetPriority());
    thread.SetPriority(kLowPriority);
    EXPECT_EQ(kLowPriority, thread.GetPriority());
    thread.WaitForExit(true);
}

// --- sleeping -----------------------------------------------------------------------------------

TEST(ThreadSleep, SplitsIntoWholeSecondsAndMicrosecondNanoseconds)
{
    const struct { double seconds; int64_t whole; int64_t nanoseconds; } cases[] = {
        {0.0, 0, 0},
        {0.0000004, 0, 0},               // below a microsecond
        {1.5, 1, 500000000},
        {0.375, 0, 375000000},
        {7.0078125, 7, 7812000},         // 7812.5 microseconds, truncated
        {0.99999999, 1, 0},              // single precision rounds the whole part up
        {-1.0, 0, 0},
        {-0.25, 0, 0},
        {1e12, 2147483647, 0},
        {INFINITY, 2147483647, 0},
        {NAN, 0, 0},
    };
    for (const auto& c : cases)
    {
        int64_t whole = -1;
        int64_t nanoseconds = -1;
        Thread::SplitSleepTime(c.seconds, whole, nanoseconds);
        EXPECT_EQ(c.whole, whole) << c.seconds;
        EXPECT_EQ(c.nanoseconds, nanoseconds) << c.seconds;
    }
}

TEST(ThreadSleep, ShortSleepsReturn)
{
    const auto start = std::chrono::steady_clock::now();
    Thread::Sleep(0);
    Thread::Sleep(0.001);
    Thread::Sleep(-5);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(1000));
}
