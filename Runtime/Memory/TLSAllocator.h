#pragma once
// Finds the calling thread's own allocator (its scratch stack) through one thread-local
// pointer: TempAlloc requests take no lock. The table of registered thread allocators
// (for statistics and for tear-down) is guarded by the allocator's mutex and only touched
// when threads attach or detach.

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threading/Mutex.h"

namespace TLSAllocatorDetail
{
// The calling thread's allocator. Constant-initialised, so it is usable from the first
// static initialiser on and on threads the engine did not start; initial-exec so that
// reading it is one load.
extern constinit thread_local BaseAllocator* t_CurrentAllocator __attribute__((tls_model("initial-exec")));
}

template<class T>
class TLSAllocator final : public BaseAllocator
{
public:
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool IsActiveOnThread() const override;

    size_t GetAllocatedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetBookkeepingBytes() const override;

    // Makes `allocator` (a T) the calling thread's allocator and lists it.
    void AttachThread(BaseAllocator* allocator) override;
    // Unlists, destroys and frees (label Manager) the calling thread's allocator.
    void DetachThread() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's allocator, null when it has none.
    static T* GetCurrentAllocator() { return static_cast<T*>(TLSAllocatorDetail::t_CurrentAllocator); }
    int GetThreadCount() const;

private:
    T* m_Allocators[kMaxThreads];
    mutable Mutex m_Mutex;
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
