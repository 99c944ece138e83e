#pragma once
// Byte arrays as block streams of 256-byte blocks: MemoryCacheWriter appends to a
// dynamic_array, MemoryCacheReader reads one. Neither owns the array. This is how an
// object's state is copied into another object (WriteObjectToBuffer / ReadObjectFromBuffer).
// BlockMemoryCacheWriter keeps the stream in separate 256-byte blocks of its own that are
// reused from one write to the next (cloning copies object after object through one), and
// MemoryCacherReadBlocks reads them back.

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/CachedReader.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& buffer) : m_Buffer(buffer), m_LockCount(0) {}
    ~MemoryCacheWriter() override {}

    // Reserves exactly byteCount when the capacity is smaller, sets the size to it and
    // shrinks the storage to fit.
    bool CompleteWriting(size_t totalSize) override;
    // Grows the buffer to whole blocks up to and including this one: doubling below 1 GiB,
    // in exact 256 MiB steps above.
    void LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t blockIndex) override;
    size_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }

    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>& m_Buffer;
    int32_t m_LockCount;
};

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    // Blocks are allocated under label (16-byte aligned).
    explicit BlockMemoryCacheWriter(MemLabelId label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Records the size and leaves exactly size / 256 + 1 blocks (surplus ones freed, missing
    // ones allocated). False when memory runs out.
    bool SetSize(size_t size);
    bool CompleteWriting(size_t totalSize) override { return SetSize(totalSize); }
    // Grows the block list to blockIndex + 1 blocks when needed; an empty window when memory
    // runs out.
    void LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t blockIndex) override { --m_OpenBlocks; }
    size_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }

    size_t GetWrittenSize() const { return m_Size; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    uint8_t** GetBlocks() { return m_Blocks.data(); }
    int32_t GetOpenBlockCount() const { return m_OpenBlocks; }

private:
    bool ResizeBlocks(size_t count);

    uint64_t m_Size;
    int32_t m_OpenBlocks;
    MemLabelId m_Label;
    dynamic_array<uint8_t*> m_Blocks; // each kBlockSize bytes under m_Label
};

class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit MemoryCacheReader(const dynamic_array<uint8_t>& buffer) : m_Buffer(buffer), m_LockCount(0) {}
    ~MemoryCacheReader() override {}

    // Bytes outside the buffer read as zeros.
    void DirectRead(void* destination, size_t position, size_t size) override;
    // A block at or past the end of the buffer holds no data.
    void LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t blockIndex) override;
    size_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }
    size_t GetFileLength() const override { return m_Buffer.size(); }
    void* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Buffer.data()); }

    int32_t GetLockCount() const { return m_LockCount; }

private:
    const dynamic_array<uint8_t>& m_Buffer;
    int32_t m_LockCount;
};
