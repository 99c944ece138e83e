#include "Platform/ClassLibrary/NonGeneric.h"

#include "Platform/ScriptRuntime/Reflection.h"

namespace System::Collections
{
void ArrayList::Ctor()
{
    m_List = managed::New<Generic::List<managed::Ref<Object>>>();
}

int32_t ArrayList::Add(managed::Ref<Object> value)
{
    m_List->Add(value);
    return m_List->get_Count() - 1;
}

managed::Ref<IEnumerator> ArrayList::GetEnumerator()
{
    managed::Ref<CollectionEnumerator> enumerator = managed::New<CollectionEnumerator>();
    enumerator->m_Source = managed::Ref<Object>(this);
    enumerator->m_Version = m_List->GetVersion();
    return enumerator;
}

void Hashtable::Ctor()
{
    m_Table = managed::New<Generic::Dictionary<managed::Ref<Object>, managed::Ref<Object>>>();
}

managed::Ref<Object> Hashtable::get_Item(managed::Ref<Object> key)
{
    managed::Ref<Object> value;
    m_Table->TryGetValue(key, value);
    return value;
}

managed::Ref<IEnumerator> Hashtable::GetEnumerator()
{
    managed::Ref<CollectionEnumerator> enumerator = managed::New<CollectionEnumerator>();
    enumerator->m_Source = managed::Ref<Object>(this);
    enumerator->m_Version = m_Table->GetVersion();
    return enumerator;
}

bool CollectionEnumerator::MoveNext()
{
    if (managed::Ref<ArrayList> list = managed::As<ArrayList>(m_Source); !list.IsNull())
    {
        if (list->Items()->GetVersion() != m_Version)
            managed::collections::ThrowVersionChanged();
        if (m_Index + 1 >= list->get_Count())
        {
            m_Index = list->get_Count();
            m_Current = nullptr;
            return false;
        }
        m_Current = list->Items()->get_Item(++m_Index);
        return true;
    }
    managed::Ref<Hashtable> table = managed::Cast<Hashtable>(m_Source);
    if (table->Entries()->GetVersion() != m_Version)
        managed::collections::ThrowVersionChanged();
    int32_t index = 0;
    for (const auto& pair : table->Entries())
    {
        if (index++ == m_Index + 1)
        {
            ++m_Index;
            m_Current = pair.Key;
            return true;
        }
    }
    m_Current = nullptr;
    return false;
}

managed::Ref<Object> CollectionEnumerator::get_Current()
{
    if (m_Index < 0 || m_Current.IsNull())
        managed::Raise<InvalidOperationException>("Enumeration has either not started or has already finished.");
    return m_Current;
}

void CollectionEnumerator::Reset()
{
    m_Index = -1;
    m_Current = nullptr;
}
}

KELVO_REFLECT_IN(System::Collections::ICollection, managed::kCorlibName)
{
    KELVO_METHOD(get_Count);
}

KELVO_REFLECT_IN(System::Collections::IList, managed::kCorlibName)
{
    KELVO_METHOD(get_Item);
    KELVO_METHOD(set_Item);
    KELVO_METHOD(Add);
}

KELVO_REFLECT_IN(System::Collections::IDictionary, managed::kCorlibName)
{
    KELVO_METHOD(get_Item);
    KELVO_METHOD(set_Item);
    KELVO_METHOD(Add);
}

KELVO_REFLECT_IN(System::Collections::ArrayList, managed::kCorlibName)
{
    KELVO_FIELD(m_List).Private();
    c.Interface<System::Collections::IList>();
    c.Interface<System::Collections::ICollection>();
    c.Interface<System::Collections::IEnumerable>();
    c.Serializable();
}

KELVO_REFLECT_IN(System::Collections::Hashtable, managed::kCorlibName)
{
    KELVO_FIELD(m_Table).Private();
    c.Interface<System::Collections::IDictionary>();
    c.Interface<System::Collections::ICollection>();
    c.Interface<System::Collections::IEnumerable>();
    c.Serializable();
}

KELVO_REFLECT_IN(System::Collections::CollectionEnumerator, managed::kCorlibName)
{
    KELVO_FIELD(m_Source).Private();
    KELVO_FIELD(m_Current).Private();
    c.Interface<System::Collections::IEnumerator>();
}
