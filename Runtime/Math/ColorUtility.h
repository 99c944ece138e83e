#pragma once
// Small colour services: the project's active colour space, colour temperature to RGB,
// HTML-style colour text, and float to half-float conversion through a table that the
// start-up list builds once (read-only afterwards, so any thread may convert).

#include <stdint.h>

#include "Runtime/Math/Color.h"

namespace core { class string; }

// ---- active colour space

// What the colour code reads of the player settings. The default object means "no
// player settings yet"; player start-up installs the real one.
class PlayerSettingsColorSpaceSource
{
public:
    static constexpr int kNoPlayerSettings = -1;

    virtual ~PlayerSettingsColorSpaceSource() = default;
    // The settings' "m_ActiveColorSpace", or kNoPlayerSettings.
    virtual int GetActiveColorSpace() const { return kNoPlayerSettings; }
};

// Installs the source GetActiveColorSpace reads (not owned; it must outlive its use).
// Null restores the default "no player settings" object.
void SetPlayerSettingsColorSpaceSource(const PlayerSettingsColorSpaceSource* source);
// The player settings' "m_ActiveColorSpace", or -1 while no player settings exist.
int GetActiveColorSpace();

// ---- conversions

// The colour of a black body at `kelvin`, each channel in [0, 1], alpha 1. Temperatures
// below 1000 K count as 1000 K, above 40000 K as 40000 K.
ColorRGBAf ColorTemperatureToRGB(float kelvin);

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (either case) or one of the 23 colour names
// ("red", ..., "transparent", compared without regard to case). out is first set to
// opaque white; false for any other text (out then keeps what was written before the
// refusal was found, which for hex text is opaque white).
bool ParseHtmlColor(const core::string& text, ColorRGBA32& out);
bool ParseHtmlColor(const char* text, ColorRGBA32& out);

// The named colours in the order ParseHtmlColor searches them.
struct NamedColor
{
    const char* name;
    ColorRGBA32 color;
};
constexpr int kNamedColorCount = 23;
extern const NamedColor kNamedColors[kNamedColorCount];

// ---- half floats

// Fills the 256-entry exponent table FloatToHalf reads. Run once by the start-up list;
// calling it again rewrites the same values.
void BuildFloatToHalfTable();
// f as a 16-bit half float, rounding to nearest with ties rounded up (away from zero in
// magnitude). Too small values become signed zero, too large ones signed infinity, NaN
// stays NaN.
uint16_t FloatToHalf(float f);
// The exponent table FloatToHalf reads (256 entries).
const uint32_t* GetFloatToHalfTable();
// FloatToHalf's arithmetic over the given table, inline for loops that convert many values.
inline uint16_t FloatToHalfWithTable(float f, const uint32_t* table)
{
    uint32_t bits;
    __builtin_memcpy(&bits, &f, 4);
    const uint32_t entry = table[(bits >> 23) & 0xFF];
    const uint32_t v = (entry & 0xFFFF) | ((bits & 0x7FFFFF) >> (entry >> 16));
    const uint32_t sign = (bits >> 16) & 0x8000;
    if ((bits & 0x7FFFFFFF) > 0x7F800000)
        return static_cast<uint16_t>(sign | ((v >> 1) & 0x7FFF) | 0x100);
    return static_cast<uint16_t>(sign | (((v & 0xFFFF) + 1) >> 1));
}
// The half float h widened exactly: signed zeros, subnormals, infinities and NaN payloads
// are kept.
float HalfToFloat(uint16_t h);
