#include "Runtime/File/MemoryFileData.h"
#include <cstring>
#include "Runtime/Memory/MemoryManager.h"

namespace MemoryFileDataDetail
{
// Memory files live in RAM: a position beyond 1 TB is a caller's mistake, not a file.
constexpr uint64_t kMaxMemoryFilePosition = 1ull << 40;

inline uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }
}

// --- SingleBlockMemoryFileData -----------------------------------------------------------------

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t length, bool takeOwnership)
    : MemoryFileData(label), m_DataLabel(label), m_Bytes(nullptr), m_Length(0), m_Capacity(0), m_Owned(true)
{
    if (buffer != nullptr && length != 0)
    {
        m_Bytes = static_cast<uint8_t*>(buffer);
        m_Length = length;
        m_Capacity = length;
        m_Owned = takeOwnership;
    }
    else if (length != 0)
        Grow(length);
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned && m_Bytes != nullptr)
        KELVO_FREE(m_DataLabel, m_Bytes);
}

bool SingleBlockMemoryFileData::Grow(uint64_t capacity)
{
    if (capacity <= m_Capacity && m_Owned)
        return true;
    if (capacity > MemoryFileDataDetail::kMaxMemoryFilePosition)
        return false;
    uint64_t newCapacity = capacity;
    if (m_Owned && newCapacity < m_Capacity * 2)
        newCapacity = m_Capacity * 2;
    uint8_t* bytes = static_cast<uint8_t*>(KELVO_MALLOC_NULL(m_DataLabel, newCapacity, 16));
    if (bytes == nullptr)
        return false;
    if (m_Length != 0)
        std::memcpy(bytes, m_Bytes, m_Length);
    if (m_Owned && m_Bytes != nullptr)
        KELVO_FREE(m_DataLabel, m_Bytes);
    m_Bytes = bytes;
    m_Capacity = newCapacity;
    m_Owned = true;
    return true;
}

bool SingleBlockMemoryFileData::LockData(void*& pointer)
{
    m_Mutex.Lock();
    pointer = m_Length != 0 ? m_Bytes : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(void*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    const uint64_t n = MemoryFileDataDetail::Min(size, m_Length - position);
    std::memcpy(buffer, m_Bytes + position, n);
    return n;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Owned)
    {
        if (position >= m_Capacity)
            return 0;
        size = MemoryFileDataDetail::Min(size, m_Capacity - position);
    }
    if (size == 0 || position > MemoryFileDataDetail::kMaxMemoryFilePosition || size > MemoryFileDataDetail::kMaxMemoryFilePosition)
        return 0;
    const uint64_t end = position + size;
    if (end > m_Length)
    {
        if (end > m_Capacity && !Grow(end))
            return 0;
        // Bytes skipped over read as zeros, never as what the buffer held before.
        if (position > m_Length)
            std::memset(m_Bytes + m_Length, 0, position - m_Length);
        m_Length = end;
    }
    std::memcpy(m_Bytes + position, source, size);
    return size;
}

void SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    if (length > m_Capacity && !Grow(length))
        return;
    if (length > m_Length)
        std::memset(m_Bytes + m_Length, 0, length - m_Length);
    m_Length = length;
}

uint64_t SingleBlockMemoryFileData::GetLength()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Length;
}

uint64_t SingleBlockMemoryFileData::GetCapacity()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Capacity;
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    SingleBlockMemoryFileData* copy = KELVO_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, m_Length, false);
    if (m_Length != 0)
    {
        if (copy->m_Capacity < m_Length)
        {
            copy->Release();
            return nullptr;
        }
        std::memcpy(copy->m_Bytes, m_Bytes, m_Length);
        copy->m_Length = m_Length;
    }
    return copy;
}

// --- MultiBlocksMemoryFileData -----------------------------------------------------------------

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize)
    : MemoryFileData(label), m_DataLabel(label), m_BlockSize(blockSize != 0 ? blockSize : 8192), m_Blocks(label), m_Length(0)
{
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
    {
        if (block != nullptr)
            KELVO_FREE(m_DataLabel, block);
    }
}

