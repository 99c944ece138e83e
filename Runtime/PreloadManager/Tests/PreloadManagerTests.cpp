#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/BootConfig.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/TimeBase.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace PreloadManagerTestsDetail
{
// What the operations did, in order, from either thread.
class Journal
{
public:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(line);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.clear();
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};
Journal g_Journal;
std::atomic<int> g_LiveOperations{0};

// Nanosecond ticks that only the tests move.
std::atomic<uint64_t> g_FakeTicks{0};
uint64_t FakeTicks()
{
    return g_FakeTicks.load();
}

class TestOperation : public PreloadManagerOperation
{
public:
    TestOperation(const char* name, int32_t priority = 0) : PreloadManagerOperation(kMemDefault), m_Name(name)
    {
        SetPriority(priority);
        ++g_LiveOperations;
    }

    void Perform() override
    {
        performBegan = true;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            size_t size = 0;
            pthread_attr_getstacksize(&attributes, &size);
            stackSize = size;
            pthread_attr_destroy(&attributes);
        }
        g_Journal.Add("perform " + m_Name);
    }
    bool IntegrateTimeSliced(int32_t budgetMs) override
    {
        budgets.push_back(budgetMs);
        return true;
    }
    void IntegrateMainThread() override
    {
        g_Journal.Add("integrate " + m_Name);
        priorityDuringIntegration = preloadManager != nullptr ? preloadManager->GetPriority() : -1;
        g_FakeTicks += integrateCostMs * 1000000ull;
    }
    bool GetAllowSceneActivation() const override { return allowActivation; }
    bool GetMustCompleteNextFrame() override { return mustComplete; }
    bool GetAllowParallelExecution() override { return parallel; }

    std::atomic<bool> performBegan{false};
    std::atomic<size_t> stackSize{0};
    std::atomic<bool> allowActivation{true};
    bool mustComplete = false;
    bool parallel = true;
    uint64_t integrateCostMs = 0;
    std::vector<int32_t> budgets;
    PreloadManager* preloadManager = nullptr;
    int32_t priorityDuringIntegration = -1;

protected:
    ~TestOperation() override { --g_LiveOperations; }

private:
    std::string m_Name;
};

TestOperation* NewOperation(const char* name, int32_t priority = 0)
{
    return KELVO_NEW(TestOperation, kMemDefault)(name, priority);
}

int32_t g_Completions = 0;
int32_t CountCompletion(Object*, void*)
{
    ++g_Completions;
    return 0;
}
void RecordCleanup(void* name)
{
    g_Journal.Add(std::string("cleanup ") + static_cast<const char*>(name));
}
}
using namespace PreloadManagerTestsDetail;

class PreloadManagerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Journal.Clear();
        g_Completions = 0;
        m_LiveAtStart = g_LiveOperations.load();
    }
    void TearDown() override
    {
        manager.Stop();
        for (TestOperation* operation : m_Held)
            operation->Release();
        EXPECT_EQ(m_LiveAtStart, g_LiveOperations.load());
        SetPlatformTickSource(nullptr);
    }

    // Queues the operation; the test keeps the creator's reference until the end.
    TestOperation* Queue(const char* name, int32_t priority = 0) { return QueueOn(manager, name, priority); }
    TestOperation* QueueOn(PreloadManager& target, const char* name, int32_t priority = 0)
    {
        TestOperation* operation = NewOperation(name, priority);
        operation->preloadManager = &target;
        m_Held.push_back(operation);
        target.AddToQueue(operation);
        return operation;
    }

    // Runs frames until the condition holds (at most ten seconds).
    template<class Condition>
    bool PumpUntil(Condition condition) { return PumpUntilOn(manager, condition); }
    template<class Condition>
    static bool PumpUntilOn(PreloadManager& target, Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            target.UpdatePreloading();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    PreloadManager manager;
    std::vector<TestOperation*> m_Held;
    int m_LiveAtStart = 0;
};

TEST_F(PreloadManagerTests, AnEmptyQueueStartsNoThread)
{
    SetPlatformTickSource(&FakeTicks);
    manager.UpdatePreloading();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    EXPECT_EQ(kBelowNormalPriority, manager.GetPriority());
}

TEST_F(PreloadManagerTests, TheFirstStepWithAQueuedOperationStartsTheThread)
{
    TestOperation* operation = Queue("a");
    // Queueing alone starts nothing.
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(PreloadManagerOperation::kQueued, operation->GetState());
    manager.UpdatePreloading();
    EXPECT_TRUE(manager.IsRunning());
    EXPECT_EQ("KelvoPreload", std::string(manager.GetName().c_str()));
    EXPECT_EQ(262144u, manager.GetTempAllocatorSize());
    EXPECT_EQ(kBelowNormalPriority, manager.GetPriority());
    ASSERT_TRUE(PumpUntil([&] { return operation->IsDone(); }));
    EXPECT_EQ(PreloadManagerOperation::kDone, operation->GetState());
    EXPECT_EQ(g_Journal.Lines(), (std::vector<std::string>{"perform a", "integrate a"}));
}

