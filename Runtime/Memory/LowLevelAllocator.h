#pragma once
// The system heap under the engine's heap allocators. The sizes passed to Realloc and Free
// are those the caller knows; the system does not need them.

#include <cstddef>

class LowLevelAllocator
{
public:
    static void* Malloc(size_t size);
    static void* Realloc(void* p, size_t newSize, size_t oldSize);
    static void Free(void* p, size_t size);
};

// malloc of count * size zeroed bytes; a product that does not fit in 64 bits logs
// "Overflow in memory allocator." and gives null.
void* CheckedCalloc(size_t count, size_t size);
