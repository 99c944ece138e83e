#include "Runtime/Graphics/ComputeBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace ComputeBufferDetail
{
ComputeBuffer* g_First = nullptr;

constexpr uint32_t kHasCounter = kComputeBufferAppend | kComputeBufferCounter;

// Ids come from the real device; the current one stands in while no real device is set.
GfxDevice* IdDevice()
{
    GfxDevice* real = GetRealGfxDevicePtr();
    return real != nullptr ? real : GetGfxDevicePtr();
}
}

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type)
    : m_Count(count)
    , m_Stride(stride)
    , m_Type(type)
    , m_Owner(this)
{
    using namespace ComputeBufferDetail;
    m_Next = g_First;
    if (g_First != nullptr)
        g_First->m_Previous = this;
    g_First = this;
    CreateGpuSide();
}

ComputeBuffer::~ComputeBuffer()
{
    using namespace ComputeBufferDetail;
    if (m_Buffer != nullptr)
        GetGfxDevice().DeleteBuffer(m_Buffer);
    if (m_ID != 0)
    {
        if (GfxDevice* device = IdDevice())
            device->FreeComputeBufferID(m_ID);
    }
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else if (g_First == this)
        g_First = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
}

uint32_t ComputeBuffer::UsageForType(uint32_t type)
{
    uint32_t usage = 0;
    if (type & kComputeBufferRaw)
        usage |= kComputeBufferUsageRaw;
    if (type & kComputeBufferAppend)
        usage |= kComputeBufferUsageAppend;
    if (type & kComputeBufferCounter)
        usage |= kComputeBufferUsageCounter;
    if (type & kComputeBufferIndirectArguments)
        usage |= kComputeBufferUsageIndirectArguments;
    if ((type & (kComputeBufferRaw | kComputeBufferIndirectArguments)) == 0)
        usage |= kComputeBufferUsageStructured;
    return usage;
}

void ComputeBuffer::CreateGpuSide()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    GfxDevice* idDevice = ComputeBufferDetail::IdDevice();
    if (caps == nullptr || (caps->shaderCaps & kShaderCapsCompute) == 0 || idDevice == nullptr)
        return;
    if (m_ID == 0)
        m_ID = idDevice->CreateComputeBufferID();
    GfxBufferDesc desc;
    desc.size = m_Count * m_Stride;
    desc.target = kGfxBufferTargetCompute;
    desc.usageBits = UsageForType(m_Type);
    desc.stride = uint32_t(m_Stride);
    desc.id = m_ID;
    GfxDevice& device = GetGfxDevice();
    m_Buffer = device.CreateGfxBuffer(desc);
    m_Buffer->m_ComputeBindingID = m_ID;
    // Storage without contents: the device's buffer initialisation with no data.
    device.InitializeBuffer(m_Buffer, nullptr, 0);
}

void ComputeBuffer::SetData(const void* data, uint64_t byteCount, uint64_t byteOffset)
{
    SetData(GetGfxDevice(), data, byteCount, byteOffset);
}

void ComputeBuffer::SetData(GfxDevice& device, const void* data, uint64_t byteCount, uint64_t byteOffset)
{
    if (data == nullptr || byteCount == 0 || !HasValidBuffer())
        return;
    device.SetComputeBufferData(m_Buffer, data, byteCount, byteOffset);
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (!HasValidBuffer() || (m_Type & ComputeBufferDetail::kHasCounter) == 0)
        return;
    GetGfxDevice().SetComputeBufferCounterValue(m_Buffer, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t dstOffsetBytes)
{
    if (source == nullptr || destination == nullptr || !source->HasValidBuffer() || !destination->HasValidBuffer())
        return;
    if (dstOffsetBytes % 4 != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    if ((source->m_Type & ComputeBufferDetail::kHasCounter) == 0)
        return;
    GetGfxDevice().CopyComputeBufferCount(source->m_Buffer, destination->m_Buffer, dstOffsetBytes);
}

ComputeBuffer* ComputeBuffer::GetFirst()
{
    return ComputeBufferDetail::g_First;
}