TEST_F(PreloadManagerTests, TheStackSizeComesFromTheBootConfiguration)
{
    struct Case
    {
        const char* value;
        size_t size;
    };
    const Case cases[] = {{nullptr, 0}, {"16777216", 16777216}, {"-5", 0}, {"lots", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "absent");
        BootConfigData config;
        if (c.value != nullptr)
            config.Set("preload-manager-thread-stack-size", c.value);
        EXPECT_EQ(c.size, PreloadManager::GetThreadStackSize(config));
    }
    BootConfigData config;
    config.Set("preload-manager-thread-stack-size", "16777216");
    PreloadManager local(&config);
    TestOperation* operation = QueueOn(local, "a");
    ASSERT_TRUE(PumpUntilOn(local, [&] { return operation->IsDone(); }));
    EXPECT_GE(operation->stackSize.load(), 16777216u);
}

TEST_F(PreloadManagerTests, HigherPrioritiesStartFirstAndEqualOnesInQueueOrder)
{
    struct Case
    {
        const char* name;
        int32_t first;
        int32_t second;
        std::vector<std::string> performed;
    };
    const Case cases[] = {
        {"5 after 0", 0, 5, {"perform second", "perform first"}},
        {"equal", 3, 3, {"perform first", "perform second"}},
        {"negative", -1, 0, {"perform second", "perform first"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Journal.Clear();
        // A manager of its own: its thread starts only once both are queued.
        PreloadManager local;
        TestOperation* first = QueueOn(local, "first", c.first);
        TestOperation* second = QueueOn(local, "second", c.second);
        // Held so that both stay at the integration list while the order is read.
        first->allowActivation = false;
        second->allowActivation = false;
        ASSERT_TRUE(PumpUntilOn(local, [&] { return first->GetState() == PreloadManagerOperation::kPerformed && second->GetState() == PreloadManagerOperation::kPerformed; }));
        std::vector<std::string> performed;
        for (const std::string& line : g_Journal.Lines())
        {
            if (line.rfind("perform", 0) == 0)
                performed.push_back(line);
        }
        EXPECT_EQ(c.performed, performed);
        first->allowActivation = true;
        second->allowActivation = true;
        ASSERT_TRUE(PumpUntilOn(local, [&] { return first->IsDone() && second->IsDone(); }));
    }
}

TEST_F(PreloadManagerTests, HeldActivationBlocksTheListUntilASynchronousWait)
{
    TestOperation* held = Queue("held");
    TestOperation* next = Queue("next");
    held->allowActivation = false;
    ASSERT_TRUE(PumpUntil([&] { return next->GetState() == PreloadManagerOperation::kPerformed; }));
    for (int frame = 0; frame < 3; ++frame)
        manager.UpdatePreloading();
    EXPECT_EQ(PreloadManagerOperation::kPerformed, held->GetState());
    EXPECT_FALSE(held->IsDone());
    EXPECT_FALSE(next->IsDone());
    EXPECT_TRUE(manager.IsLoadingOrQueued());

    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(held->IsDone());
    EXPECT_TRUE(next->IsDone());
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    EXPECT_EQ(kBelowNormalPriority, manager.GetPriority());
}

TEST_F(PreloadManagerTests, TheFrameBudgetFollowsThePriorityIndex)
{
    const int32_t expected[][2] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {5, 4}, {-1, 4}};
    for (const auto& c : expected)
        EXPECT_EQ(c[1], PreloadManager::GetFrameBudgetMs(c[0])) << "priority index " << c[0];
}

TEST_F(PreloadManagerTests, AFrameFinishesOperationsUntilItsBudgetIsSpent)
{
    g_FakeTicks = 1000000000ull;
    SetPlatformTickSource(&FakeTicks);
    TestOperation* operations[] = {Queue("a"), Queue("b"), Queue("c")};
    for (TestOperation* operation : operations)
    {
        operation->allowActivation = false;
        operation->integrateCostMs = 3;
    }
    ASSERT_TRUE(PumpUntil([&] { return operations[2]->GetState() == PreloadManagerOperation::kPerformed; }));
    for (TestOperation* operation : operations)
    {
        operation->budgets.clear();
        operation->allowActivation = true;
    }
    g_Journal.Clear();
    // 4 ms: "a" spends 3, "b" gets the 1 left and spends 3 more; "c" waits for the next frame.
    manager.UpdatePreloading();
    EXPECT_EQ(g_Journal.Lines(), (std::vector<std::string>{"integrate a", "integrate b"}));
    EXPECT_EQ(operations[0]->budgets, (std::vector<int32_t>{4}));
    EXPECT_EQ(operations[1]->budgets, (std::vector<int32_t>{1}));
    EXPECT_TRUE(operations[2]->budgets.empty());
    manager.UpdatePreloading();
    EXPECT_TRUE(operations[2]->IsDone());
}

TEST_F(PreloadManagerTests, AnOperationThatMustCompleteNextFrameMakesTheFrameWaitAtHighPriority)
{
    TestOperation* urgent = Queue("urgent");
    TestOperation* other = Queue("other");
    urgent->mustComplete = true;
    // Held back activation does not stop the wait either.
    other->allowActivation = false;
    manager.UpdatePreloading();
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_TRUE(other->IsDone());
    EXPECT_EQ(kHighPriority, urgent->priorityDuringIntegration);
    EXPECT_EQ(kBelowNormalPriority, manager.GetPriority());
}

TEST_F(PreloadManagerTests, AnOperationWithoutParallelExecutionHoldsTheNextUntilIntegrated)
{
    TestOperation* exclusive = Queue("exclusive");
    TestOperation* next = Queue("next");
    exclusive->parallel = false;
    exclusive->allowActivation = false;
    ASSERT_TRUE(PumpUntil([&] { return exclusive->GetState() == PreloadManagerOperation::kPerformed; }));
    // Give the loading thread the chance it must not take.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    manager.UpdatePreloading();
    EXPECT_FALSE(next->performBegan.load());
    exclusive->allowActivation = true;
    ASSERT_TRUE(PumpUntil([&] { return next->IsDone(); }));
    EXPECT_EQ(g_Journal.Lines(), (std::vector<std::string>{"perform exclusive", "integrate exclusive", "perform next", "integrate next"}));
}

TEST_F(PreloadManagerTests, StoppingCompletesStartedOperationsAndCancelsQueuedOnes)
{
    TestOperation* started = Queue("started");
    started->parallel = false;
    started->allowActivation = false;
    TestOperation* waiting = Queue("waiting");
    char waitingName[] = "waiting";
    waiting->SetCompletionCallback(&CountCompletion, nullptr, waitingName, &RecordCleanup);
    // Only the queue holds this one.
    TestOperation* unheld = NewOperation("unheld");
    manager.AddToQueue(unheld);
    unheld->Release();
    ASSERT_TRUE(PumpUntil([&] { return started->GetState() == PreloadManagerOperation::kPerformed; }));
    const int live = g_LiveOperations.load();

    manager.Stop();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    EXPECT_TRUE(started->IsDone());
    EXPECT_EQ(PreloadManagerOperation::kQueued, waiting->GetState());
    EXPECT_FALSE(waiting->performBegan.load());
    EXPECT_FALSE(waiting->HasCompletionCallback());
    EXPECT_EQ(0, g_Completions);
    EXPECT_EQ(live - 1, g_LiveOperations.load());
    EXPECT_EQ(1, waiting->GetRefCount());
    EXPECT_EQ(g_Journal.Lines(), (std::vector<std::string>{"perform started", "integrate started", "cleanup waiting"}));
}

TEST_F(PreloadManagerTests, OneInstancePerProcessUntilReleased)
{
    // Stopping before the instance exists does nothing.
    ReleasePreloadManager();
    StopPreloadManager();
    PreloadManager& instance = GetPreloadManager();
    EXPECT_EQ(&instance, &GetPreloadManager());
    TestOperation* operation = NewOperation("global");
    instance.AddToQueue(operation);
    operation->Release();
    const int live = g_LiveOperations.load();
    StopPreloadManager();
    EXPECT_EQ(live - 1, g_LiveOperations.load());
    ReleasePreloadManager();
    ReleasePreloadManager();
}

TEST_F(PreloadManagerTests, EachLoadingThreadIterationInvokesItsCallbacksAndEachFrameReportsActivity)
{
    static std::atomic<int> iterations{0};
    static std::atomic<int> idleReports{0};
    struct Callbacks
    {
        static void Iteration() { ++iterations; }
        static void Activity(bool loading) { idleReports += loading ? 0 : 1; }
    };
    iterations = 0;
    idleReports = 0;
    GetGlobalCallbacks().loadingThreadIterations.Register(&Callbacks::Iteration);
    GetGlobalCallbacks().loadingActivity.Register(&Callbacks::Activity);
    TestOperation* operation = Queue("a");
    ASSERT_TRUE(PumpUntil([&] { return operation->IsDone(); }));
    manager.Stop();
    GetGlobalCallbacks().loadingThreadIterations.Unregister(&Callbacks::Iteration);
    GetGlobalCallbacks().loadingActivity.Unregister(&Callbacks::Activity);
    // One iteration for the operation, one that sees the quit request.
    EXPECT_EQ(2, iterations.load());
    EXPECT_GE(idleReports.load(), 1);
}
