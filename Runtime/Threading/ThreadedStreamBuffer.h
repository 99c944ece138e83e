#pragma once
// Byte stream between exactly one writing thread and one reading thread (the graphics
// client and the graphics worker). Neither side locks: each reserves ranges at its own
// position and publishes how far it got with one atomic store; only a side that has to
// wait for the other spins for a while and then blocks on its semaphore. The same class
// reads a block of memory the caller owns, or serves one thread as a growable buffer.

#include <atomic>
#include <cstdint>
#include <cstring>
#include "Runtime/Memory/MemoryLabels.h"

class Semaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode : int32_t
    {
        kModeThreaded = 0, // ring shared by one writer thread and one reader thread
        kModeReadOnly = 1, // reads memory that the caller owns
        kModeGrowable = 2, // one thread; grows instead of wrapping
    };

    // Start and end offsets of a reservation.
    struct BlockRange
    {
        uint32_t start;
        uint32_t end;
    };

    typedef void (*WaitHook)(bool waiting);
    // True when it did some work: the reader then looks again at once.
    typedef bool (*IdleCallback)();
    typedef void (*SpinHook)(ThreadedStreamBuffer& buffer);

    static constexpr uint32_t kSpinIterations = 10000;
    static constexpr uint32_t kStreamingAlignment = 4;
    static constexpr uint32_t kStreamingChunkSize = 4096;

    ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label);
    // A read-only view: all size bytes can be read at once.
    ThreadedStreamBuffer(const void* memory, uint32_t size);
    // Empty; Create it later.
    explicit ThreadedStreamBuffer(MemLabelId label);
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    virtual ~ThreadedStreamBuffer();
    // Wakes the reader when it has announced that it waits.
    virtual void SendWriteSignal();
    // Back to empty, read-only and without a buffer; what it owned is released.
    virtual void Reset();
    virtual BlockRange HandleReadOverflow(BlockRange range);
    virtual BlockRange HandleWriteOverflow(BlockRange range);

    void Create(Mode mode, uint32_t size);
    // Restarts an owned buffer's writer at offset 0.
    void ResetWriter();

    Mode GetMode() const { return m_Mode; }
    // The largest amount to reserve at once.
    uint32_t GetMaxBlockSize() const { return m_MaxBlockSize; }
    // Bytes used by a growable buffer, the buffer size otherwise.
    uint32_t GetAllocatedSize() const;
    // Capacity of the buffer in bytes.
    uint32_t GetBufferSize() const { return m_Mode == kModeReadOnly ? m_Reader.size : m_Writer.size; }
    const char* GetBuffer() const { return m_Mode == kModeReadOnly ? m_Reader.buffer : m_Buffer; }

    // ---- writer side
    // Reserves size bytes at the write position (rounded up to the alignment); null
    // when the reservation can never be granted.
    void* GetWriteDataPointer(uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignUp(m_Writer.position, alignment);
        BlockRange range = {start, start + size};
        if (range.end > m_Writer.limit || range.end < start)
        {
            range = HandleWriteOverflow(range);
            if (range.start == kInvalidOffset)
                return nullptr;
        }
        m_Writer.position = range.end;
        return m_Writer.buffer + range.start;
    }
    template<typename T> void WriteValueType(const T& value)
    {
        void* target = GetWriteDataPointer(sizeof(T), alignof(T));
        if (target != nullptr)
            std::memcpy(target, &value, sizeof(T));
    }
    // Publishes everything written so far and wakes a waiting reader.
    void WriteSubmitData();
    // Moves a payload larger than one reservation through the ring in chunks, so the
    // reader consumes early chunks while later ones are still being written.
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment = kStreamingAlignment, uint32_t chunkSize = kStreamingChunkSize);

    // ---- reader side
    const void* GetReadDataPointer(uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignUp(m_Reader.position, alignment);
        BlockRange range = {start, start + size};
        if (range.end > m_Reader.limit || range.end < start)
        {
            range = HandleReadOverflow(range);
            if (range.start == kInvalidOffset)
                return nullptr;
        }
        m_Reader.position = range.end;
        return m_Reader.buffer + range.start;
    }
    // A value that cannot be read (past the end of a non-ring stream) reads as zero.
    template<typename T> T ReadValueType()
    {
        T value{};
        const void* source = GetReadDataPointer(sizeof(T), alignof(T));
        if (source != nullptr)
            std::memcpy(&value, source, sizeof(T));
        return value;
    }
    // Publishes how far the reader got and wakes a waiting writer.
    void ReadReleaseData();
    // Mirrors WriteStreamingData; with a null destination the payload is skipped.
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment = kStreamingAlignment, uint32_t chunkSize = kStreamingChunkSize);
    // True when the writer has published bytes the reader has not reserved yet.
    bool HasDataToRead() const { return m_WrittenTotal.value.load(std::memory_order_acquire) != m_Reader.position + m_Reader.base; }

    // Wakes the writer when it has announced that it waits.
    void ReleaseReadSignal();

    void SetReaderWaitHook(WaitHook hook) { m_ReaderWaitHook = hook; }
    void SetWriterWaitHook(WaitHook hook) { m_WriterWaitHook = hook; }
    void SetReaderIdleCallback(IdleCallback callback) { m_ReaderIdleCallback = callback; }
    void SetReaderSpinHook(SpinHook hook) { m_ReaderSpinHook.store(hook, std::memory_order_release); }

    // Totals as published (bytes since creation, modulo 2^32).
    uint32_t GetWrittenTotal() const { return m_WrittenTotal.value.load(std::memory_order_acquire); }
    uint32_t GetReadTotal() const { return m_ReadTotal.value.load(std::memory_order_acquire); }
    uint32_t GetWritePosition() const { return m_Writer.position; }
    uint32_t GetReadPosition() const { return m_Reader.position; }

private:
    static constexpr uint32_t kInvalidOffset = 0xFFFFFFFFu;

    static uint32_t AlignUp(uint32_t value, uint32_t alignment)
    {
        return alignment > 1 ? (value + alignment - 1) & ~(alignment - 1) : value;
    }

    uint32_t ComputeWriteLimit(uint32_t readTotal) const;
    uint32_t ComputeReadLimit(uint32_t writtenTotal) const;
    void WakeReaderIfWaiting();
    void WakeWriterIfWaiting();
    BlockRange GrowForWrite(BlockRange range);
    uint32_t StreamingChunkSize(uint32_t alignment, uint32_t chunkSize) const;
    void ReleaseOwned();

    struct alignas(64) Total
    {
        std::atomic<uint32_t> value;
    };

    // Everything one side touches, in a cache line of its own. The other side's waiting
    // flag lives here because this side is the one that checks it when it publishes.
    struct alignas(64) Side
    {
        char* buffer;
        uint32_t position;
        uint32_t limit;
        uint32_t size;
        uint32_t base;
        std::atomic<int32_t> otherWaiting;
    };

    Mode m_Mode;
    uint32_t m_MaxBlockSize;
    char* m_Buffer;
    MemLabelId m_Label;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    Total m_ReadTotal;
    Total m_WrittenTotal;
    Side m_Reader; // otherWaiting: the writer waits
    Side m_Writer; // otherWaiting: the reader waits
    WaitHook m_ReaderWaitHook;
    WaitHook m_WriterWaitHook;
    IdleCallback m_ReaderIdleCallback;
    std::atomic<SpinHook> m_ReaderSpinHook;
};
