// Composite and numeric formatting, float text and parsing. The expected strings are written
// from the managed formatting rules (invariant culture), not taken from this implementation.

#include <gtest/gtest.h>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "Platform/ClassLibrary/ClassLibrary.h"
#include "Platform/ClassLibrary/Tests/ClassLibraryTestSupport.h"

using managed::Ref;
using System::String;
using namespace managed::literals;

namespace
{
std::string Utf8(const Ref<String>& text)
{
    return managed::ToUtf8(text);
}
}

using ClassLibraryTests::ManagedError;

TEST(ClassLibraryFormatting, CompositeFormatsOfIntegers)
{
    struct Case
    {
        const char16_t* format;
        int64_t value;
        int bits;
        const char* expected;
    };
    const Case cases[] = {
        {u"{0,5}", 42, 32, "   42"},
        {u"{0,-5}|", 42, 32, "42   |"},
        {u"[{0,3}]", 12345, 32, "[12345]"},
        {u"{0:X4}", 255, 32, "00FF"},
        {u"{0:x}", 255, 32, "ff"},
        {u"{0:X}", -1, 32, "FFFFFFFF"},
        {u"{0:X}", -1, 16, "FFFF"},
        {u"{0:X}", -1, 64, "FFFFFFFFFFFFFFFF"},
        {u"{0:E2}", 12345, 32, "1.23E+004"},
        {u"{0:E2}", 12355, 32, "1.24E+004"},
        {u"{0:e}", -5, 32, "-5.000000e+000"},
        {u"{0:N0}", 1234567, 32, "1,234,567"},
        {u"{0:N0}", -1234, 32, "-1,234"},
        {u"{0:N}", 1234, 32, "1,234.00"},
        {u"{0:N1}", 123, 32, "123.0"},
        {u"{0:D3}", 7, 32, "007"},
        {u"{0:D3}", -7, 32, "-007"},
        {u"{0:D}", 1234567, 32, "1234567"},
        {u"{0:F2}", 42, 32, "42.00"},
        {u"{0:P}", 1, 32, "100.00 %"},
        {u"{0:P0}", -3, 32, "-300 %"},
        {u"{0:C}", 1234, 32, "\u00A41,234.00"},
        {u"{0:C0}", -5, 32, "(\u00A45)"},
        {u"{0:G3}", 12345, 32, "1.23E+04"},
        {u"{0:G}", -2147483648LL, 32, "-2147483648"},
        {u"{0}", std::numeric_limits<int64_t>::min(), 64, "-9223372036854775808"},
        {u"{0:0000}", 42, 32, "0042"},
        {u"{0:#,##0}", 1234567, 32, "1,234,567"},
        {u"{0:#}", 0, 32, ""},
        {u"{0:0.00}", 5, 32, "5.00"},
        {u"{0:#,##0;(#,##0);zero}", -1234, 32, "(1,234)"},
        {u"{0:#,##0;(#,##0);zero}", 0, 32, "zero"},
        {u"{0:'#'0}", 5, 32, "#5"},
        {u"{0:\\#0}", 5, 32, "#5"},
        {u"{0:0.00E+00}", 12345, 32, "1.23E+04"},
        {u"{0:0,,}", 1234567890, 32, "1235"},
        {u"{{{0}}}", 5, 32, "{5}"},
        {u"{{0}}", 5, 32, "{0}"},
        {u"a{0}b{0}c", 1, 32, "a1b1c"},
    };
    for (const Case& c : cases)
    {
        Ref<String> text;
        if (c.bits == 64)
            text = String::Format(String::FromUtf16(c.format), c.value);
        else if (c.bits == 16)
            text = String::Format(String::FromUtf16(c.format), static_cast<int16_t>(c.value));
        else
            text = String::Format(String::FromUtf16(c.format), static_cast<int32_t>(c.value));
        EXPECT_EQ(Utf8(text), c.expected) << managed::Utf16ToUtf8(c.format) << " of " << c.value;
    }
    EXPECT_EQ(Utf8(String::Format(u"{0:X2}"_s, static_cast<uint8_t>(10))), "0A");
    EXPECT_EQ(Utf8(String::Format(u"{0}"_s, std::numeric_limits<uint64_t>::max())), "18446744073709551615");
}

