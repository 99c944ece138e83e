#include "Runtime/File/ArchiveStorageReader.h"
#include <cfloat>
#include <cstring>
#include "Runtime/File/Compression.h"
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"

namespace ArchiveStorageReaderDetail
{
// Compressed bytes taken into an entry's input at a time.
constexpr uint64_t kMaxInputChunk = 4ull << 20;
// Compressed bytes read at once for a run of whole blocks.
constexpr uint64_t kMaxRunInput = 8ull << 20;
// A collected "KelvoWeb" directory larger than this is given up on.
constexpr uint64_t kMaxDirectoryCollection = 64ull << 20;

inline uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }

// Waits for a decoding thread: a few yields, then short sleeps.
void WaitWhileBusy(std::atomic<int32_t>& busy)
{
    for (int spin = 0; busy.load(std::memory_order_acquire) != 0; ++spin)
    {
        if (spin < 64)
            Thread::YieldProcessor();
        else
            Thread::Sleep(0.001);
    }
}

bool TryTakeBusy(std::atomic<int32_t>& busy)
{
    int32_t expected = 0;
    return busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

// M / R of the chunk estimate, saturated instead of overflowing.
uint32_t ToChunkEstimate(float value)
{
    if (!(value >= 0.0f))
        return 0;
    if (value >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}
}

ArchiveStorageReader::ArchiveStorageReader(MemLabelId label)
    : ThreadSharedObject<ArchiveStorageReader>(label)
    , m_Layout(label)
    , m_UncompressedStarts(label)
    , m_CompressedStarts(label)
    , m_LargestChunkEstimate(0)
    , m_DirectoryData(nullptr)
    , m_DirectoryComplete(false)
    , m_FileOpen(false)
    , m_SingleUseEntry(false)
    , m_EverOpened(false)
    , m_CloseWhenIdle(true)
    , m_OpenCount(0)
    , m_KnownFileLength(0)
    , m_Scratch(nullptr)
    , m_ScratchCapacity(0)
    , m_MountName(label)
    , m_MountDirectory(label)
    , m_Cache(label)
    , m_UseStamp(0)
    , m_CacheLabel(label)
    , m_BlockDecodes(0)
{
    for (IDecompressor*& decompressor : m_Decompressors)
        decompressor = nullptr;
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_DirectoryData != nullptr)
        m_DirectoryData->Release();
    DropCache();
    for (IDecompressor*& decompressor : m_Decompressors)
        DestroyDecompressor(decompressor, GetMemoryLabel());
    if (m_Scratch != nullptr)
        KELVO_FREE(m_CacheLabel, m_Scratch);
    if (m_FileOpen)
        m_File.Close();
}

// --- header and file ---------------------------------------------------------------------------

void ArchiveStorageReader::CloseFileForFailure()
{
    Mutex::AutoLock lock(m_FileLock);
    if (m_FileOpen)
        m_File.Close();
    m_FileOpen = false;
    m_OpenCount = 0;
}

int32_t ArchiveStorageReader::ReadHeader(const FileEntryData& entry, bool closeWhenIdle, bool report)
{
    m_ArchiveEntry = entry;
    m_ArchiveEntry.fileData = nullptr;
    m_SingleUseEntry = entry.fileSystem == nullptr;
    m_EverOpened = false;
    m_CloseWhenIdle = closeWhenIdle;
    core::string problem(kMemTempAlloc);
    int32_t result;
    ArchiveStorageLayout layout(GetMemoryLabel());
    if (!Open(false))
    {
        result = kArchiveHeaderUnsupported;
        problem = "the file does not open";
    }
    else
        result = ParseArchiveStorage(m_File, layout, &problem);
    if (result != kArchiveHeaderOk)
    {
        if (result == kArchiveHeaderUnsupported && report)
        {
            ErrorStringMsg("Unable to read header from archive file: %s", m_ArchiveEntry.path);
            if (!problem.empty())
                LogStringMsg("Archive file %s is unsupported or damaged: %s.", m_ArchiveEntry.path, problem.c_str());
        }
        CloseFileForFailure();
        return result;
    }

    m_Layout.header = layout.header;
    std::memcpy(m_Layout.contentHash, layout.contentHash, sizeof(layout.contentHash));
    m_Layout.blocks.swap(layout.blocks);
    m_Layout.nodes.swap(layout.nodes);
    m_Layout.headerSize = layout.headerSize;
    m_Layout.dataAreaPosition = layout.dataAreaPosition;
    m_Layout.lzmaSizeSkip = layout.lzmaSizeSkip;
    m_Layout.directoryComplete = layout.directoryComplete;

    const size_t count = m_Layout.blocks.size();
    m_UncompressedStarts.resize_initialized(count + 1, 0);
    m_CompressedStarts.resize_initialized(count + 1, 0);
    if (m_UncompressedStarts.size() != count + 1 || m_CompressedStarts.size() != count + 1)
    {
        CloseFileForFailure();
        return kArchiveHeaderUnsupported;
    }
    uint64_t chunk = 65536;
    float ratio = FLT_MAX;
    for (size_t i = 0; i < count; ++i)
    {
        const ArchiveBlock& block = m_Layout.blocks[i];
        m_UncompressedStarts[i + 1] = m_UncompressedStarts[i] + block.uncompressedSize;
        m_CompressedStarts[i + 1] = m_CompressedStarts[i] + block.compressedSize;
        if (!block.IsStreamed() && block.compressedSize > chunk)
            chunk = block.compressedSize;
        if (block.uncompressedSize != 0)
        {
            const float blockRatio = static_cast<float>(block.compressedSize) / static_cast<float>(block.uncompressedSize);
            if (blockRatio < ratio)
                ratio = blockRatio;
        }
    }
    m_LargestChunkEstimate = ratio > 0.0f ? ArchiveStorageReaderDetail::ToChunkEstimate(static_cast<float>(chunk) / ratio) : 0xFFFFFFFFu;
    m_DirectoryComplete.store(m_Layout.directoryComplete, std::memory_order_release);
    return kArchiveHeaderOk;
}

