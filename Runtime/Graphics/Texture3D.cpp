// The flat-block textures (Texture3D, Texture2DArray, CubemapArray): creation, uploads, pixels and the stored form.
#include "Runtime/Graphics/Texture3D.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/AsyncUploadRequestPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageMipMap.h"
#include "Runtime/Graphics/Texture2DPixels.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace Texture3DDetail
{
constexpr TransferMetaFlags kMetaNotEditable = TransferMetaFlags(0x10);
constexpr int32_t kLastVersionWithMipMapFlag = 1;
constexpr uint64_t kMaxDataSize = uint64_t(1) << 31;
constexpr uint8_t kFreshFill = 0xCD;

bool IsPowerOfTwo3D(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Full support for mip chains; any support without them.
bool NonPowerOfTwoAllowed(bool mipmaps)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const uint32_t support = caps != nullptr ? caps->npotSupport : uint32_t(kNPOTFull);
    return mipmaps ? support == kNPOTFull : support != kNPOTNone;
}

uint8_t* AllocateBlock(uint64_t bytes)
{
    return static_cast<uint8_t*>(KELVO_MALLOC_NULL(kMemTexture, size_t(bytes), 32));
}

// Reads past stored bytes nobody keeps (refused data).
template<class TransferFunction>
void SkipStoredBytes(TransferFunction& transfer, int32_t storedBytes)
{
    dynamic_array<uint8_t> skipped(kMemTempAlloc);
    skipped.resize_uninitialized(size_t(std::max(storedBytes, 0)));
    transfer.TransferTypelessData(skipped.size(), skipped.data());
}

// Reads the stored bytes into a new block (slack bytes longer) when they are kept, else past them.
template<class TransferFunction>
uint8_t* ReadFlatBlock(TransferFunction& transfer, bool keep, int32_t storedBytes, uint64_t slack)
{
    uint8_t* block = keep && storedBytes > 0 ? AllocateBlock(uint64_t(storedBytes) + slack) : nullptr;
    if (block != nullptr)
        transfer.TransferTypelessData(size_t(storedBytes), block);
    else
        SkipStoredBytes(transfer, storedBytes);
    return block;
}

// The byte count of "image data", never negative.
template<class TransferFunction>
int32_t ReadStoredByteCount(TransferFunction& transfer)
{
    int32_t storedBytes = 0;
    transfer.TransferTypeless(&storedBytes, "image data", kHideInEditorMask);
    return std::max(storedBytes, 0);
}

template<class TransferFunction>
void WriteFlatBlock(TransferFunction& transfer, uint8_t* data, uint64_t dataSize)
{
    int32_t storedBytes = data != nullptr ? int32_t(dataSize) : 0;
    transfer.TransferTypeless(&storedBytes, "image data", kHideInEditorMask);
    if (storedBytes > 0)
        transfer.TransferTypelessData(size_t(storedBytes), data);
}

void FreeFlatBlock(uint8_t*& data, uint64_t& dataSize)
{
    if (data != nullptr)
        KELVO_FREE(kMemTexture, data);
    data = nullptr;
    dataSize = 0;
}

void DeleteUploadedTexture(TextureID texture, bool& uploaded)
{
    if (!uploaded)
        return;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DeleteTexture(texture);
    uploaded = false;
}

// What every kind does after its device upload; a non-readable texture frees its block.
void FinishFlatUpload(Texture& texture, GfxDevice& device, bool& uploaded, bool readable, uint8_t*& data,
    uint64_t& dataSize)
{
    TextureIdMap::Insert(texture.GetTextureID(), &texture);
    texture.ApplySettings();
    device.SetTextureName(texture.GetTextureID(), texture.GetName());
    uploaded = true;
    if (!readable)
        FreeFlatBlock(data, dataSize);
}

// The array kinds' first checks, logged with the kind's name: support, format, width, height.
bool CheckArrayArguments(int32_t instanceID, const char* kind, bool supported, int32_t width, int32_t height,
    int32_t format)
{
    if (!supported)
        return ErrorStringObjectMsg(instanceID, "%s is not supported on this platform/GPU", kind), false;
    if (!IsValidTextureFormat(format))
        return ErrorStringObjectMsg(instanceID, "Invalid texture format (%i) for %s", format, kind), false;
    const GraphicsCaps& caps = *GetGraphicsCaps();
    if (width < 1 || width > caps.maxTextureSize)
        return ErrorStringObjectMsg(instanceID, "%s has out of range width (got %i max supported %i)", kind, width,
                   caps.maxTextureSize), false;
    if (height < 1 || height > caps.maxTextureSize)
        return ErrorStringObjectMsg(instanceID, "%s has out of range height (got %i max supported %i)", kind, height,
                   caps.maxTextureSize), false;
    return true;
}

// A new array block of total bytes filled with 0xFF; null when the allocation fails.
uint8_t* NewArrayBlock(uint64_t total)
{
    uint8_t* block = AllocateBlock(std::max<uint64_t>(total, 1));
    if (block != nullptr)
        std::memset(block, 0xFF, size_t(total));
    return block;
}

void LogRefusedData(int32_t instanceID, const char* fault, int32_t width, int32_t height, int32_t depth,
    int32_t format, int32_t mipCount, uint64_t storedBytes)
{
    ErrorStringObjectMsg(instanceID, "%s (%dx%dx%d format %d mips %d, %llu bytes); the texture keeps no data", fault,
        width, height, depth, format, mipCount, static_cast<unsigned long long>(storedBytes));
}

// The device shader capability bits of 2D-array and cube-array textures.
constexpr uint32_t kShaderCaps2DArrayTextures = 0x400;
constexpr uint32_t kShaderCapsCubeArrayTextures = 0x2000;

bool HasShaderCaps(uint32_t bits)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && (caps->shaderCaps & bits) == bits;
}

