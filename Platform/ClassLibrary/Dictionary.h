#pragma once
// System.Collections.Generic.Dictionary<TKey, TValue>, KeyValuePair<TKey, TValue> and
// HashSet<T>.
//
// Entries live in one array in the order they were added; a removed entry's slot goes on a
// free list and the next add reuses the most recently freed slot, so enumeration shows the
// insertion order with such reuse, as the managed dictionary does. Add with a present key
// raises ArgumentException, the indexer with a missing key KeyNotFoundException; every change
// bumps the version and enumeration raises InvalidOperationException after one.
//
//     Ref<Dictionary<int32_t, Ref<Player>>> byId = New<Dictionary<int32_t, Ref<Player>>>();
//     byId->Add(7, p);
//     Ref<Player> found;
//     if (byId->TryGetValue(7, found)) ...
//     for (const auto& pair : byId) use(pair.Key, pair.Value);

#include <vector>
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/Collector.h"

namespace System::Collections::Generic
{
template<class TKey, class TValue>
struct KeyValuePair
{
    using ThisClass = KeyValuePair;
    friend class managed::ClassBuilder<KeyValuePair>;
    static managed::Class* StaticClass();
    static void Reflect(managed::ClassBuilder<KeyValuePair>& c)
    {
        c.Field("key", &KeyValuePair::Key).Private();
        c.Field("value", &KeyValuePair::Value).Private();
    }

    TKey Key{};
    TValue Value{};

    const TKey& get_Key() const noexcept { return Key; }
    const TValue& get_Value() const noexcept { return Value; }
    // "[key, value]"
    managed::Ref<String> ToString() const
    {
        using namespace managed::literals;
        return String::Format(u"[{0}, {1}]"_s, Key, Value);
    }
};
}

namespace managed::collections
{
// A value type instance of a generic struct ("KeyValuePair`2").
template<class T>
Class* CreateGenericValueClass(const char* nameSpace, const char* name)
{
    Class* definition = ::managed::detail::FindGenericDefinition(nameSpace, name);
    const char* imageName = definition != nullptr && definition->GetImage() != nullptr ? definition->GetImage()->GetName() : kCorlibName;
    Class* klass = ClassBuilderBase::BeginClass(ClassKind::ValueType, name, imageName, nullptr, nameSpace, nullptr, static_cast<int32_t>(sizeof(T)),
        static_cast<int32_t>(alignof(T)));
    ClassBuilder<T> builder(klass);
    builder.SetGeneric(definition, ::managed::detail::TemplateArguments<T>::Get());
    T::Reflect(builder);
    builder.Complete();
    ClassBuilderBase::FinishClass(klass);
    return klass;
}

struct NoValue
{
};

// The hash table under Dictionary and HashSet: entries in insertion order with a free list,
// chained through `next`; buckets hold an entry index plus one (0 is empty).
template<class TKey, class TValue>
class HashCore
{
public:
    struct Entry
    {
        int32_t hashCode = -1; // -1: a free slot
        int32_t next = -1;
        TKey key{};
        TValue value{};
    };

    using Comparer = System::Collections::Generic::EqualityComparer<TKey>;

    int32_t Count() const noexcept { return m_Count - m_FreeCount; }
    int32_t Capacity() const noexcept { return static_cast<int32_t>(m_Entries.size()); }

    int32_t Hash(const TKey& key) const
    {
        int32_t hash = m_Comparer.IsNull() ? DefaultHash(key) : m_Comparer.Get()->GetHashCode(key);
        return hash & 0x7FFFFFFF;
    }
    bool KeyEquals(const TKey& a, const TKey& b) const
    {
        return m_Comparer.IsNull() ? DefaultEquals(a, b) : m_Comparer.Get()->Equals(a, b);
    }
    uint32_t Bucket(int32_t hash) const noexcept
    {
        // Fibonacci hashing spreads keys that differ only in high bits.
        return (static_cast<uint32_t>(hash) * 2654435769u) >> m_Shift;
    }

    int32_t Find(const TKey& key) const
    {
        if (m_Buckets.empty())
            return -1;
        int32_t hash = Hash(key);
        for (int32_t i = m_Buckets[Bucket(hash)] - 1; i >= 0; i = m_Entries[static_cast<size_t>(i)].next)
        {
            const Entry& entry = m_Entries[static_cast<size_t>(i)];
            if (entry.hashCode == hash && KeyEquals(entry.key, key))
                return i;
        }
        return -1;
    }

