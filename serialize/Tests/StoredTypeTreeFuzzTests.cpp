#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "serialize/Tests/FuzzTestSupport.h"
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
using FuzzTestSupport::Mutator;
using FuzzTestSupport::QuietLog;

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
