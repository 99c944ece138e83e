#pragma once
// The engine's labelled allocation calls. Every engine allocation goes through these;
// the memory manager routes each request to the allocator that serves its label.

#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/Memory/MemoryLabels.h"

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

void* AllocateLabelled(size_t size, MemLabelId label, size_t alignment, const char* file, int line);
void* AllocateLabelledAligned(size_t size, MemLabelId label, size_t alignment, const char* file, int line);
void* AllocateLabelledWithOptions(size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);
void* AllocateLabelledZeroed(size_t count, size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);
void* ReallocateLabelled(void* ptr, size_t size, size_t alignment, MemLabelId label, uint32_t options, const char* file, int line);
void FreeLabelled(void* ptr, MemLabelId label);
void FreeLabelledNoexcept(void* ptr, MemLabelId label) noexcept;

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