    // Returns the entry index and whether it was added; an existing key is left alone.
    int32_t Insert(const TKey& key, bool& added)
    {
        if (m_Buckets.empty())
            Resize(4);
        int32_t hash = Hash(key);
        for (int32_t i = m_Buckets[Bucket(hash)] - 1; i >= 0; i = m_Entries[static_cast<size_t>(i)].next)
        {
            Entry& entry = m_Entries[static_cast<size_t>(i)];
            if (entry.hashCode == hash && KeyEquals(entry.key, key))
            {
                added = false;
                return i;
            }
        }
        int32_t index;
        if (m_FreeCount > 0)
        {
            index = m_FreeList;
            m_FreeList = m_Entries[static_cast<size_t>(index)].next;
            m_FreeCount--;
        }
        else
        {
            if (m_Count == Capacity())
                Resize(Capacity() * 2);
            index = m_Count++;
        }
        uint32_t bucket = Bucket(hash);
        Entry& entry = m_Entries[static_cast<size_t>(index)];
        entry.hashCode = hash;
        entry.next = m_Buckets[bucket] - 1;
        entry.key = key;
        m_Buckets[bucket] = index + 1;
        added = true;
        return index;
    }

    // Removes the key's entry; returns its index or -1. The caller reads the value first.
    bool Remove(const TKey& key, TValue* removedValue, bool resetWhenEmpty)
    {
        if (m_Buckets.empty())
            return false;
        int32_t hash = Hash(key);
        uint32_t bucket = Bucket(hash);
        int32_t last = -1;
        for (int32_t i = m_Buckets[bucket] - 1; i >= 0; last = i, i = m_Entries[static_cast<size_t>(i)].next)
        {
            Entry& entry = m_Entries[static_cast<size_t>(i)];
            if (entry.hashCode == hash && KeyEquals(entry.key, key))
            {
                if (last < 0)
                    m_Buckets[bucket] = entry.next + 1;
                else
                    m_Entries[static_cast<size_t>(last)].next = entry.next;
                if (removedValue != nullptr)
                    *removedValue = std::move(entry.value);
                entry.hashCode = -1;
                entry.next = m_FreeList;
                entry.key = TKey();
                entry.value = TValue();
                m_FreeList = i;
                m_FreeCount++;
                if (resetWhenEmpty && Count() == 0)
                    Clear();
                return true;
            }
        }
        return false;
    }

    void Clear()
    {
        for (int32_t& bucket : m_Buckets)
            bucket = 0;
        for (int32_t i = 0; i < m_Count; ++i)
            m_Entries[static_cast<size_t>(i)] = Entry();
        m_Count = 0;
        m_FreeList = -1;
        m_FreeCount = 0;
    }

    void Reserve(int32_t capacity)
    {
        if (capacity > Capacity())
            Resize(capacity);
    }

    Entry* Entries() noexcept { return m_Entries.data(); }
    const Entry* Entries() const noexcept { return m_Entries.data(); }
    // Entries 0 .. End() - 1 may be in use (free slots have hashCode -1).
    int32_t End() const noexcept { return m_Count; }

    template<class V>
    void Visit(V& visitor) const
    {
        for (int32_t i = 0; i < m_Count; ++i)
        {
            const Entry& entry = m_Entries[static_cast<size_t>(i)];
            if (entry.hashCode >= 0)
            {
                visitor.VisitValue(entry.key);
                visitor.VisitValue(entry.value);
            }
        }
    }
    void ClearAll()
    {
        std::vector<Entry> entries;
        entries.swap(m_Entries);
        m_Buckets.clear();
        m_Count = 0;
        m_FreeList = -1;
        m_FreeCount = 0;
        m_Shift = 32;
    }

    managed::Ref<Comparer> m_Comparer;

private:
    void Resize(int32_t capacity)
    {
        if (capacity < 4)
            capacity = 4;
        m_Entries.resize(static_cast<size_t>(capacity));
        int32_t bits = 2;
        while ((1 << bits) < capacity)
            ++bits;
        m_Shift = 32 - bits;
        m_Buckets.assign(static_cast<size_t>(1) << bits, 0);
        // Entries keep their places: only the chains are rebuilt.
        for (int32_t i = 0; i < m_Count; ++i)
        {
            Entry& entry = m_Entries[static_cast<size_t>(i)];
            if (entry.hashCode >= 0)
            {
                uint32_t bucket = Bucket(entry.hashCode);
                entry.next = m_Buckets[bucket] - 1;
                m_Buckets[bucket] = i + 1;
            }
        }
    }

