#pragma once
// The members of the primitive types that script code calls on values and type names:
//
//     Int32::Parse(u"42"_s), Int32::TryParse(text, value), Int32::ToString(n, u"D3"_s),
//     Double::ToString(x), Single::IsNaN(f), Boolean::Parse(u"true"_s), Char::IsDigit(c)
//
// Text is always in the invariant culture (NumberFormatting.h has the rules).

#include <cmath>
#include <cstdint>
#include <limits>
#include "Platform/ScriptRuntime/String.h"

namespace System
{
namespace detail
{
managed::Ref<String> FormatInteger(int64_t value, const managed::Ref<String>& format, int bits);
// The default text, allocated once at its final size and written in place.
managed::Ref<String> FormatInt32(int32_t value);
managed::Ref<String> FormatInt64(int64_t value);
managed::Ref<String> FormatUnsigned(uint64_t value, const managed::Ref<String>& format);
int64_t ParseInteger(const managed::Ref<String>& text, int64_t minimum, int64_t maximum, const char* typeName);
bool TryParseInteger(const managed::Ref<String>& text, int64_t minimum, int64_t maximum, int64_t& result) noexcept;
uint64_t ParseUnsigned(const managed::Ref<String>& text, uint64_t maximum, const char* typeName);
bool TryParseUnsigned(const managed::Ref<String>& text, uint64_t maximum, uint64_t& result) noexcept;

template<class T, const char* Name>
struct SignedInteger
{
    static constexpr T MaxValue = std::numeric_limits<T>::max();
    static constexpr T MinValue = std::numeric_limits<T>::min();
    static managed::Ref<String> ToString(T value)
    {
        if constexpr (sizeof(T) <= sizeof(int32_t))
            return FormatInt32(value);
        else
            return FormatInt64(value);
    }
    static managed::Ref<String> ToString(T value, const managed::Ref<String>& format) { return FormatInteger(value, format, sizeof(T) * 8); }
    static T Parse(const managed::Ref<String>& text) { return static_cast<T>(ParseInteger(text, MinValue, MaxValue, Name)); }
    static bool TryParse(const managed::Ref<String>& text, T& result) noexcept
    {
        int64_t value = 0;
        bool ok = TryParseInteger(text, MinValue, MaxValue, value);
        result = ok ? static_cast<T>(value) : T(0);
        return ok;
    }
    static int32_t CompareTo(T a, T b) noexcept { return a < b ? -1 : a > b ? 1 : 0; }
};

template<class T, const char* Name>
struct UnsignedInteger
{
    static constexpr T MaxValue = std::numeric_limits<T>::max();
    static constexpr T MinValue = 0;
    static managed::Ref<String> ToString(T value) { return FormatUnsigned(value, managed::Ref<String>()); }
    static managed::Ref<String> ToString(T value, const managed::Ref<String>& format) { return FormatUnsigned(value, format); }
    static T Parse(const managed::Ref<String>& text) { return static_cast<T>(ParseUnsigned(text, MaxValue, Name)); }
    static bool TryParse(const managed::Ref<String>& text, T& result) noexcept
    {
        uint64_t value = 0;
        bool ok = TryParseUnsigned(text, MaxValue, value);
        result = ok ? static_cast<T>(value) : T(0);
        return ok;
    }
    static int32_t CompareTo(T a, T b) noexcept { return a < b ? -1 : a > b ? 1 : 0; }
};

inline constexpr char kSByteName[] = "an SByte";
inline constexpr char kInt16Name[] = "an Int16";
inline constexpr char kInt32Name[] = "an Int32";
inline constexpr char kInt64Name[] = "an Int64";
inline constexpr char kByteName[] = "an unsigned byte";
inline constexpr char kUInt16Name[] = "a UInt16";
inline constexpr char kUInt32Name[] = "a UInt32";
inline constexpr char kUInt64Name[] = "a UInt64";
}

struct SByte : detail::SignedInteger<int8_t, detail::kSByteName> {};
struct Int16 : detail::SignedInteger<int16_t, detail::kInt16Name> {};
struct Int32 : detail::SignedInteger<int32_t, detail::kInt32Name> {};
struct Int64 : detail::SignedInteger<int64_t, detail::kInt64Name> {};
struct Byte : detail::UnsignedInteger<uint8_t, detail::kByteName> {};
struct UInt16 : detail::UnsignedInteger<uint16_t, detail::kUInt16Name> {};
struct UInt32 : detail::UnsignedInteger<uint32_t, detail::kUInt32Name> {};
struct UInt64 : detail::UnsignedInteger<uint64_t, detail::kUInt64Name> {};

struct Double
{
    static constexpr double MaxValue = std::numeric_limits<double>::max();
    static constexpr double MinValue = -std::numeric_limits<double>::max();
    static constexpr double Epsilon = std::numeric_limits<double>::denorm_min();
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    static constexpr double PositiveInfinity = std::numeric_limits<double>::infinity();
    static constexpr double NegativeInfinity = -std::numeric_limits<double>::infinity();
    // The shortest text that reads back as the same value.
    static managed::Ref<String> ToString(double value);
    static managed::Ref<String> ToString(double value, const managed::Ref<String>& format);
    static double Parse(const managed::Ref<String>& text);
    static bool TryParse(const managed::Ref<String>& text, double& result) noexcept;
    static bool IsNaN(double value) noexcept { return value != value; }
    static bool IsInfinity(double value) noexcept { return std::isinf(value); }
    static bool IsPositiveInfinity(double value) noexcept { return value == PositiveInfinity; }
    static bool IsNegativeInfinity(double value) noexcept { return value == NegativeInfinity; }
    // NaN first, then the ordered values; NaN equals NaN.
    static int32_t CompareTo(double a, double b) noexcept;
    // Equal values, or both NaN.
    static bool Equals(double a, double b) noexcept { return a == b || (a != a && b != b); }
};

struct Single
{
    static constexpr float MaxValue = std::numeric_limits<float>::max();
    static constexpr float MinValue = -std::numeric_limits<float>::max();
    static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
    static constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    static constexpr float PositiveInfinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();
    static managed::Ref<String> ToString(float value);
    static managed::Ref<String> ToString(float value, const managed::Ref<String>& format);
    static float Parse(const managed::Ref<String>& text);
    static bool TryParse(const managed::Ref<String>& text, float& result) noexcept;
    static bool IsNaN(float value) noexcept { return value != value; }
    static bool IsInfinity(float value) noexcept { return std::isinf(value); }
    static bool IsPositiveInfinity(float value) noexcept { return value == PositiveInfinity; }
    static bool IsNegativeInfinity(float value) noexcept { return value == NegativeInfinity; }
    static int32_t CompareTo(float a, float b) noexcept { return Double::CompareTo(a, b); }
    static bool Equals(float a, float b) noexcept { return a == b || (a != a && b != b); }
};

struct Boolean
{
    static managed::Ref<String> ToString(bool value);
    // "True" or "False" in any case, white space around allowed.
    static bool Parse(const managed::Ref<String>& text);
    static bool TryParse(const managed::Ref<String>& text, bool& result) noexcept;
    static int32_t CompareTo(bool a, bool b) noexcept { return a == b ? 0 : a ? 1 : -1; }
};

struct Char
{
    static constexpr char16_t MaxValue = 0xFFFF;
    static constexpr char16_t MinValue = 0;
    static managed::Ref<String> ToString(char16_t value);
    static bool IsDigit(char16_t c) noexcept;
    static bool IsLetter(char16_t c) noexcept;
    static bool IsLetterOrDigit(char16_t c) noexcept { return IsLetter(c) || IsDigit(c); }
    static bool IsWhiteSpace(char16_t c) noexcept;
    static bool IsUpper(char16_t c) noexcept;
    static bool IsLower(char16_t c) noexcept;
    static bool IsPunctuation(char16_t c) noexcept;
    static bool IsControl(char16_t c) noexcept { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
    static bool IsSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }
    static bool IsHighSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
    static bool IsLowSurrogate(char16_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }
    static char16_t ToUpper(char16_t c) noexcept { return ToUpperInvariant(c); }
    static char16_t ToLower(char16_t c) noexcept { return ToLowerInvariant(c); }
    static char16_t ToUpperInvariant(char16_t c) noexcept;
    static char16_t ToLowerInvariant(char16_t c) noexcept;
    // The value of a decimal digit, or -1.
    static double GetNumericValue(char16_t c) noexcept;
};
}
