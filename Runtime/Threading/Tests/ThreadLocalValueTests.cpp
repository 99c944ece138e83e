#include <gtest/gtest.h>
#include <atomic>
#include <optional>
#include <thread>
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/ThreadLocalValue.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace
{
// A second thread that sets the value, reports, then reads it again when told to.
class ValueHolderThread
{
public:
    ValueHolderThread(ThreadLocalValue& value, void* mine)
        : m_Thread([this, &value, mine] {
            value.SetValue(mine);
            m_ReadBefore = value.GetValue();
            m_Set = true;
            while (!m_ReadAgain)
                Thread::YieldProcessor();
            m_ReadAfter = value.GetValue();
        })
    {
        while (!m_Set)
            Thread::YieldProcessor();
    }
    void* ReadBefore() const { return m_ReadBefore; }
    void* ReadAfter()
    {
        m_ReadAgain = true;
        m_Thread.join();
        return m_ReadAfter;
    }

private:
    std::atomic<bool> m_Set{false};
    std::atomic<bool> m_ReadAgain{false};
    void* m_ReadBefore = nullptr;
    void* m_ReadAfter = reinterpret_cast<void*>(1);
    std::thread m_Thread;
};
}

TEST(ThreadLocalValue, EachThreadSeesItsOwnValueStartingAtNull)
{
    ThreadLocalValue value;
    EXPECT_EQ(nullptr, value.GetValue());
    int mine = 0;
    int theirs = 0;
    value.SetValue(&mine);
    ValueHolderThread other(value, &theirs);
    EXPECT_EQ(&theirs, other.ReadBefore());
    EXPECT_EQ(&mine, value.GetValue());
    EXPECT_EQ(&theirs, other.ReadAfter());
}

TEST(ThreadLocalValue, TypedAccessForIntegers)
{
    ThreadLocalValue depth;
    EXPECT_EQ(0, depth.Get<int32_t>());
    depth.Set<int32_t>(depth.Get<int32_t>() + 1);
    depth.Set<int32_t>(depth.Get<int32_t>() + 1);
    EXPECT_EQ(2, depth.Get<int32_t>());
    depth.Set<int32_t>(-3);
    EXPECT_EQ(-3, depth.Get<int32_t>());
}

TEST(ThreadLocalValue, RegistersAShutdownRecordWithoutInitialiser)
{
    ThreadLocalValue value;
    const InitializeAndCleanupRecord& record = value.GetRecord();
    EXPECT_EQ(-1000000, record.order);
    EXPECT_EQ(nullptr, record.initialize);
    EXPECT_NE(nullptr, record.cleanup);
    EXPECT_EQ(&value, record.userData);
}

TEST(ThreadLocalValue, EveryThreadReadsNullAfterTheShutdownCleanups)
{
    // Run the start-up list with only this value's record in it, so the engine's own
    // records (linked by static initialisers) stay untouched.
    InitializeAndCleanupRecord* engineList = ExchangeInitializeAndCleanupList(nullptr);
    {
        std::optional<ThreadLocalValue> value;
        value.emplace();
        ExecuteInitializations();

        int mine = 0;
        int theirs = 0;
        value->SetValue(&mine);
        ValueHolderThread other(*value, &theirs);
        ASSERT_EQ(&theirs, other.ReadBefore());

        ExecuteCleanups();

        EXPECT_EQ(nullptr, value->GetValue());
        EXPECT_EQ(nullptr, other.ReadAfter());
        // The fresh key works as before.
        value->SetValue(&mine);
        EXPECT_EQ(&mine, value->GetValue());
        value.reset();
    }
    ExchangeInitializeAndCleanupList(engineList);
}

TEST(ThreadLocalValue, StaleValuesDoNotComeBackWhenKeysAreReused)
{
    ThreadLocalValue value;
    int mine = 0;
    // Replacing the key several times may hand out the same key number again.
    for (int i = 0; i < 4; ++i)
    {
        value.SetValue(&mine);
        value.ResetKey();
        EXPECT_EQ(nullptr, value.GetValue()) << "round " << i;
    }
}
