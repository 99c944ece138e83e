#pragma once
// Number text in the invariant culture: the standard numeric format strings ("G", "D", "X",
// "F", "N", "E", "P", "C", "R" with an optional precision), custom format strings ("0.00",
// "#,##0", "0.###E+00", sections split by ';', quoted literals), and parsing.
//
// Floating-point rules: the default text ("G" without a precision, and "R") is the shortest
// text that reads back as the same value, in plain notation while the decimal exponent stays
// below 17 digits for double and 9 for float and above -5, otherwise as "1.5E+20". Standard
// formats with a precision round the exact binary value correctly (an exact tie goes to the
// even digit); custom formats first take 15 (double) or 7 (float) significant digits and then
// round half up. Negative zero keeps its sign ("-0", "-0.00"). NaN and the infinities are
// "NaN", "Infinity" and "-Infinity" whatever the format.

#include <cstdint>
#include <string>
#include <string_view>

namespace managed::text
{
// Appends a formatted integer. `bits` is the type's width (8, 16, 32 or 64): hexadecimal
// prints a negative value's two's-complement bits of that width. Bad formats raise
// FormatException.
void AppendInt64(std::u16string& out, int64_t value, std::u16string_view format, int bits);
void AppendUInt64(std::u16string& out, uint64_t value, std::u16string_view format);
void AppendDouble(std::u16string& out, double value, std::u16string_view format);
void AppendSingle(std::u16string& out, float value, std::u16string_view format);
// The default texts into a caller's buffer, without allocating; each returns the length.
// Integers need 20 units, floating-point numbers 32.
int32_t Int32ToChars(int32_t value, char16_t* buffer) noexcept;
int32_t Int64ToChars(int64_t value, char16_t* buffer) noexcept;
// The length of an integer's default text, to allocate it at its final size.
int32_t Int32TextLength(int32_t value) noexcept;
int32_t Int64TextLength(int64_t value) noexcept;
int32_t DoubleToChars(double value, char16_t* buffer) noexcept;
int32_t SingleToChars(float value, char16_t* buffer) noexcept;

enum class ParseStatus
{
    Ok,
    Format, // not a number of the expected shape
    Overflow, // a number outside the type's range
};

// Integer text: optional white space, an optional sign, decimal digits, optional white space.
ParseStatus ParseInt64(std::u16string_view text, int64_t minimum, int64_t maximum, int64_t& result) noexcept;
ParseStatus ParseUInt64(std::u16string_view text, uint64_t maximum, uint64_t& result) noexcept;
// Hexadecimal digits (white space around them allowed), as the raw bits of a `bits`-wide value.
ParseStatus ParseHex(std::u16string_view text, int bits, uint64_t& result) noexcept;
// Floating-point text: white space, sign, digits with ',' group separators, a '.' fraction, an
// exponent; or "NaN", "Infinity", "-Infinity" (any case). A finite text beyond the type's
// range is an overflow.
ParseStatus ParseDouble(std::u16string_view text, double& result) noexcept;
ParseStatus ParseSingle(std::u16string_view text, float& result) noexcept;
ParseStatus ParseBoolean(std::u16string_view text, bool& result) noexcept;

// Raises the managed exception for a failed parse (FormatException or OverflowException
// naming the type).
[[noreturn]] void ThrowParseFailure(ParseStatus status, const char* typeName);
[[noreturn]] void ThrowBadFormatSpecifier();

bool IsWhiteSpace(char16_t c) noexcept;
}

namespace managed
{
class Class;
}

namespace managed::text
{
// The text of a value of a class (a primitive, an enum, or a value type that registered a
// formatter) with a format string; false when the class has no text of its own here.
bool AppendValue(std::u16string& out, Class* valueClass, const void* data, std::u16string_view format);
// Value types whose text depends on a format string (DateTime, TimeSpan, Guid) register here,
// so that boxed values format as their unboxed selves.
using ValueFormatter = void (*)(std::u16string& out, const void* data, std::u16string_view format);
void RegisterValueFormatter(Class* valueClass, ValueFormatter formatter);
// Enum text (Enum.cpp): "G" (names, flags combined for [Flags] enums), "F" (flags always),
// "D" (decimal), "X" (hexadecimal digits of the underlying width).
void AppendEnum(std::u16string& out, Class* enumClass, int64_t value, std::u16string_view format);
int64_t ReadEnumValue(Class* enumClass, const void* data) noexcept;
}

namespace managed
{
struct FormatArgument;
}

namespace managed::text
{
// Composite formatting into `out` (Formatting.cpp).
void AppendArgument(std::u16string& out, const FormatArgument& argument, std::u16string_view format);
void AppendComposite(std::u16string& out, std::u16string_view format, const FormatArgument* arguments, int32_t count);
// Invariant simple case mapping of one UTF-16 unit (StringMembers.cpp).
char16_t ToUpperInvariant(char16_t c) noexcept;
char16_t ToLowerInvariant(char16_t c) noexcept;
// Culture-aware order of two texts (the process-wide comparison setting).
int32_t CultureCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase) noexcept;
}