// The array kinds sample a colour-space-1 texture through the format's sRGB variant under
// linear rendering.
uint32_t ArrayGraphicsFormat(int32_t format, int32_t samplingColorSpace)
{
    const GraphicsFormatPair formats = GetTextureGraphicsFormats(uint32_t(format));
    return samplingColorSpace == 1 && formats.srgb != 0 ? formats.srgb : formats.linear;
}

// Checks a loaded array's fields and data (slices of sliceBytes each): the fault, or null.
const char* CheckLoadedArray(int32_t width, int32_t height, int32_t layers, int32_t format, int32_t mipCount,
    uint32_t dataSize, int32_t storedBytes)
{
    if (width == 0 && layers == 0 && storedBytes == 0)
        return nullptr;
    if (width < 1 || height < 1 || layers < 1 || width > 16384 || height > 16384 || layers > 12288)
        return "the array has out of range width / height / depth";
    if (!IsValidTextureFormat(format) || mipCount < 1 || mipCount > CalculateMipMapCount3D(width, height, 1))
        return "the array has an invalid format or mip count";
    if (uint64_t(dataSize) >= kMaxDataSize || (storedBytes > 0 && uint32_t(storedBytes) != dataSize))
        return "the array data does not match its size";
    if (GetCrunchedBaseFormat(format) == format
        && uint64_t(dataSize) / uint64_t(layers) < CalculateImageMipMapSize(width, height, format, mipCount))
        return "the array data is shorter than its mip chain";
    return nullptr;
}
}

namespace Texture3DDetail
{
// What the flat kinds' fills share: format, offset, sizes of mip 0, the read size (the stored
// size for crunched data), mips; no NPOT conversion. perLayerChain: the 2D chain of one layer
// (arrays), else 0 and the volume's size is used.
void FillFlatCommand(AsyncTextureUploadCommand& command, const StreamingInfo& stream, int32_t format, int32_t depth,
    uint64_t streamedSize, bool hasMips)
{
    using C = AsyncTextureUploadCommand;
    command.format = format;
    command.fileOffset = stream.offset;
    command.uploadWidth = command.dataWidth;
    command.uploadHeight = command.dataHeight;
    command.depth = depth;
    command.dataSize = GetCrunchedBaseFormat(format) != format ? uint64_t(stream.size) : streamedSize;
    command.dataMultiplier = 1;
    command.flags &= uint8_t(~(C::kNeedsNpotScaling | C::kUploadUnscaledCopy));
    if (hasMips)
        command.flags |= C::kHasMips;
}
}

