#pragma once
// The engine's labelled allocation calls. Every engine allocation goes through these;
// the memory manager routes each request to the allocator that serves its label.

#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"

class MemoryManager;
class BaseAllocator;

// Options bit 0: the caller handles failure (null without the out-of-memory report).
enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

constexpr size_t kDefaultMemoryAlignment = 16;

MemoryManager& GetMemoryManager();

// Allocation and resize requests the calling thread has made through the memory manager so
// far (every label, operator new included). Tests compare two readings to prove that a
// stretch of code allocates nothing.
uint64_t GetThreadAllocationRequestCount();

void* AllocateLabelledZeroed(size_t count, size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);
void* ReallocateLabelled(void* ptr, size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);

// Everything but TempAlloc's common case, which the inline entry points below serve
// themselves.
void* AllocateLabelledOutOfLine(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);
void FreeLabelledOutOfLine(void* ptr, MemLabelId label) noexcept;

namespace MemoryManagerDetail
{
// Set while the allocators are installed: the threads' scratch stacks exist.
extern bool g_TempStacksOpen;
// Allocation and resize requests made by this thread; a plain per-thread count, so the hot
// path pays no atomic operation for it.
extern constinit thread_local uint64_t t_AllocationRequests __attribute__((tls_model("initial-exec")));

// TempAlloc's common case: a small request on a thread with a scratch stack is a bump of
// that stack; no lock, no atomic operation, no table look-up. Null when the full path has
// to decide.
inline void* TryAllocateTemp(size_t size, size_t align)
{
    StackAllocator* stack = static_cast<StackAllocator*>(TLSAllocatorDetail::t_CurrentAllocator);
    if (stack == nullptr || size == 0 || align > 16 || !__atomic_load_n(&g_TempStacksOpen, __ATOMIC_RELAXED))
        return nullptr;
    void* p = stack->TryAllocateInBlock(size, 16);
    t_AllocationRequests += p != nullptr ? 1 : 0;
    return p;
}

// A block inside the calling thread's stack memory is that stack's: a block of the
// bootstrap phase that is still live cannot lie there.
inline bool TryFreeTemp(void* p)
{
    StackAllocator* stack = static_cast<StackAllocator*>(TLSAllocatorDetail::t_CurrentAllocator);
    if (stack == nullptr || !stack->InBlock(p) || !__atomic_load_n(&g_TempStacksOpen, __ATOMIC_RELAXED))
        return false;
    stack->FreeInBlock(p);
    return true;
}
}

// The labelled allocation entry points; sizes of 0 give distinct blocks, alignments below
// 16 are raised to 16, failures are reported unless the options say otherwise.
__attribute__((always_inline)) inline void* AllocateLabelledWithOptions(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line)
{
    if (label.identifier == kMemTempAllocId)
    {
        if (void* p = MemoryManagerDetail::TryAllocateTemp(size, alignment))
            return p;
    }
    return AllocateLabelledOutOfLine(size, alignment, label, options, file, line);
}

inline void* AllocateLabelled(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return AllocateLabelledWithOptions(size, alignment, label, kAllocateOptionNone, file, line);
}

inline void* AllocateLabelledAligned(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return AllocateLabelledWithOptions(size, alignment, label, kAllocateOptionNone, file, line);
}

// Frees a block of any allocator; the label routes it, a search finds it when the label
// was wrong, and a pointer nobody owns is reported and left alone.
__attribute__((always_inline)) inline void FreeLabelledNoexcept(void* ptr, MemLabelId label) noexcept
{
    if (ptr == nullptr)
        return;
    if (label.identifier == kMemTempAllocId && MemoryManagerDetail::TryFreeTemp(ptr))
        return;
    FreeLabelledOutOfLine(ptr, label);
}

__attribute__((always_inline)) inline void FreeLabelled(void* ptr, MemLabelId label)
{
    FreeLabelledNoexcept(ptr, label);
}

// Call-site shorthands. Source file names stay empty in allocation records.
#define KELVO_MALLOC(label, size) AllocateLabelled((size), (label), kDefaultMemoryAlignment, "", __LINE__)
#define KELVO_MALLOC_ALIGNED(label, size, align) AllocateLabelled((size), (label), (align), "", __LINE__)
#define KELVO_MALLOC_NULL(label, size, align) AllocateLabelledWithOptions((size), (align), (label), kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)
#define KELVO_CALLOC(label, count, size) AllocateLabelledZeroed((count), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, "", __LINE__)
#define KELVO_REALLOC_ALIGNED(label, ptr, size, align) ReallocateLabelled((ptr), (size), (align), (label), kAllocateOptionNone, "", __LINE__)
#define KELVO_FREE(label, ptr) FreeLabelled((ptr), (label))

// Labelled construction and destruction of one object.
#define KELVO_NEW(Type, label) new (KELVO_MALLOC_ALIGNED(label, sizeof(Type), alignof(Type) > 16 ? alignof(Type) : 16)) Type
#define KELVO_DELETE(ptr, label) do { KelvoDeleteObject((ptr), (label)); (ptr) = nullptr; } while (0)

template<typename T>
inline void KelvoDeleteObject(T* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    ptr->~T();
    FreeLabelled(ptr, label);
}

// Main-thread set-up: installs the allocators and gives the main thread its 1 MB
// scratch stack; the detach tears them down (every label then goes to the bootstrap
// allocator again).
void AttachMainThreadMemory();
void DetachMainThreadMemory();

// The manager class itself (GetMemoryManager().AttachThread and friends).
#include "Runtime/Memory/MemoryManagerImpl.h"
