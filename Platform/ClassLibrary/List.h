#pragma once
// System.Collections.Generic.List<T> with the managed layout: the item array at +16, the
// size at +24 and the version at +28 (the engine's serializer reads them). The capacity grows
// 4, 8, 16, ...; every change bumps the version, and enumeration raises
// InvalidOperationException when the list changed under it.
//
//     Ref<List<Ref<Player>>> players = New<List<Ref<Player>>>();
//     players->Add(p);
//     for (const Ref<Player>& each : players) ...          // iterate the reference itself
//     players->Sort([](const Ref<Player>& a, const Ref<Player>& b) { return a->number - b->number; });
//     Ref<Player> fast = players->Find([](const Ref<Player>& p) { return p->speed > 9; });
//
// Predicates, actions and comparisons are delegates (Predicate<T>, Action<T>, Comparison<T>)
// or any C++ callable.

#include <cstring>
#include <initializer_list>
#include <type_traits>
#include "Platform/ClassLibrary/Comparers.h"
#include "Platform/ClassLibrary/Delegates.h"
#include "Platform/ClassLibrary/Sort.h"
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace managed::collections
{
[[noreturn]] void ThrowVersionChanged();
[[noreturn]] void ThrowIndexOutOfRange(const char* parameter);
[[noreturn]] void ThrowArgumentOutOfRange(const char* parameter, const char* message);
[[noreturn]] void ThrowInvalidRange();
[[noreturn]] void ThrowEmpty(const char* message);
[[noreturn]] void ThrowDuplicateKey();
[[noreturn]] void ThrowKeyNotFound();
[[noreturn]] void ThrowCapacityTooSmall();

// Whether values of T may hold references the cycle collector should see.
template<class T>
constexpr bool kMayHoldReferences = !std::is_arithmetic_v<T> && !std::is_enum_v<T> && !std::is_same_v<T, char16_t> && !std::is_pointer_v<T>;
}

namespace System::Collections::Generic
{
template<class T>
class List : public Object
{
    KELVO_GENERIC_CLASS(List, Object, "System.Collections.Generic", "List`1")

public:
    using Element = T;

    List() : _items(EmptyArray()) {}
    explicit List(int32_t capacity)
    {
        if (capacity < 0)
            managed::collections::ThrowArgumentOutOfRange("capacity", "Non-negative number required.");
        _items = capacity == 0 ? EmptyArray() : managed::NewArray<T>(capacity);
    }
    List(std::initializer_list<T> values) : List(static_cast<int32_t>(values.size()))
    {
        for (const T& value : values)
            Add(value);
    }

    // A new list holding the values: List<int32_t>::Of({1, 2, 3}).
    static managed::Ref<List> Of(std::initializer_list<T> values)
    {
        managed::Ref<List> list = managed::New<List>(static_cast<int32_t>(values.size()));
        for (const T& value : values)
            list->Add(value);
        return list;
    }

    int32_t get_Count() const noexcept { return _size; }
    int32_t get_Capacity() const noexcept { return _items.IsNull() ? 0 : _items.Get()->get_Length(); }
    void set_Capacity(int32_t value)
    {
        if (value < _size)
            managed::collections::ThrowArgumentOutOfRange("value", "capacity was less than the current size.");
        if (value == get_Capacity())
            return;
        managed::Ref<managed::Array<T>> larger = value == 0 ? EmptyArray() : managed::NewArray<T>(value);
        T* from = Items();
        T* to = larger.Get()->Data();
        for (int32_t i = 0; i < _size; ++i)
            to[i] = std::move(from[i]);
        _items = std::move(larger);
    }

