#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include <algorithm>
#include <cstring>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/Logging/LogAssert.h"

void BufferMetal::Initialize(MetalScratchContext& context, const void* data, bool window)
{
    Release();
    ownsStorage = !window;
    uint64_t n = GetDesc().size;
    if (n == 0 && ownsStorage)
    {
        PrintfConsole("Metal: buffer with 0 size was requested\n");
        n = 1;
    }
    const GfxBufferUsage usage = GetDesc().usage;
    hasCounter = IsCompute();
    multiBuffered = ownsStorage && (IsCompute() || usage != kGfxBufferUsageStatic);
    if (IsCompute())
    {
        counterPrefix = kCounterPrefix;
        n += kCounterPrefix;
    }
    if (!ownsStorage || n > UINT32_MAX)
        return;
    const int32_t kind = IsCompute() ? kMetalScratchComputeStorage : kMetalScratchBufferStorage;
    storage = std::make_unique<MetalScratchBuffer>(context, kind, static_cast<uint32_t>(n), multiBuffered ? 16 : 1,
        multiBuffered ? 4 : 1);
    if (data == nullptr || !multiBuffered)
        storage->Allocate(static_cast<uint32_t>(n), &allocation, 1);
    if (data != nullptr)
    {
        if (uint8_t* bytes = BeginWrite(0, n))
        {
            if (IsCompute())
                std::memset(bytes, 0, kCounterPrefix);
            std::memcpy(bytes + counterPrefix, data, GetDesc().size);
        }
        EndWrite(context.CurrentFrame());
    }
}

uint8_t* BufferMetal::BeginWrite(uint64_t offset, uint64_t length)
{
    const uint64_t total = GetStorageSize();
    if (length == 0)
        length = offset <= total ? total - offset : 0;
    if (multiBuffered && storage != nullptr
        && (allocation.buffer == nullptr || !storage->IsFinishedFrame(allocation.frame)))
    {
        storage->OnFrameStart();
        ScratchAllocation fresh;
        if (storage->Allocate(storage->GetMinimumChunkSize(), &fresh, 1) == nullptr && fresh.buffer == nullptr)
            return nullptr;
        if (allocation.cpu != nullptr && fresh.cpu != nullptr)
            std::memcpy(fresh.cpu + fresh.offset, allocation.cpu + allocation.offset, std::min(fresh.size, allocation.size));
        allocation = fresh;
        moved = true;
        if (!name.empty())
            allocation.buffer->label = name;
    }
    if (allocation.cpu == nullptr || offset > total || length > total - offset)
        return nullptr;
    writeOffset = static_cast<int64_t>(offset);
    writeLength = static_cast<int64_t>(length);
    return allocation.cpu + allocation.offset + offset;
}

void BufferMetal::EndWrite(int32_t frame)
{
    allocation.frame = frame;
    writeOffset = writeLength = -1;
    moved = false;
}

void BufferMetal::Release()
{
    allocation = ScratchAllocation();
    writeOffset = writeLength = -1;
    gpuWriter.reset();
    counterUser.reset();
    storage.reset();
}

uint64_t BufferMetal::GetStorageSize() const
{
    return ownsStorage && storage != nullptr ? storage->GetMinimumChunkSize() : allocation.size;
}

uint64_t BufferMetal::GetDataSize() const
{
    const uint64_t total = GetStorageSize();
    return total >= counterPrefix ? total - counterPrefix : 0;
}

void BufferMetal::SetName(const std::string& text)
{
    name = text;
    if (allocation.buffer != nullptr)
        allocation.buffer->label = name;
}

bool MetalDynamicVBOScratchMemory::AllocateForBuffer(BufferMetal& buffer, uint32_t size)
{
    m_RequestedSize = size;
    ScratchAllocation fresh;
    if (m_Pool.Allocate(size, &fresh, 64) == nullptr)
        return false;
    m_Allocation = fresh;
    buffer.allocation = fresh;
    return true;
}
