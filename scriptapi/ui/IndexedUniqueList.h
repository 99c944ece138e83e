#pragma once
// KelvoEngine.UI.IndexedUniqueList: a list of distinct elements with an element-to-position
// map, for constant-time membership tests, position lookups and removal. Removal swaps the
// last element into the freed position, so element order is not kept. Invariant: every
// element of the list occurs once and maps to its position; nothing else is in the map.
// Main thread only.

#include <cstdint>
#include "Platform/ClassLibrary/Delegates.h"
#include "Platform/ClassLibrary/Dictionary.h"
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine::UI
{
template<class T>
class IndexedUniqueList : public System::Object
{
    KELVO_GENERIC_CLASS(IndexedUniqueList, System::Object, "KelvoEngine.UI", "IndexedUniqueList`1")

public:
    void Ctor()
    {
        m_List = managed::New<System::Collections::Generic::List<T>>();
        m_Dictionary = managed::New<System::Collections::Generic::Dictionary<T, int32_t>>();
    }

    // No membership test: a present item makes the map raise its duplicate-key exception,
    // before the list has changed.
    void Add(const T& item)
    {
        m_Dictionary->Add(item, m_List->get_Count());
        m_List->Add(item);
    }
    bool AddUnique(const T& item)
    {
        if (m_Dictionary->ContainsKey(item))
            return false;
        m_List->Add(item);
        m_Dictionary->Add(item, m_List->get_Count() - 1);
        return true;
    }
    bool Remove(const T& item)
    {
        int32_t index = -1;
        if (!m_Dictionary->TryGetValue(item, index))
            return false;
        RemoveAt(index);
        return true;
    }
    // The last element moves into the position.
    void RemoveAt(int32_t index)
    {
        const T item = m_List->get_Item(index);
        m_Dictionary->Remove(item);
        const int32_t last = m_List->get_Count() - 1;
        if (index == last)
        {
            m_List->RemoveAt(index);
            return;
        }
        const T moved = m_List->get_Item(last);
        m_List->set_Item(index, moved);
        m_Dictionary->set_Item(moved, index);
        m_List->RemoveAt(last);
    }
    bool Contains(const T& item) { return m_Dictionary->ContainsKey(item); }
    int32_t IndexOf(const T& item)
    {
        int32_t index = -1;
        return m_Dictionary->TryGetValue(item, index) ? index : -1;
    }
    T get_Item(int32_t index) { return m_List->get_Item(index); }
    // A value mapped elsewhere makes the map raise its duplicate-key exception, before the list
    // or the map has changed.
    void set_Item(int32_t index, const T& value)
    {
        const T old = m_List->get_Item(index);
        int32_t mapped = -1;
        if (m_Dictionary->TryGetValue(value, mapped) && mapped != index)
            m_Dictionary->Add(value, index);
        m_Dictionary->Remove(old);
        m_List->set_Item(index, value);
        m_Dictionary->Add(value, index);
    }
    // Positions follow the removal order: refused.
    void Insert(int32_t, const T&)
    {
        managed::Raise<System::NotSupportedException>("Random access insertion is not supported: positions change on removal.");
    }
    // Both the generic and the plain form.
    managed::Ref<System::Collections::IEnumerator> GetEnumerator() { managed::Raise<System::NotImplementedException>(); }
    void Clear()
    {
        m_List->Clear();
        m_Dictionary->Clear();
    }
    void CopyTo(const managed::Ref<managed::Array<T>>& array, int32_t arrayIndex) { m_List->CopyTo(array, arrayIndex); }
    int32_t get_Count() { return m_List->get_Count(); }
    bool get_IsReadOnly() { return false; }
    // Each accepted element is removed and the element moved into its place is tested next;
    // the predicate is read only when the list is not empty.
    void RemoveAll(const managed::Ref<System::Predicate<T>>& match)
    {
        int32_t i = 0;
        while (i < m_List->get_Count())
        {
            const T item = m_List->get_Item(i);
            if (match->Invoke(item))
                Remove(item);
            else
                ++i;
        }
    }
    // Sorts, then maps every element to its new position.
    void Sort(const managed::Ref<System::Comparison<T>>& sortLayoutFunction)
    {
        m_List->Sort(sortLayoutFunction);
        for (int32_t i = 0; i < m_List->get_Count(); ++i)
            m_Dictionary->set_Item(m_List->get_Item(i), i);
    }

    managed::Ref<System::Collections::Generic::List<T>> m_List;
    managed::Ref<System::Collections::Generic::Dictionary<T, int32_t>> m_Dictionary;
};

template<class T>
void IndexedUniqueList<T>::Reflect(managed::ClassBuilder<IndexedUniqueList>& c)
{
    KELVO_FIELD(m_List).Private();
    KELVO_FIELD(m_Dictionary).Private();
}
}
