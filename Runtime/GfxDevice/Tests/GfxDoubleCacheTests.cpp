#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/Misc/EndOfFrameCallbacks.h"
#include "Runtime/Testing/SourceTree.h"

namespace GfxDoubleCacheTestsDetail
{
typedef std::shared_ptr<int> Shared;
typedef GfxDoubleCache<int32_t, Shared> LocklessCache;
typedef GfxDoubleCache<int32_t, Shared, GfxGenericHash<int32_t>, std::equal_to<int32_t>,
    GfxDoubleCacheConcurrencyPolicy::ReadWriteLocked>
    LockedCache;

// Makes a value per key and counts its calls; the values stay alive in `made`, so a value's
// use count tells how many tables still hold it.
struct CountingCreator
{
    Shared Create(int32_t key)
    {
        ++calls;
        made.push_back(std::make_shared<int>(key));
        return made.back();
    }
    std::atomic<int> calls{0};
    std::vector<Shared> made;
};

struct NullCreator
{
    Shared Create(int32_t)
    {
        ++calls;
        return nullptr;
    }
    int calls = 0;
};

// Frees every table retired so far (each waits at most two end-of-frame runs).
void FlushRetiredTables()
{
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
}

std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    if (text == "-")
        return bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}
}

using namespace GfxDoubleCacheTestsDetail;

TEST(GfxDoubleCacheTests, GenericHashIsXXH32WithTheCacheSeed)
{
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/GfxDevice/Tests/fixtures/GfxGenericHash.txt"));
    ASSERT_TRUE(file.good());
    int cases = 0;
    for (std::string line; std::getline(file, line);)
    {
        std::istringstream fields(line);
        std::string hex;
        uint32_t expected = 0;
        fields >> hex >> expected;
        SCOPED_TRACE(line);
        const std::vector<uint8_t> bytes = Hex(hex);
        EXPECT_EQ(expected, GfxGenericHashBytes(bytes.data(), bytes.size()));
        ++cases;
    }
    EXPECT_EQ(10, cases);
    const int32_t key = 0x12345678;
    EXPECT_EQ(GfxGenericHashBytes(&key, sizeof(key)), GfxGenericHash<int32_t>()(key));
}

TEST(GfxDoubleCacheTests, TheSeventeenthKeyPublishesALargerTableAndTheOldOneLivesUntilTheSecondFrameEnd)
{
    FlushRetiredTables();
    LocklessCache cache;
    CountingCreator creator;
    EXPECT_EQ(32u, cache.BucketCount());
    for (int32_t key = 1; key <= 16; ++key)
        cache.Get(key, creator);
    EXPECT_EQ(32u, cache.BucketCount()) << "16 keys fit the half-full limit of 32 buckets";
    FlushRetiredTables();

    const LocklessCache::Table* old = cache.GetTable();
    cache.Get(17, creator);
    EXPECT_EQ(64u, cache.BucketCount());
    EXPECT_NE(old, cache.GetTable());
    // A reader still holding the old table finds every key it had.
    for (int32_t key = 1; key <= 16; ++key)
    {
        LocklessCache::Table::const_iterator it = old->find(key);
        ASSERT_NE(old->end(), it) << key;
        EXPECT_EQ(key, *it->second);
    }
    EXPECT_EQ(old->end(), old->find(17));
    // Held by the test, the new table and the old one.
    EXPECT_EQ(3, creator.made[0].use_count());
    RunEndOfFrameCallbacks();
    EXPECT_EQ(3, creator.made[0].use_count()) << "not freed at the first end-of-frame run";
    RunEndOfFrameCallbacks();
    EXPECT_EQ(2, creator.made[0].use_count()) << "freed at the second";
    EXPECT_EQ(17, creator.calls.load());
}

TEST(GfxDoubleCacheTests, KnownKeysAreAnsweredWithoutTheCreator)
{
    LocklessCache cache;
    CountingCreator creator;
    const Shared first = cache.Get(5, creator);
    EXPECT_EQ(first, cache.Get(5, creator));
    EXPECT_EQ(1, creator.calls.load());
    EXPECT_EQ(5, *first);
    FlushRetiredTables();
}

