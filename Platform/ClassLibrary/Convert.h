#pragma once
// System.Convert (number conversions that round halves to even and raise OverflowException
// out of range, text in any base, Base64) and System.BitConverter (little-endian bytes).

#include <cstdint>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/String.h"

namespace System
{
using ByteArray = managed::Ref<managed::Array<uint8_t>>;

struct Convert
{
    static int32_t ToInt32(double value);
    static int32_t ToInt32(float value) { return ToInt32(static_cast<double>(value)); }
    static int32_t ToInt32(int64_t value);
    static int32_t ToInt32(bool value) noexcept { return value ? 1 : 0; }
    // Null text is 0.
    static int32_t ToInt32(const managed::Ref<String>& value);
    // Base 2, 8, 10 or 16; a "0x" prefix is allowed in base 16.
    static int32_t ToInt32(const managed::Ref<String>& value, int32_t fromBase);
    static int64_t ToInt64(double value);
    static int64_t ToInt64(const managed::Ref<String>& value);
    static int16_t ToInt16(int32_t value);
    static uint8_t ToByte(int32_t value);
    static uint8_t ToByte(double value);
    static char16_t ToChar(int32_t value);
    static double ToDouble(const managed::Ref<String>& value);
    static float ToSingle(const managed::Ref<String>& value);
    static bool ToBoolean(const managed::Ref<String>& value);
    static bool ToBoolean(int32_t value) noexcept { return value != 0; }
    static bool ToBoolean(double value) noexcept { return value != 0; }
    // The "{0}" text of any value.
    template<class T>
    static managed::Ref<String> ToString(const T& value)
    {
        return String::Concat(value);
    }
    // Base 2, 8, 10 or 16 (two's complement for negative numbers outside base 10).
    static managed::Ref<String> ToString(int32_t value, int32_t toBase);
    static managed::Ref<String> ToString(int64_t value, int32_t toBase);

    static managed::Ref<String> ToBase64String(const ByteArray& bytes);
    static managed::Ref<String> ToBase64String(const ByteArray& bytes, int32_t offset, int32_t length);
    // White space is ignored; bad characters, lengths or padding raise FormatException.
    static ByteArray FromBase64String(const managed::Ref<String>& text);
};

struct BitConverter
{
    static constexpr bool IsLittleEndian = true;
    static ByteArray GetBytes(bool value);
    static ByteArray GetBytes(char16_t value);
    static ByteArray GetBytes(int16_t value);
    static ByteArray GetBytes(uint16_t value);
    static ByteArray GetBytes(int32_t value);
    static ByteArray GetBytes(uint32_t value);
    static ByteArray GetBytes(int64_t value);
    static ByteArray GetBytes(uint64_t value);
    static ByteArray GetBytes(float value);
    static ByteArray GetBytes(double value);
    static bool ToBoolean(const ByteArray& value, int32_t startIndex);
    static char16_t ToChar(const ByteArray& value, int32_t startIndex);
    static int16_t ToInt16(const ByteArray& value, int32_t startIndex);
    static uint16_t ToUInt16(const ByteArray& value, int32_t startIndex);
    static int32_t ToInt32(const ByteArray& value, int32_t startIndex);
    static uint32_t ToUInt32(const ByteArray& value, int32_t startIndex);
    static int64_t ToInt64(const ByteArray& value, int32_t startIndex);
    static uint64_t ToUInt64(const ByteArray& value, int32_t startIndex);
    static float ToSingle(const ByteArray& value, int32_t startIndex);
    static double ToDouble(const ByteArray& value, int32_t startIndex);
    // "01-AB-FF"
    static managed::Ref<String> ToString(const ByteArray& value);
    static managed::Ref<String> ToString(const ByteArray& value, int32_t startIndex, int32_t length);
    static int64_t DoubleToInt64Bits(double value) noexcept;
    static double Int64BitsToDouble(int64_t value) noexcept;
    static int32_t SingleToInt32Bits(float value) noexcept;
    static float Int32BitsToSingle(int32_t value) noexcept;
};
}
