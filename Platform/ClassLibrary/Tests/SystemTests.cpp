// Strings, StringBuilder, Enum, Math, Convert, BitConverter, Guid, Random, encodings,
// Base64, Interlocked and Monitor.

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Platform/ClassLibrary/ClassLibrary.h"
#include "Platform/ClassLibrary/Tests/ClassLibraryTestSupport.h"

using managed::New;
using managed::Ref;
using System::String;
using namespace managed::literals;

namespace SystemTestsFile
{
std::vector<std::string> Parts(const Ref<managed::Array<Ref<String>>>& parts)
{
    std::vector<std::string> out;
    for (const Ref<String>& part : *parts)
        out.push_back(managed::ToUtf8(part));
    return out;
}

std::vector<int> Bytes(const Ref<managed::Array<uint8_t>>& bytes)
{
    return std::vector<int>(bytes->begin(), bytes->end());
}

enum class Color : int32_t
{
    Red = 1,
    Green = 2,
    Blue = 4,
};

enum class Access : uint8_t
{
    None = 0,
    Read = 1,
    Write = 2,
    ReadWrite = 3,
    Execute = 4,
};

enum class Signed : int16_t
{
    Minus = -1,
    Zero = 0,
    Plus = 1,
};
}

KELVO_ENUM(SystemTestsFile::Color);
KELVO_ENUM(SystemTestsFile::Access);
KELVO_ENUM(SystemTestsFile::Signed);
KELVO_REFLECT_ENUM_IN(SystemTestsFile::Color, "ClassLibraryTests.dll", {"Red", SystemTestsFile::Color::Red}, {"Green", SystemTestsFile::Color::Green},
    {"Blue", SystemTestsFile::Color::Blue});
KELVO_REFLECT_FLAGS_ENUM_IN(SystemTestsFile::Access, "ClassLibraryTests.dll", {"None", SystemTestsFile::Access::None},
    {"Read", SystemTestsFile::Access::Read}, {"Write", SystemTestsFile::Access::Write}, {"ReadWrite", SystemTestsFile::Access::ReadWrite},
    {"Execute", SystemTestsFile::Access::Execute});
KELVO_REFLECT_ENUM_IN(SystemTestsFile::Signed, "ClassLibraryTests.dll", {"Plus", SystemTestsFile::Signed::Plus}, {"Minus", SystemTestsFile::Signed::Minus},
    {"Zero", SystemTestsFile::Signed::Zero});

using SystemTestsFile::Access;
using SystemTestsFile::Color;
using ClassLibraryTests::ManagedError;
using SystemTestsFile::Parts;
using System::Enum;

TEST(ClassLibraryString, SplitFollowsTheManagedRules)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Parts(u"a,b,,c"_s->Split(u',')), (V{"a", "b", "", "c"}));
    EXPECT_EQ(Parts(u"a,b,,c"_s->Split(u',', System::StringSplitOptions::RemoveEmptyEntries)), (V{"a", "b", "c"}));
    EXPECT_EQ(Parts(u",a,"_s->Split(u',')), (V{"", "a", ""}));
    EXPECT_EQ(Parts(u"a,b;c"_s->Split({u',', u';'})), (V{"a", "b", "c"}));
    Ref<managed::Array<char16_t>> comma = managed::NewArray<char16_t>({u','});
    EXPECT_EQ(Parts(u"a,b,c"_s->Split(comma, 2)), (V{"a", "b,c"}));
    EXPECT_EQ(Parts(u"a,,b,,c"_s->Split(comma, 2, System::StringSplitOptions::RemoveEmptyEntries)), (V{"a", "b,,c"}));
    EXPECT_EQ(Parts(u"a,b"_s->Split(comma, 0)), (V{}));
    EXPECT_EQ(Parts(u""_s->Split(u',')), (V{""}));
    EXPECT_EQ(Parts(u""_s->Split(u',', System::StringSplitOptions::RemoveEmptyEntries)), (V{}));
    EXPECT_EQ(Parts(u" a  b "_s->Split(Ref<managed::Array<char16_t>>())), (V{"", "a", "", "b", ""}));
    EXPECT_EQ(Parts(u"a--b--c"_s->Split(u"--"_s)), (V{"a", "b", "c"}));
    EXPECT_EQ(Parts(u"a--b"_s->Split(u""_s)), (V{"a--b"}));
    EXPECT_EQ(ManagedError([&] { u"a"_s->Split(comma, -1); }), "ArgumentOutOfRangeException");
}

