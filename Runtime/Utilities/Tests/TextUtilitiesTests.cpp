#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Runtime/Utilities/Word.h"

namespace TextUtilitiesTestsDetail
{
int Sign(int value) { return (value > 0) - (value < 0); }

TEST(TextCompare, CaseInsensitiveCompareFoldsOnlyAscii)
{
    EXPECT_LT(StrICmp("abc", "ABD"), 0);
    EXPECT_EQ(0, StrICmp("MiXeD", "mixed"));
    // Latin-1 capital/small E acute: no folding beyond ASCII, and bytes compare unsigned.
    EXPECT_NE(0, StrICmp("\xC9", "\xE9"));
    EXPECT_GT(StrICmp("\xE9", "z"), 0);
    EXPECT_GT(StrCmp("\xE9", "z"), 0);
    EXPECT_LT(StrCmp("ab", "abc"), 0);
    EXPECT_EQ(0, StrNCmp("abcX", "abcY", 3));
    EXPECT_LT(StrNCmp("abcX", "abcY", 4), 0);
    EXPECT_EQ(0, StrNICmp("ABCx", "abcy", 3));
    // The end of a counts as 0 before n bytes are compared.
    EXPECT_LT(StrNICmp("ab", "abc", 5), 0);
}

TEST(TextCompare, PrefixAndSuffix)
{
    EXPECT_TRUE(BeginsWith("anything", ""));
    EXPECT_TRUE(BeginsWith("prefix.rest", "prefix"));
    EXPECT_FALSE(BeginsWith("pre", "prefix"));
    EXPECT_FALSE(BeginsWith("Prefix", "prefix"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("Prefix", "pREfix"));
    EXPECT_TRUE(EndsWith("file.bundle", ".bundle"));
    EXPECT_FALSE(EndsWith("le", "file"));
    EXPECT_FALSE(EndsWith("file.BUNDLE", ".bundle"));
    EXPECT_TRUE(EndsWithCaseInsensitive(core::string("file.BUNDLE"), ".bundle"));
    // The length is honoured: only the first 4 bytes are the text.
    EXPECT_TRUE(EndsWith("abcdXYZ", 4, "cd", 2));
}

TEST(TextCompare, StrNStrSearchesOnlyTheWindow)
{
    const char* text = "0123456789";
    EXPECT_EQ(text, StrNStr(text, "", 0));
    EXPECT_EQ(text + 3, StrNStr(text, "345", 6));   // starts at n - length
    EXPECT_EQ(nullptr, StrNStr(text, "345", 5));    // would start past the window
    EXPECT_EQ(nullptr, StrNStr(text, "0123456789X", 100));
    EXPECT_EQ(nullptr, StrNStr("ab", "abc", 2));
    // n larger than the text: the search stops at its end.
    EXPECT_EQ(nullptr, StrNStr("abc", "cd", 50));
    EXPECT_EQ(text + 8, StrNStr(text, "89", 50));
}

TEST(TextCompare, NumberAndUrlClassification)
{
    struct Case { const char* text; bool isNumber; };
    const Case cases[] = {
        {"0", true}, {"-1,5", true}, {"+12.", true}, {".5", true}, {"1.2.3", false}, {"1.2,3", false},
        {"1-", false}, {"-", false}, {"+", false}, {"", false}, {".", false}, {"1e5", false},
        {"12 ", false}, {"--1", false}, {"1:", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.isNumber, IsNumber(c.text)) << '"' << c.text << '"';
    EXPECT_FALSE(IsNumber(nullptr));

    EXPECT_TRUE(IsURL("http://host"));
    EXPECT_FALSE(IsURL("jar:file://x"));
    EXPECT_TRUE(IsURL("File://x"));
    EXPECT_FALSE(IsURL("://x"));
    EXPECT_FALSE(IsURL("/data/file"));
    EXPECT_FALSE(IsURL("c:/data"));
    EXPECT_FALSE(IsURL("http:/x"));
}

TEST(TextParse, IntegerParsers)
{
    struct Case { const char* text; int32_t i32; uint32_t u32; int64_t i64; uint64_t u64; };
    const Case cases[] = {
        {"  -42abc", -42, 0, -42, 0},
        {"+", 0, 0, 0, 0},
        {"   ", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"-5", -5, 0, -5, 0},
        {"+7x", 7, 7, 7, 7},
        {"\t\n\v\f\r 9", 9, 9, 9, 9},
        {"--1", 0, 0, 0, 0},
        {"12 34", 12, 12, 12, 12},
        // Overflow wraps at the result's width.
        {"4294967297", 1, 1, 4294967297LL, 4294967297ULL},
        {"2147483648", INT32_MIN, 2147483648u, 2147483648LL, 2147483648ULL},
        {"-2147483648", INT32_MIN, 0, -2147483648LL, 0},
        {"18446744073709551617", 1, 1, 1, 1},
        {"9223372036854775808", 0, 0, INT64_MIN, 9223372036854775808ULL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.i32, StringToInt(c.text));
        EXPECT_EQ(c.u32, StringToUInt(c.text));
        EXPECT_EQ(c.i64, StringToInt64(c.text));
        EXPECT_EQ(c.u64, StringToUInt64(c.text));
        EXPECT_EQ(c.i32, StringToInt(core::string(c.text)));
    }
}

TEST(TextParse, IntegerParsersStopAtTheLength)
{
    // No terminator: reading one byte too far is a stack overflow under ASan.
    const char digits[3] = {'1', '2', '3'};
    EXPECT_EQ(123, StringToInt(digits, sizeof(digits)));
    EXPECT_EQ(12u, StringToUInt(digits, 2));
    EXPECT_EQ(0, StringToInt64(digits, 0));
    const char spaces[2] = {' ', ' '};
    EXPECT_EQ(0u, StringToUInt64(spaces, sizeof(spaces)));
    const char sign[1] = {'-'};
    EXPECT_EQ(0, StringToInt(sign, sizeof(sign)));
}

TEST(TextParse, SimpleStringToFloatReportsCharactersConsumed)
{
    struct Case { const char* text; float value; int consumed; };
    const Case cases[] = {
        {"-3.25", -3.25f, 5}, {"7.", 7.0f, 2}, {"1e5", 1.0f, 1}, {"+0.5x", 0.5f, 4}, {".25", 0.25f, 3},
        {"12abc", 12.0f, 2}, {"abc", 0.0f, 0}, {"-", 0.0f, 0}, {"", 0.0f, 0}, {"0.1", 0.1f, 3},
    };
    for (const Case& c : cases)
    {
        int consumed = -1;
        EXPECT_EQ(c.value, SimpleStringToFloat(c.text, &consumed)) << c.text;
        EXPECT_EQ(c.consumed, consumed) << c.text;
    }
    EXPECT_EQ(2.5f, SimpleStringToFloat("2.5"));
}

TEST(TextPrint, NumbersToStrings)
{
    EXPECT_EQ("-2147483648", IntToString(INT32_MIN));
    EXPECT_EQ("4294967295", UnsignedIntToString(UINT32_MAX));
    EXPECT_EQ("-9223372036854775808", Int64ToString(INT64_MIN));
    EXPECT_EQ("18446744073709551615", UnsignedInt64ToString(UINT64_MAX));
    EXPECT_EQ("1.500000", DoubleToString(1.5));
    EXPECT_EQ(kMemString, IntToString(1).get_memory_label());
}

TEST(TextFormat, FormatBufferTruncatesAndTerminates)
{
    char buffer[8];
    EXPECT_EQ(8, FormatBuffer(buffer, sizeof(buffer), "%s", "abcdefghij"));
    EXPECT_STREQ("abcdefg", buffer);
    EXPECT_EQ(3, FormatBuffer(buffer, sizeof(buffer), "%d", 123));
    EXPECT_STREQ("123", buffer);
    EXPECT_EQ(7, FormatBuffer(buffer, sizeof(buffer), "%s", "1234567"));
    EXPECT_STREQ("1234567", buffer);

    // Size 0: no byte may be touched.
    char untouched = 'Z';
    EXPECT_EQ(0, FormatBuffer(&untouched, 0, "%s", "x"));
    EXPECT_EQ('Z', untouched);
}

TEST(TextFormat, FormatWithArgsPlaceholders)
{
    struct Case { const char* format; std::vector<const char*> args; const char* expected; };
    const Case cases[] = {
        {"{0}.{1} {2}", {"a", "b", "c"}, "a.b c"},
        {"{0}.Worker {1}", {"Job", "0"}, "Job.Worker 0"},
        {"{1}{0}{1}", {"x", "y"}, "yxy"},
        {"{3}", {"a"}, "{3}"},                  // past the last argument: kept literally
        {"[{9x}]", {"a"}, "[{9x}]"},
        {"{0abc}!", {"A"}, "A!"},                // only the first character selects
        {"{x}y", {"a"}, "y"},                    // not a digit: dropped up to '}'
        {"{}y", {"a"}, "y"},
        {"{{0}}", {"a"}, "{0}"},                 // doubled braces
        {"a}b", {"a"}, "a}b"},                   // a single '}' is plain text
        {"ab{0", {"A"}, "ab"},                   // unterminated: the output ends
        {"ab{", {"A"}, "ab"},
        {"", {"A"}, ""},
        {"{{0}}", {}, "{{0}}"},                  // no arguments: unchanged
        {"{0}", {}, "{0}"},
    };
    for (const Case& c : cases)
    {
        const core::string result = FormatWithArgArray(c.format, c.args.data(), static_cast<int>(c.args.size()));
        EXPECT_EQ(c.expected, result) << c.format;
        EXPECT_EQ(kMemString, result.get_memory_label());
    }
}

TEST(TextFormat, FormatWithArgsVariadic)
{
    EXPECT_EQ("a.b c", FormatWithArgs("{0}.{1} {2}", "a", "b", "c", nullptr));
    EXPECT_EQ("Background Job.Worker 12", FormatWithArgs("{0} {1}.Worker {2}", "Background", "Job", "12", nullptr));
    EXPECT_EQ("{0}-{1}", FormatWithArgs("{0}-{1}", nullptr));
    // All ten placeholders.
    EXPECT_EQ("0123456789", FormatWithArgs("{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", nullptr));
    // Long results (past any small buffer) are complete.
    const std::string big(3000, 'w');
    const core::string result = FormatWithArgs("<{0}|{0}>", big.c_str(), nullptr);
    EXPECT_EQ("<" + big + "|" + big + ">", std::string(result.c_str(), result.size()));
}

TEST(TextFormat, FormatBytes)
{
    struct Case { int64_t bytes; const char* expected; };
    const Case cases[] = {
        {-1, "Unknown"}, {0, "0 B"}, {511, "511 B"}, {512, "0.5 KB"}, {1536, "1.5 KB"}, {524287, "512.0 KB"},
        {524288, "0.5 MB"}, {1000000, "1.0 MB"}, {536870911, "512.0 MB"}, {536870912, "0.50 GB"},
        {1099511627776LL, "1024.00 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FormatBytes(c.bytes)) << c.bytes;
}

TEST(TextBuild, JoinConcatAndTrim)
{
    EXPECT_EQ("a, b", StringJoin("a", ", ", "b"));
    EXPECT_EQ("a", StringJoin("a", ", ", ""));
    EXPECT_EQ("b", StringJoin("", ", ", "b"));
    EXPECT_EQ("", StringJoin("", ", ", ""));

    // Exactly the joined length, even past the inline buffer.
    const core::string joined = ConcatCStrings("0123456789", "abcdefghij");
    EXPECT_EQ("0123456789abcdefghij", joined);
    EXPECT_EQ(joined.size(), joined.capacity());
    const core::string plus = StringPlusCString(core::string("first part, "), "second part");
    EXPECT_EQ("first part, second part", plus);
    EXPECT_EQ(plus.size(), plus.capacity());
    EXPECT_EQ("x", ConcatCStrings(nullptr, "x"));

    struct Case { const char* text; const char* set; const char* expected; };
    const Case cases[] = {
        {"  ab  ", " ", "ab"}, {"\t a b \n", " \t\n", "a b"}, {"xxxx", "x", ""}, {"", " ", ""},
        {"abc", "", "abc"}, {"--a-b--", "-", "a-b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Trim(c.text, c.set)) << '"' << c.text << '"';
    EXPECT_EQ("word", Trim(" \r\nword\t"));
}

TEST(TextSplit, SplitStringAndRefsAgree)
{
    struct Case { const char* text; int maximum; std::vector<std::string> expected; };
    const Case cases[] = {
        {"a,,b,c", 2, {"a", ",b,c"}},     // the remainder starts right after the separator
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", -1, {"a", "b", "c"}},
        {"a,,b,c", 1, {"a,,b,c"}},
        {"a,,b,c", 3, {"a", "b", "c"}},
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {",,a", 2, {"a"}},                // empty pieces do not count
        {"a,", 2, {"a"}},
        {",a,,b,", 0, {"a", "b"}},
        {"", 0, {}},
        {",,,", 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" max " << c.maximum);
        std::vector<core::string> pieces;
        pieces.push_back(core::string("kept"));
        SplitString(c.text, ',', pieces, c.maximum);
        ASSERT_EQ(c.expected.size() + 1, pieces.size());
        EXPECT_EQ("kept", pieces[0]);
        std::vector<core::string_ref> refs;
        SplitStringToRefs(c.text, std::strlen(c.text), ',', refs, c.maximum);
        ASSERT_EQ(c.expected.size(), refs.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(c.expected[i], std::string(pieces[i + 1].c_str(), pieces[i + 1].size()));
            EXPECT_EQ(c.expected[i], std::string(refs[i].data(), refs[i].size()));
        }
    }
}

TEST(TextReplace, ReplaceStringInPlace)
{
    struct Case { const char* text; const char* from; const char* to; size_t start; const char* expected; };
    const Case cases[] = {
        {"aXbXc", "X", "YY", 0, "aYYbYYc"},
        {"aXbXc", "X", "Z", 2, "aXbZc"},           // before the start position stays
        {"aXbXc", "X", "", 0, "abc"},
        {"abcabc", "bc", "xy", 0, "axyaxy"},       // same length: in place
        {"abcabc", "bc", "xy", 2, "abcaxy"},
        {"aaa", "a", "aa", 0, "aaaaaa"},           // replacements are not searched again
        {"aaa", "aa", "b", 0, "ba"},
        {"text", "", "z", 0, "text"},
        {"text", "t", "T", 10, "text"},
        {"no match here", "zz", "y", 0, "no match here"},
        {"a long text with several words, long enough to be on the heap", "long", "short", 0,
            "a short text with several words, short enough to be on the heap"},
    };
    for (const Case& c : cases)
    {
        core::string s(c.text, kMemTempAlloc);
        ReplaceString(s, c.from, c.to, c.start);
        EXPECT_EQ(c.expected, s) << c.text << " / " << c.from;
        EXPECT_EQ(kMemTempAlloc, s.get_memory_label());
    }
}

TEST(TextCopy, CopyTruncated)
{
    struct Case { size_t destinationSize; size_t n; const char* expected; size_t copied; };
    const Case cases[] = {
        {8, 3, "abc", 3}, {8, 7, "abcdefg", 7}, {8, 10, "abcdefg", 7}, {1, 5, "", 0}, {4, 0, "", 0},
    };
    for (const Case& c : cases)
    {
        char buffer[8];
        std::memset(buffer, 'Z', sizeof(buffer));
        EXPECT_EQ(c.copied, CopyTruncated(buffer, "abcdefghij", c.destinationSize, c.n));
        EXPECT_STREQ(c.expected, buffer);
    }

    // Size 0 has no room even for the terminator: nothing is written.
    char guard[2] = {'Z', 'Z'};
    EXPECT_EQ(0u, CopyTruncated(guard, "abc", 0, 3));
    EXPECT_EQ('Z', guard[0]);
    EXPECT_EQ('Z', guard[1]);
}
}
