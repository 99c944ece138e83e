#pragma once
// System.Enum: names and values of enums declared with KELVO_ENUM.
//
//     Enum::ToString(SettingKey::MusicVolume)      // "MusicVolume"; an unnamed value gives its number
//     Enum::Parse<SettingKey>(u"Language"_s)         // by name (or a number); ArgumentException otherwise
//     Enum::GetValues<SettingKey>()                  // sorted by unsigned value
//
// A flags enum reflects with KELVO_REFLECT_FLAGS_ENUM_IN (it carries FlagsAttribute): its text
// lists the set flags, "Read, Write", and Parse accepts such lists.

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/String.h"
#include "Platform/ScriptRuntime/Type.h"

namespace System
{
class FlagsAttribute final : public Attribute
{
    KELVO_CLASS(FlagsAttribute, Attribute)
};

class Enum
{
public:
    template<class E>
    static managed::Ref<String> ToString(E value)
    {
        return Format(managed::ClassOf<E>(), static_cast<int64_t>(value), managed::Ref<String>());
    }
    // "G" (names), "F" (flags always), "D" (decimal), "X" (hexadecimal).
    template<class E>
    static managed::Ref<String> ToString(E value, const managed::Ref<String>& format)
    {
        return Format(managed::ClassOf<E>(), static_cast<int64_t>(value), format);
    }
    template<class E>
    static E Parse(const managed::Ref<String>& text, bool ignoreCase = false)
    {
        return static_cast<E>(ParseValue(managed::ClassOf<E>(), text, ignoreCase));
    }
    template<class E>
    static bool TryParse(const managed::Ref<String>& text, E& result, bool ignoreCase = false) noexcept
    {
        int64_t value = 0;
        bool ok = TryParseValue(managed::ClassOf<E>(), text, ignoreCase, value);
        result = static_cast<E>(ok ? value : 0);
        return ok;
    }
    template<class E>
    static bool IsDefined(E value)
    {
        return IsDefinedValue(managed::ClassOf<E>(), static_cast<int64_t>(value));
    }
    template<class E>
    static managed::Ref<String> GetName(E value)
    {
        return GetNameOf(managed::ClassOf<E>(), static_cast<int64_t>(value));
    }
    template<class E>
    static managed::Ref<managed::Array<E>> GetValues()
    {
        std::vector<std::pair<std::string, int64_t>> entries = SortedEntries(managed::ClassOf<E>());
        managed::Ref<managed::Array<E>> result = managed::NewArray<E>(static_cast<int32_t>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            result.Get()->Data()[i] = static_cast<E>(entries[i].second);
        return result;
    }
    template<class E>
    static managed::Ref<managed::Array<managed::Ref<String>>> GetNames()
    {
        return GetNamesOf(managed::ClassOf<E>());
    }
    template<class E>
    static bool HasFlag(E value, E flag) noexcept
    {
        using U = std::underlying_type_t<E>;
        return (static_cast<U>(value) & static_cast<U>(flag)) == static_cast<U>(flag);
    }

    // By class (the runtime's enum classes and boxed enums).
    static managed::Ref<String> Format(managed::Class* enumClass, int64_t value, const managed::Ref<String>& format);
    static int64_t ParseValue(managed::Class* enumClass, const managed::Ref<String>& text, bool ignoreCase);
    static bool TryParseValue(managed::Class* enumClass, const managed::Ref<String>& text, bool ignoreCase, int64_t& result) noexcept;
    static bool IsDefinedValue(managed::Class* enumClass, int64_t value);
    static managed::Ref<String> GetNameOf(managed::Class* enumClass, int64_t value);
    static managed::Ref<managed::Array<managed::Ref<String>>> GetNamesOf(managed::Class* enumClass);
    static bool IsFlags(managed::Class* enumClass);
    // Names and values, sorted by the value as an unsigned number of the enum's width.
    static std::vector<std::pair<std::string, int64_t>> SortedEntries(managed::Class* enumClass);
};

namespace detail
{
// A flags enum: the enum class with FlagsAttribute.
template<class E>
managed::Class* CreateFlagsEnumClass(const char* qualifiedName, const char* imageName, std::initializer_list<std::pair<const char*, E>> values)
{
    using Underlying = std::underlying_type_t<E>;
    managed::Class* klass = managed::ClassBuilderBase::BeginClass(managed::ClassKind::Enum, qualifiedName, imageName, nullptr, nullptr, nullptr,
        static_cast<int32_t>(sizeof(E)), static_cast<int32_t>(alignof(E)));
    managed::ClassBuilder<E> builder(klass);
    builder.SetEnumUnderlying(&managed::ClassOf<Underlying>);
    for (const auto& [name, value] : values)
        builder.AddEnumValue(name, static_cast<int64_t>(value));
    builder.template Attribute<FlagsAttribute>();
    builder.Complete();
    managed::ClassBuilderBase::FinishClass(klass);
    return klass;
}
}
}

// The reflection line of a flags enum (in a .cpp that includes Reflection.h):
//     KELVO_REFLECT_FLAGS_ENUM_IN(game::Access, "Game.dll", {"Read", game::Access::Read}, ...);
#define KELVO_REFLECT_FLAGS_ENUM_IN(E, imageName, ...)                                                                 \
    ::managed::Class* managed::EnumClassOf<E>::Get()                                                                   \
    {                                                                                                                  \
        static ::managed::Class* const kelvoClass = ::System::detail::CreateFlagsEnumClass<E>(#E, imageName, {__VA_ARGS__}); \
        return kelvoClass;                                                                                             \
    }                                                                                                                  \
    static const ::managed::ClassRegistrar KELVO_UNIQUE(kelvoClassRegistrar_)(&::managed::EnumClassOf<E>::Get, imageName);