uint64_t ComputeTextureSize3D(int32_t mipCount, int32_t width, int32_t height, int32_t depth, int32_t format)
{
    const int bytesPerPixel = GetBytesPerPixel(format);
    if (bytesPerPixel <= 0 || IsCompressedTextureFormat(format))
        return 0;
    uint64_t size = 0;
    for (int32_t mip = 0; mip < mipCount && mip < 32; ++mip)
        size += uint64_t(bytesPerPixel) * uint64_t(std::max(width >> mip, 1)) * uint64_t(std::max(height >> mip, 1))
            * uint64_t(std::max(depth >> mip, 1));
    return size;
}

Texture3D::Texture3D(MemLabelId label, CreationMode mode)
    : Texture(label, mode)
{
}

Texture3D::~Texture3D()
{
    FreeBlock();
}

// ---- creation

bool Texture3D::InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps)
{
    using namespace Texture3DDetail;
    const bool powerOfTwo = IsPowerOfTwo3D(width) && IsPowerOfTwo3D(height) && IsPowerOfTwo3D(depth);
    if (!powerOfTwo && !NonPowerOfTwoAllowed(mipmaps))
        return ErrorStringObjectMsg(GetInstanceID(), "NPOT Texture3D is not supported (%dx%dx%d)", width, height,
                   depth), false;
    if (!IsValidTextureFormat(format))
        return ErrorStringObjectMsg(GetInstanceID(), "Invalid texture format (%d) for Texture3D", format), false;
    if (IsCompressedTextureFormat(format))
        return ErrorStringObjectMsg(GetInstanceID(), "Texture3D does not support compressed formats (format %d)",
                   format), false;
    if (uint32_t(width) > uint32_t(kMaxSize) || uint32_t(height) > uint32_t(kMaxSize)
        || uint32_t(depth) > uint32_t(kMaxSize))
        return ErrorStringObjectMsg(GetInstanceID(),
                   "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height,
                   depth, kMaxSize), false;
    const int32_t mipCount = mipmaps ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t size = ComputeTextureSize3D(mipCount, width, height, depth, format);
    // Checked before anything is stored: a refused size leaves the old block and its layout.
    if (size >= kMaxDataSize)
        return ErrorStringObjectMsg(GetInstanceID(), "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed",
                   width, height, depth), false;
    const uint64_t blockSize = size + uint64_t(GetBytesPerPixel(format));
    uint8_t* block = AllocateBlock(blockSize);
    if (block == nullptr)
        return false;
    std::memset(block, kFreshFill, size_t(blockSize));
    FreeBlock();
    DestroyGPUTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = std::max(mipCount, 1);
    m_Data = block;
    m_DataSize = size;
    SetTexelSize(1.0f / float(std::max(width, 1)), 1.0f / float(std::max(height, 1)));
    return true;
}

void Texture3D::FreeBlock()
{
    Texture3DDetail::FreeFlatBlock(m_Data, m_DataSize);
}

