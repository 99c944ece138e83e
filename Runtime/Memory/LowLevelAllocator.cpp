#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>

void* LowLevelAllocator::Malloc(size_t size)
{
    return std::malloc(size);
}

void* LowLevelAllocator::Realloc(void* p, size_t newSize, size_t oldSize)
{
    return std::realloc(p, newSize);
}

void LowLevelAllocator::Free(void* p, size_t size)
{
    std::free(p);
}

void* CheckedCalloc(size_t count, size_t size)
{
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total))
    {
        DebugStringToFile("Overflow in memory allocator.", __LINE__, kLogModeErrorFatal);
        return nullptr;
    }
    void* p = std::malloc(total);
    if (p != nullptr)
        std::memset(p, 0, total);
    return p;
}