bool ArchiveStorageReader::Open(bool report)
{
    Mutex::AutoLock lock(m_FileLock);
    ++m_OpenCount;
    if (m_FileOpen)
        return true;
    // A user after a failed first open tries again rather than reading a closed file.
    if (m_SingleUseEntry && m_EverOpened)
        m_FileOpen = false;
    else
    {
        m_EverOpened = true;
        m_FileOpen = m_File.Open(m_ArchiveEntry, kFileModeRead);
        m_KnownFileLength = m_FileOpen ? m_File.GetLength() : 0;
    }
    if (!m_FileOpen)
    {
        if (m_File.WasOpened())
            m_File.Close();
        if (report)
            ErrorStringMsg("Unable to open archive file: %s", m_ArchiveEntry.path);
    }
    return m_FileOpen;
}

void ArchiveStorageReader::Close()
{
    if (!m_CloseWhenIdle)
        return;
    bool drop = false;
    {
        Mutex::AutoLock lock(m_FileLock);
        if (m_OpenCount > 0)
            --m_OpenCount;
        if (m_OpenCount == 0)
        {
            if (m_FileOpen)
                m_File.Close();
            m_FileOpen = false;
            drop = true;
        }
    }
    if (drop)
        DropCache();
}

int32_t ArchiveStorageReader::GetOpenCount()
{
    Mutex::AutoLock lock(m_FileLock);
    return m_OpenCount;
}

bool ArchiveStorageReader::IsFileOpen()
{
    Mutex::AutoLock lock(m_FileLock);
    return m_FileOpen;
}

size_t ArchiveStorageReader::GetCacheEntryCount()
{
    Mutex::AutoLock lock(m_CacheLock);
    return m_Cache.size();
}

uint64_t ArchiveStorageReader::GetTotalUncompressedSize() const
{
    return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts.back();
}

const ArchiveNode* ArchiveStorageReader::FindNode(const char* path) const
{
    if (!IsDirectoryComplete() || path == nullptr)
        return nullptr;
    for (const ArchiveNode& node : m_Layout.nodes)
    {
        if (node.path == path)
            return &node;
    }
    return nullptr;
}

bool ArchiveStorageReader::FindBlock(uint64_t offset, uint32_t& index) const
{
    const size_t count = m_Layout.blocks.size();
    if (m_UncompressedStarts.size() != count + 1 || offset >= m_UncompressedStarts[count])
        return false;
    // The first start greater than offset, minus one.
    size_t low = 0, high = count;
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (m_UncompressedStarts[middle + 1] <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    index = static_cast<uint32_t>(low);
    return true;
}

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    for (const ArchiveBlock& block : m_Layout.blocks)
    {
        if (block.GetCompressionType() != kCompressionNone && block.IsStreamed())
            return true;
    }
    return false;
}

IDecompressor* ArchiveStorageReader::GetDecompressor(int32_t type)
{
    if (type <= kCompressionNone)
        return nullptr;
    const int32_t slot = type < kCompressionTypeSlots ? type : kCompressionTypeSlots - 1;
    Mutex::AutoLock lock(m_DecompressorLock);
    if (m_Decompressors[slot] == nullptr)
        m_Decompressors[slot] = CreateDecompressor(type, GetMemoryLabel());
    // Types from 4 up share the last slot, which never holds a decoder.
    return type < kCompressionTypeSlots ? m_Decompressors[slot] : nullptr;
}

// --- raw reads ---------------------------------------------------------------------------------

