#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>
#include "Platform/OcclusionKit/OcclusionKit.h"

namespace OcclusionKitTestsDetail
{
std::vector<uint8_t> Block()
{
    std::vector<OcclusionKit::ObjectRecord> objects = {{{0, 0, 0}, {1, 1, 1}, 3}};
    return OcclusionKit::Tome::Write(objects, 2, {11, 12}, false);
}

void PutWord(std::vector<uint8_t>& block, size_t offset, uint32_t value)
{
    std::memcpy(block.data() + offset, &value, 4);
}
}

using namespace OcclusionKitTestsDetail;

TEST(OcclusionKitTests, AWrittenBlockReadsBack)
{
    const std::vector<uint8_t> block = Block();
    OcclusionKit::Tome* tome = OcclusionKit::Tome::Load(block.data(), block.size());
    ASSERT_NE(nullptr, tome);
    EXPECT_EQ(1u, tome->GetObjectCount());
    EXPECT_EQ(2u, tome->GetClusterCount());
    EXPECT_EQ(12u, tome->GetPortalId(1));
    EXPECT_FALSE(tome->HasUserIds());
    EXPECT_EQ(1.0f, tome->GetObject(0).boundsMax[2]);
    delete tome;
}

TEST(OcclusionKitTests, BlocksWhoseCountsOrOffsetsLeaveThemAreRefused)
{
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"magic", 0, 0}, {"version", 4, 2}, {"size", 8, 999}, {"object count", 16, 0x10000000},
        {"portal count", 24, 3}, {"objects offset", 28, 0xFFFFFFF0}, {"portals offset in the header", 32, 8},
        {"unaligned offset", 28, 37},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block = Block();
        PutWord(block, c.offset, c.value);
        EXPECT_EQ(nullptr, OcclusionKit::Tome::Load(block.data(), block.size()));
    }
    const std::vector<uint8_t> block = Block();
    EXPECT_EQ(nullptr, OcclusionKit::Tome::Load(block.data(), 20));
}

// Damaged blocks are refused or read within their bounds (AddressSanitizer watches).
TEST(OcclusionKitTests, DamagedBlocksNeverReadOutsideThemselves)
{
    std::mt19937 random(63);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const std::vector<uint8_t> original = Block();
    for (int round = 0; round < 20000 && std::chrono::steady_clock::now() < until; ++round)
    {
        std::vector<uint8_t> block = original;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i)
            block[random() % block.size()] = uint8_t(random());
        OcclusionKit::Tome* tome = OcclusionKit::Tome::Load(block.data(), block.size());
        if (tome == nullptr)
            continue;
        for (uint32_t o = 0; o < tome->GetObjectCount(); ++o)
            (void)tome->GetObject(o);
        for (uint32_t p = 0; p < tome->GetPortalCount(); ++p)
            (void)tome->GetPortalId(p);
        delete tome;
    }
}
