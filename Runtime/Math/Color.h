#pragma once
// The engine's two colour values: ColorRGBAf (four floats, linear or gamma as the user of
// the value decides) and ColorRGBA32 (four bytes r, g, b, a in memory order, so that as a
// little-endian 32-bit word red is the low byte and alpha the high byte). Both are plain
// values with the layout that vertex data, textures and scripts share.

#include <stdint.h>

struct ColorRGBAf
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }

    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
};

static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf must be four packed floats");

struct ColorRGBA32
{
    uint8_t r = 0, g = 0, b = 0, a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    // From the packed word r | g << 8 | b << 16 | a << 24.
    static constexpr ColorRGBA32 FromPacked(uint32_t packed)
    {
        return ColorRGBA32(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24));
    }

    constexpr uint32_t GetPacked() const
    {
        return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    }

    bool operator==(const ColorRGBA32& c) const { return GetPacked() == c.GetPacked(); }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};

static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 must be four packed bytes");

// Each channel clamped to [0, 1], times 255, plus 0.5, truncated (NaN gives 0).
ColorRGBA32 ToColorRGBA32(const ColorRGBAf& c);
