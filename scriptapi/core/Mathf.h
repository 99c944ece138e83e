#pragma once
// KelvoEngine.Mathf: the script API's single-precision maths. The transcendental members
// widen to double, call the C library and round back; Sqrt, Ceil and Floor stay in single
// precision. That split is part of each member's contract, so results match across the
// engine's platforms bit for bit. Only ClosestPowerOfTwo and the two sRGB transfer functions
// cross into the engine. Allocation-free and thread-agnostic.
//
// Also here: KelvoEngine.FloatLimits, the float limits whose flush-to-zero flag makes
// `Mathf.Epsilon` the smallest normal float (1.17549435e-38), not the smallest denormal.

#include <bit>
#include <cmath>
#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class FloatLimits : public System::Object
{
    KELVO_CLASS(FloatLimits, System::Object)
public:
    // Stored by the static constructor in this order.
    struct Statics
    {
        float MinNormal = std::bit_cast<float>(0x00800000u);
        float MinDenormal = std::bit_cast<float>(0x00000001u);
        bool FlushToZero = true;
    };
    static managed::Static<Statics> s_Statics;
};

class Mathf : public System::Object
{
    KELVO_CLASS(Mathf, System::Object)
public:
    struct Statics
    {
        float Epsilon;
        Statics();
    };
    static managed::Static<Statics> s_Statics;

    // Shared angle factors of the vector and rotation types.
    static constexpr float kDeg2Rad = std::bit_cast<float>(0x3c8efa35u); // 0.017453292
    static constexpr float kRad2Deg = std::bit_cast<float>(0x42652ee1u); // 57.29578

    // The smallest normal float; what Approximately scales its floor from.
    static float Epsilon() { return s_Statics->Epsilon; }

    // ---- double-precision library functions, rounded to float
    static float Sin(float f) { return static_cast<float>(std::sin(static_cast<double>(f))); }
    static float Cos(float f) { return static_cast<float>(std::cos(static_cast<double>(f))); }
    static float Tan(float f) { return static_cast<float>(std::tan(static_cast<double>(f))); }
    static float Acos(float f) { return static_cast<float>(std::acos(static_cast<double>(f))); }
    static float Atan(float f) { return static_cast<float>(std::atan(static_cast<double>(f))); }
    static float Atan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
    static float Pow(float f, float p) { return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p))); }
    static float Exp(float f) { return static_cast<float>(std::exp(static_cast<double>(f))); }
    // ln f / ln base; a zero result is +0 (never -0).
    static float Log(float f, float base);
    static float Log(float f) { return static_cast<float>(std::log(static_cast<double>(f))); }
    static float Log10(float f) { return static_cast<float>(std::log10(static_cast<double>(f))); }

    // ---- single precision
    static float Sqrt(float f) { return std::sqrt(f); }
    static float Abs(float f) { return std::fabs(f); }
    // The smallest int stays itself (wrapping negation, no overflow exception).
    static int32_t Abs(int32_t value) { return value < 0 ? -value : value; }
    static float Min(float a, float b) { return a < b ? a : b; }
    static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
    // NullReferenceException for null; 0 for an empty array; the first of equal values and
    // never a NaN element.
    static float Min(const managed::Ref<managed::Array<float>>& values);
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
    static float Ceil(float f) { return std::ceil(f); }
    static float Floor(float f) { return std::floor(f); }
    // Half to even, decided in double.
    static float Round(float f) { return static_cast<float>(RoundToDouble(f)); }
    // Saturating at the int range ends; NaN gives 0.
    static int32_t CeilToInt(float f) { return managed::ToInt32(std::ceil(f)); }
    static int32_t FloorToInt(float f) { return managed::ToInt32(std::floor(f)); }
    static int32_t RoundToInt(float f) { return managed::ToInt32(RoundToDouble(f)); }
    // 1 for f >= 0 (also -0), -1 otherwise (also NaN).
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
    static float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
    static int32_t Clamp(int32_t value, int32_t min, int32_t max) { return value < min ? min : (value > max ? max : value); }
    // NaN stays NaN.
    static float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }
    static float Lerp(float a, float b, float t) { return (b - a) * Clamp01(t) + a; }
    static float LerpUnclamped(float a, float b, float t) { return (b - a) * t + a; }
    // |b - a| below the larger of 1e-6 times the larger magnitude and 8 x Epsilon.
    static bool Approximately(float a, float b);
    // The critically damped spring step; writes the new velocity back. Never passes the
    // target: a step that would gives the target exactly and a zero velocity.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime);
    static float Repeat(float t, float length) { return Clamp(t - Floor(t / length) * length, 0.0f, length); }
    static float InverseLerp(float a, float b, float value) { return a == b ? 0.0f : Clamp01((value - a) / (b - a)); }

    // ---- engine services
    static int32_t ClosestPowerOfTwo(int32_t value);
    static float GammaToLinearSpace(float value);
    static float LinearToGammaSpace(float value);

private:
    static double RoundToDouble(float f);
};
}
