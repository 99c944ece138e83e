#pragma once
// System.Collections.Generic.Queue<T> (first in, first out, a ring that doubles) and
// Stack<T> (last in, first out). Empty Dequeue/Pop/Peek raise InvalidOperationException;
// enumeration (queue: oldest first, stack: top first) raises it after a change.

#include <vector>
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/Collector.h"

namespace System::Collections::Generic
{
template<class T>
class Queue : public Object
{
    KELVO_GENERIC_CLASS(Queue, Object, "System.Collections.Generic", "Queue`1")

public:
    int32_t get_Count() const noexcept { return m_Size; }
    void Enqueue(const T& item)
    {
        if (m_Size == static_cast<int32_t>(m_Array.size()))
        {
            int32_t capacity = static_cast<int32_t>(m_Array.size());
            int32_t next = capacity * 2;
            if (next < capacity + 4)
                next = capacity + 4;
            Grow(next);
        }
        m_Array[static_cast<size_t>(m_Tail)] = item;
        m_Tail = (m_Tail + 1) % static_cast<int32_t>(m_Array.size());
        m_Size++;
        m_Version++;
    }
    T Dequeue()
    {
        if (m_Size == 0)
            managed::collections::ThrowEmpty("Queue empty.");
        T item = std::move(m_Array[static_cast<size_t>(m_Head)]);
        m_Array[static_cast<size_t>(m_Head)] = T();
        m_Head = (m_Head + 1) % static_cast<int32_t>(m_Array.size());
        m_Size--;
        m_Version++;
        return item;
    }
    bool TryDequeue(T& item)
    {
        if (m_Size == 0)
        {
            item = T();
            return false;
        }
        item = Dequeue();
        return true;
    }
    T Peek() const
    {
        if (m_Size == 0)
            managed::collections::ThrowEmpty("Queue empty.");
        return m_Array[static_cast<size_t>(m_Head)];
    }
    bool TryPeek(T& item) const
    {
        item = m_Size == 0 ? T() : m_Array[static_cast<size_t>(m_Head)];
        return m_Size != 0;
    }
    void Clear()
    {
        for (T& slot : m_Array)
            slot = T();
        m_Head = m_Tail = m_Size = 0;
        m_Version++;
    }
    bool Contains(const T& item) const
    {
        for (int32_t i = 0; i < m_Size; ++i)
            if (managed::collections::DefaultEquals(At(i), item))
                return true;
        return false;
    }
    managed::Ref<managed::Array<T>> ToArray() const
    {
        managed::Ref<managed::Array<T>> result = managed::NewArray<T>(m_Size);
        for (int32_t i = 0; i < m_Size; ++i)
            result.Get()->Data()[i] = At(i);
        return result;
    }
    const T& At(int32_t i) const { return m_Array[static_cast<size_t>((m_Head + i) % static_cast<int32_t>(m_Array.size()))]; }

    class Iterator
    {
    public:
        Iterator(const Queue* owner) : m_Keep(const_cast<Queue*>(owner)), m_Owner(owner), m_Version(owner->m_Version) {}
        T operator*() const { return m_Owner->At(m_Index); }
        Iterator& operator++()
        {
            ++m_Index;
            return *this;
        }
        bool operator!=(const Iterator&) const
        {
            if (m_Version != m_Owner->m_Version)
                managed::collections::ThrowVersionChanged();
            return m_Index < m_Owner->m_Size;
        }

    private:
        managed::Ref<Queue> m_Keep;
        const Queue* m_Owner;
        int32_t m_Version;
        int32_t m_Index = 0;
    };
    Iterator begin() const { return Iterator(this); }
    Iterator end() const { return Iterator(this); }

    void VisitHiddenReferences(managed::ReferenceVisitor& visitor) override
    {
        for (int32_t i = 0; i < m_Size; ++i)
            visitor.VisitValue(At(i));
    }
    void ClearHiddenReferences() override
    {
        std::vector<T> old;
        old.swap(m_Array);
        m_Head = m_Tail = m_Size = 0;
    }

private:
    void Grow(int32_t capacity)
    {
        std::vector<T> larger(static_cast<size_t>(capacity));
        for (int32_t i = 0; i < m_Size; ++i)
            larger[static_cast<size_t>(i)] = At(i);
        m_Array.swap(larger);
        m_Head = 0;
        m_Tail = m_Size == capacity ? 0 : m_Size;
    }

