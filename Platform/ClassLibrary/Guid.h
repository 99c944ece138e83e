#pragma once
// System.Guid: 16 bytes in the managed layout (a 32-bit, two 16-bit and eight 8-bit parts).
// Text: "D" (the default, 8-4-4-4-12 lower-case hex), "N" (32 digits), "B" ({...}), "P" ((...)).

#include <cstdint>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/String.h"

namespace System
{
struct Guid
{
    KELVO_STRUCT(Guid)

    int32_t _a = 0;
    int16_t _b = 0;
    int16_t _c = 0;
    uint8_t _d = 0, _e = 0, _f = 0, _g = 0, _h = 0, _i = 0, _j = 0, _k = 0;

    constexpr Guid() = default;
    // 16 bytes; the first three parts little-endian.
    explicit Guid(const managed::Ref<managed::Array<uint8_t>>& bytes);
    explicit Guid(const managed::Ref<String>& text);
    Guid(int32_t a, int16_t b, int16_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g, uint8_t h, uint8_t i, uint8_t j, uint8_t k);

    static Guid Empty() { return Guid(); }
    // A random (version 4) GUID.
    static Guid NewGuid();
    static Guid Parse(const managed::Ref<String>& text);
    static bool TryParse(const managed::Ref<String>& text, Guid& result) noexcept;

    managed::Ref<managed::Array<uint8_t>> ToByteArray() const;
    managed::Ref<String> ToString() const;
    managed::Ref<String> ToString(const managed::Ref<String>& format) const;
    bool Equals(const Guid& other) const noexcept;
    int32_t GetHashCode() const noexcept;
    int32_t CompareTo(const Guid& other) const noexcept;
    friend bool operator==(const Guid& a, const Guid& b) noexcept { return a.Equals(b); }
};
}
