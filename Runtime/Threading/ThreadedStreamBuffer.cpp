#include "Runtime/Threading/ThreadedStreamBuffer.h"
#include <algorithm>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label)
    : m_Buffer(nullptr)
    , m_Label(label)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
{
    Reset();
    Create(mode, size);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(const void* memory, uint32_t size)
    : m_Buffer(nullptr)
    , m_Label(kMemThread)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
{
    Reset();
    m_Mode = kModeReadOnly;
    m_MaxBlockSize = 0x7FFFFFFF;
    m_Reader.buffer = static_cast<char*>(const_cast<void*>(memory));
    m_Reader.size = size;
    m_Reader.limit = size;
    m_WrittenTotal.value.store(size, std::memory_order_release);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId label)
    : m_Buffer(nullptr)
    , m_Label(label)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
{
    Reset();
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    ReleaseOwned();
}

void ThreadedStreamBuffer::ReleaseOwned()
{
    if (m_Buffer != nullptr)
        KELVO_FREE(m_Label, m_Buffer);
    m_Buffer = nullptr;
    KELVO_DELETE(m_WriterSemaphore, kMemThread);
    KELVO_DELETE(m_ReaderSemaphore, kMemThread);
}

void ThreadedStreamBuffer::Reset()
{
    // Dropping the pointers alone would leak the buffer and the semaphores of a stream
    // that is reset after use.
    ReleaseOwned();
    m_Mode = kModeReadOnly;
    m_MaxBlockSize = 0;
    m_ReadTotal.value.store(0, std::memory_order_relaxed);
    m_WrittenTotal.value.store(0, std::memory_order_relaxed);
    for (Side* side : {&m_Reader, &m_Writer})
    {
        side->buffer = nullptr;
        side->position = 0;
        side->limit = 0;
        side->size = 0;
        side->base = 0;
        side->otherWaiting.store(0, std::memory_order_relaxed);
    }
    m_ReaderWaitHook = nullptr;
    m_WriterWaitHook = nullptr;
    m_ReaderIdleCallback = nullptr;
    m_ReaderSpinHook.store(nullptr, std::memory_order_release);
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    m_Mode = mode;
    m_ReadTotal.value.store(0, std::memory_order_relaxed);
    m_WrittenTotal.value.store(0, std::memory_order_relaxed);
    for (Side* side : {&m_Reader, &m_Writer})
    {
        side->position = 0;
        side->limit = 0;
        side->base = 0;
        side->otherWaiting.store(0, std::memory_order_relaxed);
    }
    if (mode == kModeThreaded)
    {
        // Reservations are made in whole words; a ring of less would never grant one.
        size &= ~3u;
        if (size < 8)
        {
            ErrorString("ThreadedStreamBuffer: a threaded stream needs a buffer of at least 8 bytes");
            size = 8;
        }
    }
    if (size > 0)
    {
        m_Buffer = static_cast<char*>(KELVO_REALLOC_ALIGNED(m_Label, m_Buffer, size, 64));
        m_Reader.buffer = m_Writer.buffer = m_Buffer;
        m_Reader.size = m_Writer.size = size;
        m_Writer.limit = size;
    }
    else
    {
        m_Reader.buffer = m_Writer.buffer = m_Buffer;
        m_Reader.size = m_Writer.size = 0;
    }
    if (mode == kModeThreaded)
    {
        if (m_WriterSemaphore == nullptr)
            m_WriterSemaphore = KELVO_NEW(Semaphore, kMemThread)();
        if (m_ReaderSemaphore == nullptr)
            m_ReaderSemaphore = KELVO_NEW(Semaphore, kMemThread)();
        m_MaxBlockSize = size / 2;
    }
    else
        m_MaxBlockSize = 0x7FFFFFFF;
}

void ThreadedStreamBuffer::ResetWriter()
{
    m_Writer.position = 0;
    m_WrittenTotal.value.store(0, std::memory_order_release);
}

uint32_t ThreadedStreamBuffer::GetAllocatedSize() const
{
    if (m_Mode == kModeGrowable)
        return m_Writer.position;
    return m_Mode == kModeReadOnly ? m_Reader.size : m_Writer.size;
}

// ---------------------------------------------------------------------------------
// Publishing and waking. The waiting flags are the only words both sides write: the
// waiting side raises its flag and then looks at the other side's total once more;
// the publishing side stores its total and then looks at the flag. Sequentially
// consistent order on both pairs means at least one of them sees the other.

void ThreadedStreamBuffer::WriteSubmitData()
{
    m_WrittenTotal.value.store(m_Writer.position + m_Writer.base, std::memory_order_seq_cst);
    SendWriteSignal();
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    m_ReadTotal.value.store(m_Reader.position + m_Reader.base, std::memory_order_seq_cst);
    ReleaseReadSignal();
}

void ThreadedStreamBuffer::SendWriteSignal()
{
    WakeReaderIfWaiting();
}

void ThreadedStreamBuffer::ReleaseReadSignal()
{
    WakeWriterIfWaiting();
}

void ThreadedStreamBuffer::WakeReaderIfWaiting()
{
    if (m_Writer.otherWaiting.load(std::memory_order_seq_cst) != 1)
        return;
    int32_t expected = 1;
    if (m_Writer.otherWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst) && m_ReaderSemaphore != nullptr)
        m_ReaderSemaphore->Signal();
}

