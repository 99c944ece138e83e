#include "Runtime/Graphics/AsyncGPUReadback.h"

#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/ComputeBuffer.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryManager.h"

namespace AsyncGPUReadbackDetail
{
constexpr int kActiveColorSpaceLinear = 1;

AsyncGPUReadbackData* s_ListHead = nullptr;
uint32_t s_LinkedCount = 0;

int64_t MipExtentOf(int32_t size, int32_t mip)
{
    return std::max<int64_t>(1, mip >= 31 ? 0 : int64_t(size) >> mip);
}

// The texture format a texture is read in: a render texture's colour format's.
int32_t SourceTextureFormat(const Texture* texture)
{
    if (const RenderTexture* render = dynamic_cast<const RenderTexture*>(texture))
        return int32_t(GetTextureFormat(GetRenderTextureGraphicsFormats(uint32_t(render->GetColorFormat())).linear));
    return GetTextureFormatOf(texture);
}

int32_t ReadbackKind(int32_t dimension)
{
    switch (dimension)
    {
        case kTexDimension2D: return kAsyncReadbackTexture2D;
        case kTexDimension3D: return kAsyncReadbackTexture3D;
        case kTexDimensionCube: return kAsyncReadbackCube;
        case kTexDimension2DArray: return kAsyncReadbackTexture2DArray;
        case kTexDimensionCubeArray: return kAsyncReadbackCubeArray;
        default: return -1;
    }
}
}

using namespace AsyncGPUReadbackDetail;

uint32_t CheckBufferReadbackArguments(const ComputeBuffer* buffer, uint32_t size, uint32_t offset)
{
    if (buffer == nullptr)
        return ErrorString("AsyncGPUReadback - ComputeBuffer is NULL"), 0;
    if (buffer->GetBuffer() == nullptr)
        return ErrorString("AsyncGPUReadback - ComputeBufferID is invalid"), 0;
    // In 64 bits: a large offset must not wrap the sum back under the buffer's size.
    const uint64_t sourceSize = buffer->GetCount() * buffer->GetStride();
    if (size == 0 || sourceSize < uint64_t(size) + uint64_t(offset))
        return ErrorStringMsg("AsyncGPUReadback - Out of bounds arguments - src offset:%u dst size:%u src size:%u",
                   offset, size, uint32_t(sourceSize)),
               0;
    return size;
}

uint32_t CheckTextureReadbackArguments(const Texture* texture, int32_t mipIndex, int32_t x, int32_t width, int32_t y,
    int32_t height, int32_t z, int32_t depth, int32_t format)
{
    if (texture == nullptr)
        return ErrorString("AsyncGPUReadback - Texture is NULL"), 0;
    if (texture->GetTextureID() == 0)
        return ErrorString("AsyncGPUReadback - TextureID is invalid"), 0;
    if (IsCompressedTextureFormat(SourceTextureFormat(texture)))
        return ErrorString("AsyncGPUReadback - Compressed texture format is not supported"), 0;
    if (mipIndex < 0 || mipIndex >= texture->GetMipmapCount())
        return ErrorStringMsg("AsyncGPUReadback - Invalid mipIndex: %u", uint32_t(mipIndex)), 0;
    if (width == 0 || height == 0 || depth == 0)
        return ErrorString("AsyncGPUReadback - width, height and depth cannot be 0"), 0;
    const int64_t mipWidth = MipExtentOf(texture->GetDataWidth(), mipIndex);
    const int64_t mipHeight = MipExtentOf(texture->GetDataHeight(), mipIndex);
    const int32_t slices = GetTextureDataDepth(texture);
    const int64_t mipDepth = texture->GetDimension() == kTexDimension3D ? MipExtentOf(slices, mipIndex) : slices;
    if (x < 0 || y < 0 || z < 0 || width < 0 || height < 0 || depth < 0 || int64_t(x) + width > mipWidth
        || int64_t(y) + height > mipHeight || int64_t(z) + depth > mipDepth)
        return ErrorStringMsg("AsyncGPUReadback - Out of bounds arguments - src offset:(%u,%u,%u) dst dim:(%u,%u,%u) "
                              "src dim:(%u,%u,%u)",
                   uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(width), uint32_t(height), uint32_t(depth),
                   uint32_t(mipWidth), uint32_t(mipHeight), uint32_t(mipDepth)),
               0;
    const uint64_t size = ComputeTextureImageSize(width, height, format) * uint64_t(depth);
    return size > UINT32_MAX ? 0 : uint32_t(size);
}

void AsyncGPUReadbackData::Init(uint32_t capacity, bool temporary)
{
    Reset();
    m_Capacity = capacity;
    m_Description = AsyncReadbackRequest();
    m_Label = temporary ? kMemTempBackgroundJobAlloc : kMemDefault;
    m_Destination = capacity <= kInlineCapacity ? m_Inline
                                                : static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(m_Label, capacity, 16));
    if (GfxDevice* device = GetGfxDevicePtr())
        m_DeviceData = device->CreateAsyncReadbackData();
    Link();
}