bool MultiBlocksMemoryFileData::ResizeTable(uint64_t entries)
{
    if (entries < m_Blocks.size())
    {
        for (size_t i = static_cast<size_t>(entries); i < m_Blocks.size(); ++i)
        {
            if (m_Blocks[i] != nullptr)
                KELVO_FREE(m_DataLabel, m_Blocks[i]);
        }
        m_Blocks.resize_uninitialized(static_cast<size_t>(entries));
        return true;
    }
    m_Blocks.resize_initialized(static_cast<size_t>(entries), nullptr);
    return m_Blocks.size() == entries;
}

bool MultiBlocksMemoryFileData::LockData(void*& pointer)
{
    m_Mutex.Lock();
    pointer = nullptr;
    if (m_Length == 0)
        return true;
    if (m_Length <= m_BlockSize)
    {
        // A hole has no memory to point at: fill it in (zeros) first.
        if (m_Blocks.empty() && !ResizeTable(1))
            return true;
        if (m_Blocks[0] == nullptr)
        {
            m_Blocks[0] = static_cast<uint8_t*>(KELVO_MALLOC_NULL(m_DataLabel, m_BlockSize, 16));
            if (m_Blocks[0] != nullptr)
                std::memset(m_Blocks[0], 0, m_BlockSize);
        }
        pointer = m_Blocks[0];
        return true;
    }
    void* copy = KELVO_MALLOC_NULL(m_DataLabel, m_Length, 16);
    if (copy != nullptr)
        Read(0, m_Length, copy);
    pointer = copy;
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(void* pointer)
{
    if (pointer != nullptr && (m_Blocks.empty() || pointer != m_Blocks[0]))
        KELVO_FREE(m_DataLabel, pointer);
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    size = MemoryFileDataDetail::Min(size, m_Length - position);
    uint8_t* to = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t index = (position + done) / m_BlockSize;
        const uint64_t offset = (position + done) % m_BlockSize;
        const uint64_t n = MemoryFileDataDetail::Min(size - done, m_BlockSize - offset);
        const uint8_t* block = index < m_Blocks.size() ? m_Blocks[static_cast<size_t>(index)] : nullptr;
        if (block != nullptr)
            std::memcpy(to + done, block + offset, n);
        else
            std::memset(to + done, 0, n);
        done += n;
    }
    return done;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0 || position > MemoryFileDataDetail::kMaxMemoryFilePosition || size > MemoryFileDataDetail::kMaxMemoryFilePosition)
        return 0;
    const uint64_t entries = (position + size) / m_BlockSize + 1;
    if (entries > m_Blocks.size() && !ResizeTable(entries))
        return 0;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        const size_t index = static_cast<size_t>((position + done) / m_BlockSize);
        const uint64_t offset = (position + done) % m_BlockSize;
        const uint64_t n = MemoryFileDataDetail::Min(size - done, m_BlockSize - offset);
        if (m_Blocks[index] == nullptr)
        {
            // Fresh blocks are cleared: what isn't written reads as zeros, like a hole.
            m_Blocks[index] = static_cast<uint8_t*>(KELVO_MALLOC_NULL(m_DataLabel, m_BlockSize, 16));
            if (m_Blocks[index] == nullptr)
                break;
            std::memset(m_Blocks[index], 0, m_BlockSize);
        }
        std::memcpy(m_Blocks[index] + offset, from + done, n);
        done += n;
    }
    if (done != 0 && position + done > m_Length)
        m_Length = position + done;
    return done;
}

void MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    if (length > MemoryFileDataDetail::kMaxMemoryFilePosition || !ResizeTable(length / m_BlockSize + 1))
        return;
    if (length < m_Length)
    {
        uint8_t* last = m_Blocks[static_cast<size_t>(length / m_BlockSize)];
        const uint64_t offset = length % m_BlockSize;
        if (last != nullptr)
            std::memset(last + offset, 0, m_BlockSize - offset);
    }
    m_Length = length;
}

