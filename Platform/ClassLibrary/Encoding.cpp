#include "Platform/ClassLibrary/Encoding.h"

#include <cstring>
#include "Platform/ScriptRuntime/Exception.h"

namespace System::Text
{
namespace EncodingFile
{
constexpr char16_t kReplacement = 0xFFFD;

void AppendCodePoint(std::u16string& out, uint32_t codePoint)
{
    if (codePoint >= 0x10000)
    {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
    else
        out.push_back(static_cast<char16_t>(codePoint));
}

managed::Ref<managed::Array<uint8_t>> ToArray(const std::string& bytes)
{
    managed::Ref<managed::Array<uint8_t>> result = managed::NewArray<uint8_t>(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(result.Get()->Data(), bytes.data(), bytes.size());
    return result;
}

managed::Ref<Encoding> Make(Encoding::Kind kind, bool preamble)
{
    managed::Ref<Encoding> encoding = managed::New<Encoding>(kind, preamble);
    encoding->SetObjectFlag(managed::kObjectImmortal);
    return encoding;
}
}

std::u16string Encoding::Decode(const uint8_t* bytes, size_t count) const
{
    std::u16string out;
    switch (m_Kind)
    {
        case Kind::Utf8:
            return managed::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), count));
        case Kind::Utf16LittleEndian:
        case Kind::Utf16BigEndian:
        {
            bool little = m_Kind == Kind::Utf16LittleEndian;
            out.reserve(count / 2 + 1);
            for (size_t i = 0; i + 1 < count; i += 2)
                out.push_back(little ? static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)) : static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
            if (count % 2 != 0)
                out.push_back(EncodingFile::kReplacement);
            // Unpaired surrogates are malformed text.
            for (size_t i = 0; i < out.size(); ++i)
            {
                char16_t c = out[i];
                if (c >= 0xD800 && c <= 0xDBFF)
                {
                    if (i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
                        ++i;
                    else
                        out[i] = EncodingFile::kReplacement;
                }
                else if (c >= 0xDC00 && c <= 0xDFFF)
                    out[i] = EncodingFile::kReplacement;
            }
            return out;
        }
        case Kind::Utf32LittleEndian:
        {
            for (size_t i = 0; i + 3 < count; i += 4)
            {
                uint32_t codePoint = bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
                if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
                    out.push_back(EncodingFile::kReplacement);
                else
                    EncodingFile::AppendCodePoint(out, codePoint);
            }
            if (count % 4 != 0)
                out.push_back(EncodingFile::kReplacement);
            return out;
        }
        case Kind::Ascii:
            for (size_t i = 0; i < count; ++i)
                out.push_back(bytes[i] < 0x80 ? static_cast<char16_t>(bytes[i]) : u'?');
            return out;
    }
    return out;
}

std::string Encoding::Encode(std::u16string_view text) const
{
    std::string out;
    switch (m_Kind)
    {
        case Kind::Utf8:
            return managed::Utf16ToUtf8(text);
        case Kind::Utf16LittleEndian:
        case Kind::Utf16BigEndian:
        {
            // Lone surrogates become U+FFFD, as the other encodings do.
            std::u16string clean(text);
            for (size_t i = 0; i < clean.size(); ++i)
            {
                char16_t c = clean[i];
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < clean.size() && clean[i + 1] >= 0xDC00 && clean[i + 1] <= 0xDFFF)
                    ++i;
                else if (c >= 0xD800 && c <= 0xDFFF)
                    clean[i] = EncodingFile::kReplacement;
            }
            for (char16_t c : clean)
            {
                char low = static_cast<char>(c & 0xFF);
                char high = static_cast<char>(c >> 8);
                if (m_Kind == Kind::Utf16LittleEndian)
                {
                    out.push_back(low);
                    out.push_back(high);
                }
                else
                {
                    out.push_back(high);
                    out.push_back(low);
                }
            }
            return out;
        }
        case Kind::Utf32LittleEndian:
            for (size_t i = 0; i < text.size(); ++i)
            {
                uint32_t codePoint = text[i];
                if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                {
                    codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                    ++i;
                }
                else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
                    codePoint = EncodingFile::kReplacement;
                for (int k = 0; k < 4; ++k)
                    out.push_back(static_cast<char>((codePoint >> (8 * k)) & 0xFF));
            }
            return out;
        case Kind::Ascii:
            for (size_t i = 0; i < text.size(); ++i)
            {
                char16_t c = text[i];
                // A surrogate pair is one character: one '?'.
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                    ++i;
                out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
            }
            return out;
    }
    return out;
}

managed::Ref<managed::Array<uint8_t>> Encoding::GetBytes(const managed::Ref<String>& text) const
{
    if (text.IsNull())
        managed::Raise<ArgumentNullException>("s");
    return EncodingFile::ToArray(Encode(text.Get()->View()));
}

managed::Ref<managed::Array<uint8_t>> Encoding::GetBytes(const managed::Ref<managed::Array<char16_t>>& chars) const
{
    if (chars.IsNull())
        managed::Raise<ArgumentNullException>("chars");
    return EncodingFile::ToArray(Encode(std::u16string_view(chars.Get()->Data(), static_cast<size_t>(chars->Length()))));
}

