#include "Platform/ClassLibrary/Convert.h"

#include <cmath>
#include <cstring>
#include "Platform/ClassLibrary/Math.h"
#include "Platform/ClassLibrary/NumberFormatting.h"
#include "Platform/ClassLibrary/Numbers.h"
#include "Platform/ScriptRuntime/Exception.h"

namespace System
{
namespace ConvertFile
{
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[noreturn]] void Overflow(const char* what)
{
    managed::Raise<OverflowException>(managed::Str(std::string("Value was either too large or too small for ") + what + "."));
}

[[noreturn]] void BadBase64()
{
    managed::Raise<FormatException>(
        "The input is not a valid Base-64 string as it contains a non-base 64 character, more than two padding characters, or an illegal character among the padding characters.");
}

int Base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

void CheckRead(const ByteArray& value, int32_t startIndex, int32_t size)
{
    if (value.IsNull())
        managed::Raise<ArgumentNullException>("value");
    if (static_cast<uint32_t>(startIndex) >= static_cast<uint32_t>(value->Length()))
        managed::Raise<ArgumentOutOfRangeException>(managed::Str("startIndex"), managed::Str("Index was out of range. Must be non-negative and less than the size of the collection."));
    if (startIndex > value->Length() - size)
        managed::Raise<ArgumentException>("Destination array is not long enough to copy all the items in the collection. Check array index and length.");
}

template<class T>
T Read(const ByteArray& value, int32_t startIndex)
{
    CheckRead(value, startIndex, static_cast<int32_t>(sizeof(T)));
    T result;
    std::memcpy(&result, value.Get()->Data() + startIndex, sizeof(T));
    return result;
}

template<class T>
ByteArray Bytes(T value)
{
    ByteArray result = managed::NewArray<uint8_t>(static_cast<int32_t>(sizeof(T)));
    std::memcpy(result.Get()->Data(), &value, sizeof(T));
    return result;
}

void CheckBase(int32_t base)
{
    if (base != 2 && base != 8 && base != 10 && base != 16)
        managed::Raise<ArgumentException>("Invalid Base.");
}

managed::Ref<String> ToBaseString(uint64_t bits, bool negative, int32_t base, int width)
{
    if (base == 10)
    {
        std::u16string out;
        if (negative)
            managed::text::AppendInt64(out, static_cast<int64_t>(bits), std::u16string_view(), 64);
        else
            managed::text::AppendUInt64(out, bits, std::u16string_view());
        return String::FromUtf16(out);
    }
    if (width < 64)
        bits &= (uint64_t(1) << width) - 1;
    std::u16string out;
    int shift = base == 2 ? 1 : base == 8 ? 3 : 4;
    do
    {
        out.insert(out.begin(), static_cast<char16_t>(u"0123456789abcdef"[bits & static_cast<uint64_t>(base - 1)]));
        bits >>= shift;
    } while (bits != 0);
    return String::FromUtf16(out);
}
}

int32_t Convert::ToInt32(double value)
{
    if (value >= 0)
    {
        if (value < 2147483647.5)
        {
            int32_t result = static_cast<int32_t>(value);
            double dif = value - result;
            if (dif > 0.5 || (dif == 0.5 && (result & 1) != 0))
                result++;
            return result;
        }
    }
    else if (value >= -2147483648.5)
    {
        int32_t result = static_cast<int32_t>(value);
        double dif = value - result;
        if (dif < -0.5 || (dif == -0.5 && (result & 1) != 0))
            result--;
        return result;
    }
    ConvertFile::Overflow("an Int32");
}

int32_t Convert::ToInt32(int64_t value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        ConvertFile::Overflow("an Int32");
    return static_cast<int32_t>(value);
}

int32_t Convert::ToInt32(const managed::Ref<String>& value)
{
    return value.IsNull() ? 0 : Int32::Parse(value);
}

