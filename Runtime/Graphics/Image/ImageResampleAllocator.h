#pragma once
// What the image resampler's C implementation shares with the engine: the allocation hook
// (each resize asks once for one block holding all its work memory and frees it before
// returning) and the kernel of the filter the engine adds.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ImageResampleAllocator
{
    void* (*allocate)(size_t size, void* userData);
    void (*free)(void* pointer, void* userData);
    void* userData;
} ImageResampleAllocator;

// The resampler's filter 6 kernel at x.
float ImageResampleFilter6Kernel(float x);

#ifdef __cplusplus
}
#endif