bool ArchiveStorageReader::ReadRaw(uint64_t compressedPosition, uint64_t size, void* destination, uint64_t& bytesRead)
{
    bytesRead = 0;
    Mutex::AutoLock lock(m_FileLock);
    if (!m_FileOpen)
        return false;
    uint8_t* to = static_cast<uint8_t*>(destination);
    uint64_t filePosition = m_Layout.dataAreaPosition + compressedPosition;
    while (bytesRead < size)
    {
        uint64_t want = size - bytesRead;
        uint64_t at = filePosition + bytesRead;
        if (m_Layout.lzmaSizeSkip)
        {
            // The stream's bytes 0-4 are the properties; the 8-byte size field that
            // follows them in the file is not part of the stream.
            const uint64_t position = compressedPosition + bytesRead;
            if (position < 5)
                want = ArchiveStorageReaderDetail::Min(want, 5 - position);
            else
                at += 8;
        }
        uint64_t got = 0;
        if (!m_File.ReadAt(at, want, to + bytesRead, got))
            return bytesRead != 0;
        if (got == 0)
            break;
        bytesRead += got;
    }
    return true;
}

uint64_t ArchiveStorageReader::GetAvailableRaw(uint64_t compressedPosition, uint64_t wanted)
{
    uint64_t available = 0;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        uint64_t length;
        {
            Mutex::AutoLock lock(m_FileLock);
            if (!m_FileOpen)
                return 0;
            // Files only grow while they are read (a download arriving): the length seen
            // last is good until a read wants more than it holds.
            if (attempt == 1)
                m_KnownFileLength = m_File.GetLength();
            length = m_KnownFileLength;
        }
        available = 0;
        const uint64_t start = m_Layout.dataAreaPosition;
        if (length > start)
        {
            const uint64_t inFile = length - start; // file bytes from the data area on
            if (!m_Layout.lzmaSizeSkip)
                available = inFile > compressedPosition ? inFile - compressedPosition : 0;
            else if (compressedPosition < 5)
            {
                // Stream position p lies at file offset p (p < 5) or p + 8.
                if (inFile > compressedPosition)
                    available = inFile <= 13 ? ArchiveStorageReaderDetail::Min(inFile, 5) - compressedPosition : inFile - 8 - compressedPosition;
            }
            else
                available = inFile > compressedPosition + 8 ? inFile - compressedPosition - 8 : 0;
        }
        if (available >= wanted)
            break;
    }
    return available;
}

uint8_t* ArchiveStorageReader::TakeScratch(uint64_t size, uint64_t& capacity)
{
    {
        Mutex::AutoLock lock(m_ScratchLock);
        if (m_Scratch != nullptr && m_ScratchCapacity >= size)
        {
            uint8_t* buffer = m_Scratch;
            capacity = m_ScratchCapacity;
            m_Scratch = nullptr;
            m_ScratchCapacity = 0;
            return buffer;
        }
    }
    capacity = size;
    uint8_t* buffer = static_cast<uint8_t*>(KELVO_MALLOC_NULL(m_CacheLabel, size, 16));
    if (buffer == nullptr)
        ErrorStringMsg("Not enough memory to read %llu bytes from archive file: %s", static_cast<unsigned long long>(size), m_ArchiveEntry.path);
    return buffer;
}

void ArchiveStorageReader::ReturnScratch(uint8_t* buffer, uint64_t capacity)
{
    if (buffer == nullptr)
        return;
    {
        Mutex::AutoLock lock(m_ScratchLock);
        if (m_Scratch == nullptr || m_ScratchCapacity < capacity)
        {
            std::swap(buffer, m_Scratch);
            std::swap(capacity, m_ScratchCapacity);
        }
    }
    if (buffer != nullptr)
        KELVO_FREE(m_CacheLabel, buffer);
}

// --- cache entries -----------------------------------------------------------------------------

bool ArchiveStorageReader::EnsureData(ArchiveBlockCacheEntry& entry, uint64_t size)
{
    if (size <= entry.dataCapacity)
        return true;
    if (entry.dataBorrowed)
        return false;
    if (entry.data != nullptr)
        KELVO_FREE(m_CacheLabel, entry.data);
    entry.data = static_cast<uint8_t*>(KELVO_MALLOC_NULL(m_CacheLabel, size, 16));
    entry.dataCapacity = entry.data != nullptr ? size : 0;
    if (entry.data == nullptr)
        ErrorStringMsg("Not enough memory to decode a block of %llu bytes from archive file: %s", static_cast<unsigned long long>(size), m_ArchiveEntry.path);
    return entry.data != nullptr;
}

bool ArchiveStorageReader::EnsureInput(ArchiveBlockCacheEntry& entry, uint64_t size)
{
    if (size <= entry.inputCapacity)
        return true;
    if (entry.input != nullptr)
        KELVO_FREE(m_CacheLabel, entry.input);
    entry.input = static_cast<uint8_t*>(KELVO_MALLOC_NULL(m_CacheLabel, size, 16));
    entry.inputCapacity = entry.input != nullptr ? size : 0;
    if (entry.input == nullptr)
        ErrorStringMsg("Not enough memory to read a block of %llu bytes from archive file: %s", static_cast<unsigned long long>(size), m_ArchiveEntry.path);
    return entry.input != nullptr;
}

