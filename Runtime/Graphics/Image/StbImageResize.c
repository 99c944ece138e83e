// The separable image resampler: the system's stb_image_resize v1 with filter 6 added
// (patched into a copy at build time, see stb_image_resize_filter6.patch). All work memory
// comes from the caller's ImageResampleAllocator; parameter errors return 0 instead of
// asserting.

#include "Runtime/Graphics/Image/ImageResampleAllocator.h"

#define STBIR_MALLOC(size, context) (((ImageResampleAllocator*)(context))->allocate((size), ((ImageResampleAllocator*)(context))->userData))
#define STBIR_FREE(pointer, context) (((ImageResampleAllocator*)(context))->free((pointer), ((ImageResampleAllocator*)(context))->userData))
#define STBIR_ASSERT(condition) ((void)0)
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include "stb_image_resize_kelvo.h"

float ImageResampleFilter6Kernel(float x)
{
    return stbir__filter_mitchell_nonnegative(x, 1.0f);
}