uint64_t Texture3D::MipOffset(int32_t mip) const
{
    return ComputeTextureSize3D(mip, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_GpuOnly = true;
    }
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
        return ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
    CreateMipMaps(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

// ---- uploads and residency

void Texture3D::UploadTexture()
{
    GfxDevice* device = GetGfxDevicePtr();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (device == nullptr || m_Data == nullptr || (caps != nullptr && !caps->has3DTextures))
        return;
    device->UploadTexture3D(m_TexID, m_Data, int32_t(m_DataSize), m_Width, m_Height, m_Depth,
        int32_t(GetGraphicsFormat(uint32_t(m_Format), false)), m_MipCount, 0);
    Texture3DDetail::FinishFlatUpload(*this, *device, m_Uploaded, m_IsReadable, m_Data, m_DataSize);
}

void Texture3D::DestroyGPUTexture()
{
    Texture3DDetail::DeleteUploadedTexture(m_TexID, m_Uploaded);
}

void Texture3D::UnloadFromGfxDevice(bool forceAll)
{
    if (m_GpuOnly && !forceAll)
        return;
    DestroyGPUTexture();
}

void Texture3D::UploadToGfxDevice()
{
    if (m_GpuOnly)
        return;
    UploadTexture();
}

bool Texture3D::CanReloadData() const
{
    return m_Data != nullptr || m_IsReadable;
}

void Texture3D::ApplySettings()
{
    // Formats the device cannot filter are sampled with point filtering.
    m_TextureSettings.RestrictFilterForTextureFormat(m_Format);
    Texture::ApplySettings();
}

void Texture3D::ReleaseMainThreadResources()
{
    FinishAsyncLoadBeforeRelease();
    DestroyGPUTexture();
    Texture::ReleaseMainThreadResources();
}

void Texture3D::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings = GLTextureSettings();
}

const uint8_t* Texture3D::GetStoredPixels(uint64_t& size) const
{
    size = m_Data != nullptr ? m_DataSize : 0;
    return m_Data;
}

void Texture3D::MoveDataToStream(const StreamingInfo& info)
{
    Texture::MoveDataToStream(info);
    m_IsReadable = false;
    // The sizes stay (the stored form writes them), the block goes.
    if (m_Data != nullptr)
        KELVO_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

void Texture3D::OnAfterLoadThreaded()
{
    Texture::OnAfterLoadThreaded();
    if (!m_StreamData.path.empty())
        StartAsyncLoad(m_MipCount, true);
}

void Texture3D::FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t)
{
    if (!ResolveStreamPath(command.filePath))
        return;
    const int32_t mips = GetAsyncCommandMipCount(command);
    Texture3DDetail::FillFlatCommand(command, m_StreamData, m_Format, m_Depth,
        ComputeTextureSize3D(mips, m_Width, m_Height, m_Depth, m_Format), HasMipMap());
    m_Uploaded = true;
}

void Texture3D::OnAfterLoad(AfterLoadMode mode)
{
    Texture::OnAfterLoad(mode);
    if (!WaitForAsyncLoad() && m_Data != nullptr)
        UploadTexture();
}

// ---- pixels

bool Texture3D::SetPixels(const ColorRGBAf* colors, int32_t count, int32_t mip)
{
    if (colors == nullptr || count == 0)
        return false;
    if (m_Data == nullptr)
        return ErrorStringObject("Texture has no data", GetInstanceID()), false;
    if (mip < 0 || mip >= m_MipCount)
        return ErrorStringObject("Invalid mip level", GetInstanceID()), false;
    const int32_t width = std::max(m_Width >> mip, 1);
    const int32_t rows = std::max(m_Height >> mip, 1) * std::max(m_Depth >> mip, 1);
    if (!SetImagePixelBlock(m_Data + MipOffset(mip), width, rows, m_Format, 0, 0, width, rows, count, colors))
        return false;
    IncrementUpdateCount();
    return true;
}

bool Texture3D::GetPixels(ColorRGBAf* colors, int32_t count, int32_t mip)
{
    if (colors == nullptr)
        return false;
    if (m_Data == nullptr)
        return ErrorStringObject("Texture has no data", GetInstanceID()), false;
    if (mip < 0 || mip >= m_MipCount)
        return ErrorStringObject("Invalid mip level", GetInstanceID()), false;
    const int32_t width = std::max(m_Width >> mip, 1);
    const int32_t rows = std::max(m_Height >> mip, 1) * std::max(m_Depth >> mip, 1);
    // The destination must hold the whole mip: the reader writes every texel.
    if (int64_t(count) < int64_t(width) * rows)
        return ErrorStringObject("Texture3D.GetPixels: the colour array is smaller than the mip level",
                   GetInstanceID()), false;
    return GetImagePixelBlock(m_Data + MipOffset(mip), width, rows, m_Format, 0, 0, width, rows, colors);
}

// ---- stored form

bool Texture3D::CheckLoadedData(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount,
    uint64_t storedBytes, bool streamed)
{
    using namespace Texture3DDetail;
    if (width == 0 && height == 0 && depth == 0 && storedBytes == 0)
        return true; // never initialised
    const char* fault = nullptr;
    if (uint32_t(width) > uint32_t(kMaxSize) || uint32_t(height) > uint32_t(kMaxSize)
        || uint32_t(depth) > uint32_t(kMaxSize) || width == 0 || height == 0 || depth == 0)
        fault = "Texture3D has out of range width / height / depth";
    else if (!IsValidTextureFormat(format) || IsCompressedTextureFormat(format))
        fault = "Invalid texture format for Texture3D";
    else if (mipCount < 1 || mipCount > CalculateMipMapCount3D(width, height, depth))
        fault = "Texture3D has an invalid mip count";
    else if (ComputeTextureSize3D(mipCount, width, height, depth, format) >= kMaxDataSize)
        fault = "Texture3D is too large";
    else if (!(streamed && storedBytes == 0) && storedBytes < ComputeTextureSize3D(mipCount, width, height, depth, format))
        fault = "Texture3D data is shorter than its mip chain";
    if (fault == nullptr)
        return true;
    LogRefusedData(GetInstanceID(), fault, width, height, depth, format, mipCount, storedBytes);
    return false;
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    using namespace Texture3DDetail;
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
        return;
    else
    {
    transfer.SetVersion(kVersion);
    int32_t width = m_Width, height = m_Height, depth = m_Depth, format = m_Format, mipCount = m_MipCount;
    uint32_t dataSize = uint32_t(m_DataSize);
    transfer.Transfer(width, "m_Width", kMetaNotEditable);
    transfer.Transfer(height, "m_Height", kMetaNotEditable);
    transfer.Transfer(depth, "m_Depth", kMetaNotEditable);
    transfer.Transfer(format, "m_Format");
    bool mipMap = false;
    if (TransferFunction::IsReading() && transfer.IsVersionSmallerOrEqual(kLastVersionWithMipMapFlag))
        transfer.Transfer(mipMap, "m_MipMap");
    else
        transfer.Transfer(mipCount, "m_MipCount", kMetaNotEditable);
    transfer.Align();
    transfer.Transfer(dataSize, "m_DataSize", kMetaNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(kLastVersionWithMipMapFlag))
            mipCount = mipMap ? CalculateMipMapCount3D(width, height, depth) : 1;
        const int32_t storedBytes = ReadStoredByteCount(transfer);
        FreeBlock();
        DestroyGPUTexture();
        // The stream reference follows the bytes; a streamed texture stores none of them.
        const bool streamed = storedBytes == 0 && !m_IsReadable;
        const bool valid = CheckLoadedData(width, height, depth, format, mipCount, uint64_t(storedBytes), streamed);
        m_Data = ReadFlatBlock(transfer, valid, storedBytes, uint64_t(std::max(GetBytesPerPixel(format), 0)));
        m_DataSize = m_Data != nullptr || (valid && streamed)
            ? ComputeTextureSize3D(mipCount, width, height, depth, format)
            : 0;
        if (!valid)
        {
            width = height = depth = 0;
            format = 5;
            mipCount = 1;
        }
        m_Width = width;
        m_Height = height;
        m_Depth = depth;
        m_Format = format;
        m_MipCount = std::max(mipCount, 1);
        SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
    }
    else
        WriteFlatBlock(transfer, m_Data, m_DataSize);
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
    NormalizeColorSpace();
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(Texture3D, kClassIDTexture3D, "Core");

// ---- Texture2DArray

Texture2DArray::Texture2DArray(MemLabelId label, CreationMode mode)
    : Texture(label, mode)
{
}

Texture2DArray::~Texture2DArray()
{
    FreeBlock();
}

bool Texture2DArray::IsSupported()
{
    return Texture3DDetail::HasShaderCaps(Texture3DDetail::kShaderCaps2DArrayTextures);
}

bool Texture2DArray::InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps)
{
    using namespace Texture3DDetail;
    if (!CheckArrayArguments(GetInstanceID(), "Texture2DArray", IsSupported(), width, height, format))
        return false;
    const GraphicsCaps& caps = *GetGraphicsCaps();
    if (depth < 1 || depth > caps.maxTextureArrayLayers)
        return ErrorStringObjectMsg(GetInstanceID(), "Texture2DArray has out of range depth (got %i max supported %i)",
                   depth, caps.maxTextureArrayLayers), false;
    const int32_t mipCount = mipmaps ? CalculateMipMapCount3D(width, height, 1) : 1;
    const uint64_t sliceSize = CalculateImageMipMapSize(width, height, format, mipCount);
    const uint64_t total = sliceSize * uint64_t(depth);
    // Checked before anything is stored: a refused size leaves the old block and its layout.
    if (total >= kMaxDataSize)
        return ErrorStringObject("Texture2DArray is too large; only support up to 2GB sizes", GetInstanceID()), false;
    uint8_t* block = NewArrayBlock(total);
    if (block == nullptr)
        return false;
    FreeBlock();
    DestroyGPUTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = std::max(mipCount, 1);
    m_Data = block;
    m_DataSize = total;
    m_SliceSize = sliceSize;
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

void Texture2DArray::FreeBlock()
{
    Texture3DDetail::FreeFlatBlock(m_Data, m_DataSize);
}

void Texture2DArray::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void Texture2DArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
        return ErrorStringObject("Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
    for (int32_t slice = 0; slice < m_Depth; ++slice)
        CreateMipMaps(m_Data + uint64_t(slice) * m_SliceSize, m_Width, m_Height, 1, m_Format);
}

void Texture2DArray::UploadTexture()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || !IsSupported() || m_Data == nullptr || m_SliceSize == 0)
        return;
    device->UploadTexture2DArray(m_TexID, m_Data, m_SliceSize, m_Width, m_Height, m_Depth,
        int32_t(Texture3DDetail::ArrayGraphicsFormat(m_Format, GetSamplingColorSpace())), m_MipCount, 0);
    Texture3DDetail::FinishFlatUpload(*this, *device, m_Uploaded, m_IsReadable, m_Data, m_DataSize);
}

