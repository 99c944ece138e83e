// Buffers of the Metal device: creation, CPU writes with renaming, compute-buffer data and
// counters, and the per-frame upkeep of the scratch pools.
#include <cstdio>
#include <cstring>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/Logging/LogAssert.h"

namespace GfxDeviceMetalBuffersDetail
{
// Sizes and offsets come from scripts: a range must lie inside the buffer's data.
bool CheckRange(const BufferMetal& buffer, uint64_t size, uint64_t offset)
{
    const uint64_t total = buffer.GetDataSize();
    if (offset > total || size > total - offset)
    {
        ErrorStringMsg("Compute buffer range out of bounds (offset %llu, size %llu, buffer %llu)",
            static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size),
            static_cast<unsigned long long>(total));
        return false;
    }
    return true;
}
}

GfxBuffer* GfxDeviceMetal::CreateGfxBuffer(const GfxBufferDesc& desc)
{
    BufferMetal* buffer = new BufferMetal(desc);
    buffer->ownsStorage = true;
    return buffer;
}

void GfxDeviceMetal::InitializeBuffer(GfxBuffer* gfxBuffer, const void* data, uint32_t)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr)
        return;
    if (data != nullptr || buffer->ownsStorage)
    {
        if (buffer->computeID != 0)
            m_ComputeBuffers.erase(buffer->computeID);
        buffer->Initialize(m_Scratch, data, false);
        if (buffer->IsCompute())
        {
            if (buffer->m_ComputeBindingID == 0)
                buffer->m_ComputeBindingID = CreateComputeBufferID();
            buffer->computeID = buffer->m_ComputeBindingID;
            char name[32];
            std::snprintf(name, sizeof(name), "Compute_%d", int(buffer->computeID));
            buffer->SetName(name);
            m_ComputeBuffers[buffer->computeID] = buffer;
        }
    }
    LinkDeviceBuffer(buffer);
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* gfxBuffer, const void* data, uint32_t)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr || data == nullptr || !buffer->ownsStorage)
        return;
    const uint64_t size = buffer->GetDesc().size;
    if (uint8_t* bytes = buffer->BeginWrite(buffer->counterPrefix, size))
        std::memcpy(bytes, data, size);
    buffer->EndWrite(m_Scratch.CurrentFrame());
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* gfxBuffer, uint64_t offset, uint64_t size)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    return buffer != nullptr ? buffer->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* gfxBuffer, uint64_t)
{
    if (auto* buffer = static_cast<BufferMetal*>(gfxBuffer))
        buffer->EndWrite(m_Scratch.CurrentFrame());
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* gfxBuffer)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr)
        return;
    if (buffer->computeID != 0)
        m_ComputeBuffers.erase(buffer->computeID);
    UnlinkDeviceBuffer(buffer);
    delete buffer;
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* gfxBuffer, const char* name)
{
    if (auto* buffer = static_cast<BufferMetal*>(gfxBuffer))
        buffer->SetName(name != nullptr ? name : "");
}

void* GfxDeviceMetal::GetNativeBufferPointer(GfxBuffer* gfxBuffer)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr)
        return nullptr;
    buffer->allocation.frame = m_Scratch.CurrentFrame();
    return buffer->allocation.buffer.get();
}

BufferMetal* GfxDeviceMetal::GetComputeBuffer(ComputeBufferID id) const
{
    auto it = m_ComputeBuffers.find(id);
    return it != m_ComputeBuffers.end() ? it->second : nullptr;
}

void GfxDeviceMetal::WaitForBufferUser(BufferMetal& buffer, MTLRef<MTLCommandBuffer>& user)
{
    if (user != nullptr)
    {
        const MTLCommandBufferStatus status = user->status();
        if (status < MTLCommandBufferStatusCommitted)
        {
            FinishRenderPass(true);
            buffer.gpuWorkPending = false;
            CommitCommandBuffer(0);
            EnsureCommandBuffer();
        }
        if (user->status() < MTLCommandBufferStatusCompleted)
            user->waitUntilCompleted();
        user.reset();
    }
    if (buffer.gpuWorkPending)
    {
        FinishRenderPass(true);
        CommitCommandBuffer(2);
        EnsureCommandBuffer();
        buffer.gpuWorkPending = false;
    }
}

