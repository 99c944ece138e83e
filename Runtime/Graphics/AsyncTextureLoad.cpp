// Streamed texture loads: the command's layout, the start, both callbacks and the worker jobs.
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/File/ApplicationPaths.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Graphics/UploadFence.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace AsyncTextureLoadDetail
{
constexpr int32_t kDimension2D = 2;
constexpr int32_t kDimension3D = 3;
constexpr int32_t kDimensionCube = 4;
constexpr int32_t kDimension2DArray = 5;
constexpr int32_t kDimensionCubeArray = 6;
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

// Guards the texture pointer of every command: the read thread notifies under it, a released
// texture clears its command's pointer under it.
Mutex g_NotifyMutex;

uint64_t TexelSlack(int32_t format)
{
    return IsCompressedTextureFormat(format) ? 0 : uint64_t(std::max(GetBytesPerPixel(format), 0));
}

bool IsCrunched(int32_t format)
{
    return GetCrunchedBaseFormat(format) != format;
}

uint64_t ImageArea(const AsyncTextureImageDesc& image)
{
    return image.size * uint64_t(std::max(image.count, 0)) + TexelSlack(image.format);
}

// The reduced face of a cube with requested mips: the first kept mip and its size.
int32_t CubeMipSkip(const AsyncTextureUploadCommand& command)
{
    return ComputeMipSkip(command.requestedMips, GetAsyncCommandMipCount(command), command.uploadWidth,
        command.uploadHeight, false);
}

AsyncUploadRequestPool& Pool()
{
    return *GetAsyncUploadRequestPool();
}

void ReturnCommand(AsyncTextureUploadCommand& command)
{
    Pool().Return(&command);
}

void ApplyCommandSettings(GfxDevice& device, const AsyncTextureUploadCommand& command, TextureID texture,
    int32_t dimension, bool nonPowerOfTwo)
{
    GLTextureSettings settings = UnpackAsyncTextureSettings(command);
    settings.RestrictFilterForTextureFormat(GetCrunchedBaseFormat(command.format));
    const bool hasMips = (command.flags & AsyncTextureUploadCommand::kHasMips) != 0;
    settings.Apply(device, texture, dimension, hasMips, command.flags & AsyncTextureUploadCommand::kColorSpaceMask, 2,
        nonPowerOfTwo);
}

uint32_t CommandGraphicsFormat(const AsyncTextureUploadCommand& command, int32_t format)
{
    return GetGraphicsFormat(uint32_t(format), (command.flags & AsyncTextureUploadCommand::kColorSpaceMask) != 0);
}

bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

int32_t ClampToInt(uint64_t value)
{
    return int32_t(std::min<uint64_t>(value, uint64_t(std::numeric_limits<int32_t>::max())));
}

bool UploadImage2D(GfxDevice& device, const AsyncTextureUploadCommand& command, TextureID texture,
    const uint8_t* data, uint64_t size, int32_t width, int32_t height, int32_t format, int32_t mipCount,
    bool paddedSmaller)
{
    Texture2DUploadDesc desc;
    desc.texture = texture;
    desc.data = data;
    desc.dataSize = size;
    desc.width = width;
    desc.height = height;
    desc.mipCount = mipCount;
    desc.format = format;
    desc.uploadFlags = Texture2D::kUploadFull;
    desc.lightmapFormat = GetAsyncCommandUsageMode(command);
    desc.colorSpace = command.flags & AsyncTextureUploadCommand::kColorSpaceMask;
    desc.masterTextureLimit = Texture::GetMasterTextureLimit();
    desc.device = &device;
    desc.paddedSmaller = paddedSmaller;
    return UploadTexture2DData(desc, 0);
}

// The mip count of an NPOT image area: the device size's whole chain with mips, else 1.
int32_t ImageMipCount(const AsyncTextureUploadCommand& command, const AsyncTextureImageDesc& image)
{
    return (command.flags & AsyncTextureUploadCommand::kHasMips) != 0
        ? CalculateMipMapCount3D(image.width, image.height, 1)
        : 1;
}

bool Upload2DScaled(GfxDevice& device, const AsyncTextureUploadCommand& command)
{
    using C = AsyncTextureUploadCommand;
    TextureID target = command.textureID;
    device.DeleteTexture(command.textureID);
    if (GetAsyncCommandUsageMode(command) != Texture::kTexUsageLightmapPadded)
    {
        const AsyncTextureImageDesc& scaled = command.scaledImage;
        if (!UploadImage2D(device, command, command.textureID, scaled.data, scaled.size * uint64_t(scaled.count),
                scaled.width, scaled.height, scaled.format, ImageMipCount(command, scaled), false))
            return false;
        ApplyCommandSettings(device, command, command.textureID, kDimension2D, false);
        if ((command.flags & C::kUploadUnscaledCopy) == 0)
            return true;
        device.DeleteTexture(command.unscaledTextureID);
        target = command.unscaledTextureID;
    }
    const AsyncTextureImageDesc& unscaled = command.unscaledImage;
    const bool paddedSmaller = command.uploadWidth < unscaled.width || command.uploadHeight < unscaled.height;
    if (!UploadImage2D(device, command, target, unscaled.data, unscaled.size * uint64_t(unscaled.count),
            unscaled.width, unscaled.height, unscaled.format, ImageMipCount(command, unscaled), paddedSmaller))
        return false;
    ApplyCommandSettings(device, command, target, kDimension2D, false);
    return true;
}

bool Upload2DDirect(GfxDevice& device, const AsyncTextureUploadCommand& command)
{
    const uint8_t* image = command.convertedBuffer != nullptr ? command.convertedBuffer : command.readBuffer;
    const uint64_t size = command.dataSize * uint64_t(std::max(command.dataMultiplier, 1));
    const bool nonPowerOfTwo = !IsPowerOfTwo(command.uploadWidth) || !IsPowerOfTwo(command.uploadHeight);
    const int32_t mips = GetAsyncCommandMipCount(command);
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        const TextureID texture = pass == 0 ? command.textureID : command.unscaledTextureID;
        if (pass == 1 && (command.flags & AsyncTextureUploadCommand::kUploadUnscaledCopy) == 0)
            break;
        device.DeleteTexture(texture);
        if (!UploadImage2D(device, command, texture, image, size, command.uploadWidth, command.uploadHeight,
                command.format, mips, false))
            return false;
        ApplyCommandSettings(device, command, texture, kDimension2D, nonPowerOfTwo);
    }
    return true;
}

