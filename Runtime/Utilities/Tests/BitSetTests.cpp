#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Utilities/BitSet.h"

TEST(BitSet, WordCount)
{
    const struct { size_t bits; size_t words; } cases[] = {
        {0, 0}, {1, 1}, {31, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {SIZE_MAX, SIZE_MAX / 32 + 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.words, BitSetWordCount(c.bits)) << c.bits;
}

TEST(BitSet, OperationsTouchOnlyTheWordsOfTheSet)
{
    // 40 bits use two words; the third word is a guard.
    uint32_t words[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xA5A5A5A5u};
    BitSetClear(words, 40);
    EXPECT_EQ(0u, words[0]);
    EXPECT_EQ(0u, words[1]);
    EXPECT_EQ(0xA5A5A5A5u, words[2]);

    BitSetSet(words, 0);
    BitSetSet(words, 31);
    BitSetSet(words, 32);
    BitSetSet(words, 39);
    EXPECT_EQ(0x80000001u, words[0]);
    EXPECT_EQ(0x81u, words[1]);
    EXPECT_TRUE(BitSetTest(words, 39));
    EXPECT_FALSE(BitSetTest(words, 38));
    BitSetReset(words, 31);
    EXPECT_EQ(0x00000001u, words[0]);

    uint32_t copy[3] = {0, 0, 0x12345678u};
    BitSetCopy(words, 40, copy);
    EXPECT_EQ(words[0], copy[0]);
    EXPECT_EQ(words[1], copy[1]);
    EXPECT_EQ(0x12345678u, copy[2]);
}

TEST(BitSet, AndNotClearsMaskedBits)
{
    uint32_t target[3] = {0xFFFF0000u, 0x0000FFFFu, 0xFFFFFFFFu};
    const uint32_t mask[3] = {0xF0F0F0F0u, 0x000000FFu, 0xFFFFFFFFu};
    BitSetAndNot(mask, 64, target);
    EXPECT_EQ(0x0F0F0000u, target[0]);
    EXPECT_EQ(0x0000FF00u, target[1]);
    EXPECT_EQ(0xFFFFFFFFu, target[2]);
}
