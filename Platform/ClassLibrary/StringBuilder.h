#pragma once
// System.Text.StringBuilder: a mutable UTF-16 text.
//
//     Ref<StringBuilder> sb = New<StringBuilder>();
//     sb->Append(u"score: "_s)->Append(42)->AppendLine();
//     sb->AppendFormat(u"{0,5:F2}"_s, 3.14159);
//     Ref<String> text = sb->ToString();

#include <string>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/String.h"

namespace System::Text
{
class StringBuilder final : public Object
{
    KELVO_CLASS(StringBuilder, Object)

public:
    StringBuilder() = default;
    explicit StringBuilder(int32_t capacity);
    explicit StringBuilder(const managed::Ref<String>& value);

    managed::Ref<StringBuilder> Append(const managed::Ref<String>& value);
    managed::Ref<StringBuilder> Append(const managed::Ref<String>& value, int32_t startIndex, int32_t count);
    managed::Ref<StringBuilder> Append(char16_t value);
    managed::Ref<StringBuilder> Append(char16_t value, int32_t repeatCount);
    managed::Ref<StringBuilder> Append(bool value);
    managed::Ref<StringBuilder> Append(int32_t value);
    managed::Ref<StringBuilder> Append(int64_t value);
    managed::Ref<StringBuilder> Append(uint32_t value);
    managed::Ref<StringBuilder> Append(uint64_t value);
    managed::Ref<StringBuilder> Append(float value);
    managed::Ref<StringBuilder> Append(double value);
    managed::Ref<StringBuilder> Append(const managed::Ref<Object>& value);
    managed::Ref<StringBuilder> Append(const managed::Ref<managed::Array<char16_t>>& value);
    // Any other value (enums, value types): its "{0}" text.
    template<class T>
    managed::Ref<StringBuilder> Append(const T& value)
    {
        managed::FormatArgument argument = managed::MakeFormatArgument(value);
        return AppendArgument(argument);
    }
    managed::Ref<StringBuilder> AppendLine();
    managed::Ref<StringBuilder> AppendLine(const managed::Ref<String>& value);
    template<class... Args>
    managed::Ref<StringBuilder> AppendFormat(const managed::Ref<String>& format, const Args&... args)
    {
        const managed::FormatArgument list[sizeof...(Args) + 1] = {managed::MakeFormatArgument(args)..., managed::FormatArgument()};
        return AppendFormatArguments(format, list, static_cast<int32_t>(sizeof...(Args)));
    }
    managed::Ref<StringBuilder> AppendFormatArguments(const managed::Ref<String>& format, const managed::FormatArgument* arguments, int32_t count);
    managed::Ref<StringBuilder> AppendArgument(const managed::FormatArgument& argument);
    managed::Ref<StringBuilder> Insert(int32_t index, const managed::Ref<String>& value);
    managed::Ref<StringBuilder> Insert(int32_t index, char16_t value);
    managed::Ref<StringBuilder> Remove(int32_t startIndex, int32_t length);
    managed::Ref<StringBuilder> Replace(const managed::Ref<String>& oldValue, const managed::Ref<String>& newValue);
    managed::Ref<StringBuilder> Replace(char16_t oldChar, char16_t newChar);
    managed::Ref<StringBuilder> Clear();

    int32_t get_Length() const noexcept { return static_cast<int32_t>(m_Text.size()); }
    // Shortens, or pads with zero units.
    void set_Length(int32_t value);
    int32_t get_Capacity() const noexcept { return static_cast<int32_t>(m_Text.capacity()); }
    void set_Capacity(int32_t value);
    int32_t EnsureCapacity(int32_t capacity);
    char16_t get_Chars(int32_t index) const;
    void set_Chars(int32_t index, char16_t value);

    managed::Ref<String> ToString() override;
    managed::Ref<String> ToString(int32_t startIndex, int32_t length) const;
    // The text without a copy (valid until the next change).
    std::u16string_view View() const noexcept { return m_Text; }
    std::u16string& Buffer() noexcept { return m_Text; }

private:
    managed::Ref<StringBuilder> Self() { return managed::Ref<StringBuilder>(this); }
    std::u16string m_Text;
};
}
