// The members of System.String that the class library provides.

#include <algorithm>
#include <atomic>
#include <cstring>
#include "Platform/ClassLibrary/Globalization.h"
#include "Platform/ClassLibrary/NumberFormatting.h"
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/String.h"

namespace managed::text
{
namespace StringMembersFile
{
std::atomic<bool> g_CultureAware{true};
}

char16_t ToUpperInvariant(char16_t c) noexcept
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 32);
    if (c == 0xFF)
        return 0x178;
    if (c == 0xB5)
        return 0x39C;
    if (c >= 0x100 && c <= 0x17F)
    {
        if (c == 0x131)
            return u'I';
        if (c == 0x17F)
            return u'S';
        if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
            return (c & 1) ? static_cast<char16_t>(c - 1) : c;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c : static_cast<char16_t>(c - 1);
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3CB)
        return c == 0x3C2 ? static_cast<char16_t>(0x3A3) : static_cast<char16_t>(c - 32);
    if (c == 0x3AC)
        return 0x386;
    if (c >= 0x3AD && c <= 0x3AF)
        return static_cast<char16_t>(c - 37);
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return static_cast<char16_t>(c - 63);
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<char16_t>(c - 32);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 80);
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF))
        return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return static_cast<char16_t>(c - 32);
    return c;
}

char16_t ToLowerInvariant(char16_t c) noexcept
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 32);
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x100 && c <= 0x17F)
    {
        if (c == 0x130)
            return u'i';
        if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
            return (c & 1) ? c : static_cast<char16_t>(c + 1);
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? static_cast<char16_t>(c + 1) : c;
        return c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return static_cast<char16_t>(c + 32);
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return static_cast<char16_t>(c + 37);
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return static_cast<char16_t>(c + 63);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 80);
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF))
        return (c & 1) ? c : static_cast<char16_t>(c + 1);
    if (c >= 0xFF21 && c <= 0xFF3A)
        return static_cast<char16_t>(c + 32);
    return c;
}

namespace StringMembersFile
{
int32_t CompareOrdinalIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        char16_t x = ToUpperInvariant(a[i]);
        char16_t y = ToUpperInvariant(b[i]);
        if (x != y)
            return static_cast<int32_t>(x) - static_cast<int32_t>(y);
    }
    return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size());
}

int32_t Sign(int32_t value) noexcept
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

bool IsLowerLetter(char16_t c) noexcept
{
    return ToUpperInvariant(c) != c;
}
}

// Letters order by their lower-case form first (case is a later tie-break, lower case
// first), the way the invariant culture sorts words; other characters by code unit.
int32_t CultureCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase) noexcept
{
    using namespace StringMembersFile;
    if (!g_CultureAware.load(std::memory_order_relaxed))
        return ignoreCase ? Sign(CompareOrdinalIgnoreCase(a, b)) : Sign(a.compare(b));
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        char16_t x = ToLowerInvariant(a[i]);
        char16_t y = ToLowerInvariant(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    if (ignoreCase)
        return 0;
    for (size_t i = 0; i < n; ++i)
    {
        if (a[i] != b[i])
            return IsLowerLetter(a[i]) ? -1 : 1;
    }
    return 0;
}
}

namespace System::Globalization
{
void CompareInfo::SetCultureAwareComparison(bool enabled) noexcept
{
    managed::text::StringMembersFile::g_CultureAware.store(enabled, std::memory_order_relaxed);
}

bool CompareInfo::IsCultureAwareComparison() noexcept
{
    return managed::text::StringMembersFile::g_CultureAware.load(std::memory_order_relaxed);
}
}

