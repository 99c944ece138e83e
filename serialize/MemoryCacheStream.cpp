#include "serialize/MemoryCacheStream.h"

#include <cstring>
#include "Runtime/Memory/MemoryManager.h"

namespace MemoryCacheStreamDetail
{
constexpr size_t kOneGiB = size_t(1) << 30;
constexpr size_t kGrowthStepAboveOneGiB = size_t(1) << 28;
}

bool MemoryCacheWriter::CompleteWriting(size_t byteCount)
{
    if (m_Buffer.capacity() < byteCount && !m_Buffer.reserve(byteCount, true))
        return false;
    m_Buffer.resize_uninitialized(byteCount);
    m_Buffer.shrink_to_fit();
    return true;
}

void MemoryCacheWriter::LockCacheBlock(size_t blockIndex, uint8_t** start, uint8_t** end)
{
    using namespace MemoryCacheStreamDetail;
    size_t needed = blockIndex * kBlockSize + kBlockSize;
    bool haveRoom;
    if (m_Buffer.size() >= kOneGiB)
    {
        // Huge buffers grow in exact steps so that they do not overshoot by a factor of two.
        needed = (needed + kGrowthStepAboveOneGiB - 1) / kGrowthStepAboveOneGiB * kGrowthStepAboveOneGiB;
        haveRoom = m_Buffer.capacity() >= needed || m_Buffer.reserve(needed, true);
    }
    else
        haveRoom = m_Buffer.capacity() >= needed || m_Buffer.reserve(needed, false);
    if (!haveRoom)
    {
        *start = *end = nullptr;
        return;
    }
    m_Buffer.resize_uninitialized(needed);
    *start = m_Buffer.data() + blockIndex * kBlockSize;
    *end = *start + kBlockSize;
    ++m_LockCount;
}

void MemoryCacheWriter::UnlockCacheBlock(size_t)
{
    --m_LockCount;
}

void MemoryCacheReader::DirectRead(void* destination, size_t position, size_t byteCount)
{
    const size_t size = m_Buffer.size();
    size_t available = position < size ? size - position : 0;
    if (available > byteCount)
        available = byteCount;
    if (available > 0)
        std::memcpy(destination, m_Buffer.data() + position, available);
    if (available < byteCount)
        std::memset(static_cast<uint8_t*>(destination) + available, 0, byteCount - available);
}

void MemoryCacheReader::LockCacheBlock(size_t blockIndex, uint8_t** start, uint8_t** end)
{
    const size_t offset = blockIndex * kBlockSize;
    const size_t size = m_Buffer.size();
    if (offset < size && blockIndex < size / kBlockSize + 1)
    {
        *start = const_cast<uint8_t*>(m_Buffer.data()) + offset;
        const size_t left = size - offset;
        *end = *start + (left < kBlockSize ? left : kBlockSize);
    }
    else
        *start = *end = nullptr;
    ++m_LockCount;
}

void MemoryCacheReader::UnlockCacheBlock(size_t)
{
    --m_LockCount;
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label)
    : m_Size(0)
    , m_OpenBlocks(0)
    , m_Label(label)
    , m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

bool BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        KELVO_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    while (m_Blocks.size() < count)
    {
        uint8_t* block = static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(m_Label, kBlockSize, 16));
        if (block == nullptr)
            return false;
        m_Blocks.push_back(block);
    }
    return true;
}

bool BlockMemoryCacheWriter::SetSize(size_t size)
{
    m_Size = size;
    return ResizeBlocks(size / kBlockSize + 1);
}

void BlockMemoryCacheWriter::LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end)
{
    if (blockIndex >= m_Blocks.size() && !ResizeBlocks(blockIndex + 1))
    {
        *begin = nullptr;
        *end = nullptr;
        return;
    }
    ++m_OpenBlocks;
    *begin = m_Blocks[blockIndex];
    *end = m_Blocks[blockIndex] + kBlockSize;
}