void Texture2DArray::DestroyGPUTexture()
{
    Texture3DDetail::DeleteUploadedTexture(m_TexID, m_Uploaded);
}

void Texture2DArray::UnloadFromGfxDevice(bool)
{
    DestroyGPUTexture();
}

void Texture2DArray::ApplySettings()
{
    m_TextureSettings.RestrictFilterForTextureFormat(m_Format);
    Texture::ApplySettings();
}

void Texture2DArray::ReleaseMainThreadResources()
{
    FinishAsyncLoadBeforeRelease();
    DestroyGPUTexture();
    Texture::ReleaseMainThreadResources();
}

void Texture2DArray::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings = GLTextureSettings();
}

const uint8_t* Texture2DArray::GetStoredPixels(uint64_t& size) const
{
    size = m_Data != nullptr ? m_DataSize : 0;
    return m_Data;
}

void Texture2DArray::MoveDataToStream(const StreamingInfo& info)
{
    Texture::MoveDataToStream(info);
    m_IsReadable = false;
    // The sizes stay (the stored form writes them), the block goes.
    if (m_Data != nullptr)
        KELVO_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

void Texture2DArray::OnAfterLoadThreaded()
{
    Texture::OnAfterLoadThreaded();
    if (!m_StreamData.path.empty())
        StartAsyncLoad(m_MipCount, true);
}

void Texture2DArray::FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t)
{
    if (!ResolveStreamPath(command.filePath))
        return;
    const uint64_t slice = CalculateImageMipMapSize(m_Width, m_Height, m_Format, GetAsyncCommandMipCount(command));
    Texture3DDetail::FillFlatCommand(command, m_StreamData, m_Format, m_Depth, slice * uint64_t(m_Depth), HasMipMap());
    command.sliceSize = slice;
    m_Uploaded = true;
}

