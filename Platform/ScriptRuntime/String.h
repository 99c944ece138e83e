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
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include "Platform/ScriptRuntime/ClassOf.h"
#include "Platform/ScriptRuntime/Ref.h"

namespace System
{
enum class StringComparison : int32_t
{
    CurrentCulture = 0,
    CurrentCultureIgnoreCase = 1,
    InvariantCulture = 2,
    InvariantCultureIgnoreCase = 3,
    Ordinal = 4,
    OrdinalIgnoreCase = 5,
};

enum class StringSplitOptions : int32_t
{
    None = 0,
    RemoveEmptyEntries = 1,
};
}

namespace managed
{
// One argument of composite formatting (String::Format, String::Concat, StringBuilder::
// AppendFormat): the object of a reference, or the address and class of a value. A value type
// with its own ToString member formats through it.
struct FormatArgument
{
    System::Object* object = nullptr;
    const void* value = nullptr;
    Class* (*type)() = nullptr;
    Ref<System::String> (*toString)(const void* value, const Ref<System::String>& format) = nullptr;
};

template<class T>
FormatArgument MakeFormatArgument(const T& value);
}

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

    // ---- The members below are the class library's (Platform/ClassLibrary/StringMembers.cpp,
    // Formatting.cpp). Searching and comparing is ordinal unless a StringComparison says
    // otherwise; case mapping is invariant.
    using Comparison = StringComparison;
    managed::Ref<String> Substring(int32_t startIndex) const;
    managed::Ref<String> Substring(int32_t startIndex, int32_t length) const;
    int32_t IndexOf(char16_t value) const;
    int32_t IndexOf(char16_t value, int32_t startIndex) const;
    int32_t IndexOf(char16_t value, int32_t startIndex, int32_t count) const;
    int32_t IndexOf(const managed::Ref<String>& value) const;
    int32_t IndexOf(const managed::Ref<String>& value, int32_t startIndex) const;
    int32_t IndexOf(const managed::Ref<String>& value, StringComparison comparison) const;
    int32_t IndexOf(const managed::Ref<String>& value, int32_t startIndex, StringComparison comparison) const;
    int32_t IndexOfAny(const managed::Ref<managed::Array<char16_t>>& anyOf) const;
    int32_t IndexOfAny(const managed::Ref<managed::Array<char16_t>>& anyOf, int32_t startIndex) const;
    int32_t LastIndexOf(char16_t value) const;
    int32_t LastIndexOf(char16_t value, int32_t startIndex) const;
    int32_t LastIndexOf(const managed::Ref<String>& value) const;
    int32_t LastIndexOf(const managed::Ref<String>& value, StringComparison comparison) const;
    int32_t LastIndexOfAny(const managed::Ref<managed::Array<char16_t>>& anyOf) const;
    bool Contains(const managed::Ref<String>& value) const;
    bool Contains(char16_t value) const;
    bool StartsWith(const managed::Ref<String>& value) const;
    bool StartsWith(const managed::Ref<String>& value, StringComparison comparison) const;
    bool StartsWith(char16_t value) const;
    bool EndsWith(const managed::Ref<String>& value) const;
    bool EndsWith(const managed::Ref<String>& value, StringComparison comparison) const;
    bool EndsWith(char16_t value) const;
    managed::Ref<String> Replace(char16_t oldChar, char16_t newChar) const;
    managed::Ref<String> Replace(const managed::Ref<String>& oldValue, const managed::Ref<String>& newValue) const;
    managed::Ref<String> Insert(int32_t startIndex, const managed::Ref<String>& value) const;
    managed::Ref<String> Remove(int32_t startIndex) const;
    managed::Ref<String> Remove(int32_t startIndex, int32_t count) const;
    managed::Ref<String> Trim() const;
    managed::Ref<String> Trim(char16_t trimChar) const;
    managed::Ref<String> Trim(const managed::Ref<managed::Array<char16_t>>& trimChars) const;
    managed::Ref<String> TrimStart() const;
    managed::Ref<String> TrimStart(char16_t trimChar) const;
    managed::Ref<String> TrimStart(const managed::Ref<managed::Array<char16_t>>& trimChars) const;
    managed::Ref<String> TrimEnd() const;
    managed::Ref<String> TrimEnd(char16_t trimChar) const;
    managed::Ref<String> TrimEnd(const managed::Ref<managed::Array<char16_t>>& trimChars) const;
    managed::Ref<String> ToUpper() const;
    managed::Ref<String> ToLower() const;
    managed::Ref<String> ToUpperInvariant() const;
    managed::Ref<String> ToLowerInvariant() const;
    managed::Ref<String> PadLeft(int32_t totalWidth) const;
    managed::Ref<String> PadLeft(int32_t totalWidth, char16_t paddingChar) const;
    managed::Ref<String> PadRight(int32_t totalWidth) const;
    managed::Ref<String> PadRight(int32_t totalWidth, char16_t paddingChar) const;
    managed::Ref<managed::Array<managed::Ref<String>>> Split(char16_t separator, StringSplitOptions options = StringSplitOptions::None) const;
    managed::Ref<managed::Array<managed::Ref<String>>> Split(std::initializer_list<char16_t> separators) const;
    // Null or empty separators split at white space.
    managed::Ref<managed::Array<managed::Ref<String>>> Split(const managed::Ref<managed::Array<char16_t>>& separators) const;
    managed::Ref<managed::Array<managed::Ref<String>>> Split(const managed::Ref<managed::Array<char16_t>>& separators, int32_t count) const;
    managed::Ref<managed::Array<managed::Ref<String>>> Split(const managed::Ref<managed::Array<char16_t>>& separators, StringSplitOptions options) const;
    managed::Ref<managed::Array<managed::Ref<String>>> Split(const managed::Ref<managed::Array<char16_t>>& separators, int32_t count, StringSplitOptions options) const;
    managed::Ref<managed::Array<managed::Ref<String>>> Split(const managed::Ref<String>& separator, StringSplitOptions options = StringSplitOptions::None) const;
    managed::Ref<managed::Array<managed::Ref<String>>> Split(const managed::Ref<managed::Array<managed::Ref<String>>>& separators, StringSplitOptions options) const;
    managed::Ref<managed::Array<char16_t>> ToCharArray() const;
    managed::Ref<managed::Array<char16_t>> ToCharArray(int32_t startIndex, int32_t length) const;
    // Culture-aware order (the process-wide comparison setting); null sorts first.
    int32_t CompareTo(const managed::Ref<String>& other) const;

    // `new string(c, count)` and `new string(chars)`.
    static managed::Ref<String> New(char16_t c, int32_t count);
    static managed::Ref<String> New(const managed::Ref<managed::Array<char16_t>>& chars);
    static managed::Ref<String> New(const managed::Ref<managed::Array<char16_t>>& chars, int32_t startIndex, int32_t length);
    static bool IsNullOrWhiteSpace(const managed::Ref<String>& value) noexcept;
    static bool Equals(const managed::Ref<String>& a, const managed::Ref<String>& b, StringComparison comparison);
    static bool op_Equality(const managed::Ref<String>& a, const managed::Ref<String>& b) noexcept { return Equals(a, b); }
    static bool op_Inequality(const managed::Ref<String>& a, const managed::Ref<String>& b) noexcept { return !Equals(a, b); }
    static int32_t CompareOrdinal(const managed::Ref<String>& a, const managed::Ref<String>& b);
    static int32_t CompareOrdinal(const managed::Ref<String>& a, int32_t indexA, const managed::Ref<String>& b, int32_t indexB, int32_t length);
    static int32_t Compare(const managed::Ref<String>& a, const managed::Ref<String>& b);
    static int32_t Compare(const managed::Ref<String>& a, const managed::Ref<String>& b, bool ignoreCase);
    static int32_t Compare(const managed::Ref<String>& a, const managed::Ref<String>& b, StringComparison comparison);
    static managed::Ref<String> Concat(const managed::Ref<String>& a, const managed::Ref<String>& b, const managed::Ref<String>& c);
    static managed::Ref<String> Concat(const managed::Ref<String>& a, const managed::Ref<String>& b, const managed::Ref<String>& c, const managed::Ref<String>& d);
    static managed::Ref<String> Concat(const managed::Ref<managed::Array<managed::Ref<String>>>& values);
    // Concat of any values (`"a" + 1 + x` in script code): each formats as with "{0}".
    template<class... Args>
    static managed::Ref<String> Concat(const Args&... args)
    {
        const managed::FormatArgument list[sizeof...(Args) + 1] = {managed::MakeFormatArgument(args)..., managed::FormatArgument()};
        return ConcatArguments(list, static_cast<int32_t>(sizeof...(Args)));
    }
    static managed::Ref<String> Join(const managed::Ref<String>& separator, const managed::Ref<managed::Array<managed::Ref<String>>>& values);
    static managed::Ref<String> Join(const managed::Ref<String>& separator, const managed::Ref<managed::Array<managed::Ref<String>>>& values, int32_t startIndex, int32_t count);
    // Join of any collection or array (its elements format as with "{0}").
    template<class C>
    static managed::Ref<String> Join(const managed::Ref<String>& separator, const managed::Ref<C>& values)
    {
        if (values.IsNull())
            ThrowArgumentNull("values");
        // Copies first: collections may hand out their elements by value.
        using Element = std::remove_cvref_t<decltype(*values.Get()->begin())>;
        std::vector<Element> items;
        for (const auto& value : *values.Get())
            items.push_back(value);
        std::vector<managed::FormatArgument> list;
        for (const Element& value : items)
            list.push_back(managed::MakeFormatArgument(value));
        return JoinArguments(separator, list.data(), static_cast<int32_t>(list.size()));
    }
    // Composite formatting: "{index[,alignment][:format]}", "{{" and "}}" for braces.
    template<class... Args>
    static managed::Ref<String> Format(const managed::Ref<String>& format, const Args&... args)
    {
        const managed::FormatArgument list[sizeof...(Args) + 1] = {managed::MakeFormatArgument(args)..., managed::FormatArgument()};
        return FormatArguments(format, list, static_cast<int32_t>(sizeof...(Args)));
    }
    // The params form, String.Format(format, object[]).
    static managed::Ref<String> Format(const managed::Ref<String>& format, const managed::Ref<managed::Array<managed::Ref<Object>>>& args);
    static managed::Ref<String> FormatArguments(const managed::Ref<String>& format, const managed::FormatArgument* arguments, int32_t count);
    static managed::Ref<String> ConcatArguments(const managed::FormatArgument* arguments, int32_t count);
    static managed::Ref<String> JoinArguments(const managed::Ref<String>& separator, const managed::FormatArgument* arguments, int32_t count);
    [[noreturn]] static void ThrowArgumentNull(const char* name);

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

