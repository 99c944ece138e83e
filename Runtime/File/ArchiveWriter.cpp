#include "Runtime/File/ArchiveWriter.h"
#include <cstring>
#include "Runtime/File/Compression.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/CRC32.h"

namespace ArchiveWriterDetail
{
// Big-endian fields packed into a small record before it is written.
class Packer
{
public:
    void U16(uint16_t v) { Byte(v >> 8); Byte(v); }
    void U32(uint32_t v) { for (int s = 24; s >= 0; s -= 8) Byte(v >> s); }
    void U64(uint64_t v) { U32(static_cast<uint32_t>(v >> 32)); U32(static_cast<uint32_t>(v)); }
    void Bytes(const void* bytes, size_t size)
    {
        const uint8_t* from = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < size; ++i)
            Byte(from[i]);
    }
    void String(const core::string& text) { Bytes(text.c_str(), text.size() + 1); }

    const uint8_t* Data() const { return m_Bytes.data(); }
    size_t Size() const { return m_Bytes.size(); }
    void Clear() { m_Bytes.clear(); }

private:
    void Byte(uint32_t v) { m_Bytes.push_back(static_cast<uint8_t>(v)); }

    dynamic_array<uint8_t> m_Bytes{kMemTempAlloc};
};

// Frees a temporary buffer on every path out.
struct TempBuffer
{
    uint8_t* pointer;
    explicit TempBuffer(uint64_t size) : pointer(static_cast<uint8_t*>(KELVO_MALLOC_NULL(kMemTempAlloc, size, 16))) {}
    ~TempBuffer()
    {
        if (pointer != nullptr)
            KELVO_FREE(kMemTempAlloc, pointer);
    }
    TempBuffer(const TempBuffer&) = delete;
    TempBuffer& operator=(const TempBuffer&) = delete;
};

core::string StagingPath(const core::string& path)
{
    core::string staged(path);
    staged += ".tmp";
    return staged;
}
}

ArchiveWriter::ArchiveWriter(MemLabelId label)
    : m_Label(label)
    , m_Path(label)
    , m_FileOpen(false)
    , m_Blocks(label)
    , m_Nodes(label)
    , m_UncompressedTotal(0)
    , m_CompressedTotal(0)
    , m_CRC(0)
    , m_Level(5)
    , m_BlockSize(0)
    , m_Compressor(nullptr)
    , m_StreamState(nullptr)
    , m_Input(label)
    , m_Output(label)
    , m_CurrentUncompressed(0)
    , m_CurrentCompressed(0)
    , m_CurrentFlags(0)
    , m_BlockOpen(false)
{
    std::memset(m_ContentHash, 0, sizeof(m_ContentHash));
}

ArchiveWriter::~ArchiveWriter()
{
    ReleaseCompressor();
    EmptyInput();
    if (m_FileOpen)
        m_File.Close();
}

void ArchiveWriter::ReleaseCompressor()
{
    if (m_Compressor != nullptr && m_StreamState != nullptr)
        m_Compressor->DestroyStream(m_StreamState);
    m_StreamState = nullptr;
    DestroyCompressor(m_Compressor, m_Label);
    m_Compressor = nullptr;
}

void ArchiveWriter::EmptyInput()
{
    // Borrowed bytes are only let go; owned storage is kept for the next block.
    if (!m_Input.owns_data())
        m_Input.clear_dealloc();
    else
        m_Input.clear();
}

// --- opening -----------------------------------------------------------------------------------

bool ArchiveWriter::OpenForWriting(const char* path, const char* failureFormat, bool withError)
{
    if (m_FileOpen)
        m_File.Close();
    m_FileOpen = m_File.Open(path, kFileModeWrite);
    if (m_FileOpen)
        return true;
    if (withError)
        ErrorStringMsg(failureFormat, path, static_cast<int>(m_File.GetEntry().error));
    else
        ErrorStringMsg(failureFormat, path);
    if (m_File.WasOpened())
        m_File.Close();
    return false;
}

