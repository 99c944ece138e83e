// Texture2D: creation, the device size rule, uploads, residency and the stored form.
#include "Runtime/Graphics/Texture2D.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/AsyncUploadRequestPool.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Streaming/TextureStreamingManager.h"

namespace Texture2DDetail
{
// The placeholder uploaded when even the smallest kept mip exceeds the device's limit.
constexpr uint8_t kOversizedTexel[4] = {0xFF, 0x80, 0x80, 0xFF};
constexpr TransferMetaFlags kMetaNotEditable = TransferMetaFlags(0x10);
constexpr int32_t kLastVersionWithMipMapFlag = 1;

bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

int32_t NextPowerOfTwo(int32_t value)
{
    int32_t result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

bool IsCrunchedFormat(int32_t format)
{
    return GetCrunchedBaseFormat(format) != format;
}

int32_t CrunchedFormatOf(int32_t format)
{
    switch (format)
    {
        case kTexFormatDXT1: return kTexFormatDXT1Crunched;
        case kTexFormatDXT5: return kTexFormatDXT5Crunched;
        case kTexFormatETC_RGB: return kTexFormatETC_RGBCrunched;
        case kTexFormatETC2_RGBA: return kTexFormatETC2_RGBACrunched;
        default: return format;
    }
}

uint32_t NpotSupport()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? caps->npotSupport : kNPOTFull;
}

bool CompressedNeedsPowerOfTwo()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->secondRunFlag1;
}

int32_t SlackBytes(int32_t format)
{
    return IsCompressedTextureFormat(format) ? 0 : std::max(GetBytesPerPixel(format), 0);
}

// A view of one image's mip of a record; invalid for compressed formats and empty data.
ImageView MipView(const SharedTextureData& data, int32_t image, int32_t mip)
{
    const uint8_t* pixels = data.GetMipData(image, mip);
    if (pixels == nullptr || IsCompressedTextureFormat(data.m_Format))
        return ImageView();
    const int32_t width = std::max(data.m_Width >> mip, 1), height = std::max(data.m_Height >> mip, 1);
    return ImageView(width, height, GetRowBytesFromWidthAndFormat(width, data.m_Format), data.m_Format,
        const_cast<uint8_t*>(pixels));
}

int32_t FloorLog2(int32_t value)
{
    int32_t result = 0;
    while (value > 1)
    {
        value >>= 1;
        ++result;
    }
    return result;
}

// One image and mip of source into destination: scaled, or copied and padded (raw block
// copy for compressed destinations).
void CopyTextureImageInto(const SharedTextureData& source, SharedTextureData& destination, int32_t image, int32_t mip,
    bool rawCopy, bool scale)
{
    if (source.m_Width == 0 || source.m_Height == 0)
        return;
    const int32_t dstWidth = std::max(destination.m_Width >> mip, 1), dstHeight = std::max(destination.m_Height >> mip, 1);
    uint8_t* target = const_cast<uint8_t*>(destination.GetMipData(image, mip));
    if (target == nullptr)
        return;
    if (rawCopy && IsCompressedTextureFormat(destination.m_Format))
    {
        const int32_t levels = std::max(FloorLog2(std::max(destination.m_Width, 1)) - FloorLog2(source.m_Width),
            FloorLog2(std::max(destination.m_Height, 1)) - FloorLog2(source.m_Height));
        const int32_t sourceMip = std::clamp(mip - levels, 0, std::max(source.m_MipCount - 1, 0));
        const uint8_t* from = source.GetMipData(image, sourceMip);
        if (from != nullptr)
            CopyBlockRowsPadded(destination.m_Format, from, std::max(source.m_Width >> sourceMip, 1),
                std::max(source.m_Height >> sourceMip, 1), target, dstWidth, dstHeight, true);
        return;
    }
    const ImageView view = MipView(destination, image, mip);
    if (view.IsValid())
        SharedTextureData::ExtractImage(source, view, scale ? 2 : 0, true, image);
}
}

Texture2D::Texture2D(MemLabelId label, CreationMode mode)
    : Texture(label, mode)
{
    m_UnscaledTexID = CreateTextureID();
}

Texture2D::~Texture2D()
{
    DropTextureData();
}

// ---- creation

int32_t Texture2D::GetGLTextureSize(int32_t size, bool hasMips, int32_t format)
{
    using namespace Texture2DDetail;
    const int32_t alignment = GetTextureSizeAlignment(format);
    size = (size + alignment - 1) / alignment * alignment;
    const uint32_t support = NpotSupport();
    if (IsCompressedTextureFormat(format) && support <= kNPOTRestricted && CompressedNeedsPowerOfTwo())
        size = NextPowerOfTwo(size);
    const bool allowed = support == kNPOTFull || (!hasMips && support > kNPOTNone);
    return allowed ? size : NextPowerOfTwo(size);
}

