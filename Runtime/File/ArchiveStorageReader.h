#pragma once
// ArchiveStorageReader: one open archive. It turns the header into a block table and a
// node table and serves reads of the uncompressed data stream at any offset: stored
// blocks straight from the file, compressed ones through the codec objects, with decoded
// blocks kept in a cache shared by every thread that reads the archive, so that each
// block is decoded once however many readers want it.
// ArchiveReadFile: the opened-file object for one node of an archive.

#include <atomic>
#include <cstdint>
#include "Runtime/File/ArchiveStorageFormat.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/IFile.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/SharedObject.h"

class IDecompressor;
class MultiBlocksMemoryFileData;

// One decoded window of one block (for a block that isn't streamed, the whole block).
struct ArchiveBlockCacheEntry
{
    static constexpr uint32_t kNoBlock = 0xFFFFFFFF;

    uint32_t block = kNoBlock;
    uint32_t start = 0;          // uncompressed offset in the block of the first byte held
    uint8_t* data = nullptr;
    uint64_t dataLength = 0;
    uint64_t dataCapacity = 0;
    bool dataBorrowed = false;   // data is the caller's buffer (a whole-block read)
    std::atomic<int32_t> users{0};
    std::atomic<int32_t> busy{0}; // being decoded; for a streamed block, owned by one reader
    int32_t stamp = 0;
    void* streamState = nullptr;
    uint8_t* input = nullptr;    // compressed bytes read for the block
    uint64_t inputLength = 0;
    uint64_t inputCapacity = 0;
    uint64_t inputPosition = 0;
    uint64_t compressedRead = 0;
};

class ArchiveStorageReader : public ThreadSharedObject<ArchiveStorageReader>
{
public:
    // Block reads: 0 success, 1 short or incomplete, -1 decoder missing or failed, -2 the
    // file read failed.
    enum BlockResult : int32_t
    {
        kBlockOk = 0,
        kBlockShort = 1,
        kBlockDecodeFailed = -1,
        kBlockReadFailed = -2,
    };

    static constexpr uint32_t kStreamWindowSize = 65536;

    explicit ArchiveStorageReader(MemLabelId label);
    ~ArchiveStorageReader() override;

    // Opens the archive at entry, parses it (ArchiveHeaderResult) and on success leaves it
    // open with an open count of 1 for the caller to Close. On -1 with report set, logs
    // "Unable to read header from archive file: %s" (and why). On failure the file is closed.
    int32_t ReadHeader(const FileEntryData& entry, bool closeWhenIdle, bool report);

    // One more user of the file; the first opens it. False (with "Unable to open archive
    // file: %s" when reporting) when the file won't open; the count is still taken, and
    // the matching Close gives it back.
    bool Open(bool report);
    // With close-when-idle set: one user less; the last closes the file and drops the
    // block cache.
    void Close();

    // Reads the uncompressed stream. False when offset is at or past its end or a block
    // can't be read; bytesRead may be short of size at the end of the data or when the
    // file (a stream still arriving) doesn't hold the rest yet.
    bool Read(uint64_t offset, uint64_t size, void* destination, uint64_t& bytesRead);
    // The block holding offset; false at or past the end.
    bool FindBlock(uint64_t offset, uint32_t& index) const;
    // Any compressed block that is decoded as a stream (those can't be read in place).
    bool HasStreamedCompressedBlocks() const;

    const ArchiveStorageHeader& GetHeader() const { return m_Layout.header; }
    const ArchiveBlockList& GetBlocks() const { return m_Layout.blocks; }
    // Complete once IsDirectoryComplete answers true; before that ("KelvoWeb" archives
    // whose directory hasn't been read yet) empty.
    const ArchiveNodeList& GetNodes() const { return m_Layout.nodes; }
    const ArchiveNode* FindNode(const char* path) const;
    bool IsDirectoryComplete() const { return m_DirectoryComplete.load(std::memory_order_acquire); }
    uint64_t GetUncompressedStart(uint32_t block) const { return m_UncompressedStarts[block]; }
    uint64_t GetCompressedStart(uint32_t block) const { return m_CompressedStarts[block]; }
    uint64_t GetTotalUncompressedSize() const;
    uint64_t GetDataAreaPosition() const { return m_Layout.dataAreaPosition; }
    uint32_t GetLargestChunkEstimate() const { return m_LargestChunkEstimate; }
    const FileEntryData& GetArchiveEntry() const { return m_ArchiveEntry; }
    const char* GetArchivePath() const { return m_ArchiveEntry.path; }

    const core::string& GetMountName() const { return m_MountName; }
    void SetMountName(const core::string& name) { m_MountName = name; }
    const core::string& GetMountDirectory() const { return m_MountDirectory; }
    void SetMountDirectory(const core::string& directory) { m_MountDirectory = directory; }

