#pragma once
// Block sources over files: FileCacherRead reads a file through the file system in blocks
// of a fixed size, keeping two of them; the serialized-file reader and the object reads
// of a file go through it. ResourceImage holds a whole companion file in memory (the
// data that StreamingInfo fields point into).

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "serialize/CachedReader.h"

class FileAccessor;

class FileCacherRead : public CacheReaderBase
{
public:
    // Block size used for serialized files.
    static constexpr size_t kSerializedFileBlockSize = 7168;

    // Opens path for reading at once; a file that cannot be opened reads as empty (length
    // 0). flags are kept for the caller (1: a temporary reader of a complete-file load).
    FileCacherRead(MemLabelId label, const core::string& path, size_t blockSize, uint32_t flags);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    bool IsOpen() const { return m_File != nullptr; }
    uint32_t GetFlags() const { return m_Flags; }

    // Bytes the file cannot deliver read as zeros.
    void DirectRead(void* destination, size_t position, size_t size) override;
    // Fills one of the two block buffers (the one not pinned, least recently used first).
    // A block at or past the end, or with both buffers pinned, has no data.
    void LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t blockIndex) override;
    size_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_Length; }
    uint64_t GetFileLength64() const { return m_Length; }

private:
    struct Block
    {
        uint8_t* data;
        size_t index; // valid when size or filled
        size_t size;
        int32_t lockCount;
        uint64_t lastUse;
        bool filled;
    };
    static constexpr int kBlockCount = 2;

    MemLabelId m_Label;
    core::string m_Path;
    size_t m_BlockSize;
    uint32_t m_Flags;
    uint64_t m_Length;
    uint64_t m_UseCounter;
    FileAccessor* m_File;
    Block m_Blocks[kBlockCount];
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
