#include "Runtime/GfxDevice/ImageReadback.h"

#include <cstring>

namespace ImageReadbackImpl
{
ImageReadbackHooks g_Hooks;
constexpr int32_t kTextureFormatRGBA32 = 4;
}

ImageReadbackHooks SetImageReadbackHooks(const ImageReadbackHooks& hooks)
{
    const ImageReadbackHooks previous = ImageReadbackImpl::g_Hooks;
    ImageReadbackImpl::g_Hooks = hooks;
    return previous;
}

bool DescribeReadbackImage(ImageReference* image, ImageReadbackTarget& out)
{
    out = ImageReadbackTarget();
    if (image == nullptr || ImageReadbackImpl::g_Hooks.describe == nullptr)
        return false;
    return ImageReadbackImpl::g_Hooks.describe(image, out) && out.data != nullptr;
}

bool WriteReadbackPixels(const ImageReadbackTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
    const uint8_t* rgba32)
{
    if (target.format != ImageReadbackImpl::kTextureFormatRGBA32)
        return ImageReadbackImpl::g_Hooks.convert != nullptr
            && ImageReadbackImpl::g_Hooks.convert(target, x, y, width, height, rgba32);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(target.data + int64_t(y + row) * target.rowBytes + int64_t(x) * 4,
            rgba32 + size_t(row) * size_t(width) * 4, size_t(width) * 4);
    return true;
}