bool Texture2D::InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags, int32_t imageCount,
    int32_t mipCount, intptr_t nativeTexture, int32_t nativeDimension)
{
    using namespace Texture2DDetail;
    if (uint32_t(width) > uint32_t(kMaxSize) || uint32_t(height) > uint32_t(kMaxSize))
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObjectMsg(GetInstanceID(), "Invalid texture format (%d) for Texture2D", format);
        return false;
    }
    if (format >= kTexFormatRHalf && format <= kTexFormatRGB9e5Float)
    {
        const GraphicsCaps* caps = GetGraphicsCaps();
        if (caps != nullptr && !caps->IsFormatSupported(GetGraphicsFormat(uint32_t(format), false), kFormatUsageSample))
        {
            ErrorStringObjectMsg(GetInstanceID(), "TextureFormat %d is not supported on this platform", format);
            return false;
        }
    }
    if (imageCount < 1)
    {
        ErrorStringObjectMsg(GetInstanceID(), "Invalid image count (%d) for Texture2D", imageCount);
        return false;
    }
    const bool mipChain = (flags & kMipmapMask) != 0;
    if (mipCount == -1)
        mipCount = mipChain
            ? CalculateMipMapCount3D(GetGLTextureSize(width, true, format), GetGLTextureSize(height, true, format), 1)
            : 1;
    uint64_t imageSize = 0;
    if (IsCrunchedFormat(format))
        flags |= kCrunched;
    else if ((flags & kCrunched) == 0)
        imageSize = mipChain ? CalculateImageMipMapSize(width, height, format, mipCount)
                             : ComputeTextureImageSize(width, height, format);
    constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
    if (imageSize > kLimit / uint64_t(imageCount) || imageSize * uint64_t(imageCount) + SlackBytes(format) > kLimit)
        return false;
    if (nativeTexture != 0)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->RegisterTextureObject(m_TexID, nativeTexture, nativeDimension);
        flags |= kExternalTexture;
    }
    if ((flags & kCrunched) != 0)
        format = CrunchedFormatOf(format);
    InitTextureInternal(width, height, format, imageSize, flags, imageCount, mipCount);
    return true;
}

void Texture2D::InitTextureInternal(int32_t width, int32_t height, int32_t format, uint64_t imageSize, uint32_t flags,
    int32_t imageCount, int32_t mipCount)
{
    using namespace Texture2DDetail;
    if ((flags & kKeepGfxTexture) != 0)
        DropTextureData();
    else
        ReleaseTextureData();
    m_CreationFlags = flags;
    m_TextureDimension = SharedTextureData::kDimension2D;
    m_DataWidth = width;
    m_DataHeight = height;
    m_TextureFormat = format;
    m_ImageSize = imageSize;
    m_ImageCount = imageCount;
    const bool mipChain = (flags & kMipmapMask) != 0;
    m_GLWidth = GetGLTextureSize(width, mipChain, format);
    m_GLHeight = GetGLTextureSize(height, mipChain, format);
    m_MipCount = mipCount >= 1 && mipCount <= CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) ? mipCount : 1;
    if ((flags & kExternalTexture) == 0)
    {
        const MemLabelId label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
        m_TexData = KELVO_NEW(SharedTextureData, label)(label, width, height, format, imageSize, imageCount, m_MipCount,
            (flags & kNoFill) == 0, true);
    }
    SetTexelSize(1.0f / float(std::max(m_GLWidth, 1)), 1.0f / float(std::max(m_GLHeight, 1)));
    m_IsPowerOfTwo = IsPowerOfTwo(m_DataWidth) && IsPowerOfTwo(m_DataHeight);
}

