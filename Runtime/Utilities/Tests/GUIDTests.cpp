#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/HexUtilities.h"

namespace GUIDTestsDetail
{
TEST(GUID, ToStringPrintsEachWordLeastSignificantNibbleFirst)
{
    struct Case { GUID guid; const char* expected; };
    const Case cases[] = {
        {GUID(0x12345678u, 0, 0, 0), "87654321000000000000000000000000"},
        {GUID(0, 0xFFFFFFFFu, 0xA0B0C0D0u, 0x0000000Fu), "00000000ffffffff0d0c0b0af0000000"},
        {GUID(), "00000000000000000000000000000000"},
    };
    for (const Case& c : cases)
    {
        const core::string text = GUIDToString(c.guid);
        EXPECT_EQ(c.expected, text);
        EXPECT_EQ(32u, text.size());
    }
}

TEST(GUID, GenerateGivesDistinctVersion4Identifiers)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        const GUID guid = GenerateGUID();
        ASSERT_TRUE(guid.IsValid());
        uint8_t bytes[16];
        std::memcpy(bytes, guid.data, sizeof(bytes));
        EXPECT_EQ(0x40, bytes[6] & 0xF0);
        EXPECT_EQ(0x80, bytes[8] & 0xC0);
        const core::string text = GUIDToString(guid);
        EXPECT_TRUE(seen.insert(std::string(text.c_str(), text.size())).second);
    }
}

TEST(GUID, HashAndOrdering)
{
    EXPECT_EQ(0x1u ^ 0x2u ^ 0x4u ^ 0x8u, GUIDHash(GUID(1, 2, 4, 8)));
    EXPECT_TRUE(GUID(1, 0, 0, 0) < GUID(1, 0, 0, 1));
    EXPECT_FALSE(GUID(2, 0, 0, 0) < GUID(1, 9, 9, 9));
    EXPECT_NE(GUID(1, 2, 3, 4), GUID(1, 2, 3, 5));
}

TEST(HexText, BytesAndTextRoundTrip)
{
    uint8_t bytes[2] = {0, 0};
    EXPECT_EQ(2u, HexStringToBytes("0aFf", 2, bytes));
    EXPECT_EQ(0x0A, bytes[0]);
    EXPECT_EQ(0xFF, bytes[1]);

    char text[4];
    BytesToHexString(bytes, 2, text);
    EXPECT_EQ(0, std::memcmp("0aff", text, 4));

    uint8_t all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    const core::string allText = BytesToHexString(all, sizeof(all));
    ASSERT_EQ(512u, allText.size());
    EXPECT_EQ(0, std::strncmp("000102", allText.c_str(), 6));
    EXPECT_EQ(0, std::strncmp("feff", allText.c_str() + 508, 4));
    uint8_t back[256];
    EXPECT_EQ(256u, HexStringToBytes(allText.c_str(), sizeof(back), back));
    EXPECT_EQ(0, std::memcmp(all, back, sizeof(all)));
}

TEST(HexText, ShortTextStopsAtItsEnd)
{
    // Exactly sized heap copies: a read past the terminator is caught by ASan.
    struct Case { const char* text; size_t written; std::vector<uint8_t> expected; };
    const Case cases[] = {
        {"0a", 1, {0x0A, 0xEE, 0xEE, 0xEE}},
        {"0a1", 1, {0x0A, 0xEE, 0xEE, 0xEE}},  // a lone last digit is not a byte
        {"", 0, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"01020304050607", 4, {0x01, 0x02, 0x03, 0x04}},
    };
    for (const Case& c : cases)
    {
        std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
        text.shrink_to_fit();
        std::vector<uint8_t> out(4, 0xEE);
        EXPECT_EQ(c.written, HexStringToBytes(text.data(), out.size(), out.data())) << c.text;
        EXPECT_EQ(c.expected, out) << c.text;
    }
}

TEST(Hash128Text, ToStringAndBack)
{
    Hash128 value;
    for (int i = 0; i < 16; ++i)
        value.hashData.bytes[i] = static_cast<uint8_t>(i * 17);
    const core::string text = Hash128ToString(value);
    EXPECT_EQ("00112233445566778899aabbccddeeff", text);
    EXPECT_EQ(value, StringToHash128(text));
    EXPECT_EQ(value, StringToHash128("00112233445566778899AABBCCDDEEFF"));
}

TEST(Hash128Text, StringToHash128TruncatesAndZeroFills)
{
    // 40 digits: only the first 32 count.
    const Hash128 fromLong = StringToHash128("00112233445566778899aabbccddeeff12345678");
    EXPECT_EQ(StringToHash128("00112233445566778899aabbccddeeff"), fromLong);

    const Hash128 fromShort = StringToHash128("a1B2");
    EXPECT_EQ(0xA1, fromShort.hashData.bytes[0]);
    EXPECT_EQ(0xB2, fromShort.hashData.bytes[1]);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(0, fromShort.hashData.bytes[i]) << i;

    EXPECT_FALSE(StringToHash128("f").IsValid());
    EXPECT_FALSE(StringToHash128("").IsValid());
    EXPECT_FALSE(StringToHash128(nullptr).IsValid());
    // Characters that are not hex digits count as 0.
    const Hash128 odd = StringToHash128("zz1g");
    EXPECT_EQ(0x00, odd.hashData.bytes[0]);
    EXPECT_EQ(0x10, odd.hashData.bytes[1]);
}

TEST(Hash128Text, HashAndClear)
{
    Hash128 value(0x00FF00FF00FF00FFull, 0xFFFF0000FFFF0000ull);
    EXPECT_EQ(0x00FF00FF00FF00FFull ^ 0xFFFF0000FFFF0000ull, Hash128Hash(value));
    Hash128Clear(value);
    EXPECT_FALSE(value.IsValid());
}
}
