#include "Runtime/Graphics/CommandBuffer/RenderCommandStream.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Memory/MemoryManager.h"

namespace RenderCommandStreamDetail
{
constexpr size_t kStreamAlignment = 64;

constexpr size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

constexpr RenderCommandLayout kLayouts[kRenderCommandCount] = {
    {sizeof(DrawRendererPayload), 4},
    {sizeof(DrawMeshPayload), 4},
    {sizeof(DrawProceduralPayload), 4},
    {sizeof(DrawProceduralIndirectPayload), 4},
    {sizeof(DrawMeshInstancedPayload), 4},
    {sizeof(DrawMeshInstancedIndirectPayload), 4},
    {sizeof(SetComputeParamPayload), 4},
    {sizeof(SetComputeTextureParamPayload), 4},
    {sizeof(SetComputeBufferParamPayload), 4},
    {sizeof(DispatchComputePayload), 4},
    {sizeof(CopyBufferCounterPayload), 8},
    {sizeof(SetRenderTargetPayload), 4},
    {sizeof(SetRenderTargetMultiPayload), 4},
    {sizeof(SetRandomWriteTargetPayload), 4},
    {sizeof(SetRandomWriteBufferPayload), 8},
    {0, 4},
    {sizeof(RectPayload), 4},
    {sizeof(RectPayload), 4},
    {0, 4},
    {sizeof(CopyTexturePayload), 4},
    {sizeof(ConvertTexturePayload), 4},
    {sizeof(BlitPayload), 4},
    {sizeof(ClearRenderTargetPayload), 4},
    {sizeof(GetTemporaryRTPayload), 4},
    {sizeof(NamePayload), 4},
    {sizeof(SetGlobalFloatPayload), 4},
    {sizeof(SetGlobalVectorPayload), 4},
    {sizeof(SetGlobalMatrixPayload), 4},
    {sizeof(SetGlobalTexturePayload), 4},
    {sizeof(SetGlobalBufferPayload), 4},
    {sizeof(SetGlobalArrayPayload), 4},
    {sizeof(SetGlobalArrayPayload), 4},
    {sizeof(SetGlobalArrayPayload), 4},
    {sizeof(SetShaderKeywordPayload), 4},
    {sizeof(SetViewProjectionPayload), 4},
    {sizeof(DepthBiasPayload), 4},
    {sizeof(SetShadowSamplingModePayload), 4},
    {sizeof(PluginEventPayload), 8},
    {sizeof(Value64Payload), 8},
    {sizeof(Value64Payload), 8},
    {sizeof(FencePayload), 8},
    {sizeof(FencePayload), 8},
    {sizeof(NamePayload), 4},
    {sizeof(ResolveAntialiasedPayload), 4},
    {sizeof(PluginEventAndDataPayload), 8},
    {sizeof(PluginCustomBlitPayload), 8},
    {sizeof(PluginTextureUpdatePayload), 8},
    {1, 4},
    {sizeof(BufferReadbackPayload), 8},
    {sizeof(TextureReadbackPayload), 8},
};

static_assert(sizeof(DrawMeshPayload) == 80 && sizeof(DrawProceduralPayload) == 88);
static_assert(sizeof(SetRenderTargetPayload) == 28 && sizeof(SetRenderTargetMultiPayload) == 144);
static_assert(sizeof(CopyTexturePayload) == 68 && sizeof(BlitPayload) == 48);
static_assert(sizeof(ClearRenderTargetPayload) == 28 && sizeof(GetTemporaryRTPayload) == 56);
static_assert(sizeof(SetViewProjectionPayload) == 132 && sizeof(SetGlobalMatrixPayload) == 68);
static_assert(sizeof(PluginCustomBlitPayload) == 48 && sizeof(TextureReadbackPayload) == 48);
static_assert(sizeof(CopyBufferCounterPayload) == 24 && sizeof(PluginTextureUpdatePayload) == 24);
}

GrowableCommandStream::GrowableCommandStream(MemLabelId label, size_t initialCapacity, size_t growthStep, bool doubling)
    : m_Label(label), m_GrowthStep(growthStep), m_InitialCapacity(initialCapacity), m_Doubling(doubling)
{
}