    std::vector<T> m_Array;
    int32_t m_Head = 0;
    int32_t m_Tail = 0;
    int32_t m_Size = 0;
    int32_t m_Version = 0;
};

template<class T>
void Queue<T>::Reflect(managed::ClassBuilder<Queue>& c)
{
    if constexpr (managed::collections::kMayHoldReferences<T>)
        c.HiddenReferences();
    KELVO_METHOD(get_Count);
}

template<class T>
class Stack : public Object
{
    KELVO_GENERIC_CLASS(Stack, Object, "System.Collections.Generic", "Stack`1")

public:
    int32_t get_Count() const noexcept { return static_cast<int32_t>(m_Array.size()); }
    void Push(const T& item)
    {
        m_Array.push_back(item);
        m_Version++;
    }
    T Pop()
    {
        if (m_Array.empty())
            managed::collections::ThrowEmpty("Stack empty.");
        T item = std::move(m_Array.back());
        m_Array.pop_back();
        m_Version++;
        return item;
    }
    bool TryPop(T& item)
    {
        if (m_Array.empty())
        {
            item = T();
            return false;
        }
        item = Pop();
        return true;
    }
    T Peek() const
    {
        if (m_Array.empty())
            managed::collections::ThrowEmpty("Stack empty.");
        return m_Array.back();
    }
    void Clear()
    {
        m_Array.clear();
        m_Version++;
    }
    bool Contains(const T& item) const
    {
        for (const T& value : m_Array)
            if (managed::collections::DefaultEquals(value, item))
                return true;
        return false;
    }
    // Top first.
    managed::Ref<managed::Array<T>> ToArray() const
    {
        int32_t count = get_Count();
        managed::Ref<managed::Array<T>> result = managed::NewArray<T>(count);
        for (int32_t i = 0; i < count; ++i)
            result.Get()->Data()[i] = m_Array[static_cast<size_t>(count - 1 - i)];
        return result;
    }

    class Iterator
    {
    public:
        Iterator(const Stack* owner) : m_Keep(const_cast<Stack*>(owner)), m_Owner(owner), m_Version(owner->m_Version) {}
        T operator*() const { return m_Owner->m_Array[m_Owner->m_Array.size() - 1 - static_cast<size_t>(m_Index)]; }
        Iterator& operator++()
        {
            ++m_Index;
            return *this;
        }
        bool operator!=(const Iterator&) const
        {
            if (m_Version != m_Owner->m_Version)
                managed::collections::ThrowVersionChanged();
            return m_Index < m_Owner->get_Count();
        }

    private:
        managed::Ref<Stack> m_Keep;
        const Stack* m_Owner;
        int32_t m_Version;
        int32_t m_Index = 0;
    };
    Iterator begin() const { return Iterator(this); }
    Iterator end() const { return Iterator(this); }

    void VisitHiddenReferences(managed::ReferenceVisitor& visitor) override
    {
        for (const T& value : m_Array)
            visitor.VisitValue(value);
    }
    void ClearHiddenReferences() override
    {
        std::vector<T> old;
        old.swap(m_Array);
    }

private:
    std::vector<T> m_Array;
    int32_t m_Version = 0;
};

template<class T>
void Stack<T>::Reflect(managed::ClassBuilder<Stack>& c)
{
    if constexpr (managed::collections::kMayHoldReferences<T>)
        c.HiddenReferences();
    KELVO_METHOD(get_Count);
}

template<class T>
typename Queue<T>::Iterator begin(const managed::Ref<Queue<T>>& queue) { return (*queue).begin(); }
template<class T>
typename Queue<T>::Iterator end(const managed::Ref<Queue<T>>& queue) { return (*queue).end(); }
template<class T>
typename Stack<T>::Iterator begin(const managed::Ref<Stack<T>>& stack) { return (*stack).begin(); }
template<class T>
typename Stack<T>::Iterator end(const managed::Ref<Stack<T>>& stack) { return (*stack).end(); }
}