void ArchiveStorageReader::ReleaseEntryBuffers(ArchiveBlockCacheEntry& entry)
{
    if (entry.streamState != nullptr && entry.block != ArchiveBlockCacheEntry::kNoBlock)
    {
        if (IDecompressor* decompressor = GetDecompressor(m_Layout.blocks[entry.block].GetCompressionType()))
            decompressor->DestroyStream(entry.streamState);
    }
    entry.streamState = nullptr;
    if (entry.data != nullptr && !entry.dataBorrowed)
        KELVO_FREE(m_CacheLabel, entry.data);
    entry.data = nullptr;
    entry.dataCapacity = 0;
    if (entry.input != nullptr)
        KELVO_FREE(m_CacheLabel, entry.input);
    entry.input = nullptr;
    entry.inputCapacity = 0;
}

void ArchiveStorageReader::BindEntry(ArchiveBlockCacheEntry& entry, uint32_t block)
{
    const ArchiveBlock* newBlock = block != ArchiveBlockCacheEntry::kNoBlock ? &m_Layout.blocks[block] : nullptr;
    if (entry.streamState != nullptr && entry.block != ArchiveBlockCacheEntry::kNoBlock)
    {
        const ArchiveBlock& oldBlock = m_Layout.blocks[entry.block];
        if (newBlock == nullptr || !newBlock->IsStreamed() || newBlock->GetCompressionType() != oldBlock.GetCompressionType())
        {
            if (IDecompressor* decompressor = GetDecompressor(oldBlock.GetCompressionType()))
                decompressor->DestroyStream(entry.streamState);
            entry.streamState = nullptr;
        }
    }
    entry.block = block;
    entry.start = 0;
    entry.dataLength = 0;
    if (newBlock != nullptr && newBlock->IsStreamed() && newBlock->GetCompressionType() != kCompressionNone)
    {
        if (IDecompressor* decompressor = GetDecompressor(newBlock->GetCompressionType()))
        {
            if (decompressor->CreateStream(entry.streamState))
                decompressor->SetStreamOutputLimit(entry.streamState, newBlock->uncompressedSize);
        }
    }
    entry.inputLength = 0;
    entry.inputPosition = 0;
    entry.compressedRead = 0;
    entry.stamp = ++m_UseStamp;
}

ArchiveBlockCacheEntry* ArchiveStorageReader::FindCachedEntry(uint32_t block, uint64_t offset)
{
    using namespace ArchiveStorageReaderDetail;
    const bool streamed = m_Layout.blocks[block].IsStreamed();
    m_CacheLock.Lock();
    for (ArchiveBlockCacheEntry* entry : m_Cache)
    {
        if (entry->block != block)
            continue;
        if (!streamed)
        {
            entry->users.fetch_add(1, std::memory_order_acq_rel);
            m_CacheLock.Unlock();
            // Another reader may be decoding it: wait, then use what it decoded.
            WaitWhileBusy(entry->busy);
            m_CacheLock.Lock();
            if (entry->block != block)
            {
                entry->users.fetch_sub(1, std::memory_order_acq_rel);
                m_CacheLock.Unlock();
                return nullptr;
            }
            entry->stamp = ++m_UseStamp;
            m_CacheLock.Unlock();
            return entry;
        }
        if (TryTakeBusy(entry->busy))
        {
            if (entry->start <= offset && offset <= entry->start + entry->dataLength)
            {
                entry->users.fetch_add(1, std::memory_order_acq_rel);
                entry->stamp = ++m_UseStamp;
                m_CacheLock.Unlock();
                return entry;
            }
            entry->busy.store(0, std::memory_order_release);
        }
    }
    m_CacheLock.Unlock();
    return nullptr;
}