bool Texture2D::Resize(int32_t width, int32_t height, int32_t format, bool hasMips)
{
    if (!m_IsReadable)
    {
        ErrorStringObject("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, hasMips ? uint32_t(kMipmapMask) : 0u, 1, -1, 0, 2);
}

bool Texture2D::LoadRawTextureData(const uint8_t* bytes, size_t length)
{
    if (Texture2DDetail::IsCrunchedFormat(m_TextureFormat) || (m_CreationFlags & kCrunched) != 0)
        InitTextureInternal(m_DataWidth, m_DataHeight, m_TextureFormat, length, kCrunched, std::max(m_ImageCount, 1),
            m_MipCount);
    if (m_TexData != nullptr && length < m_ImageSize)
        return false;
    UnshareTextureData();
    if (m_TexData != nullptr && bytes != nullptr)
        std::memcpy(m_TexData->m_Data.data(), bytes, std::min<size_t>(size_t(m_ImageSize), m_TexData->m_Data.size()));
    return true;
}

int32_t Texture2D::GetFormatForAccess() const
{
    if (m_TexData != nullptr)
        return m_TexData->m_Format;
    return m_TextureFormat == -1 ? int32_t(kTexFormatARGB32) : m_TextureFormat;
}

bool Texture2D::IsCrunchedData() const
{
    return Texture2DDetail::IsCrunchedFormat(GetFormatForAccess()) || (m_CreationFlags & kCrunched) != 0;
}

// ---- CPU data

bool Texture2D::SetSharedTextureData(SharedTextureData* data)
{
    if (data == nullptr)
        return false;
    if (m_TexData != nullptr
        && (m_TexData->m_Width != data->m_Width || m_TexData->m_Height != data->m_Height
            || m_TexData->m_Format != data->m_Format || m_TexData->m_ImageSize != data->m_ImageSize
            || m_TexData->m_ImageCount != data->m_ImageCount || m_TexData->m_MipCount != data->m_MipCount))
        return false;
    data->Retain();
    DropTextureData();
    m_TexData = data;
    return true;
}

void Texture2D::UnshareTextureData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    const SharedTextureData& old = *m_TexData;
    SharedTextureData* copy = KELVO_NEW(SharedTextureData, kMemTexture)(kMemTexture, old.m_Width, old.m_Height,
        old.m_Format, old.m_ImageSize, old.m_ImageCount, old.m_MipCount, false, false);
    copy->m_Data.assign(old.m_Data.begin(), old.m_Data.end());
    copy->m_Dimension = old.m_Dimension;
    m_TexData->Release();
    m_TexData = copy;
}

void Texture2D::DropTextureData()
{
    if (m_TexData != nullptr)
        m_TexData->Release();
    m_TexData = nullptr;
}

void Texture2D::ReleaseTextureData()
{
    DropTextureData();
    UnloadFromGfxDeviceInternal();
}

bool Texture2D::GetImageReference(ImageView& out, int32_t image, int32_t mip)
{
    if (m_TexData == nullptr)
        return false;
    UnshareTextureData();
    IncrementUpdateCount();
    out = Texture2DDetail::MipView(*m_TexData, image, mip);
    return out.IsValid();
}

int32_t Texture2D::CountDataMipmaps() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_DataWidth, m_DataHeight, 1) : 1;
}

uint64_t Texture2D::MipOffset(int32_t mip) const
{
    return CalculateImageMipMapSize(m_DataWidth, m_DataHeight, GetFormatForAccess(), mip);
}

bool Texture2D::ExtractImage(const ImageView& destination, int32_t blitMode, bool matchMip, int32_t image)
{
    if (m_TexData == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return SharedTextureData::ExtractImage(*m_TexData, destination, blitMode, matchMip, image);
}

void Texture2D::RebuildMipMap()
{
    if ((m_CreationFlags & kMipmapMask) == 0 && !HasMipMap())
        return;
    const int32_t format = GetFormatForAccess();
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TexData == nullptr)
        return;
    UnshareTextureData();
    for (int32_t image = 0; image < m_TexData->m_ImageCount; ++image)
    {
        uint8_t* pixels = const_cast<uint8_t*>(m_TexData->GetMipData(image, 0));
        if (pixels != nullptr)
            CreateMipMaps(pixels, m_DataWidth, m_DataHeight, 1, format);
    }
}

void Texture2D::ApplyRebuildingMipMaps()
{
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_NoLongerReadable = true;
    }
    if (!IsCompressedTextureFormat(GetFormatForAccess()) && updateMipmaps)
        ApplyRebuildingMipMaps();
    else
        ApplyKeepingMipMaps();
}

// ---- sampling and sizes

bool Texture2D::CanUseNonPowerOfTwo() const
{
    const uint32_t support = Texture2DDetail::NpotSupport();
    if (support == kNPOTNone)
        return false;
    if (support == kNPOTRestricted && Texture2DDetail::CompressedNeedsPowerOfTwo()
        && IsCompressedTextureFormat(GetFormatForAccess()))
        return false;
    return support == kNPOTFull || !HasMipMap();
}

Vector2f Texture2D::GetTexelSize() const
{
    if (m_HasUnscaled)
        return Vector2f(1.0f / float(std::max(m_DataWidth, 1)), 1.0f / float(std::max(m_DataHeight, 1)));
    return Texture::GetTexelSize();
}

void Texture2D::ApplySettings()
{
    m_TextureSettings.RestrictFilterForTextureFormat(GetFormatForAccess());
    ApplySettingsTo(m_TexID, HasMipMap(), !m_IsPowerOfTwo);
    if (m_HasUnscaled)
        ApplySettingsTo(m_UnscaledTexID, HasMipMap(), !m_IsPowerOfTwo);
}

// ---- uploads