TEST(ClassLibraryString, SearchingTrimmingAndCase)
{
    Ref<String> text = u"  Hello, World  "_s;
    EXPECT_EQ(managed::ToUtf8(text->Trim()), "Hello, World");
    EXPECT_EQ(managed::ToUtf8(text->TrimStart()), "Hello, World  ");
    EXPECT_EQ(managed::ToUtf8(u"xxhixx"_s->Trim(u'x')), "hi");
    Ref<String> hello = text->Trim();
    EXPECT_EQ(hello->IndexOf(u'o'), 4);
    EXPECT_EQ(hello->IndexOf(u'o', 5), 8);
    EXPECT_EQ(hello->LastIndexOf(u'o'), 8);
    EXPECT_EQ(hello->IndexOf(u"World"_s), 7);
    EXPECT_EQ(hello->IndexOf(u"world"_s), -1);
    EXPECT_EQ(hello->IndexOf(u"world"_s, System::StringComparison::OrdinalIgnoreCase), 7);
    EXPECT_EQ(hello->IndexOf(u""_s), 0);
    EXPECT_TRUE(hello->Contains(u", "_s));
    EXPECT_TRUE(hello->StartsWith(u"Hell"_s));
    EXPECT_TRUE(hello->EndsWith(u"LD"_s, System::StringComparison::OrdinalIgnoreCase));
    EXPECT_EQ(managed::ToUtf8(hello->Substring(7)), "World");
    EXPECT_EQ(managed::ToUtf8(hello->Substring(0, 5)), "Hello");
    EXPECT_EQ(ManagedError([&] { hello->Substring(13); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(ManagedError([&] { hello->Substring(10, 5); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(managed::ToUtf8(hello->Replace(u"l"_s, u"L"_s)), "HeLLo, WorLd");
    EXPECT_EQ(managed::ToUtf8(hello->Replace(u"l"_s, Ref<String>())), "Heo, Word");
    EXPECT_EQ(managed::ToUtf8(hello->Replace(u'o', u'0')), "Hell0, W0rld");
    EXPECT_EQ(ManagedError([&] { hello->Replace(u""_s, u"x"_s); }), "ArgumentException");
    EXPECT_EQ(managed::ToUtf8(hello->Insert(5, u"!"_s)), "Hello!, World");
    EXPECT_EQ(managed::ToUtf8(hello->Remove(5)), "Hello");
    EXPECT_EQ(managed::ToUtf8(hello->Remove(5, 2)), "HelloWorld");
    EXPECT_EQ(managed::ToUtf8(u"7"_s->PadLeft(3, u'0')), "007");
    EXPECT_EQ(managed::ToUtf8(u"ab"_s->PadRight(4) + u"|"_s), "ab  |");
    EXPECT_EQ(managed::ToUtf8(u"Stra\u00DFe \u00E9t\u00E9 \u0434\u0430"_s->ToUpper()), "STRA\u00DFE \u00C9T\u00C9 \u0414\u0410");
    EXPECT_EQ(managed::ToUtf8(u"ABC\u00C0"_s->ToLowerInvariant()), "abc\u00E0");
    EXPECT_TRUE(String::IsNullOrWhiteSpace(u" \t\u3000"_s));
    EXPECT_FALSE(String::IsNullOrWhiteSpace(u" x"_s));
}

TEST(ClassLibraryString, EqualityComparisonJoinAndConcat)
{
    Ref<String> a = String::Concat(u"ab"_s, u"c"_s);
    Ref<String> b = u"abc"_s;
    EXPECT_FALSE(managed::ReferenceEquals(a, b));
    EXPECT_TRUE(a == b); // content, as managed strings compare
    EXPECT_TRUE(String::Equals(u"ABC"_s, b, System::StringComparison::OrdinalIgnoreCase));
    EXPECT_EQ(String::CompareOrdinal(u"a"_s, u"b"_s), -1);
    EXPECT_EQ(String::CompareOrdinal(u"abc"_s, u"ab"_s), 1);
    EXPECT_LT(String::Compare(u"a"_s, u"B"_s), 0);
    EXPECT_GT(String::Compare(u"B"_s, u"a"_s), 0);
    EXPECT_LT(String::Compare(u"a"_s, u"A"_s), 0);
    EXPECT_EQ(String::Compare(u"a"_s, u"A"_s, true), 0);
    EXPECT_LT(String::Compare(Ref<String>(), u""_s), 0);
    System::Globalization::CompareInfo::SetCultureAwareComparison(false);
    EXPECT_GT(String::Compare(u"a"_s, u"B"_s), 0);
    System::Globalization::CompareInfo::SetCultureAwareComparison(true);

    Ref<managed::Array<Ref<String>>> words = managed::NewArray<Ref<String>>({u"x"_s, Ref<String>(), u"z"_s});
    EXPECT_EQ(managed::ToUtf8(String::Join(u", "_s, words)), "x, , z");
    Ref<System::Collections::Generic::List<int32_t>> numbers = System::Collections::Generic::List<int32_t>::Of({1, 2, 3});
    EXPECT_EQ(managed::ToUtf8(String::Join(u"-"_s, numbers)), "1-2-3");
    EXPECT_EQ(managed::ToUtf8(String::Concat(u"a"_s, Ref<String>(), u"c"_s)), "ac");
    EXPECT_EQ(managed::ToUtf8(String::New(u'*', 3)), "***");
}

TEST(ClassLibraryString, StringBuilder)
{
    Ref<System::Text::StringBuilder> sb = New<System::Text::StringBuilder>();
    sb->Append(u"score: "_s)->Append(42)->Append(u' ')->Append(1.5)->Append(true)->AppendLine();
    sb->AppendFormat(u"[{0,4:F1}]"_s, 2.25);
    sb->Append(Color::Green);
    EXPECT_EQ(managed::ToUtf8(sb->ToString()), "score: 42 1.5True\n[ 2.2]Green");
    EXPECT_EQ(ManagedError([&] { sb->AppendFormat(u"{1}"_s, 1); }), "FormatException");
    EXPECT_EQ(managed::ToUtf8(sb->ToString()), "score: 42 1.5True\n[ 2.2]Green"); // unchanged
    sb->Clear()->Append(u"hello"_s)->Insert(0, u"<"_s)->Replace(u"l"_s, u"L"_s)->Remove(1, 1);
    EXPECT_EQ(managed::ToUtf8(sb->ToString()), "<eLLo");
    sb->set_Chars(0, u'>');
    sb->set_Length(2);
    EXPECT_EQ(managed::ToUtf8(sb->ToString()), ">e");
    sb->set_Length(3);
    EXPECT_EQ(sb->get_Chars(2), u'\0');
    EXPECT_EQ(ManagedError([&] { sb->get_Chars(3); }), "IndexOutOfRangeException");
    EXPECT_EQ(ManagedError([&] { sb->Remove(2, 5); }), "ArgumentOutOfRangeException");
}

TEST(ClassLibraryEnum, NamesFlagsAndParsing)
{
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(Color::Green)), "Green");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(static_cast<Color>(3))), "3");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(static_cast<Color>(3), u"F"_s)), "Red, Green");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(Color::Blue, u"D"_s)), "4");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(Color::Blue, u"X"_s)), "00000004");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(static_cast<Access>(5))), "Read, Execute");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(Access::ReadWrite)), "ReadWrite");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(static_cast<Access>(7))), "ReadWrite, Execute");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(static_cast<Access>(8))), "8");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(Access::None)), "None");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(Access::Execute, u"X"_s)), "04");
    EXPECT_EQ(managed::ToUtf8(Enum::ToString(SystemTestsFile::Signed::Minus, u"D"_s)), "-1");
    EXPECT_EQ(managed::ToUtf8(managed::Box(static_cast<Access>(6))->ToString()), "Write, Execute");
    EXPECT_EQ(ManagedError([] { Enum::ToString(Color::Red, u"Q"_s); }), "FormatException");

    EXPECT_EQ(Enum::Parse<Access>(u"Read, Write"_s), Access::ReadWrite);
    EXPECT_EQ(Enum::Parse<Access>(u" write "_s, true), Access::Write);
    EXPECT_EQ(Enum::Parse<Color>(u"2"_s), Color::Green);
    EXPECT_EQ(Enum::Parse<SystemTestsFile::Signed>(u"-1"_s), SystemTestsFile::Signed::Minus);
    EXPECT_EQ(ManagedError([] { Enum::Parse<Color>(u"Purple"_s); }), "ArgumentException");
    EXPECT_EQ(ManagedError([] { Enum::Parse<Color>(u"green"_s); }), "ArgumentException");
    EXPECT_EQ(ManagedError([] { Enum::Parse<Color>(u" "_s); }), "ArgumentException");
    EXPECT_EQ(ManagedError([] { Enum::Parse<Access>(u"300"_s); }), "OverflowException");
    Color color = Color::Red;
    EXPECT_FALSE(Enum::TryParse(u"Purple"_s, color));
    EXPECT_TRUE(Enum::IsDefined(Color::Blue));
    EXPECT_FALSE(Enum::IsDefined(static_cast<Color>(3)));
    // Sorted by the value as an unsigned number: -1 (0xFFFF) comes last.
    Ref<managed::Array<SystemTestsFile::Signed>> values = Enum::GetValues<SystemTestsFile::Signed>();
    ASSERT_EQ(values->Length(), 3);
    EXPECT_EQ((*values)[0], SystemTestsFile::Signed::Zero);
    EXPECT_EQ((*values)[2], SystemTestsFile::Signed::Minus);
    EXPECT_EQ(managed::ToUtf8((*Enum::GetNames<SystemTestsFile::Signed>())[1]), "Plus");
    EXPECT_TRUE(Enum::HasFlag(Access::ReadWrite, Access::Write));
}