bool UploadByDimension(GfxDevice& device, const AsyncTextureUploadCommand& command)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int32_t mips = GetAsyncCommandMipCount(command);
    const int32_t dimension = GetAsyncCommandDimension(command);
    switch (dimension)
    {
        case kDimension2D:
            return (command.flags & AsyncTextureUploadCommand::kNeedsNpotScaling) != 0 ? Upload2DScaled(device, command)
                                                                                       : Upload2DDirect(device, command);
        case kDimension3D:
            if (caps != nullptr && !caps->has3DTextures)
                return true;
            device.UploadTexture3D(command.textureID, command.readBuffer, ClampToInt(command.dataSize),
                command.uploadWidth, command.uploadHeight, command.depth,
                int32_t(CommandGraphicsFormat(command, command.format)), mips, 0);
            ApplyCommandSettings(device, command, command.textureID, kDimension3D, false);
            return true;
        case kDimensionCube:
        {
            const uint8_t* image = command.convertedBuffer != nullptr ? command.convertedBuffer : command.readBuffer;
            device.DeleteTexture(command.textureID);
            if (!UploadCubemapData(command.textureID, image, command.dataSize, command.cubeFaceSize,
                    command.uploadWidth, command.uploadHeight, mips, command.format,
                    (command.flags & AsyncTextureUploadCommand::kColorSpaceMask) != 0,
                    IsCrunched(command.format) ? uint32_t(Texture2D::kUploadCrunched) : 0u, device))
                return false;
            ApplyCommandSettings(device, command, command.textureID, kDimensionCube, false);
            return true;
        }
        case kDimension2DArray:
            if (!Texture2DArray::IsSupported())
                return true;
            device.UploadTexture2DArray(command.textureID, command.readBuffer, command.sliceSize, command.uploadWidth,
                command.uploadHeight, command.depth, int32_t(CommandGraphicsFormat(command, command.format)), mips, 0);
            ApplyCommandSettings(device, command, command.textureID, kDimension2DArray, false);
            return true;
        case kDimensionCubeArray:
            if (!CubemapArray::IsSupported())
                return true;
            device.UploadTextureCubeArray(command.textureID, command.readBuffer, command.sliceSize,
                command.uploadWidth, command.cubemapCount, int32_t(CommandGraphicsFormat(command, command.format)),
                mips, 0);
            ApplyCommandSettings(device, command, command.textureID, kDimensionCubeArray, false);
            return true;
        default:
            return false;
    }
}

