#pragma once
// System.String: immutable UTF-16 text with a length. The 32-bit length sits at +16 and the
// code units follow at +20 (always followed by a zero unit). Literals are interned:
//
//     using namespace managed::literals;
//     Ref<System::String> s = u"Hello"_s;   // or "Hello"_s for ASCII/UTF-8 text
//
// Each distinct literal is looked up once per process; later evaluations are a load.
// Text becomes UTF-8 at the engine boundary (ToUtf8, FromUtf8).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "Platform/ScriptRuntime/Ref.h"

namespace System
{
class String final : public Object
{
    KELVO_CLASS(String, Object)

public:
    int32_t get_Length() const noexcept { return m_Length; }
    const char16_t* GetChars() const noexcept { return m_Chars; }
    std::u16string_view View() const noexcept { return std::u16string_view(m_Chars, static_cast<size_t>(m_Length)); }
    // Bounds-checked (IndexOutOfRangeException).
    char16_t get_Chars(int32_t index) const;
    std::string ToUtf8() const;

    managed::Ref<String> ToString() override;
    bool Equals(const managed::Ref<Object>& other) override;
    int32_t GetHashCode() override;

    // New strings. Malformed UTF-8 becomes U+FFFD per bad sequence.
    static managed::Ref<String> FromUtf8(std::string_view utf8);
    static managed::Ref<String> FromUtf16(std::u16string_view units);
    static managed::Ref<String> Empty();
    static managed::Ref<String> Concat(const managed::Ref<String>& a, const managed::Ref<String>& b);
    static bool IsNullOrEmpty(const managed::Ref<String>& value) noexcept { return value.IsNull() || value.Get()->m_Length == 0; }
    // Ordinal equality; null equals only null.
    static bool Equals(const managed::Ref<String>& a, const managed::Ref<String>& b) noexcept;
    // The interned instance with the same text.
    static managed::Ref<String> Intern(const managed::Ref<String>& value);

    // Length-only allocation: the units are zero and must be filled before the string is
    // shared (runtime and class library use).
    static managed::Ref<String> Allocate(int32_t length);
    char16_t* GetMutableChars() noexcept { return m_Chars; }

private:
    String() = default;
    friend struct StringAccess;
    int32_t m_Length = 0;
    char16_t m_Chars[2]; // the units, then a zero unit (the allocation is longer)
};
}

namespace managed
{
// UTF-8 and UTF-16 conversions used by the runtime. Malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view units);
// A managed string from engine text; null text gives null.
Ref<System::String> Str(const char* utf8);
inline Ref<System::String> Str(std::string_view utf8) { return System::String::FromUtf8(utf8); }
inline Ref<System::String> Str(std::u16string_view units) { return System::String::FromUtf16(units); }
// "null" for null; otherwise the text (UTF-8).
std::string ToUtf8(const Ref<System::String>& value);

namespace detail
{
const Ref<System::String>& InternLiteral(const char16_t* units, size_t length);
const Ref<System::String>& InternLiteralUtf8(const char* bytes, size_t length);

template<class Char, size_t N>
struct FixedString
{
    Char units[N];
    constexpr FixedString(const Char (&text)[N])
    {
        for (size_t i = 0; i < N; ++i)
            units[i] = text[i];
    }
};
}

namespace literals
{
template<detail::FixedString Text>
const Ref<System::String>& operator""_s()
{
    using Unit = std::remove_cvref_t<decltype(Text.units[0])>;
    constexpr size_t length = sizeof(Text.units) / sizeof(Unit) - 1;
    static const Ref<System::String>& interned = [] {
        if constexpr (std::is_same_v<Unit, char16_t>)
            return std::ref(detail::InternLiteral(Text.units, length));
        else
            return std::ref(detail::InternLiteralUtf8(reinterpret_cast<const char*>(Text.units), length));
    }().get();
    return interned;
}
}
}

static_assert(sizeof(System::String) == 24, "string header, length and the first units");