void Texture2DArray::OnAfterLoad(AfterLoadMode mode)
{
    Texture::OnAfterLoad(mode);
    if (!WaitForAsyncLoad() && m_Data != nullptr)
        UploadTexture();
}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    using namespace Texture3DDetail;
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
        NormalizeColorSpace();
    else
    {
    transfer.SetVersion(kVersion);
    int32_t width = m_Width, height = m_Height, depth = m_Depth, format = m_Format, mipCount = m_MipCount;
    uint32_t dataSize = uint32_t(m_DataSize);
    transfer.Transfer(width, "m_Width", kMetaNotEditable);
    transfer.Transfer(height, "m_Height", kMetaNotEditable);
    transfer.Transfer(depth, "m_Depth", kMetaNotEditable);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount", kMetaNotEditable);
    transfer.Transfer(dataSize, "m_DataSize", kMetaNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    NormalizeColorSpace();
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        const int32_t storedBytes = ReadStoredByteCount(transfer);
        FreeBlock();
        DestroyGPUTexture();
        const uint64_t sliceSize = width > 0 && depth > 0 ? uint64_t(dataSize) / uint64_t(depth) : 0;
        // Loaded fields are trusted no more than InitTexture's arguments.
        const char* fault = CheckLoadedArray(width, height, depth, format, mipCount, dataSize, storedBytes);
        if (fault != nullptr)
            LogRefusedData(GetInstanceID(), fault, width, height, depth, format, mipCount, uint64_t(storedBytes));
        m_Data = ReadFlatBlock(transfer, fault == nullptr, storedBytes, 0);
        if (fault != nullptr)
        {
            width = height = depth = 0;
            format = 5;
            mipCount = 1;
            dataSize = 0;
        }
        m_Width = width;
        m_Height = height;
        m_Depth = depth;
        m_Format = format;
        m_MipCount = std::max(mipCount, 1);
        m_DataSize = m_Data != nullptr ? uint64_t(storedBytes) : 0;
        m_SliceSize = fault == nullptr ? sliceSize : 0;
        NormalizeColorSpace();
        SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
    }
    else
        WriteFlatBlock(transfer, m_Data, m_DataSize);
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(Texture2DArray, kClassIDTexture2DArray, "Core");

// ---- CubemapArray

CubemapArray::CubemapArray(MemLabelId label, CreationMode mode)
    : Texture(label, mode)
{
}

CubemapArray::~CubemapArray()
{
    FreeBlock();
}

bool CubemapArray::IsSupported()
{
    return Texture3DDetail::HasShaderCaps(Texture3DDetail::kShaderCapsCubeArrayTextures);
}

bool CubemapArray::InitTexture(int32_t width, int32_t height, int32_t cubemapCount, int32_t format, bool mipmaps)
{
    using namespace Texture3DDetail;
    if (!CheckArrayArguments(GetInstanceID(), "TextureCubeArray", IsSupported(), width, height, format))
        return false;
    const GraphicsCaps& caps = *GetGraphicsCaps();
    if (cubemapCount < 1 || int64_t(cubemapCount) * 6 > caps.maxTextureArrayLayers)
        return ErrorStringObjectMsg(GetInstanceID(),
                   "TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount,
                   caps.maxTextureArrayLayers / 6), false;
    const int32_t mipCount = mipmaps ? CalculateMipMapCount3D(width, width, 1) : 1;
    const uint64_t faceSize = CalculateImageMipMapSize(width, width, format, mipCount);
    const uint64_t total = faceSize * uint64_t(cubemapCount) * 6;
    // Checked before anything is stored: a refused size leaves the old block and its layout.
    if (total >= kMaxDataSize)
        return ErrorStringObject("TextureCubeArray is too large; only support up to 2GB sizes", GetInstanceID()), false;
    uint8_t* block = NewArrayBlock(total);
    if (block == nullptr)
        return false;
    FreeBlock();
    DestroyGPUTexture();
    m_Width = width;
    m_CubemapCount = cubemapCount;
    m_Format = format;
    m_MipCount = std::max(mipCount, 1);
    m_Data = block;
    m_DataSize = total;
    m_FaceSize = faceSize;
    SetTexelSize(1.0f / float(width), 1.0f / float(width));
    return true;
}

void CubemapArray::FreeBlock()
{
    Texture3DDetail::FreeFlatBlock(m_Data, m_DataSize);
}

void CubemapArray::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void CubemapArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
        return ErrorStringObject("Rebuilding mipmaps of compressed CubemapArray textures is not supported",
            GetInstanceID());
    for (int32_t face = 0; face < 6 * m_CubemapCount; ++face)
        CreateMipMaps(m_Data + uint64_t(face) * m_FaceSize, m_Width, m_Width, 1, m_Format);
}