// ---- the worker jobs

// Crunched bytes unpacked into a new buffer (label TempJobAlloc); the command takes the base
// format and the unpacked size. False (the command unchanged) when the stream is refused.
bool DecodeCrunched(AsyncTextureUploadCommand& command)
{
    const int32_t faces = GetAsyncCommandDimension(command) == kDimensionCube ? 6 : 1;
    const uint64_t size64 = command.dataSize * uint64_t(std::max(command.dataMultiplier, 1));
    if (size64 > kMax32)
        return false;
    uint32_t size = uint32_t(size64);
    int32_t format = command.format;
    uint8_t* decoded = DecodeCrunchedTexture(command.readBuffer, size, format, GetAsyncCommandMipCount(command),
        command.uploadWidth, command.uploadHeight, faces, kMemTempJobAlloc);
    if (decoded == nullptr)
        return false;
    command.convertedBuffer = decoded;
    command.format = format;
    command.dataSize = size;
    command.dataMultiplier = 1;
    if (faces == 6)
        command.cubeFaceSize = size / 6;
    return true;
}

void RunNpotScaling(AsyncTextureUploadCommand& command)
{
    using C = AsyncTextureUploadCommand;
    const int32_t count = std::max(command.unscaledImage.count, 1);
    const uint64_t readSize = command.dataSize * uint64_t(std::max(command.dataMultiplier, 1));
    SharedTextureData source(kMemTempJobAlloc, command.uploadWidth, command.uploadHeight, command.format,
        readSize / uint64_t(count), count, GetAsyncCommandMipCount(command), false, true);
    std::memcpy(source.m_Data.data(), command.readBuffer, size_t(std::min<uint64_t>(readSize, source.m_Data.size())));
    const SharedTextureData* from = &source;
    SharedTextureData unpacked(kMemTempJobAlloc, 0, 0, kTexFormatRGBA32, 0, count, 1, false, false);
    if (IsCrunched(command.format))
    {
        if (!SharedTextureData::Decrunch(unpacked, source))
            return;
        from = &unpacked;
    }
    const bool paddedOnly = GetAsyncCommandUsageMode(command) == Texture::kTexUsageLightmapPadded;
    SharedTextureData* scaled = nullptr;
    SharedTextureData* padded = nullptr;
    BuildDeviceSizedImages(*from, command.unscaledImage.width, command.unscaledImage.height,
        (command.flags & C::kHasMips) != 0, paddedOnly, scaled, padded);
    const auto copyInto = [](const AsyncTextureImageDesc& image, const SharedTextureData* record) {
        if (record == nullptr || image.data == nullptr)
            return;
        const uint64_t bytes = std::min<uint64_t>(image.size * uint64_t(image.count), record->m_Data.size());
        std::memcpy(image.data, record->m_Data.data(), size_t(bytes));
    };
    copyInto(command.scaledImage, scaled);
    copyInto(command.unscaledImage, padded);
    if (scaled != nullptr)
        scaled->Release();
    padded->Release();
}

