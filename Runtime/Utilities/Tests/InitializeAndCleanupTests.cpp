// The start-up registration list, run over the tests' own records: the engine's list is
// set aside for each test and put back afterwards.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace InitializeAndCleanupTestsDetail
{
std::vector<std::string> g_Calls;

void Initialize(void* userData)
{
    g_Calls.push_back(std::string("init ") + static_cast<const char*>(userData));
}
void Cleanup(void* userData)
{
    g_Calls.push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

class InitializeAndCleanupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        m_EngineList = ExchangeInitializeAndCleanupList(nullptr);
    }
    void TearDown() override
    {
        for (InitializeAndCleanupRecord* record : m_Registered)
            UnregisterInitializeAndCleanup(*record);
        InitializeAndCleanupRecord* left = ExchangeInitializeAndCleanupList(m_EngineList);
        EXPECT_EQ(left, nullptr);
    }

    void Register(InitializeAndCleanupRecord& record, const char* name, int32_t order, bool withInitialize = true, bool withCleanup = true)
    {
        RegisterInitializeAndCleanup(record, withInitialize ? Initialize : nullptr, withCleanup ? Cleanup : nullptr, order,
            const_cast<char*>(name));
        m_Registered.push_back(&record);
    }

    // Records outlive the test body: TearDown unlinks them.
    InitializeAndCleanupRecord m_Records[3] = {};
    std::vector<InitializeAndCleanupRecord*> m_Registered;
    InitializeAndCleanupRecord* m_EngineList = nullptr;
};

typedef std::vector<std::string> Calls;
}

using InitializeAndCleanupTestsDetail::InitializeAndCleanupTest;
using InitializeAndCleanupTestsDetail::Calls;
using InitializeAndCleanupTestsDetail::g_Calls;

TEST_F(InitializeAndCleanupTest, RunsByOrderAndCleansUpInReverse)
{
    InitializeAndCleanupRecord& plusOne = m_Records[0];
    InitializeAndCleanupRecord& minusOne = m_Records[1];
    InitializeAndCleanupRecord& zero = m_Records[2];
    Register(plusOne, "1", 1);
    Register(minusOne, "-1", -1);
    Register(zero, "0", 0);

    ExecuteInitializations();
    EXPECT_EQ(g_Calls, (Calls{"init -1", "init 0", "init 1"}));
    EXPECT_TRUE(zero.initialized);

    g_Calls.clear();
    ExecuteCleanups();
    EXPECT_EQ(g_Calls, (Calls{"cleanup 1", "cleanup 0", "cleanup -1"}));
    EXPECT_FALSE(zero.initialized);
}

TEST_F(InitializeAndCleanupTest, EqualOrdersRunByAddress)
{
    // Linked out of address order: the list order must not matter.
    Register(m_Records[2], "c", 5);
    Register(m_Records[0], "a", 5);
    Register(m_Records[1], "b", 5);

    ExecuteInitializations();
    ExecuteCleanups();
    EXPECT_EQ(g_Calls, (Calls{"init a", "init b", "init c", "cleanup c", "cleanup b", "cleanup a"}));
}

TEST_F(InitializeAndCleanupTest, RecordWithoutInitializeStillCleansUp)
{
    InitializeAndCleanupRecord& cleanupOnly = m_Records[0];
    InitializeAndCleanupRecord& initializeOnly = m_Records[1];
    Register(cleanupOnly, "cleanup-only", 0, false, true);
    Register(initializeOnly, "init-only", 1, true, false);
    ExecuteInitializations();
    EXPECT_TRUE(cleanupOnly.initialized);
    ExecuteCleanups();
    EXPECT_EQ(g_Calls, (Calls{"init init-only", "cleanup cleanup-only"}));
}

TEST_F(InitializeAndCleanupTest, CleanupsBeforeInitializationsCallNothing)
{
    Register(m_Records[0], "r", 0);
    ExecuteCleanups();
    EXPECT_TRUE(g_Calls.empty());
    ExecuteInitializations();
    ExecuteCleanups();
    ExecuteCleanups();
    EXPECT_EQ(g_Calls, (Calls{"init r", "cleanup r"}));
}

TEST_F(InitializeAndCleanupTest, SecondRunInitializesOnlyNewRecords)
{
    InitializeAndCleanupRecord& early = m_Records[0];
    InitializeAndCleanupRecord& late = m_Records[1];
    Register(early, "early", 10);
    ExecuteInitializations();
    Register(late, "late", -10);
    ExecuteInitializations();
    EXPECT_EQ(g_Calls, (Calls{"init early", "init late"}));
    g_Calls.clear();
    ExecuteCleanups();
    EXPECT_EQ(g_Calls, (Calls{"cleanup early", "cleanup late"}));
}

TEST_F(InitializeAndCleanupTest, UnregisteredRecordsAreSkipped)
{
    InitializeAndCleanupRecord& first = m_Records[0];
    InitializeAndCleanupRecord& middle = m_Records[1];
    InitializeAndCleanupRecord& last = m_Records[2];
    Register(first, "first", 0);
    Register(middle, "middle", 1);
    Register(last, "last", 2);
    // Unlink the list's head (last registered) and an inner record.
    UnregisterInitializeAndCleanup(last);
    UnregisterInitializeAndCleanup(middle);
    m_Registered = {&first};
    ExecuteInitializations();
    ExecuteCleanups();
    EXPECT_EQ(g_Calls, (Calls{"init first", "cleanup first"}));
}

namespace InitializeAndCleanupTestsDetail
{
int g_StaticInitializations = 0;
void CountStatic(void*)
{
    ++g_StaticInitializations;
}
// Linked into the engine's list at load time; the test main ran it before the tests.
KELVO_REGISTER_INITIALIZE_AND_CLEANUP(InitializeAndCleanupTestsProbe, CountStatic, nullptr, 0);
}

TEST(InitializeAndCleanup, StaticRecordRanAtStartUp)
{
    EXPECT_EQ(InitializeAndCleanupTestsDetail::g_StaticInitializations, 1);
    EXPECT_TRUE(InitializeAndCleanupTestsDetail::g_InitializeAndCleanup_InitializeAndCleanupTestsProbe.record.initialized);
}
