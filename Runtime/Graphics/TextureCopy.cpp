#include "Runtime/Graphics/TextureCopy.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageView.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SystemInfoGraphics.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureBlitter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace TextureCopyDetail
{
constexpr int kActiveColorSpaceLinear = 1;
constexpr const char kCompressedSourceWarning[] =
    "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture "
    "format %i)";
constexpr const char kCompressedDestinationWarning[] =
    "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination "
    "texture format %i)";

int32_t MipSize(int32_t size, int32_t mip)
{
    return std::max(size >> std::clamp(mip, 0, 30), 1);
}

int32_t DataDepthOf(const Texture* texture)
{
    return GetTextureDataDepth(texture);
}

bool IsDepth(const Texture* texture)
{
    const RenderTexture* render = dynamic_cast<const RenderTexture*>(texture);
    return render != nullptr && render->IsDepthTexture();
}

// A render texture that is not created must be creatable.
bool EnsureCreated(Texture* texture)
{
    RenderTexture* render = dynamic_cast<RenderTexture*>(texture);
    return render == nullptr || render->IsCreated() || render->Create();
}

bool Is2DFamily(const Texture* texture)
{
    return dynamic_cast<const Texture2D*>(texture) != nullptr;
}

// The CPU bytes of one mip of one element as rows of images: `slices` images of width x
// height texels, one after another (a Texture3D element is the volume's z slice).
struct MipBytes
{
    uint8_t* data = nullptr;
    int32_t format = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t slices = 1;
    uint64_t size = 0; // bytes of all slices
};

MipBytes GetMipBytes(Texture* texture, int32_t element, int32_t mip, bool wholeVolume)
{
    MipBytes out;
    uint8_t* base = GetTextureElementData(texture, element, out.format);
    if (base == nullptr)
        return out;
    const int32_t width = texture->GetDataWidth(), height = texture->GetDataHeight();
    out.width = MipSize(width, mip);
    out.height = MipSize(height, mip);
    if (const Texture3D* volume = dynamic_cast<const Texture3D*>(texture))
    {
        // The block is mip after mip of whole volumes (Texture3D's layout).
        const int32_t depth = MipSize(volume->GetDataDepth(), mip);
        const uint64_t sliceSize = ComputeTextureImageSize(out.width, out.height, out.format);
        uint64_t offset = ComputeTextureSize3D(mip, width, height, volume->GetDataDepth(), out.format);
        if (wholeVolume)
            out.slices = depth;
        else if (element < depth)
            offset += sliceSize * uint64_t(element);
        else
            return MipBytes{};
        out.data = base + offset;
        out.size = sliceSize * uint64_t(out.slices);
        return out;
    }
    out.data = base + CalculateImageMipMapSize(width, height, out.format, mip);
    out.size = CalculateMipLevelSize(width, height, out.format, mip);
    return out;
}

ImageView SliceView(const MipBytes& bytes, int32_t slice)
{
    const int32_t rowBytes = bytes.width * GetBytesPerPixel(bytes.format);
    return ImageView(bytes.width, bytes.height, rowBytes, bytes.format,
        bytes.data + uint64_t(slice) * uint64_t(rowBytes) * uint64_t(bytes.height));
}

// Whole-copy CPU bytes: the entire image record of a 2D-family texture (every face), the
// whole block of the flat-block kinds; null when the pair has no such data.
bool WholeCpuData(Texture* source, Texture* destination, uint8_t*& from, uint64_t& fromSize, uint8_t*& to,
    uint64_t& toSize)
{
    Texture2D* source2D = dynamic_cast<Texture2D*>(source);
    Texture2D* destination2D = dynamic_cast<Texture2D*>(destination);
    if (source2D != nullptr && destination2D != nullptr)
    {
        if (!source2D->HasTextureData() || !destination2D->HasTextureData())
            return false;
        source2D->UnshareTextureData();
        destination2D->UnshareTextureData();
        SharedTextureData& a = *source2D->GetTextureData();
        SharedTextureData& b = *destination2D->GetTextureData();
        // Every image when both hold as many (all six cube faces), so a later re-upload of
        // the destination's CPU data does not bring back stale faces.
        const bool allImages = a.m_ImageCount == b.m_ImageCount;
        from = a.m_Data.data();
        to = b.m_Data.data();
        fromSize = a.m_ImageSize * uint64_t(allImages ? a.m_ImageCount : 1);
        toSize = b.m_ImageSize * uint64_t(allImages ? b.m_ImageCount : 1);
        return from != nullptr && to != nullptr;
    }
    auto block = [](Texture* texture, uint8_t*& data, uint64_t& size) {
        if (Texture2DArray* array = dynamic_cast<Texture2DArray*>(texture))
            data = array->GetImageDataForEditing(), size = array->GetDataSize();
        else if (Texture3D* volume = dynamic_cast<Texture3D*>(texture))
            data = volume->GetImageDataForEditing(), size = volume->GetDataSize();
    };
    const bool arrays = dynamic_cast<Texture2DArray*>(source) && dynamic_cast<Texture2DArray*>(destination);
    const bool volumes = dynamic_cast<Texture3D*>(source) && dynamic_cast<Texture3D*>(destination);
    if (!arrays && !volumes)
        return false;
    block(source, from, fromSize);
    block(destination, to, toSize);
    return from != nullptr && to != nullptr;
}

// The CPU part of an element-and-mip copy; false (after the warning) when compressed data
// of different sizes cannot be carried over.
bool CopyElementCpuData(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
    int32_t destinationElement, int32_t destinationMip)
{
    const MipBytes from = GetMipBytes(source, sourceElement, sourceMip, true);
    const MipBytes to = GetMipBytes(destination, destinationElement, destinationMip, true);
    if (from.data == nullptr || to.data == nullptr)
        return true;
    if (from.size == to.size)
    {
        std::memcpy(to.data, from.data, from.size);
        return true;
    }
    if (IsCompressedTextureFormat(from.format))
    {
        WarningStringObjectMsg(source->GetInstanceID(), kCompressedSourceWarning, from.format);
        return false;
    }
    if (IsCompressedTextureFormat(to.format))
    {
        WarningStringObjectMsg(destination->GetInstanceID(), kCompressedDestinationWarning, to.format);
        return false;
    }
    for (int32_t slice = 0; slice < std::min(from.slices, to.slices); ++slice)
        BlitImage(SliceView(to, slice), SliceView(from, slice), 0);
    return true;
}

void CopyRegionCpuData(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
    int32_t width, int32_t height, Texture* destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationX, int32_t destinationY)
{
    const MipBytes from = GetMipBytes(source, sourceElement, sourceMip, false);
    const MipBytes to = GetMipBytes(destination, destinationElement, destinationMip, false);
    if (from.data == nullptr || to.data == nullptr)
        return;
    if (IsCompressedTextureFormat(from.format))
        return WarningStringObjectMsg(source->GetInstanceID(), kCompressedSourceWarning, from.format);
    if (IsCompressedTextureFormat(to.format))
        return WarningStringObjectMsg(destination->GetInstanceID(), kCompressedDestinationWarning, to.format);
    if (width <= 0 || height <= 0)
        return;
    BlitImage(SliceView(to, 0).GetSubView(destinationX, destinationY, width, height),
        SliceView(from, 0).GetSubView(sourceX, sourceY, width, height), 0);
}

// ConvertTexture's render-texture format for a destination texture format; -1 unsupported.
int32_t ConversionRenderTextureFormat(int32_t textureFormat)
{
    switch (textureFormat)
    {
        case 2: return 5;
        case 3: case 4: case 5: return 0;
        case 6: return 2;
        case 7: return 4;
        case 9: return 28;
        case 13: return 5;
        case 15: return 15;
        case 16: return 13;
        case 17: return 2;
        case 18: return 14;
        case 19: return 12;
        case 20: return 11;
        case 62: return 25;
        case 63: return 16;
        default: return -1;
    }
}

// The device's sRGB-write state, put back when the scope ends.
class ScopedSRGBWrite
{
public:
    ScopedSRGBWrite(GfxDevice& device, bool enable) : m_Device(device), m_Saved(device.GetSRGBWrite())
    {
        device.SetSRGBWrite(enable);
    }
    ~ScopedSRGBWrite() { m_Device.SetSRGBWrite(m_Saved); }
    ScopedSRGBWrite(const ScopedSRGBWrite&) = delete;
    ScopedSRGBWrite& operator=(const ScopedSRGBWrite&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Saved;
};

// Draws the source into the temporary texture; false for a cube source whose destination
// is neither a cube nor a cube array.
bool DrawConversion(Texture* source, int32_t sourceElement, Texture* destination, RenderTexture* temporary)
{
    ShaderPassContext& state = GetGlobalShaderState();
    const int32_t sourceDimension = source->GetDimension();
    if (sourceDimension == kTexDimension2D)
    {
        GetTextureBlitter().Blit(state, source, temporary);
        return true;
    }
    if (sourceDimension != kTexDimensionCube)
        return true;
    const int32_t destinationDimension = destination->GetDimension();
    if (destinationDimension != kTexDimensionCube && destinationDimension != kTexDimensionCubeArray)
    {
        ErrorStringObjectMsg(source->GetInstanceID(),
            "Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)",
            sourceDimension, destinationDimension);
        return false;
    }
    const int32_t faceIndexID = ShaderPropertyID("_faceIndex");
    const int32_t firstFace = destinationDimension == kTexDimensionCube ? 0 : sourceElement;
    const int32_t lastFace = destinationDimension == kTexDimensionCube ? 5 : sourceElement;
    for (int32_t face = firstFace; face <= lastFace; ++face)
    {
        if (state.properties != nullptr)
            state.properties->SetFloat(faceIndexID, float(face));
        GetTextureBlitter().BlitCubeFace(state, source, temporary, face);
    }
    return true;
}
}

using namespace TextureCopyDetail;

int32_t GetTextureDataDepth(const Texture* texture)
{
    if (const Texture3D* volume = dynamic_cast<const Texture3D*>(texture))
        return volume->GetDataDepth();
    if (const RenderTexture* render = dynamic_cast<const RenderTexture*>(texture))
        return render->GetDataDepth();
    return std::max(texture->GetSliceCount(), 1);
}

int32_t GetTextureFormatOf(const Texture* texture)
{
    if (const Texture2D* texture2D = dynamic_cast<const Texture2D*>(texture))
        return texture2D->GetTextureFormat();
    if (const Texture3D* volume = dynamic_cast<const Texture3D*>(texture))
        return volume->GetFormat();
    if (const Texture2DArray* array = dynamic_cast<const Texture2DArray*>(texture))
        return array->GetFormat();
    if (const CubemapArray* cubes = dynamic_cast<const CubemapArray*>(texture))
        return cubes->GetFormat();
    return -1;
}

uint8_t* GetTextureElementData(Texture* texture, int32_t element, int32_t& format)
{
    format = -1;
    if (Texture2D* texture2D = dynamic_cast<Texture2D*>(texture))
    {
        if (!texture2D->HasTextureData())
            return nullptr;
        texture2D->UnshareTextureData();
        SharedTextureData& data = *texture2D->GetTextureData();
        if (element < 0 || element >= data.m_ImageCount || data.m_Data.empty())
            return nullptr;
        format = texture2D->GetTextureFormat();
        return data.m_Data.data() + data.m_ImageSize * uint64_t(element);
    }
    if (Texture2DArray* array = dynamic_cast<Texture2DArray*>(texture))
    {
        if (array->GetImageDataForEditing() == nullptr || element < 0 || element >= array->GetDataDepth())
            return nullptr;
        format = array->GetFormat();
        return array->GetImageDataForEditing() + array->GetSliceSize() * uint64_t(element);
    }
    if (Texture3D* volume = dynamic_cast<Texture3D*>(texture))
    {
        if (volume->GetImageDataForEditing() == nullptr)
            return nullptr;
        format = volume->GetFormat();
        return volume->GetImageDataForEditing();
    }
    return nullptr;
}

bool CheckCopyTextureArgs(Texture* source, Texture* destination)
{
    if (source == nullptr)
        return ErrorString("Graphics.CopyTexture called with null source texture"), false;
    if (destination == nullptr)
        return ErrorString("Graphics.CopyTexture called with null destination texture"), false;
    if (!EnsureCreated(source))
        return ErrorStringObject("Graphics.CopyTexture source render texture could not be created.",
                   source->GetInstanceID()),
               false;
    if (!EnsureCreated(destination))
        return ErrorStringObject("Graphics.CopyTexture destination render texture could not be created.",
                   destination->GetInstanceID()),
               false;
    return true;
}

bool CheckCopyTextureElementArgs(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
    int32_t destinationElement, int32_t destinationMip)
{
    if (!CheckCopyTextureArgs(source, destination))
        return false;
    const int32_t id = source->GetInstanceID();
    if (sourceMip < 0 || sourceMip >= source->GetMipmapCount())
        return ErrorStringObjectMsg(id, "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)",
                   sourceMip, source->GetMipmapCount()),
               false;
    if (destinationMip < 0 || destinationMip >= destination->GetMipmapCount())
        return ErrorStringObjectMsg(destination->GetInstanceID(),
                   "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)",
                   destinationMip, destination->GetMipmapCount()),
               false;
    if (sourceElement < 0 || sourceElement >= DataDepthOf(source))
        return ErrorStringObjectMsg(id,
                   "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)",
                   sourceElement, DataDepthOf(source)),
               false;
    if (destinationElement < 0 || destinationElement >= DataDepthOf(destination))
        return ErrorStringObjectMsg(destination->GetInstanceID(),
                   "Graphics.CopyTexture called with invalid destination element index (got %i, have %i "
                   "elements/layers)",
                   destinationElement, DataDepthOf(destination)),
               false;
    if (sourceMip == destinationMip && sourceElement == destinationElement
        && source->GetTextureID() == destination->GetTextureID())
        return ErrorStringObjectMsg(id,
                   "Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip "
                   "%i, dstElement %i, dstMip %i).",
                   sourceElement, sourceMip, destinationElement, destinationMip),
               false;
    return true;
}

bool CopyTexture(Texture* source, Texture* destination)
{
    if (!CheckCopyTextureArgs(source, destination))
        return false;
    const int32_t id = source->GetInstanceID();
    if (source->GetDimension() != destination->GetDimension())
        return ErrorStringObjectMsg(id, "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                   source->GetDimension(), destination->GetDimension()),
               false;
    if (source->GetGLWidth() != destination->GetGLWidth() || source->GetGLHeight() != destination->GetGLHeight()
        || DataDepthOf(source) != DataDepthOf(destination))
        return ErrorStringObjectMsg(id,
                   "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                   source->GetGLWidth(), source->GetGLHeight(), DataDepthOf(source), destination->GetGLWidth(),
                   destination->GetGLHeight(), DataDepthOf(destination)),
               false;
    if (source->GetMipmapCount() != destination->GetMipmapCount())
        return ErrorStringObjectMsg(id, "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                   source->GetMipmapCount(), destination->GetMipmapCount()),
               false;
    if (source->GetTextureID() == destination->GetTextureID())
        return ErrorStringObject(
                   "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", id),
               false;
    uint8_t *from = nullptr, *to = nullptr;
    uint64_t fromSize = 0, toSize = 0;
    if (WholeCpuData(source, destination, from, fromSize, to, toSize))
    {
        if (fromSize != toSize)
            return ErrorStringObjectMsg(id,
                       "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                       "incompatible? (srcsize=%i dstsize=%i)",
                       int32_t(fromSize), int32_t(toSize)),
                   false;
        std::memcpy(to, from, fromSize);
    }
    GetGfxDevice().CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

bool CopyTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!CheckCopyTextureElementArgs(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    if (source->GetMipmapCount() != destination->GetMipmapCount())
        return ErrorStringObjectMsg(source->GetInstanceID(),
                   "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(),
                   destination->GetMipmapCount()),
               false;
    for (int32_t mip = 0; mip < source->GetMipmapCount(); ++mip)
    {
        if (!CopyTexture(source, sourceElement, mip, destination, destinationElement, mip))
            return false;
    }
    return true;
}

bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
    int32_t destinationElement, int32_t destinationMip)
{
    if (!CheckCopyTextureElementArgs(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int32_t sourceWidth = MipSize(source->GetGLWidth(), sourceMip);
    const int32_t sourceHeight = MipSize(source->GetGLHeight(), sourceMip);
    const int32_t destinationWidth = MipSize(destination->GetGLWidth(), destinationMip);
    const int32_t destinationHeight = MipSize(destination->GetGLHeight(), destinationMip);
    if (sourceWidth != destinationWidth || sourceHeight != destinationHeight)
        return ErrorStringObjectMsg(source->GetInstanceID(),
                   "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sourceWidth,
                   sourceHeight, destinationWidth, destinationHeight),
               false;
    if (!CopyElementCpuData(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    // A volume's element copy is its whole mip.
    const bool sourceVolume = source->GetDimension() == kTexDimension3D;
    const bool destinationVolume = destination->GetDimension() == kTexDimension3D;
    GetGfxDevice().CopyTextureElement(source->GetTextureID(), sourceVolume ? 0 : sourceElement, sourceMip,
        source->GetMipmapCount(), destination->GetTextureID(), destinationVolume ? 0 : destinationElement,
        destinationMip, destination->GetMipmapCount());
    return true;
}

bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
    int32_t sourceWidth, int32_t sourceHeight, Texture* destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationX, int32_t destinationY)
{
    if (!CheckCopyTextureElementArgs(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int32_t id = source->GetInstanceID();
    if (sourceX < 0 || sourceY < 0 || sourceWidth < 0 || sourceHeight < 0 || destinationX < 0 || destinationY < 0)
        return ErrorStringObjectMsg(id,
                   "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth "
                   "%i, srcHeight %i, dstX %i, dstY %i)",
                   sourceX, sourceY, sourceWidth, sourceHeight, destinationX, destinationY),
               false;
    const int32_t sourceMipWidth = MipSize(source->GetGLWidth(), sourceMip);
    const int32_t sourceMipHeight = MipSize(source->GetGLHeight(), sourceMip);
    if (int64_t(sourceX) + sourceWidth > sourceMipWidth || int64_t(sourceY) + sourceHeight > sourceMipHeight)
        return ErrorStringObjectMsg(id,
                   "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth "
                   "%i, srcHeight %i, srcMip %i)",
                   sourceX, sourceY, sourceWidth, sourceHeight, sourceMip),
               false;
    if (int64_t(destinationX) + sourceWidth > MipSize(destination->GetGLWidth(), destinationMip)
        || int64_t(destinationY) + sourceHeight > MipSize(destination->GetGLHeight(), destinationMip))
        return ErrorStringObjectMsg(destination->GetInstanceID(),
                   "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, "
                   "srcWidth %i, srcHeight %i, dstMip %i)",
                   destinationX, destinationY, sourceWidth, sourceHeight, destinationMip),
               false;
    CopyRegionCpuData(source, sourceElement, sourceMip, sourceX, sourceY, sourceWidth, sourceHeight, destination,
        destinationElement, destinationMip, destinationX, destinationY);
    if (IsDepth(source))
    {
        if (sourceWidth != sourceMipWidth || sourceHeight != sourceMipHeight || destinationX != 0 || destinationY != 0)
            return ErrorStringObject(
                       "Graphics.CopyTexture called with depth resource with region not fitting whole subresource", id),
                   false;
        GetGfxDevice().CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip, source->GetMipmapCount(),
            destination->GetTextureID(), destinationElement, destinationMip, destination->GetMipmapCount());
        return true;
    }
    // A volume's element is the z coordinate.
    const bool sourceVolume = source->GetDimension() == kTexDimension3D;
    const bool destinationVolume = destination->GetDimension() == kTexDimension3D;
    GetGfxDevice().CopyTextureRegion(source->GetTextureID(), sourceVolume ? 0 : sourceElement, sourceMip,
        source->GetMipmapCount(), sourceX, sourceY, sourceVolume ? sourceElement : 0, sourceWidth, sourceHeight, 1,
        destination->GetTextureID(), destinationVolume ? 0 : destinationElement, destinationMip,
        destination->GetMipmapCount(), destinationX, destinationY, destinationVolume ? destinationElement : 0);
    return true;
}

bool ConvertTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if ((SystemInfoGraphics::GetCopyTextureSupport() & kCopyTextureSupportRTToTexture) == 0)
        return ErrorString("Graphics.ConvertTexture is not supported on the target device."), false;
    if (dynamic_cast<RenderTexture*>(destination) != nullptr)
        return ErrorStringObject(
                   "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.",
                   destination->GetInstanceID()),
               false;
    if (!CheckCopyTextureElementArgs(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    const int32_t destinationFormat = GetTextureFormatOf(destination);
    const int32_t renderFormat = ConversionRenderTextureFormat(destinationFormat);
    if (renderFormat < 0 || !SystemInfoGraphics::HasRenderTextureNative(renderFormat))
        return ErrorStringObjectMsg(destination->GetInstanceID(),
                   "Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device "
                   "does not support this format as a rendertarget format.",
                   destinationFormat),
               false;

    const bool sRGB = GetActiveColorSpace() == kActiveColorSpaceLinear && destination->GetStoredColorSpace() == 1;
    const int32_t destinationDimension = destination->GetDimension();
    const bool cube = source->GetDimension() == kTexDimensionCube
        && (destinationDimension == kTexDimensionCube || destinationDimension == kTexDimensionCubeArray);
    uint32_t options = RenderBufferManager::kTempCreatedFromScript | RenderBufferManager::kTempNoAutoGenerateMips;
    if (cube)
        options |= RenderBufferManager::kTempCube;
    if (destination->HasMipMap())
        options |= RenderBufferManager::kTempMipMap;
    RenderBufferManager::Textures& pool = GetRenderBufferManager().GetTextures();
    RenderTexture* temporary = pool.GetTempBuffer(destination->GetDataWidth(), destination->GetDataHeight(), 0,
        renderFormat, sRGB ? 0 : RenderBufferManager::kReadWriteLinear, options, 1, 0);
    if (temporary == nullptr || !temporary->Create())
    {
        pool.ReleaseTempBuffer(temporary);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    bool drawn = false;
    {
        ScopedSRGBWrite srgbWrite(device, sRGB);
        drawn = DrawConversion(source, sourceElement, destination, temporary);
    }
    if (!drawn)
    {
        pool.ReleaseTempBuffer(temporary);
        return false;
    }
    if (destination->HasMipMap())
    {
        temporary->GenerateMips();
        for (int32_t mip = 0; mip < destination->GetMipmapCount(); ++mip)
            device.CopyTextureElement(temporary->GetTextureID(), sourceElement, mip, temporary->GetMipmapCount(),
                destination->GetTextureID(), destinationElement, mip, destination->GetMipmapCount());
    }
    else
    {
        device.CopyTextureElement(temporary->GetTextureID(), 0, 0, 1, destination->GetTextureID(), destinationElement,
            0, destination->GetMipmapCount());
    }
    pool.ReleaseTempBuffer(temporary);
    return true;
}
