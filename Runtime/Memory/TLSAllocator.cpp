#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"

namespace TLSAllocatorDetail
{
std::atomic<int> g_InstanceCount{0};
constinit thread_local BaseAllocator* t_CurrentAllocator __attribute__((tls_model("initial-exec"))) = nullptr;
}

template<class T>
TLSAllocator<T>::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    if (TLSAllocatorDetail::g_InstanceCount.fetch_add(1, std::memory_order_relaxed) > 0)
        DebugStringToFile("Only one instance of the TLS allocator is allowed because of TLS implementation", __LINE__, kLogModeError);
    for (T*& entry : m_Allocators)
        entry = nullptr;
}

template<class T>
TLSAllocator<T>::~TLSAllocator()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        for (T*& entry : m_Allocators)
        {
            if (entry == nullptr)
                continue;
            if (TLSAllocatorDetail::t_CurrentAllocator == entry)
                TLSAllocatorDetail::t_CurrentAllocator = nullptr;
            T* allocator = entry;
            entry = nullptr;
            allocator->~T();
            FreeLabelled(allocator, kMemManager);
        }
    }
    TLSAllocatorDetail::g_InstanceCount.fetch_sub(1, std::memory_order_relaxed);
}

template<class T>
void* TLSAllocator<T>::Allocate(size_t size, size_t align)
{
    T* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->Allocate(size, align) : nullptr;
}

template<class T>
void* TLSAllocator<T>::Reallocate(void* p, size_t size, size_t align)
{
    T* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->Reallocate(p, size, align) : nullptr;
}

template<class T>
void TLSAllocator<T>::Deallocate(void* p)
{
    if (T* allocator = GetCurrentAllocator())
        allocator->TryDeallocate(p);
}

template<class T>
bool TLSAllocator<T>::TryDeallocate(void* p)
{
    T* allocator = GetCurrentAllocator();
    return allocator != nullptr && allocator->TryDeallocate(p);
}

template<class T>
bool TLSAllocator<T>::Contains(const void* p) const
{
    T* allocator = GetCurrentAllocator();
    if (allocator == nullptr)
        return false;
    if (allocator->OwnsTopOrBlock(p))
        return true;
    BaseAllocator* overflow = allocator->GetOverflowAllocator();
    return overflow != nullptr && overflow->Contains(p);
}

template<class T>
size_t TLSAllocator<T>::GetPtrSize(const void* p) const
{
    T* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->GetPtrSize(p) : 0;
}

template<class T>
bool TLSAllocator<T>::IsActiveOnThread() const
{
    return GetCurrentAllocator() != nullptr;
}

// The sums take the mutex: a thread detaching at the same time destroys its allocator.
template<class T>
size_t TLSAllocator<T>::GetAllocatedBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    size_t total = 0;
    for (T* entry : m_Allocators)
        if (entry != nullptr)
            total += entry->GetAllocatedBytes();
    return total;
}

template<class T>
size_t TLSAllocator<T>::GetReservedBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    size_t total = 0;
    for (T* entry : m_Allocators)
        if (entry != nullptr)
            total += entry->GetReservedBytes();
    return total;
}

template<class T>
size_t TLSAllocator<T>::GetBookkeepingBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    size_t total = 0;
    for (T* entry : m_Allocators)
        if (entry != nullptr)
            total += entry->GetBookkeepingBytes();
    return total;
}

template<class T>
int TLSAllocator<T>::GetThreadCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    int count = 0;
    for (T* entry : m_Allocators)
        if (entry != nullptr)
            ++count;
    return count;
}

template<class T>
void TLSAllocator<T>::AttachThread(BaseAllocator* allocator)
{
    T* typed = static_cast<T*>(allocator);
    TLSAllocatorDetail::t_CurrentAllocator = typed;
    Mutex::AutoLock lock(m_Mutex);
    for (T*& entry : m_Allocators)
    {
        if (entry == nullptr)
        {
            entry = typed;
            return;
        }
    }
    // All entries taken: the allocator still serves its thread, it is just not listed.
}

template<class T>
void TLSAllocator<T>::DetachThread()
{
    T* allocator = GetCurrentAllocator();
    TLSAllocatorDetail::t_CurrentAllocator = nullptr;
    if (allocator == nullptr)
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        for (T*& entry : m_Allocators)
        {
            if (entry == allocator)
            {
                entry = nullptr;
                break;
            }
        }
    }
    allocator->~T();
    FreeLabelled(allocator, kMemManager);
}

template<class T>
void TLSAllocator<T>::FrameMaintenance(bool cleanup)
{
    if (T* allocator = GetCurrentAllocator())
        allocator->FrameMaintenance(cleanup);
}

template class TLSAllocator<StackAllocator>;