uint64_t MultiBlocksMemoryFileData::GetLength()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Length;
}

size_t MultiBlocksMemoryFileData::GetAllocatedBlockCount()
{
    Mutex::AutoLock lock(m_Mutex);
    size_t count = 0;
    for (uint8_t* block : m_Blocks)
        count += block != nullptr ? 1 : 0;
    return count;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    MultiBlocksMemoryFileData* copy = KELVO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, m_BlockSize);
    if (!copy->ResizeTable(m_Blocks.size()))
    {
        copy->Release();
        return nullptr;
    }
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        uint8_t* block = static_cast<uint8_t*>(KELVO_MALLOC_NULL(kMemFile, m_BlockSize, 16));
        if (block == nullptr)
        {
            copy->Release();
            return nullptr;
        }
        std::memcpy(block, m_Blocks[i], m_BlockSize);
        copy->m_Blocks[i] = block;
    }
    copy->m_Length = m_Length;
    return copy;
}

// --- RingBufferMemoryFileData ------------------------------------------------------------------

RingBufferMemoryFileData::RingBufferMemoryFileData(MemLabelId label)
    : MemoryFileData(label)
    , m_DataLabel(label)
    , m_BlocksAllocated(0)
    , m_BlockLimit(4)
    , m_WriteOffset(0)
    , m_WriteBlock(nullptr)
    , m_StartPosition(0)
    , m_FilledBytes(0)
    , m_Filled(label)
    , m_Free(label)
    , m_Unbounded(true)
    , m_Finished(false)
    , m_BlockFreed(1)
    , m_DataAvailable(1)
    , m_Blocking(false)
{
    m_Filled.reserve(4);
    m_Free.reserve(4);
}

RingBufferMemoryFileData::~RingBufferMemoryFileData()
{
    m_BlockFreed.Signal();
    m_DataAvailable.Signal();
    if (m_WriteBlock != nullptr)
        KELVO_FREE(m_DataLabel, m_WriteBlock);
    for (uint8_t* block : m_Filled)
        KELVO_FREE(m_DataLabel, block);
    for (uint8_t* block : m_Free)
        KELVO_FREE(m_DataLabel, block);
}

uint8_t* RingBufferMemoryFileData::AcquireBlock()
{
    Mutex::AutoLock lock(m_FreeMutex);
    for (;;)
    {
        if (!m_Free.empty())
        {
            uint8_t* block = m_Free.back();
            m_Free.pop_back();
            return block;
        }
        if (m_Unbounded.load() || m_BlocksAllocated < m_BlockLimit)
        {
            uint8_t* block = static_cast<uint8_t*>(KELVO_MALLOC_NULL(m_DataLabel, kBlockSize, 16));
            if (block != nullptr)
                ++m_BlocksAllocated;
            return block;
        }
        if (!m_Blocking.load())
            return nullptr;
        m_FreeMutex.Unlock();
        m_BlockFreed.WaitForSignal();
        m_FreeMutex.Lock();
    }
}

uint64_t RingBufferMemoryFileData::Write(uint64_t, uint64_t size, const void* source)
{
    if (m_Finished.load() || size == 0)
        return 0;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint64_t stored = 0;
    while (stored < size)
    {
        if (m_WriteBlock == nullptr)
        {
            m_WriteBlock = AcquireBlock();
            m_WriteOffset = 0;
            if (m_WriteBlock == nullptr)
                break;
        }
        const uint64_t n = MemoryFileDataDetail::Min(kBlockSize - m_WriteOffset, size - stored);
        std::memcpy(m_WriteBlock + m_WriteOffset, from + stored, n);
        m_WriteOffset += n;
        stored += n;
        if (m_WriteOffset == kBlockSize)
        {
            {
                Mutex::AutoLock lock(m_FilledMutex);
                m_Filled.push_back(m_WriteBlock);
                m_FilledBytes += kBlockSize;
            }
            m_WriteBlock = nullptr;
            m_WriteOffset = 0;
            m_DataAvailable.Signal();
        }
    }
    return stored;
}