void AsyncGPUReadbackData::Reset()
{
    // Without a device (shutdown after it went) its records went with it.
    if (GfxDevice* device = GetGfxDevicePtr(); m_DeviceData != nullptr && device != nullptr)
    {
        if (m_DeviceData->status == kAsyncReadbackStatusInFlight)
            device->UpdateAsyncReadbackData(m_DeviceData, true);
        device->DeleteAsyncReadbackData(m_DeviceData);
    }
    m_DeviceData = nullptr;
    if (m_Capacity > kInlineCapacity && m_Destination != nullptr)
        KELVO_FREE(m_Label, m_Destination);
    m_Description = AsyncReadbackRequest();
    m_Destination = nullptr;
    m_LayerSize = 0;
    m_Capacity = 0;
    Unlink();
}

int32_t AsyncGPUReadbackData::GetStatus() const
{
    return m_DeviceData != nullptr ? m_DeviceData->status : kAsyncReadbackStatusUnsupported;
}

int32_t AsyncGPUReadbackData::Update(bool wait)
{
    if (m_DeviceData == nullptr)
        return kAsyncReadbackStatusUnsupported;
    GetGfxDevice().UpdateAsyncReadbackData(m_DeviceData, wait);
    return m_DeviceData->status;
}

int32_t AsyncGPUReadbackData::Issue(const AsyncReadbackRequest& description, uint32_t layerSize)
{
    m_Description = description;
    m_LayerSize = layerSize;
    GetGfxDevice().RequestAsyncReadback(m_DeviceData, &m_Description);
    return m_DeviceData->status;
}

int32_t AsyncGPUReadbackData::RequestBuffer(const ComputeBuffer* buffer, uint32_t size, uint32_t offset)
{
    m_Description = AsyncReadbackRequest();
    size = CheckBufferReadbackArguments(buffer, size, offset);
    if (size == 0)
        return kAsyncReadbackStatusUnsupported;
    if (m_DeviceData == nullptr)
        return ErrorString("AsyncGPUReadback - Buffer has been disposed"), kAsyncReadbackStatusUnsupported;
    if (m_Capacity < size)
        return ErrorStringMsg("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", size,
                   m_Capacity),
               kAsyncReadbackStatusUnsupported;
    AsyncReadbackRequest description;
    description.resourceID = buffer->GetHandle();
    description.destination = m_Destination;
    description.kind = kAsyncReadbackBuffer;
    description.x = int32_t(offset);
    description.width = int32_t(size);
    description.height = 1;
    description.depth = 1;
    const uint64_t sourceSize = buffer->GetCount() * buffer->GetStride();
    if (sourceSize > uint64_t(INT32_MAX) || !ValidateReadbackRequest(description, int32_t(sourceSize), 1, 1, 1))
        return kAsyncReadbackStatusUnsupported;
    return Issue(description, size);
}

int32_t AsyncGPUReadbackData::RequestComputeBuffer(const ComputeBuffer* buffer)
{
    const uint64_t size = buffer != nullptr ? buffer->GetCount() * buffer->GetStride() : 0;
    return RequestBuffer(buffer, size > UINT32_MAX ? 0 : uint32_t(size), 0);
}

int32_t AsyncGPUReadbackData::RequestTexture(const Texture* texture, int32_t mipIndex, int32_t x, int32_t width,
    int32_t y, int32_t height, int32_t z, int32_t depth, int32_t format)
{
    m_Description = AsyncReadbackRequest();
    const uint32_t size = CheckTextureReadbackArguments(texture, mipIndex, x, width, y, height, z, depth, format);
    if (size == 0)
        return kAsyncReadbackStatusUnsupported;
    if (m_DeviceData == nullptr)
        return ErrorString("AsyncGPUReadback - Buffer has been disposed"), kAsyncReadbackStatusUnsupported;
    const int32_t kind = ReadbackKind(texture->GetDimension());
    if (kind < 0)
        return ErrorStringMsg("AsyncGPUReadback - Invalid texture dimension: %d", texture->GetDimension()),
               kAsyncReadbackStatusUnsupported;
    if (m_Capacity < size)
        return ErrorStringMsg("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", size,
                   m_Capacity),
               kAsyncReadbackStatusUnsupported;
    const bool sRGB = GetActiveColorSpace() == kActiveColorSpaceLinear && texture->GetStoredColorSpace() == 1;
    AsyncReadbackRequest description;
    description.resourceID = texture->GetTextureID();
    description.destination = m_Destination;
    description.format = int32_t(GetGraphicsFormat(uint32_t(format), sRGB));
    description.kind = kind;
    description.x = x;
    description.y = y;
    description.z = z;
    description.width = width;
    description.height = height;
    description.depth = depth;
    description.mipLevel = mipIndex;
    if (!ValidateReadbackRequest(description, texture->GetDataWidth(), texture->GetDataHeight(),
            GetTextureDataDepth(texture), texture->GetMipmapCount()))
        return kAsyncReadbackStatusUnsupported;
    return Issue(description, size / uint32_t(depth));
}

void AsyncGPUReadbackData::Link()
{
    if (m_Linked)
        Unlink();
    m_Next = s_ListHead;
    if (s_ListHead != nullptr)
        s_ListHead->m_Previous = this;
    s_ListHead = this;
    m_Linked = true;
    ++s_LinkedCount;
}

void AsyncGPUReadbackData::Unlink()
{
    if (!m_Linked)
        return;
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        s_ListHead = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
    m_Linked = false;
    --s_LinkedCount;
}

uint32_t AsyncGPUReadbackData::GetLinkedCount()
{
    return s_LinkedCount;
}
