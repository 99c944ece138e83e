#include "Platform/ClassLibrary/Numbers.h"

#include "Platform/ClassLibrary/NumberFormatting.h"
#include "Platform/ScriptRuntime/Exception.h"

namespace System
{
namespace NumbersFile
{
std::u16string_view FormatView(const managed::Ref<String>& format)
{
    return format.IsNull() ? std::u16string_view() : format.Get()->View();
}

std::u16string_view Text(const managed::Ref<String>& text)
{
    if (text.IsNull())
        managed::Raise<ArgumentNullException>("s");
    return text.Get()->View();
}
}

managed::Ref<String> detail::FormatInt32(int32_t value)
{
    managed::Ref<String> text = String::Allocate(managed::text::Int32TextLength(value));
    managed::text::Int32ToChars(value, text.Get()->GetMutableChars());
    return text;
}

managed::Ref<String> detail::FormatInt64(int64_t value)
{
    managed::Ref<String> text = String::Allocate(managed::text::Int64TextLength(value));
    managed::text::Int64ToChars(value, text.Get()->GetMutableChars());
    return text;
}

managed::Ref<String> detail::FormatInteger(int64_t value, const managed::Ref<String>& format, int bits)
{
    if (format.IsNull() || format->get_Length() == 0)
        return FormatInt64(value);
    std::u16string out;
    managed::text::AppendInt64(out, value, NumbersFile::FormatView(format), bits);
    return String::FromUtf16(out);
}

managed::Ref<String> detail::FormatUnsigned(uint64_t value, const managed::Ref<String>& format)
{
    std::u16string out;
    managed::text::AppendUInt64(out, value, NumbersFile::FormatView(format));
    return String::FromUtf16(out);
}

int64_t detail::ParseInteger(const managed::Ref<String>& text, int64_t minimum, int64_t maximum, const char* typeName)
{
    int64_t result = 0;
    managed::text::ParseStatus status = managed::text::ParseInt64(NumbersFile::Text(text), minimum, maximum, result);
    if (status != managed::text::ParseStatus::Ok)
        managed::text::ThrowParseFailure(status, typeName);
    return result;
}

bool detail::TryParseInteger(const managed::Ref<String>& text, int64_t minimum, int64_t maximum, int64_t& result) noexcept
{
    return !text.IsNull() && managed::text::ParseInt64(text.Get()->View(), minimum, maximum, result) == managed::text::ParseStatus::Ok;
}

uint64_t detail::ParseUnsigned(const managed::Ref<String>& text, uint64_t maximum, const char* typeName)
{
    uint64_t result = 0;
    managed::text::ParseStatus status = managed::text::ParseUInt64(NumbersFile::Text(text), maximum, result);
    if (status != managed::text::ParseStatus::Ok)
        managed::text::ThrowParseFailure(status, typeName);
    return result;
}

bool detail::TryParseUnsigned(const managed::Ref<String>& text, uint64_t maximum, uint64_t& result) noexcept
{
    return !text.IsNull() && managed::text::ParseUInt64(text.Get()->View(), maximum, result) == managed::text::ParseStatus::Ok;
}

managed::Ref<String> Double::ToString(double value)
{
    char16_t buffer[40];
    int32_t length = managed::text::DoubleToChars(value, buffer);
    return String::FromUtf16(std::u16string_view(buffer, static_cast<size_t>(length)));
}

managed::Ref<String> Double::ToString(double value, const managed::Ref<String>& format)
{
    std::u16string out;
    managed::text::AppendDouble(out, value, NumbersFile::FormatView(format));
    return String::FromUtf16(out);
}

double Double::Parse(const managed::Ref<String>& text)
{
    double result = 0;
    managed::text::ParseStatus status = managed::text::ParseDouble(NumbersFile::Text(text), result);
    if (status != managed::text::ParseStatus::Ok)
        managed::text::ThrowParseFailure(status, "a Double");
    return result;
}

bool Double::TryParse(const managed::Ref<String>& text, double& result) noexcept
{
    result = 0;
    double value = 0;
    if (text.IsNull() || managed::text::ParseDouble(text.Get()->View(), value) != managed::text::ParseStatus::Ok)
        return false;
    result = value;
    return true;
}

int32_t Double::CompareTo(double a, double b) noexcept
{
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    if (a == b)
        return 0;
    if (a != a)
        return b != b ? 0 : -1;
    return 1;
}

managed::Ref<String> Single::ToString(float value)
{
    char16_t buffer[40];
    int32_t length = managed::text::SingleToChars(value, buffer);
    return String::FromUtf16(std::u16string_view(buffer, static_cast<size_t>(length)));
}

managed::Ref<String> Single::ToString(float value, const managed::Ref<String>& format)
{
    std::u16string out;
    managed::text::AppendSingle(out, value, NumbersFile::FormatView(format));
    return String::FromUtf16(out);
}

float Single::Parse(const managed::Ref<String>& text)
{
    float result = 0;
    managed::text::ParseStatus status = managed::text::ParseSingle(NumbersFile::Text(text), result);
    if (status != managed::text::ParseStatus::Ok)
        managed::text::ThrowParseFailure(status, "a Single");
    return result;
}

bool Single::TryParse(const managed::Ref<String>& text, float& result) noexcept
{
    result = 0;
    float value = 0;
    if (text.IsNull() || managed::text::ParseSingle(text.Get()->View(), value) != managed::text::ParseStatus::Ok)
        return false;
    result = value;
    return true;
}

managed::Ref<String> Boolean::ToString(bool value)
{
    using namespace managed::literals;
    return value ? u"True"_s : u"False"_s;
}

bool Boolean::Parse(const managed::Ref<String>& text)
{
    if (text.IsNull())
        managed::Raise<ArgumentNullException>("value");
    bool result = false;
    if (managed::text::ParseBoolean(text.Get()->View(), result) != managed::text::ParseStatus::Ok)
        managed::Raise<FormatException>("String was not recognized as a valid Boolean.");
    return result;
}

bool Boolean::TryParse(const managed::Ref<String>& text, bool& result) noexcept
{
    result = false;
    return !text.IsNull() && managed::text::ParseBoolean(text.Get()->View(), result) == managed::text::ParseStatus::Ok;
}

managed::Ref<String> Char::ToString(char16_t value)
{
    return String::FromUtf16(std::u16string_view(&value, 1));
}

bool Char::IsDigit(char16_t c) noexcept
{
    return (c >= u'0' && c <= u'9') || (c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9) || (c >= 0x966 && c <= 0x96F) ||
        (c >= 0xFF10 && c <= 0xFF19);
}

bool Char::IsLetter(char16_t c) noexcept
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (c < 0xC0)
        return c == 0xAA || c == 0xB5 || c == 0xBA;
    if (c == 0xD7 || c == 0xF7)
        return false;
    if (c < 0x2C0)
        return true;
    // Greek, Cyrillic, Armenian, Hebrew, Arabic and the other alphabets and syllabaries,
    // CJK ideographs, kana and Hangul count as letters; the symbol and punctuation blocks not.
    if ((c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) || (c >= 0x400 && c <= 0x52F) || (c >= 0x5D0 && c <= 0x5EA) ||
        (c >= 0x620 && c <= 0x64A) || (c >= 0xE01 && c <= 0xE30) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x1E00 && c <= 0x1FFF))
        return true;
    if ((c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x3105 && c <= 0x312F) || (c >= 0x3131 && c <= 0x318E) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF))
        return true;
    if ((c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A) || (c >= 0xFF66 && c <= 0xFF9F))
        return true;
    return false;
}