void BuildDeviceSizedImages(const SharedTextureData& source, int32_t glWidth, int32_t glHeight, bool hasMips,
    bool paddedOnly, SharedTextureData*& scaled, SharedTextureData*& padded)
{
    using namespace Texture2DDetail;
    const int32_t format = source.m_Format;
    const int32_t mips = hasMips ? CalculateMipMapCount3D(glWidth, glHeight, 1) : 1;
    const bool compressed = IsCompressedTextureFormat(format);
    const auto makeImage = [&](int32_t imageFormat) {
        return KELVO_NEW(SharedTextureData, kMemTexture)(kMemTexture, glWidth, glHeight, imageFormat,
            CalculateImageMipMapSize(glWidth, glHeight, imageFormat, mips), source.m_ImageCount, mips, true, true);
    };
    padded = makeImage(format);
    for (int32_t image = 0; image < source.m_ImageCount; ++image)
        for (int32_t mip = 0; mip < mips; ++mip)
            CopyTextureImageInto(source, *padded, image, mip, compressed, false);
    scaled = nullptr;
    if (paddedOnly)
        return;
    scaled = makeImage(compressed ? int32_t(kTexFormatRGBA32) : format);
    for (int32_t image = 0; image < source.m_ImageCount; ++image)
        for (int32_t mip = 0; mip < mips; ++mip)
            CopyTextureImageInto(source, *scaled, image, mip, false, true);
}

void Texture2D::PrepareUploadImages(SharedTextureData*& upload, SharedTextureData*& unscaled)
{
    using namespace Texture2DDetail;
    if (m_TextureDimension == 1)
        m_TextureDimension = SharedTextureData::kDimension2D;
    const int32_t format = m_TexData->m_Format;
    const int32_t alignment = GetTextureSizeAlignment(format);
    if (m_DataWidth % alignment == 0 && m_DataHeight % alignment == 0 && (m_IsPowerOfTwo || CanUseNonPowerOfTwo()))
    {
        // The device reads the texture's own bytes.
        m_TexData->Retain();
        m_TexData->Retain();
        upload = unscaled = m_TexData;
        SetTexelSize(1.0f / float(m_DataWidth), 1.0f / float(m_DataHeight));
        return;
    }
    SharedTextureData* scaled = nullptr;
    SharedTextureData* padded = nullptr;
    const bool paddedOnly = m_LightmapFormat == kTexUsageLightmapPadded;
    BuildDeviceSizedImages(*m_TexData, m_GLWidth, m_GLHeight, HasMipMap(), paddedOnly, scaled, padded);
    if (paddedOnly)
    {
        m_TexData->Retain();
        upload = padded;
        unscaled = m_TexData;
        return;
    }
    upload = scaled;
    unscaled = padded;
}

bool UploadTexture2DData(const Texture2DUploadDesc& desc, int32_t instanceID)
{
    using namespace Texture2DDetail;
    const uint8_t* data = desc.data;
    uint64_t dataSize = desc.dataSize;
    int32_t format = desc.format;
    uint32_t uploadFlags = desc.uploadFlags;
    uint8_t* unpacked = nullptr;
    if (IsCrunchedFormat(format) || (uploadFlags & Texture2D::kUploadCrunched) != 0)
    {
        if (data == nullptr)
            return false;
        uint32_t size = uint32_t(std::min<uint64_t>(dataSize, std::numeric_limits<uint32_t>::max()));
        int32_t unpackedFormat = format;
        unpacked = DecompressCrunchedTexture(data, size, unpackedFormat, desc.mipCount, desc.width, desc.height, 1,
            kMemTempAlloc, 0);
        if (unpacked == nullptr)
        {
            ErrorStringObjectMsg(instanceID, "Failed to decompress Crunch texture data (size %dx%d format %d mips %d)",
                desc.width, desc.height, format, desc.mipCount);
            return false;
        }
        data = unpacked;
        dataSize = size;
        format = unpackedFormat;
        uploadFlags &= ~uint32_t(Texture2D::kUploadFull);
    }
    int32_t width = desc.width, height = desc.height, mipCount = desc.mipCount;
    const int32_t request = std::min(desc.masterTextureLimit, std::max(mipCount - 1, 0));
    const int32_t skip = ComputeMipSkip(request, mipCount, width, height, desc.paddedSmaller);
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int32_t maxSize = caps != nullptr ? caps->maxTextureSize : std::numeric_limits<int32_t>::max();
    if (skip > 0)
    {
        const uint64_t skipped = CalculateImageMipMapSize(width, height, format, skip);
        data += std::min(skipped, dataSize);
        dataSize -= std::min(skipped, dataSize);
        width = std::max(width >> skip, 1);
        height = std::max(height >> skip, 1);
        mipCount -= skip;
    }
    if (width > maxSize || height > maxSize)
    {
        data = kOversizedTexel;
        dataSize = sizeof(kOversizedTexel);
        width = height = mipCount = 1;
        format = kTexFormatARGB32;
    }
    const uint32_t graphicsFormat = GetGraphicsFormat(uint32_t(format), desc.colorSpace != 0);
    desc.device->UploadTexture2D(desc.texture, SharedTextureData::kDimension2D, data,
        int32_t(std::min<uint64_t>(dataSize, uint64_t(std::numeric_limits<int32_t>::max()))), width, height,
        int32_t(graphicsFormat), mipCount, uploadFlags, desc.lightmapFormat);
    if (unpacked != nullptr)
        KELVO_FREE(kMemTempAlloc, unpacked);
    return true;
}