GrowableCommandStream::GrowableCommandStream(const GrowableCommandStream& other)
    : m_Label(other.m_Label), m_Size(other.m_Size), m_GrowthStep(other.m_GrowthStep),
      m_InitialCapacity(other.m_InitialCapacity), m_Doubling(other.m_Doubling)
{
    if (other.m_Capacity == 0)
        return;
    m_Data = static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(m_Label, other.m_Capacity, RenderCommandStreamDetail::kStreamAlignment));
    m_Capacity = other.m_Capacity;
    std::memcpy(m_Data, other.m_Data, other.m_Size);
}

GrowableCommandStream::~GrowableCommandStream()
{
    Free();
}

void GrowableCommandStream::Free()
{
    if (m_Data != nullptr)
        KELVO_FREE(m_Label, m_Data);
    m_Data = nullptr;
    m_Capacity = 0;
    m_Size = 0;
}

void GrowableCommandStream::Grow(size_t newSize, size_t alignment)
{
    using namespace RenderCommandStreamDetail;
    size_t capacity = m_Capacity;
    if (capacity == 0)
        capacity = m_InitialCapacity;
    else
    {
        capacity += std::max(m_GrowthStep, AlignUp(newSize - std::min(newSize, m_Size), alignment));
        if (m_Doubling)
            capacity *= 2;
    }
    // Growing by the item alone falls short when the write offset was padded: never end below
    // the new size.
    capacity = std::max(capacity, AlignUp(newSize, kStreamAlignment));
    m_Data = static_cast<uint8_t*>(KELVO_REALLOC_ALIGNED(m_Label, m_Data, capacity, kStreamAlignment));
    m_Capacity = capacity;
}

void* GrowableCommandStream::Append(size_t size, size_t alignment)
{
    using namespace RenderCommandStreamDetail;
    const size_t offset = AlignUp(m_Size, alignment);
    const size_t newSize = AlignUp(offset + size, alignment);
    if (m_Capacity < newSize)
        Grow(newSize, alignment);
    // Padding bytes are cleared so that equal commands give equal streams.
    if (offset > m_Size)
        std::memset(m_Data + m_Size, 0, offset - m_Size);
    if (newSize > offset + size)
        std::memset(m_Data + offset + size, 0, newSize - offset - size);
    m_Size = newSize;
    return m_Data + offset;
}

RenderCommandLayout GetRenderCommandLayout(uint32_t kind)
{
    return kind < kRenderCommandCount ? RenderCommandStreamDetail::kLayouts[kind] : RenderCommandLayout{0, 4};
}

uint32_t GetRenderCommandElementSize(uint32_t kind)
{
    switch (kind)
    {
        case kRenderCommandSetComputeParam: return 1;
        case kRenderCommandSetGlobalFloatArray: return 4;
        case kRenderCommandSetGlobalVectorArray: return 16;
        case kRenderCommandSetGlobalMatrixArray: return 64;
        default: return 0;
    }
}

RenderCommandReadResult ReadRenderCommand(const uint8_t* data, size_t size, size_t& offset, RenderCommandView& out)
{
    using namespace RenderCommandStreamDetail;
    offset = AlignUp(offset, 4);
    if (offset >= size)
        return kRenderCommandEnd;
    if (size - offset < sizeof(uint32_t))
        return kRenderCommandTruncated;
    std::memcpy(&out.kind, data + offset, sizeof(uint32_t));
    out.offset = offset;
    if (out.kind >= kRenderCommandCount)
        return kRenderCommandUnknownKind;
    const RenderCommandLayout layout = kLayouts[out.kind];
    const size_t payload = AlignUp(offset + sizeof(uint32_t), layout.alignment);
    if (payload > size || size - payload < layout.size)
        return kRenderCommandTruncated;
    size_t total = layout.size;
    if (const uint32_t element = GetRenderCommandElementSize(out.kind); element != 0)
    {
        // The count is the third word of kind 6 and the second of the arrays.
        int32_t count = 0;
        const size_t countOffset = out.kind == kRenderCommandSetComputeParam ? 8 : 4;
        std::memcpy(&count, data + payload + countOffset, sizeof(int32_t));
        const uint64_t tail = uint64_t(uint32_t(count)) * element;
        if (count < 0 || tail > size - payload - layout.size)
            return kRenderCommandTruncated;
        total += size_t(tail);
    }
    out.payload = data + payload;
    out.payloadSize = total;
    // The next read rounds up to 4 again (the one-byte payload of kind 47, the raw bytes of 6).
    offset = payload + total;
    return kRenderCommandRead;
}
