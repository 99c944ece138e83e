#pragma once
// BufferMetal: every GPU buffer of the Metal device. It never owns a Metal buffer of its own:
// its bytes are a range of a chunk of a MetalScratchBuffer. A buffer with storage of its own
// keeps a private pool whose chunks are exactly its storage size; a multi-buffered buffer
// (compute buffers and every usage but static) that the CPU rewrites while the GPU may still
// read it moves to a fresh chunk that starts with the old contents (renaming), so CPU writes
// never wait. A static buffer is written in place. A window buffer (dynamic geometry) has no
// storage: its range is pointed at general scratch memory from outside.
//
// Compute buffers keep a hidden 32-bit counter in the first 4 bytes of their range (the
// counter prefix); their data follows it.
//
// Used on the device's thread.

#include <cstdint>
#include <memory>
#include <string>
#include "Platform/iOS/Metal/MTLTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class MTLCommandBuffer;

class BufferMetal final : public GfxBuffer
{
public:
    static constexpr uint64_t kCounterPrefix = 4;

    explicit BufferMetal(const GfxBufferDesc& desc) : GfxBuffer(desc) {}
    ~BufferMetal() override { Release(); }

    bool IsCompute() const { return GetDesc().target == kGfxBufferTargetCompute; }
    // Gives the buffer storage of its own (window false) and, with data, its first contents.
    // A zero-size buffer prints "Metal: buffer with 0 size was requested\n" and gets 1 byte.
    void Initialize(MetalScratchContext& context, const void* data, bool window);
    // Opens a CPU write of length bytes at offset (length 0: the rest); renames a
    // multi-buffered buffer the GPU may still read. The address of the range, or null.
    uint8_t* BeginWrite(uint64_t offset, uint64_t length);
    void EndWrite(int32_t frame);
    // Storage, pool and command-buffer references given back.
    void Release();
    // The bytes the buffer's data may occupy (storage size without the counter prefix).
    uint64_t GetDataSize() const;
    // The size of a whole range of the buffer: the pool's chunk size, else the allocation's.
    uint64_t GetStorageSize() const;
    void SetName(const std::string& name);

    ScratchAllocation allocation;
    std::unique_ptr<MetalScratchBuffer> storage; // null for a window buffer
    int64_t writeOffset = -1, writeLength = -1;
    bool moved = false;
    std::string name;
    bool multiBuffered = false;
    bool ownsStorage = false;
    uint64_t counterPrefix = 0;
    MTLRef<MTLCommandBuffer> gpuWriter; // last bound for GPU writes
    MTLRef<MTLCommandBuffer> counterUser; // last used the counter
    bool gpuWorkPending = false;
    bool hasCounter = false;
    ComputeBufferID computeID = 0; // compute buffers: the key in the device's map
};

// The device's dynamic-geometry memory: points a window buffer at fresh general scratch
// memory, 64-byte aligned.
class MetalDynamicVBOScratchMemory
{
public:
    explicit MetalDynamicVBOScratchMemory(MetalScratchBuffer& pool) : m_Pool(pool) {}
    // False when the pool has no room of that size (the buffer keeps its old range).
    bool AllocateForBuffer(BufferMetal& buffer, uint32_t size);
    const ScratchAllocation& GetAllocation() const { return m_Allocation; }

private:
    MetalScratchBuffer& m_Pool; // the device's general pool
    ScratchAllocation m_Allocation;
    uint32_t m_RequestedSize = 0;
};
