#include "Runtime/Graphics/Image/ImageResample.h"

#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Memory/MemoryManager.h"
#include "stb_image_resize_kelvo.h"

namespace ImageResampleDetail
{
void* AllocateTemp(size_t size, void*)
{
    return KELVO_MALLOC_NULL(kMemTempAlloc, size, 16);
}

void FreeTemp(void* pointer, void*)
{
    KELVO_FREE(kMemTempAlloc, pointer);
}

const ImageResampleAllocator kTempAllocator = {&AllocateTemp, &FreeTemp, nullptr};

struct WorkingLayout
{
    int32_t format;
    int channels;
    int alphaChannel;
    int dataType;
};

constexpr WorkingLayout kLayouts[] = {
    {kTexFormatAlpha8, 1, 0, kResampleUInt8}, // its one channel is the alpha
    {kTexFormatRGB24, 3, -1, kResampleUInt8},
    {kTexFormatBGR24, 3, -1, kResampleUInt8},
    {kTexFormatRGBA32, 4, 3, kResampleUInt8},
    {kTexFormatBGRA32, 4, 3, kResampleUInt8},
    {kTexFormatARGB32, 4, 0, kResampleUInt8},
    {kTexFormatR16, 1, -1, kResampleUInt16},
    {kTexFormatRGBFloat, 3, -1, kResampleFloat},
    {kTexFormatARGBFloat, 4, 0, kResampleFloat},
    {kTexFormatRGBAFloat, 4, 3, kResampleFloat},
};

const WorkingLayout* FindLayout(int32_t format)
{
    for (const WorkingLayout& layout : kLayouts)
    {
        if (layout.format == format)
            return &layout;
    }
    return nullptr;
}

int FilterFor(int32_t source, int32_t destination, int32_t format)
{
    if (destination >= source)
        return kResampleFilterCubicBSpline;
    return IsHalfTextureFormat(format) || IsFloatTextureFormat(format) ? kResampleFilterNonNegativeMitchell
                                                                      : kResampleFilterMitchell;
}
}

int Resample(const ResampleParameters& p)
{
    if (p.channels < 0 || p.channels > kResampleMaxChannels || p.filterHorizontal < 0 || p.filterHorizontal > 6 ||
        p.filterVertical < 0 || p.filterVertical > 6 || p.alphaChannel >= p.channels)
        return 0;
    const ImageResampleAllocator* allocator = p.allocator != nullptr ? p.allocator : &ImageResampleDetail::kTempAllocator;
    return stbir_resize(p.input, p.inputWidth, p.inputHeight, p.inputRowBytes, p.output, p.outputWidth, p.outputHeight,
        p.outputRowBytes, stbir_datatype(p.dataType), p.channels, p.alphaChannel, p.flags, stbir_edge(p.edgeHorizontal),
        stbir_edge(p.edgeVertical), stbir_filter(p.filterHorizontal), stbir_filter(p.filterVertical),
        stbir_colorspace(p.colorSpace), const_cast<ImageResampleAllocator*>(allocator));
}

float NonNegativeMitchellKernel(float x)
{
    return ImageResampleFilter6Kernel(x);
}

bool ResampleImage(const ImageView& source, const ImageView& destination)
{
    using namespace ImageResampleDetail;
    if (source.data == nullptr || destination.data == nullptr || source.format != destination.format)
        return false;
    const WorkingLayout* layout = FindLayout(source.format);
    if (layout == nullptr)
        return false;
    ResampleParameters p = {};
    p.input = source.data;
    p.inputWidth = source.width;
    p.inputHeight = source.height;
    p.inputRowBytes = source.rowBytes;
    p.output = destination.data;
    p.outputWidth = destination.width;
    p.outputHeight = destination.height;
    p.outputRowBytes = destination.rowBytes;
    p.dataType = layout->dataType;
    p.channels = layout->channels;
    p.alphaChannel = layout->alphaChannel;
    p.flags = kResampleAlphaPremultiplied;
    p.edgeHorizontal = p.edgeVertical = kResampleEdgeClamp;
    p.filterHorizontal = FilterFor(source.width, destination.width, source.format);
    p.filterVertical = FilterFor(source.height, destination.height, source.format);
    p.colorSpace = 0;
    return Resample(p) == 1;
}
