#include "Platform/ClassLibrary/Enum.h"

#include <algorithm>
#include <cstring>
#include "Platform/ClassLibrary/NumberFormatting.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace System
{
namespace EnumFile
{
int32_t WidthOf(managed::Class* enumClass)
{
    int32_t size = enumClass->GetInstanceSize();
    return size > 0 && size <= 8 ? size : 4;
}

uint64_t Unsigned(managed::Class* enumClass, int64_t value)
{
    int32_t width = WidthOf(enumClass);
    if (width >= 8)
        return static_cast<uint64_t>(value);
    return static_cast<uint64_t>(value) & ((uint64_t(1) << (width * 8)) - 1);
}

bool IsUnsignedUnderlying(managed::Class* enumClass)
{
    managed::Class* underlying = enumClass->GetEnumUnderlyingClass();
    if (underlying == nullptr)
        return false;
    managed::ElementType type = underlying->GetElementType();
    return type == managed::ElementType::U1 || type == managed::ElementType::U2 || type == managed::ElementType::U4 || type == managed::ElementType::U8 ||
        type == managed::ElementType::Char || type == managed::ElementType::Boolean;
}

void CheckEnum(managed::Class* enumClass)
{
    if (enumClass == nullptr || !enumClass->IsEnum())
        managed::Raise<ArgumentException>(managed::Str("Type provided must be an Enum."), managed::Str("enumType"));
}

std::u16string Utf16(const std::string& text)
{
    return managed::Utf8ToUtf16(text);
}

// The flags text, or false when the value is not a combination of named flags.
bool FlagsText(managed::Class* enumClass, int64_t value, std::u16string& out)
{
    std::vector<std::pair<std::string, int64_t>> entries = Enum::SortedEntries(enumClass);
    uint64_t result = Unsigned(enumClass, value);
    uint64_t saved = result;
    std::vector<size_t> used;
    for (size_t index = entries.size(); index-- > 0;)
    {
        uint64_t flag = Unsigned(enumClass, entries[index].second);
        if (index == 0 && flag == 0)
            break;
        if ((result & flag) == flag && flag != 0)
        {
            result -= flag;
            used.push_back(index);
        }
    }
    if (result != 0)
        return false;
    if (saved == 0)
    {
        if (!entries.empty() && Unsigned(enumClass, entries[0].second) == 0)
            out += Utf16(entries[0].first);
        else
            out.push_back(u'0');
        return true;
    }
    for (size_t k = used.size(); k-- > 0;)
    {
        out += Utf16(entries[used[k]].first);
        if (k != 0)
            out.append(u", ");
    }
    return true;
}

void AppendDecimal(std::u16string& out, managed::Class* enumClass, int64_t value)
{
    if (IsUnsignedUnderlying(enumClass))
        managed::text::AppendUInt64(out, Unsigned(enumClass, value), std::u16string_view());
    else
        managed::text::AppendInt64(out, value, std::u16string_view(), 64);
}

bool EqualsName(std::u16string_view text, const std::u16string& name, bool ignoreCase)
{
    if (text.size() != name.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char16_t a = text[i];
        char16_t b = name[i];
        if (ignoreCase)
        {
            a = managed::text::ToUpperInvariant(a);
            b = managed::text::ToUpperInvariant(b);
        }
        if (a != b)
            return false;
    }
    return true;
}

std::u16string_view Trim(std::u16string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && managed::text::IsWhiteSpace(text[start]))
        ++start;
    while (end > start && managed::text::IsWhiteSpace(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

enum class ParseResult
{
    Ok,
    Empty,
    NotFound,
    Overflow,
};

ParseResult Parse(managed::Class* enumClass, std::u16string_view text, bool ignoreCase, int64_t& value)
{
    text = Trim(text);
    if (text.empty())
        return ParseResult::Empty;
    char16_t first = text[0];
    if ((first >= u'0' && first <= u'9') || first == u'-' || first == u'+')
    {
        int32_t width = WidthOf(enumClass);
        bool isUnsigned = IsUnsignedUnderlying(enumClass);
        if (isUnsigned)
        {
            uint64_t maximum = width >= 8 ? ~uint64_t(0) : (uint64_t(1) << (width * 8)) - 1;
            uint64_t parsed = 0;
            managed::text::ParseStatus status = managed::text::ParseUInt64(text, maximum, parsed);
            if (status == managed::text::ParseStatus::Ok)
            {
                value = static_cast<int64_t>(parsed);
                return ParseResult::Ok;
            }
            return status == managed::text::ParseStatus::Overflow ? ParseResult::Overflow : ParseResult::NotFound;
        }
        int64_t maximum = width >= 8 ? INT64_MAX : (int64_t(1) << (width * 8 - 1)) - 1;
        int64_t minimum = -maximum - 1;
        managed::text::ParseStatus status = managed::text::ParseInt64(text, minimum, maximum, value);
        if (status == managed::text::ParseStatus::Ok)
            return ParseResult::Ok;
        return status == managed::text::ParseStatus::Overflow ? ParseResult::Overflow : ParseResult::NotFound;
    }
    const std::vector<std::pair<std::string, int64_t>>& entries = enumClass->GetEnumValues();
    uint64_t combined = 0;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t comma = text.find(u',', start);
        if (comma == std::u16string_view::npos)
            comma = text.size();
        std::u16string_view part = Trim(text.substr(start, comma - start));
        bool found = false;
        for (const auto& [name, entry] : entries)
        {
            if (EqualsName(part, Utf16(name), ignoreCase))
            {
                combined |= Unsigned(enumClass, entry);
                found = true;
                break;
            }
        }
        if (!found)
            return ParseResult::NotFound;
        start = comma + 1;
    }
    // Back to the signed value of the enum's width.
    int32_t width = WidthOf(enumClass);
    if (width < 8 && !IsUnsignedUnderlying(enumClass) && (combined >> (width * 8 - 1)) & 1)
        value = static_cast<int64_t>(combined | ~((uint64_t(1) << (width * 8)) - 1));
    else
        value = static_cast<int64_t>(combined);
    return ParseResult::Ok;
}
}

std::vector<std::pair<std::string, int64_t>> Enum::SortedEntries(managed::Class* enumClass)
{
    EnumFile::CheckEnum(enumClass);
    std::vector<std::pair<std::string, int64_t>> entries = enumClass->GetEnumValues();
    std::stable_sort(entries.begin(), entries.end(), [enumClass](const auto& a, const auto& b) {
        return EnumFile::Unsigned(enumClass, a.second) < EnumFile::Unsigned(enumClass, b.second);
    });
    return entries;
}

bool Enum::IsFlags(managed::Class* enumClass)
{
    return enumClass != nullptr && enumClass->HasAttribute(FlagsAttribute::StaticClass());
}

managed::Ref<String> Enum::Format(managed::Class* enumClass, int64_t value, const managed::Ref<String>& format)
{
    EnumFile::CheckEnum(enumClass);
    std::u16string out;
    managed::text::AppendEnum(out, enumClass, value, format.IsNull() ? std::u16string_view() : format.Get()->View());
    return String::FromUtf16(out);
}

int64_t Enum::ParseValue(managed::Class* enumClass, const managed::Ref<String>& text, bool ignoreCase)
{
    EnumFile::CheckEnum(enumClass);
    if (text.IsNull())
        managed::Raise<ArgumentNullException>("value");
    int64_t value = 0;
    switch (EnumFile::Parse(enumClass, text.Get()->View(), ignoreCase, value))
    {
        case EnumFile::ParseResult::Ok:
            return value;
        case EnumFile::ParseResult::Empty:
            managed::Raise<ArgumentException>("Must specify valid information for parsing in the string.");
        case EnumFile::ParseResult::Overflow:
            managed::Raise<OverflowException>("Value was either too large or too small for the enum's underlying type.");
        case EnumFile::ParseResult::NotFound:
        default:
            managed::Raise<ArgumentException>(managed::Str("Requested value '" + text.Get()->ToUtf8() + "' was not found."));
    }
}

bool Enum::TryParseValue(managed::Class* enumClass, const managed::Ref<String>& text, bool ignoreCase, int64_t& result) noexcept
{
    result = 0;
    if (enumClass == nullptr || !enumClass->IsEnum() || text.IsNull())
        return false;
    int64_t value = 0;
    if (EnumFile::Parse(enumClass, text.Get()->View(), ignoreCase, value) != EnumFile::ParseResult::Ok)
        return false;
    result = value;
    return true;
}

bool Enum::IsDefinedValue(managed::Class* enumClass, int64_t value)
{
    EnumFile::CheckEnum(enumClass);
    for (const auto& entry : enumClass->GetEnumValues())
        if (EnumFile::Unsigned(enumClass, entry.second) == EnumFile::Unsigned(enumClass, value))
            return true;
    return false;
}

managed::Ref<String> Enum::GetNameOf(managed::Class* enumClass, int64_t value)
{
    for (const auto& entry : SortedEntries(enumClass))
        if (EnumFile::Unsigned(enumClass, entry.second) == EnumFile::Unsigned(enumClass, value))
            return managed::Str(entry.first);
    return managed::Ref<String>();
}

managed::Ref<managed::Array<managed::Ref<String>>> Enum::GetNamesOf(managed::Class* enumClass)
{
    std::vector<std::pair<std::string, int64_t>> entries = SortedEntries(enumClass);
    managed::Ref<managed::Array<managed::Ref<String>>> names = managed::NewArray<managed::Ref<String>>(static_cast<int32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        names.Get()->Data()[i] = managed::Str(entries[i].first);
    return names;
}
}

namespace managed::text
{
int64_t ReadEnumValue(Class* enumClass, const void* data) noexcept
{
    int32_t size = System::EnumFile::WidthOf(enumClass);
    switch (size)
    {
        case 1:
            return System::EnumFile::IsUnsignedUnderlying(enumClass) ? *static_cast<const uint8_t*>(data) : *static_cast<const int8_t*>(data);
        case 2:
            return System::EnumFile::IsUnsignedUnderlying(enumClass) ? *static_cast<const uint16_t*>(data) : *static_cast<const int16_t*>(data);
        case 8:
        {
            int64_t value;
            std::memcpy(&value, data, sizeof(value));
            return value;
        }
        default:
            return System::EnumFile::IsUnsignedUnderlying(enumClass) ? static_cast<int64_t>(*static_cast<const uint32_t*>(data))
                                                                       : *static_cast<const int32_t*>(data);
    }
}

void AppendEnum(std::u16string& out, Class* enumClass, int64_t value, std::u16string_view format)
{
    char16_t kind = format.empty() ? u'G' : format.size() == 1 ? format[0] : 0;
    switch (kind)
    {
        case u'G':
        case u'g':
            if (!System::Enum::IsFlags(enumClass))
            {
                for (const auto& entry : System::Enum::SortedEntries(enumClass))
                    if (System::EnumFile::Unsigned(enumClass, entry.second) == System::EnumFile::Unsigned(enumClass, value))
                    {
                        out += System::EnumFile::Utf16(entry.first);
                        return;
                    }
                System::EnumFile::AppendDecimal(out, enumClass, value);
                return;
            }
            [[fallthrough]];
        case u'F':
        case u'f':
        {
            std::u16string text;
            if (System::EnumFile::FlagsText(enumClass, value, text))
                out += text;
            else
                System::EnumFile::AppendDecimal(out, enumClass, value);
            return;
        }
        case u'D':
        case u'd':
            System::EnumFile::AppendDecimal(out, enumClass, value);
            return;
        case u'X':
        case u'x':
        {
            int32_t width = System::EnumFile::WidthOf(enumClass);
            std::u16string digits = u"X" + Utf8ToUtf16(std::to_string(width * 2));
            AppendUInt64(out, System::EnumFile::Unsigned(enumClass, value), digits);
            return;
        }
        default:
            Raise<System::FormatException>("Format String can be only \"G\", \"g\", \"X\", \"x\", \"F\", \"f\", \"D\" or \"d\".");
    }
}
}

KELVO_REFLECT_IN(System::FlagsAttribute, managed::kCorlibName)
{
}