void Texture2D::UploadImage(TextureID texture, SharedTextureData& image, uint32_t uploadFlags, bool paddedSmaller)
{
    Texture2DUploadDesc desc;
    desc.texture = texture;
    desc.data = image.m_Data.data();
    desc.dataSize = image.m_ImageSize * uint64_t(image.m_ImageCount);
    desc.width = image.m_Width;
    desc.height = image.m_Height;
    desc.mipCount = std::min(m_MipCount, image.m_MipCount);
    if (image.m_MipCount > m_MipCount && HasMipMap())
        desc.mipCount = image.m_MipCount;
    desc.format = image.m_Format;
    desc.uploadFlags = uploadFlags;
    desc.lightmapFormat = m_LightmapFormat;
    desc.colorSpace = GetSamplingColorSpace();
    desc.masterTextureLimit = GetMasterTextureLimit();
    desc.device = &GetGfxDevice();
    desc.paddedSmaller = paddedSmaller;
    UploadTexture2DData(desc, GetInstanceID());
}

void Texture2D::UploadTexture()
{
    using namespace Texture2DDetail;
    if (m_TexData == nullptr)
    {
        if ((m_CreationFlags & kExternalTexture) != 0)
            WarningStringObject("You are trying to upload data for texture created with external texture pointer",
                GetInstanceID());
        else
            ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_DataWidth == 0 || m_DataHeight == 0 || !IsGfxDevice())
        return;
    SharedTextureData* upload = nullptr;
    SharedTextureData* unscaled = nullptr;
    PrepareUploadImages(upload, unscaled);
    const bool padded = m_LightmapFormat == kTexUsageLightmapPadded;
    if (padded)
    {
        m_GLWidth = upload->m_Width;
        m_GLHeight = upload->m_Height;
        SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    }
    uint32_t uploadFlags = kUploadFull;
    if (m_IsReadable)
        uploadFlags |= kUploadReadable;
    if ((m_CreationFlags & kUploadFlag8) != 0)
        uploadFlags |= kUploadExtra;
    if (IsCrunchedData())
        uploadFlags |= kUploadCrunched;
    const bool paddedSmaller = padded && (m_DataWidth < upload->m_Width || m_DataHeight < upload->m_Height);
    GfxDevice& device = GetGfxDevice();
    UploadImage(m_TexID, *upload, uploadFlags, paddedSmaller);
    TextureIdMap::Insert(m_TexID, this);
    m_TextureSettings.RestrictFilterForTextureFormat(GetFormatForAccess());
    const bool uploadPowerOfTwo = IsPowerOfTwo(upload->m_Width) && IsPowerOfTwo(upload->m_Height);
    ApplySettingsTo(m_TexID, upload->m_MipCount > 1, !uploadPowerOfTwo);
    m_Uploaded = true;
    // The device copies or consumes the bytes during the call, or keeps its own reference until
    // it has (ReleaseSharedTextureData).
    device.ReleaseSharedTextureData(upload);
    if ((m_DataWidth != m_GLWidth || m_DataHeight != m_GLHeight) && !padded)
    {
        m_HasUnscaled = true;
        UploadImage(m_UnscaledTexID, *unscaled, kUploadFull,
            m_DataWidth < unscaled->m_Width || m_DataHeight < unscaled->m_Height);
        TextureIdMap::Insert(m_UnscaledTexID, this);
        const bool unscaledPowerOfTwo = IsPowerOfTwo(unscaled->m_Width) && IsPowerOfTwo(unscaled->m_Height);
        ApplySettingsTo(m_UnscaledTexID, unscaled->m_MipCount > 1, !unscaledPowerOfTwo);
        device.ReleaseSharedTextureData(unscaled);
    }
    else
        unscaled->Release();
    device.SetTextureName(m_TexID, GetName());
    // Registered while its data is still there: the streaming manager sizes its mips from it.
    if (TextureStreamingManager* streaming = GetTextureStreamingManagerPtr())
        streaming->AddTexture(*this);
    if (!m_IsReadable)
        DropTextureData();
}

// ---- residency