// The kept mips of each face, face after face, into a new buffer; the command describes them.
void RunCubeMipSkipping(AsyncTextureUploadCommand& command)
{
    if (IsCrunched(command.format) && !DecodeCrunched(command))
        return;
    const int32_t skip = CubeMipSkip(command);
    if (skip <= 0)
        return;
    const int32_t mips = GetAsyncCommandMipCount(command);
    const int32_t width = std::max(command.uploadWidth >> skip, 1), height = std::max(command.uploadHeight >> skip, 1);
    const uint64_t skipped = CalculateImageMipMapSize(command.uploadWidth, command.uploadHeight, command.format, skip);
    const uint64_t kept = CalculateImageMipMapSize(width, height, command.format, mips - skip);
    const uint8_t* source = command.convertedBuffer != nullptr ? command.convertedBuffer : command.readBuffer;
    if (skipped + kept > command.cubeFaceSize)
        return;
    uint8_t* reduced = static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(std::max<uint64_t>(kept * 6, 1)), 16));
    for (int32_t face = 0; face < 6; ++face)
        std::memcpy(reduced + kept * uint64_t(face), source + command.cubeFaceSize * uint64_t(face) + skipped, size_t(kept));
    if (command.convertedBuffer != nullptr)
        KELVO_FREE(kMemTempJobAlloc, command.convertedBuffer);
    command.convertedBuffer = reduced;
    command.uploadWidth = width;
    command.uploadHeight = height;
    command.cubeFaceSize = kept;
    command.dataSize = kept * 6;
    command.dataMultiplier = 1;
    SetAsyncCommandMipCount(command, mips - skip);
}

void AsyncTextureJob(void* userData)
{
    RunAsyncTextureJob(*static_cast<AsyncTextureUploadCommand*>(userData));
}

// ---- stream paths

bool HasParentPart(const char* path)
{
    const char* part = path;
    for (const char* p = path;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return true;
            if (*p == '\0')
                return false;
            part = p + 1;
        }
    }
}
}

// ---- packed settings

uint32_t PackAsyncTextureSettings(const GLTextureSettings& settings, int32_t mipCount, int32_t dimension,
    int32_t usageMode)
{
    return (uint32_t(mipCount) & 0xFFu) | ((uint32_t(settings.m_Aniso) & 0x3Fu) << 8)
        | ((uint32_t(dimension) & 0xFu) << 14) | ((uint32_t(usageMode) & 0xFu) << 18)
        | ((uint32_t(settings.m_FilterMode) & 0x7u) << 22) | ((uint32_t(settings.m_WrapU) & 0x3u) << 25)
        | ((uint32_t(settings.m_WrapV) & 0x3u) << 27) | ((uint32_t(settings.m_WrapW) & 0x3u) << 29);
}

int32_t GetAsyncCommandMipCount(const AsyncTextureUploadCommand& command)
{
    return int32_t(command.packedSettings & 0xFFu);
}

void SetAsyncCommandMipCount(AsyncTextureUploadCommand& command, int32_t mipCount)
{
    command.packedSettings = (command.packedSettings & ~0xFFu) | (uint32_t(mipCount) & 0xFFu);
}

int32_t GetAsyncCommandDimension(const AsyncTextureUploadCommand& command)
{
    return int32_t((command.packedSettings >> 14) & 0xFu);
}

int32_t GetAsyncCommandUsageMode(const AsyncTextureUploadCommand& command)
{
    return int32_t((command.packedSettings >> 18) & 0xFu);
}

GLTextureSettings UnpackAsyncTextureSettings(const AsyncTextureUploadCommand& command)
{
    GLTextureSettings settings;
    const uint32_t packed = command.packedSettings;
    settings.m_Aniso = int32_t((packed >> 8) & 0x3Fu);
    settings.m_FilterMode = int32_t((packed >> 22) & 0x7u);
    settings.m_WrapU = int32_t((packed >> 25) & 0x3u);
    settings.m_WrapV = int32_t((packed >> 27) & 0x3u);
    settings.m_WrapW = int32_t((packed >> 29) & 0x3u);
    settings.m_MipBias = command.mipBias;
    return settings;
}

// ---- layout

