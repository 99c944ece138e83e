#include "Runtime/GfxDevice/GfxDoubleCache.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

uint32_t GfxGenericHashBytes(const void* data, size_t size)
{
    return XXH32(data, size, GfxGenericHash<int>::kSeed);
}