void GfxDeviceMetal::SetComputeBufferData(GfxBuffer* gfxBuffer, const void* data, uint64_t size, uint64_t offset)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr || data == nullptr || !GfxDeviceMetalBuffersDetail::CheckRange(*buffer, size, offset))
        return;
    WaitForBufferUser(*buffer, buffer->gpuWriter);
    WaitForBufferUser(*buffer, buffer->counterUser);
    if (uint8_t* bytes = buffer->BeginWrite(offset + buffer->counterPrefix, size))
        std::memcpy(bytes, data, size);
    buffer->EndWrite(m_Scratch.CurrentFrame());
}

void GfxDeviceMetal::GetComputeBufferData(GfxBuffer* gfxBuffer, void* destination, uint64_t size, uint64_t offset)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr || destination == nullptr || !GfxDeviceMetalBuffersDetail::CheckRange(*buffer, size, offset))
        return;
    WaitForBufferUser(*buffer, buffer->gpuWriter);
    if (buffer->allocation.cpu == nullptr)
        return;
    std::memcpy(destination, buffer->allocation.cpu + buffer->allocation.offset + buffer->counterPrefix + offset, size);
}

void GfxDeviceMetal::SetComputeBufferCounterValue(GfxBuffer* gfxBuffer, uint32_t value)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr || !buffer->hasCounter)
        return;
    WaitForBufferUser(*buffer, buffer->counterUser);
    if (uint8_t* bytes = buffer->BeginWrite(0, BufferMetal::kCounterPrefix))
        std::memcpy(bytes, &value, sizeof(value));
    buffer->EndWrite(m_Scratch.CurrentFrame());
}

void GfxDeviceMetal::CopyComputeBufferCount(GfxBuffer* gfxSource, GfxBuffer* gfxDestination, uint32_t destinationOffset)
{
    auto* source = static_cast<BufferMetal*>(gfxSource);
    auto* destination = static_cast<BufferMetal*>(gfxDestination);
    if (source == nullptr || destination == nullptr || !source->hasCounter || source->allocation.buffer == nullptr
        || destination->allocation.buffer == nullptr)
        return;
    const uint64_t at = uint64_t(destinationOffset) + destination->counterPrefix;
    if (at > destination->GetStorageSize() || destination->GetStorageSize() - at < BufferMetal::kCounterPrefix)
        return ErrorString("Metal: counter copy destination out of bounds");
    FinishRenderPass(true);
    MTLRef<MTLBlitCommandEncoder> blit = GetBlitEncoder();
    blit->copyFromBuffer(source->allocation.buffer, source->allocation.offset, destination->allocation.buffer,
        destination->allocation.offset + at, BufferMetal::kCounterPrefix);
    blit->endEncoding();
    source->counterUser = m_Context.commandBuffer;
    destination->gpuWorkPending = true;
    destination->gpuWriter = m_Context.commandBuffer;
    source->allocation.frame = destination->allocation.frame = m_Scratch.CurrentFrame();
}

BufferMetal* GfxDeviceMetal::CreateDynamicVBOBuffer(GfxBufferTarget target,
    std::unique_ptr<MetalDynamicVBOScratchMemory>& memory)
{
    memory = std::make_unique<MetalDynamicVBOScratchMemory>(*m_GeneralScratch);
    GfxBufferDesc desc;
    desc.target = target;
    desc.usage = kGfxBufferUsageDynamic;
    desc.stride = 1;
    return new BufferMetal(desc); // a window: no storage of its own
}

void GfxDeviceMetal::ResetFrameScratch()
{
    m_ConstantBuffers->OnFrameStart();
    m_GeneralScratch->OnFrameStart();
    m_HeapScratch->OnFrameStart();
    m_Scratch.ReleaseRetiredChunks(false);
}
