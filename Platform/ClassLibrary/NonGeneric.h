#pragma once
// The non-generic collections: System.Collections.ArrayList and Hashtable, with the
// interfaces ICollection, IList and IDictionary. Values are objects (numbers are boxed).
// ArrayList follows List<T>; Hashtable keeps the dictionary's insertion order (with slot
// reuse), compares keys with their Equals and GetHashCode, and its indexer answers null for a
// missing key.

#include "Platform/ClassLibrary/Dictionary.h"
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/Coroutine.h"

namespace System::Collections
{
class ICollection : public IEnumerable
{
    KELVO_INTERFACE(ICollection)
public:
    virtual int32_t get_Count() = 0;
};

class IList : public ICollection
{
    KELVO_INTERFACE(IList)
public:
    virtual managed::Ref<Object> get_Item(int32_t index) = 0;
    virtual void set_Item(int32_t index, managed::Ref<Object> value) = 0;
    virtual int32_t Add(managed::Ref<Object> value) = 0;
    virtual bool Contains(managed::Ref<Object> value) = 0;
    virtual void Clear() = 0;
    virtual int32_t IndexOf(managed::Ref<Object> value) = 0;
    virtual void Insert(int32_t index, managed::Ref<Object> value) = 0;
    virtual void Remove(managed::Ref<Object> value) = 0;
    virtual void RemoveAt(int32_t index) = 0;
};

class IDictionary : public ICollection
{
    KELVO_INTERFACE(IDictionary)
public:
    virtual managed::Ref<Object> get_Item(managed::Ref<Object> key) = 0;
    virtual void set_Item(managed::Ref<Object> key, managed::Ref<Object> value) = 0;
    virtual void Add(managed::Ref<Object> key, managed::Ref<Object> value) = 0;
    virtual bool Contains(managed::Ref<Object> key) = 0;
    virtual void Remove(managed::Ref<Object> key) = 0;
    virtual void Clear() = 0;
};

class ArrayList : public Object, public IList
{
    KELVO_CLASS(ArrayList, Object)

public:
    ArrayList() = default;
    void Ctor();

    int32_t get_Count() override { return m_List->get_Count(); }
    managed::Ref<Object> get_Item(int32_t index) override { return m_List->get_Item(index); }
    void set_Item(int32_t index, managed::Ref<Object> value) override { m_List->set_Item(index, value); }
    int32_t Add(managed::Ref<Object> value) override;
    bool Contains(managed::Ref<Object> value) override { return m_List->Contains(value); }
    void Clear() override { m_List->Clear(); }
    int32_t IndexOf(managed::Ref<Object> value) override { return m_List->IndexOf(value); }
    void Insert(int32_t index, managed::Ref<Object> value) override { m_List->Insert(index, value); }
    void Remove(managed::Ref<Object> value) override { m_List->Remove(value); }
    void RemoveAt(int32_t index) override { m_List->RemoveAt(index); }
    managed::Ref<IEnumerator> GetEnumerator() override;
    // Boxed numbers and strings by value, other objects through IComparable.
    void Sort() { m_List->Sort(); }
    void Reverse() { m_List->Reverse(); }
    managed::Ref<managed::Array<managed::Ref<Object>>> ToArray() { return m_List->ToArray(); }
    const managed::Ref<Generic::List<managed::Ref<Object>>>& Items() { return m_List; }

    managed::Ref<Generic::List<managed::Ref<Object>>> m_List;
};

class Hashtable : public Object, public IDictionary
{
    KELVO_CLASS(Hashtable, Object)

public:
    Hashtable() = default;
    void Ctor();

    int32_t get_Count() override { return m_Table->get_Count(); }
    managed::Ref<Object> get_Item(managed::Ref<Object> key) override;
    void set_Item(managed::Ref<Object> key, managed::Ref<Object> value) override { m_Table->set_Item(key, value); }
    void Add(managed::Ref<Object> key, managed::Ref<Object> value) override { m_Table->Add(key, value); }
    bool Contains(managed::Ref<Object> key) override { return m_Table->ContainsKey(key); }
    bool ContainsKey(managed::Ref<Object> key) { return m_Table->ContainsKey(key); }
    bool ContainsValue(managed::Ref<Object> value) { return m_Table->ContainsValue(value); }
    void Remove(managed::Ref<Object> key) override { m_Table->Remove(key); }
    void Clear() override { m_Table->Clear(); }
    managed::Ref<IEnumerator> GetEnumerator() override;
    const managed::Ref<Generic::Dictionary<managed::Ref<Object>, managed::Ref<Object>>>& Entries() { return m_Table; }

    managed::Ref<Generic::Dictionary<managed::Ref<Object>, managed::Ref<Object>>> m_Table;
};

// The enumerator of ArrayList (the values) and Hashtable (DictionaryEntry boxes are left out:
// it yields the keys).
class CollectionEnumerator final : public Object, public IEnumerator
{
    KELVO_CLASS(CollectionEnumerator, Object)

public:
    bool MoveNext() override;
    managed::Ref<Object> get_Current() override;
    void Reset() override;

    managed::Ref<Object> m_Source;
    int32_t m_Index = -1;
    int32_t m_Version = 0;
    managed::Ref<Object> m_Current;
};
}