TEST(GfxDoubleCacheTests, ANullCreationIsKeptAndNeverRetried)
{
    LocklessCache lockless;
    LockedCache locked;
    NullCreator creator;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(nullptr, lockless.Get(9, creator));
        EXPECT_EQ(nullptr, locked.Get(9, creator));
    }
    EXPECT_EQ(2, creator.calls);
    EXPECT_EQ(1u, lockless.Size());
    FlushRetiredTables();
}

TEST(GfxDoubleCacheTests, TwoThreadsAskingForOneMissingKeyRunTheCreatorOnce)
{
    struct SlowCreator
    {
        Shared Create(int32_t key)
        {
            ++calls;
            // Long enough for the other thread to reach the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return std::make_shared<int>(key);
        }
        std::atomic<int> calls{0};
    };
    LocklessCache cache;
    SlowCreator creator;
    Shared results[2];
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
    {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            results[t] = cache.Get(42, creator);
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, creator.calls.load());
    ASSERT_NE(nullptr, results[0]);
    EXPECT_EQ(results[0], results[1]);
    FlushRetiredTables();
}

TEST(GfxDoubleCacheTests, TheLockedPolicyFreesTheReplacedTableAtOnce)
{
    LockedCache cache;
    CountingCreator creator;
    for (int32_t key = 1; key <= 17; ++key)
        cache.Get(key, creator);
    EXPECT_EQ(64u, cache.BucketCount());
    EXPECT_EQ(2, creator.made[0].use_count()) << "only the test and the current table hold it";
}

// Before the fix an erase armed sparsehash's shrinking, and the next insert rehashed the
// table in place under lock-free readers.
TEST(GfxDoubleCacheTests, EraseNeverShrinksATable)
{
    LocklessCache lockless;
    LockedCache locked;
    CountingCreator creator;
    for (int32_t key = 1; key <= 40; ++key)
    {
        lockless.Get(key, creator);
        locked.Get(key, creator);
    }
    EXPECT_EQ(128u, lockless.BucketCount());
    for (int32_t key = 1; key <= 38; ++key)
    {
        EXPECT_TRUE(lockless.Erase(key));
        EXPECT_TRUE(locked.Erase(key));
    }
    EXPECT_FALSE(lockless.Erase(1));
    lockless.Get(100, creator);
    locked.Get(100, creator);
    EXPECT_EQ(128u, lockless.BucketCount());
    EXPECT_EQ(128u, locked.BucketCount());
    EXPECT_EQ(3u, lockless.Size());
    FlushRetiredTables();
}

TEST(GfxDoubleCacheTests, ClearStartsAgainFromAnEmptyTableAndReleasesTheValues)
{
    LocklessCache cache;
    CountingCreator creator;
    for (int32_t key = 1; key <= 20; ++key)
        cache.Get(key, creator);
    int released = 0;
    cache.Clear([&](const Shared& value) { released += value != nullptr; });
    EXPECT_EQ(20, released);
    EXPECT_EQ(0u, cache.Size());
    EXPECT_EQ(32u, cache.BucketCount());
    cache.Get(1, creator);
    EXPECT_EQ(21, creator.calls.load()) << "a cleared key is created again";
    FlushRetiredTables();
}

// Readers probe without a lock while a writer inserts: they must only ever see complete
// entries (before the fix a reader could read a key half written by the insert; TSan's build
// reports that race).
TEST(GfxDoubleCacheTests, LockFreeReadersSeeOnlyCompleteEntriesWhileAWriterInserts)
{
    struct Wide
    {
        int32_t words[14];
        bool operator==(const Wide& other) const { return std::memcmp(words, other.words, sizeof(words)) == 0; }
    };
    struct WideCreator
    {
        intptr_t Create(const Wide& key) { return key.words[0] + 1; }
    };
    auto keyOf = [](int32_t n) {
        Wide key;
        for (int32_t& word : key.words)
            word = n;
        return key;
    };
    GfxDoubleCache<Wide, intptr_t> cache;
    WideCreator creator;
    for (int32_t n = 0; n < 8; ++n)
        cache.Get(keyOf(n), creator);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
    {
        readers.emplace_back([&, t] {
            int32_t n = t;
            while (!done.load(std::memory_order_relaxed))
            {
                n = (n + 1) % 8;
                if (cache.Get(keyOf(n), creator) != n + 1)
                    ++wrong;
            }
        });
    }
    for (int32_t n = 8; n < 300; ++n)
        EXPECT_EQ(n + 1, cache.Get(keyOf(n), creator));
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(300u, cache.Size());
    FlushRetiredTables();
}