uint64_t RingBufferMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    uint8_t* to = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    while (copied < size)
    {
        bool finished;
        {
            // The copy runs under the queue's lock: the block can't be recycled under it.
            Mutex::AutoLock lock(m_FilledMutex);
            finished = m_Finished.load();
            const uint64_t at = position + copied;
            if (at < m_StartPosition)
                return copied;
            const uint64_t offset = at - m_StartPosition;
            const uint64_t index = offset / kBlockSize;
            const uint64_t available = m_FilledBytes > offset ? MemoryFileDataDetail::Min(size - copied, m_FilledBytes - offset) : 0;
            if (index < m_Filled.size() && available != 0)
            {
                const uint64_t inBlock = offset % kBlockSize;
                const uint64_t n = MemoryFileDataDetail::Min(available, kBlockSize - inBlock);
                std::memcpy(to + copied, m_Filled[static_cast<size_t>(index)] + inBlock, n);
                copied += n;
                continue;
            }
        }
        // Writing has ended (checked under the lock, so everything written is counted
        // above): nothing more will come, so waiting would never end.
        if (finished || !m_Blocking.load())
            break;
        m_DataAvailable.WaitForSignal();
    }
    return copied;
}

uint64_t RingBufferMemoryFileData::GetLength()
{
    Mutex::AutoLock lock(m_FilledMutex);
    return m_StartPosition + m_FilledBytes;
}

void RingBufferMemoryFileData::SetBlocking(bool on)
{
    m_Blocking.store(on);
    if (!on)
    {
        m_DataAvailable.Signal();
        m_BlockFreed.Signal();
    }
}

void RingBufferMemoryFileData::SetUnbounded(bool on)
{
    m_Unbounded.store(on);
}

void RingBufferMemoryFileData::RaiseBlockLimit(uint64_t count)
{
    Mutex::AutoLock lock(m_FreeMutex);
    if (count > m_BlockLimit)
        m_BlockLimit = count;
}

void RingBufferMemoryFileData::ReleaseBefore(uint64_t position)
{
    uint8_t* released[64];
    size_t releasedCount = 0;
    bool any = false;
    for (;;)
    {
        // Moved in batches so that nothing is allocated on this path.
        releasedCount = 0;
        {
            Mutex::AutoLock lock(m_FilledMutex);
            size_t take = 0;
            while (take < m_Filled.size() && take < 64 && m_StartPosition + kBlockSize <= position && m_FilledBytes >= kBlockSize)
            {
                released[take] = m_Filled[take];
                ++take;
                m_StartPosition += kBlockSize;
                m_FilledBytes -= kBlockSize;
            }
            if (take != 0)
                m_Filled.erase(m_Filled.begin(), m_Filled.begin() + take);
            releasedCount = take;
        }
        if (releasedCount == 0)
            break;
        {
            Mutex::AutoLock lock(m_FreeMutex);
            for (size_t i = 0; i < releasedCount; ++i)
                m_Free.push_back(released[i]);
        }
        any = true;
    }
    if (any)
        m_BlockFreed.Signal();
}

void RingBufferMemoryFileData::FinishWriting()
{
    {
        Mutex::AutoLock lock(m_FilledMutex);
        if (m_WriteBlock != nullptr && m_WriteOffset != 0)
        {
            m_Filled.push_back(m_WriteBlock);
            m_FilledBytes += m_WriteOffset;
            m_WriteBlock = nullptr;
        }
        m_WriteOffset = 0;
        m_Finished.store(true);
    }
    m_DataAvailable.Signal();
}

uint64_t RingBufferMemoryFileData::GetBlocksAllocated()
{
    Mutex::AutoLock lock(m_FreeMutex);
    return m_BlocksAllocated;
}

uint64_t RingBufferMemoryFileData::GetBlockLimit()
{
    Mutex::AutoLock lock(m_FreeMutex);
    return m_BlockLimit;
}