int32_t Convert::ToInt32(const managed::Ref<String>& value, int32_t fromBase)
{
    ConvertFile::CheckBase(fromBase);
    if (value.IsNull())
        return 0;
    if (fromBase == 10)
        return Int32::Parse(value);
    std::u16string_view text = value.Get()->View();
    if (fromBase == 16 && text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        text.remove_prefix(2);
    if (text.empty())
        managed::Raise<FormatException>("Could not find any recognizable digits.");
    uint64_t result = 0;
    for (char16_t c : text)
    {
        int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : 99;
        if (digit >= fromBase)
            managed::Raise<FormatException>("Additional non-parsable characters are at the end of the string.");
        result = result * static_cast<uint64_t>(fromBase) + static_cast<uint64_t>(digit);
        if (result > 0xFFFFFFFFu)
            ConvertFile::Overflow("an Int32");
    }
    return static_cast<int32_t>(static_cast<uint32_t>(result));
}

int64_t Convert::ToInt64(double value)
{
    double rounded = Math::Round(value);
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        ConvertFile::Overflow("an Int64");
    return static_cast<int64_t>(rounded);
}

int64_t Convert::ToInt64(const managed::Ref<String>& value)
{
    return value.IsNull() ? 0 : Int64::Parse(value);
}

int16_t Convert::ToInt16(int32_t value)
{
    if (value < INT16_MIN || value > INT16_MAX)
        ConvertFile::Overflow("an Int16");
    return static_cast<int16_t>(value);
}

uint8_t Convert::ToByte(int32_t value)
{
    if (value < 0 || value > 255)
        ConvertFile::Overflow("an unsigned byte");
    return static_cast<uint8_t>(value);
}

uint8_t Convert::ToByte(double value)
{
    return ToByte(ToInt32(value));
}

char16_t Convert::ToChar(int32_t value)
{
    if (value < 0 || value > 0xFFFF)
        ConvertFile::Overflow("a character");
    return static_cast<char16_t>(value);
}

double Convert::ToDouble(const managed::Ref<String>& value)
{
    return value.IsNull() ? 0.0 : Double::Parse(value);
}

float Convert::ToSingle(const managed::Ref<String>& value)
{
    return value.IsNull() ? 0.0f : Single::Parse(value);
}

bool Convert::ToBoolean(const managed::Ref<String>& value)
{
    return value.IsNull() ? false : Boolean::Parse(value);
}

managed::Ref<String> Convert::ToString(int32_t value, int32_t toBase)
{
    ConvertFile::CheckBase(toBase);
    return ConvertFile::ToBaseString(static_cast<uint64_t>(static_cast<int64_t>(value)), value < 0, toBase, 32);
}

managed::Ref<String> Convert::ToString(int64_t value, int32_t toBase)
{
    ConvertFile::CheckBase(toBase);
    return ConvertFile::ToBaseString(static_cast<uint64_t>(value), value < 0, toBase, 64);
}

managed::Ref<String> Convert::ToBase64String(const ByteArray& bytes)
{
    if (bytes.IsNull())
        managed::Raise<ArgumentNullException>("inArray");
    return ToBase64String(bytes, 0, bytes->Length());
}

managed::Ref<String> Convert::ToBase64String(const ByteArray& bytes, int32_t offset, int32_t length)
{
    if (bytes.IsNull())
        managed::Raise<ArgumentNullException>("inArray");
    if (offset < 0 || length < 0)
        managed::Raise<ArgumentOutOfRangeException>(managed::Str(offset < 0 ? "offset" : "length"), managed::Str("Value must be positive."));
    if (offset > bytes->Length() - length)
        managed::Raise<ArgumentOutOfRangeException>(managed::Str("offset"), managed::Str("Offset and length must refer to a position in the string."));
    const uint8_t* data = bytes.Get()->Data() + offset;
    std::u16string out;
    out.reserve(static_cast<size_t>((length + 2) / 3 * 4));
    int32_t i = 0;
    for (; i + 2 < length; i += 3)
    {
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out.push_back(static_cast<char16_t>(ConvertFile::kBase64[v >> 18]));
        out.push_back(static_cast<char16_t>(ConvertFile::kBase64[(v >> 12) & 63]));
        out.push_back(static_cast<char16_t>(ConvertFile::kBase64[(v >> 6) & 63]));
        out.push_back(static_cast<char16_t>(ConvertFile::kBase64[v & 63]));
    }
    if (length - i == 1)
    {
        uint32_t v = uint32_t(data[i]) << 16;
        out.push_back(static_cast<char16_t>(ConvertFile::kBase64[v >> 18]));
        out.push_back(static_cast<char16_t>(ConvertFile::kBase64[(v >> 12) & 63]));
        out.append(u"==");
    }
    else if (length - i == 2)
    {
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
        out.push_back(static_cast<char16_t>(ConvertFile::kBase64[v >> 18]));
        out.push_back(static_cast<char16_t>(ConvertFile::kBase64[(v >> 12) & 63]));
        out.push_back(static_cast<char16_t>(ConvertFile::kBase64[(v >> 6) & 63]));
        out.push_back(u'=');
    }
    return String::FromUtf16(out);
}

ByteArray Convert::FromBase64String(const managed::Ref<String>& text)
{
    if (text.IsNull())
        managed::Raise<ArgumentNullException>("s");
    std::u16string compact;
    for (char16_t c : text.Get()->View())
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            compact.push_back(c);
    if (compact.size() % 4 != 0)
        managed::Raise<FormatException>("Invalid length for a Base-64 char array or string.");
    size_t padding = 0;
    while (padding < compact.size() && padding < 3 && compact[compact.size() - 1 - padding] == u'=')
        ++padding;
    if (padding > 2)
        ConvertFile::BadBase64();
    std::vector<uint8_t> bytes;
    bytes.reserve(compact.size() / 4 * 3);
    for (size_t i = 0; i < compact.size(); i += 4)
    {
        uint32_t v = 0;
        int valid = 0;
        for (size_t k = 0; k < 4; ++k)
        {
            char16_t c = compact[i + k];
            bool inPadding = i + k >= compact.size() - padding;
            int digit = inPadding ? 0 : ConvertFile::Base64Value(c);
            if (digit < 0)
                ConvertFile::BadBase64();
            if (!inPadding)
                ++valid;
            v = (v << 6) | static_cast<uint32_t>(digit);
        }
        bytes.push_back(static_cast<uint8_t>(v >> 16));
        if (valid > 2)
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        if (valid > 3)
            bytes.push_back(static_cast<uint8_t>(v));
    }
    ByteArray result = managed::NewArray<uint8_t>(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(result.Get()->Data(), bytes.data(), bytes.size());
    return result;
}

ByteArray BitConverter::GetBytes(bool value) { return ConvertFile::Bytes<uint8_t>(value ? 1 : 0); }
ByteArray BitConverter::GetBytes(char16_t value) { return ConvertFile::Bytes(value); }
ByteArray BitConverter::GetBytes(int16_t value) { return ConvertFile::Bytes(value); }
ByteArray BitConverter::GetBytes(uint16_t value) { return ConvertFile::Bytes(value); }
ByteArray BitConverter::GetBytes(int32_t value) { return ConvertFile::Bytes(value); }
ByteArray BitConverter::GetBytes(uint32_t value) { return ConvertFile::Bytes(value); }
ByteArray BitConverter::GetBytes(int64_t value) { return ConvertFile::Bytes(value); }
ByteArray BitConverter::GetBytes(uint64_t value) { return ConvertFile::Bytes(value); }
ByteArray BitConverter::GetBytes(float value) { return ConvertFile::Bytes(value); }
ByteArray BitConverter::GetBytes(double value) { return ConvertFile::Bytes(value); }
bool BitConverter::ToBoolean(const ByteArray& value, int32_t startIndex) { return ConvertFile::Read<uint8_t>(value, startIndex) != 0; }
char16_t BitConverter::ToChar(const ByteArray& value, int32_t startIndex) { return ConvertFile::Read<char16_t>(value, startIndex); }
int16_t BitConverter::ToInt16(const ByteArray& value, int32_t startIndex) { return ConvertFile::Read<int16_t>(value, startIndex); }
uint16_t BitConverter::ToUInt16(const ByteArray& value, int32_t startIndex) { return ConvertFile::Read<uint16_t>(value, startIndex); }
int32_t BitConverter::ToInt32(const ByteArray& value, int32_t startIndex) { return ConvertFile::Read<int32_t>(value, startIndex); }
uint32_t BitConverter::ToUInt32(const ByteArray& value, int32_t startIndex) { return ConvertFile::Read<uint32_t>(value, startIndex); }
int64_t BitConverter::ToInt64(const ByteArray& value, int32_t startIndex) { return ConvertFile::Read<int64_t>(value, startIndex); }
uint64_t BitConverter::ToUInt64(const ByteArray& value, int32_t startIndex) { return ConvertFile::Read<uint64_t>(value, startIndex); }
float BitConverter::ToSingle(const ByteArray& value, int32_t startIndex) { return ConvertFile::Read<float>(value, startIndex); }
double BitConverter::ToDouble(const ByteArray& value, int32_t startIndex) { return ConvertFile::Read<double>(value, startIndex); }

managed::Ref<String> BitConverter::ToString(const ByteArray& value)
{
    if (value.IsNull())
        managed::Raise<ArgumentNullException>("value");
    return ToString(value, 0, value->Length());
}

managed::Ref<String> BitConverter::ToString(const ByteArray& value, int32_t startIndex, int32_t length)
{
    if (value.IsNull())
        managed::Raise<ArgumentNullException>("value");
    if (startIndex < 0 || (startIndex >= value->Length() && startIndex > 0))
        managed::Raise<ArgumentOutOfRangeException>(managed::Str("startIndex"), managed::Str("Index was out of range. Must be non-negative and less than the size of the collection."));
    if (length < 0)
        managed::Raise<ArgumentOutOfRangeException>(managed::Str("length"), managed::Str("Value must be positive."));
    if (startIndex > value->Length() - length)
        managed::Raise<ArgumentException>("Destination array is not long enough to copy all the items in the collection. Check array index and length.");
    std::u16string out;
    const uint8_t* data = value.Get()->Data() + startIndex;
    for (int32_t i = 0; i < length; ++i)
    {
        if (i > 0)
            out.push_back(u'-');
        out.push_back(static_cast<char16_t>("0123456789ABCDEF"[data[i] >> 4]));
        out.push_back(static_cast<char16_t>("0123456789ABCDEF"[data[i] & 15]));
    }
    return String::FromUtf16(out);
}

int64_t BitConverter::DoubleToInt64Bits(double value) noexcept
{
    int64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

double BitConverter::Int64BitsToDouble(int64_t value) noexcept
{
    double result;
    std::memcpy(&result, &value, sizeof(result));
    return result;
}

int32_t BitConverter::SingleToInt32Bits(float value) noexcept
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitConverter::Int32BitsToSingle(int32_t value) noexcept
{
    float result;
    std::memcpy(&result, &value, sizeof(result));
    return result;
}
}