TEST(ClassLibraryMath, RoundingAndErrors)
{
    using System::Math;
    EXPECT_EQ(Math::Round(2.5), 2.0);
    EXPECT_EQ(Math::Round(3.5), 4.0);
    EXPECT_EQ(Math::Round(-2.5), -2.0);
    EXPECT_EQ(Math::Round(0.49999999999999994), 0.0);
    EXPECT_EQ(Math::Round(2.5, System::MidpointRounding::AwayFromZero), 3.0);
    EXPECT_EQ(Math::Round(-2.5, System::MidpointRounding::AwayFromZero), -3.0);
    EXPECT_EQ(Math::Round(0.125, 2), 0.12);
    EXPECT_EQ(Math::Round(0.125, 2, System::MidpointRounding::AwayFromZero), 0.13);
    EXPECT_EQ(ManagedError([] { Math::Round(1.0, 16); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(ManagedError([] { Math::Abs(INT32_MIN); }), "OverflowException");
    EXPECT_EQ(ManagedError([] { Math::Sign(std::numeric_limits<double>::quiet_NaN()); }), "ArithmeticException");
    EXPECT_EQ(ManagedError([] { Math::Clamp(1, 5, 2); }), "ArgumentException");
    EXPECT_EQ(Math::Clamp(7, 0, 5), 5);
    EXPECT_TRUE(std::isnan(Math::Max(std::numeric_limits<double>::quiet_NaN(), 1.0)));
    int32_t remainder = 0;
    EXPECT_EQ(Math::DivRem(-7, 2, remainder), -3);
    EXPECT_EQ(remainder, -1);
    EXPECT_EQ(ManagedError([&] { Math::DivRem(1, 0, remainder); }), "DivideByZeroException");
}

TEST(ClassLibraryConvert, NumbersBasesAndBase64)
{
    using System::Convert;
    EXPECT_EQ(Convert::ToInt32(2.5), 2);
    EXPECT_EQ(Convert::ToInt32(3.5), 4);
    EXPECT_EQ(Convert::ToInt32(-2.5), -2);
    EXPECT_EQ(Convert::ToInt32(-2.6), -3);
    EXPECT_EQ(Convert::ToInt32(2147483647.4), 2147483647);
    EXPECT_EQ(ManagedError([] { Convert::ToInt32(2147483647.5); }), "OverflowException");
    EXPECT_EQ(ManagedError([] { Convert::ToInt32(std::numeric_limits<double>::quiet_NaN()); }), "OverflowException");
    EXPECT_EQ(ManagedError([] { Convert::ToByte(256); }), "OverflowException");
    EXPECT_EQ(Convert::ToInt32(Ref<String>()), 0);
    EXPECT_EQ(Convert::ToInt32(u"0x1F"_s, 16), 31);
    EXPECT_EQ(Convert::ToInt32(u"ffffffff"_s, 16), -1);
    EXPECT_EQ(Convert::ToInt32(u"101"_s, 2), 5);
    EXPECT_EQ(managed::ToUtf8(Convert::ToString(255, 2)), "11111111");
    EXPECT_EQ(managed::ToUtf8(Convert::ToString(-1, 16)), "ffffffff");
    EXPECT_EQ(managed::ToUtf8(Convert::ToString(2.5)), "2.5");

    // RFC 4648 test vectors.
    const char* plain[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
    const char* encoded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    for (int i = 0; i < 7; ++i)
    {
        Ref<managed::Array<uint8_t>> bytes = System::Text::Encoding::get_ASCII()->GetBytes(managed::Str(plain[i]));
        EXPECT_EQ(managed::ToUtf8(Convert::ToBase64String(bytes)), encoded[i]);
        EXPECT_EQ(managed::ToUtf8(System::Text::Encoding::get_ASCII()->GetString(Convert::FromBase64String(managed::Str(encoded[i])))), plain[i]);
    }
    EXPECT_EQ(SystemTestsFile::Bytes(Convert::FromBase64String(u" Zm9v\r\nYmFy "_s)).size(), 6u);
    for (const char16_t* bad : {u"Zm9", u"Zm=v", u"Z===", u"Zm9v!A==", u"===="})
        EXPECT_EQ(ManagedError([&] { Convert::FromBase64String(String::FromUtf16(bad)); }), "FormatException") << managed::Utf16ToUtf8(bad);
}

TEST(ClassLibraryConvert, BitConverterAndGuid)
{
    using System::BitConverter;
    EXPECT_EQ(SystemTestsFile::Bytes(BitConverter::GetBytes(int32_t(0x01020304))), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(managed::ToUtf8(BitConverter::ToString(BitConverter::GetBytes(int16_t(-2)))), "FE-FF");
    EXPECT_EQ(BitConverter::DoubleToInt64Bits(1.0), 0x3FF0000000000000LL);
    Ref<managed::Array<uint8_t>> bytes = BitConverter::GetBytes(2.5f);
    EXPECT_EQ(BitConverter::ToSingle(bytes, 0), 2.5f);
    EXPECT_EQ(ManagedError([&] { BitConverter::ToInt32(bytes, 1); }), "ArgumentException");
    EXPECT_EQ(ManagedError([&] { BitConverter::ToInt32(bytes, 4); }), "ArgumentOutOfRangeException");

    // The first three parts are stored little-endian (as a platform UUID's bytes_le).
    System::Guid guid = System::Guid::Parse(u"00112233-4455-6677-8899-aabbccddeeff"_s);
    EXPECT_EQ(SystemTestsFile::Bytes(guid.ToByteArray()),
        (std::vector<int>{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
    EXPECT_EQ(managed::ToUtf8(guid.ToString()), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(managed::ToUtf8(guid.ToString(u"N"_s)), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(managed::ToUtf8(guid.ToString(u"B"_s)), "{00112233-4455-6677-8899-aabbccddeeff}");
    EXPECT_EQ(System::Guid::Parse(u"(00112233-4455-6677-8899-AABBCCDDEEFF)"_s), guid);
    EXPECT_EQ(System::Guid(guid.ToByteArray()), guid);
    EXPECT_EQ(ManagedError([] { System::Guid::Parse(u"00112233-4455-6677-8899-aabbccddeefg"_s); }), "FormatException");
    System::Guid made = System::Guid::NewGuid();
    std::string text = managed::ToUtf8(made.ToString());
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(made, System::Guid::NewGuid());
    EXPECT_EQ(managed::ToUtf8(String::Format(u"{0:N}"_s, System::Guid())), "00000000000000000000000000000000");
}

TEST(ClassLibraryRandom, SeededSequencesAreTheManagedOnes)
{
    // The subtractive generator's first outputs for seeds 0 and 1.
    EXPECT_EQ(New<System::Random>(0)->Next(), 1559595546);
    EXPECT_EQ(New<System::Random>(1)->Next(), 534011718);
    Ref<System::Random> a = New<System::Random>(12345);
    Ref<System::Random> b = New<System::Random>(12345);
    for (int i = 0; i < 1000; ++i)
    {
        int32_t value = a->Next(-5, 5);
        EXPECT_EQ(value, b->Next(-5, 5));
        EXPECT_GE(value, -5);
        EXPECT_LT(value, 5);
        double d = a->NextDouble();
        b->NextDouble();
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
    int32_t big = a->Next(INT32_MIN, INT32_MAX);
    EXPECT_LT(big, INT32_MAX);
    EXPECT_EQ(ManagedError([&] { a->Next(-1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(ManagedError([&] { a->Next(5, 4); }), "ArgumentOutOfRangeException");
    EXPECT_NE(New<System::Random>()->Next(), New<System::Random>()->Next());
}

TEST(ClassLibraryEncoding, Utf8Utf16AndMalformedInput)
{
    using System::Text::Encoding;
    EXPECT_EQ(SystemTestsFile::Bytes(Encoding::get_UTF8()->GetBytes(u"A\u20AC\U0001D11E"_s)), (std::vector<int>{0x41, 0xE2, 0x82, 0xAC, 0xF0, 0x9D, 0x84, 0x9E}));
    EXPECT_EQ(SystemTestsFile::Bytes(Encoding::get_Unicode()->GetBytes(u"A\u20AC"_s)), (std::vector<int>{0x41, 0x00, 0xAC, 0x20}));
    EXPECT_EQ(SystemTestsFile::Bytes(Encoding::get_BigEndianUnicode()->GetBytes(u"A"_s)), (std::vector<int>{0x00, 0x41}));
    EXPECT_EQ(SystemTestsFile::Bytes(Encoding::get_UTF32()->GetBytes(u"\U0001D11E"_s)), (std::vector<int>{0x1E, 0xD1, 0x01, 0x00}));
    EXPECT_EQ(SystemTestsFile::Bytes(Encoding::get_UTF8()->GetPreamble()), (std::vector<int>{0xEF, 0xBB, 0xBF}));
    // The Unicode Standard's example of maximal subparts: each becomes one U+FFFD.
    Ref<managed::Array<uint8_t>> bad = managed::NewArray<uint8_t>({0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64});
    EXPECT_EQ(managed::ToUtf8(Encoding::get_UTF8()->GetString(bad)), "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd");
    Ref<managed::Array<uint8_t>> odd = managed::NewArray<uint8_t>({0x41, 0x00, 0x00, 0xD8, 0x42});
    EXPECT_EQ(managed::ToUtf8(Encoding::get_Unicode()->GetString(odd)), "A\uFFFD\uFFFD");
    EXPECT_EQ(managed::ToUtf8(Encoding::get_ASCII()->GetString(Encoding::get_ASCII()->GetBytes(u"caf\u00E9"_s))), "caf?");
    int32_t preamble = 0;
    const uint8_t utf16[] = {0xFF, 0xFE, 0x41, 0x00};
    EXPECT_EQ(Encoding::DetectFromPreamble(utf16, 4, preamble).GetObject(), Encoding::get_Unicode().GetObject());
    EXPECT_EQ(preamble, 2);
    EXPECT_EQ(ManagedError([] { Encoding::get_UTF8()->GetString(Ref<managed::Array<uint8_t>>()); }), "ArgumentNullException");
}

TEST(ClassLibraryThreading, InterlockedAndMonitor)
{
    using System::Threading::Interlocked;
    using System::Threading::Monitor;
    int32_t counter = 0;
    int32_t guarded = 0;
    Ref<System::Object> gate = New<System::Object>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i)
            {
                Interlocked::Increment(counter);
                managed::LockScope lock(gate);
                managed::LockScope again(gate); // re-entrant
                guarded = guarded + 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 20000);
    EXPECT_EQ(guarded, 20000);
    EXPECT_EQ(Interlocked::CompareExchange(counter, 7, 20000), 20000);
    EXPECT_EQ(counter, 7);
    EXPECT_EQ(Interlocked::CompareExchange(counter, 9, 1), 7);
    EXPECT_EQ(Interlocked::Add(counter, INT32_MAX), static_cast<int32_t>(7u + 0x7FFFFFFFu));

    EXPECT_EQ(ManagedError([&] { Monitor::Exit(gate); }), "SynchronizationLockException");
    EXPECT_EQ(ManagedError([&] { Monitor::Enter(Ref<System::Object>()); }), "ArgumentNullException");
    Monitor::Enter(gate);
    EXPECT_TRUE(Monitor::IsEntered(gate));
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = Monitor::TryEnter(gate, 1); });
    other.join();
    EXPECT_FALSE(otherGotIt);
    Monitor::Exit(gate);
    EXPECT_FALSE(Monitor::IsEntered(gate));

    // A waiter wakes on Pulse and gets the lock back.
    std::atomic<int> stage{0};
    std::thread waiter([&] {
        managed::LockScope lock(gate);
        stage = 1;
        Monitor::Wait(gate, 5000);
        stage = 2;
    });
    while (stage.load() != 1)
        std::this_thread::yield();
    {
        managed::LockScope lock(gate); // the waiter has released it
        Monitor::Pulse(gate);
    }
    waiter.join();
    EXPECT_EQ(stage.load(), 2);
}
