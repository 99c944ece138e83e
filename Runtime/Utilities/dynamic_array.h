#pragma once
// The engine's growable array. It allocates under the memory label it was made with
// (DynamicArray by default) and can also view memory that it does not own ("borrowed"
// storage: never freed, copied into owned storage the first time the array must grow).
//
// Layout, shared by the whole engine: data, label, size, capacity word. The capacity
// word is capacity << 1 with bit 0 set while the storage is borrowed.
//
// Capacity changes live in the non-template dynamic_array_data so that each element
// type only adds its small wrappers. Trivially copyable elements move with the
// allocator's reallocation; other types are moved one by one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Memory/MemoryLabels.h"

// Moves count elements from source to fresh storage at destination (the source
// elements are destroyed), or copies them when the source storage is borrowed.
typedef void (*dynamic_array_relocate_func)(void* destination, void* source, size_t count, bool sourceBorrowed);

struct dynamic_array_data
{
    void* m_Data;
    MemLabelId m_Label;
    size_t m_Size;
    size_t m_CapacityWord;

    size_t capacity() const { return m_CapacityWord >> 1; }
    bool owns_data() const { return (m_CapacityWord & 1) == 0; }

    // Called when count exceeds the capacity: the new capacity is count when exact is
    // set or count >= 2 * capacity, otherwise 2 * capacity. False (logged, nothing
    // changed) when the storage cannot be had.
    bool reserve(size_t count, bool exact, size_t elementSize, size_t alignment, dynamic_array_relocate_func relocate = nullptr);
    // New capacity exactly count (count must not be below the size).
    bool set_capacity(size_t count, size_t elementSize, size_t alignment, dynamic_array_relocate_func relocate = nullptr);
    // Capacity 1 when empty, otherwise twice the capacity.
    bool grow(size_t elementSize, size_t alignment, dynamic_array_relocate_func relocate = nullptr);
    // Exchanges data, size, capacity word and label.
    void swap(dynamic_array_data& other);
    // Frees owned storage with the array's label; data, size and capacity become 0.
    void clear_dealloc();
    // Drops the storage reference without freeing (the elements are the caller's).
    void reset_storage();
};

namespace dynamic_array_detail
{
// Logs what happened and ends the process: used only where an operation has no way
// to report that the array could not grow.
[[noreturn]] void GrowthFailed();
void LogLabelChangeRefused();
}