ArchiveBlockCacheEntry* ArchiveStorageReader::AcquireCacheEntry(uint32_t block, int32_t& result)
{
    using namespace ArchiveStorageReaderDetail;
    const bool streamed = m_Layout.blocks[block].IsStreamed();
    ArchiveBlockCacheEntry* chosen = nullptr;
    for (;;)
    {
        Mutex::AutoLock lock(m_CacheLock);
        // Another reader may have claimed the block since this one looked: the look and
        // the claim happen under one lock, so a block is decoded by one reader only.
        ArchiveBlockCacheEntry* holding = nullptr;
        if (!streamed)
        {
            for (ArchiveBlockCacheEntry* entry : m_Cache)
            {
                if (entry->block == block)
                {
                    holding = entry;
                    break;
                }
            }
        }
        if (holding != nullptr)
        {
            holding->users.fetch_add(1, std::memory_order_acq_rel);
            m_CacheLock.Unlock();
            WaitWhileBusy(holding->busy);
            m_CacheLock.Lock();
            if (holding->block == block)
            {
                holding->stamp = ++m_UseStamp;
                result = kBlockOk;
                return holding;
            }
            // Its decode failed: try again (and meet the failure first hand).
            holding->users.fetch_sub(1, std::memory_order_acq_rel);
            continue;
        }
        // The idle entry used least recently.
        for (ArchiveBlockCacheEntry* entry : m_Cache)
        {
            if (entry->users.load(std::memory_order_acquire) != 0 || !TryTakeBusy(entry->busy))
                continue;
            if (chosen == nullptr || entry->stamp < chosen->stamp)
            {
                if (chosen != nullptr)
                    chosen->busy.store(0, std::memory_order_release);
                chosen = entry;
            }
            else
                entry->busy.store(0, std::memory_order_release);
        }
        if (chosen == nullptr)
        {
            chosen = KELVO_NEW(ArchiveBlockCacheEntry, m_CacheLabel)();
            chosen->busy.store(1, std::memory_order_release);
            m_Cache.push_back(chosen);
        }
        BindEntry(*chosen, block);
        chosen->users.store(1, std::memory_order_release);
        break;
    }
    result = streamed ? DecodeWindow(*chosen, kStreamWindowSize) : DecodeBlock(*chosen);
    if (result == kBlockOk || (result == kBlockShort && streamed))
    {
        // Readers waiting for this block may copy now; a streamed entry stays with its owner.
        if (!streamed)
            chosen->busy.store(0, std::memory_order_release);
        return chosen;
    }
    // Unbound, so that the next reader tries again.
    Mutex::AutoLock lock(m_CacheLock);
    BindEntry(*chosen, ArchiveBlockCacheEntry::kNoBlock);
    chosen->users.fetch_sub(1, std::memory_order_acq_rel);
    chosen->busy.store(0, std::memory_order_release);
    return nullptr;
}

void ArchiveStorageReader::DropCache()
{
    Mutex::AutoLock lock(m_CacheLock);
    for (ArchiveBlockCacheEntry*& entry : m_Cache)
    {
        ReleaseEntryBuffers(*entry);
        KELVO_DELETE(entry, m_CacheLabel);
    }
    m_Cache.clear_dealloc();
}

// --- decoding ----------------------------------------------------------------------------------

int32_t ArchiveStorageReader::DecodeBlock(ArchiveBlockCacheEntry& entry)
{
    const ArchiveBlock& block = m_Layout.blocks[entry.block];
    const int32_t type = block.GetCompressionType();
    IDecompressor* decompressor = GetDecompressor(type);
    if (type != kCompressionNone && decompressor == nullptr)
        return kBlockDecodeFailed;
    const uint64_t start = m_CompressedStarts[entry.block];
    entry.start = 0;
    entry.dataLength = 0;
    const bool raw = type == kCompressionNone || block.compressedSize == block.uncompressedSize;
    // Nothing is allocated for a block whose bytes the file doesn't hold (yet).
    const uint64_t needed = raw ? block.uncompressedSize : block.compressedSize;
    if (GetAvailableRaw(start, needed) < needed)
        return kBlockShort;
    if (!EnsureData(entry, block.uncompressedSize))
        return kBlockDecodeFailed;
    uint64_t got = 0;
    if (raw)
    {
        // Taken as stored whatever the type says.
        if (!ReadRaw(start, block.uncompressedSize, entry.data, got))
            return kBlockReadFailed;
        if (got != block.uncompressedSize)
            return kBlockShort;
        entry.dataLength = got;
        return kBlockOk;
    }
    if (!EnsureInput(entry, block.compressedSize))
        return kBlockDecodeFailed;
    if (!ReadRaw(start, block.compressedSize, entry.input, got))
        return kBlockReadFailed;
    if (got != block.compressedSize)
        return kBlockShort;
    size_t sourceSize = block.compressedSize;
    size_t produced = block.uncompressedSize;
    if (!decompressor->DecompressMemory(entry.input, sourceSize, entry.data, produced) || produced != block.uncompressedSize)
        return kBlockDecodeFailed;
    m_BlockDecodes.fetch_add(1, std::memory_order_relaxed);
    entry.dataLength = produced;
    return kBlockOk;
}