    std::vector<int32_t> m_Buckets;
    std::vector<Entry> m_Entries;
    int32_t m_Count = 0;
    int32_t m_FreeList = -1;
    int32_t m_FreeCount = 0;
    int32_t m_Shift = 32;
};
}

namespace System::Collections::Generic
{
template<class TKey, class TValue>
class Dictionary : public Object
{
    KELVO_GENERIC_CLASS(Dictionary, Object, "System.Collections.Generic", "Dictionary`2")

public:
    using Pair = KeyValuePair<TKey, TValue>;
    using Core = managed::collections::HashCore<TKey, TValue>;

    Dictionary() = default;
    explicit Dictionary(int32_t capacity)
    {
        if (capacity < 0)
            managed::collections::ThrowArgumentOutOfRange("capacity", "Non-negative number required.");
        m_Core.Reserve(capacity);
    }
    explicit Dictionary(const managed::Ref<EqualityComparer<TKey>>& comparer) { m_Core.m_Comparer = comparer; }
    Dictionary(int32_t capacity, const managed::Ref<EqualityComparer<TKey>>& comparer) : Dictionary(capacity) { m_Core.m_Comparer = comparer; }

    int32_t get_Count() const noexcept { return m_Core.Count(); }
    managed::Ref<EqualityComparer<TKey>> get_Comparer() const
    {
        return m_Core.m_Comparer.IsNull() ? EqualityComparer<TKey>::get_Default() : m_Core.m_Comparer;
    }

    TValue get_Item(const TKey& key) const
    {
        CheckKey(key);
        int32_t index = m_Core.Find(key);
        if (index < 0)
            managed::collections::ThrowKeyNotFound();
        return m_Core.Entries()[index].value;
    }
    void set_Item(const TKey& key, const TValue& value)
    {
        CheckKey(key);
        bool added;
        int32_t index = m_Core.Insert(key, added);
        m_Core.Entries()[index].value = value;
        m_Version++;
    }
    void Add(const TKey& key, const TValue& value)
    {
        CheckKey(key);
        bool added;
        int32_t index = m_Core.Insert(key, added);
        if (!added)
            managed::collections::ThrowDuplicateKey();
        m_Core.Entries()[index].value = value;
        m_Version++;
    }
    // Adds unless the key is present; true when added.
    bool TryAdd(const TKey& key, const TValue& value)
    {
        CheckKey(key);
        bool added;
        int32_t index = m_Core.Insert(key, added);
        if (!added)
            return false;
        m_Core.Entries()[index].value = value;
        m_Version++;
        return true;
    }
    bool TryGetValue(const TKey& key, TValue& value) const
    {
        CheckKey(key);
        int32_t index = m_Core.Find(key);
        if (index < 0)
        {
            value = TValue();
            return false;
        }
        value = m_Core.Entries()[index].value;
        return true;
    }
    bool ContainsKey(const TKey& key) const
    {
        CheckKey(key);
        return m_Core.Find(key) >= 0;
    }
    bool ContainsValue(const TValue& value) const
    {
        const auto* entries = m_Core.Entries();
        for (int32_t i = 0; i < m_Core.End(); ++i)
            if (entries[i].hashCode >= 0 && managed::collections::DefaultEquals(entries[i].value, value))
                return true;
        return false;
    }
    bool Remove(const TKey& key)
    {
        CheckKey(key);
        if (!m_Core.Remove(key, nullptr, false))
            return false;
        m_Version++;
        return true;
    }
    bool Remove(const TKey& key, TValue& value)
    {
        CheckKey(key);
        if (!m_Core.Remove(key, &value, false))
        {
            value = TValue();
            return false;
        }
        m_Version++;
        return true;
    }
    void Clear()
    {
        if (m_Core.End() > 0)
        {
            m_Core.Clear();
            m_Version++;
        }
    }