void ThreadedStreamBuffer::WakeWriterIfWaiting()
{
    if (m_Reader.otherWaiting.load(std::memory_order_seq_cst) != 1)
        return;
    int32_t expected = 1;
    if (m_Reader.otherWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst) && m_WriterSemaphore != nullptr)
        m_WriterSemaphore->Signal();
}

// ---------------------------------------------------------------------------------
// Overflow handling

uint32_t ThreadedStreamBuffer::ComputeWriteLimit(uint32_t readTotal) const
{
    // Totals wrap modulo 2^32: their difference, taken signed, is what counts.
    int64_t available = static_cast<int64_t>(static_cast<int32_t>(readTotal - m_Writer.base)) + m_Writer.size;
    return static_cast<uint32_t>(std::clamp<int64_t>(available, 0, m_Writer.size));
}

uint32_t ThreadedStreamBuffer::ComputeReadLimit(uint32_t writtenTotal) const
{
    int64_t available = static_cast<int32_t>(writtenTotal - m_Reader.base);
    return static_cast<uint32_t>(std::clamp<int64_t>(available, 0, m_Reader.size));
}

ThreadedStreamBuffer::BlockRange ThreadedStreamBuffer::GrowForWrite(BlockRange range)
{
    if (range.end < range.start)
    {
        ErrorString("ThreadedStreamBuffer: reservation larger than a stream can hold");
        return {kInvalidOffset, kInvalidOffset};
    }
    uint64_t newSize = std::max<uint64_t>(static_cast<uint64_t>(m_Writer.size) * 2, range.end);
    newSize = std::max<uint64_t>(newSize, 4096);
    newSize = std::min<uint64_t>(newSize, 0x80000000u);
    if (range.end > newSize)
    {
        ErrorString("ThreadedStreamBuffer: reservation larger than a stream can hold");
        return {kInvalidOffset, kInvalidOffset};
    }
    m_Buffer = static_cast<char*>(KELVO_REALLOC_ALIGNED(m_Label, m_Buffer, newSize, 64));
    m_Reader.buffer = m_Writer.buffer = m_Buffer;
    m_Reader.size = m_Writer.size = static_cast<uint32_t>(newSize);
    m_Writer.limit = static_cast<uint32_t>(newSize);
    return range;
}