template<typename T, size_t Align = alignof(T)>
class dynamic_array : private dynamic_array_data
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;

    static constexpr size_t kAlignment = Align > alignof(T) ? Align : alignof(T);

    dynamic_array() : dynamic_array(kMemDynamicArray) {}
    explicit dynamic_array(MemLabelId label)
    {
        m_Data = nullptr;
        m_Label = label;
        m_Size = 0;
        m_CapacityWord = 0;
    }
    explicit dynamic_array(size_t count, MemLabelId label = kMemDynamicArray) : dynamic_array(label) { resize_initialized(count); }
    dynamic_array(size_t count, const T& value, MemLabelId label = kMemDynamicArray) : dynamic_array(label) { resize_initialized(count, value); }
    dynamic_array(std::initializer_list<T> values, MemLabelId label = kMemDynamicArray) : dynamic_array(label) { assign(values.begin(), values.end()); }
    dynamic_array(const T* first, const T* last, MemLabelId label = kMemDynamicArray) : dynamic_array(label) { assign(first, last); }
    // Copies keep the source's label and always own their storage.
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(const dynamic_array& other, MemLabelId label) : dynamic_array(label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept : dynamic_array(other.m_Label) { dynamic_array_data::swap(other); }
    ~dynamic_array() { release(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            release();
            m_Label = other.m_Label;
            dynamic_array_data::swap(other);
        }
        return *this;
    }

    // --- access -------------------------------------------------------------------------------
    T* data() { return static_cast<T*>(m_Data); }
    const T* data() const { return static_cast<const T*>(m_Data); }
    iterator begin() { return data(); }
    iterator end() { return data() + m_Size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_Size; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_Size - 1]; }
    const T& back() const { return data()[m_Size - 1]; }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    using dynamic_array_data::capacity;
    using dynamic_array_data::owns_data;
    MemLabelId get_memory_label() const { return m_Label; }
    // Only while the array owns no storage (owned blocks are freed with the label they came from).
    void set_memory_label(MemLabelId label)
    {
        if (owns_data() && m_Data != nullptr && label != m_Label)
        {
            dynamic_array_detail::LogLabelChangeRefused();
            return;
        }
        m_Label = label;
    }

    // --- capacity -----------------------------------------------------------------------------
    // Grows to at least count (exactly count by default; doubling when not exact).
    bool reserve(size_t count, bool exact = true)
    {
        if (count <= capacity())
            return true;
        return dynamic_array_data::reserve(count, exact, sizeof(T), kAlignment, relocator());
    }
    // Capacity becomes the size.
    void shrink_to_fit()
    {
        if (owns_data() && capacity() != m_Size)
            dynamic_array_data::set_capacity(m_Size, sizeof(T), kAlignment, relocator());
    }
    // Capacity becomes exactly count; elements past it are destroyed first.
    bool set_capacity(size_t count)
    {
        if (count < m_Size)
            shrink_size(count);
        return dynamic_array_data::set_capacity(count, sizeof(T), kAlignment, relocator());
    }

    // --- size ---------------------------------------------------------------------------------
    // New elements are value-initialised (or copies of value).
    void resize_initialized(size_t count)
    {
        if (count <= m_Size)
        {
            shrink_size(count);
            return;
        }
        if (!reserve(count, false))
            return;
        for (size_t i = m_Size; i < count; ++i)
            new (data() + i) T();
        m_Size = count;
    }
    void resize_initialized(size_t count, const T& value)
    {
        if (count <= m_Size)
        {
            shrink_size(count);
            return;
        }
        if (count > capacity())
        {
            T copy(value); // value may live in this array
            if (!reserve(count, false))
                return;
            fill_to(count, copy);
        }
        else
            fill_to(count, value);
    }
    void resize(size_t count) { resize_initialized(count); }
    void resize(size_t count, const T& value) { resize_initialized(count, value); }
    // New elements keep whatever the storage held.
    void resize_uninitialized(size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>, "resize_uninitialized needs elements without destructors");
        if (count > capacity() && !reserve(count, false))
            return;
        m_Size = count;
    }

    void clear() { shrink_size(0); }
    // Destroys the elements and frees the storage (borrowed storage is only let go).
    void clear_dealloc()
    {
        if (owns_data())
        {
            destroy_range(0, m_Size);
            dynamic_array_data::clear_dealloc();
        }
        else
            dynamic_array_data::reset_storage();
    }

    // --- adding and removing ------------------------------------------------------------------
    void push_back(const T& value)
    {
        if (m_Size == capacity())
        {
            T copy(value); // value may live in this array
            if (!dynamic_array_data::grow(sizeof(T), kAlignment, relocator()))
                return;
            new (data() + m_Size) T(std::move(copy));
        }
        else
            new (data() + m_Size) T(value);
        ++m_Size;
    }
    void push_back(T&& value)
    {
        if (m_Size == capacity())
        {
            T moved(std::move(value));
            if (!dynamic_array_data::grow(sizeof(T), kAlignment, relocator()))
                return;
            new (data() + m_Size) T(std::move(moved));
        }
        else
            new (data() + m_Size) T(std::move(value));
        ++m_Size;
    }
    template<typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_Size == capacity())
        {
            // Arguments may refer to elements of this array: build the value first.
            T value(std::forward<Args>(args)...);
            if (!dynamic_array_data::grow(sizeof(T), kAlignment, relocator()))
                dynamic_array_detail::GrowthFailed();
            new (data() + m_Size) T(std::move(value));
        }
        else
            new (data() + m_Size) T(std::forward<Args>(args)...);
        return data()[m_Size++];
    }
    void pop_back()
    {
        --m_Size;
        data()[m_Size].~T();
    }

    iterator insert(const_iterator position, const T& value) { return insert(position, &value, &value + 1); }
    iterator insert(const_iterator position, size_t count, const T& value)
    {
        const size_t index = static_cast<size_t>(position - begin());
        if (count == 0)
            return begin() + index;
        T copy(value);
        if (!open_gap(index, count))
            return begin() + index;
        for (size_t i = 0; i < count; ++i)
            new (data() + index + i) T(copy);
        return begin() + index;
    }
    iterator insert(const_iterator position, const T* first, const T* last)
    {
        const size_t index = static_cast<size_t>(position - begin());
        const size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return begin() + index;
        if (first < end() && last > begin())
        {
            // Inserting part of this array into itself: copy the values out first.
            dynamic_array copy(first, last, m_Label);
            return insert(position, copy.begin(), copy.end());
        }
        if (!open_gap(index, count))
            return begin() + index;
        for (size_t i = 0; i < count; ++i)
            new (data() + index + i) T(first[i]);
        return begin() + index;
    }

    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        const size_t index = static_cast<size_t>(first - begin());
        const size_t count = static_cast<size_t>(last - first);
        if (count == 0)
            return begin() + index;
        T* items = data();
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            destroy_range(index, index + count);
            std::memmove(static_cast<void*>(items + index), items + index + count, (m_Size - index - count) * sizeof(T));
            m_Size -= count;
        }
        else
        {
            for (size_t i = index; i + count < m_Size; ++i)
                items[i] = std::move(items[i + count]);
            shrink_size(m_Size - count);
        }
        return begin() + index;
    }
    // Removes one element by moving the last one into its place (order not kept).
    void erase_swap_back(iterator position)
    {
        if (position != end() - 1)
            *position = std::move(back());
        pop_back();
    }

    void assign(const T* first, const T* last)
    {
        const size_t count = static_cast<size_t>(last - first);
        if (first < end() && last > begin() && (first != begin() || last != end()))
        {
            // A part of this array assigned to itself.
            dynamic_array copy(first, last, m_Label);
            swap_contents(copy);
            return;
        }
        if (first == begin() && count == m_Size)
            return;
        if (!owns_data())
            dynamic_array_data::reset_storage();
        clear();
        if (!reserve(count))
            return;
        for (size_t i = 0; i < count; ++i)
            new (data() + i) T(first[i]);
        m_Size = count;
    }
    // Views memory owned elsewhere: nothing is copied now, nothing is freed later,
    // and the first growth copies the elements into owned storage.
    void assign_external(T* first, T* last)
    {
        release();
        m_Data = first;
        m_Size = static_cast<size_t>(last - first);
        m_CapacityWord = (m_Size << 1) | 1;
    }
    void assign_external(T* first, size_t count) { assign_external(first, first + count); }

    // Exchanges everything, labels included.
    void swap(dynamic_array& other) { dynamic_array_data::swap(other); }

    const dynamic_array_data& get_data() const { return *this; }

