#include "Platform/ClassLibrary/StringBuilder.h"

#include "Platform/ClassLibrary/NumberFormatting.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace System::Text
{
namespace StringBuilderFile
{
[[noreturn]] void OutOfRange(const char* name, const char* message)
{
    managed::Raise<ArgumentOutOfRangeException>(managed::Str(name), managed::Str(message));
}
}

StringBuilder::StringBuilder(int32_t capacity)
{
    if (capacity < 0)
        StringBuilderFile::OutOfRange("capacity", "Capacity must be positive.");
    m_Text.reserve(static_cast<size_t>(capacity));
}

StringBuilder::StringBuilder(const managed::Ref<String>& value)
{
    if (!value.IsNull())
        m_Text.assign(value.Get()->View());
}

managed::Ref<StringBuilder> StringBuilder::Append(const managed::Ref<String>& value)
{
    if (!value.IsNull())
        m_Text.append(value.Get()->View());
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(const managed::Ref<String>& value, int32_t startIndex, int32_t count)
{
    if (startIndex < 0)
        StringBuilderFile::OutOfRange("startIndex", "StartIndex cannot be less than zero.");
    if (count < 0)
        StringBuilderFile::OutOfRange("count", "Count cannot be less than zero.");
    if (value.IsNull())
    {
        if (startIndex == 0 && count == 0)
            return Self();
        managed::Raise<ArgumentNullException>("value");
    }
    if (startIndex > value->get_Length() - count)
        StringBuilderFile::OutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    m_Text.append(value.Get()->View().substr(static_cast<size_t>(startIndex), static_cast<size_t>(count)));
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(char16_t value)
{
    m_Text.push_back(value);
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(char16_t value, int32_t repeatCount)
{
    if (repeatCount < 0)
        StringBuilderFile::OutOfRange("repeatCount", "Count cannot be less than zero.");
    m_Text.append(static_cast<size_t>(repeatCount), value);
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(bool value)
{
    m_Text.append(value ? u"True" : u"False");
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(int32_t value)
{
    // Through a stack buffer: one append copies it, where growing the text first would fill
    // it with zeros (and the standard string's resize costs more than the copy).
    char16_t buffer[12];
    const int32_t length = managed::text::Int32ToChars(value, buffer);
    m_Text.append(buffer, static_cast<size_t>(length));
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(int64_t value)
{
    managed::text::AppendInt64(m_Text, value, std::u16string_view(), 64);
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(uint32_t value)
{
    managed::text::AppendUInt64(m_Text, value, std::u16string_view());
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(uint64_t value)
{
    managed::text::AppendUInt64(m_Text, value, std::u16string_view());
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(float value)
{
    managed::text::AppendSingle(m_Text, value, std::u16string_view());
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(double value)
{
    char16_t buffer[40];
    int32_t length = managed::text::DoubleToChars(value, buffer);
    m_Text.append(buffer, static_cast<size_t>(length));
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Append(const managed::Ref<Object>& value)
{
    return AppendArgument(managed::MakeFormatArgument(value));
}

managed::Ref<StringBuilder> StringBuilder::Append(const managed::Ref<managed::Array<char16_t>>& value)
{
    if (!value.IsNull())
        m_Text.append(value.Get()->Data(), static_cast<size_t>(value->Length()));
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::AppendArgument(const managed::FormatArgument& argument)
{
    managed::text::AppendArgument(m_Text, argument, std::u16string_view());
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::AppendLine()
{
    m_Text.push_back(u'\n');
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::AppendLine(const managed::Ref<String>& value)
{
    Append(value);
    m_Text.push_back(u'\n');
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::AppendFormatArguments(const managed::Ref<String>& format, const managed::FormatArgument* arguments, int32_t count)
{
    if (format.IsNull())
        managed::Raise<ArgumentNullException>("format");
    // Formatting into a copy leaves the builder unchanged when the format is bad.
    std::u16string added;
    managed::text::AppendComposite(added, format.Get()->View(), arguments, count);
    m_Text += added;
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Insert(int32_t index, const managed::Ref<String>& value)
{
    if (index < 0 || index > get_Length())
        StringBuilderFile::OutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    if (!value.IsNull())
        m_Text.insert(static_cast<size_t>(index), value.Get()->View());
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Insert(int32_t index, char16_t value)
{
    if (index < 0 || index > get_Length())
        StringBuilderFile::OutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    m_Text.insert(static_cast<size_t>(index), 1, value);
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Remove(int32_t startIndex, int32_t length)
{
    if (length < 0)
        StringBuilderFile::OutOfRange("length", "Length cannot be less than zero.");
    if (startIndex < 0)
        StringBuilderFile::OutOfRange("startIndex", "StartIndex cannot be less than zero.");
    if (length > get_Length() - startIndex)
        StringBuilderFile::OutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    m_Text.erase(static_cast<size_t>(startIndex), static_cast<size_t>(length));
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Replace(const managed::Ref<String>& oldValue, const managed::Ref<String>& newValue)
{
    if (oldValue.IsNull())
        managed::Raise<ArgumentNullException>("oldValue");
    if (oldValue->get_Length() == 0)
        managed::Raise<ArgumentException>(managed::Str("String cannot be of zero length."), managed::Str("oldValue"));
    std::u16string_view from = oldValue.Get()->View();
    std::u16string_view to = newValue.IsNull() ? std::u16string_view() : newValue.Get()->View();
    size_t found = m_Text.find(from);
    while (found != std::u16string::npos)
    {
        m_Text.replace(found, from.size(), to);
        found = m_Text.find(from, found + to.size());
    }
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Replace(char16_t oldChar, char16_t newChar)
{
    for (char16_t& c : m_Text)
        if (c == oldChar)
            c = newChar;
    return Self();
}

managed::Ref<StringBuilder> StringBuilder::Clear()
{
    m_Text.clear();
    return Self();
}

void StringBuilder::set_Length(int32_t value)
{
    if (value < 0)
        StringBuilderFile::OutOfRange("value", "Length cannot be less than zero.");
    m_Text.resize(static_cast<size_t>(value), u'\0');
}

void StringBuilder::set_Capacity(int32_t value)
{
    if (value < get_Length())
        StringBuilderFile::OutOfRange("value", "Capacity cannot be less than the current size.");
    m_Text.reserve(static_cast<size_t>(value));
}

int32_t StringBuilder::EnsureCapacity(int32_t capacity)
{
    if (capacity < 0)
        StringBuilderFile::OutOfRange("capacity", "Capacity must be positive.");
    if (static_cast<size_t>(capacity) > m_Text.capacity())
        m_Text.reserve(static_cast<size_t>(capacity));
    return get_Capacity();
}

char16_t StringBuilder::get_Chars(int32_t index) const
{
    if (index < 0 || index >= get_Length())
        managed::Raise<IndexOutOfRangeException>();
    return m_Text[static_cast<size_t>(index)];
}

void StringBuilder::set_Chars(int32_t index, char16_t value)
{
    if (index < 0 || index >= get_Length())
        StringBuilderFile::OutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    m_Text[static_cast<size_t>(index)] = value;
}

managed::Ref<String> StringBuilder::ToString()
{
    return String::FromUtf16(m_Text);
}

managed::Ref<String> StringBuilder::ToString(int32_t startIndex, int32_t length) const
{
    if (startIndex < 0 || startIndex > get_Length())
        StringBuilderFile::OutOfRange("startIndex", "StartIndex cannot be less than zero.");
    if (length < 0 || startIndex > get_Length() - length)
        StringBuilderFile::OutOfRange("length", "Index and length must refer to a location within the string.");
    return String::FromUtf16(std::u16string_view(m_Text).substr(static_cast<size_t>(startIndex), static_cast<size_t>(length)));
}
}

KELVO_REFLECT_IN(System::Text::StringBuilder, managed::kCorlibName)
{
    c.Sealed();
}
