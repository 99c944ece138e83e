#pragma once
// Block sources over files: FileCacherRead reads a file through the read manager in blocks
// of a fixed size, keeping two of them; the serialized-file reader and the object reads
// of a file go through it. ResourceImage holds a whole companion file in memory (the
// data that StreamingInfo fields point into).

#include <cstddef>
#include <cstdint>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Utilities/CoreString.h"
#include "serialize/CachedReader.h"

// Reads go through the read manager (GetAsyncReadManager), which must exist while a
// reader does: the block asked for is read at once on the caller's thread, and with
// read-ahead the next block is queued at high priority into the other buffer while the
// caller works through the first. One cursor on one thread uses a reader; the hand-over of
// a read-ahead block goes through the slot's semaphore.
class FileCacherRead : public CacheReaderBase
{
public:
    // Block size used for serialized files.
    static constexpr size_t kSerializedFileBlockSize = 7168;

    // Takes the file's length now; a missing file (or a folder) reads as empty (length 0).
    // flags are kept for the caller (1: a temporary reader of a complete-file load).
    FileCacherRead(MemLabelId label, const core::string& path, size_t blockSize, uint32_t flags, bool readAhead = true);
    // Waits for a read-ahead still in flight.
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    bool IsOpen() const { return m_Exists; }
    uint32_t GetFlags() const { return m_Flags; }

    // Logs "m_FileSize - position < size" when the range runs past the end; bytes the file
    // cannot deliver read as zeros.
    void DirectRead(void* destination, size_t position, size_t size) override;
    // Pins the buffer holding the block, reading it first when neither does; a block at or
    // past the end has no data. With both buffers pinned nothing is read: "All blocks of
    // '%s' are in use; block %u can not be read." is logged and begin == end == null.
    void LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t blockIndex) override;
    size_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_Length; }
    uint64_t GetFileLength64() const { return m_Length; }

private:
    static constexpr int kSlotCount = 2;
    static constexpr int64_t kNoBlock = -1;

    struct Slot
    {
        uint8_t* buffer; // block size bytes, label m_Label
        int64_t blockIndex; // kNoBlock when the buffer holds nothing usable
        uint64_t bytes; // of the block read into the buffer
        int32_t pinned;
        bool pending; // a read-ahead into this buffer is in flight
        AsyncReadCommand command;
        PlatformSemaphore done;
    };

    static void OnReadAheadDone(AsyncReadCommand& command, AsyncReadStatus status);
    // Reads block into slot now (nothing for a block past the end).
    void ReadBlock(Slot& slot, int64_t block);
    void QueueReadAhead(Slot& slot, int64_t block);
    // Waits for the slot's read-ahead; a failed one leaves the slot empty.
    void WaitPending(Slot& slot);
    uint64_t BlockBytes(int64_t block) const;

    MemLabelId m_Label;
    core::string m_Path;
    size_t m_BlockSize;
    uint32_t m_Flags;
    uint64_t m_Length;
    bool m_Exists;
    bool m_ReadAhead;
    Slot m_Slots[kSlotCount];
    AsyncReadCommand m_DirectCommand;
};

// A whole file in memory (label Resource), read at construction.
class ResourceImage
{
public:
    // Logs "Resource image couldn't be loaded completely" when fewer bytes arrive than
    // the file's length; what did arrive is kept (the rest reads as zeros).
    explicit ResourceImage(const core::string& path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    const core::string& GetPath() const { return m_Path; }
    // Copies [offset, offset + size) into destination; false (nothing copied) when the range
    // does not lie inside the image.
    bool Read(void* destination, uint64_t offset, uint64_t size) const;

private:
    core::string m_Path;
    uint8_t* m_Data;
    size_t m_Size;
};

// The companion images of one serialized file, by kind.
enum ResourceImageKind : int32_t
{
    kResourceImageGPU = 0, // "resG"
    kResourceImageDefault = 1, // "res"
    kResourceImageStreamed = 2, // "resS"
    kResourceImageKindCount = 3,
};

struct ResourceImageGroup
{
    ResourceImage* images[kResourceImageKindCount] = {nullptr, nullptr, nullptr};

    // Destroys the images (label Serialization, as they were made) and clears the slots.
    void DestroyAll();
};
