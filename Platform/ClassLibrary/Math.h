#pragma once
// System.Math in double precision. Round without a mode rounds halves to even, as the
// managed library does (Round(2.5) is 2); MidpointRounding::AwayFromZero rounds them away.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace System
{
enum class MidpointRounding : int32_t
{
    ToEven = 0,
    AwayFromZero = 1,
};

struct Math
{
    static constexpr double PI = 3.14159265358979323846;
    static constexpr double E = 2.7182818284590452354;

    // Integer Abs of the type's minimum raises OverflowException.
    static int8_t Abs(int8_t value);
    static int16_t Abs(int16_t value);
    static int32_t Abs(int32_t value);
    static int64_t Abs(int64_t value);
    static float Abs(float value) noexcept { return std::fabs(value); }
    static double Abs(double value) noexcept { return std::fabs(value); }

    template<class T>
    static T Max(T a, T b) noexcept
    {
        if constexpr (std::is_floating_point_v<T>)
            if (a != a)
                return a;
        return a > b ? a : b;
    }
    template<class T>
    static T Min(T a, T b) noexcept
    {
        if constexpr (std::is_floating_point_v<T>)
            if (a != a)
                return a;
        return a < b ? a : b;
    }
    // ArgumentException when min > max.
    template<class T>
    static T Clamp(T value, T min, T max)
    {
        if (min > max)
            ThrowClampRange();
        return value < min ? min : value > max ? max : value;
    }

    static double Floor(double value) noexcept { return std::floor(value); }
    static double Ceiling(double value) noexcept { return std::ceil(value); }
    static double Truncate(double value) noexcept { return std::trunc(value); }
    static double Round(double value) noexcept;
    static double Round(double value, MidpointRounding mode);
    // 0 to 15 digits; other counts raise ArgumentOutOfRangeException.
    static double Round(double value, int32_t digits);
    static double Round(double value, int32_t digits, MidpointRounding mode);
    // -1, 0 or 1; NaN raises ArithmeticException.
    static int32_t Sign(double value);
    static int32_t Sign(int32_t value) noexcept { return value < 0 ? -1 : value > 0 ? 1 : 0; }
    static int32_t Sign(int64_t value) noexcept { return value < 0 ? -1 : value > 0 ? 1 : 0; }

    static double Sqrt(double value) noexcept { return std::sqrt(value); }
    static double Pow(double x, double y) noexcept { return std::pow(x, y); }
    static double Exp(double value) noexcept { return std::exp(value); }
    static double Log(double value) noexcept { return std::log(value); }
    static double Log(double value, double newBase) noexcept;
    static double Log10(double value) noexcept { return std::log10(value); }
    static double Sin(double value) noexcept { return std::sin(value); }
    static double Cos(double value) noexcept { return std::cos(value); }
    static double Tan(double value) noexcept { return std::tan(value); }
    static double Asin(double value) noexcept { return std::asin(value); }
    static double Acos(double value) noexcept { return std::acos(value); }
    static double Atan(double value) noexcept { return std::atan(value); }
    static double Atan2(double y, double x) noexcept { return std::atan2(y, x); }
    static double Sinh(double value) noexcept { return std::sinh(value); }
    static double Cosh(double value) noexcept { return std::cosh(value); }
    static double Tanh(double value) noexcept { return std::tanh(value); }
    static double IEEERemainder(double x, double y) noexcept { return std::remainder(x, y); }
    static int64_t BigMul(int32_t a, int32_t b) noexcept { return static_cast<int64_t>(a) * b; }
    // Quotient and remainder; a zero divisor raises DivideByZeroException.
    static int32_t DivRem(int32_t a, int32_t b, int32_t& remainder);
    static int64_t DivRem(int64_t a, int64_t b, int64_t& remainder);

    [[noreturn]] static void ThrowClampRange();
};
}