int32_t Encoding::GetByteCount(const managed::Ref<String>& text) const
{
    if (text.IsNull())
        managed::Raise<ArgumentNullException>("s");
    return static_cast<int32_t>(Encode(text.Get()->View()).size());
}

managed::Ref<String> Encoding::GetString(const managed::Ref<managed::Array<uint8_t>>& bytes) const
{
    if (bytes.IsNull())
        managed::Raise<ArgumentNullException>("bytes");
    return GetString(bytes, 0, bytes->Length());
}

managed::Ref<String> Encoding::GetString(const managed::Ref<managed::Array<uint8_t>>& bytes, int32_t index, int32_t count) const
{
    if (bytes.IsNull())
        managed::Raise<ArgumentNullException>("bytes");
    if (index < 0 || count < 0)
        managed::Raise<ArgumentOutOfRangeException>(managed::Str(index < 0 ? "index" : "count"), managed::Str("Non-negative number required."));
    if (index > bytes->Length() - count)
        managed::Raise<ArgumentOutOfRangeException>(managed::Str("bytes"), managed::Str("Index and count must refer to a location within the buffer."));
    return String::FromUtf16(Decode(bytes.Get()->Data() + index, static_cast<size_t>(count)));
}

int32_t Encoding::GetCharCount(const managed::Ref<managed::Array<uint8_t>>& bytes) const
{
    if (bytes.IsNull())
        managed::Raise<ArgumentNullException>("bytes");
    return static_cast<int32_t>(Decode(bytes.Get()->Data(), static_cast<size_t>(bytes->Length())).size());
}

managed::Ref<managed::Array<uint8_t>> Encoding::GetPreamble() const
{
    if (!m_EmitPreamble)
        return managed::NewArray<uint8_t>(0);
    switch (m_Kind)
    {
        case Kind::Utf8:
            return managed::NewArray<uint8_t>({0xEF, 0xBB, 0xBF});
        case Kind::Utf16LittleEndian:
            return managed::NewArray<uint8_t>({0xFF, 0xFE});
        case Kind::Utf16BigEndian:
            return managed::NewArray<uint8_t>({0xFE, 0xFF});
        case Kind::Utf32LittleEndian:
            return managed::NewArray<uint8_t>({0xFF, 0xFE, 0x00, 0x00});
        default:
            return managed::NewArray<uint8_t>(0);
    }
}

managed::Ref<String> Encoding::get_WebName() const
{
    switch (m_Kind)
    {
        case Kind::Utf8:
            return managed::Str("utf-8");
        case Kind::Utf16LittleEndian:
            return managed::Str("utf-16");
        case Kind::Utf16BigEndian:
            return managed::Str("utf-16BE");
        case Kind::Utf32LittleEndian:
            return managed::Str("utf-32");
        default:
            return managed::Str("us-ascii");
    }
}

int32_t Encoding::get_CodePage() const
{
    switch (m_Kind)
    {
        case Kind::Utf8:
            return 65001;
        case Kind::Utf16LittleEndian:
            return 1200;
        case Kind::Utf16BigEndian:
            return 1201;
        case Kind::Utf32LittleEndian:
            return 12000;
        default:
            return 20127;
    }
}

managed::Ref<Encoding> Encoding::get_UTF8()
{
    static managed::Ref<Encoding>* instance = new managed::Ref<Encoding>(EncodingFile::Make(Kind::Utf8, true));
    return *instance;
}

managed::Ref<Encoding> Encoding::get_Unicode()
{
    static managed::Ref<Encoding>* instance = new managed::Ref<Encoding>(EncodingFile::Make(Kind::Utf16LittleEndian, true));
    return *instance;
}

managed::Ref<Encoding> Encoding::get_BigEndianUnicode()
{
    static managed::Ref<Encoding>* instance = new managed::Ref<Encoding>(EncodingFile::Make(Kind::Utf16BigEndian, true));
    return *instance;
}

managed::Ref<Encoding> Encoding::get_UTF32()
{
    static managed::Ref<Encoding>* instance = new managed::Ref<Encoding>(EncodingFile::Make(Kind::Utf32LittleEndian, true));
    return *instance;
}

managed::Ref<Encoding> Encoding::get_ASCII()
{
    static managed::Ref<Encoding>* instance = new managed::Ref<Encoding>(EncodingFile::Make(Kind::Ascii, false));
    return *instance;
}

managed::Ref<Encoding> Encoding::DetectFromPreamble(const uint8_t* bytes, size_t count, int32_t& preambleLength)
{
    preambleLength = 0;
    if (count >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0)
    {
        preambleLength = 4;
        return get_UTF32();
    }
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    {
        preambleLength = 3;
        return get_UTF8();
    }
    if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
    {
        preambleLength = 2;
        return get_Unicode();
    }
    if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
    {
        preambleLength = 2;
        return get_BigEndianUnicode();
    }
    return managed::Ref<Encoding>();
}
}

KELVO_REFLECT_IN(System::Text::Encoding, managed::kCorlibName)
{
}

KELVO_REFLECT_IN(System::Text::UTF8Encoding, managed::kCorlibName)
{
}