    // Range-for over the pairs in enumeration order (InvalidOperationException after a change).
    class Iterator
    {
    public:
        Iterator(const Dictionary* owner) : m_Keep(const_cast<Dictionary*>(owner)), m_Owner(owner), m_Version(owner->m_Version) { Skip(); }
        Pair operator*() const
        {
            const auto& entry = m_Owner->m_Core.Entries()[m_Index];
            return Pair{entry.key, entry.value};
        }
        Iterator& operator++()
        {
            ++m_Index;
            Skip();
            return *this;
        }
        bool operator!=(const Iterator&) const
        {
            if (m_Version != m_Owner->m_Version)
                managed::collections::ThrowVersionChanged();
            return m_Index < m_Owner->m_Core.End();
        }

    protected:
        void Skip()
        {
            while (m_Index < m_Owner->m_Core.End() && m_Owner->m_Core.Entries()[m_Index].hashCode < 0)
                ++m_Index;
        }
        managed::Ref<Dictionary> m_Keep;
        const Dictionary* m_Owner;
        int32_t m_Version;
        int32_t m_Index = 0;
    };
    Iterator begin() const { return Iterator(this); }
    Iterator end() const { return Iterator(this); }

    // The live key and value collections.
    template<bool Keys>
    class Collection
    {
    public:
        explicit Collection(const Dictionary* owner) : m_Owner(const_cast<Dictionary*>(owner)) {}
        int32_t get_Count() const { return m_Owner->get_Count(); }
        class Iterator : public Dictionary::Iterator
        {
        public:
            using Dictionary::Iterator::Iterator;
            auto operator*() const
            {
                const auto& entry = this->m_Owner->m_Core.Entries()[this->m_Index];
                if constexpr (Keys)
                    return entry.key;
                else
                    return entry.value;
            }
        };
        Iterator begin() const { return Iterator(m_Owner.Get()); }
        Iterator end() const { return Iterator(m_Owner.Get()); }

    private:
        managed::Ref<Dictionary> m_Owner;
    };
    Collection<true> get_Keys() const { return Collection<true>(this); }
    Collection<false> get_Values() const { return Collection<false>(this); }

    int32_t GetVersion() const noexcept { return m_Version; }
    void VisitHiddenReferences(managed::ReferenceVisitor& visitor) override { m_Core.Visit(visitor); }
    void ClearHiddenReferences() override { m_Core.ClearAll(); }

private:
    friend class Iterator;
    static void CheckKey(const TKey& key)
    {
        if constexpr (managed::detail::IsRef<TKey>::value)
            if (key.IsNull())
                managed::Raise<ArgumentNullException>("key");
    }

    Core m_Core;
    int32_t m_Version = 0;
};

template<class TKey, class TValue>
void Dictionary<TKey, TValue>::Reflect(managed::ClassBuilder<Dictionary>& c)
{
    if constexpr (managed::collections::kMayHoldReferences<TKey> || managed::collections::kMayHoldReferences<TValue>)
        c.HiddenReferences();
    KELVO_METHOD(get_Count);
    KELVO_METHOD(Clear);
}

template<class TKey, class TValue>
typename Dictionary<TKey, TValue>::Iterator begin(const managed::Ref<Dictionary<TKey, TValue>>& dictionary)
{
    return (*dictionary).begin();
}
template<class TKey, class TValue>
typename Dictionary<TKey, TValue>::Iterator end(const managed::Ref<Dictionary<TKey, TValue>>& dictionary)
{
    return (*dictionary).end();
}

template<class TKey, class TValue>
managed::Class* KeyValuePair<TKey, TValue>::StaticClass()
{
    static managed::Class* const klass = managed::collections::CreateGenericValueClass<KeyValuePair>("System.Collections.Generic", "KeyValuePair`2");
    return klass;
}

// HashSet<T>: the same table without values. Removing the last element starts the slot
// order afresh, as the managed set does.
template<class T>
class HashSet : public Object
{
    KELVO_GENERIC_CLASS(HashSet, Object, "System.Collections.Generic", "HashSet`1")

public:
    using Core = managed::collections::HashCore<T, managed::collections::NoValue>;

    HashSet() = default;
    explicit HashSet(const managed::Ref<EqualityComparer<T>>& comparer) { m_Core.m_Comparer = comparer; }

