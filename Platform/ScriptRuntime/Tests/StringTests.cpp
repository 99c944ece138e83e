#include <gtest/gtest.h>
#include <cerrno>
#include <iconv.h>
#include <string>
#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

using managed::Ref;
using System::String;
using namespace managed::literals;

namespace StringTestsDetail
{
// glibc's converter, as an independent UTF-8 to UTF-16 implementation for valid text.
std::u16string IconvUtf8ToUtf16(const std::string& text)
{
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::string input = text;
    std::u16string output(text.size() + 1, u'\0');
    char* in = input.data();
    size_t inLeft = input.size();
    char* out = reinterpret_cast<char*>(output.data());
    size_t outLeft = output.size() * 2;
    iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    output.resize((output.size() * 2 - outLeft) / 2);
    return output;
}
}

TEST(ManagedString, Utf8RoundTripsAgainstIconv)
{
    const char* samples[] = {"", "plain ascii", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "emoji \xF0\x9F\x8E\xBE end",
        "\xF4\x8F\xBF\xBF", "mix \xC2\xA9 \xE2\x82\xAC \xF0\x90\x8D\x88"};
    for (const char* sample : samples)
    {
        SCOPED_TRACE(sample);
        Ref<String> s = managed::Str(sample);
        std::u16string expected = StringTestsDetail::IconvUtf8ToUtf16(sample);
        EXPECT_EQ(std::u16string(s->View()), expected);
        EXPECT_EQ(s->get_Length(), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(s->ToUtf8(), std::string(sample));
    }
}

TEST(ManagedString, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case
    {
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a\x80z", u"a\uFFFDz"}, // stray continuation byte
        {"a\xC3", u"a\uFFFD"}, // truncated at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"}, // overlong lead byte
        {"\xED\xA0\x80x", u"\uFFFDx"}, // encoded surrogate
        {"\xF5\x80", u"\uFFFD\uFFFD"}, // above U+10FFFF
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)}, // embedded zero kept with a length
    };
    for (const Case& c : cases)
    {
        Ref<String> s = String::FromUtf8(c.bytes);
        EXPECT_EQ(std::u16string(s->View()), c.expected);
    }
    // Unpaired surrogates become U+FFFD on the way back.
    EXPECT_EQ(String::FromUtf16(u"\xD800x")->ToUtf8(), "\xEF\xBF\xBDx");
}

TEST(ManagedString, LiteralsAreInterned)
{
    const Ref<String>& a = u"Home run"_s;
    const Ref<String>& b = u"Home run"_s;
    EXPECT_EQ(a.GetObject(), b.GetObject());
    EXPECT_EQ("Home run"_s.GetObject(), a.GetObject()); // UTF-8 literal, same text
    Ref<String> built = String::Concat(managed::Str("Home "), managed::Str("run"));
    EXPECT_NE(built.GetObject(), a.GetObject());
    EXPECT_TRUE(String::Equals(built, a));
    EXPECT_EQ(String::Intern(built).GetObject(), a.GetObject());
    EXPECT_TRUE(a->HasObjectFlag(managed::kObjectImmortal));
    EXPECT_EQ(built->GetHashCode(), a->GetHashCode());
    EXPECT_TRUE(built->Equals(a));
}

TEST(ManagedString, CharsAreBoundsChecked)
{
    Ref<String> s = managed::Str("abc");
    EXPECT_EQ(s->get_Chars(2), u'c');
    EXPECT_THROW(s->get_Chars(3), managed::Thrown<System::IndexOutOfRangeException>);
    EXPECT_THROW(s->get_Chars(-1), managed::Thrown<System::IndexOutOfRangeException>);
    EXPECT_TRUE(String::IsNullOrEmpty(Ref<String>()));
    EXPECT_TRUE(String::IsNullOrEmpty(String::Empty()));
    EXPECT_EQ(managed::ToUtf8(Ref<String>()), "null");
    EXPECT_TRUE(managed::Str(static_cast<const char*>(nullptr)).IsNull());
}

// Strings up to 21 units reuse small-object blocks: a longer string in a block a shorter
// one left must still read as zero-filled past its text (the zero unit callers rely on).
TEST(ManagedString, ShortStringBlocksAreReusedZeroFilled)
{
    struct Case
    {
        std::u16string first;
        int32_t secondLength;
    };
    const Case cases[] = {{u"-2147483648", 21}, {u"1", 21}, {u"abcdefghijklmnopqrstu", 3}, {u"", 21}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.first.size()) * 100 + c.secondLength);
        const String* firstAddress = String::FromUtf16(c.first).Get(); // dies at the end of the line
        Ref<String> second = String::Allocate(c.secondLength);
        EXPECT_EQ(static_cast<const String*>(second.Get()), firstAddress);
        for (int32_t i = 0; i <= c.secondLength; ++i)
            EXPECT_EQ(second.Get()->GetMutableChars()[i], u'\0') << "unit " << i;
        EXPECT_EQ(second->get_Length(), c.secondLength);
    }
}