void Texture2D::UnloadFromGfxDeviceInternal()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    if (m_Uploaded)
    {
        device->DeleteTexture(m_TexID);
        m_Uploaded = false;
    }
    else if ((m_CreationFlags & kExternalTexture) != 0 && m_TexID != 0)
        device->UnregisterTextureObject(m_TexID);
    if (m_HasUnscaled)
    {
        device->DeleteTexture(m_UnscaledTexID);
        m_HasUnscaled = false;
    }
}

void Texture2D::UnloadFromGfxDevice(bool forceAll)
{
    if (m_NoLongerReadable && !forceAll)
        return;
    UnloadFromGfxDeviceInternal();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_NoLongerReadable)
        return;
    UploadTexture();
}

bool Texture2D::CanReloadData() const
{
    if (m_NoLongerReadable || (m_CreationFlags & kExternalTexture) != 0)
        return false;
    return m_TexData != nullptr || m_IsReadable;
}

void Texture2D::ReleaseMainThreadResources()
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManagerPtr())
        streaming->RemoveTexture(*this);
    FinishAsyncLoadBeforeRelease();
    UnloadFromGfxDeviceInternal();
    if (m_UnscaledTexID != 0)
    {
        TextureIdMap::Remove(m_UnscaledTexID);
        FreeTextureID(m_UnscaledTexID);
        m_UnscaledTexID = 0;
    }
    Texture::ReleaseMainThreadResources();
}

void Texture2D::ResetToDefaults()
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManagerPtr())
        streaming->RemoveTexture(*this);
    Texture::ResetToDefaults();
    m_TextureSettings = GLTextureSettings();
    m_StreamingMipmaps = false;
    m_StreamingMipmapsPriority = 0;
    m_StreamingIndex = -1;
}

bool Texture2D::WaitForAsyncLoad()
{
    if (m_StreamData.path.empty())
        return false;
    if ((m_DataWidth != m_GLWidth || m_DataHeight != m_GLHeight) && m_LightmapFormat != kTexUsageLightmapPadded)
        TextureIdMap::Insert(m_UnscaledTexID, this);
    const bool waited = Texture::WaitForAsyncLoad();
    DropTextureData();
    return waited;
}

void Texture2D::OnAfterLoadThreaded()
{
    Texture::OnAfterLoadThreaded();
    // Mip streaming has no manager in this engine: streamed textures load whole.
    if (!m_StreamData.path.empty())
        StartAsyncLoad(0, true);
}

bool Texture2D::FillAsyncLoadFile(AsyncTextureUploadCommand& command)
{
    command.format = m_TextureFormat;
    command.fileOffset = m_StreamData.offset;
    return ResolveStreamPath(command.filePath);
}

void Texture2D::FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t mipsToSkip)
{
    using namespace Texture2DDetail;
    using C = AsyncTextureUploadCommand;
    if (!FillAsyncLoadFile(command))
        return;
    const bool crunched = IsCrunchedFormat(m_TextureFormat);
    int32_t width = m_DataWidth, height = m_DataHeight, mipCount = m_MipCount;
    // Skipped top mips are not read at all: the offset moves past them.
    if (mipsToSkip > 0 && !crunched && m_ImageCount <= 1)
    {
        const int32_t skip = ComputeMipSkip(mipsToSkip, mipCount, width, height, false);
        const uint64_t offset = uint64_t(command.fileOffset) + CalculateImageMipMapSize(width, height, m_TextureFormat, skip);
        // Past 32 bits the offset would wrap: refused, the load starts no read.
        if (offset > std::numeric_limits<uint32_t>::max())
        {
            ErrorStringObjectMsg(GetInstanceID(), "async texture load: the data of '%s' lies past 4 GB", GetName());
            command.filePath.clear();
            return;
        }
        command.fileOffset = uint32_t(offset);
        width = std::max(width >> skip, 1);
        height = std::max(height >> skip, 1);
        mipCount -= skip;
    }
    const bool hasMips = mipCount > 1;
    command.uploadWidth = width;
    command.uploadHeight = height;
    command.dataSize = crunched ? uint64_t(m_StreamData.size)
        : hasMips ? CalculateImageMipMapSize(width, height, m_TextureFormat, mipCount)
                  : ComputeTextureImageSize(width, height, m_TextureFormat);
    command.dataMultiplier = crunched ? 1 : std::max(m_ImageCount, 1);
    SetAsyncCommandMipCount(command, mipCount);
    if (hasMips)
        command.flags |= C::kHasMips;
    const int32_t glWidth = GetGLTextureSize(width, hasMips, m_TextureFormat);
    const int32_t glHeight = GetGLTextureSize(height, hasMips, m_TextureFormat);
    const int32_t alignment = GetTextureSizeAlignment(m_TextureFormat);
    const bool powerOfTwo = IsPowerOfTwo(width) && IsPowerOfTwo(height);
    if (width % alignment != 0 || height % alignment != 0 || (!powerOfTwo && !CanUseNonPowerOfTwo()))
    {
        command.flags |= C::kNeedsNpotScaling;
        const int32_t dataFormat = GetCrunchedBaseFormat(m_TextureFormat);
        const int32_t glMips = hasMips ? CalculateMipMapCount3D(glWidth, glHeight, 1) : 1;
        const auto describe = [&](AsyncTextureImageDesc& image, int32_t format) {
            image.width = glWidth;
            image.height = glHeight;
            image.format = format;
            image.count = std::max(m_ImageCount, 1);
            image.size = CalculateImageMipMapSize(glWidth, glHeight, format, glMips);
        };
        describe(command.scaledImage, IsCompressedTextureFormat(dataFormat) ? int32_t(kTexFormatRGBA32) : dataFormat);
        describe(command.unscaledImage, dataFormat);
        m_GLWidth = glWidth;
        m_GLHeight = glHeight;
    }
    else
        SetTexelSize(1.0f / float(std::max(width, 1)), 1.0f / float(std::max(height, 1)));
    if ((width != glWidth || height != glHeight) && m_LightmapFormat != kTexUsageLightmapPadded)
    {
        command.flags |= C::kUploadUnscaledCopy;
        m_HasUnscaled = true;
        command.unscaledTextureID = GetUnscaledTextureID();
    }
    else if (m_LightmapFormat == kTexUsageLightmapPadded)
        SetTexelSize(1.0f / float(std::max(glWidth, 1)), 1.0f / float(std::max(glHeight, 1)));
    MarkUploaded();
}

