#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "serialize/Tests/StoredTypeTreeTestSupport.h"

// Random mutations of the stored tree fixtures (and of the object data read through them)
// under the address sanitizer: every damaged tree must fail cleanly or read into a tree
// whose names and navigation stay inside its buffers, and the safe reader must never read
// outside the object's data. The run is bounded and seeded; set
// KELVO_STORED_TREE_FUZZ_SECONDS to run longer (the counts are printed).

namespace StoredTypeTreeFuzzTestsDetail
{
using namespace StoredTypeTreeFixtures;
using namespace StoredTypeTreeTestSupport;

class Mutator
{
public:
    explicit Mutator(uint32_t seed) : m_Random(seed) {}

    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(m_Random() % n); }

    void Mutate(std::vector<uint8_t>& bytes)
    {
        const uint32_t rounds = 1 + Below(6);
        for (uint32_t r = 0; r < rounds; ++r)
            MutateOnce(bytes);
    }

private:
    int32_t InterestingInt()
    {
        static const int32_t values[] = {0, 1, 2, -1, -2, 3, 4, 49, 50, 51, 4999, 5000, 5001, 0x7FFFFFFF,
            static_cast<int32_t>(0x80000000u), static_cast<int32_t>(0x80000000u | 222), static_cast<int32_t>(0x80000000u | 1152),
            static_cast<int32_t>(0x80000000u | 1153), 0xFFFF, 0x10000, 24, 0x01000000};
        if (Below(4) == 0)
            return static_cast<int32_t>(m_Random());
        return values[Below(sizeof(values) / sizeof(values[0]))];
    }

    void MutateOnce(std::vector<uint8_t>& bytes)
    {
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        switch (Below(8))
        {
            case 0: // flip a bit
                if (size > 0)
                    bytes[Below(size)] ^= static_cast<uint8_t>(1u << Below(8));
                break;
            case 1: // an interesting byte
            {
                static const uint8_t values[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 'a', 0x40};
                if (size > 0)
                    bytes[Below(size)] = Below(3) == 0 ? static_cast<uint8_t>(m_Random()) : values[Below(sizeof(values))];
                break;
            }
            case 2:
            case 3: // an interesting 32-bit value, either byte order
                if (size >= 4)
                {
                    int32_t value = InterestingInt();
                    if (Below(2) == 0)
                        value = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value)));
                    std::memcpy(bytes.data() + Below(size - 3), &value, 4);
                }
                break;
            case 4: // truncate
                bytes.resize(Below(size + 1));
                break;
            case 5: // insert bytes
            {
                const uint32_t at = Below(size + 1);
                const uint32_t count = 1 + Below(32);
                std::vector<uint8_t> inserted(count);
                for (uint8_t& b : inserted)
                    b = Below(2) == 0 ? 0 : static_cast<uint8_t>(m_Random());
                bytes.insert(bytes.begin() + at, inserted.begin(), inserted.end());
                break;
            }
            case 6: // delete a range
                if (size > 0)
                {
                    const uint32_t at = Below(size);
                    const uint32_t count = 1 + Below(size - at);
                    bytes.erase(bytes.begin() + at, bytes.begin() + at + (count < 64 ? count : 64));
                }
                break;
            default: // copy a chunk over another place
                if (size > 8)
                {
                    const uint32_t from = Below(size);
                    const uint32_t to = Below(size);
                    uint32_t count = 1 + Below(48);
                    if (from + count > size)
                        count = size - from;
                    if (to + count > size)
                        count = size - to;
                    std::memmove(bytes.data() + to, bytes.data() + from, count);
                }
                break;
        }
    }

    std::mt19937 m_Random;
};

// Everything a reader of a stored tree touches: names, navigation, paths.
size_t WalkTree(const TypeTree& tree)
{
    size_t total = 0;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        total += std::strlen(it.Type()) + std::strlen(it.Name());
        total += it.Children().IsNull() ? 0 : 1;
        total += it.Next().IsNull() ? 0 : 1;
        total += it.Parent().IsNull() ? 0 : 1;
        total += it.Last().GetIndex();
    }
    total += tree.Root().FindByPath("m_Name.Array.data").IsNull() ? 0 : 1;
    return total;
}

