#pragma once
// Reference-counted objects that free themselves: the count starts at 1 (the creator's
// reference); the holder whose release brings it to 0 hands the object to the release
// operation, by default destruction and a free under the object's own memory label.

#include <atomic>
#include <cstdint>
#include <type_traits>
#include "Runtime/Memory/MemoryManager.h"

template<typename T>
struct SharedObjectDeleteReleaseOp
{
    static void Release(T* object)
    {
        MemLabelId label = object->GetMemoryLabel();
        object->~T();
        FreeLabelled(object, label);
    }
};

template<typename T, bool ThreadSafe, typename ReleaseOp>
class SharedObject
{
public:
    explicit SharedObject(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    virtual ~SharedObject() {}
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    void Retain()
    {
        if constexpr (ThreadSafe)
            m_RefCount.fetch_add(1, std::memory_order_relaxed);
        else
            ++m_RefCount;
    }

    void Release()
    {
        bool last;
        if constexpr (ThreadSafe)
            last = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1;
        else
            last = --m_RefCount == 0;
        if (last)
            ReleaseOp::Release(static_cast<T*>(this));
    }

    int32_t GetRefCount() const
    {
        if constexpr (ThreadSafe)
            return m_RefCount.load(std::memory_order_relaxed);
        else
            return m_RefCount;
    }

    MemLabelId GetMemoryLabel() const { return m_Label; }

protected:
    MemLabelId m_Label;
    std::conditional_t<ThreadSafe, std::atomic<int32_t>, int32_t> m_RefCount;
};

template<typename T, typename ReleaseOp = SharedObjectDeleteReleaseOp<T>>
class ThreadSharedObject : public SharedObject<T, true, ReleaseOp>
{
public:
    explicit ThreadSharedObject(MemLabelId label) : SharedObject<T, true, ReleaseOp>(label) {}
};

template<typename T, typename ReleaseOp = SharedObjectDeleteReleaseOp<T>>
class NonThreadSharedObject : public SharedObject<T, false, ReleaseOp>
{
public:
    explicit NonThreadSharedObject(MemLabelId label) : SharedObject<T, false, ReleaseOp>(label) {}
};
