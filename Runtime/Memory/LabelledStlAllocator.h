#pragma once
// A standard-library allocator that takes its memory under one engine label, for the
// engine's containers that must be counted under a label of their own.

#include <cstddef>
#include "Runtime/Memory/MemoryManager.h"

template<typename T, MemLabelIdentifier Label>
struct LabelledStlAllocator
{
    typedef T value_type;

    LabelledStlAllocator() noexcept = default;
    template<typename U>
    LabelledStlAllocator(const LabelledStlAllocator<U, Label>&) noexcept {}

    T* allocate(std::size_t count)
    {
        return static_cast<T*>(KELVO_MALLOC_ALIGNED(MemLabelId{Label}, count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16));
    }
    void deallocate(T* pointer, std::size_t) noexcept { FreeLabelledNoexcept(pointer, MemLabelId{Label}); }

    template<typename U>
    struct rebind
    {
        typedef LabelledStlAllocator<U, Label> other;
    };
};

template<typename T, typename U, MemLabelIdentifier Label>
inline bool operator==(const LabelledStlAllocator<T, Label>&, const LabelledStlAllocator<U, Label>&) { return true; }
template<typename T, typename U, MemLabelIdentifier Label>
inline bool operator!=(const LabelledStlAllocator<T, Label>&, const LabelledStlAllocator<U, Label>&) { return false; }
