#pragma once
// The script API's colours: KelvoEngine.Color (four floats r, g, b, a; nominally 0..1, not
// limited) and KelvoEngine.Color32 (four bytes), in the layouts the engine exchanges with
// materials, meshes and the interface. A colour is a Vector4 channel for component (r to x
// ... a to w) wherever the two meet: its hash and its approximate `==` are the vector's.
// Everything is script-side arithmetic; only the sRGB transfer functions (Mathf) cross into
// the engine.

#include <bit>
#include <cstddef>
#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Mathf.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
struct Color
{
    KELVO_STRUCT(Color)

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}
    constexpr Color(float inR, float inG, float inB) : r(inR), g(inG), b(inB), a(1.0f) {}

    // ---- named colours, built on each read
    static constexpr Color get_red() { return Color(1.0f, 0.0f, 0.0f, 1.0f); }
    static constexpr Color get_green() { return Color(0.0f, 1.0f, 0.0f, 1.0f); }
    static constexpr Color get_blue() { return Color(0.0f, 0.0f, 1.0f, 1.0f); }
    static constexpr Color get_white() { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
    static constexpr Color get_black() { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
    // Green 235/255 and blue 4/255, not pure red plus green.
    static constexpr Color get_yellow() { return Color(1.0f, std::bit_cast<float>(0x3f6bebecu), std::bit_cast<float>(0x3c808081u), 1.0f); }
    static constexpr Color get_cyan() { return Color(0.0f, 1.0f, 1.0f, 1.0f); }
    static constexpr Color get_magenta() { return Color(1.0f, 0.0f, 1.0f, 1.0f); }
    static constexpr Color get_gray() { return Color(0.5f, 0.5f, 0.5f, 1.0f); }
    static constexpr Color get_grey() { return Color(0.5f, 0.5f, 0.5f, 1.0f); }
    static constexpr Color get_clear() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }

    // ---- conversions
    static Vector4 op_Implicit_ToVector4(const Color& c) { return Vector4(c.r, c.g, c.b, c.a); }
    static Color op_Implicit_FromVector4(const Vector4& v) { return Color(v.x, v.y, v.z, v.w); }

    // ---- interpolation and derived values
    static Color Lerp(const Color& a, const Color& b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static Color LerpUnclamped(const Color& a, const Color& b, float t)
    {
        return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
    }
    float get_grayscale() const
    {
        return (r * std::bit_cast<float>(0x3e991687u) + g * std::bit_cast<float>(0x3f1645a2u)) + b * std::bit_cast<float>(0x3de978d5u);
    }
    Color get_linear() const;
    Color get_gamma() const;
    float get_maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }
    // Hue, saturation and value, each in [0, 1] for channels in [0, 1]; alpha ignored. Ties
    // of the largest channel fall to red, then green.
    static void RGBToHSV(const Color& rgbColor, float& H, float& S, float& V);

    managed::Ref<System::String> ToString() const;
    int32_t GetHashCode() const { return op_Implicit_ToVector4(*this).GetHashCode(); }
    bool Equals(const Color& other) const
    {
        return VectorMath::FloatEquals(r, other.r) && VectorMath::FloatEquals(g, other.g) && VectorMath::FloatEquals(b, other.b) &&
            VectorMath::FloatEquals(a, other.a);
    }
    bool Equals(const managed::Ref<System::Object>& other) const;

    friend Color operator+(const Color& x, const Color& y) { return Color(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a); }
    friend Color operator-(const Color& x, const Color& y) { return Color(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a); }
    friend Color operator*(const Color& x, const Color& y) { return Color(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a); }
    friend Color operator*(const Color& c, float f) { return Color(c.r * f, c.g * f, c.b * f, c.a * f); }
    friend bool operator==(const Color& x, const Color& y) { return op_Implicit_ToVector4(x) == op_Implicit_ToVector4(y); }
    friend bool operator!=(const Color& x, const Color& y) { return !(x == y); }

private:
    static void RGBToHSVHelper(float offset, float dominantcolor, float colorone, float colortwo, float& H, float& S, float& V);
};

struct Color32
{
    KELVO_STRUCT(Color32)

    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    // Each channel clamped to [0, 1], times 255, truncated (NaN gives 0).
    static Color32 op_Implicit_FromColor(const Color& c);
    static Color op_Implicit_ToColor(const Color32& c)
    {
        return Color(static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
            static_cast<float>(c.a) / 255.0f);
    }
    // t clamped to [0, 1]; each channel (b - a) x t + a truncated.
    static Color32 Lerp(const Color32& a, const Color32& b, float t);

    managed::Ref<System::String> ToString() const;
};

static_assert(sizeof(Color) == 16 && offsetof(Color, g) == 4 && offsetof(Color, b) == 8 && offsetof(Color, a) == 12, "Color is four packed floats");
static_assert(sizeof(Color32) == 4 && offsetof(Color32, g) == 1 && offsetof(Color32, b) == 2 && offsetof(Color32, a) == 3, "Color32 is four bytes");
}