const uint8_t* Texture2D::GetStoredPixels(uint64_t& size) const
{
    size = m_TexData != nullptr && !m_TexData->m_Data.empty() ? m_TexData->m_ImageSize * uint64_t(m_TexData->m_ImageCount)
                                                              : 0;
    return size != 0 ? m_TexData->m_Data.data() : nullptr;
}

void Texture2D::MoveDataToStream(const StreamingInfo& info)
{
    Texture::MoveDataToStream(info);
    m_IsReadable = false;
    if (m_TexData == nullptr)
        return;
    // The layout stays (the stored form writes it), the bytes go.
    const SharedTextureData& old = *m_TexData;
    SharedTextureData* layout = KELVO_NEW(SharedTextureData, kMemTexture)(kMemTexture, old.m_Width, old.m_Height,
        old.m_Format, old.m_ImageSize, old.m_ImageCount, old.m_MipCount, false, false);
    DropTextureData();
    m_TexData = layout;
}

void Texture2D::OnAfterLoad(AfterLoadMode mode)
{
    Texture::OnAfterLoad(mode);
    if (!WaitForAsyncLoad() && m_TexData != nullptr)
        UploadTexture();
}

// ---- stored form

bool Texture2D::CheckLoadedData(int32_t width, int32_t height, int32_t format, int32_t mipCount, int32_t imageCount,
    uint64_t imageSize, uint64_t storedBytes)
{
    using namespace Texture2DDetail;
    const char* fault = nullptr;
    if (uint32_t(width) > uint32_t(kMaxSize) || uint32_t(height) > uint32_t(kMaxSize))
        fault = "Texture has out of range width / height";
    else if (storedBytes == 0 && imageCount == 0)
        return true; // no data stored
    else if (!IsValidTextureFormat(format))
        fault = "Invalid texture format for Texture2D";
    else if (imageCount < 0 || mipCount < 1 || mipCount > std::max(CalculateMipMapCount3D(width, height, 1), 1))
        fault = "Texture has an invalid image or mip count";
    else if (imageSize > std::numeric_limits<uint32_t>::max() / uint64_t(std::max(imageCount, 1)))
        fault = "Texture data size is out of range";
    else if (!IsCrunchedFormat(format) && storedBytes != 0
        && imageSize != CalculateImageMipMapSize(width, height, format, mipCount))
        fault = "Texture data does not match its size and format";
    else if (storedBytes != 0 && storedBytes != imageSize * uint64_t(imageCount))
        fault = "Texture data does not match its size and format";
    if (fault == nullptr)
        return true;
    ErrorStringObjectMsg(GetInstanceID(), "%s (%dx%d format %d mips %d images %d, %llu bytes); the texture keeps no data",
        fault, width, height, format, mipCount, imageCount, static_cast<unsigned long long>(storedBytes));
    return false;
}

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    using namespace Texture2DDetail;
    Super::Transfer(transfer);
    // The pixel data holds no references.
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
        return;
    else
    {
    transfer.SetVersion(kVersion);
    UnshareTextureData();

    int32_t width = m_TexData != nullptr ? m_TexData->m_Width : 0;
    int32_t height = m_TexData != nullptr ? m_TexData->m_Height : 0;
    int32_t imageSize = m_TexData != nullptr ? int32_t(m_TexData->m_ImageSize) : 0;
    int32_t format = m_TexData != nullptr ? m_TexData->m_Format : 0;
    int32_t mipCount = m_TexData != nullptr ? m_TexData->m_MipCount : 1;
    int32_t imageCount = m_TexData != nullptr ? m_TexData->m_ImageCount : 0;
    transfer.Transfer(width, "m_Width", kMetaNotEditable);
    transfer.Transfer(height, "m_Height", kMetaNotEditable);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kMetaNotEditable);
    transfer.Transfer(format, "m_TextureFormat", kHideInEditorMask);
    bool mipMap = false;
    if (TransferFunction::IsReading() && transfer.IsVersionSmallerOrEqual(kLastVersionWithMipMapFlag))
        transfer.Transfer(mipMap, "m_MipMap", kNoTransferMetaFlags);
    else
        transfer.Transfer(mipCount, "m_MipCount", kMetaNotEditable);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_StreamingMipmaps, "m_StreamingMipmaps");
    transfer.Align();
    transfer.Transfer(m_StreamingMipmapsPriority, "m_StreamingMipmapsPriority");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kMetaNotEditable);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(kLastVersionWithMipMapFlag))
            mipCount = mipMap ? CalculateMipMapCount3D(GetGLTextureSize(width, true, format),
                                    GetGLTextureSize(height, true, format), 1)
                              : 1;
        int32_t storedBytes = 0;
        transfer.TransferTypeless(&storedBytes, "image data", kHideInEditorMask);
        const bool crunched = IsCrunchedFormat(format);
        const bool valid = CheckLoadedData(width, height, format, mipCount, imageCount, uint64_t(uint32_t(imageSize)),
            uint64_t(uint32_t(std::max(storedBytes, 0))));
        ReleaseTextureData();
        if (!valid)
        {
            // Skip the stored bytes; the texture stays without data.
            dynamic_array<uint8_t> skipped(kMemTempAlloc);
            skipped.resize_uninitialized(size_t(std::max(storedBytes, 0)));
            transfer.TransferTypelessData(skipped.size(), skipped.data());
            width = height = 0;
            imageCount = 0;
            imageSize = 0;
            mipCount = 1;
            format = kTexFormatRGBA32;
        }
        m_DataWidth = width;
        m_DataHeight = height;
        m_TextureFormat = format;
        m_CreationFlags = crunched ? uint32_t(kCrunched) : 0u;
        m_ImageSize = uint64_t(uint32_t(imageSize));
        m_ImageCount = imageCount;
        m_GLWidth = GetGLTextureSize(width, mipCount > 1, format);
        m_GLHeight = GetGLTextureSize(height, mipCount > 1, format);
        m_MipCount = std::max(mipCount, 1);
        if (valid)
        {
            const bool allocate = m_IsReadable || storedBytes > 0;
            const MemLabelId label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
            m_TexData = KELVO_NEW(SharedTextureData, label)(label, width, height, format, m_ImageSize,
                std::max(imageCount, 0), m_MipCount, false, allocate && imageCount > 0);
            if (storedBytes > 0)
            {
                transfer.TransferTypelessData(size_t(storedBytes), m_TexData->m_Data.data());
                if (transfer.IsSwapEndianess())
                {
                    uint8_t* bytes = m_TexData->m_Data.data();
                    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
                        for (int32_t i = 0; i + 1 < storedBytes; i += 2)
                            std::swap(bytes[i], bytes[i + 1]);
                    else if (format == kTexFormatARGBFloat)
                        for (int32_t i = 0; i + 3 < storedBytes; i += 4)
                        {
                            std::swap(bytes[i], bytes[i + 3]);
                            std::swap(bytes[i + 1], bytes[i + 2]);
                        }
                }
            }
            if (imageCount == 0 && storedBytes == 0 && width == 0)
                DropTextureData();
        }
        SetTexelSize(1.0f / float(std::max(m_GLWidth, 1)), 1.0f / float(std::max(m_GLHeight, 1)));
        m_IsPowerOfTwo = IsPowerOfTwo(m_DataWidth) && IsPowerOfTwo(m_DataHeight);
    }
    else
    {
        int32_t storedBytes = m_TexData != nullptr && !m_TexData->m_Data.empty()
            ? int32_t(m_TexData->m_ImageSize * uint64_t(m_TexData->m_ImageCount))
            : 0;
        transfer.TransferTypeless(&storedBytes, "image data", kHideInEditorMask);
        if (storedBytes > 0)
            transfer.TransferTypelessData(size_t(storedBytes), m_TexData->m_Data.data());
    }
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
    NormalizeColorSpace();
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(Texture2D, kClassIDTexture2D, "Core");