    // For tests and statistics.
    int32_t GetOpenCount();
    bool IsFileOpen();
    size_t GetCacheEntryCount();
    uint64_t GetBlockDecodeCount() const { return m_BlockDecodes.load(); }

private:
    IDecompressor* GetDecompressor(int32_t type);
    bool ReadRaw(uint64_t compressedPosition, uint64_t size, void* destination, uint64_t& bytesRead);
    // Compressed bytes from compressedPosition on that the file holds now; the file's
    // length is asked again only when the last known one gives fewer than wanted.
    uint64_t GetAvailableRaw(uint64_t compressedPosition, uint64_t wanted);
    int32_t ReadWholeBlock(uint32_t block, void* destination, uint64_t& bytesRead);
    // Blocks first to first + count - 1, all stored or all compressed and not streamed,
    // read whole with one file read for the run.
    int32_t ReadWholeBlockRun(uint32_t first, uint32_t count, void* destination, uint64_t& bytesRead);
    uint8_t* TakeScratch(uint64_t size, uint64_t& capacity);
    void ReturnScratch(uint8_t* buffer, uint64_t capacity);
    int32_t ReadPartOfBlock(uint32_t block, uint64_t offset, uint64_t length, void* destination, uint64_t& bytesRead);
    ArchiveBlockCacheEntry* FindCachedEntry(uint32_t block, uint64_t offset);
    ArchiveBlockCacheEntry* AcquireCacheEntry(uint32_t block, int32_t& result);
    void BindEntry(ArchiveBlockCacheEntry& entry, uint32_t block);
    void ReleaseEntryBuffers(ArchiveBlockCacheEntry& entry);
    bool EnsureData(ArchiveBlockCacheEntry& entry, uint64_t size);
    bool EnsureInput(ArchiveBlockCacheEntry& entry, uint64_t size);
    int32_t DecodeBlock(ArchiveBlockCacheEntry& entry);
    int32_t DecodeWindow(ArchiveBlockCacheEntry& entry, uint64_t window);
    void DropCache();
    void CollectDirectory(uint64_t offset, const void* bytes, uint64_t size);
    void CloseFileForFailure();

    ArchiveStorageLayout m_Layout;
    dynamic_array<uint64_t> m_UncompressedStarts;
    dynamic_array<uint64_t> m_CompressedStarts;
    uint32_t m_LargestChunkEstimate;
    MultiBlocksMemoryFileData* m_DirectoryData;
    std::atomic<bool> m_DirectoryComplete;
    Mutex m_DirectoryLock;

    FileEntryData m_ArchiveEntry;
    FileAccessor m_File;
    bool m_FileOpen;
    // An entry around an IFile (no file system behind it) serves one open only: its
    // adapter goes away with the close.
    bool m_SingleUseEntry;
    bool m_EverOpened;
    bool m_CloseWhenIdle;
    int32_t m_OpenCount;
    uint64_t m_KnownFileLength;
    Mutex m_FileLock;

    // One spare buffer for the compressed bytes of whole-block reads.
    uint8_t* m_Scratch;
    uint64_t m_ScratchCapacity;
    Mutex m_ScratchLock;

    core::string m_MountName;
    core::string m_MountDirectory;

    dynamic_array<ArchiveBlockCacheEntry*> m_Cache;
    Mutex m_CacheLock;
    std::atomic<int32_t> m_UseStamp;

    IDecompressor* m_Decompressors[5];
    Mutex m_DecompressorLock;
    MemLabelId m_CacheLabel;
    std::atomic<uint64_t> m_BlockDecodes;
};

class ArchiveReadFile final : public IFile
{
public:
    // Takes one reference on the reader (and gives it back when closed).
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveReadFile() override;

    // Whether the reader is set.
    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t options) override;
    bool IsOpen() const { return m_Reader != nullptr; }
    // Closes the reader, gives back the reference.
    bool Close() override;
    // At the node size: true with 0 bytes when more data follows in the archive; past it:
    // false.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t& bytesWritten) override { bytesWritten = 0; return false; }
    bool Write(uint64_t, const void*, uint64_t& bytesWritten) override { bytesWritten = 0; return false; }
    // Origin 3 counts back from the end; a target at or past the node size fails.
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    int64_t GetPosition() override { return static_cast<int64_t>(m_Position); }
    bool SetLength(uint64_t) override { return false; }
    uint64_t GetLength() override { return m_Node != nullptr ? m_Node->size : 0; }

    ArchiveStorageReader* GetReader() const { return m_Reader; }
    const ArchiveNode* GetNode() const { return m_Node; }

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveNode* m_Node;
    uint64_t m_Position;
};
