#pragma once
// Number rules of script code. Float-to-integer conversion is defined for every input and
// behaves as the arm64 target does: out-of-range values saturate to the type's minimum or
// maximum and NaN gives 0 (a plain C++ cast of such a value is undefined). Integer division
// and remainder by zero raise DivideByZeroException; the overflowing MinValue / -1 raises
// OverflowException as the managed runtime does (its remainder is 0).

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace managed
{
namespace detail
{
[[noreturn]] void ThrowDivideByZero();
[[noreturn]] void ThrowOverflow();

template<class I, class F>
constexpr I SaturatingConvert(F value) noexcept
{
    if (value != value)
        return 0;
    // Compare in the float type against bounds it represents exactly (powers of two).
    constexpr F kUpper = static_cast<F>(static_cast<long double>(std::numeric_limits<I>::max()) + 1.0L);
    constexpr F kLower = static_cast<F>(std::numeric_limits<I>::min());
    if (value >= kUpper)
        return std::numeric_limits<I>::max();
    if (value <= kLower)
        return std::numeric_limits<I>::min();
    return static_cast<I>(value);
}
}

template<class F> constexpr int32_t ToInt32(F value) noexcept { return detail::SaturatingConvert<int32_t>(value); }
template<class F> constexpr int64_t ToInt64(F value) noexcept { return detail::SaturatingConvert<int64_t>(value); }
template<class F> constexpr uint32_t ToUInt32(F value) noexcept { return detail::SaturatingConvert<uint32_t>(value); }
template<class F> constexpr uint64_t ToUInt64(F value) noexcept { return detail::SaturatingConvert<uint64_t>(value); }
template<class F> constexpr int16_t ToInt16(F value) noexcept { return detail::SaturatingConvert<int16_t>(value); }
template<class F> constexpr uint16_t ToUInt16(F value) noexcept { return detail::SaturatingConvert<uint16_t>(value); }
template<class F> constexpr uint8_t ToByte(F value) noexcept { return detail::SaturatingConvert<uint8_t>(value); }

template<class I>
I Divide(I a, I b)
{
    static_assert(std::is_integral_v<I>);
    if (b == 0)
        detail::ThrowDivideByZero();
    if constexpr (std::is_signed_v<I>)
        if (b == -1 && a == std::numeric_limits<I>::min())
            detail::ThrowOverflow();
    return a / b;
}

template<class I>
I Remainder(I a, I b)
{
    static_assert(std::is_integral_v<I>);
    if (b == 0)
        detail::ThrowDivideByZero();
    if constexpr (std::is_signed_v<I>)
        if (b == -1)
            return 0;
    return a % b;
}
}