ThreadedStreamBuffer::BlockRange ThreadedStreamBuffer::HandleWriteOverflow(BlockRange range)
{
    if (m_Mode == kModeGrowable)
        return GrowForWrite(range);
    if (m_Mode != kModeThreaded)
    {
        ErrorString("ThreadedStreamBuffer: cannot write to a read-only stream");
        return {kInvalidOffset, kInvalidOffset};
    }

    const uint32_t size = m_Writer.size;
    // More than the whole ring could never be granted: the writer would wait forever.
    if (range.end < range.start || range.end - range.start > size)
    {
        ErrorString("ThreadedStreamBuffer: reservation larger than the ring buffer");
        return {kInvalidOffset, kInvalidOffset};
    }

    // Reservations never straddle the end: move to the start of the next pass.
    if (range.end > size)
    {
        range.end -= range.start;
        range.start = 0;
        m_Writer.position = 0;
        m_Writer.base += size;
    }

    uint32_t readTotal = m_ReadTotal.value.load(std::memory_order_acquire);
    m_Writer.limit = ComputeWriteLimit(readTotal);
    if (range.end <= m_Writer.limit)
        return range;

    for (uint32_t i = 0; i < kSpinIterations; ++i)
    {
        readTotal = m_ReadTotal.value.load(std::memory_order_acquire);
        m_Writer.limit = ComputeWriteLimit(readTotal);
        if (range.end <= m_Writer.limit)
            return range;
    }

    while (range.end > m_Writer.limit)
    {
        m_Reader.otherWaiting.store(1, std::memory_order_seq_cst);
        // The reader may have released space after our last look but before it could
        // see the flag: then nobody would wake us, so wake ourselves.
        if (m_ReadTotal.value.load(std::memory_order_seq_cst) != readTotal)
        {
            int32_t expected = 1;
            if (m_Reader.otherWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
                m_WriterSemaphore->Signal();
        }
        WakeReaderIfWaiting();
        if (m_WriterWaitHook != nullptr)
            m_WriterWaitHook(true);
        m_WriterSemaphore->WaitForSignal();
        if (m_WriterWaitHook != nullptr)
            m_WriterWaitHook(false);
        readTotal = m_ReadTotal.value.load(std::memory_order_acquire);
        m_Writer.limit = ComputeWriteLimit(readTotal);
    }
    return range;
}

ThreadedStreamBuffer::BlockRange ThreadedStreamBuffer::HandleReadOverflow(BlockRange range)
{
    if (m_Mode != kModeThreaded)
    {
        // One thread: what has not been written will never come.
        m_Reader.limit = ComputeReadLimit(m_WrittenTotal.value.load(std::memory_order_acquire));
        if (range.end >= range.start && range.end <= m_Reader.limit)
            return range;
        ErrorString("ThreadedStreamBuffer: read past the end of the stream");
        return {kInvalidOffset, kInvalidOffset};
    }

    const uint32_t size = m_Reader.size;
    if (range.end < range.start || range.end - range.start > size)
    {
        ErrorString("ThreadedStreamBuffer: reservation larger than the ring buffer");
        return {kInvalidOffset, kInvalidOffset};
    }

    if (range.end > size)
    {
        range.end -= range.start;
        range.start = 0;
        m_Reader.position = 0;
        m_Reader.base += size;
    }

    uint32_t writtenTotal = m_WrittenTotal.value.load(std::memory_order_acquire);
    m_Reader.limit = ComputeReadLimit(writtenTotal);
    if (range.end <= m_Reader.limit)
        return range;

    uint32_t iterations = 0;
    for (;;)
    {
        while (iterations < kSpinIterations)
        {
            if (SpinHook hook = m_ReaderSpinHook.load(std::memory_order_acquire))
                hook(*this);
            if (m_ReaderIdleCallback != nullptr && m_ReaderIdleCallback())
                iterations = 0;
            else
            {
                Thread::YieldProcessor();
                ++iterations;
            }
            writtenTotal = m_WrittenTotal.value.load(std::memory_order_acquire);
            m_Reader.limit = ComputeReadLimit(writtenTotal);
            if (range.end <= m_Reader.limit)
                return range;
        }

        m_Writer.otherWaiting.store(1, std::memory_order_seq_cst);
        if (m_WrittenTotal.value.load(std::memory_order_seq_cst) != writtenTotal)
        {
            int32_t expected = 1;
            if (m_Writer.otherWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
                m_ReaderSemaphore->Signal();
        }
        WakeWriterIfWaiting();
        if (m_ReaderWaitHook != nullptr)
            m_ReaderWaitHook(true);
        if (SpinHook hook = m_ReaderSpinHook.load(std::memory_order_acquire))
            hook(*this);
        m_ReaderSemaphore->WaitForSignal();
        if (SpinHook hook = m_ReaderSpinHook.load(std::memory_order_acquire))
            hook(*this);
        if (m_ReaderWaitHook != nullptr)
            m_ReaderWaitHook(false);
        writtenTotal = m_WrittenTotal.value.load(std::memory_order_acquire);
        m_Reader.limit = ComputeReadLimit(writtenTotal);
        if (range.end <= m_Reader.limit)
            return range;
        // Still short: back to spinning, which blocks again at once unless the idle
        // callback finds work.
        if (m_ReaderIdleCallback != nullptr && m_ReaderIdleCallback())
            iterations = 0;
    }
}

// ---------------------------------------------------------------------------------
// Streaming

uint32_t ThreadedStreamBuffer::StreamingChunkSize(uint32_t alignment, uint32_t chunkSize) const
{
    // A chunk above the largest reservation would never fit a small ring: both sides
    // cut it the same way, so they stay in step.
    uint32_t step = std::max(alignment, 4u);
    uint32_t chunk = std::min(chunkSize, m_MaxBlockSize);
    chunk -= chunk % step;
    return std::max(chunk, step);
}

void ThreadedStreamBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    WriteValueType<uint32_t>(size);
    const uint32_t step = std::max(alignment, 4u);
    const uint32_t chunk = StreamingChunkSize(alignment, chunkSize);
    const char* source = static_cast<const char*>(data);
    for (uint32_t offset = 0; offset < size;)
    {
        uint32_t count = std::min(chunk, size - offset);
        uint32_t padded = count + (step - count % step) % step;
        void* target = GetWriteDataPointer(padded, alignment > 4 ? alignment : 1);
        if (target == nullptr)
            return;
        std::memcpy(target, source + offset, count);
        offset += count;
        WriteSubmitData();
    }
    WriteSubmitData();
}

void ThreadedStreamBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    // The stream's own size word decides how much is consumed: reading a different
    // amount would leave the reader out of step with every record that follows (and in
    // a ring could wait for bytes that never come). The caller gets what fits; a
    // shortfall is zero-filled and reported.
    const uint32_t written = ReadValueType<uint32_t>();
    if (written != size)
        ErrorStringMsg("ThreadedStreamBuffer: streamed payload of %u bytes read as %u bytes", written, size);
    char* target = static_cast<char*>(destination);
    if (target != nullptr && written < size)
        std::memset(target + written, 0, size - written);
    const uint32_t step = std::max(alignment, 4u);
    const uint32_t chunk = StreamingChunkSize(alignment, chunkSize);
    for (uint32_t offset = 0; offset < written;)
    {
        uint32_t count = std::min(chunk, written - offset);
        uint32_t padded = count + (step - count % step) % step;
        const void* source = GetReadDataPointer(padded, alignment > 4 ? alignment : 1);
        if (source == nullptr)
            return;
        if (target != nullptr && offset < size)
            std::memcpy(target + offset, source, std::min(count, size - offset));
        offset += count;
        ReadReleaseData();
    }
    ReadReleaseData();
}