// The default integer text sizes its string from a digit count first: every digit-count
// boundary, both signs and both extremes, against std::to_chars.
TEST(ClassLibraryFormatting, DefaultIntegerTextMatchesToCharsAtEveryDigitBoundary)
{
    std::vector<int64_t> values = {0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
        std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    int64_t power = 1;
    for (int exponent = 0; exponent <= 18; ++exponent)
    {
        for (int64_t value : {power - 1, power, power + 1})
        {
            values.push_back(value);
            values.push_back(-value);
        }
        if (exponent < 18)
            power *= 10;
    }
    Ref<System::Text::StringBuilder> builder = managed::New<System::Text::StringBuilder>();
    for (int64_t value : values)
    {
        SCOPED_TRACE(value);
        char buffer[24];
        const std::string expected(buffer, std::to_chars(buffer, buffer + sizeof(buffer), value).ptr);
        EXPECT_EQ(expected, Utf8(System::Int64::ToString(value)));
        builder->Clear();
        builder->Append(u'[')->Append(value)->Append(u']');
        EXPECT_EQ("[" + expected + "]", managed::ToUtf8(builder->ToString()));
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            continue;
        const int32_t narrow = static_cast<int32_t>(value);
        EXPECT_EQ(expected, Utf8(System::Int32::ToString(narrow)));
        EXPECT_EQ(static_cast<int32_t>(expected.size()), System::Int32::ToString(narrow)->get_Length());
        builder->Clear();
        builder->Append(u'[')->Append(narrow)->Append(u']');
        EXPECT_EQ("[" + expected + "]", managed::ToUtf8(builder->ToString()));
    }
    EXPECT_EQ("-128", Utf8(System::SByte::ToString(std::numeric_limits<int8_t>::min())));
    EXPECT_EQ("-32768", Utf8(System::Int16::ToString(std::numeric_limits<int16_t>::min())));
}

TEST(ClassLibraryFormatting, CompositeFormatsOfDoubles)
{
    struct Case
    {
        const char16_t* format;
        double value;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {u"{0:F2}", 3.14159, "3.14"},
        // 2.675 and 1.005 are a little below the half in binary.
        {u"{0:F2}", 2.675, "2.67"},
        {u"{0:F2}", 1.005, "1.00"},
        {u"{0:F2}", 1.006, "1.01"},
        // Exact halves round to the even digit in standard formats.
        {u"{0:F2}", 0.125, "0.12"},
        {u"{0:F2}", 0.375, "0.38"},
        {u"{0:F0}", 2.5, "2"},
        {u"{0:F0}", 3.5, "4"},
        {u"{0:F0}", 0.7, "1"},
        {u"{0:F1}", 0.05, "0.1"},
        {u"{0:F1}", 0.25, "0.2"},
        {u"{0:F3}", 1e-10, "0.000"},
        {u"{0:F2}", -0.001, "-0.00"},
        {u"{0:F0}", -0.5, "-0"},
        {u"{0:F2}", -0.0, "-0.00"},
        {u"{0}", -0.0, "-0"},
        {u"{0}", 0.0, "0"},
        {u"{0:F}", 1234.5678, "1234.57"},
        {u"{0:N2}", 1234567.891, "1,234,567.89"},
        {u"{0:N0}", 999.5, "1,000"},
        {u"{0:N}", 0.5, "0.50"},
        {u"{0:N3}", -0.0004, "-0.000"},
        {u"{0:N3}", -0.0005, "-0.001"}, // a little above the half in binary
        {u"{0:E2}", 12345.0, "1.23E+004"},
        {u"{0:E}", 12345.6789, "1.234568E+004"},
        {u"{0:e3}", 0.000123456, "1.235e-004"},
        {u"{0:E0}", 5e300, "5E+300"},
        {u"{0:P1}", 0.1234, "12.3 %"},
        {u"{0:P}", 0.5, "50.00 %"},
        {u"{0:P0}", -0.25, "-25 %"},
        {u"{0:C}", 1234.5, "\u00A41,234.50"},
        {u"{0:G3}", 0.0001234, "0.000123"},
        {u"{0:G2}", 1234.5, "1.2E+03"},
        {u"{0:G}", 1e20, "1E+20"},
        {u"{0:R}", 0.1, "0.1"},
        {u"{0:0.00}", 0.125, "0.13"},
        {u"{0:0.00}", 3.14159, "3.14"},
        {u"{0:0.###}", 1.5, "1.5"},
        {u"{0:0.###}", 2.0, "2"},
        {u"{0:0.0}", -0.0, "-0.0"},
        {u"{0:0%}", 0.256, "26%"},
        {u"{0:0.0e0}", 0.000123, "1.2e-4"},
        {u"{0:#,##0.00;(#,##0.00)}", -1234.5, "(1,234.50)"},
        {u"{0,8:F2}", 3.14159, "    3.14"},
        {u"{0,-8:F1}|", 2.25, "2.2     |"},
        {u"{0}", nan, "NaN"},
        {u"{0:F2}", nan, "NaN"},
        {u"{0}", inf, "Infinity"},
        {u"{0:N2}", -inf, "-Infinity"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(String::Format(String::FromUtf16(c.format), c.value)), c.expected) << managed::Utf16ToUtf8(c.format) << " of " << c.value;
}

// The default text: shortest round-trip digits, plain while the exponent stays below the
// round-trip digit count (17 for double, 9 for float) and above -5.
TEST(ClassLibraryFormatting, DefaultFloatTextIsTheShortForm)
{
    struct DoubleCase
    {
        double value;
        const char* expected;
    };
    const DoubleCase doubles[] = {
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {3.141592653589793, "3.141592653589793"},
        {123.456, "123.456"},
        {-1.5, "-1.5"},
        {100.0, "100"},
        {1e16, "10000000000000000"},
        {1e17, "1E+17"},
        {123456789012345680.0, "1.2345678901234568E+17"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {1.5e-7, "1.5E-07"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
        {std::numeric_limits<double>::denorm_min(), "5E-324"},
        {9007199254740993.0, "9007199254740992"},
        {-60.0, "-60"},
    };
    for (const DoubleCase& c : doubles)
    {
        EXPECT_EQ(Utf8(System::Double::ToString(c.value)), c.expected);
        EXPECT_EQ(System::Double::Parse(System::Double::ToString(c.value)), c.value);
    }
    struct FloatCase
    {
        float value;
        const char* expected;
    };
    const FloatCase floats[] = {
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {0.3f, "0.3"},
        {2.5f, "2.5"},
        {16777216.0f, "16777216"},
        {1e8f, "100000000"},
        {1e9f, "1E+09"},
        {std::numeric_limits<float>::max(), "3.4028235E+38"},
        {1.17549435e-38f, "1.1754944E-38"},
        {-0.0f, "-0"},
        {123456.79f, "123456.79"},
    };
    for (const FloatCase& c : floats)
    {
        EXPECT_EQ(Utf8(System::Single::ToString(c.value)), c.expected);
        EXPECT_EQ(System::Single::Parse(System::Single::ToString(c.value)), c.value);
    }
}

TEST(ClassLibraryFormatting, FloatTextRoundTripsForRandomBitPatterns)
{
    std::mt19937_64 random(1234);
    for (int i = 0; i < 20000; ++i)
    {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        if (!std::isfinite(value))
            continue;
        // The fast default path and the general "G0" path agree.
        ASSERT_EQ(Utf8(System::Double::ToString(value)), Utf8(System::Double::ToString(value, u"G0"_s)));
        double back = System::Double::Parse(System::Double::ToString(value));
        ASSERT_EQ(std::memcmp(&back, &value, sizeof(value)), 0) << Utf8(System::Double::ToString(value));
        uint32_t floatBits = static_cast<uint32_t>(bits);
        float single;
        std::memcpy(&single, &floatBits, sizeof(single));
        if (!std::isfinite(single))
            continue;
        ASSERT_EQ(Utf8(System::Single::ToString(single)), Utf8(System::Single::ToString(single, u"G0"_s)));
        float singleBack = System::Single::Parse(System::Single::ToString(single));
        ASSERT_EQ(std::memcmp(&singleBack, &single, sizeof(single)), 0) << Utf8(System::Single::ToString(single));
    }
}

TEST(ClassLibraryFormatting, ArgumentsOfOtherKinds)
{
    EXPECT_EQ(Utf8(String::Format(u"[{0}]"_s, Ref<String>())), "[]");
    EXPECT_EQ(Utf8(String::Format(u"{0}-{1}"_s, true, u'x')), "True-x");
    EXPECT_EQ(Utf8(String::Format(u"{0} {1:D}"_s, System::DayOfWeek::Monday, System::DayOfWeek::Monday)), "Monday 1");
    EXPECT_EQ(Utf8(String::Format(u"{0}/{1}"_s, u"a"_s, managed::Box(2.5))), "a/2.5");
    EXPECT_EQ(Utf8(String::Format(u"{0:F1}"_s, managed::Box(2.25))), "2.2");
    // The params form with boxed values.
    Ref<managed::Array<Ref<System::Object>>> args = managed::NewArray<Ref<System::Object>>({managed::Box(int32_t(7)), u"x"_s});
    EXPECT_EQ(Utf8(String::Format(u"{1}{0:D2}"_s, args)), "x07");
    EXPECT_EQ(Utf8(String::Concat(u"n="_s, 5, u' ', 1.5f)), "n=5 1.5");
    // Boxed numbers print the managed text too.
    EXPECT_EQ(Utf8(managed::Box(1e20)->ToString()), "1E+20");
    EXPECT_EQ(Utf8(managed::Box(0.1f)->ToString()), "0.1");
}

TEST(ClassLibraryFormatting, BadFormatsRaiseFormatException)
{
    const char16_t* composite[] = {u"{0", u"}", u"{", u"{a}", u"{1}", u"{0,}", u"{0:F2", u"{0,x}", u"x}y"};
    for (const char16_t* format : composite)
        EXPECT_EQ(ManagedError([&] { String::Format(String::FromUtf16(format), 1); }), "FormatException") << managed::Utf16ToUtf8(format);
    EXPECT_EQ(ManagedError([] { String::Format(u"{0:R}"_s, 5); }), "FormatException");
    EXPECT_EQ(ManagedError([] { String::Format(u"{0:D2}"_s, 1.5); }), "FormatException");
    EXPECT_EQ(ManagedError([] { String::Format(u"{0:X}"_s, 1.5); }), "FormatException");
    EXPECT_EQ(ManagedError([] { String::Format(Ref<String>(), 1); }), "ArgumentNullException");
}

TEST(ClassLibraryFormatting, ParsingNumbers)
{
    EXPECT_EQ(System::Int32::Parse(u" -42 "_s), -42);
    EXPECT_EQ(System::Int32::Parse(u"+7"_s), 7);
    EXPECT_EQ(System::Int32::Parse(u"2147483647"_s), 2147483647);
    EXPECT_EQ(System::Int32::Parse(u"-2147483648"_s), INT32_MIN);
    EXPECT_EQ(System::Int64::Parse(u"-9223372036854775808"_s), INT64_MIN);
    EXPECT_EQ(System::Byte::Parse(u"255"_s), 255);
    EXPECT_EQ(ManagedError([] { System::Int32::Parse(u"2147483648"_s); }), "OverflowException");
    EXPECT_EQ(ManagedError([] { System::Byte::Parse(u"256"_s); }), "OverflowException");
    EXPECT_EQ(ManagedError([] { System::Byte::Parse(u"-1"_s); }), "OverflowException");
    EXPECT_EQ(ManagedError([] { System::Int32::Parse(u"12a"_s); }), "FormatException");
    EXPECT_EQ(ManagedError([] { System::Int32::Parse(u""_s); }), "FormatException");
    EXPECT_EQ(ManagedError([] { System::Int32::Parse(u"1 2"_s); }), "FormatException");
    EXPECT_EQ(ManagedError([] { System::Int32::Parse(Ref<String>()); }), "ArgumentNullException");
    int32_t parsed = 5;
    EXPECT_FALSE(System::Int32::TryParse(u"x"_s, parsed));
    EXPECT_EQ(parsed, 0);

    EXPECT_EQ(System::Double::Parse(u"1,234.5"_s), 1234.5);
    EXPECT_EQ(System::Double::Parse(u" 1e3 "_s), 1000.0);
    EXPECT_EQ(System::Double::Parse(u".5"_s), 0.5);
    EXPECT_EQ(System::Double::Parse(u"5."_s), 5.0);
    EXPECT_EQ(System::Double::Parse(u"-2.5E-3"_s), -0.0025);
    EXPECT_TRUE(std::signbit(System::Double::Parse(u"-0"_s)));
    EXPECT_EQ(System::Double::Parse(u"-Infinity"_s), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(System::Double::Parse(u"nan"_s)));
    EXPECT_EQ(System::Double::Parse(u"1e-400"_s), 0.0);
    EXPECT_EQ(ManagedError([] { System::Double::Parse(u"1e400"_s); }), "OverflowException");
    EXPECT_EQ(ManagedError([] { System::Double::Parse(u"1.2.3"_s); }), "FormatException");
    EXPECT_EQ(ManagedError([] { System::Double::Parse(u"e5"_s); }), "FormatException");
    EXPECT_EQ(ManagedError([] { System::Double::Parse(u"1e"_s); }), "FormatException");
    EXPECT_EQ(System::Single::Parse(u"3.4028235e38"_s), std::numeric_limits<float>::max());
    EXPECT_EQ(ManagedError([] { System::Single::Parse(u"3.5e38"_s); }), "OverflowException");
    EXPECT_EQ(System::Single::Parse(u"0.1"_s), 0.1f);

    EXPECT_TRUE(System::Boolean::Parse(u" TRUE "_s));
    EXPECT_FALSE(System::Boolean::Parse(u"false"_s));
    EXPECT_EQ(ManagedError([] { System::Boolean::Parse(u"yes"_s); }), "FormatException");
    bool flag = true;
    EXPECT_FALSE(System::Boolean::TryParse(u"1"_s, flag));
}