AsyncUploadLayout ComputeAsyncUploadLayout(const AsyncTextureUploadCommand& command)
{
    using namespace AsyncTextureLoadDetail;
    AsyncUploadLayout layout;
    layout.readSize = command.dataSize * uint64_t(std::max(command.dataMultiplier, 0));
    uint64_t total = layout.readSize + TexelSlack(command.format);
    if ((command.flags & AsyncTextureUploadCommand::kNeedsNpotScaling) != 0)
    {
        layout.scaledOffset = total;
        total += ImageArea(command.scaledImage);
        layout.unscaledOffset = total;
        total += ImageArea(command.unscaledImage);
    }
    else if (GetAsyncCommandDimension(command) == kDimensionCube && command.requestedMips != 0)
    {
        const int32_t skip = CubeMipSkip(command);
        const int32_t width = std::max(command.uploadWidth >> skip, 1);
        const int32_t height = std::max(command.uploadHeight >> skip, 1);
        const int32_t format = GetCrunchedBaseFormat(command.format);
        total += 6 * CalculateImageMipMapSize(width, height, format, CalculateMipMapCount3D(width, height, 1));
    }
    layout.totalSize = (total + 3) & ~uint64_t(3);
    return layout;
}

// ---- the start

AsyncUploadHandle StartAsyncTextureLoad(Texture& texture, int32_t requestedMips, bool keepTexture)
{
    using namespace AsyncTextureLoadDetail;
    AsyncUploadManager* manager = GetAsyncUploadManagerPtr();
    if (manager == nullptr || GetAsyncUploadRequestPool() == nullptr)
        return AsyncUploadHandle();
    AsyncTextureUploadCommand* command = Pool().Take();
    texture.FillAsyncLoadCommandBase(*command, requestedMips, keepTexture);
    const AsyncUploadLayout layout = ComputeAsyncUploadLayout(*command);
    if (command->filePath.empty())
    {
        ReturnCommand(*command);
        return AsyncUploadHandle();
    }
    // Sizes come from loaded data: refused above 32 bits, never truncated.
    if (layout.readSize > kMax32 || layout.totalSize > kMax32)
    {
        ErrorStringObjectMsg(texture.GetInstanceID(), "async texture load: %s needs %llu bytes, more than a load can read",
            texture.GetName(), static_cast<unsigned long long>(layout.totalSize));
        ReturnCommand(*command);
        return AsyncUploadHandle();
    }
    AsyncUploadCallbacks callbacks;
    callbacks.read = &OnAsyncTextureReadDone;
    callbacks.upload = &OnAsyncTextureUpload;
    callbacks.userData = command;
    return manager->QueueUpload(command->filePath.c_str(), command->fileOffset, uint32_t(layout.readSize),
        uint32_t(layout.totalSize - layout.readSize), callbacks);
}

// ---- the callbacks

int32_t ChooseAsyncTextureJob(const AsyncTextureUploadCommand& command)
{
    using namespace AsyncTextureLoadDetail;
    using C = AsyncTextureUploadCommand;
    if ((command.flags & C::kNeedsNpotScaling) != 0)
        return C::kJobNpotScaling;
    if (GetAsyncCommandDimension(command) == kDimensionCube && command.requestedMips != 0)
        return C::kJobCubeMipSkipping;
    if (IsCrunched(command.format))
        return C::kJobCrunchDecoding;
    return C::kJobNone;
}

JobFence OnAsyncTextureReadDone(bool success, const AsyncUploadData& request)
{
    using namespace AsyncTextureLoadDetail;
    AsyncTextureUploadCommand& command = *static_cast<AsyncTextureUploadCommand*>(request.userData);
    const AsyncUploadLayout layout = ComputeAsyncUploadLayout(command);
    command.bufferSize = uint32_t(std::min(layout.totalSize, kMax32));
    command.readBuffer = request.buffer;
    {
        Mutex::AutoLock lock(g_NotifyMutex);
        if (command.texture != nullptr)
            command.texture->OnAsyncLoadDone();
        command.texture = nullptr;
    }
    if (!success)
    {
        ErrorStringMsg("async texture load: failed to load %s from %s\n", command.textureName.c_str(),
            command.filePath.c_str());
        ReturnCommand(command);
        return JobFence();
    }
    if ((command.flags & AsyncTextureUploadCommand::kNeedsNpotScaling) != 0 && request.buffer != nullptr)
    {
        command.scaledImage.data = request.buffer + layout.scaledOffset;
        command.unscaledImage.data = request.buffer + layout.unscaledOffset;
    }
    JobFence fence;
    if (command.jobKind == AsyncTextureUploadCommand::kJobNone)
    {
        command.jobKind = ChooseAsyncTextureJob(command);
        if (command.jobKind != AsyncTextureUploadCommand::kJobNone)
            ScheduleJob(fence, &AsyncTextureJob, &command);
    }
    return fence;
}

