#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Graphics/TriangleStrips.h"

namespace TriangleStripsTestsDetail
{
std::vector<uint32_t> Convert(const std::vector<uint16_t>& strip)
{
    std::vector<uint32_t> out(CountStripTriangles(strip.data(), strip.size()) * 3, 0xDEADu);
    StripToTriangles(strip.data(), strip.size(), out.data());
    return out;
}

TEST(TriangleStripsTests, StripsBecomeListsWithTheFirstTrianglesWinding)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> strip;
        std::vector<uint32_t> triangles;
    } cases[] = {
        {"two triangles", {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"degenerate join keeps the parity", {0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {"two indices", {0, 1}, {}},
        {"nothing", {}, {}},
        {"all degenerate", {5, 5, 5, 5}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.triangles, Convert(c.strip));
    }
}

TEST(TriangleStripsTests, BothIndexWidthsAndTheAppendingFormGiveTheSameTriangles)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> index(0, 6);  // small range: many degenerate triangles
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<uint16_t> narrow(rng() % 40);
        for (uint16_t& i : narrow)
            i = uint16_t(index(rng));
        const std::vector<uint32_t> wide(narrow.begin(), narrow.end());
        const size_t count = CountStripTriangles(narrow.data(), narrow.size());
        ASSERT_EQ(count, CountStripTriangles(wide.data(), wide.size()));

        std::vector<uint32_t> fromWide(count * 3 + 1, 0xDEADu);
        StripToTriangles(wide.data(), wide.size(), fromWide.data());
        EXPECT_EQ(0xDEADu, fromWide.back());  // writes exactly what the count says
        fromWide.pop_back();
        EXPECT_EQ(Convert(narrow), fromWide);

        dynamic_array<uint32_t> appended(kMemTempAlloc);
        appended.push_back(77);
        AppendStripAsTriangles(narrow.data(), narrow.size(), appended);
        AppendStripAsTriangles(wide.data(), wide.size(), appended);
        ASSERT_EQ(1 + 6 * count, appended.size());
        EXPECT_EQ(77u, appended[0]);
        for (size_t i = 0; i < 3 * count; ++i)
        {
            EXPECT_EQ(fromWide[i], appended[1 + i]);
            EXPECT_EQ(fromWide[i], appended[1 + 3 * count + i]);
        }
    }
}
}