namespace System
{
// Strings compare and concatenate by content in script code, as managed strings do.
inline managed::Ref<String> operator+(const managed::Ref<String>& a, const managed::Ref<String>& b) { return String::Concat(a, b); }
inline bool operator==(const managed::Ref<String>& a, const managed::Ref<String>& b) noexcept { return String::Equals(a, b); }
}

namespace managed
{
template<class T>
FormatArgument MakeFormatArgument(const T& value)
{
    using U = std::remove_cvref_t<T>;
    FormatArgument argument;
    if constexpr (detail::IsRef<U>::value)
        argument.object = value.GetObject();
    else if constexpr (requires { value.Get().GetObject(); })
        argument.object = value.Get().GetObject(); // an element of a reference array
    else
    {
        static_assert(!std::is_pointer_v<U>, "format a managed string or value, not a raw pointer");
        argument.value = &value;
        argument.type = &ClassOf<U>;
        if constexpr (requires(U& v, const Ref<System::String>& f) { v.ToString(f); })
            argument.toString = [](const void* data, const Ref<System::String>& format) -> Ref<System::String> {
                return const_cast<U*>(static_cast<const U*>(data))->ToString(format);
            };
        else if constexpr (requires(U& v) { v.ToString(); })
            argument.toString = [](const void* data, const Ref<System::String>&) -> Ref<System::String> {
                return const_cast<U*>(static_cast<const U*>(data))->ToString();
            };
    }
    return argument;
}
}
