// Cubemap: creation checks, the cube upload (crunched too), face mips and the stored form.
#include "Runtime/Graphics/Cubemap.h"
#include <algorithm>
#include <limits>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/AsyncUploadRequestPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace CubemapDetail
{
bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

constexpr int32_t kWrapClamp = 1;
}

Cubemap::Cubemap(MemLabelId label, CreationMode mode)
    : Texture2D(label, mode)
    , m_SourceTextures(kMemTexture)
{
    m_SourceTextures.resize_initialized(kFaceCount, PPtr<Texture2D>());
}

Cubemap::~Cubemap() = default;

bool Cubemap::InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags, int32_t, int32_t mipCount,
    intptr_t nativeTexture, int32_t nativeDimension)
{
    using CubemapDetail::IsPowerOfTwo;
    if ((!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) && !IsNonPowerOfTwoAllowed(mipCount > 1))
    {
        ErrorStringObject("NPOT Cubemaps are not supported", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, height, format, flags, kFaceCount, mipCount, nativeTexture, nativeDimension);
}

void Cubemap::UploadTexture()
{
    using namespace CubemapDetail;
    SharedTextureData* data = GetTextureData();
    // A cube needs square faces and all six of them; anything else would read past the data.
    if (GetGLWidth() != GetGLHeight() || data == nullptr || data->m_ImageCount != kFaceCount)
    {
        ErrorStringObject("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", GetInstanceID());
        return;
    }
    if (!IsGfxDevice())
        return;
    UnshareTextureData();
    data = GetTextureData();
    const bool crunched = IsCrunchedData();
    const uint64_t totalSize = crunched ? data->m_ImageSize : data->m_ImageSize * uint64_t(kFaceCount);
    GfxDevice& device = GetGfxDevice();
    data->Retain();
    const bool uploaded = UploadCubemapData(m_TexID, data->m_Data.data(), totalSize, data->m_ImageSize, GetGLWidth(),
        GetGLHeight(), data->m_MipCount, data->m_Format, GetSamplingColorSpace() != 0,
        crunched ? uint32_t(kUploadFull | kUploadCrunched) : uint32_t(kUploadFull), device);
    if (!uploaded)
    {
        data->Release();
        ErrorStringObject("Decrunching failed.", GetInstanceID());
        return;
    }
    // The device drops the reference raised above once it consumed the bytes.
    device.ReleaseSharedTextureData(data);
    TextureIdMap::Insert(m_TexID, this);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kWrapClamp;
    Texture::ApplySettings();
    MarkUploaded();
    device.SetTextureName(m_TexID, GetName());
    if (!IsReadable())
        DropTextureData();
}

void Cubemap::FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t)
{
    using C = AsyncTextureUploadCommand;
    using CubemapDetail::kWrapClamp;
    if (!FillAsyncLoadFile(command))
        return;
    const uint64_t imageSize = GetStoredImageSize();
    const bool crunched = GetCrunchedBaseFormat(command.format) != command.format;
    command.cubeFaceSize = crunched ? uint64_t(m_StreamData.size) / kFaceCount : imageSize;
    command.dataSize = crunched ? uint64_t(m_StreamData.size) : imageSize * uint64_t(kFaceCount);
    command.dataMultiplier = 1;
    command.uploadWidth = GetDataWidth();
    command.uploadHeight = GetDataHeight();
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kWrapClamp;
    command.packedSettings = PackAsyncTextureSettings(m_TextureSettings, GetMipmapCount(), GetDimension(),
        GetLightmapFormat());
    if (HasMipMap())
        command.flags |= C::kHasMips;
    MarkUploaded();
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    const int32_t format = GetFormatForAccess();
    if (IsCompressedTextureFormat(format))
        return ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
    SharedTextureData* data = GetTextureData();
    if (data == nullptr || data->m_ImageCount != kFaceCount)
        return ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
    UnshareTextureData();
    data = GetTextureData();
    for (int32_t face = 0; face < kFaceCount; ++face)
        if (uint8_t* pixels = const_cast<uint8_t*>(data->GetMipData(face, 0)))
            CreateMipMaps(pixels, data->m_Width, data->m_Width, 1, format);
}

bool UploadCubemapData(TextureID texture, const uint8_t* data, uint64_t totalSize, uint64_t faceSize, int32_t width,
    int32_t, int32_t mipCount, int32_t textureFormat, bool sRGB, uint32_t uploadFlags, GfxDevice& device)
{
    uint8_t* decoded = nullptr;
    if ((uploadFlags & Texture2D::kUploadCrunched) != 0)
    {
        if (data == nullptr || totalSize > std::numeric_limits<uint32_t>::max())
            return false;
        uint32_t size = uint32_t(totalSize);
        decoded = DecodeCrunchedTexture(data, size, textureFormat, mipCount, width, width, Cubemap::kFaceCount,
            kMemTempAlloc);
        if (decoded == nullptr)
            return false;
        data = decoded;
        totalSize = size;
        faceSize = size / Cubemap::kFaceCount;
        uploadFlags &= ~uint32_t(Texture2D::kUploadFull);
    }
    constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int32_t>::max());
    if (totalSize <= kLimit)
        device.UploadTextureCube(texture, data, int32_t(totalSize), int32_t(std::min(faceSize, kLimit)), width,
            int32_t(GetGraphicsFormat(uint32_t(textureFormat), sRGB)), mipCount, uploadFlags);
    if (decoded != nullptr)
        KELVO_FREE(kMemTempAlloc, decoded);
    return true;
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

KELVO_IMPLEMENT_ENGINE_CLASS(Cubemap, kClassIDCubemap, "Core");