    T get_Item(int32_t index) const
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
            managed::collections::ThrowIndexOutOfRange("index");
        return Items()[index];
    }
    void set_Item(int32_t index, const T& value)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
            managed::collections::ThrowIndexOutOfRange("index");
        Items()[index] = value;
        _version++;
    }
    // Reads an element (bounds-checked); writes go through set_Item.
    const T& operator[](int32_t index) const
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
            managed::collections::ThrowIndexOutOfRange("index");
        return Items()[index];
    }

    void Add(const T& item)
    {
        // The fields are read once, before the element is written: an element store may
        // alias them (an int list), and reading them again afterwards would make every
        // add wait for the one before.
        const int32_t size = _size;
        managed::Array<T>* items = _items.Get();
        if (items == nullptr || size == items->get_Length()) [[unlikely]]
        {
            AddGrowing(item);
            return;
        }
        const int32_t version = _version;
        items->Data()[size] = item;
        _size = size + 1;
        _version = version + 1;
    }
    // Appends the elements of an array, a list or any collection with begin/end.
    template<class C>
    void AddRange(const managed::Ref<C>& collection)
    {
        InsertRange(_size, collection);
    }
    void Insert(int32_t index, const T& item)
    {
        if (static_cast<uint32_t>(index) > static_cast<uint32_t>(_size))
            managed::collections::ThrowArgumentOutOfRange("index", "Index must be within the bounds of the List.");
        // Copied first: the item may be an element of this list, which the growth frees and
        // the shift moves.
        T value = item;
        if (_size == get_Capacity())
            EnsureCapacity(_size + 1);
        T* items = Items();
        for (int32_t i = _size; i > index; --i)
            items[i] = std::move(items[i - 1]);
        items[index] = std::move(value);
        _size++;
        _version++;
    }
    template<class C>
    void InsertRange(int32_t index, const managed::Ref<C>& collection)
    {
        if (collection.IsNull())
            managed::Raise<ArgumentNullException>("collection");
        if (static_cast<uint32_t>(index) > static_cast<uint32_t>(_size))
            managed::collections::ThrowArgumentOutOfRange("index", "Index must be within the bounds of the List.");
        // Copy first: the collection may be this list.
        std::vector<T> values;
        for (const auto& value : *collection.Get())
            values.push_back(value);
        int32_t count = static_cast<int32_t>(values.size());
        if (count == 0)
            return;
        EnsureCapacity(_size + count);
        T* items = Items();
        for (int32_t i = _size - 1; i >= index; --i)
            items[i + count] = std::move(items[i]);
        for (int32_t i = 0; i < count; ++i)
            items[index + i] = std::move(values[static_cast<size_t>(i)]);
        _size += count;
        _version++;
    }
    bool Remove(const T& item)
    {
        int32_t index = IndexOf(item);
        if (index < 0)
            return false;
        RemoveAt(index);
        return true;
    }
    void RemoveAt(int32_t index)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
            managed::collections::ThrowIndexOutOfRange("index");
        T* items = Items();
        _size--;
        for (int32_t i = index; i < _size; ++i)
            items[i] = std::move(items[i + 1]);
        items[_size] = T();
        _version++;
    }
    void RemoveRange(int32_t index, int32_t count)
    {
        CheckRange(index, count);
        if (count == 0)
            return;
        T* items = Items();
        _size -= count;
        for (int32_t i = index; i < _size; ++i)
            items[i] = std::move(items[i + count]);
        for (int32_t i = _size; i < _size + count; ++i)
            items[i] = T();
        _version++;
    }
    // Removes every element the predicate accepts; returns how many.
    template<class F>
    int32_t RemoveAll(F&& match)
    {
        managed::detail::CheckCallable(match, "match");
        T* items = Items();
        int32_t freeIndex = 0;
        while (freeIndex < _size && !managed::detail::InvokeCallable(match, items[freeIndex]))
            freeIndex++;
        if (freeIndex >= _size)
            return 0;
        int32_t current = freeIndex + 1;
        while (current < _size)
        {
            while (current < _size && managed::detail::InvokeCallable(match, Items()[current]))
                current++;
            if (current < _size)
            {
                items = Items();
                items[freeIndex++] = std::move(items[current++]);
            }
        }
        items = Items();
        for (int32_t i = freeIndex; i < _size; ++i)
            items[i] = T();
        int32_t removed = _size - freeIndex;
        _size = freeIndex;
        _version++;
        return removed;
    }
    void Clear()
    {
        if constexpr (managed::collections::kMayHoldReferences<T>)
        {
            T* items = Items();
            for (int32_t i = 0; i < _size; ++i)
                items[i] = T();
        }
        _size = 0;
        _version++;
    }

    bool Contains(const T& item) const { return IndexOf(item) >= 0; }
    int32_t IndexOf(const T& item) const { return IndexOf(item, 0, _size); }
    int32_t IndexOf(const T& item, int32_t index) const
    {
        if (static_cast<uint32_t>(index) > static_cast<uint32_t>(_size))
            managed::collections::ThrowArgumentOutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
        return IndexOf(item, index, _size - index);
    }
    int32_t IndexOf(const T& item, int32_t index, int32_t count) const
    {
        if (static_cast<uint32_t>(index) > static_cast<uint32_t>(_size))
            managed::collections::ThrowArgumentOutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
        if (count < 0 || index > _size - count)
            managed::collections::ThrowArgumentOutOfRange("count", "Count must be positive and count must refer to a location within the string/array/collection.");
        const T* items = Items();
        for (int32_t i = index; i < index + count; ++i)
            if (managed::collections::DefaultEquals(items[i], item))
                return i;
        return -1;
    }
    int32_t LastIndexOf(const T& item) const
    {
        const T* items = Items();
        for (int32_t i = _size - 1; i >= 0; --i)
            if (managed::collections::DefaultEquals(items[i], item))
                return i;
        return -1;
    }

    template<class F>
    T Find(F&& match) const
    {
        managed::detail::CheckCallable(match, "match");
        for (int32_t i = 0; i < _size; ++i)
        {
            T item = Items()[i];
            if (managed::detail::InvokeCallable(match, item))
                return item;
        }
        return T();
    }
    template<class F>
    int32_t FindIndex(F&& match) const
    {
        return FindIndex(0, _size, match);
    }
    template<class F>
    int32_t FindIndex(int32_t startIndex, int32_t count, F&& match) const
    {
        if (static_cast<uint32_t>(startIndex) > static_cast<uint32_t>(_size))
            managed::collections::ThrowArgumentOutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
        if (count < 0 || startIndex > _size - count)
            managed::collections::ThrowArgumentOutOfRange("count", "Count must be positive and count must refer to a location within the string/array/collection.");
        managed::detail::CheckCallable(match, "match");
        for (int32_t i = startIndex; i < startIndex + count && i < _size; ++i)
            if (managed::detail::InvokeCallable(match, Items()[i]))
                return i;
        return -1;
    }
    template<class F>
    T FindLast(F&& match) const
    {
        managed::detail::CheckCallable(match, "match");
        for (int32_t i = _size - 1; i >= 0; --i)
        {
            T item = Items()[i];
            if (managed::detail::InvokeCallable(match, item))
                return item;
        }
        return T();
    }
    template<class F>
    int32_t FindLastIndex(F&& match) const
    {
        managed::detail::CheckCallable(match, "match");
        for (int32_t i = _size - 1; i >= 0; --i)
            if (managed::detail::InvokeCallable(match, Items()[i]))
                return i;
        return -1;
    }
    template<class F>
    managed::Ref<List<T>> FindAll(F&& match) const
    {
        managed::detail::CheckCallable(match, "match");
        managed::Ref<List<T>> result = managed::New<List<T>>();
        for (int32_t i = 0; i < _size; ++i)
        {
            T item = Items()[i];
            if (managed::detail::InvokeCallable(match, item))
                result->Add(item);
        }
        return result;
    }
    template<class F>
    bool Exists(F&& match) const
    {
        return FindIndex(match) != -1;
    }
    template<class F>
    bool TrueForAll(F&& match) const
    {
        managed::detail::CheckCallable(match, "match");
        for (int32_t i = 0; i < _size; ++i)
            if (!managed::detail::InvokeCallable(match, Items()[i]))
                return false;
        return true;
    }
    // Calls the action for each element; a change of the list stops it with
    // InvalidOperationException.
    template<class F>
    void ForEach(F&& action)
    {
        managed::detail::CheckCallable(action, "action");
        int32_t version = _version;
        for (int32_t i = 0; i < _size; ++i)
        {
            if (version != _version)
                break;
            T item = Items()[i];
            managed::detail::InvokeCallable(action, item);
        }
        if (version != _version)
            managed::collections::ThrowVersionChanged();
    }
    template<class TOutput, class F>
    managed::Ref<List<TOutput>> ConvertAll(F&& converter) const
    {
        managed::detail::CheckCallable(converter, "converter");
        managed::Ref<List<TOutput>> result = managed::New<List<TOutput>>(_size);
        for (int32_t i = 0; i < _size; ++i)
            result->Add(managed::detail::InvokeCallable(converter, Items()[i]));
        return result;
    }

    // The managed unstable introsort with the default order or a comparison.
    void Sort()
    {
        managed::collections::IntrospectiveSort(Items(), 0, _size, [](const T& a, const T& b) { return managed::collections::DefaultCompare(a, b); });
        _version++;
    }
    template<class C>
    void Sort(C&& comparison)
    {
        Sort(0, _size, comparison);
    }
    template<class C>
    void Sort(int32_t index, int32_t count, C&& comparison)
    {
        CheckRange(index, count);
        managed::detail::CheckCallable(comparison, "comparison");
        managed::collections::CompareWith<T, std::remove_reference_t<C>> compare{comparison};
        managed::collections::IntrospectiveSort(Items(), index, count, compare);
        _version++;
    }
    // A stable sort (equal elements keep their order), for the places that need one.
    template<class C>
    void StableSort(C&& comparison)
    {
        managed::detail::CheckCallable(comparison, "comparison");
        managed::collections::CompareWith<T, std::remove_reference_t<C>> compare{comparison};
        managed::collections::StableSort(Items(), 0, _size, compare);
        _version++;
    }
    // The index of the item in the sorted list, or the complement of where it would go.
    int32_t BinarySearch(const T& item) const
    {
        return BinarySearch(0, _size, item, [](const T& a, const T& b) { return managed::collections::DefaultCompare(a, b); });
    }
    template<class C>
    int32_t BinarySearch(const T& item, C&& comparer) const
    {
        return BinarySearch(0, _size, item, comparer);
    }
    template<class C>
    int32_t BinarySearch(int32_t index, int32_t count, const T& item, C&& comparer) const
    {
        CheckRange(index, count);
        managed::collections::CompareWith<T, std::remove_reference_t<C>> compare{comparer};
        int32_t lo = index;
        int32_t hi = index + count - 1;
        while (lo <= hi)
        {
            int32_t i = lo + ((hi - lo) >> 1);
            int32_t order = compare(Items()[i], item);
            if (order == 0)
                return i;
            if (order < 0)
                lo = i + 1;
            else
                hi = i - 1;
        }
        return ~lo;
    }
    void Reverse() { Reverse(0, _size); }
    void Reverse(int32_t index, int32_t count)
    {
        CheckRange(index, count);
        T* items = Items();
        for (int32_t i = index, j = index + count - 1; i < j; ++i, --j)
        {
            using std::swap;
            swap(items[i], items[j]);
        }
        _version++;
    }

    managed::Ref<managed::Array<T>> ToArray() const
    {
        managed::Ref<managed::Array<T>> result = managed::NewArray<T>(_size);
        for (int32_t i = 0; i < _size; ++i)
            result.Get()->Data()[i] = Items()[i];
        return result;
    }
    void CopyTo(const managed::Ref<managed::Array<T>>& array, int32_t arrayIndex = 0) const
    {
        if (array.IsNull())
            managed::Raise<ArgumentNullException>("array");
        if (arrayIndex < 0 || array->Length() - arrayIndex < _size)
            managed::Raise<ArgumentException>("Destination array was not long enough. Check destIndex and length, and the array's lower bounds.");
        for (int32_t i = 0; i < _size; ++i)
            (*array.Get())[arrayIndex + i] = Items()[i];
    }
    managed::Ref<List<T>> GetRange(int32_t index, int32_t count) const
    {
        CheckRange(index, count);
        managed::Ref<List<T>> result = managed::New<List<T>>(count);
        for (int32_t i = 0; i < count; ++i)
            result->Add(Items()[index + i]);
        return result;
    }
    void TrimExcess()
    {
        if (_size < static_cast<int32_t>(get_Capacity() * 0.9))
            set_Capacity(_size);
    }

    // Range-for support. The iterator keeps the list alive and raises InvalidOperationException
    // when the list changes during the loop; elements are read by value.
    class Iterator
    {
    public:
        Iterator(const List* list) : m_Keep(const_cast<List*>(list)), m_List(const_cast<List*>(list)), m_Version(list->_version) {}
        T operator*() const { return m_List->Items()[m_Index]; }
        Iterator& operator++()
        {
            ++m_Index;
            return *this;
        }
        bool operator!=(const Iterator&) const
        {
            if (m_Version != m_List->_version)
                managed::collections::ThrowVersionChanged();
            return m_Index < m_List->_size;
        }

    private:
        managed::Ref<List> m_Keep;
        List* m_List;
        int32_t m_Version;
        int32_t m_Index = 0;
    };
    Iterator begin() const { return Iterator(this); }
    Iterator end() const { return Iterator(this); }

    // The backing store (the engine and fast loops); valid until the next change.
    T* Items() noexcept { return _items.Get()->Data(); }
    const T* Items() const noexcept { return _items.Get()->Data(); }
    int32_t GetVersion() const noexcept { return _version; }

    // The fields, in the managed order.
    managed::Ref<managed::Array<T>> _items;
    int32_t _size = 0;
    int32_t _version = 0;