struct FuzzCounts
{
    size_t iterations = 0;
    size_t treesAccepted = 0;
    size_t safeReadsClean = 0;
};

void RunFuzz(uint32_t seed, size_t iterations, double seconds, FuzzCounts& counts)
{
    static const int32_t versions[] = {1, 2, 3, 9, 10, 11, 17, 22};
    RegisterFixtureConversions();
    Mutator m(seed);
    const auto start = std::chrono::steady_clock::now();
    const size_t fixtureCount = sizeof(kStoredTrees) / sizeof(kStoredTrees[0]);
    for (size_t i = 0;; ++i)
    {
        if (seconds > 0)
        {
            if ((i & 255) == 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
                break;
        }
        else if (i >= iterations)
            break;
        ++counts.iterations;
        const StoredTreeFixture& f = kStoredTrees[m.Below(static_cast<uint32_t>(fixtureCount))];
        std::vector<uint8_t> bytes(f.bytes, f.bytes + f.size);
        const bool mutateTree = m.Below(4) != 0;
        if (mutateTree)
            m.Mutate(bytes);
        const int32_t version = m.Below(5) == 0 ? versions[m.Below(sizeof(versions) / sizeof(versions[0]))] : f.fileVersion;
        const bool swap = m.Below(8) == 0 ? m.Below(2) == 0 : f.bigEndian != kMachineIsBigEndian;
        TypeTree tree;
        size_t consumed = 0;
        const bool ok = ReadStoredCopy(tree, bytes.data(), bytes.size(), version, swap, &consumed);
        if (!ok)
        {
            ASSERT_EQ(0u, consumed);
            continue;
        }
        ++counts.treesAccepted;
        ASSERT_LE(consumed, bytes.size());
        WalkTree(tree);

        std::vector<uint8_t> data = f.bigEndian ? std::vector<uint8_t>(kObjectDataBig, kObjectDataBig + sizeof(kObjectDataBig))
                                                : std::vector<uint8_t>(kObjectDataLittle, kObjectDataLittle + sizeof(kObjectDataLittle));
        if (!mutateTree || m.Below(2) == 0)
            m.Mutate(data);
        FixtureReader reader;
        if (SafeReadFixture(reader, tree, data.data(), data.size(), m.Below(6) == 0 ? !swap : swap))
            ++counts.safeReadsClean;
    }
}

// Damaged input is expected to log; the loop keeps the console quiet.
class QuietLog
{
public:
    QuietLog() : m_Previous(GetConsoleHook())
    {
        SetConsoleHook(&QuietLog::Silence);
        RegisterLogCallbackWithUserData(&QuietLog::OnLog, this);
    }
    ~QuietLog()
    {
        UnregisterLogCallbackWithUserData(&QuietLog::OnLog, this);
        SetConsoleHook(m_Previous);
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
    size_t messages = 0;

private:
    static void OnLog(const void* self, const LogEntry&, LogType, bool) { ++static_cast<QuietLog*>(const_cast<void*>(self))->messages; }
    static bool Silence(int, const char*, va_list) { return false; }
    ConsoleHookFunc m_Previous;
};
}

using namespace StoredTypeTreeFuzzTestsDetail;

TEST(StoredTypeTreeFuzz, RandomMutationsNeverOverrun)
{
    const char* longRun = std::getenv("KELVO_STORED_TREE_FUZZ_SECONDS");
    const double seconds = longRun != nullptr ? std::atof(longRun) : 0.0;
    FuzzCounts counts;
    {
        QuietLog quiet;
        RunFuzz(20240917u, 20000, seconds, counts);
        EXPECT_GT(quiet.messages, 0u);
    }
    if (seconds > 0)
        std::printf("stored tree fuzz: %zu inputs, %zu trees accepted, %zu clean safe reads\n", counts.iterations, counts.treesAccepted, counts.safeReadsClean);
    // The mutations reach both outcomes.
    EXPECT_GT(counts.treesAccepted, 0u);
    EXPECT_LT(counts.treesAccepted, counts.iterations);
}
