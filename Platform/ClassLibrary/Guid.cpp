#include "Platform/ClassLibrary/Guid.h"

#include <cstring>
#include <random>
#include <sys/random.h>
#include "Platform/ClassLibrary/NumberFormatting.h"
#include "Platform/ScriptRuntime/Exception.h"

namespace System
{
namespace GuidFile
{
void ToBytes(const Guid& guid, uint8_t* bytes)
{
    std::memcpy(bytes, &guid._a, 4);
    std::memcpy(bytes + 4, &guid._b, 2);
    std::memcpy(bytes + 6, &guid._c, 2);
    const uint8_t tail[] = {guid._d, guid._e, guid._f, guid._g, guid._h, guid._i, guid._j, guid._k};
    std::memcpy(bytes + 8, tail, 8);
}

Guid FromBytes(const uint8_t* bytes)
{
    Guid guid;
    std::memcpy(&guid._a, bytes, 4);
    std::memcpy(&guid._b, bytes + 4, 2);
    std::memcpy(&guid._c, bytes + 6, 2);
    guid._d = bytes[8];
    guid._e = bytes[9];
    guid._f = bytes[10];
    guid._g = bytes[11];
    guid._h = bytes[12];
    guid._i = bytes[13];
    guid._j = bytes[14];
    guid._k = bytes[15];
    return guid;
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The 32 hex digits of "D", "N", "B" or "P" text, in order.
bool TryParse(std::u16string_view text, Guid& result)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && managed::text::IsWhiteSpace(text[start]))
        ++start;
    while (end > start && managed::text::IsWhiteSpace(text[end - 1]))
        --end;
    text = text.substr(start, end - start);
    if (text.size() == 38 && ((text[0] == u'{' && text[37] == u'}') || (text[0] == u'(' && text[37] == u')')))
        text = text.substr(1, 36);
    std::u16string digits;
    if (text.size() == 36)
    {
        for (size_t i = 0; i < 36; ++i)
        {
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash != (text[i] == u'-'))
                return false;
            if (!dash)
                digits.push_back(text[i]);
        }
    }
    else if (text.size() == 32)
        digits.assign(text);
    else
        return false;
    uint8_t bytes[16];
    for (size_t i = 0; i < 16; ++i)
    {
        int high = HexValue(digits[2 * i]);
        int low = HexValue(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    // The text is big-endian per part; the first three parts are stored little-endian.
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    std::swap(bytes[6], bytes[7]);
    result = FromBytes(bytes);
    return true;
}
}

Guid::Guid(const managed::Ref<managed::Array<uint8_t>>& bytes)
{
    if (bytes.IsNull())
        managed::Raise<ArgumentNullException>("b");
    if (bytes->Length() != 16)
        managed::Raise<ArgumentException>("Byte array for GUID must be exactly 16 bytes long.");
    *this = GuidFile::FromBytes(bytes.Get()->Data());
}

Guid::Guid(const managed::Ref<String>& text)
{
    *this = Parse(text);
}

Guid::Guid(int32_t a, int16_t b, int16_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g, uint8_t h, uint8_t i, uint8_t j, uint8_t k)
    : _a(a), _b(b), _c(c), _d(d), _e(e), _f(f), _g(g), _h(h), _i(i), _j(j), _k(k)
{
}

Guid Guid::NewGuid()
{
    uint8_t bytes[16];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes)))
    {
        std::random_device device;
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(device());
    }
    bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40); // version 4 (high nibble of _c)
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // the variant
    return GuidFile::FromBytes(bytes);
}

Guid Guid::Parse(const managed::Ref<String>& text)
{
    if (text.IsNull())
        managed::Raise<ArgumentNullException>("input");
    Guid result;
    if (!GuidFile::TryParse(text.Get()->View(), result))
        managed::Raise<FormatException>("Unrecognized Guid format.");
    return result;
}

bool Guid::TryParse(const managed::Ref<String>& text, Guid& result) noexcept
{
    result = Guid();
    return !text.IsNull() && GuidFile::TryParse(text.Get()->View(), result);
}

managed::Ref<managed::Array<uint8_t>> Guid::ToByteArray() const
{
    managed::Ref<managed::Array<uint8_t>> result = managed::NewArray<uint8_t>(16);
    GuidFile::ToBytes(*this, result.Get()->Data());
    return result;
}

