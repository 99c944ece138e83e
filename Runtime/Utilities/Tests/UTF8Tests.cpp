#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Utilities/UTF8.h"

namespace UTF8TestsDetail
{
// Converts with a destination of exactly one unit per source byte (what UTF16String
// allocates), so ASan sees any write past that bound.
bool Convert(const std::string& utf8, std::vector<UTF16Char>& units)
{
    std::vector<UTF16Char> destination(utf8.size() + (utf8.empty() ? 1 : 0));
    destination.shrink_to_fit();
    int length = -1;
    const bool ok = ConvertUTF8toUTF16(utf8.data(), utf8.size(), destination.data(), length);
    EXPECT_GE(length, 0);
    units.assign(destination.begin(), destination.begin() + length);
    return ok;
}

TEST(UTF8, ValidTextToUTF16AndBack)
{
    struct Case { std::string utf8; std::vector<UTF16Char> units; };
    const Case cases[] = {
        {"", {}},
        {"abc", {'a', 'b', 'c'}},
        {"\xC3\xA9", {0x00E9}},
        {"\xDF\xBF", {0x07FF}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        std::vector<UTF16Char> units;
        EXPECT_TRUE(Convert(c.utf8, units));
        EXPECT_EQ(c.units, units);
        const core::string back = UTF16ToUTF8String(c.units.data(), c.units.size());
        EXPECT_EQ(c.utf8, std::string(back.c_str(), back.size()));
    }
}

TEST(UTF8, MalformedTextGivesLengthZero)
{
    const char* const cases[] = {
        "\x80",              // continuation byte as lead
        "\xC0\x80",          // overlong NUL
        "\xC1\xBF",          // overlong
        "\xE0\x80\xAF",      // overlong 3-byte
        "\xF0\x80\x80\xAF",  // overlong 4-byte
        "\xC3",              // truncated
        "ab\xE2\x82",        // truncated at the end
        "\xC3(",             // bad continuation
        "\xED\xA0\x80",      // encoded surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "\xFF",
    };
    for (const char* text : cases)
    {
        std::vector<UTF16Char> units;
        EXPECT_FALSE(Convert(text, units)) << testing::PrintToString(std::string(text));
        EXPECT_TRUE(units.empty());
    }
}

TEST(UTF8, UnpairedSurrogatesBecomeReplacementCharacters)
{
    const UTF16Char lone[] = {'a', 0xD800, 'b', 0xDC00};
    core::string out;
    EXPECT_FALSE(ConvertUTF16toUTF8(lone, 4, out));
    EXPECT_EQ("a\xEF\xBF\xBD" "b\xEF\xBF\xBD", out);
}

TEST(UTF8, IsAsciiUtf16)
{
    const UTF16Char ascii[] = {'a', 0x7F, 0};
    const UTF16Char accented[] = {'a', 0x00E9, 'b'};
    EXPECT_TRUE(IsAsciiUtf16(ascii, 3));
    EXPECT_FALSE(IsAsciiUtf16(accented, 3));
    EXPECT_TRUE(IsAsciiUtf16(accented, 1));
    EXPECT_TRUE(IsAsciiUtf16(nullptr, 0));
}
}