int32_t ArchiveStorageReader::DecodeWindow(ArchiveBlockCacheEntry& entry, uint64_t window)
{
    using ArchiveStorageReaderDetail::Min;
    const ArchiveBlock& block = m_Layout.blocks[entry.block];
    const int32_t type = block.GetCompressionType();
    IDecompressor* decompressor = nullptr;
    if (type != kCompressionNone)
    {
        decompressor = GetDecompressor(type);
        if (decompressor == nullptr)
            return kBlockDecodeFailed;
    }
    entry.start = static_cast<uint32_t>(entry.start + entry.dataLength);
    entry.dataLength = 0;
    const uint64_t windowLength = Min(window, block.uncompressedSize - entry.start);
    if (!EnsureData(entry, windowLength))
        return kBlockDecodeFailed;
    const uint64_t compressedStart = m_CompressedStarts[entry.block];
    const bool reachesEnd = entry.start + windowLength == block.uncompressedSize;
    uint64_t produced = 0;
    int32_t result = kBlockOk;
    while (produced < windowLength)
    {
        if (entry.inputPosition == entry.inputLength)
        {
            uint64_t toRead = Min(Min(window, block.compressedSize - entry.compressedRead), ArchiveStorageReaderDetail::kMaxInputChunk);
            if (toRead > 0)
                toRead = Min(toRead, GetAvailableRaw(compressedStart + entry.compressedRead, toRead));
            if (toRead > 0)
            {
                if (!EnsureInput(entry, toRead))
                {
                    result = kBlockDecodeFailed;
                    break;
                }
                uint64_t got = 0;
                if (!ReadRaw(compressedStart + entry.compressedRead, toRead, entry.input, got))
                {
                    result = kBlockReadFailed;
                    break;
                }
                entry.inputLength = got;
                entry.inputPosition = 0;
                entry.compressedRead += got;
            }
        }
        const uint64_t unconsumed = entry.inputLength - entry.inputPosition;
        const bool final = entry.compressedRead == block.compressedSize && reachesEnd;
        if (unconsumed == 0 && !(decompressor != nullptr && final))
        {
            result = kBlockShort;
            break;
        }
        if (decompressor == nullptr)
        {
            const uint64_t n = Min(unconsumed, windowLength - produced);
            std::memcpy(entry.data + produced, entry.input + entry.inputPosition, n);
            entry.inputPosition += n;
            produced += n;
            continue;
        }
        size_t inSize = static_cast<size_t>(unconsumed);
        size_t outSize = static_cast<size_t>(windowLength - produced);
        if (!decompressor->DecompressStream(entry.streamState, entry.input + entry.inputPosition, inSize, entry.data + produced, outSize, final))
        {
            result = kBlockDecodeFailed;
            break;
        }
        entry.inputPosition += inSize;
        produced += outSize;
        if (inSize == 0 && outSize == 0)
        {
            // Nothing moved: a flush without input that had nothing left to give.
            result = unconsumed == 0 ? kBlockShort : kBlockDecodeFailed;
            break;
        }
    }
    entry.dataLength = produced;
    if (result == kBlockOk && windowLength == 0)
        result = kBlockShort;
    return result;
}

// --- reading -----------------------------------------------------------------------------------

int32_t ArchiveStorageReader::ReadWholeBlock(uint32_t index, void* destination, uint64_t& bytesRead)
{
    bytesRead = 0;
    const ArchiveBlock& block = m_Layout.blocks[index];
    if (block.GetCompressionType() == kCompressionNone)
    {
        uint64_t got = 0;
        if (!ReadRaw(m_CompressedStarts[index], block.uncompressedSize, destination, got))
            return kBlockReadFailed;
        bytesRead = got;
        return got == block.uncompressedSize ? kBlockOk : kBlockShort;
    }
    // Decoded straight into the caller's buffer.
    ArchiveBlockCacheEntry entry;
    entry.data = static_cast<uint8_t*>(destination);
    entry.dataCapacity = block.uncompressedSize;
    entry.dataBorrowed = true;
    BindEntry(entry, index);
    const int32_t result = block.IsStreamed() ? DecodeWindow(entry, block.uncompressedSize) : DecodeBlock(entry);
    ReleaseEntryBuffers(entry);
    if (result == kBlockOk)
        bytesRead = block.uncompressedSize;
    return result;
}

int32_t ArchiveStorageReader::ReadWholeBlockRun(uint32_t first, uint32_t count, void* destination, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (count == 1)
        return ReadWholeBlock(first, destination, bytesRead);
    const uint64_t compressedStart = m_CompressedStarts[first];
    const uint64_t compressedSize = m_CompressedStarts[first + count] - compressedStart;
    const uint64_t uncompressedSize = m_UncompressedStarts[first + count] - m_UncompressedStarts[first];
    uint8_t* to = static_cast<uint8_t*>(destination);
    if (m_Layout.blocks[first].GetCompressionType() == kCompressionNone)
    {
        // Stored blocks lie back to back in the file as they do in the stream.
        uint64_t got = 0;
        if (!ReadRaw(compressedStart, uncompressedSize, to, got))
            return kBlockReadFailed;
        bytesRead = got;
        return got == uncompressedSize ? kBlockOk : kBlockShort;
    }
    if (GetAvailableRaw(compressedStart, compressedSize) < compressedSize)
    {
        // Not all there (yet): block by block, as far as the file goes.
        for (uint32_t i = first; i < first + count; ++i)
        {
            uint64_t got = 0;
            const int32_t result = ReadWholeBlock(i, to + bytesRead, got);
            bytesRead += got;
            if (result != kBlockOk)
                return result;
        }
        return kBlockOk;
    }
    uint64_t capacity = 0;
    uint8_t* input = TakeScratch(compressedSize, capacity);
    if (input == nullptr)
        return kBlockDecodeFailed;
    uint64_t got = 0;
    int32_t result = kBlockOk;
    if (!ReadRaw(compressedStart, compressedSize, input, got))
        result = kBlockReadFailed;
    else if (got != compressedSize)
        result = kBlockShort;
    for (uint32_t i = first; i < first + count && result == kBlockOk; ++i)
    {
        const ArchiveBlock& block = m_Layout.blocks[i];
        const uint8_t* from = input + (m_CompressedStarts[i] - compressedStart);
        if (block.compressedSize == block.uncompressedSize)
            std::memcpy(to + bytesRead, from, block.uncompressedSize);
        else
        {
            IDecompressor* decompressor = GetDecompressor(block.GetCompressionType());
            size_t sourceSize = block.compressedSize;
            size_t produced = block.uncompressedSize;
            if (decompressor == nullptr || !decompressor->DecompressMemory(from, sourceSize, to + bytesRead, produced) || produced != block.uncompressedSize)
            {
                result = kBlockDecodeFailed;
                break;
            }
            m_BlockDecodes.fetch_add(1, std::memory_order_relaxed);
        }
        bytesRead += block.uncompressedSize;
    }
    ReturnScratch(input, capacity);
    return result;
}

