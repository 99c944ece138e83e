#pragma once
// The bytes of one in-memory file, shared by reference count between the memory file
// system's entries and the files opened on them, across threads. Three kinds:
//   SingleBlockMemoryFileData  one contiguous buffer, possibly the caller's own;
//   MultiBlocksMemoryFileData  a table of equal blocks, holes read as zeros;
//   RingBufferMemoryFileData   a bounded stream of blocks, one writer ahead of one reader.

#include <atomic>
#include <cstdint>
#include "Runtime/Threading/CappedSemaphore.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryFileData : public ThreadSharedObject<MemoryFileData>
{
public:
    explicit MemoryFileData(MemLabelId label) : ThreadSharedObject<MemoryFileData>(label) {}

    // A pointer to the whole contents (null when empty); the data's lock stays held until
    // UnlockData, so no other thread changes the bytes meanwhile. False when the kind has
    // no contiguous form.
    virtual bool LockData(void*& pointer) = 0;
    virtual void UnlockData(void* pointer) = 0;
    // Bytes copied or stored.
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t GetLength() = 0;
    // An independent copy (label File), null for kinds that can't be copied.
    virtual MemoryFileData* Clone() = 0;
};

class SingleBlockMemoryFileData final : public MemoryFileData
{
public:
    // With a buffer and a non-zero length the bytes are the caller's, not copied; with
    // takeOwnership they are freed with the label when the data dies. Without a buffer,
    // length bytes of capacity are reserved and the length stays 0.
    SingleBlockMemoryFileData(MemLabelId label, void* buffer = nullptr, uint64_t length = 0, bool takeOwnership = false);
    ~SingleBlockMemoryFileData() override;

    bool LockData(void*& pointer) override;
    void UnlockData(void* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    // A buffer that isn't owned is never replaced: writes are clipped to its capacity.
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t length) override;
    uint64_t GetLength() override;
    MemoryFileData* Clone() override;

    uint64_t GetCapacity();

private:
    // False when the storage can't be had (the data is left as it was).
    bool Grow(uint64_t capacity);

    MemLabelId m_DataLabel;
    uint8_t* m_Bytes;
    uint64_t m_Length;
    uint64_t m_Capacity;
    bool m_Owned;
    Mutex m_Mutex;
};

class MultiBlocksMemoryFileData final : public MemoryFileData
{
public:
    MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    bool LockData(void*& pointer) override;
    void UnlockData(void* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    // Blocks past the new end are freed; bytes past it in the last kept block are cleared,
    // so that growing the file again shows zeros, not the old contents.
    void SetLength(uint64_t length) override;
    uint64_t GetLength() override;
    MemoryFileData* Clone() override;

    uint64_t GetBlockSize() const { return m_BlockSize; }
    // Blocks that hold memory (holes don't).
    size_t GetAllocatedBlockCount();

private:
    bool ResizeTable(uint64_t entries);

    MemLabelId m_DataLabel;
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Length;
    Mutex m_Mutex;
};

class RingBufferMemoryFileData final : public MemoryFileData
{
public:
    static constexpr uint64_t kBlockSize = 32768;

    explicit RingBufferMemoryFileData(MemLabelId label);
    ~RingBufferMemoryFileData() override;

    bool LockData(void*& pointer) override { pointer = nullptr; return false; }
    void UnlockData(void*) override {}
    // Copies what whole filled blocks (and, once writing finished, the last partial one)
    // hold from position on. Blocking: waits for data until it arrives, writing finishes
    // or blocking is switched off; a reader never waits for data that can no longer come.
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    // Appends (the position is ignored). Blocking and bounded: waits for a free block.
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetLength(uint64_t) override {}
    // The readable end: start position plus the filled bytes.
    uint64_t GetLength() override;
    MemoryFileData* Clone() override { return nullptr; }

    void SetBlocking(bool on);
    void SetUnbounded(bool on);
    void RaiseBlockLimit(uint64_t count);
    // Recycles the filled blocks that lie wholly before position.
    void ReleaseBefore(uint64_t position);
    // Makes the partly filled write block readable and ends the stream.
    void FinishWriting();

    uint64_t GetBlocksAllocated();
    uint64_t GetBlockLimit();

private:
    uint8_t* AcquireBlock();

    MemLabelId m_DataLabel;
    uint64_t m_BlocksAllocated;
    uint64_t m_BlockLimit;
    uint64_t m_WriteOffset;
    uint8_t* m_WriteBlock;
    uint64_t m_StartPosition;
    uint64_t m_FilledBytes;
    dynamic_array<uint8_t*> m_Filled;
    Mutex m_FilledMutex;
    dynamic_array<uint8_t*> m_Free;
    Mutex m_FreeMutex;
    std::atomic<bool> m_Unbounded;
    std::atomic<bool> m_Finished;
    CappedSemaphore m_BlockFreed;
    CappedSemaphore m_DataAvailable;
    std::atomic<bool> m_Blocking;
};