private:
    static void relocate_elements(void* destination, void* source, size_t count, bool sourceBorrowed)
    {
        T* to = static_cast<T*>(destination);
        T* from = static_cast<T*>(source);
        for (size_t i = 0; i < count; ++i)
        {
            if (sourceBorrowed)
                new (to + i) T(from[i]);
            else
            {
                new (to + i) T(std::move(from[i]));
                from[i].~T();
            }
        }
    }
    static dynamic_array_relocate_func relocator()
    {
        if constexpr (std::is_trivially_copyable_v<T>)
            return nullptr;
        else
            return &relocate_elements;
    }

    void destroy_range(size_t first, size_t last)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            T* items = data();
            for (size_t i = first; i < last; ++i)
                items[i].~T();
        }
    }
    void shrink_size(size_t count)
    {
        if (count >= m_Size)
            return;
        destroy_range(count, m_Size);
        m_Size = count;
    }
    void fill_to(size_t count, const T& value)
    {
        for (size_t i = m_Size; i < count; ++i)
            new (data() + i) T(value);
        m_Size = count;
    }
    // Makes room for count elements at index; the gap holds no live elements.
    bool open_gap(size_t index, size_t count)
    {
        if (m_Size + count > capacity() && !reserve(m_Size + count, false))
            return false;
        T* items = data();
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            std::memmove(static_cast<void*>(items + index + count), items + index, (m_Size - index) * sizeof(T));
        }
        else
        {
            for (size_t i = m_Size; i > index; --i)
            {
                new (items + i - 1 + count) T(std::move(items[i - 1]));
                items[i - 1].~T();
            }
        }
        m_Size += count;
        return true;
    }
    // Both arrays have the same label here.
    void swap_contents(dynamic_array& other) { dynamic_array_data::swap(other); }
    void release()
    {
        if (owns_data())
        {
            destroy_range(0, m_Size);
            dynamic_array_data::clear_dealloc();
        }
        else
            dynamic_array_data::reset_storage();
    }
};