int32_t ArchiveStorageReader::ReadPartOfBlock(uint32_t index, uint64_t offset, uint64_t length, void* destination, uint64_t& bytesRead)
{
    bytesRead = 0;
    const ArchiveBlock& block = m_Layout.blocks[index];
    if (block.GetCompressionType() == kCompressionNone)
    {
        uint64_t got = 0;
        if (!ReadRaw(m_CompressedStarts[index] + offset, length, destination, got))
            return kBlockReadFailed;
        bytesRead = got;
        return got == length ? kBlockOk : kBlockShort;
    }
    ArchiveBlockCacheEntry* entry = FindCachedEntry(index, offset);
    if (entry == nullptr)
    {
        int32_t result = kBlockOk;
        entry = AcquireCacheEntry(index, result);
        if (entry == nullptr)
            return result < 0 ? result : kBlockShort;
    }
    const bool streamed = block.IsStreamed();
    uint8_t* to = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    int32_t result = kBlockOk;
    while (copied < length)
    {
        const uint64_t wanted = offset + copied;
        if (wanted >= entry->start && wanted < entry->start + entry->dataLength)
        {
            const uint64_t n = ArchiveStorageReaderDetail::Min(length - copied, entry->start + entry->dataLength - wanted);
            std::memcpy(to + copied, entry->data + (wanted - entry->start), n);
            copied += n;
            continue;
        }
        if (!streamed || wanted < entry->start)
        {
            result = kBlockShort;
            break;
        }
        const int32_t decoded = DecodeWindow(*entry, kStreamWindowSize);
        if (decoded != kBlockOk)
        {
            if (decoded < 0)
                result = decoded;
            else
                result = kBlockShort;
            // A failed stream can't continue: the next reader starts it again.
            if (decoded < 0)
            {
                Mutex::AutoLock lock(m_CacheLock);
                BindEntry(*entry, ArchiveBlockCacheEntry::kNoBlock);
            }
            // What was decoded before the failure is still handed out below.
            if (decoded > 0 && wanted >= entry->start && wanted < entry->start + entry->dataLength)
                continue;
            break;
        }
    }
    entry->users.fetch_sub(1, std::memory_order_acq_rel);
    if (streamed)
        entry->busy.store(0, std::memory_order_release);
    bytesRead = copied;
    return result < 0 ? result : (copied == length ? kBlockOk : kBlockShort);
}

bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* destination, uint64_t& bytesRead)
{
    bytesRead = 0;
    uint32_t index;
    if (m_UncompressedStarts.empty() || !FindBlock(offset, index))
        return false;
    uint8_t* to = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    const size_t count = m_Layout.blocks.size();
    for (size_t i = index; i < count && done < size; ++i)
    {
        const ArchiveBlock& block = m_Layout.blocks[i];
        const uint64_t inBlock = i == index ? offset - m_UncompressedStarts[i] : 0;
        if (block.uncompressedSize == 0)
            continue;
        const uint64_t chunk = ArchiveStorageReaderDetail::Min(size - done, block.uncompressedSize - inBlock);
        uint64_t got = 0;
        int32_t result;
        if (inBlock == 0 && chunk == block.uncompressedSize)
        {
            // Whole blocks of one kind that follow each other are read with one file read.
            const bool stored = block.GetCompressionType() == kCompressionNone;
            size_t last = i;
            uint64_t runBytes = block.uncompressedSize;
            uint64_t runCompressed = block.compressedSize;
            if (stored || !block.IsStreamed())
            {
                while (last + 1 < count)
                {
                    const ArchiveBlock& next = m_Layout.blocks[last + 1];
                    const bool nextStored = next.GetCompressionType() == kCompressionNone;
                    if (nextStored != stored || (!stored && (next.IsStreamed() || next.GetCompressionType() >= kCompressionTypeSlots - 1)) ||
                        next.uncompressedSize == 0 || next.uncompressedSize > size - done - runBytes ||
                        (!stored && runCompressed + next.compressedSize > ArchiveStorageReaderDetail::kMaxRunInput))
                        break;
                    runBytes += next.uncompressedSize;
                    runCompressed += next.compressedSize;
                    ++last;
                }
            }
            result = ReadWholeBlockRun(static_cast<uint32_t>(i), static_cast<uint32_t>(last - i + 1), to + done, got);
            if (result < 0)
            {
                bytesRead = done + got;
                return false;
            }
            done += got;
            if (got < runBytes)
                break;
            i = last;
            continue;
        }
        result = ReadPartOfBlock(static_cast<uint32_t>(i), inBlock, chunk, to + done, got);
        if (result < 0)
        {
            bytesRead = done;
            return false;
        }
        done += got;
        // A short block ends the read: bytes of the next block must not follow a gap.
        if (got < chunk)
            break;
    }
    if (done != 0 && !IsDirectoryComplete())
        CollectDirectory(offset, destination, done);
    bytesRead = done;
    return true;
}

