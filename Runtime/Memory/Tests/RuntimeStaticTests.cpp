#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace RuntimeStaticTestsDetail
{
struct Tracked
{
    static std::atomic<int> constructed;
    static std::atomic<int> destroyed;

    explicit Tracked(MemLabelId label) : label(label), payload{} { ++constructed; }
    ~Tracked() { ++destroyed; }

    MemLabelId label;
    uint8_t payload[40];
};
std::atomic<int> Tracked::constructed{0};
std::atomic<int> Tracked::destroyed{0};

struct Plain
{
    int value = 42;
};

struct alignas(64) Wide
{
    float lanes[16];
};

// Linked by the ordinary static initialiser, so the test main's start-up run created it.
RuntimeStatic<Plain> g_ProcessStatic(kMemTest, "Tests", "ProcessStatic");

// Runs each test with a start-up list of its own: the engine's records are put aside and
// come back untouched, so the test can drive initialisation and clean-up itself.
class RuntimeStaticTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tracked::constructed = 0;
        Tracked::destroyed = 0;
        m_EngineList = ExchangeInitializeAndCleanupList(nullptr);
    }
    void TearDown() override
    {
        // Every static of the test must be gone (and so unlinked) by now.
        EXPECT_EQ(ExchangeInitializeAndCleanupList(m_EngineList), nullptr);
    }

private:
    InitializeAndCleanupRecord* m_EngineList = nullptr;
};
}

using RuntimeStaticTestsDetail::Plain;
using RuntimeStaticTestsDetail::RuntimeStaticTest;
using RuntimeStaticTestsDetail::Tracked;
using RuntimeStaticTestsDetail::Wide;

TEST(RuntimeStatic, ProcessStaticExistsOnceStartUpHasRun)
{
    Plain* object = RuntimeStaticTestsDetail::g_ProcessStatic.Get();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->value, 42);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
    EXPECT_STREQ(RuntimeStaticTestsDetail::g_ProcessStatic.GetAreaName(), "Tests");
    EXPECT_STREQ(RuntimeStaticTestsDetail::g_ProcessStatic.GetObjectName(), "ProcessStatic");
    // Creating again hands back the same object.
    EXPECT_EQ(RuntimeStaticTestsDetail::g_ProcessStatic.Create(), object);
}

TEST_F(RuntimeStaticTest, CreatedByTheStartUpRunAndDestroyedByItsCleanUp)
{
    {
        RuntimeStatic<Tracked> instance(kMemTest, "Area", "Object");
        EXPECT_EQ(instance.Get(), nullptr);
        EXPECT_EQ(instance.GetRecord().order, 0);

        ExecuteInitializations();
        Tracked* object = instance.Get();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Tracked::constructed, 1);
        EXPECT_EQ(object->label, kMemTest); // types taking a label get the static's
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
        std::memset(object->payload, 0xAB, sizeof(object->payload));

        ExecuteInitializations(); // already initialised: nothing new
        EXPECT_EQ(instance.Get(), object);
        EXPECT_EQ(Tracked::constructed, 1);

        ExecuteCleanups();
        EXPECT_EQ(instance.Get(), nullptr);
        EXPECT_EQ(Tracked::destroyed, 1);
        ExecuteCleanups(); // nothing left to destroy
        EXPECT_EQ(Tracked::destroyed, 1);

        // A later start-up run creates it afresh.
        ExecuteInitializations();
        EXPECT_NE(instance.Get(), nullptr);
        EXPECT_EQ(Tracked::constructed, 2);
        ExecuteCleanups();
    }
    EXPECT_EQ(Tracked::destroyed, 2);
}

TEST_F(RuntimeStaticTest, DestroyingTheStaticUnlinksItsRecord)
{
    std::optional<RuntimeStatic<Plain>> first(std::in_place, kMemTest);
    std::optional<RuntimeStatic<Plain>> second(std::in_place, kMemTest);
    InitializeAndCleanupRecord* head = ExchangeInitializeAndCleanupList(nullptr);
    EXPECT_EQ(head, &second->GetRecord());
    EXPECT_EQ(head->next, &first->GetRecord());
    ExchangeInitializeAndCleanupList(head);

    second.reset();
    head = ExchangeInitializeAndCleanupList(nullptr);
    EXPECT_EQ(head, &first->GetRecord());
    EXPECT_EQ(head->next, nullptr);
    ExchangeInitializeAndCleanupList(head);

    first.reset();
}

TEST_F(RuntimeStaticTest, AlignmentIsAtLeastTheTypes)
{
    const struct
    {
        size_t requested;
        size_t expected;
    } cases[] = {{16, 64}, {128, 128}};
    for (const auto& c : cases)
    {
        RuntimeStatic<Wide> instance(kMemTest, nullptr, nullptr, c.requested);
        EXPECT_EQ(instance.GetAlignment(), c.expected);
        Wide* object = instance.Create();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % c.expected, 0u);
        instance.Destroy();
        EXPECT_EQ(instance.Get(), nullptr);
    }
}

TEST_F(RuntimeStaticTest, NamesAreCutTo31Characters)
{
    const std::string longName(40, 'x');
    const std::string exact(31, 'y');
    const struct
    {
        const char* area;
        const char* object;
        std::string expectedArea;
        std::string expectedObject;
    } cases[] = {
        {"Log System", "LogMessages", "Log System", "LogMessages"},
        {nullptr, nullptr, "", ""},
        {longName.c_str(), exact.c_str(), std::string(31, 'x'), exact},
        {"", "a", "", "a"},
    };
    RuntimeStatic<Plain> instance(kMemTest);
    for (const auto& c : cases)
    {
        instance.SetNames(c.area, c.object);
        EXPECT_EQ(std::string(instance.GetAreaName()), c.expectedArea);
        EXPECT_EQ(std::string(instance.GetObjectName()), c.expectedObject);
    }
}

TEST_F(RuntimeStaticTest, ConcurrentCreateBuildsOneObject)
{
    RuntimeStatic<Tracked> instance(kMemTest);
    const int kThreads = 8;
    std::vector<Tracked*> seen(kThreads, nullptr);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            seen[t] = instance.Create();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Tracked::constructed, 1);
    for (Tracked* object : seen)
        EXPECT_EQ(object, instance.Get());
    instance.Destroy();
    EXPECT_EQ(Tracked::destroyed, 1);
}
