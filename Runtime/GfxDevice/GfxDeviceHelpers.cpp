// Free helpers kept with the graphics device.

#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

uint32_t ChooseDepthGraphicsFormat(int32_t depthFormat)
{
    static const uint32_t kCandidates[3][3] = {{0, 0, 0}, {90, 92, 94}, {92, 94, 94}};
    const uint32_t* candidates = kCandidates[depthFormat >= 0 && depthFormat <= 2 ? depthFormat : 0];
    const GraphicsCaps* caps = GetGraphicsCaps();
    for (int i = 0; i < 3 && caps != nullptr; ++i)
    {
        if (caps->IsFormatSupported(candidates[i], kFormatUsageRender))
            return candidates[i];
    }
    return candidates[2];
}

int32_t GetShaderRequirementsLevel(uint32_t requirements)
{
    struct Mask
    {
        uint32_t mask;
        int32_t level;
    };
    // Each mask contains the one before; the highest that matches sets the level.
    static const Mask kCumulative[] = {{0x1, 0}, {0x21, 1}, {0xE3, 2}, {0xEEB, 3}, {0x1EEB, 4}, {0x13DEEB, 7}};
    // Single requirements that raise the level to at least this much.
    static const Mask kSingleBits[] = {{1u << 3, 2}, {1u << 10, 3}, {1u << 11, 3}, {1u << 12, 4}, {1u << 14, 5},
        {1u << 20, 5}, {1u << 17, 6}, {1u << 18, 7}};
    static const int32_t kShaderModels[] = {20, 25, 30, 35, 40, 45, 46, 50};
    const auto has = [requirements](uint32_t mask) { return (requirements & mask) == mask; };
    int32_t level = -1;
    for (const Mask& entry : kCumulative)
    {
        if (has(entry.mask))
            level = entry.level;
    }
    if (level <= 3 && has(0x10CEEB))
        level = 5;
    if (level != 7)
    {
        if (has(0x131EEB))
            level = 6;
        if (has(0x24000))
            level = 7;
        else
        {
            for (const Mask& entry : kSingleBits)
            {
                if ((requirements & entry.mask) != 0)
                    level = std::max(level, entry.level);
            }
        }
    }
    if (level == -1)
        level = 2;
    return kShaderModels[level];
}

RectInt FitRectKeepingAspect(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight)
{
    if (srcWidth == 0 || srcHeight == 0)
        return RectInt{};
    RectInt rect;
    const int64_t w = srcWidth, h = srcHeight, dw = dstWidth, dh = dstHeight;
    if (w * dh < h * dw)
    {
        rect.width = static_cast<int32_t>(w * dh / h);
        rect.height = dstHeight;
    }
    else
    {
        rect.width = dstWidth;
        rect.height = static_cast<int32_t>(h * dw / w);
    }
    rect.x = (dstWidth - rect.width) / 2;
    rect.y = (dstHeight - rect.height) / 2;
    return rect;
}

int32_t ComputeMipSkip(int32_t skip, int32_t mipCount, int32_t width, int32_t height, bool reduceByOne)
{
    int32_t found = std::clamp(skip, 0, 31);
    while (found > 0 && ((width >> found) < 8 || (height >> found) < 8))
        --found;
    int32_t keep = reduceByOne && found > 0 ? found - 1 : found;
    keep = std::min(keep, mipCount - 1);
    int32_t w = std::max(1, width >> found);
    int32_t h = std::max(1, height >> found);
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int32_t limit = caps != nullptr ? caps->maxTextureSize : 0;
    while (keep < mipCount - 1 && (w > limit || h > limit))
    {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        ++keep;
    }
    return keep;
}

int32_t ChooseDepthRenderTextureFormat(int32_t format)
{
    constexpr int32_t kShadowMapFormat = 24;
    constexpr uint32_t kHalfFloatRGBA = 48;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (format == kShadowMapFormat && caps != nullptr && caps->IsFormatSupported(kHalfFloatRGBA, kFormatUsageSample))
        return 17;
    return 4;
}

bool IsEyeDrawnInMode(const GfxDevice& device, int32_t eye, int32_t mask, bool instanced)
{
    if (device.GetStereoMode() != 1)
        return true;
    int32_t bit = eye == 0 ? 1 : 2;
    if (instanced)
        bit = eye == 0 ? 2 : 1;
    return (mask & bit) != 0;
}

RectInt FlipRectForTopOrigin(RenderSurfaceHandle surface, const RectInt& rect)
{
    if (surface == nullptr || (!surface->backBuffer && (surface->flags & kSurfaceCreateTopOrigin) == 0))
        return rect;
    const int32_t h = surface->height;
    const int32_t a = h - rect.y - rect.height;
    const int32_t b = h - rect.y;
    RectInt flipped = rect;
    flipped.y = std::max(0, std::min(a, b));
    flipped.height = std::max(0, std::max(a, b) - flipped.y);
    return flipped;
}