managed::Ref<String> Guid::ToString() const
{
    return ToString(managed::Ref<String>());
}

managed::Ref<String> Guid::ToString(const managed::Ref<String>& format) const
{
    char16_t kind = u'D';
    if (!format.IsNull() && format->get_Length() > 0)
    {
        if (format->get_Length() != 1)
            managed::Raise<FormatException>("Format String can be only \"D\", \"d\", \"N\", \"n\", \"P\", \"p\", \"B\", \"b\", \"X\" or \"x\".");
        kind = format->get_Chars(0);
    }
    uint8_t bytes[16];
    GuidFile::ToBytes(*this, bytes);
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    std::swap(bytes[6], bytes[7]);
    bool dashes = true;
    std::u16string out;
    switch (kind)
    {
        case u'D':
        case u'd':
            break;
        case u'N':
        case u'n':
            dashes = false;
            break;
        case u'B':
        case u'b':
            out.push_back(u'{');
            break;
        case u'P':
        case u'p':
            out.push_back(u'(');
            break;
        default:
            managed::Raise<FormatException>("Format String can be only \"D\", \"d\", \"N\", \"n\", \"P\", \"p\", \"B\", \"b\", \"X\" or \"x\".");
    }
    for (int i = 0; i < 16; ++i)
    {
        if (dashes && (i == 4 || i == 6 || i == 8 || i == 10))
            out.push_back(u'-');
        out.push_back(static_cast<char16_t>("0123456789abcdef"[bytes[i] >> 4]));
        out.push_back(static_cast<char16_t>("0123456789abcdef"[bytes[i] & 15]));
    }
    if (kind == u'B' || kind == u'b')
        out.push_back(u'}');
    if (kind == u'P' || kind == u'p')
        out.push_back(u')');
    return String::FromUtf16(out);
}

bool Guid::Equals(const Guid& other) const noexcept
{
    uint8_t a[16];
    uint8_t b[16];
    GuidFile::ToBytes(*this, a);
    GuidFile::ToBytes(other, b);
    return std::memcmp(a, b, 16) == 0;
}

int32_t Guid::GetHashCode() const noexcept
{
    return _a ^ ((static_cast<int32_t>(_b) << 16) | static_cast<uint16_t>(_c)) ^ ((static_cast<int32_t>(_f) << 24) | _k);
}

int32_t Guid::CompareTo(const Guid& other) const noexcept
{
    auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (int32_t r = order(static_cast<uint32_t>(_a), static_cast<uint32_t>(other._a)))
        return r;
    if (int32_t r = order(static_cast<uint16_t>(_b), static_cast<uint16_t>(other._b)))
        return r;
    if (int32_t r = order(static_cast<uint16_t>(_c), static_cast<uint16_t>(other._c)))
        return r;
    const uint8_t mine[] = {_d, _e, _f, _g, _h, _i, _j, _k};
    const uint8_t theirs[] = {other._d, other._e, other._f, other._g, other._h, other._i, other._j, other._k};
    for (int i = 0; i < 8; ++i)
        if (int32_t r = order(mine[i], theirs[i]))
            return r;
    return 0;
}

namespace GuidFile
{
void FormatGuidValue(std::u16string& out, const void* data, std::u16string_view format)
{
    managed::Ref<String> text = static_cast<const Guid*>(data)->ToString(format.empty() ? managed::Ref<String>() : String::FromUtf16(format));
    out.append(text.Get()->View());
}

const bool kFormatterRegistered = [] {
    managed::text::RegisterValueFormatter(Guid::StaticClass(), &FormatGuidValue);
    return true;
}();
}
}

KELVO_REFLECT_IN(System::Guid, managed::kCorlibName)
{
    KELVO_FIELD(_a).Private();
    KELVO_FIELD(_b).Private();
    KELVO_FIELD(_c).Private();
    KELVO_FIELD(_d).Private();
    KELVO_FIELD(_e).Private();
    KELVO_FIELD(_f).Private();
    KELVO_FIELD(_g).Private();
    KELVO_FIELD(_h).Private();
    KELVO_FIELD(_i).Private();
    KELVO_FIELD(_j).Private();
    KELVO_FIELD(_k).Private();
}

static_assert(sizeof(System::Guid) == 16, "a Guid is 16 bytes");
