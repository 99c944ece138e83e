#include "Platform/ScriptRuntime/Array.h"

#include <cstring>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace System
{
// The array class at +16, the length at +24, the elements from +32.
struct ArrayAccess
{
    KELVO_ASSERT_FIELD_OFFSET(Array, m_ArrayClass, 16);
    KELVO_ASSERT_FIELD_OFFSET(Array, m_Length, 24);
};

managed::Class* Array::GetElementClass() const noexcept
{
    return m_ArrayClass->GetElementClass();
}

int32_t Array::GetElementSize() const noexcept
{
    return m_ArrayClass->GetElementClass()->GetStorageSize();
}

bool Array::HoldsReferences() const noexcept
{
    return !m_ArrayClass->GetElementClass()->IsValueType();
}

managed::Ref<Object> Array::GetReference(int32_t index) const
{
    if (!HoldsReferences())
        managed::Raise<ArgumentException>("not an array of references");
    if (static_cast<uint64_t>(static_cast<uint32_t>(index)) >= static_cast<uint64_t>(m_Length))
        managed::detail::ThrowIndexOutOfRange();
    return static_cast<const managed::Ref<Object>*>(GetElements())[index];
}

void Array::SetReference(int32_t index, const managed::Ref<Object>& value)
{
    if (!HoldsReferences())
        managed::Raise<ArgumentException>("not an array of references");
    if (static_cast<uint64_t>(static_cast<uint32_t>(index)) >= static_cast<uint64_t>(m_Length))
        managed::detail::ThrowIndexOutOfRange();
    if (!value.IsNull() && !managed::detail::CanStoreInArray(this, value.GetObject()))
        managed::detail::ThrowArrayTypeMismatch();
    static_cast<managed::Ref<Object>*>(GetElements())[index] = value;
}

managed::Ref<Array> Array::CreateInstance(managed::Class* elementClass, int32_t length)
{
    if (elementClass == nullptr)
        managed::Raise<ArgumentNullException>("elementType");
    if (length < 0)
        managed::Raise<OverflowException>();
    if (elementClass == managed::GetVoidClass())
        managed::Raise<NotSupportedException>("arrays of System.Void");
    managed::Class* arrayClass = elementClass->GetArrayClass();
    size_t elementSize = static_cast<size_t>(elementClass->GetStorageSize());
    if (elementSize != 0 && static_cast<size_t>(length) > (size_t(1) << 40) / elementSize)
        managed::Raise<OutOfMemoryException>();
    size_t size = kElementsOffset + static_cast<size_t>(length) * elementSize;
    void* memory = managed::detail::AllocateObjectMemory(arrayClass, size, 16);
    Array* array = ::new (memory) Array();
    array->m_ArrayClass = arrayClass;
    array->m_Length = length;
    managed::detail::CompleteObject(array, arrayClass, size);
    return managed::Ref<Array>::Adopt(array);
}

Array::~Array()
{
    if (m_ArrayClass == nullptr || m_Length == 0)
        return;
    managed::Class* element = m_ArrayClass->GetElementClass();
    if (!element->IsValueType())
    {
        managed::Ref<Object>* items = static_cast<managed::Ref<Object>*>(GetElements());
        for (intptr_t i = 0; i < m_Length; ++i)
            items[i].Reset();
    }
    else if (element->GetOperations().destroyValue != nullptr)
    {
        size_t size = static_cast<size_t>(element->GetStorageSize());
        char* items = static_cast<char*>(GetElements());
        for (intptr_t i = 0; i < m_Length; ++i)
            element->GetOperations().destroyValue(items + static_cast<size_t>(i) * size);
    }
}
}

namespace managed
{
bool detail::CanStoreInArray(const System::Array* array, const System::Object* value) noexcept
{
    Class* element = array->GetElementClass();
    return value->GetClass()->IsSubclassOf(element, true);
}
}

KELVO_REFLECT_IN(System::Array, managed::kCorlibName)
{
    KELVO_METHOD(get_Length);
    c.Abstract();
}
