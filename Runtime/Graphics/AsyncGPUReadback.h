#pragma once
// AsyncGPUReadbackData: one asynchronous GPU readback, the CPU memory it lands in, the
// description of what the device copies (AsyncReadbackRequest) and the device's record whose
// status is the request's status: kAsyncReadbackStatusInFlight while the copy runs, another
// value set by the device when it ends, kAsyncReadbackStatusUnsupported (0x7FFFFFFF) without a
// device record or when no request was issued. Devices without asynchronous readback (the
// OpenGL ES one) log "This GfxDevice does not support asynchronous readback" and set that value.
//
// The destination is the object's 64-byte inline buffer for capacities up to 64 bytes, else a
// 16-byte aligned heap block (label TempBackgroundJobAlloc when asked as temporary, else
// Default). Every initialised object is linked into one process-wide list.
//
// Refused requests log their "AsyncGPUReadback - ..." message, return 0x7FFFFFFF and leave the
// destination's bytes as they were. Main thread.

#include <cstdint>
#include "Runtime/GfxDevice/AsyncReadback.h"
#include "Runtime/Memory/MemoryLabels.h"

class ComputeBuffer;
class Texture;
struct GfxAsyncReadbackData;

// The byte count of a buffer readback, or 0 after "AsyncGPUReadback - ComputeBuffer is NULL",
// "AsyncGPUReadback - ComputeBufferID is invalid" or "AsyncGPUReadback - Out of bounds
// arguments - src offset:%u dst size:%u src size:%u" (size 0 or past the buffer; sums in 64 bits).
uint32_t CheckBufferReadbackArguments(const ComputeBuffer* buffer, uint32_t size, uint32_t offset);
// The byte count of a texture readback into `format` (depth images), or 0 after its message:
// a missing texture or id, a compressed source, a mip past the chain, a zero size, a box past
// the mip.
uint32_t CheckTextureReadbackArguments(const Texture* texture, int32_t mipIndex, int32_t x, int32_t width, int32_t y,
    int32_t height, int32_t z, int32_t depth, int32_t format);

class AsyncGPUReadbackData
{
public:
    static constexpr uint32_t kInlineCapacity = 64;

    AsyncGPUReadbackData() = default;
    ~AsyncGPUReadbackData() { Reset(); }
    AsyncGPUReadbackData(const AsyncGPUReadbackData&) = delete;
    AsyncGPUReadbackData& operator=(const AsyncGPUReadbackData&) = delete;

    // Resets, then makes room for capacity bytes and takes a device record.
    void Init(uint32_t capacity, bool temporary);
    // Waits for a copy in flight, gives the device record and the heap destination back,
    // clears every field and unlinks.
    void Reset();
    int32_t GetStatus() const;
    // The status after the device looked at the copy (waiting for it with wait).
    int32_t Update(bool wait);

    int32_t RequestBuffer(const ComputeBuffer* buffer, uint32_t size, uint32_t offset);
    // count x stride bytes from offset 0.
    int32_t RequestComputeBuffer(const ComputeBuffer* buffer);
    int32_t RequestTexture(const Texture* texture, int32_t mipIndex, int32_t x, int32_t width, int32_t y,
        int32_t height, int32_t z, int32_t depth, int32_t format);

    const uint8_t* GetData() const { return m_Destination; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetLayerSize() const { return m_LayerSize; }
    const AsyncReadbackRequest& GetDescription() const { return m_Description; }
    bool UsesInlineBuffer() const { return m_Destination == m_Inline; }
    // Objects initialised and not reset, over the process.
    static uint32_t GetLinkedCount();

private:
    void Link();
    void Unlink();
    // Stores the description and hands it to the device.
    int32_t Issue(const AsyncReadbackRequest& description, uint32_t layerSize);

    AsyncGPUReadbackData* m_Previous = nullptr; // the process-wide list; null while unlinked
    AsyncGPUReadbackData* m_Next = nullptr;
    bool m_Linked = false;
    GfxAsyncReadbackData* m_DeviceData = nullptr; // the device's; given back by Reset
    AsyncReadbackRequest m_Description;
    uint8_t* m_Destination = nullptr; // m_Inline, or a block of m_Label above 64 bytes
    MemLabelId m_Label = kMemDefault;
    uint32_t m_LayerSize = 0;
    uint32_t m_Capacity = 0;
    alignas(16) uint8_t m_Inline[kInlineCapacity] = {};
};
