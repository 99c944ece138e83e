#include "Runtime/Utilities/UTF8.h"

bool ConvertUTF8toUTF16(const char* source, size_t byteLength, UTF16Char* destination, int& outLength)
{
    outLength = 0;
    if (byteLength == 0)
        return true;
    if (source == nullptr || destination == nullptr)
        return false;

    const unsigned char* p = reinterpret_cast<const unsigned char*>(source);
    const unsigned char* const end = p + byteLength;
    UTF16Char* out = destination;
    while (p < end)
    {
        const uint32_t lead = *p;
        if (lead < 0x80)
        {
            *out++ = static_cast<UTF16Char>(lead);
            ++p;
            continue;
        }

        size_t extra;
        uint32_t codePoint;
        uint32_t minimum;
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            extra = 1;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            extra = 2;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            extra = 3;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        }
        else
        {
            return false; // continuation byte as lead, 0xC0/0xC1 (always overlong), or 0xF5 and up
        }
        if (static_cast<size_t>(end - p) <= extra)
            return false;
        for (size_t i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        p += extra + 1;

        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            *out++ = static_cast<UTF16Char>(0xD800 + (codePoint >> 10));
            *out++ = static_cast<UTF16Char>(0xDC00 + (codePoint & 0x3FF));
        }
        else
        {
            *out++ = static_cast<UTF16Char>(codePoint);
        }
    }
    outLength = static_cast<int>(out - destination);
    return true;
}

bool ConvertUTF16toUTF8(const UTF16Char* source, size_t count, core::string& out)
{
    bool wellFormed = true;
    char encoded[4];
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t codePoint = source[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < count && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF)
        {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (source[i + 1] - 0xDC00);
            ++i;
        }
        else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        {
            codePoint = 0xFFFD;
            wellFormed = false;
        }

        size_t length;
        if (codePoint < 0x80)
        {
            encoded[0] = static_cast<char>(codePoint);
            length = 1;
        }
        else if (codePoint < 0x800)
        {
            encoded[0] = static_cast<char>(0xC0 | (codePoint >> 6));
            encoded[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
            length = 2;
        }
        else if (codePoint < 0x10000)
        {
            encoded[0] = static_cast<char>(0xE0 | (codePoint >> 12));
            encoded[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            encoded[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
            length = 3;
        }
        else
        {
            encoded[0] = static_cast<char>(0xF0 | (codePoint >> 18));
            encoded[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            encoded[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            encoded[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
            length = 4;
        }
        out.append(encoded, length);
    }
    return wellFormed;
}

core::string UTF16ToUTF8String(const UTF16Char* source, size_t count)
{
    core::string result(kMemString);
    result.reserve(count);
    ConvertUTF16toUTF8(source, count, result);
    return result;
}

bool IsAsciiUtf16(const UTF16Char* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
            return false;
    }
    return true;
}
