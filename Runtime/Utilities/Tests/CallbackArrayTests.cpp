// CallbackArray: registration limits, removal inside and outside an invocation,
// compaction, nesting, and use from several threads.

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace CallbackArrayTestsDetail
{
typedef CallbackArray<std::vector<int>&> Recorder;

// The tag of each entry is its user data.
void RecordTag(const void* userData, std::vector<int>& calls)
{
    calls.push_back(static_cast<int>(reinterpret_cast<intptr_t>(userData)));
}
void RecordPlain(std::vector<int>& calls)
{
    calls.push_back(-1);
}
const void* Tag(int tag)
{
    return reinterpret_cast<const void*>(static_cast<intptr_t>(tag));
}

std::string g_Console;
bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[1024];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    g_Console += buffer;
    return false;
}
}

using CallbackArrayTestsDetail::Recorder;
using CallbackArrayTestsDetail::RecordTag;
using CallbackArrayTestsDetail::Tag;

TEST(CallbackArray, CallsEntriesInOrderPassingUserDataFirst)
{
    Recorder list;
    EXPECT_TRUE(list.Register(RecordTag, Tag(1)));
    EXPECT_TRUE(list.Register(CallbackArrayTestsDetail::RecordPlain));
    EXPECT_TRUE(list.Register(nullptr, RecordTag, Tag(3)));
    // A plain function wins over the one with user data when both are given.
    EXPECT_TRUE(list.Register(CallbackArrayTestsDetail::RecordPlain, RecordTag, Tag(4)));
    EXPECT_FALSE(list.Register(nullptr, nullptr, Tag(5)));
    std::vector<int> calls;
    list.Invoke(calls);
    EXPECT_EQ(calls, (std::vector<int>{1, -1, 3, -1}));
    EXPECT_EQ(list.GetCount(), 4);
}

TEST(CallbackArray, FullListLogsAndRefuses)
{
    ConsoleHookFunc savedHook = GetConsoleHook();
    SetConsoleHook(CallbackArrayTestsDetail::CaptureConsole);
    CallbackArrayTestsDetail::g_Console.clear();

    Recorder list;
    for (int i = 0; i < Recorder::kMaxCallback; ++i)
        ASSERT_TRUE(list.Register(RecordTag, Tag(i)));
    EXPECT_EQ(CallbackArrayTestsDetail::g_Console, "");
    EXPECT_FALSE(list.Register(RecordTag, Tag(999)));
    SetConsoleHook(savedHook);

    EXPECT_NE(CallbackArrayTestsDetail::g_Console.find("Callback registration failed. Increase kMaxCallback."), std::string::npos);
    EXPECT_EQ(list.GetCount(), 128);
    std::vector<int> calls;
    list.Invoke(calls);
    ASSERT_EQ(calls.size(), 128u);
    EXPECT_EQ(calls.back(), 127);

    // A removal makes room again.
    list.Unregister(RecordTag, Tag(0));
    EXPECT_TRUE(list.Register(RecordTag, Tag(999)));
}

TEST(CallbackArray, UnregisterOutsideInvocationClosesTheGapAtOnce)
{
    Recorder list;
    for (int i = 0; i < 4; ++i)
        list.Register(RecordTag, Tag(i));
    list.Register(RecordTag, Tag(1)); // a duplicate: only the first one goes
    list.Unregister(RecordTag, Tag(1));
    list.Unregister(RecordTag, Tag(42));                          // unknown user data: nothing
    list.Unregister(CallbackArrayTestsDetail::RecordPlain);      // unknown function: nothing
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_FALSE(list.NeedsCompaction());
    std::vector<int> calls;
    list.Invoke(calls);
    EXPECT_EQ(calls, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_TRUE(list.IsRegistered(RecordTag, Tag(1)));
    EXPECT_FALSE(list.IsRegistered(RecordTag, Tag(42)));
}

namespace CallbackArrayTestsDetail
{
// Entries that change the list they are called from.
struct Mutating
{
    Recorder* list;
    std::vector<int>* calls;
};
Mutating g_Mutating;

void RemoveSelfAndNext(const void* userData, std::vector<int>& calls)
{
    int tag = static_cast<int>(reinterpret_cast<intptr_t>(userData));
    calls.push_back(tag);
    g_Mutating.list->Unregister(RecordTag, Tag(tag + 1));
    g_Mutating.list->Unregister(RemoveSelfAndNext, userData);
    // Removed entries stay in the table, cleared, until the invocation ends.
    EXPECT_TRUE(g_Mutating.list->IsInvoking());
    EXPECT_TRUE(g_Mutating.list->NeedsCompaction());
    g_Mutating.list->Register(RecordTag, Tag(100 + tag));
}
}

TEST(CallbackArray, RemovalsDuringInvocationAreCompactedAfterwards)
{
    Recorder list;
    CallbackArrayTestsDetail::g_Mutating.list = &list;
    list.Register(RecordTag, Tag(0));
    list.Register(CallbackArrayTestsDetail::RemoveSelfAndNext, Tag(1));
    list.Register(RecordTag, Tag(2));
    list.Register(RecordTag, Tag(3));

    std::vector<int> calls;
    list.Invoke(calls);
    // Entry 2 was removed before its turn; entry 101 was added during the run and is called by it.
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 3, 101}));
    EXPECT_FALSE(list.IsInvoking());
    EXPECT_FALSE(list.NeedsCompaction());
    EXPECT_EQ(list.GetCount(), 3);

    calls.clear();
    list.Invoke(calls);
    EXPECT_EQ(calls, (std::vector<int>{0, 3, 101}));
}

