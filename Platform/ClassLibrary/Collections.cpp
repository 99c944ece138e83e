// The non-template parts of the collections: errors, object order, generic definitions.

#include "Platform/ClassLibrary/Comparers.h"
#include "Platform/ClassLibrary/Dictionary.h"
#include "Platform/ClassLibrary/List.h"
#include "Platform/ClassLibrary/NumberFormatting.h"
#include "Platform/ClassLibrary/QueueStack.h"
#include "Platform/ScriptRuntime/Box.h"
#include "Platform/ScriptRuntime/Reflection.h"

// The engine's serializer reads a list's fields at these offsets.
KELVO_ASSERT_FIELD_OFFSET(System::Collections::Generic::List<int32_t>, _items, 16);
KELVO_ASSERT_FIELD_OFFSET(System::Collections::Generic::List<int32_t>, _size, 24);
KELVO_ASSERT_FIELD_OFFSET(System::Collections::Generic::List<int32_t>, _version, 28);
KELVO_ASSERT_FIELD_OFFSET(System::Collections::Generic::List<managed::Ref<System::Object>>, _items, 16);

namespace managed::collections
{
void ThrowVersionChanged()
{
    Raise<System::InvalidOperationException>("Collection was modified; enumeration operation may not execute.");
}

void ThrowIndexOutOfRange(const char* parameter)
{
    Raise<System::ArgumentOutOfRangeException>(Str(parameter), Str("Index was out of range. Must be non-negative and less than the size of the collection."));
}

void ThrowArgumentOutOfRange(const char* parameter, const char* message)
{
    Raise<System::ArgumentOutOfRangeException>(Str(parameter), Str(message));
}

void ThrowInvalidRange()
{
    Raise<System::ArgumentException>("Offset and length were out of bounds for the array or count is greater than the number of elements from index to the end of the source collection.");
}

void ThrowEmpty(const char* message)
{
    Raise<System::InvalidOperationException>(message);
}

void ThrowDuplicateKey()
{
    Raise<System::ArgumentException>("An item with the same key has already been added.");
}

void ThrowKeyNotFound()
{
    Raise<System::Collections::Generic::KeyNotFoundException>();
}

void ThrowNotComparable()
{
    Raise<System::InvalidOperationException>(Str("Failed to compare two elements in the array."),
        Ref<System::Exception>(New<System::ArgumentException>("At least one object must implement IComparable.")));
}

int32_t StringHash(const System::String* text) noexcept
{
    return const_cast<System::String*>(text)->GetHashCode();
}

int32_t CompareObjects(System::Object* a, System::Object* b)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    Class* klass = a->GetClass();
    if (klass == System::String::StaticClass() && b->GetClass() == klass)
        return System::String::Compare(Ref<System::String>(static_cast<System::String*>(a)), Ref<System::String>(static_cast<System::String*>(b)));
    if (klass->IsValueType() && b->GetClass() == klass)
    {
        const void* x = UnboxAddress(a);
        const void* y = UnboxAddress(b);
        switch (klass->GetElementType())
        {
            case ElementType::Boolean:
                return System::Boolean::CompareTo(*static_cast<const bool*>(x), *static_cast<const bool*>(y));
            case ElementType::Char:
                return DefaultCompare(*static_cast<const char16_t*>(x), *static_cast<const char16_t*>(y));
            case ElementType::I1:
                return DefaultCompare(*static_cast<const int8_t*>(x), *static_cast<const int8_t*>(y));
            case ElementType::U1:
                return DefaultCompare(*static_cast<const uint8_t*>(x), *static_cast<const uint8_t*>(y));
            case ElementType::I2:
                return DefaultCompare(*static_cast<const int16_t*>(x), *static_cast<const int16_t*>(y));
            case ElementType::U2:
                return DefaultCompare(*static_cast<const uint16_t*>(x), *static_cast<const uint16_t*>(y));
            case ElementType::I4:
                return DefaultCompare(*static_cast<const int32_t*>(x), *static_cast<const int32_t*>(y));
            case ElementType::U4:
                return DefaultCompare(*static_cast<const uint32_t*>(x), *static_cast<const uint32_t*>(y));
            case ElementType::I8:
                return DefaultCompare(*static_cast<const int64_t*>(x), *static_cast<const int64_t*>(y));
            case ElementType::U8:
                return DefaultCompare(*static_cast<const uint64_t*>(x), *static_cast<const uint64_t*>(y));
            case ElementType::R4:
                return System::Double::CompareTo(*static_cast<const float*>(x), *static_cast<const float*>(y));
            case ElementType::R8:
                return System::Double::CompareTo(*static_cast<const double*>(x), *static_cast<const double*>(y));
            default:
                break;
        }
        if (klass->IsEnum())
        {
            int64_t p = text::ReadEnumValue(klass, x);
            int64_t q = text::ReadEnumValue(klass, y);
            return p < q ? -1 : p > q ? 1 : 0;
        }
    }
    if (Ref<System::IComparable> comparable = As<System::IComparable>(Ref<System::Object>(a)); !comparable.IsNull())
        return comparable->CompareTo(Ref<System::Object>(b));
    ThrowNotComparable();
}
}

