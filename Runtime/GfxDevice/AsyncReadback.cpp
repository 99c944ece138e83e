#include "Runtime/GfxDevice/AsyncReadback.h"
#include <algorithm>
#include "Runtime/Graphics/GraphicsFormat.h"

namespace AsyncReadbackDetail
{
// The extent of a resource side at a mip level: never below 1.
int64_t MipExtent(int32_t size, int32_t mip)
{
    const int64_t shifted = mip >= 31 ? 0 : (int64_t(size) >> mip);
    return std::max<int64_t>(1, shifted);
}

bool Fits(int32_t origin, int32_t size, int64_t extent)
{
    return origin >= 0 && size >= 1 && int64_t(origin) + int64_t(size) <= extent;
}
}

bool ValidateReadbackRequest(const AsyncReadbackRequest& request, int32_t resourceWidth, int32_t resourceHeight,
    int32_t resourceDepthOrLayers, int32_t mipCount)
{
    using namespace AsyncReadbackDetail;
    if (request.resourceID == 0 || request.destination == nullptr)
        return false;
    if ((request.kind == kAsyncReadbackBuffer) != (request.format == 0))
        return false;
    if (request.format != 0 && IsCompressedFormat(uint32_t(request.format)))
        return false;
    if (request.mipLevel < 0 || request.mipLevel >= mipCount)
        return false;
    if (!Fits(request.x, request.width, MipExtent(resourceWidth, request.mipLevel))
        || !Fits(request.y, request.height, MipExtent(resourceHeight, request.mipLevel)))
        return false;
    const int64_t depthExtent = request.kind == kAsyncReadbackTexture3D
        ? MipExtent(resourceDepthOrLayers, request.mipLevel)
        : int64_t(resourceDepthOrLayers);
    return Fits(request.z, request.depth, depthExtent);
}
