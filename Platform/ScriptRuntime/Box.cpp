#include "Platform/ScriptRuntime/Box.h"

#include <atomic>
#include <charconv>
#include <limits>
#include <string>
#include <cstring>
#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/String.h"

namespace managed
{
// Boxed data starts 16 bytes after the object.
struct BoxLayout
{
    KELVO_ASSERT_FIELD_OFFSET(Boxed<int32_t>, m_Value, 16);
    KELVO_ASSERT_FIELD_OFFSET(Boxed<double>, m_Value, 16);
    KELVO_ASSERT_FIELD_OFFSET(Boxed<bool>, m_Value, 16);
};

namespace BoxFile
{
template<class V>
std::string NumberText(const void* data)
{
    V value;
    std::memcpy(&value, data, sizeof(V));
    char buffer[64];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string FloatText(double value, bool single)
{
    if (value != value)
        return "NaN";
    if (value == std::numeric_limits<double>::infinity())
        return "Infinity";
    if (value == -std::numeric_limits<double>::infinity())
        return "-Infinity";
    char buffer[64];
    std::to_chars_result result = single ? std::to_chars(buffer, buffer + sizeof(buffer), static_cast<float>(value))
                                         : std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}
}

bool detail::BoxedEquals(const System::Object* a, const System::Object* b, size_t size) noexcept
{
    if (b == nullptr || a->GetClass() != b->GetClass())
        return false;
    return std::memcmp(reinterpret_cast<const char*>(a) + 16, reinterpret_cast<const char*>(b) + 16, size) == 0;
}

int32_t detail::BoxedHashCode(Class* valueClass, const void* data, size_t size) noexcept
{
    uint32_t hash = 2166136261u;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return static_cast<int32_t>(hash);
}

bool detail::CanUnboxAs(const System::Object* object, Class* target) noexcept
{
    Class* actual = object->GetClass();
    if (actual == target)
        return true;
    // An enum unboxes as its underlying integer and the other way round.
    if (actual->IsEnum() && actual->GetEnumUnderlyingClass() == target)
        return true;
    if (target->IsEnum() && target->GetEnumUnderlyingClass() == actual)
        return true;
    return false;
}

namespace BoxFile
{
std::atomic<detail::BoxedTextFunction> g_BoxedText{nullptr};
}

void detail::SetBoxedTextFunction(BoxedTextFunction function) noexcept
{
    BoxFile::g_BoxedText.store(function);
}

Ref<System::String> detail::BoxedToString(Class* valueClass, const void* data)
{
    if (BoxedTextFunction function = BoxFile::g_BoxedText.load())
        if (Ref<System::String> text = function(valueClass, data); !text.IsNull())
            return text;
    switch (valueClass->GetElementType())
    {
        case ElementType::Boolean:
            return Str(*static_cast<const bool*>(data) ? "True" : "False");
        case ElementType::Char:
            return System::String::FromUtf16(std::u16string_view(static_cast<const char16_t*>(data), 1));
        case ElementType::I1:
            return Str(BoxFile::NumberText<int8_t>(data));
        case ElementType::U1:
            return Str(BoxFile::NumberText<uint8_t>(data));
        case ElementType::I2:
            return Str(BoxFile::NumberText<int16_t>(data));
        case ElementType::U2:
            return Str(BoxFile::NumberText<uint16_t>(data));
        case ElementType::I4:
            return Str(BoxFile::NumberText<int32_t>(data));
        case ElementType::U4:
            return Str(BoxFile::NumberText<uint32_t>(data));
        case ElementType::I8:
            return Str(BoxFile::NumberText<int64_t>(data));
        case ElementType::U8:
            return Str(BoxFile::NumberText<uint64_t>(data));
        case ElementType::R4:
            return Str(BoxFile::FloatText(*static_cast<const float*>(data), true));
        case ElementType::R8:
            return Str(BoxFile::FloatText(*static_cast<const double*>(data), false));
        default:
            break;
    }
    if (valueClass->IsEnum())
    {
        int64_t value = 0;
        int32_t size = valueClass->GetInstanceSize();
        std::memcpy(&value, data, static_cast<size_t>(size < 8 ? size : 8));
        if (size < 8 && (value >> (size * 8 - 1)) & 1)
            value |= -(int64_t(1) << (size * 8)); // sign-extend
        for (const auto& [name, entry] : valueClass->GetEnumValues())
            if (entry == value)
                return Str(name);
        return Str(std::to_string(value));
    }
    return Str(valueClass->GetFullName());
}
}