namespace System
{
bool StringComparer::Equals(managed::Ref<String> x, managed::Ref<String> y)
{
    return String::Equals(x, y, m_Comparison);
}

int32_t StringComparer::GetHashCode(managed::Ref<String> value)
{
    if (value.IsNull())
        managed::Raise<ArgumentNullException>("obj");
    if (m_Comparison == StringComparison::Ordinal || m_Comparison == StringComparison::CurrentCulture || m_Comparison == StringComparison::InvariantCulture)
        return value->GetHashCode();
    // Case-insensitive comparers hash the upper-case form.
    uint32_t hash = 2166136261u;
    for (char16_t c : value.Get()->View())
    {
        hash ^= managed::text::ToUpperInvariant(c);
        hash *= 16777619u;
    }
    return static_cast<int32_t>(hash);
}

int32_t StringComparer::Compare(const managed::Ref<String>& x, const managed::Ref<String>& y)
{
    return String::Compare(x, y, m_Comparison);
}

namespace StringComparerFile
{
managed::Ref<StringComparer> Make(StringComparison comparison)
{
    return managed::New<StringComparer>(comparison);
}
}

managed::Ref<StringComparer> StringComparer::get_Ordinal()
{
    static managed::Ref<StringComparer>* instance = new managed::Ref<StringComparer>(StringComparerFile::Make(StringComparison::Ordinal));
    return *instance;
}
managed::Ref<StringComparer> StringComparer::get_OrdinalIgnoreCase()
{
    static managed::Ref<StringComparer>* instance = new managed::Ref<StringComparer>(StringComparerFile::Make(StringComparison::OrdinalIgnoreCase));
    return *instance;
}
managed::Ref<StringComparer> StringComparer::get_InvariantCulture()
{
    static managed::Ref<StringComparer>* instance = new managed::Ref<StringComparer>(StringComparerFile::Make(StringComparison::InvariantCulture));
    return *instance;
}
managed::Ref<StringComparer> StringComparer::get_InvariantCultureIgnoreCase()
{
    static managed::Ref<StringComparer>* instance = new managed::Ref<StringComparer>(StringComparerFile::Make(StringComparison::InvariantCultureIgnoreCase));
    return *instance;
}
managed::Ref<StringComparer> StringComparer::get_CurrentCulture()
{
    static managed::Ref<StringComparer>* instance = new managed::Ref<StringComparer>(StringComparerFile::Make(StringComparison::CurrentCulture));
    return *instance;
}
managed::Ref<StringComparer> StringComparer::get_CurrentCultureIgnoreCase()
{
    static managed::Ref<StringComparer>* instance = new managed::Ref<StringComparer>(StringComparerFile::Make(StringComparison::CurrentCultureIgnoreCase));
    return *instance;
}
}

KELVO_REFLECT_IN(System::IComparable, managed::kCorlibName)
{
    KELVO_METHOD(CompareTo);
}

KELVO_REFLECT_IN(System::StringComparer, managed::kCorlibName)
{
}

KELVO_REFLECT_GENERIC_DEFINITION_IN("System.Collections.Generic", "List`1", 1, managed::kCorlibName)
KELVO_REFLECT_GENERIC_DEFINITION_IN("System.Collections.Generic", "Dictionary`2", 2, managed::kCorlibName)
KELVO_REFLECT_GENERIC_DEFINITION_IN("System.Collections.Generic", "KeyValuePair`2", 2, managed::kCorlibName)
KELVO_REFLECT_GENERIC_DEFINITION_IN("System.Collections.Generic", "HashSet`1", 1, managed::kCorlibName)
KELVO_REFLECT_GENERIC_DEFINITION_IN("System.Collections.Generic", "Queue`1", 1, managed::kCorlibName)
KELVO_REFLECT_GENERIC_DEFINITION_IN("System.Collections.Generic", "Stack`1", 1, managed::kCorlibName)
KELVO_REFLECT_GENERIC_DEFINITION_IN("System.Collections.Generic", "Comparer`1", 1, managed::kCorlibName)
KELVO_REFLECT_GENERIC_DEFINITION_IN("System.Collections.Generic", "EqualityComparer`1", 1, managed::kCorlibName)
KELVO_REFLECT_GENERIC_DEFINITION_IN("System", "Predicate`1", 1, managed::kCorlibName)
KELVO_REFLECT_GENERIC_DEFINITION_IN("System", "Comparison`1", 1, managed::kCorlibName)
KELVO_REFLECT_GENERIC_DEFINITION_IN("System", "Converter`2", 2, managed::kCorlibName)
