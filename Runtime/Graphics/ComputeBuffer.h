#pragma once
// ComputeBuffer: a GPU buffer of `count` elements of `stride` bytes that compute kernels read
// and write and property sheets carry as Buffer properties. A plain native structure owned by
// its creator; the GPU side lives in the graphics device. Every live buffer is linked into one
// process-wide list (head first), which the device's lost-device handling walks.
//
// Without compute support the buffer has no GPU side and every data operation does nothing.
// Created and destroyed on the main thread; ids come from the real device's atomic counter.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// Kinds of a compute buffer (bits of its type).
enum ComputeBufferType : uint32_t
{
    kComputeBufferDefault = 0,
    kComputeBufferRaw = 1u << 0,
    kComputeBufferAppend = 1u << 1,
    kComputeBufferCounter = 1u << 2,
    kComputeBufferIndirectArguments = 1u << 8,
};

// Device usage bits a compute buffer's type asks for.
enum ComputeBufferUsage : uint32_t
{
    kComputeBufferUsageStructured = 0x10,
    kComputeBufferUsageRaw = 0x20,
    kComputeBufferUsageAppend = 0x40,
    kComputeBufferUsageCounter = 0x80,
    kComputeBufferUsageIndirectArguments = 0x100,
};

class ComputeBuffer
{
public:
    // Links itself at the head of the live list, then creates the GPU side when compute is
    // supported (an id from the real device, CreateGfxBuffer and storage).
    ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type);
    // Deletes the GPU buffer, returns the id to the real device and unlinks.
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // The device usage bits of a type: raw 0x20, append 0x40, counter 0x80, indirect
    // arguments 0x100, and 0x10 unless raw or indirect arguments.
    static uint32_t UsageForType(uint32_t type);

    // Writes byteCount bytes at byteOffset on the current device (or the given one); nothing
    // without data, bytes or a GPU buffer.
    void SetData(const void* data, uint64_t byteCount, uint64_t byteOffset);
    void SetData(GfxDevice& device, const void* data, uint64_t byteCount, uint64_t byteOffset);
    // Only append and counter buffers have a counter.
    void SetCounterValue(uint32_t value);
    // Copies the source's counter into the destination at dstOffsetBytes (append and counter
    // sources only). An offset not a multiple of 4 warns "dstOffsetBytes must be a multiple of 4"
    // and is still copied.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t dstOffsetBytes);

    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    ComputeBufferID GetID() const { return m_ID; }
    GfxBuffer* GetBuffer() const { return m_Buffer; }
    // The handle sheets and kernels store: the device buffer's id; 0 without a GPU buffer.
    uint32_t GetHandle() const { return m_Buffer != nullptr ? m_Buffer->m_ComputeBindingID : 0; }

    // ---- the live list
    static ComputeBuffer* GetFirst();
    ComputeBuffer* GetNext() const { return m_Next; }

private:
    void CreateGpuSide();
    bool HasValidBuffer() const { return m_Buffer != nullptr && m_Buffer->m_ComputeBindingID != 0; }

    uint64_t m_Count;
    uint64_t m_Stride;
    ComputeBufferID m_ID = 0;
    uint32_t m_Type;
    GfxBuffer* m_Buffer = nullptr;
    ComputeBuffer* m_Previous = nullptr;
    ComputeBuffer* m_Next = nullptr;
    ComputeBuffer* m_Owner;
};