void CubemapArray::UploadTexture()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || !IsSupported() || m_Data == nullptr || m_FaceSize == 0)
        return;
    device->UploadTextureCubeArray(m_TexID, m_Data, m_FaceSize, m_Width, m_CubemapCount,
        int32_t(Texture3DDetail::ArrayGraphicsFormat(m_Format, GetSamplingColorSpace())), m_MipCount, 0);
    Texture3DDetail::FinishFlatUpload(*this, *device, m_Uploaded, m_IsReadable, m_Data, m_DataSize);
}

void CubemapArray::DestroyGPUTexture()
{
    Texture3DDetail::DeleteUploadedTexture(m_TexID, m_Uploaded);
}

void CubemapArray::UnloadFromGfxDevice(bool)
{
    DestroyGPUTexture();
}

void CubemapArray::ReleaseMainThreadResources()
{
    FinishAsyncLoadBeforeRelease();
    DestroyGPUTexture();
    Texture::ReleaseMainThreadResources();
}

void CubemapArray::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_TextureSettings = GLTextureSettings();
}

const uint8_t* CubemapArray::GetStoredPixels(uint64_t& size) const
{
    size = m_Data != nullptr ? m_DataSize : 0;
    return m_Data;
}

void CubemapArray::MoveDataToStream(const StreamingInfo& info)
{
    Texture::MoveDataToStream(info);
    m_IsReadable = false;
    // The sizes stay (the stored form writes them), the block goes.
    if (m_Data != nullptr)
        KELVO_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

void CubemapArray::OnAfterLoadThreaded()
{
    Texture::OnAfterLoadThreaded();
    if (!m_StreamData.path.empty())
        StartAsyncLoad(m_MipCount, true);
}

void CubemapArray::FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t)
{
    if (!ResolveStreamPath(command.filePath))
        return;
    const uint64_t face = CalculateImageMipMapSize(m_Width, m_Width, m_Format, GetAsyncCommandMipCount(command));
    const int32_t faces = 6 * m_CubemapCount;
    Texture3DDetail::FillFlatCommand(command, m_StreamData, m_Format, faces, face * uint64_t(faces), HasMipMap());
    command.sliceSize = face;
    command.cubemapCount = m_CubemapCount;
    m_Uploaded = true;
}