bool Char::IsWhiteSpace(char16_t c) noexcept
{
    return managed::text::IsWhiteSpace(c);
}

bool Char::IsUpper(char16_t c) noexcept
{
    return managed::text::ToLowerInvariant(c) != c;
}

bool Char::IsLower(char16_t c) noexcept
{
    return managed::text::ToUpperInvariant(c) != c || c == 0xDF;
}

bool Char::IsPunctuation(char16_t c) noexcept
{
    if (c < 0x80)
        return (c >= u'!' && c <= u'#') || (c >= u'%' && c <= u'*') || (c >= u',' && c <= u'/') || c == u':' || c == u';' || c == u'?' ||
            c == u'@' || (c >= u'[' && c <= u']') || c == u'_' || c == u'{' || c == u'}';
    return c == 0xA1 || c == 0xA7 || c == 0xAB || c == 0xB6 || c == 0xB7 || c == 0xBB || c == 0xBF || (c >= 0x2010 && c <= 0x2027) ||
        (c >= 0x2030 && c <= 0x205E) || (c >= 0x3001 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) || (c >= 0xFF01 && c <= 0xFF0F && c != 0xFF04 && c != 0xFF0B);
}

char16_t Char::ToUpperInvariant(char16_t c) noexcept
{
    return managed::text::ToUpperInvariant(c);
}

char16_t Char::ToLowerInvariant(char16_t c) noexcept
{
    return managed::text::ToLowerInvariant(c);
}

double Char::GetNumericValue(char16_t c) noexcept
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= 0xFF10 && c <= 0xFF19)
        return c - 0xFF10;
    return -1;
}
}