void RunAsyncTextureJob(AsyncTextureUploadCommand& command)
{
    using namespace AsyncTextureLoadDetail;
    switch (command.jobKind)
    {
        case AsyncTextureUploadCommand::kJobNpotScaling: return RunNpotScaling(command);
        case AsyncTextureUploadCommand::kJobCubeMipSkipping: return RunCubeMipSkipping(command);
        case AsyncTextureUploadCommand::kJobCrunchDecoding: DecodeCrunched(command); return;
        default: return;
    }
}

void OnAsyncTextureUpload(GfxDevice& device, const AsyncUploadData& request)
{
    using namespace AsyncTextureLoadDetail;
    AsyncTextureUploadCommand& command = *static_cast<AsyncTextureUploadCommand*>(request.userData);
    command.readBuffer = request.buffer;
    const bool uploaded = UploadByDimension(device, command);
    if (command.convertedBuffer != nullptr)
        KELVO_FREE(kMemTempJobAlloc, command.convertedBuffer);
    command.convertedBuffer = nullptr;
    if (!uploaded)
        ErrorString("AsyncResourceUpload failed.");
    if (!command.textureName.empty())
        device.SetTextureName(command.textureID, command.textureName.c_str());
    ReturnCommand(command);
}

void DetachAsyncTextureLoad(AsyncTextureUploadCommand* command, Texture& texture)
{
    if (command == nullptr)
        return;
    Mutex::AutoLock lock(AsyncTextureLoadDetail::g_NotifyMutex);
    if (command->texture == &texture)
        command->texture = nullptr;
}

// ---- stream paths

bool ResolveTextureStreamPath(const char* path, core::string& out)
{
    using namespace AsyncTextureLoadDetail;
    out.clear();
    if (path == nullptr || path[0] == '\0' || HasParentPart(path))
        return false;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem != nullptr && fileSystem->FindHandler(path) != fileSystem->GetDefaultHandler())
    {
        out.assign(path);
        return true;
    }
    if (path[0] == '/' || path[0] == '\\' || path[0] == '~')
        return false;
    const core::string data = GetDataPath();
    out = data.empty() ? ResolvePath(path) : AppendPathName(data, core::string(path, kMemTempAlloc));
    return true;
}

// ---- the quality level's upload values

AsyncUploadSettings GetQualityUploadSettings(int32_t* timeSliceMs)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const QualitySetting defaults;
    const QualitySetting& level = quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent() : defaults;
    AsyncUploadSettings settings;
    settings.bufferSizeMB = level.asyncUploadBufferSize;
    settings.persistentBuffer = level.asyncUploadPersistentBuffer ? 1 : 0;
    if (timeSliceMs != nullptr)
        *timeSliceMs = level.asyncUploadTimeSlice;
    return settings;
}

// ---- the loader's view

AsyncUploadHandle GetUploadHandle(Object& object)
{
    if (object.Is<Texture>())
        return static_cast<Texture&>(object).GetUploadHandle();
    return AsyncUploadHandle();
}

namespace AsyncTextureLoadDetail
{
bool QueryPendingUpload(Object& object, PendingUpload& out)
{
    const AsyncUploadHandle handle = GetUploadHandle(object);
    AsyncUploadManager* manager = GetAsyncUploadManagerPtr();
    if (handle.IsEmpty() || manager == nullptr || manager->IsUploadDone(handle))
        return false;
    out.fence = GetAsyncUploadFence(handle);
    out.value = handle.version;
    return out.fence != nullptr;
}
}

void InstallTextureUploadQuery()
{
    SetPendingUploadQuery(&AsyncTextureLoadDetail::QueryPendingUpload);
}
