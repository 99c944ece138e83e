#include "Platform/ClassLibrary/Math.h"

#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Numbers.h"

namespace System
{
namespace MathFile
{
constexpr double kPowers10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

[[noreturn]] void NegateOverflow()
{
    managed::Raise<OverflowException>("Negating the minimum value of a twos complement number is invalid.");
}

void CheckMode(MidpointRounding mode)
{
    if (mode != MidpointRounding::ToEven && mode != MidpointRounding::AwayFromZero)
        managed::Raise<ArgumentException>(managed::Str("The value '" + std::to_string(static_cast<int32_t>(mode)) + "' is not valid for this usage of the type MidpointRounding."),
            managed::Str("mode"));
}

double InternalRound(double value, int32_t digits, MidpointRounding mode)
{
    if (std::fabs(value) < 1e16)
    {
        double power10 = kPowers10[digits];
        value *= power10;
        if (mode == MidpointRounding::AwayFromZero)
        {
            double integral;
            double fraction = std::modf(value, &integral);
            value = integral;
            if (std::fabs(fraction) >= 0.5)
                value += fraction > 0 ? 1.0 : -1.0;
        }
        else
            value = Math::Round(value);
        value /= power10;
    }
    return value;
}
}

int8_t Math::Abs(int8_t value)
{
    if (value == INT8_MIN)
        MathFile::NegateOverflow();
    return value < 0 ? static_cast<int8_t>(-value) : value;
}

int16_t Math::Abs(int16_t value)
{
    if (value == INT16_MIN)
        MathFile::NegateOverflow();
    return value < 0 ? static_cast<int16_t>(-value) : value;
}

int32_t Math::Abs(int32_t value)
{
    if (value == INT32_MIN)
        MathFile::NegateOverflow();
    return value < 0 ? -value : value;
}

int64_t Math::Abs(int64_t value)
{
    if (value == INT64_MIN)
        MathFile::NegateOverflow();
    return value < 0 ? -value : value;
}

double Math::Round(double value) noexcept
{
    // Halves to even, whatever the current rounding mode; everything else as std::round.
    double truncated = std::trunc(value);
    if (std::fabs(value - truncated) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return std::round(value);
}

double Math::Round(double value, MidpointRounding mode)
{
    return Round(value, 0, mode);
}

double Math::Round(double value, int32_t digits)
{
    return Round(value, digits, MidpointRounding::ToEven);
}

double Math::Round(double value, int32_t digits, MidpointRounding mode)
{
    if (digits < 0 || digits > 15)
        managed::Raise<ArgumentOutOfRangeException>(managed::Str("digits"), managed::Str("Rounding digits must be between 0 and 15, inclusive."));
    MathFile::CheckMode(mode);
    return MathFile::InternalRound(value, digits, mode);
}

int32_t Math::Sign(double value)
{
    if (value < 0)
        return -1;
    if (value > 0)
        return 1;
    if (value == 0)
        return 0;
    managed::Raise<ArithmeticException>("Function does not accept floating point Not-a-Number values.");
}

double Math::Log(double value, double newBase) noexcept
{
    if (value != value)
        return value;
    if (newBase != newBase)
        return newBase;
    if (newBase == 1)
        return std::numeric_limits<double>::quiet_NaN();
    if (value != 1 && (newBase == 0 || newBase == std::numeric_limits<double>::infinity()))
        return std::numeric_limits<double>::quiet_NaN();
    return std::log(value) / std::log(newBase);
}

int32_t Math::DivRem(int32_t a, int32_t b, int32_t& remainder)
{
    remainder = managed::Remainder(a, b);
    return managed::Divide(a, b);
}

int64_t Math::DivRem(int64_t a, int64_t b, int64_t& remainder)
{
    remainder = managed::Remainder(a, b);
    return managed::Divide(a, b);
}

void Math::ThrowClampRange()
{
    managed::Raise<ArgumentException>("'min' cannot be greater than 'max'.");
}
}
