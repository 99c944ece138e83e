// Composite formatting (String.Format, Concat, Join) and the text of values.

#include <cstring>
#include <mutex>
#include <unordered_map>
#include "Platform/ClassLibrary/NumberFormatting.h"
#include "Platform/ClassLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Box.h"
#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/String.h"

namespace managed::text
{
namespace FormattingFile
{
struct FormatterTable
{
    std::mutex mutex;
    std::unordered_map<Class*, ValueFormatter> formatters;
};

FormatterTable& GetFormatterTable()
{
    static FormatterTable* table = new FormatterTable();
    return *table;
}

ValueFormatter FindFormatter(Class* valueClass)
{
    FormatterTable& table = GetFormatterTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.formatters.find(valueClass);
    return found != table.formatters.end() ? found->second : nullptr;
}

[[noreturn]] void ThrowFormatError()
{
    Raise<System::FormatException>("Input string was not in a correct format.");
}

void AppendString(std::u16string& out, const Ref<System::String>& text)
{
    if (!text.IsNull())
        out.append(text.Get()->View());
}
}

void RegisterValueFormatter(Class* valueClass, ValueFormatter formatter)
{
    FormattingFile::FormatterTable& table = FormattingFile::GetFormatterTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.formatters[valueClass] = formatter;
}

bool AppendValue(std::u16string& out, Class* valueClass, const void* data, std::u16string_view format)
{
    switch (valueClass->GetElementType())
    {
        case ElementType::Boolean:
            out.append(*static_cast<const bool*>(data) ? u"True" : u"False");
            return true;
        case ElementType::Char:
            out.push_back(*static_cast<const char16_t*>(data));
            return true;
        case ElementType::I1:
            AppendInt64(out, *static_cast<const int8_t*>(data), format, 8);
            return true;
        case ElementType::U1:
            AppendUInt64(out, *static_cast<const uint8_t*>(data), format);
            return true;
        case ElementType::I2:
            AppendInt64(out, *static_cast<const int16_t*>(data), format, 16);
            return true;
        case ElementType::U2:
            AppendUInt64(out, *static_cast<const uint16_t*>(data), format);
            return true;
        case ElementType::I4:
            AppendInt64(out, *static_cast<const int32_t*>(data), format, 32);
            return true;
        case ElementType::U4:
            AppendUInt64(out, *static_cast<const uint32_t*>(data), format);
            return true;
        case ElementType::I8:
            AppendInt64(out, *static_cast<const int64_t*>(data), format, 64);
            return true;
        case ElementType::U8:
            AppendUInt64(out, *static_cast<const uint64_t*>(data), format);
            return true;
        case ElementType::R4:
            AppendSingle(out, *static_cast<const float*>(data), format);
            return true;
        case ElementType::R8:
            AppendDouble(out, *static_cast<const double*>(data), format);
            return true;
        case ElementType::I:
        case ElementType::U:
        {
            uintptr_t bits;
            std::memcpy(&bits, data, sizeof(bits));
            AppendInt64(out, static_cast<int64_t>(bits), format, 64);
            return true;
        }
        default:
            break;
    }
    if (valueClass->IsEnum())
    {
        AppendEnum(out, valueClass, ReadEnumValue(valueClass, data), format);
        return true;
    }
    if (ValueFormatter formatter = FormattingFile::FindFormatter(valueClass))
    {
        formatter(out, data, format);
        return true;
    }
    return false;
}

// The text of one argument with an item format (empty for none). Null is empty text.
void AppendArgument(std::u16string& out, const FormatArgument& argument, std::u16string_view format)
{
    if (argument.value == nullptr)
    {
        System::Object* object = argument.object;
        if (object == nullptr)
            return;
        Class* klass = object->GetClass();
        if (klass == System::String::StaticClass())
        {
            out.append(static_cast<System::String*>(object)->View());
            return;
        }
        if (klass->IsValueType() && AppendValue(out, klass, UnboxAddress(object), format))
            return;
        FormattingFile::AppendString(out, Ref<System::Object>(object)->ToString());
        return;
    }
    if (argument.toString != nullptr)
    {
        Ref<System::String> formatText = format.empty() ? Ref<System::String>() : System::String::FromUtf16(format);
        FormattingFile::AppendString(out, argument.toString(argument.value, formatText));
        return;
    }
    Class* klass = argument.type();
    if (!AppendValue(out, klass, argument.value, format))
    {
        Ref<System::Object> boxed = klass->Box(argument.value);
        if (!boxed.IsNull())
            FormattingFile::AppendString(out, boxed->ToString());
    }
}

void AppendComposite(std::u16string& out, std::u16string_view format, const FormatArgument* arguments, int32_t count)
{
    using FormattingFile::ThrowFormatError;
    size_t pos = 0;
    size_t length = format.size();
    std::u16string itemFormat;
    std::u16string itemText;
    for (;;)
    {
        char16_t ch = 0;
        while (pos < length)
        {
            ch = format[pos++];
            if (ch == u'}')
            {
                if (pos < length && format[pos] == u'}')
                    pos++;
                else
                    ThrowFormatError();
            }
            else if (ch == u'{')
            {
                if (pos < length && format[pos] == u'{')
                    pos++;
                else
                {
                    pos--;
                    break;
                }
            }
            out.push_back(ch);
        }
        if (pos == length)
            break;
        pos++; // the '{'
        if (pos == length || format[pos] < u'0' || format[pos] > u'9')
            ThrowFormatError();
        int32_t index = 0;
        do
        {
            index = index * 10 + (format[pos] - u'0');
            pos++;
            if (pos == length)
                ThrowFormatError();
        } while (format[pos] >= u'0' && format[pos] <= u'9' && index < 1000000);
        if (index >= count)
            Raise<System::FormatException>("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        while (pos < length && format[pos] == u' ')
            pos++;
        bool leftJustify = false;
        int32_t width = 0;
        if (pos < length && format[pos] == u',')
        {
            pos++;
            while (pos < length && format[pos] == u' ')
                pos++;
            if (pos == length)
                ThrowFormatError();
            if (format[pos] == u'-')
            {
                leftJustify = true;
                pos++;
                if (pos == length)
                    ThrowFormatError();
            }
            if (format[pos] < u'0' || format[pos] > u'9')
                ThrowFormatError();
            do
            {
                width = width * 10 + (format[pos] - u'0');
                pos++;
                if (pos == length)
                    ThrowFormatError();
            } while (format[pos] >= u'0' && format[pos] <= u'9' && width < 1000000);
        }
        while (pos < length && format[pos] == u' ')
            pos++;
        itemFormat.clear();
        if (pos < length && format[pos] == u':')
        {
            pos++;
            for (;;)
            {
                if (pos == length)
                    ThrowFormatError();
                ch = format[pos++];
                if (ch == u'{')
                {
                    if (pos < length && format[pos] == u'{')
                        pos++;
                    else
                        ThrowFormatError();
                }
                else if (ch == u'}')
                {
                    if (pos < length && format[pos] == u'}')
                        pos++;
                    else
                    {
                        pos--;
                        break;
                    }
                }
                itemFormat.push_back(ch);
            }
        }
        if (pos == length || format[pos] != u'}')
            ThrowFormatError();
        pos++;
        itemText.clear();
        AppendArgument(itemText, arguments[index], itemFormat);
        int32_t padding = width - static_cast<int32_t>(itemText.size());
        if (!leftJustify && padding > 0)
            out.append(static_cast<size_t>(padding), u' ');
        out += itemText;
        if (leftJustify && padding > 0)
            out.append(static_cast<size_t>(padding), u' ');
    }
}
}

namespace System
{
void String::ThrowArgumentNull(const char* name)
{
    managed::Raise<ArgumentNullException>(name);
}

managed::Ref<String> String::FormatArguments(const managed::Ref<String>& format, const managed::FormatArgument* arguments, int32_t count)
{
    if (format.IsNull())
        ThrowArgumentNull("format");
    std::u16string out;
    out.reserve(static_cast<size_t>(format.Get()->get_Length()) + 16 * static_cast<size_t>(count));
    managed::text::AppendComposite(out, format.Get()->View(), arguments, count);
    return FromUtf16(out);
}

managed::Ref<String> String::Format(const managed::Ref<String>& format, const managed::Ref<managed::Array<managed::Ref<Object>>>& args)
{
    if (args.IsNull())
        ThrowArgumentNull("args");
    std::vector<managed::FormatArgument> list;
    for (const managed::Ref<Object>& value : *args.Get())
        list.push_back(managed::MakeFormatArgument(value));
    return FormatArguments(format, list.data(), static_cast<int32_t>(list.size()));
}

managed::Ref<String> String::ConcatArguments(const managed::FormatArgument* arguments, int32_t count)
{
    std::u16string out;
    for (int32_t i = 0; i < count; ++i)
        managed::text::AppendArgument(out, arguments[i], std::u16string_view());
    return FromUtf16(out);
}

managed::Ref<String> String::JoinArguments(const managed::Ref<String>& separator, const managed::FormatArgument* arguments, int32_t count)
{
    std::u16string out;
    for (int32_t i = 0; i < count; ++i)
    {
        if (i > 0 && !separator.IsNull())
            out.append(separator.Get()->View());
        managed::text::AppendArgument(out, arguments[i], std::u16string_view());
    }
    return FromUtf16(out);
}
}

namespace managed::text
{
namespace FormattingFile
{
Ref<System::String> BoxedText(Class* valueClass, const void* data)
{
    std::u16string out;
    if (!AppendValue(out, valueClass, data, std::u16string_view()))
        return Ref<System::String>();
    return System::String::FromUtf16(out);
}

const bool kBoxedTextInstalled = (detail::SetBoxedTextFunction(&BoxedText), true);
}
}