namespace CallbackArrayTestsDetail
{
Recorder* g_NestedList = nullptr;
int g_NestedDepth = 0;
void InvokeAgainOnce(const void*, std::vector<int>& calls)
{
    calls.push_back(10 + g_NestedDepth);
    if (g_NestedDepth++ == 0)
    {
        // The inner run removes an entry that the outer run has not reached yet; the
        // table must not shift under the outer loop.
        g_NestedList->Unregister(RecordTag, Tag(1));
        g_NestedList->Invoke(calls);
        EXPECT_TRUE(g_NestedList->IsInvoking());
        EXPECT_TRUE(g_NestedList->NeedsCompaction());
    }
}
}

TEST(CallbackArray, NestedInvocationCompactsOnlyWhenTheOutermostEnds)
{
    Recorder list;
    CallbackArrayTestsDetail::g_NestedList = &list;
    CallbackArrayTestsDetail::g_NestedDepth = 0;
    list.Register(CallbackArrayTestsDetail::InvokeAgainOnce, nullptr);
    list.Register(RecordTag, Tag(1));
    list.Register(RecordTag, Tag(2));
    std::vector<int> calls;
    list.Invoke(calls);
    EXPECT_EQ(calls, (std::vector<int>{10, 11, 2, 2}));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_FALSE(list.NeedsCompaction());
}

namespace CallbackArrayTestsDetail
{
std::atomic<int> g_Hits{0};
void Hit(const void*)
{
    g_Hits.fetch_add(1, std::memory_order_relaxed);
}
}

TEST(CallbackArray, ManyThreadsInvokeWhileEntriesComeAndGo)
{
    CallbackArray<> list;
    list.Register(CallbackArrayTestsDetail::Hit, Tag(0));
    CallbackArrayTestsDetail::g_Hits = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> invokers;
    for (int t = 0; t < 4; ++t)
        invokers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed))
                list.Invoke();
        });
    for (int i = 0; i < 2000; ++i)
    {
        list.Register(CallbackArrayTestsDetail::Hit, Tag(1 + i % 7));
        list.Unregister(CallbackArrayTestsDetail::Hit, Tag(1 + i % 7));
    }
    stop = true;
    for (std::thread& t : invokers)
        t.join();
    EXPECT_FALSE(list.IsInvoking());
    EXPECT_EQ(list.GetCount(), 1);
    int before = CallbackArrayTestsDetail::g_Hits.load();
    list.Invoke();
    EXPECT_EQ(CallbackArrayTestsDetail::g_Hits.load(), before + 1);
}

namespace CallbackArrayTestsDetail
{
int g_Resets = 0;
void CountReset()
{
    ++g_Resets;
}
}

TEST(GlobalCallbacks, OneRecordForTheWholeProcess)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    EXPECT_EQ(&callbacks, &GetGlobalCallbacks());
    CallbackArrayTestsDetail::g_Resets = 0;
    ASSERT_TRUE(callbacks.didResetTime.Register(CallbackArrayTestsDetail::CountReset));
    callbacks.didResetTime.Invoke();
    callbacks.didResetTime.Unregister(CallbackArrayTestsDetail::CountReset);
    callbacks.didResetTime.Invoke();
    EXPECT_EQ(CallbackArrayTestsDetail::g_Resets, 1);
}
