// Global operator new and delete: every form goes through the memory manager under the
// NewDelete label, so any new may meet any delete (no mismatched pair can reach the
// system heap). The throwing forms return null after the out-of-memory report instead of
// throwing: the engine does not use exceptions for allocation failure.

#include <cstddef>
#include <new>
#include "Runtime/Memory/MemoryManager.h"

namespace NewDeleteDetail
{
inline size_t NewAlignment(std::align_val_t align)
{
    size_t value = static_cast<size_t>(align);
    return value > kDefaultMemoryAlignment ? value : kDefaultMemoryAlignment;
}

inline void* New(size_t size, size_t align, const char* file)
{
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, align, kMemNewDelete, kAllocateOptionNone, file, 0);
}

inline void* NewNoThrow(size_t size, size_t align, const char* file)
{
    return GetMemoryManager().Allocate(size, align, kMemNewDelete, kAllocateOptionNone, file, 0);
}

inline void Delete(void* p)
{
    if (p != nullptr)
        GetMemoryManager().Deallocate(p, kMemNewDelete);
}
}

void* operator new(std::size_t size) { return NewDeleteDetail::New(size, kDefaultMemoryAlignment, "Overloaded New"); }
void* operator new[](std::size_t size) { return NewDeleteDetail::New(size, kDefaultMemoryAlignment, "Overloaded New[]"); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewDeleteDetail::NewNoThrow(size, kDefaultMemoryAlignment, "Overloaded New"); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewDeleteDetail::NewNoThrow(size, kDefaultMemoryAlignment, "Overloaded New[]"); }

void* operator new(std::size_t size, std::align_val_t align) { return NewDeleteDetail::New(size, NewDeleteDetail::NewAlignment(align), "Overloaded New"); }
void* operator new[](std::size_t size, std::align_val_t align) { return NewDeleteDetail::New(size, NewDeleteDetail::NewAlignment(align), "Overloaded New[]"); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept { return NewDeleteDetail::NewNoThrow(size, NewDeleteDetail::NewAlignment(align), "Overloaded New"); }
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept { return NewDeleteDetail::NewNoThrow(size, NewDeleteDetail::NewAlignment(align), "Overloaded New[]"); }

void operator delete(void* p) noexcept { NewDeleteDetail::Delete(p); }
void operator delete[](void* p) noexcept { NewDeleteDetail::Delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { NewDeleteDetail::Delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { NewDeleteDetail::Delete(p); }
void operator delete(void* p, std::size_t) noexcept { NewDeleteDetail::Delete(p); }
void operator delete[](void* p, std::size_t) noexcept { NewDeleteDetail::Delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { NewDeleteDetail::Delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { NewDeleteDetail::Delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { NewDeleteDetail::Delete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { NewDeleteDetail::Delete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { NewDeleteDetail::Delete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { NewDeleteDetail::Delete(p); }