void CubemapArray::OnAfterLoad(AfterLoadMode mode)
{
    Texture::OnAfterLoad(mode);
    if (!WaitForAsyncLoad() && m_Data != nullptr)
        UploadTexture();
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    using namespace Texture3DDetail;
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
        NormalizeColorSpace();
    else
    {
    transfer.SetVersion(kVersion);
    int32_t width = m_Width, cubemapCount = m_CubemapCount, format = m_Format, mipCount = m_MipCount;
    uint32_t dataSize = uint32_t(m_DataSize);
    transfer.Transfer(width, "m_Width", kMetaNotEditable);
    transfer.Transfer(cubemapCount, "m_CubemapCount", kMetaNotEditable);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount", kMetaNotEditable);
    transfer.Transfer(dataSize, "m_DataSize", kMetaNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    NormalizeColorSpace();
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        const int32_t storedBytes = ReadStoredByteCount(transfer);
        FreeBlock();
        DestroyGPUTexture();
        const int32_t faces = cubemapCount > 0 && cubemapCount <= 2048 ? cubemapCount * 6 : -1;
        const char* fault = CheckLoadedArray(width, width, faces, format, mipCount, dataSize, storedBytes);
        if (fault != nullptr)
            LogRefusedData(GetInstanceID(), fault, width, width, faces, format, mipCount, uint64_t(storedBytes));
        m_Data = ReadFlatBlock(transfer, fault == nullptr, storedBytes, 0);
        if (fault != nullptr)
        {
            width = cubemapCount = 0;
            format = 5;
            mipCount = 1;
        }
        m_Width = width;
        m_CubemapCount = cubemapCount;
        m_Format = format;
        m_MipCount = std::max(mipCount, 1);
        m_DataSize = m_Data != nullptr ? uint64_t(storedBytes) : 0;
        m_FaceSize = fault == nullptr && faces > 0 ? uint64_t(dataSize) / uint64_t(faces) : 0;
        NormalizeColorSpace();
        SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Width, 1)));
    }
    else
        WriteFlatBlock(transfer, m_Data, m_DataSize);
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(CubemapArray, kClassIDCubemapArray, "Core");