private:
    static const managed::Ref<managed::Array<T>>& EmptyArray()
    {
        static const managed::Ref<managed::Array<T>>* empty = new managed::Ref<managed::Array<T>>(managed::NewArray<T>(0));
        return *empty;
    }
    void EnsureCapacity(int32_t minimum)
    {
        int32_t capacity = get_Capacity();
        if (capacity >= minimum)
            return;
        int64_t next = capacity == 0 ? 4 : static_cast<int64_t>(capacity) * 2;
        if (next > 0x7FEFFFFF)
            next = 0x7FEFFFFF;
        if (next < minimum)
            next = minimum;
        set_Capacity(static_cast<int32_t>(next));
    }
    // Add's slow path. The item is copied before the array grows: it may be an element of
    // this list, which the growth frees.
    [[gnu::noinline]] void AddGrowing(T item)
    {
        EnsureCapacity(_size + 1);
        Items()[_size] = std::move(item);
        _size++;
        _version++;
    }
    void CheckRange(int32_t index, int32_t count) const
    {
        if (index < 0)
            managed::collections::ThrowArgumentOutOfRange("index", "Non-negative number required.");
        if (count < 0)
            managed::collections::ThrowArgumentOutOfRange("count", "Non-negative number required.");
        if (_size - index < count)
            managed::collections::ThrowInvalidRange();
    }
};

template<class T>
void List<T>::Reflect(managed::ClassBuilder<List>& c)
{
    KELVO_FIELD(_items).Private();
    KELVO_FIELD(_size).Private();
    KELVO_FIELD(_version).Private();
    KELVO_METHOD(get_Count);
    KELVO_METHOD(get_Item);
    KELVO_METHOD(set_Item);
    KELVO_METHOD(Add);
    KELVO_METHOD(Clear);
}

// for (const auto& item : list) over a Ref<List<T>> (null raises NullReferenceException).
template<class T>
typename List<T>::Iterator begin(const managed::Ref<List<T>>& list)
{
    return (*list).begin();
}
template<class T>
typename List<T>::Iterator end(const managed::Ref<List<T>>& list)
{
    return (*list).end();
}
}