    int32_t get_Count() const noexcept { return m_Core.Count(); }
    bool Add(const T& item)
    {
        bool added;
        m_Core.Insert(item, added);
        if (added)
            m_Version++;
        return added;
    }
    bool Remove(const T& item)
    {
        if (!m_Core.Remove(item, nullptr, true))
            return false;
        m_Version++;
        return true;
    }
    bool Contains(const T& item) const { return m_Core.Find(item) >= 0; }
    void Clear()
    {
        if (m_Core.End() > 0)
        {
            m_Core.Clear();
            m_Version++;
        }
    }
    template<class F>
    int32_t RemoveWhere(F&& match)
    {
        managed::detail::CheckCallable(match, "match");
        int32_t removed = 0;
        for (int32_t i = 0; i < m_Core.End(); ++i)
        {
            auto& entry = m_Core.Entries()[i];
            if (entry.hashCode < 0)
                continue;
            T value = entry.key;
            if (managed::detail::InvokeCallable(match, value) && Remove(value))
                ++removed;
        }
        return removed;
    }
    template<class C>
    void UnionWith(const managed::Ref<C>& other)
    {
        CheckOther(other);
        for (const auto& item : *other.Get())
            Add(item);
    }
    template<class C>
    void ExceptWith(const managed::Ref<C>& other)
    {
        CheckOther(other);
        for (const auto& item : *other.Get())
            Remove(item);
    }
    template<class C>
    void IntersectWith(const managed::Ref<C>& other)
    {
        CheckOther(other);
        managed::Ref<HashSet<T>> keep = managed::New<HashSet<T>>(m_Core.m_Comparer);
        for (const auto& item : *other.Get())
            if (Contains(item))
                keep->Add(item);
        RemoveWhere([&keep](const T& item) { return !keep->Contains(item); });
    }
    template<class C>
    bool SetEquals(const managed::Ref<C>& other) const
    {
        CheckOther(other);
        managed::Ref<HashSet<T>> seen = managed::New<HashSet<T>>(m_Core.m_Comparer);
        for (const auto& item : *other.Get())
        {
            if (!Contains(item))
                return false;
            seen->Add(item);
        }
        return seen->get_Count() == get_Count();
    }

    class Iterator
    {
    public:
        Iterator(const HashSet* owner) : m_Keep(const_cast<HashSet*>(owner)), m_Owner(owner), m_Version(owner->m_Version) { Skip(); }
        T operator*() const { return m_Owner->m_Core.Entries()[m_Index].key; }
        Iterator& operator++()
        {
            ++m_Index;
            Skip();
            return *this;
        }
        bool operator!=(const Iterator&) const
        {
            if (m_Version != m_Owner->m_Version)
                managed::collections::ThrowVersionChanged();
            return m_Index < m_Owner->m_Core.End();
        }

    private:
        void Skip()
        {
            while (m_Index < m_Owner->m_Core.End() && m_Owner->m_Core.Entries()[m_Index].hashCode < 0)
                ++m_Index;
        }
        managed::Ref<HashSet> m_Keep;
        const HashSet* m_Owner;
        int32_t m_Version;
        int32_t m_Index = 0;
    };
    Iterator begin() const { return Iterator(this); }
    Iterator end() const { return Iterator(this); }

    managed::Ref<managed::Array<T>> ToArray() const
    {
        managed::Ref<managed::Array<T>> result = managed::NewArray<T>(get_Count());
        int32_t index = 0;
        for (int32_t i = 0; i < m_Core.End(); ++i)
            if (m_Core.Entries()[i].hashCode >= 0)
                result.Get()->Data()[index++] = m_Core.Entries()[i].key;
        return result;
    }

    void VisitHiddenReferences(managed::ReferenceVisitor& visitor) override { m_Core.Visit(visitor); }
    void ClearHiddenReferences() override { m_Core.ClearAll(); }

private:
    template<class C>
    static void CheckOther(const managed::Ref<C>& other)
    {
        if (other.IsNull())
            managed::Raise<ArgumentNullException>("other");
    }

    Core m_Core;
    int32_t m_Version = 0;
};

template<class T>
void HashSet<T>::Reflect(managed::ClassBuilder<HashSet>& c)
{
    if constexpr (managed::collections::kMayHoldReferences<T>)
        c.HiddenReferences();
    KELVO_METHOD(get_Count);
}

template<class T>
typename HashSet<T>::Iterator begin(const managed::Ref<HashSet<T>>& set)
{
    return (*set).begin();
}
template<class T>
typename HashSet<T>::Iterator end(const managed::Ref<HashSet<T>>& set)
{
    return (*set).end();
}
}