namespace System
{
namespace StringMembersFile
{
using managed::Ref;
using managed::text::IsWhiteSpace;
using StringArray = managed::Array<Ref<String>>;

Ref<String> Self(const String* self)
{
    return Ref<String>(const_cast<String*>(self));
}

[[noreturn]] void OutOfRange(const char* name, const char* message)
{
    managed::Raise<ArgumentOutOfRangeException>(managed::Str(name), managed::Str(message));
}

Ref<String> Make(std::u16string_view units)
{
    if (units.empty())
        return String::Empty();
    return String::FromUtf16(units);
}

bool IsIgnoreCase(StringComparison comparison)
{
    return comparison == StringComparison::OrdinalIgnoreCase || comparison == StringComparison::CurrentCultureIgnoreCase ||
        comparison == StringComparison::InvariantCultureIgnoreCase;
}

void CheckComparison(StringComparison comparison)
{
    if (static_cast<int32_t>(comparison) < 0 || static_cast<int32_t>(comparison) > 5)
        managed::Raise<ArgumentException>(managed::Str("The string comparison type passed in is currently not supported."), managed::Str("comparisonType"));
}

bool RegionEquals(std::u16string_view a, std::u16string_view b, bool ignoreCase)
{
    if (a.size() != b.size())
        return false;
    if (!ignoreCase)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (managed::text::ToUpperInvariant(a[i]) != managed::text::ToUpperInvariant(b[i]))
            return false;
    return true;
}

int32_t Find(std::u16string_view text, std::u16string_view value, size_t start, bool ignoreCase)
{
    if (value.empty())
        return static_cast<int32_t>(start);
    if (!ignoreCase)
    {
        size_t found = text.find(value, start);
        return found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found);
    }
    for (size_t i = start; i + value.size() <= text.size(); ++i)
        if (RegionEquals(text.substr(i, value.size()), value, true))
            return static_cast<int32_t>(i);
    return -1;
}

bool InSet(char16_t c, const Ref<managed::Array<char16_t>>& set)
{
    for (char16_t s : *set.Get())
        if (s == c)
            return true;
    return false;
}

// Trims white space (null or empty set) or the given characters; 1 start, 2 end, 3 both.
Ref<String> TrimWith(const String* self, int which, const char16_t* chars, size_t count)
{
    std::u16string_view text = self->View();
    auto trimmed = [&](char16_t c) {
        if (chars == nullptr || count == 0)
            return IsWhiteSpace(c);
        for (size_t i = 0; i < count; ++i)
            if (chars[i] == c)
                return true;
        return false;
    };
    size_t start = 0;
    size_t end = text.size();
    if (which & 1)
        while (start < end && trimmed(text[start]))
            ++start;
    if (which & 2)
        while (end > start && trimmed(text[end - 1]))
            --end;
    if (start == 0 && end == text.size())
        return Self(self);
    return Make(text.substr(start, end - start));
}

Ref<String> TrimWithArray(const String* self, int which, const Ref<managed::Array<char16_t>>& chars)
{
    if (chars.IsNull() || chars->Length() == 0)
        return TrimWith(self, which, nullptr, 0);
    return TrimWith(self, which, chars.Get()->Data(), static_cast<size_t>(chars->Length()));
}

struct Separator
{
    int32_t position;
    int32_t length;
};

Ref<StringArray> MakeArray(const std::vector<Ref<String>>& parts)
{
    Ref<StringArray> result = managed::NewArray<Ref<String>>(static_cast<int32_t>(parts.size()));
    Ref<String>* data = result.Get()->Data();
    for (size_t i = 0; i < parts.size(); ++i)
        data[i] = parts[i];
    return result;
}

// Splits at the found separators, keeping at most `count` parts (the last holds the rest).
Ref<StringArray> SplitAt(const String* self, const std::vector<Separator>& separators, int32_t count, StringSplitOptions options)
{
    std::u16string_view text = self->View();
    int32_t length = static_cast<int32_t>(text.size());
    bool omitEmpty = options == StringSplitOptions::RemoveEmptyEntries;
    std::vector<Ref<String>> parts;
    if (separators.empty() || count == 1)
    {
        parts.push_back(Self(self));
        return MakeArray(parts);
    }
    int32_t current = 0;
    if (!omitEmpty)
    {
        int32_t used = static_cast<int32_t>(separators.size()) < count - 1 ? static_cast<int32_t>(separators.size()) : count - 1;
        for (int32_t i = 0; i < used; ++i)
        {
            parts.push_back(Make(text.substr(static_cast<size_t>(current), static_cast<size_t>(separators[static_cast<size_t>(i)].position - current))));
            current = separators[static_cast<size_t>(i)].position + separators[static_cast<size_t>(i)].length;
        }
        parts.push_back(Make(text.substr(static_cast<size_t>(current))));
        return MakeArray(parts);
    }
    size_t n = separators.size();
    for (size_t i = 0; i < n && current < length; ++i)
    {
        if (separators[i].position - current > 0)
            parts.push_back(Make(text.substr(static_cast<size_t>(current), static_cast<size_t>(separators[i].position - current))));
        current = separators[i].position + separators[i].length;
        if (static_cast<int32_t>(parts.size()) == count - 1)
        {
            // The remaining entries at the end may all be empty: skip them.
            while (i < n - 1 && current == separators[++i].position)
                current += separators[i].length;
            break;
        }
    }
    if (current < length)
        parts.push_back(Make(text.substr(static_cast<size_t>(current))));
    return MakeArray(parts);
}

Ref<StringArray> SplitChars(const String* self, const char16_t* chars, size_t charCount, int32_t count, StringSplitOptions options)
{
    if (count < 0)
        OutOfRange("count", "Count cannot be less than zero.");
    if (static_cast<int32_t>(options) < 0 || static_cast<int32_t>(options) > 1)
        managed::Raise<ArgumentException>(managed::Str("Illegal enum value: " + std::to_string(static_cast<int32_t>(options)) + "."));
    bool omitEmpty = options == StringSplitOptions::RemoveEmptyEntries;
    if (count == 0 || (omitEmpty && self->get_Length() == 0))
        return managed::NewArray<Ref<String>>(0);
    std::u16string_view text = self->View();
    std::vector<Separator> separators;
    for (size_t i = 0; i < text.size(); ++i)
    {
        bool match = false;
        if (chars == nullptr || charCount == 0)
            match = IsWhiteSpace(text[i]);
        else
            for (size_t k = 0; k < charCount && !match; ++k)
                match = chars[k] == text[i];
        if (match)
            separators.push_back({static_cast<int32_t>(i), 1});
    }
    return SplitAt(self, separators, count, options);
}

Ref<StringArray> SplitStrings(const String* self, const std::vector<std::u16string_view>& values, int32_t count, StringSplitOptions options)
{
    bool omitEmpty = options == StringSplitOptions::RemoveEmptyEntries;
    if (count == 0 || (omitEmpty && self->get_Length() == 0))
        return managed::NewArray<Ref<String>>(0);
    bool anyValue = false;
    for (std::u16string_view value : values)
        anyValue = anyValue || !value.empty();
    if (!anyValue)
        return SplitChars(self, nullptr, 0, count, options);
    std::u16string_view text = self->View();
    std::vector<Separator> separators;
    for (size_t i = 0; i < text.size();)
    {
        bool matched = false;
        for (std::u16string_view value : values)
        {
            if (!value.empty() && text.size() - i >= value.size() && text.compare(i, value.size(), value) == 0)
            {
                separators.push_back({static_cast<int32_t>(i), static_cast<int32_t>(value.size())});
                i += value.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            ++i;
    }
    return SplitAt(self, separators, count, options);
}

int32_t CompareWith(const Ref<String>& a, const Ref<String>& b, StringComparison comparison)
{
    CheckComparison(comparison);
    if (a.GetObject() == b.GetObject())
        return 0;
    if (a.IsNull())
        return -1;
    if (b.IsNull())
        return 1;
    std::u16string_view x = a.Get()->View();
    std::u16string_view y = b.Get()->View();
    switch (comparison)
    {
        case StringComparison::Ordinal:
        {
            int result = x.compare(y);
            return result < 0 ? -1 : result > 0 ? 1 : 0;
        }
        case StringComparison::OrdinalIgnoreCase:
            return managed::text::StringMembersFile::CompareOrdinalIgnoreCase(x, y);
        default:
            return managed::text::CultureCompare(x, y, IsIgnoreCase(comparison));
    }
}
}

using StringMembersFile::OutOfRange;
using StringMembersFile::Self;

managed::Ref<String> String::Substring(int32_t startIndex) const
{
    return Substring(startIndex, m_Length - startIndex);
}

managed::Ref<String> String::Substring(int32_t startIndex, int32_t length) const
{
    if (startIndex < 0)
        OutOfRange("startIndex", "StartIndex cannot be less than zero.");
    if (startIndex > m_Length)
        OutOfRange("startIndex", "startIndex cannot be larger than length of string.");
    if (length < 0)
        OutOfRange("length", "Length cannot be less than zero.");
    if (startIndex > m_Length - length)
        OutOfRange("length", "Index and length must refer to a location within the string.");
    if (startIndex == 0 && length == m_Length)
        return Self(this);
    return StringMembersFile::Make(View().substr(static_cast<size_t>(startIndex), static_cast<size_t>(length)));
}

int32_t String::IndexOf(char16_t value) const
{
    return IndexOf(value, 0, m_Length);
}

int32_t String::IndexOf(char16_t value, int32_t startIndex) const
{
    return IndexOf(value, startIndex, m_Length - startIndex);
}

int32_t String::IndexOf(char16_t value, int32_t startIndex, int32_t count) const
{
    if (startIndex < 0 || startIndex > m_Length)
        OutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    if (count < 0 || count > m_Length - startIndex)
        OutOfRange("count", "Count must be positive and count must refer to a location within the string/array/collection.");
    for (int32_t i = startIndex; i < startIndex + count; ++i)
        if (m_Chars[i] == value)
            return i;
    return -1;
}

int32_t String::IndexOf(const managed::Ref<String>& value) const
{
    return IndexOf(value, 0, StringComparison::Ordinal);
}

int32_t String::IndexOf(const managed::Ref<String>& value, int32_t startIndex) const
{
    return IndexOf(value, startIndex, StringComparison::Ordinal);
}

int32_t String::IndexOf(const managed::Ref<String>& value, StringComparison comparison) const
{
    return IndexOf(value, 0, comparison);
}

int32_t String::IndexOf(const managed::Ref<String>& value, int32_t startIndex, StringComparison comparison) const
{
    if (value.IsNull())
        ThrowArgumentNull("value");
    if (startIndex < 0 || startIndex > m_Length)
        OutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    StringMembersFile::CheckComparison(comparison);
    return StringMembersFile::Find(View(), value.Get()->View(), static_cast<size_t>(startIndex), StringMembersFile::IsIgnoreCase(comparison));
}

int32_t String::IndexOfAny(const managed::Ref<managed::Array<char16_t>>& anyOf) const
{
    return IndexOfAny(anyOf, 0);
}

int32_t String::IndexOfAny(const managed::Ref<managed::Array<char16_t>>& anyOf, int32_t startIndex) const
{
    if (anyOf.IsNull())
        ThrowArgumentNull("anyOf");
    if (startIndex < 0 || startIndex > m_Length)
        OutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    for (int32_t i = startIndex; i < m_Length; ++i)
        if (StringMembersFile::InSet(m_Chars[i], anyOf))
            return i;
    return -1;
}

int32_t String::LastIndexOf(char16_t value) const
{
    for (int32_t i = m_Length - 1; i >= 0; --i)
        if (m_Chars[i] == value)
            return i;
    return -1;
}

int32_t String::LastIndexOf(char16_t value, int32_t startIndex) const
{
    if (m_Length == 0)
        return -1;
    if (startIndex < 0 || startIndex >= m_Length)
        OutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    for (int32_t i = startIndex; i >= 0; --i)
        if (m_Chars[i] == value)
            return i;
    return -1;
}

int32_t String::LastIndexOf(const managed::Ref<String>& value) const
{
    return LastIndexOf(value, StringComparison::Ordinal);
}

int32_t String::LastIndexOf(const managed::Ref<String>& value, StringComparison comparison) const
{
    if (value.IsNull())
        ThrowArgumentNull("value");
    StringMembersFile::CheckComparison(comparison);
    std::u16string_view needle = value.Get()->View();
    if (needle.empty())
        return m_Length == 0 ? 0 : m_Length - 1;
    bool ignoreCase = StringMembersFile::IsIgnoreCase(comparison);
    for (int32_t i = m_Length - static_cast<int32_t>(needle.size()); i >= 0; --i)
        if (StringMembersFile::RegionEquals(View().substr(static_cast<size_t>(i), needle.size()), needle, ignoreCase))
            return i;
    return -1;
}

int32_t String::LastIndexOfAny(const managed::Ref<managed::Array<char16_t>>& anyOf) const
{
    if (anyOf.IsNull())
        ThrowArgumentNull("anyOf");
    for (int32_t i = m_Length - 1; i >= 0; --i)
        if (StringMembersFile::InSet(m_Chars[i], anyOf))
            return i;
    return -1;
}

bool String::Contains(const managed::Ref<String>& value) const
{
    return IndexOf(value) >= 0;
}

bool String::Contains(char16_t value) const
{
    return IndexOf(value) >= 0;
}

bool String::StartsWith(const managed::Ref<String>& value) const
{
    return StartsWith(value, StringComparison::Ordinal);
}

bool String::StartsWith(const managed::Ref<String>& value, StringComparison comparison) const
{
    if (value.IsNull())
        ThrowArgumentNull("value");
    StringMembersFile::CheckComparison(comparison);
    std::u16string_view prefix = value.Get()->View();
    if (prefix.size() > static_cast<size_t>(m_Length))
        return false;
    return StringMembersFile::RegionEquals(View().substr(0, prefix.size()), prefix, StringMembersFile::IsIgnoreCase(comparison));
}

bool String::StartsWith(char16_t value) const
{
    return m_Length > 0 && m_Chars[0] == value;
}

bool String::EndsWith(const managed::Ref<String>& value) const
{
    return EndsWith(value, StringComparison::Ordinal);
}

bool String::EndsWith(const managed::Ref<String>& value, StringComparison comparison) const
{
    if (value.IsNull())
        ThrowArgumentNull("value");
    StringMembersFile::CheckComparison(comparison);
    std::u16string_view suffix = value.Get()->View();
    if (suffix.size() > static_cast<size_t>(m_Length))
        return false;
    return StringMembersFile::RegionEquals(View().substr(static_cast<size_t>(m_Length) - suffix.size()), suffix, StringMembersFile::IsIgnoreCase(comparison));
}

bool String::EndsWith(char16_t value) const
{
    return m_Length > 0 && m_Chars[m_Length - 1] == value;
}

managed::Ref<String> String::Replace(char16_t oldChar, char16_t newChar) const
{
    std::u16string_view text = View();
    size_t first = text.find(oldChar);
    if (first == std::u16string_view::npos)
        return Self(this);
    std::u16string out(text);
    for (size_t i = first; i < out.size(); ++i)
        if (out[i] == oldChar)
            out[i] = newChar;
    return FromUtf16(out);
}

managed::Ref<String> String::Replace(const managed::Ref<String>& oldValue, const managed::Ref<String>& newValue) const
{
    if (oldValue.IsNull())
        ThrowArgumentNull("oldValue");
    if (oldValue->get_Length() == 0)
        managed::Raise<ArgumentException>(managed::Str("String cannot be of zero length."), managed::Str("oldValue"));
    std::u16string_view text = View();
    std::u16string_view from = oldValue.Get()->View();
    std::u16string_view to = newValue.IsNull() ? std::u16string_view() : newValue.Get()->View();
    size_t found = text.find(from);
    if (found == std::u16string_view::npos)
        return Self(this);
    std::u16string out;
    size_t last = 0;
    while (found != std::u16string_view::npos)
    {
        out.append(text.substr(last, found - last));
        out.append(to);
        last = found + from.size();
        found = text.find(from, last);
    }
    out.append(text.substr(last));
    return StringMembersFile::Make(out);
}

managed::Ref<String> String::Insert(int32_t startIndex, const managed::Ref<String>& value) const
{
    if (value.IsNull())
        ThrowArgumentNull("value");
    if (startIndex < 0 || startIndex > m_Length)
        OutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    std::u16string out(View());
    out.insert(static_cast<size_t>(startIndex), value.Get()->View());
    return FromUtf16(out);
}

managed::Ref<String> String::Remove(int32_t startIndex) const
{
    if (startIndex < 0)
        OutOfRange("startIndex", "StartIndex cannot be less than zero.");
    if (startIndex >= m_Length)
        OutOfRange("startIndex", "startIndex must be less than length of string.");
    return Substring(0, startIndex);
}

managed::Ref<String> String::Remove(int32_t startIndex, int32_t count) const
{
    if (startIndex < 0)
        OutOfRange("startIndex", "StartIndex cannot be less than zero.");
    if (count < 0)
        OutOfRange("count", "Count cannot be less than zero.");
    if (count > m_Length - startIndex)
        OutOfRange("count", "Index and count must refer to a location within the string.");
    if (count == 0)
        return Self(this);
    std::u16string out(View());
    out.erase(static_cast<size_t>(startIndex), static_cast<size_t>(count));
    return StringMembersFile::Make(out);
}

managed::Ref<String> String::Trim() const { return StringMembersFile::TrimWith(this, 3, nullptr, 0); }
managed::Ref<String> String::Trim(char16_t trimChar) const { return StringMembersFile::TrimWith(this, 3, &trimChar, 1); }
managed::Ref<String> String::Trim(const managed::Ref<managed::Array<char16_t>>& trimChars) const { return StringMembersFile::TrimWithArray(this, 3, trimChars); }
managed::Ref<String> String::TrimStart() const { return StringMembersFile::TrimWith(this, 1, nullptr, 0); }
managed::Ref<String> String::TrimStart(char16_t trimChar) const { return StringMembersFile::TrimWith(this, 1, &trimChar, 1); }
managed::Ref<String> String::TrimStart(const managed::Ref<managed::Array<char16_t>>& trimChars) const { return StringMembersFile::TrimWithArray(this, 1, trimChars); }
managed::Ref<String> String::TrimEnd() const { return StringMembersFile::TrimWith(this, 2, nullptr, 0); }
managed::Ref<String> String::TrimEnd(char16_t trimChar) const { return StringMembersFile::TrimWith(this, 2, &trimChar, 1); }
managed::Ref<String> String::TrimEnd(const managed::Ref<managed::Array<char16_t>>& trimChars) const { return StringMembersFile::TrimWithArray(this, 2, trimChars); }

managed::Ref<String> String::ToUpperInvariant() const
{
    std::u16string out(View());
    bool changed = false;
    for (char16_t& c : out)
    {
        char16_t mapped = managed::text::ToUpperInvariant(c);
        changed = changed || mapped != c;
        c = mapped;
    }
    return changed ? FromUtf16(out) : Self(this);
}

managed::Ref<String> String::ToLowerInvariant() const
{
    std::u16string out(View());
    bool changed = false;
    for (char16_t& c : out)
    {
        char16_t mapped = managed::text::ToLowerInvariant(c);
        changed = changed || mapped != c;
        c = mapped;
    }
    return changed ? FromUtf16(out) : Self(this);
}

managed::Ref<String> String::ToUpper() const { return ToUpperInvariant(); }
managed::Ref<String> String::ToLower() const { return ToLowerInvariant(); }

managed::Ref<String> String::PadLeft(int32_t totalWidth) const { return PadLeft(totalWidth, u' '); }
managed::Ref<String> String::PadRight(int32_t totalWidth) const { return PadRight(totalWidth, u' '); }

managed::Ref<String> String::PadLeft(int32_t totalWidth, char16_t paddingChar) const
{
    if (totalWidth < 0)
        OutOfRange("totalWidth", "Non-negative number required.");
    if (totalWidth <= m_Length)
        return Self(this);
    std::u16string out(static_cast<size_t>(totalWidth - m_Length), paddingChar);
    out.append(View());
    return FromUtf16(out);
}

managed::Ref<String> String::PadRight(int32_t totalWidth, char16_t paddingChar) const
{
    if (totalWidth < 0)
        OutOfRange("totalWidth", "Non-negative number required.");
    if (totalWidth <= m_Length)
        return Self(this);
    std::u16string out(View());
    out.append(static_cast<size_t>(totalWidth - m_Length), paddingChar);
    return FromUtf16(out);
}

managed::Ref<managed::Array<managed::Ref<String>>> String::Split(char16_t separator, StringSplitOptions options) const
{
    return StringMembersFile::SplitChars(this, &separator, 1, 0x7FFFFFFF, options);
}

managed::Ref<managed::Array<managed::Ref<String>>> String::Split(std::initializer_list<char16_t> separators) const
{
    return StringMembersFile::SplitChars(this, separators.begin(), separators.size(), 0x7FFFFFFF, StringSplitOptions::None);
}

managed::Ref<managed::Array<managed::Ref<String>>> String::Split(const managed::Ref<managed::Array<char16_t>>& separators) const
{
    return Split(separators, 0x7FFFFFFF, StringSplitOptions::None);
}

managed::Ref<managed::Array<managed::Ref<String>>> String::Split(const managed::Ref<managed::Array<char16_t>>& separators, int32_t count) const
{
    return Split(separators, count, StringSplitOptions::None);
}

managed::Ref<managed::Array<managed::Ref<String>>> String::Split(const managed::Ref<managed::Array<char16_t>>& separators, StringSplitOptions options) const
{
    return Split(separators, 0x7FFFFFFF, options);
}

managed::Ref<managed::Array<managed::Ref<String>>> String::Split(const managed::Ref<managed::Array<char16_t>>& separators, int32_t count, StringSplitOptions options) const
{
    if (separators.IsNull())
        return StringMembersFile::SplitChars(this, nullptr, 0, count, options);
    return StringMembersFile::SplitChars(this, separators.Get()->Data(), static_cast<size_t>(separators->Length()), count, options);
}

managed::Ref<managed::Array<managed::Ref<String>>> String::Split(const managed::Ref<String>& separator, StringSplitOptions options) const
{
    std::vector<std::u16string_view> values;
    if (!separator.IsNull())
        values.push_back(separator.Get()->View());
    if (values.empty() || values[0].empty())
    {
        // An empty separator never matches: the whole string is the one part.
        bool omitEmpty = options == StringSplitOptions::RemoveEmptyEntries;
        if (omitEmpty && m_Length == 0)
            return managed::NewArray<managed::Ref<String>>(0);
        return managed::NewArray<managed::Ref<String>>({Self(this)});
    }
    return StringMembersFile::SplitStrings(this, values, 0x7FFFFFFF, options);
}

managed::Ref<managed::Array<managed::Ref<String>>> String::Split(const managed::Ref<managed::Array<managed::Ref<String>>>& separators, StringSplitOptions options) const
{
    std::vector<std::u16string_view> values;
    if (!separators.IsNull())
        for (const managed::Ref<String>& value : *separators.Get())
            values.push_back(value.IsNull() ? std::u16string_view() : value.Get()->View());
    return StringMembersFile::SplitStrings(this, values, 0x7FFFFFFF, options);
}

managed::Ref<managed::Array<char16_t>> String::ToCharArray() const
{
    return ToCharArray(0, m_Length);
}

managed::Ref<managed::Array<char16_t>> String::ToCharArray(int32_t startIndex, int32_t length) const
{
    if (startIndex < 0 || startIndex > m_Length || startIndex > m_Length - length)
        OutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    if (length < 0)
        OutOfRange("length", "Index was out of range. Must be non-negative and less than the size of the collection.");
    managed::Ref<managed::Array<char16_t>> result = managed::NewArray<char16_t>(length);
    if (length > 0)
        std::memcpy(result.Get()->Data(), m_Chars + startIndex, static_cast<size_t>(length) * sizeof(char16_t));
    return result;
}

int32_t String::CompareTo(const managed::Ref<String>& other) const
{
    if (other.IsNull())
        return 1;
    return managed::text::CultureCompare(View(), other.Get()->View(), false);
}

managed::Ref<String> String::New(char16_t c, int32_t count)
{
    if (count < 0)
        OutOfRange("count", "Non-negative number required.");
    return StringMembersFile::Make(std::u16string(static_cast<size_t>(count), c));
}

managed::Ref<String> String::New(const managed::Ref<managed::Array<char16_t>>& chars)
{
    if (chars.IsNull())
        return Empty();
    return StringMembersFile::Make(std::u16string_view(chars.Get()->Data(), static_cast<size_t>(chars->Length())));
}

managed::Ref<String> String::New(const managed::Ref<managed::Array<char16_t>>& chars, int32_t startIndex, int32_t length)
{
    if (chars.IsNull())
        ThrowArgumentNull("value");
    if (startIndex < 0)
        OutOfRange("startIndex", "StartIndex cannot be less than zero.");
    if (length < 0)
        OutOfRange("length", "Length cannot be less than zero.");
    if (startIndex > chars->Length() - length)
        OutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    return StringMembersFile::Make(std::u16string_view(chars.Get()->Data() + startIndex, static_cast<size_t>(length)));
}

bool String::IsNullOrWhiteSpace(const managed::Ref<String>& value) noexcept
{
    if (value.IsNull())
        return true;
    for (char16_t c : value.Get()->View())
        if (!managed::text::IsWhiteSpace(c))
            return false;
    return true;
}

bool String::Equals(const managed::Ref<String>& a, const managed::Ref<String>& b, StringComparison comparison)
{
    StringMembersFile::CheckComparison(comparison);
    if (a.GetObject() == b.GetObject())
        return true;
    if (a.IsNull() || b.IsNull())
        return false;
    if (comparison == StringComparison::Ordinal)
        return a.Get()->View() == b.Get()->View();
    if (comparison == StringComparison::OrdinalIgnoreCase)
        return StringMembersFile::RegionEquals(a.Get()->View(), b.Get()->View(), true);
    return StringMembersFile::CompareWith(a, b, comparison) == 0;
}

int32_t String::CompareOrdinal(const managed::Ref<String>& a, const managed::Ref<String>& b)
{
    if (a.GetObject() == b.GetObject())
        return 0;
    if (a.IsNull())
        return -1;
    if (b.IsNull())
        return 1;
    // The difference of the first differing units, or of the lengths.
    std::u16string_view x = a.Get()->View();
    std::u16string_view y = b.Get()->View();
    size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return static_cast<int32_t>(x[i]) - static_cast<int32_t>(y[i]);
    return static_cast<int32_t>(x.size()) - static_cast<int32_t>(y.size());
}

int32_t String::CompareOrdinal(const managed::Ref<String>& a, int32_t indexA, const managed::Ref<String>& b, int32_t indexB, int32_t length)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() ? (b.IsNull() ? 0 : -1) : 1;
    if (length < 0)
        OutOfRange("length", "Count cannot be less than zero.");
    if (indexA < 0 || indexB < 0)
        OutOfRange(indexA < 0 ? "indexA" : "indexB", "Index was out of range. Must be non-negative and less than the size of the collection.");
    int32_t lengthA = std::min(length, a->get_Length() - indexA);
    int32_t lengthB = std::min(length, b->get_Length() - indexB);
    if (lengthA < 0 || lengthB < 0)
        OutOfRange(lengthA < 0 ? "indexA" : "indexB", "Index was out of range. Must be non-negative and less than the size of the collection.");
    return CompareOrdinal(StringMembersFile::Make(a.Get()->View().substr(static_cast<size_t>(indexA), static_cast<size_t>(lengthA))),
        StringMembersFile::Make(b.Get()->View().substr(static_cast<size_t>(indexB), static_cast<size_t>(lengthB))));
}

int32_t String::Compare(const managed::Ref<String>& a, const managed::Ref<String>& b)
{
    return StringMembersFile::CompareWith(a, b, StringComparison::CurrentCulture);
}

int32_t String::Compare(const managed::Ref<String>& a, const managed::Ref<String>& b, bool ignoreCase)
{
    return StringMembersFile::CompareWith(a, b, ignoreCase ? StringComparison::CurrentCultureIgnoreCase : StringComparison::CurrentCulture);
}

int32_t String::Compare(const managed::Ref<String>& a, const managed::Ref<String>& b, StringComparison comparison)
{
    return StringMembersFile::CompareWith(a, b, comparison);
}

managed::Ref<String> String::Concat(const managed::Ref<String>& a, const managed::Ref<String>& b, const managed::Ref<String>& c)
{
    return Concat(Concat(a, b), c);
}

managed::Ref<String> String::Concat(const managed::Ref<String>& a, const managed::Ref<String>& b, const managed::Ref<String>& c, const managed::Ref<String>& d)
{
    std::u16string out;
    for (const managed::Ref<String>* part : {&a, &b, &c, &d})
        if (!part->IsNull())
            out.append(part->Get()->View());
    return StringMembersFile::Make(out);
}

managed::Ref<String> String::Concat(const managed::Ref<managed::Array<managed::Ref<String>>>& values)
{
    if (values.IsNull())
        ThrowArgumentNull("values");
    std::u16string out;
    for (const managed::Ref<String>& part : *values.Get())
        if (!part.IsNull())
            out.append(part.Get()->View());
    return StringMembersFile::Make(out);
}

managed::Ref<String> String::Join(const managed::Ref<String>& separator, const managed::Ref<managed::Array<managed::Ref<String>>>& values)
{
    if (values.IsNull())
        ThrowArgumentNull("value");
    return Join(separator, values, 0, values->Length());
}

managed::Ref<String> String::Join(const managed::Ref<String>& separator, const managed::Ref<managed::Array<managed::Ref<String>>>& values, int32_t startIndex, int32_t count)
{
    if (values.IsNull())
        ThrowArgumentNull("value");
    if (startIndex < 0)
        OutOfRange("startIndex", "StartIndex cannot be less than zero.");
    if (count < 0)
        OutOfRange("count", "Count cannot be less than zero.");
    if (startIndex > values->Length() - count)
        OutOfRange("startIndex", "Index and count must refer to a location within the buffer.");
    std::u16string out;
    const managed::Ref<String>* data = values.Get()->Data();
    for (int32_t i = 0; i < count; ++i)
    {
        if (i > 0 && !separator.IsNull())
            out.append(separator.Get()->View());
        if (!data[startIndex + i].IsNull())
            out.append(data[startIndex + i].Get()->View());
    }
    return StringMembersFile::Make(out);
}
}
