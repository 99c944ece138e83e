#include "Runtime/Math/ColorUtility.h"

#include <atomic>
#include <math.h>
#include <string.h>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

ColorRGBA32 ToColorRGBA32(const ColorRGBAf& c)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
    {
        // Written so that NaN fails both tests and gives 0.
        float v = c[i] > 0.0f ? (c[i] < 1.0f ? c[i] : 1.0f) : 0.0f;
        bytes[i] = static_cast<uint8_t>(v * 255.0f + 0.5f);
    }
    return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
}

namespace ColorUtilityDetail
{
const PlayerSettingsColorSpaceSource s_NoPlayerSettings;
std::atomic<const PlayerSettingsColorSpaceSource*> s_ColorSpaceSource{&s_NoPlayerSettings};

float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool EqualsIgnoringCase(const char* a, size_t length, const char* b)
{
    size_t i = 0;
    for (; i < length && b[i] != '\0'; ++i)
    {
        char ca = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (ca != b[i])
            return false;
    }
    return i == length && b[i] == '\0';
}

bool ParseNamedColor(const char* text, size_t length, ColorRGBA32& out)
{
    for (const NamedColor& named : kNamedColors)
    {
        if (EqualsIgnoringCase(text, length, named.name))
        {
            out = named.color;
            return true;
        }
    }
    return false;
}

// text[0] is '#'. Short forms repeat each digit: "#F008" reads as "#FF000088".
bool ParseHexColor(const char* text, size_t length, ColorRGBA32& out)
{
    if (length > 9)
        return false;
    for (size_t i = 1; i < length; ++i)
    {
        if (HexDigit(text[i]) < 0)
            return false;
    }
    const char* digits = text + 1;
    const size_t digitCount = length - 1;
    const bool shortForm = digitCount == 3 || digitCount == 4;
    if (!shortForm && digitCount != 6 && digitCount != 8)
        return false;
    const size_t channels = shortForm ? digitCount : digitCount / 2;
    uint8_t bytes[4] = {255, 255, 255, 255};
    for (size_t c = 0; c < channels; ++c)
    {
        int high = shortForm ? HexDigit(digits[c]) : HexDigit(digits[2 * c]);
        int low = shortForm ? high : HexDigit(digits[2 * c + 1]);
        bytes[c] = static_cast<uint8_t>(high * 16 + low);
    }
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

// Indexed by a float's 8-bit exponent field: bits 0-15 the doubled half pattern of the
// exponent (the extra low bit rounds), bits 16-23 the right shift of the 23-bit mantissa.
uint32_t s_FloatToHalfTable[256];

void BuildFloatToHalfTableRecord(void*)
{
    BuildFloatToHalfTable();
}
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(FloatToHalfTable, ColorUtilityDetail::BuildFloatToHalfTableRecord, nullptr, 0);

void SetPlayerSettingsColorSpaceSource(const PlayerSettingsColorSpaceSource* source)
{
    ColorUtilityDetail::s_ColorSpaceSource.store(source != nullptr ? source : &ColorUtilityDetail::s_NoPlayerSettings,
        std::memory_order_release);
}

int GetActiveColorSpace()
{
    return ColorUtilityDetail::s_ColorSpaceSource.load(std::memory_order_acquire)->GetActiveColorSpace();
}

ColorRGBAf ColorTemperatureToRGB(float kelvin)
{
    using ColorUtilityDetail::Clamp01;
    // NaN fails the first test and is then taken as 40000 K by fminf.
    const float k = kelvin < 1000.0f ? 1.0f : fminf(kelvin, 40000.0f) / 1000.0f;
    const float k2 = k * k;
    ColorRGBAf c(1.0f, 1.0f, 1.0f, 1.0f);
    if (k < 6.57f)
    {
        c.g = (111.543f * k2 + 414.271f * k - 399.809f) / (84.7356f * k2 + 164.143f * k + 2779.24f);
    }
    else
    {
        c.r = (0.000633715f * k2 + 0.216422f * k + 1.35651f) / (0.918711f * k - 3.24223f);
        c.g = (0.689955f * k2 + 734.616f * k + 1370.38f) / (1699.87f * k - 4625.69f);
    }
    if (!(k > 6.57f))
        c.b = (183.62f * k2 - 523.53f * k + 348.963f) / (78.8614f * k2 - 214.52f * k + 2848.82f);
    c.r = Clamp01(c.r);
    c.g = Clamp01(c.g);
    c.b = Clamp01(c.b);
    return c;
}

const NamedColor kNamedColors[kNamedColorCount] = {
    {"red", ColorRGBA32(255, 0, 0, 255)},
    {"cyan", ColorRGBA32(0, 255, 255, 255)},
    {"blue", ColorRGBA32(0, 0, 255, 255)},
    {"darkblue", ColorRGBA32(0, 0, 160, 255)},
    {"lightblue", ColorRGBA32(173, 216, 230, 255)},
    {"purple", ColorRGBA32(128, 0, 128, 255)},
    {"yellow", ColorRGBA32(255, 255, 0, 255)},
    {"lime", ColorRGBA32(0, 255, 0, 255)},
    {"fuchsia", ColorRGBA32(255, 0, 255, 255)},
    {"white", ColorRGBA32(255, 255, 255, 255)},
    {"silver", ColorRGBA32(192, 192, 192, 255)},
    {"grey", ColorRGBA32(128, 128, 128, 255)},
    {"black", ColorRGBA32(0, 0, 0, 255)},
    {"orange", ColorRGBA32(255, 165, 0, 255)},
    {"brown", ColorRGBA32(165, 42, 42, 255)},
    {"maroon", ColorRGBA32(128, 0, 0, 255)},
    {"green", ColorRGBA32(0, 128, 0, 255)},
    {"olive", ColorRGBA32(128, 128, 0, 255)},
    {"navy", ColorRGBA32(0, 0, 128, 255)},
    {"teal", ColorRGBA32(0, 128, 128, 255)},
    {"aqua", ColorRGBA32(0, 255, 255, 255)},
    {"magenta", ColorRGBA32(255, 0, 255, 255)},
    {"transparent", ColorRGBA32(0, 0, 0, 0)},
};

bool ParseHtmlColor(const char* text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (text == nullptr)
        return false;
    const size_t length = strlen(text);
    if (length == 0 || text[0] != '#')
        return ColorUtilityDetail::ParseNamedColor(text, length, out);
    return ColorUtilityDetail::ParseHexColor(text, length, out);
}

bool ParseHtmlColor(const core::string& text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    const char* data = text.c_str();
    const size_t length = text.size();
    if (length == 0 || data[0] != '#')
        return ColorUtilityDetail::ParseNamedColor(data, length, out);
    return ColorUtilityDetail::ParseHexColor(data, length, out);
}

void BuildFloatToHalfTable()
{
    for (int e = 0; e < 256; ++e)
    {
        const int i = e - 127;
        uint32_t base, shift;
        if (i <= -26)
            base = 0, shift = 24;
        else if (i <= -15)
            base = 1u << (i + 25), shift = uint32_t(-i - 2);
        else if (i <= 15)
            base = uint32_t(i + 15) << 11, shift = 12;
        else if (i <= 127)
            base = 0xF800, shift = 24;
        else
            base = 0xF800, shift = 12;
        ColorUtilityDetail::s_FloatToHalfTable[e] = base | shift << 16;
    }
}

const uint32_t* GetFloatToHalfTable()
{
    return ColorUtilityDetail::s_FloatToHalfTable;
}

uint16_t FloatToHalf(float f)
{
    return FloatToHalfWithTable(f, ColorUtilityDetail::s_FloatToHalfTable);
}

float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Subnormal: normalise the mantissa; each shift lowers the exponent by one.
        uint32_t e = 113;
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3FF) << 13);
    }
    float f;
    memcpy(&f, &bits, 4);
    return f;
}