bool ArchiveWriter::ReserveHeader()
{
    const uint64_t headerSize = GetArchiveHeaderSize(m_Header);
    if (!m_File.SetLength(headerSize) || !m_File.Seek(0, kFileSeekEnd) || m_File.GetPosition() != static_cast<int64_t>(headerSize))
    {
        ErrorStringMsg("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
        return false;
    }
    return true;
}

bool ArchiveWriter::Create(const char* path, bool directoryAtStart)
{
    m_Path.assign(path != nullptr ? path : "");
    m_NodeNames.clear();
    m_Blocks.clear();
    m_Nodes.clear();
    m_UncompressedTotal = 0;
    m_CompressedTotal = 0;
    std::memset(m_ContentHash, 0, sizeof(m_ContentHash));
    m_Header = ArchiveStorageHeader();
    if (!directoryAtStart)
        m_Header.flags |= kArchiveBlockInfoAtEnd;
    m_CRC = directoryAtStart ? CRC32Begin() : 0;

    const core::string target = directoryAtStart ? ArchiveWriterDetail::StagingPath(m_Path) : m_Path;
    if (!OpenForWriting(target.c_str(), "Unable to open archive file for writing: '%s', error: %d", true))
        return false;
    return directoryAtStart || ReserveHeader();
}

// --- blocks ------------------------------------------------------------------------------------

bool ArchiveWriter::BeginBlock(bool streamed, int32_t compressionType, uint32_t level, uint32_t blockSize)
{
    if (m_BlockOpen && !EndBlock(true))
        return false;
    // AddData cuts blocks of this size: 0 would never fill one.
    if (!streamed && blockSize == 0)
    {
        ErrorStringMsg("A block size of 0 bytes was given for the archive '%s'!", m_Path.c_str());
        return false;
    }
    if (m_Compressor != nullptr)
    {
        bool reuse = m_Compressor->GetCompressionType() == compressionType;
        if (reuse && streamed)
            reuse = m_Compressor->CreateStream(m_StreamState, static_cast<int32_t>(level));
        if (!reuse)
        {
            if (m_StreamState != nullptr)
                m_Compressor->DestroyStream(m_StreamState);
            m_StreamState = nullptr;
            if (m_Compressor->GetCompressionType() != compressionType)
                ReleaseCompressor();
        }
    }
    m_Level = level;
    m_BlockSize = blockSize;
    if (compressionType != kCompressionNone && m_Compressor == nullptr)
    {
        m_Compressor = CreateCompressor(compressionType, m_Label);
        if (m_Compressor == nullptr)
            return false;
    }
    if (streamed && m_Compressor != nullptr && m_StreamState == nullptr &&
        !m_Compressor->CreateStream(m_StreamState, static_cast<int32_t>(level)))
    {
        m_StreamState = nullptr;
        return false;
    }
    m_CurrentUncompressed = 0;
    m_CurrentCompressed = 0;
    m_CurrentFlags = static_cast<uint16_t>((static_cast<uint32_t>(compressionType) & kArchiveBlockCompressionTypeMask) |
        (streamed ? static_cast<uint32_t>(kArchiveBlockStreamed) : 0u));
    m_BlockOpen = true;
    return true;
}

bool ArchiveWriter::AddData(const void* source, uint64_t length)
{
    if (!m_BlockOpen)
    {
        ErrorStringMsg("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    if (length == 0)
        return true;
    uint8_t* from = static_cast<uint8_t*>(const_cast<void*>(source));
    if (m_CurrentFlags & kArchiveBlockStreamed)
    {
        if (!m_Input.empty())
        {
            ErrorStringMsg("Compression buffer must not be used for the streamed block!");
            return false;
        }
        m_Input.assign_external(from, static_cast<size_t>(length));
        return WriteStreamData(false);
    }
    while (length > 0)
    {
        const uint64_t room = m_BlockSize - m_Input.size();
        const uint64_t piece = length < room ? length : room;
        if (m_Input.empty() && piece == m_BlockSize)
            m_Input.assign_external(from, static_cast<size_t>(piece));
        else
        {
            const size_t at = m_Input.size();
            m_Input.resize_uninitialized(at + static_cast<size_t>(piece));
            std::memcpy(m_Input.data() + at, from, static_cast<size_t>(piece));
        }
        from += piece;
        length -= piece;
        if (m_Input.size() == m_BlockSize && !WriteBlock())
            return false;
    }
    return true;
}

bool ArchiveWriter::WriteBytes(const void* bytes, uint64_t size)
{
    uint64_t written = 0;
    return size == 0 || (m_File.Write(size, bytes, written) && written == size);
}

bool ArchiveWriter::WriteBlock()
{
    if (m_Input.empty())
        return true;
    const size_t size = m_Input.size();
    if (DirectoryAtStart())
        m_CRC = CRC32Update(m_CRC, m_Input.data(), size);
    const uint8_t* bytes = m_Input.data();
    size_t written = size;
    uint16_t type = m_CurrentFlags & kArchiveBlockCompressionTypeMask;
    if (m_Compressor != nullptr)
    {
        m_Output.resize_uninitialized(size);
        size_t produced = size;
        if (m_Compressor->CompressMemory(bytes, size, m_Output.data(), produced, static_cast<int32_t>(m_Level)) && produced < size)
        {
            bytes = m_Output.data();
            written = produced;
        }
        else
            type = kCompressionNone;
    }
    if (!WriteBytes(bytes, written))
    {
        ErrorStringMsg("Failed to write compressed chunk to the archive '%s'! Error: %d", m_Path.c_str(), static_cast<int>(m_File.GetEntry().error));
        return false;
    }
    EmptyInput();
    m_UncompressedTotal += size;
    m_CompressedTotal += written;
    ArchiveBlock block;
    block.uncompressedSize = static_cast<uint32_t>(size);
    block.compressedSize = static_cast<uint32_t>(written);
    block.flags = static_cast<uint16_t>((m_CurrentFlags & ~kArchiveBlockCompressionTypeMask) | type);
    m_Blocks.push_back(block);
    m_CurrentUncompressed = 0;
    m_CurrentCompressed = 0;
    return true;
}

void ArchiveWriter::CloseStreamedBlock()
{
    if (m_CurrentUncompressed == 0 && m_CurrentCompressed == 0)
        return;
    ArchiveBlock block;
    block.uncompressedSize = static_cast<uint32_t>(m_CurrentUncompressed);
    block.compressedSize = static_cast<uint32_t>(m_CurrentCompressed);
    block.flags = m_CurrentFlags;
    m_Blocks.push_back(block);
    m_CurrentUncompressed = 0;
    m_CurrentCompressed = 0;
}

bool ArchiveWriter::WriteStreamPart(const uint8_t* bytes, uint64_t size, bool final)
{
    if (DirectoryAtStart())
        m_CRC = CRC32Update(m_CRC, bytes, static_cast<size_t>(size));
    if (m_Compressor == nullptr)
    {
        if (!WriteBytes(bytes, size))
        {
            ErrorStringMsg("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
            return false;
        }
        m_CurrentUncompressed += size;
        m_CurrentCompressed += size;
        m_UncompressedTotal += size;
        m_CompressedTotal += size;
    }
    else
    {
        m_Output.resize_uninitialized(kStreamOutputChunk);
        uint64_t left = size;
        // One more call without input flushes a final stream; it goes on while it fills
        // the whole output, so that nothing of the flush is left behind.
        bool flushing = false;
        while (left > 0 || (final && !flushing))
        {
            size_t taken = static_cast<size_t>(left);
            size_t produced = kStreamOutputChunk;
            const bool last = final && left == 0;
            if (!m_Compressor->CompressStream(m_StreamState, bytes, taken, m_Output.data(), produced, last))
            {
                ErrorStringMsg("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
                return false;
            }
            if (!WriteBytes(m_Output.data(), produced))
            {
                ErrorStringMsg("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
                return false;
            }
            bytes += taken;
            left -= taken;
            m_CurrentUncompressed += taken;
            m_UncompressedTotal += taken;
            m_CurrentCompressed += produced;
            m_CompressedTotal += produced;
            if (last)
                flushing = produced < kStreamOutputChunk;
        }
    }
    if (final)
        CloseStreamedBlock();
    return true;
}

bool ArchiveWriter::WriteStreamData(bool final)
{
    const uint8_t* bytes = m_Input.data();
    uint64_t left = m_Input.size();
    // A block record holds 32-bit sizes: data that would carry the block past them ends
    // it and goes on in a new block of the same kind.
    while (m_CurrentUncompressed + left > kMaxBlockSize)
    {
        const uint64_t fit = kMaxBlockSize - m_CurrentUncompressed;
        if (!WriteStreamPart(bytes, fit, true))
            return false;
        bytes += fit;
        left -= fit;
        if (m_Compressor != nullptr && !m_Compressor->CreateStream(m_StreamState, static_cast<int32_t>(m_Level)))
        {
            ErrorStringMsg("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
            return false;
        }
    }
    const bool ok = WriteStreamPart(bytes, left, final);
    EmptyInput();
    return ok;
}

bool ArchiveWriter::EndBlock(bool final)
{
    if (!m_BlockOpen)
    {
        ErrorStringMsg("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    const bool ok = (m_CurrentFlags & kArchiveBlockStreamed) ? WriteStreamData(final) : WriteBlock();
    if (final)
        m_BlockOpen = false;
    return ok;
}

// --- nodes -------------------------------------------------------------------------------------

bool ArchiveWriter::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    core::string name(path != nullptr ? path : "", m_Label);
    const std::pair<NameMap::iterator, bool> inserted = m_NodeNames.insert(std::make_pair(name, m_Nodes.size()));
    if (!inserted.second)
    {
        ErrorStringMsg("Node '%s' already exists in the archive", name.c_str());
        return false;
    }
    const uint64_t end = offset + size;
    if (end < offset)
    {
        m_NodeNames.erase(inserted.first);
        ErrorStringMsg("Node '%s' lies beyond the end of the data in the archive", name.c_str());
        return false;
    }
    for (const ArchiveNode& existing : m_Nodes)
    {
        if (existing.offset < end && offset < existing.offset + existing.size)
        {
            // The caller may put the node elsewhere and add it again.
            m_NodeNames.erase(inserted.first);
            ErrorStringMsg("Node '%s' overlaps with existing node '%s' in the archive", name.c_str(), existing.path.c_str());
            return false;
        }
    }
    ArchiveNode& node = m_Nodes.emplace_back();
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = name;
    return true;
}

// --- finishing ---------------------------------------------------------------------------------

bool ArchiveWriter::WriteDirectory()
{
    using ArchiveWriterDetail::Packer;
    const uint64_t sectionSize = GetArchiveBlockInfoSize(m_Blocks, m_Nodes);
    ArchiveWriterDetail::TempBuffer buffer(sectionSize);
    if (buffer.pointer == nullptr)
        return false;
    FileAccessor section;
    if (!OpenMemoryBufferAsFile(section, kMemTempAlloc, kFileModeReadWrite, buffer.pointer, sectionSize, false))
        return false;
    section.SetLength(0);
    bool ok = true;
    uint64_t written = 0;
    Packer record;
    record.Bytes(m_ContentHash, sizeof(m_ContentHash));
    record.U32(static_cast<uint32_t>(m_Blocks.size()));
    ok = section.Write(record.Size(), record.Data(), written) && written == record.Size();
    for (size_t i = 0; ok && i < m_Blocks.size(); ++i)
    {
        record.Clear();
        record.U32(m_Blocks[i].uncompressedSize);
        record.U32(m_Blocks[i].compressedSize);
        record.U16(m_Blocks[i].flags);
        ok = section.Write(record.Size(), record.Data(), written) && written == record.Size();
    }
    record.Clear();
    record.U32(static_cast<uint32_t>(m_Nodes.size()));
    ok = ok && section.Write(record.Size(), record.Data(), written) && written == record.Size();
    for (size_t i = 0; ok && i < m_Nodes.size(); ++i)
    {
        record.Clear();
        record.U64(m_Nodes[i].offset);
        record.U64(m_Nodes[i].size);
        record.U32(m_Nodes[i].flags);
        record.String(m_Nodes[i].path);
        ok = section.Write(record.Size(), record.Data(), written) && written == record.Size();
    }
    ok = ok && section.GetLength() == sectionSize;
    section.Close();
    if (!ok || !WriteBytes(buffer.pointer, sectionSize))
        return false;
    m_Header.flags = (m_Header.flags & ~0x7Fu) | kArchiveDirectoryInBlockInfo;
    m_Header.compressedBlockInfoSize = static_cast<uint32_t>(sectionSize);
    m_Header.uncompressedBlockInfoSize = static_cast<uint32_t>(sectionSize);
    m_Header.totalSize = GetArchiveHeaderSize(m_Header) + sectionSize + m_CompressedTotal;
    return true;
}

bool ArchiveWriter::WriteHeader()
{
    ArchiveWriterDetail::Packer header;
    header.String(m_Header.signature);
    header.U32(m_Header.formatVersion);
    header.String(m_Header.versionString);
    header.String(m_Header.revision);
    header.U64(m_Header.totalSize);
    header.U32(m_Header.compressedBlockInfoSize);
    header.U32(m_Header.uncompressedBlockInfoSize);
    header.U32(m_Header.flags);
    return WriteBytes(header.Data(), header.Size());
}

bool ArchiveWriter::CopyStagedData()
{
    const core::string staged = ArchiveWriterDetail::StagingPath(m_Path);
    FileAccessor source;
    if (!source.Open(staged.c_str(), kFileModeRead))
    {
        ErrorStringMsg("Unable to open temporary archive file for reading: '%s'", staged.c_str());
        return false;
    }
    ArchiveWriterDetail::TempBuffer buffer(kCopyChunk);
    uint64_t copied = 0;
    while (buffer.pointer != nullptr)
    {
        uint64_t got = 0;
        if (!source.Read(kCopyChunk, buffer.pointer, got) || got == 0 || !WriteBytes(buffer.pointer, got))
            break;
        copied += got;
    }
    if (copied != m_CompressedTotal)
    {
        ErrorStringMsg("Copying data failed when creating archive file: '%s'", m_Path.c_str());
        return false;
    }
    source.Close();
    GetFileSystem()->Delete(staged.c_str(), false);
    return true;
}

bool ArchiveWriter::Finish(uint32_t& crc)
{
    crc = 0;
    const char* path = m_Path.c_str();
    if (m_BlockOpen && !EndBlock(true))
    {
        ErrorStringMsg("Unable to process final block of to archive file: '%s'", path);
        return false;
    }
    core::string problem(kMemTempAlloc);
    if (!ValidateArchiveTables(m_Blocks, m_Nodes, &problem))
    {
        ErrorStringMsg("Unable to finish archive '%s': %s.", path, problem.c_str());
        return false;
    }
    const uint64_t headerSize = GetArchiveHeaderSize(m_Header);
    const bool directoryAtStart = DirectoryAtStart();
    if (directoryAtStart)
    {
        m_FileOpen = false;
        if (!m_File.Close())
        {
            ErrorStringMsg("Failed to close temporary archive file: '%s'", path);
            return false;
        }
        if (!OpenForWriting(path, "Unable to open final archive file for writing: %s", false) || !ReserveHeader())
            return false;
        m_CRC = CRC32End(m_CRC);
    }
    const uint64_t sectionSize = GetArchiveBlockInfoSize(m_Blocks, m_Nodes);
    if (!WriteDirectory())
    {
        ErrorStringMsg("Unable to write directory to archive file: '%s'", path);
        return false;
    }
    if (directoryAtStart && !CopyStagedData())
        return false;
    if (!m_File.Seek(0, kFileSeekBegin))
    {
        ErrorStringMsg("Unable to seek archive file: '%s'", path);
        return false;
    }
    if (!WriteHeader())
    {
        ErrorStringMsg("Unable to write header to archive file: '%s'", path);
        return false;
    }
    const uint64_t expected = headerSize + m_CompressedTotal + sectionSize;
    const uint64_t length = m_File.GetLength();
    if (length != expected)
    {
        ErrorStringMsg("Mismatching archive size: '%s'. Expected %llu, got %llu", path, static_cast<unsigned long long>(expected),
            static_cast<unsigned long long>(length));
        return false;
    }
    m_FileOpen = false;
    if (!m_File.Close())
    {
        ErrorStringMsg("Failed to close archive file: '%s'", path);
        return false;
    }
    crc = directoryAtStart ? m_CRC : 0;
    return true;
}