void ArchiveStorageReader::CollectDirectory(uint64_t offset, const void* bytes, uint64_t size)
{
    Mutex::AutoLock lock(m_DirectoryLock);
    if (IsDirectoryComplete())
        return;
    const uint64_t total = GetTotalUncompressedSize();
    ArchiveNodeList nodes(GetMemoryLabel());
    if (offset == 0 && m_DirectoryData == nullptr)
    {
        // Most directories arrive whole with the first read.
        const ArchiveDirectoryResult parsed = ParseLegacyArchiveDirectory(static_cast<const uint8_t*>(bytes), size, total, nodes);
        if (parsed == kArchiveDirectoryParsed)
        {
            m_Layout.nodes.swap(nodes);
            m_DirectoryComplete.store(true, std::memory_order_release);
            return;
        }
        if (parsed == kArchiveDirectoryDamaged)
        {
            ErrorStringMsg("The directory of archive file %s is damaged.", m_ArchiveEntry.path);
            m_DirectoryComplete.store(true, std::memory_order_release);
            return;
        }
    }
    if (m_DirectoryData == nullptr)
        m_DirectoryData = KELVO_NEW(MultiBlocksMemoryFileData, GetMemoryLabel())(GetMemoryLabel(), 8192);
    // Only bytes that continue the collection without a gap are added: a gap would read
    // as zeros, which parse as a directory of nothing.
    const uint64_t collected = m_DirectoryData->GetLength();
    if (offset > collected || offset + size <= collected)
        return;
    const uint64_t skip = collected - offset;
    if (collected + (size - skip) > ArchiveStorageReaderDetail::kMaxDirectoryCollection)
    {
        ErrorStringMsg("The directory of archive file %s is too large.", m_ArchiveEntry.path);
        m_DirectoryData->Release();
        m_DirectoryData = nullptr;
        m_DirectoryComplete.store(true, std::memory_order_release);
        return;
    }
    m_DirectoryData->Write(collected, size - skip, static_cast<const uint8_t*>(bytes) + skip);
    void* contents = nullptr;
    m_DirectoryData->LockData(contents);
    const ArchiveDirectoryResult parsed = contents != nullptr
        ? ParseLegacyArchiveDirectory(static_cast<const uint8_t*>(contents), m_DirectoryData->GetLength(), total, nodes)
        : kArchiveDirectoryNeedsMore;
    m_DirectoryData->UnlockData(contents);
    if (parsed == kArchiveDirectoryNeedsMore)
        return;
    if (parsed == kArchiveDirectoryParsed)
        m_Layout.nodes.swap(nodes);
    else
        ErrorStringMsg("The directory of archive file %s is damaged.", m_ArchiveEntry.path);
    m_DirectoryData->Release();
    m_DirectoryData = nullptr;
    m_DirectoryComplete.store(true, std::memory_order_release);
}

// --- ArchiveReadFile ---------------------------------------------------------------------------

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    if (m_Reader != nullptr)
        m_Reader->Retain();
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

bool ArchiveReadFile::Open(FileEntryData&, FileOpenMode, uint32_t)
{
    return m_Reader != nullptr && m_Node != nullptr;
}

bool ArchiveReadFile::Close()
{
    if (m_Reader != nullptr)
    {
        m_Reader->Close();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (m_Reader == nullptr || m_Node == nullptr || position > m_Node->size)
        return false;
    const uint64_t n = size < m_Node->size - position ? size : m_Node->size - position;
    const bool ok = m_Reader->Read(m_Node->offset + position, n, buffer, bytesRead);
    m_Position = position + (ok ? bytesRead : 0);
    return ok;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool ArchiveReadFile::Seek(int64_t offset, FileSeekOrigin origin)
{
    if (m_Node == nullptr)
        return false;
    uint64_t target;
    switch (origin)
    {
        case kFileSeekBegin: target = static_cast<uint64_t>(offset); break;
        case kFileSeekCurrent: target = m_Position + static_cast<uint64_t>(offset); break;
        case kFileSeekEnd: target = m_Node->size - static_cast<uint64_t>(offset); break;
        default: return false;
    }
    if (target >= m_Node->size)
        return false;
    m_Position = target;
    return true;
}
