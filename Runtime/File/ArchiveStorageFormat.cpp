#include "Runtime/File/ArchiveStorageFormat.h"
#include <cstring>
#include "Runtime/File/Compression.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/KelvoVersion.h"

const char* const kArchiveSignatureFS = "KelvoFS";
const char* const kArchiveSignatureWeb = "KelvoWeb";
const char* const kArchiveSignatureRaw = "KelvoRaw";
const char* const kArchiveSignatureArchive = "KelvoArchive";
const char* const kArchiveVersionString = "5.x.x";

namespace ArchiveStorageFormatDetail
{
// Sequential big-endian reads from an open file (buffered) or from bytes in memory.
// Nothing is read past the length taken at construction: for a file still arriving
// through a stream that is what has arrived so far.
class Cursor
{
public:
    Cursor(FileAccessor& file, uint64_t length)
        : m_File(&file), m_Bytes(nullptr), m_Length(length), m_Position(0), m_BufferStart(0), m_BufferSize(0)
    {
    }
    Cursor(const uint8_t* bytes, uint64_t length)
        : m_File(nullptr), m_Bytes(bytes), m_Length(length), m_Position(0), m_BufferStart(0), m_BufferSize(0)
    {
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    uint64_t Position() const { return m_Position; }
    uint64_t Length() const { return m_Length; }
    uint64_t Remaining() const { return m_Position < m_Length ? m_Length - m_Position : 0; }
    void SetPosition(uint64_t position) { m_Position = position; }

    bool Skip(uint64_t count)
    {
        if (count > Remaining())
            return false;
        m_Position += count;
        return true;
    }

    bool Read(void* out, uint64_t count)
    {
        if (count > Remaining())
            return false;
        uint8_t* to = static_cast<uint8_t*>(out);
        while (count > 0)
        {
            const uint8_t* from;
            uint64_t available;
            if (!Peek(from, available))
                return false;
            const uint64_t n = available < count ? available : count;
            std::memcpy(to, from, n);
            to += n;
            count -= n;
            m_Position += n;
        }
        return true;
    }

    bool ReadU16(uint16_t& value)
    {
        uint8_t b[2];
        if (!Read(b, 2))
            return false;
        value = static_cast<uint16_t>((b[0] << 8) | b[1]);
        return true;
    }

    bool ReadU32(uint32_t& value)
    {
        uint8_t b[4];
        if (!Read(b, 4))
            return false;
        value = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) | (static_cast<uint32_t>(b[2]) << 8) | b[3];
        return true;
    }

    bool ReadU64(uint64_t& value)
    {
        uint32_t high, low;
        if (!ReadU32(high) || !ReadU32(low))
            return false;
        value = (static_cast<uint64_t>(high) << 32) | low;
        return true;
    }

    // A string ends at its NUL or at the end of the bytes. False when it is longer than
    // kArchiveMaxStringLength (the cursor is then left anywhere). terminated tells whether
    // a NUL was found.
    bool ReadString(core::string& out, bool* terminated = nullptr)
    {
        out.clear();
        if (terminated != nullptr)
            *terminated = false;
        for (;;)
        {
            const uint8_t* from;
            uint64_t available;
            if (Remaining() == 0 || !Peek(from, available))
                return true;
            const void* nul = std::memchr(from, 0, available);
            const uint64_t n = nul != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - from) : available;
            if (out.size() + n > kArchiveMaxStringLength)
                return false;
            out.append(reinterpret_cast<const char*>(from), n);
            m_Position += n;
            if (nul != nullptr)
            {
                ++m_Position;
                if (terminated != nullptr)
                    *terminated = true;
                return true;
            }
        }
    }

private:
    // Bytes readable at the position without another file read.
    bool Peek(const uint8_t*& from, uint64_t& available)
    {
        if (m_Position >= m_Length)
            return false;
        if (m_Bytes != nullptr)
        {
            from = m_Bytes + m_Position;
            available = m_Length - m_Position;
            return true;
        }
        if (m_Position < m_BufferStart || m_Position >= m_BufferStart + m_BufferSize)
        {
            uint64_t want = m_Length - m_Position;
            if (want > sizeof(m_Buffer))
                want = sizeof(m_Buffer);
            uint64_t got = 0;
            m_BufferStart = m_Position;
            m_BufferSize = 0;
            if (!m_File->ReadAt(m_Position, want, m_Buffer, got) || got == 0)
                return false;
            m_BufferSize = static_cast<size_t>(got);
        }
        from = m_Buffer + (m_Position - m_BufferStart);
        available = m_BufferStart + m_BufferSize - m_Position;
        return true;
    }

    FileAccessor* m_File;
    const uint8_t* m_Bytes;
    uint64_t m_Length;
    uint64_t m_Position;
    uint64_t m_BufferStart;
    size_t m_BufferSize;
    uint8_t m_Buffer[4096];
};

int32_t Fail(core::string* problem, int32_t result, const char* text)
{
    if (problem != nullptr)
        problem->assign(text);
    return result;
}

bool IsPrefixOfKnownSignature(const core::string& text)
{
    const char* const known[] = {kArchiveSignatureFS, kArchiveSignatureWeb, kArchiveSignatureRaw, kArchiveSignatureArchive};
    for (const char* signature : known)
    {
        if (text.size() <= std::strlen(signature) && std::memcmp(signature, text.c_str(), text.size()) == 0)
            return true;
    }
    return false;
}

// Reads `count` nodes in the block-info layout (UInt64 offset, UInt64 size, UInt32 flags,
// path). The caller has checked that count records of at least 21 bytes fit.
bool ReadFullNodes(Cursor& cursor, uint32_t count, ArchiveNodeList& nodes, core::string* problem, int32_t& result)
{
    nodes.clear();
    if (!nodes.reserve(count))
    {
        result = Fail(problem, kArchiveHeaderUnsupported, "the node table does not fit in memory");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode& node = nodes.emplace_back();
        if (!cursor.ReadU64(node.offset) || !cursor.ReadU64(node.size) || !cursor.ReadU32(node.flags))
        {
            result = Fail(problem, kArchiveHeaderIncomplete, "the node table ends early");
            return false;
        }
        if (!cursor.ReadString(node.path))
        {
            result = Fail(problem, kArchiveHeaderUnsupported, "a node path is too long");
            return false;
        }
    }
    return true;
}

ArchiveDirectoryResult ParseLegacyDirectory(Cursor& cursor, uint64_t totalUncompressed, ArchiveNodeList& nodes)
{
    uint32_t count;
    if (!cursor.ReadU32(count))
        return kArchiveDirectoryNeedsMore;
    // Each record takes at least 9 bytes of the uncompressed stream (a NUL and two
    // UInt32), and the directory lies inside that stream.
    if (static_cast<uint64_t>(count) * 9 > totalUncompressed)
        return kArchiveDirectoryDamaged;
    ArchiveNodeList parsed(nodes.get_memory_label());
    // Reserve only for records that have already arrived; the rest grow as they parse.
    const uint64_t present = cursor.Remaining() / 9;
    if (!parsed.reserve(static_cast<size_t>(count < present ? count : present)))
        return kArchiveDirectoryDamaged;
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        bool terminated = false;
        if (!cursor.ReadString(node.path, &terminated))
            return kArchiveDirectoryDamaged;
        uint32_t offset, size;
        if (!terminated || !cursor.ReadU32(offset) || !cursor.ReadU32(size))
            return kArchiveDirectoryNeedsMore;
        node.offset = offset;
        node.size = size;
        if (node.offset > totalUncompressed || node.size > totalUncompressed - node.offset)
            return kArchiveDirectoryDamaged;
        node.flags = GetLegacyArchiveNodeFlags(node.path);
        parsed.push_back(std::move(node));
    }
    nodes.swap(parsed);
    return kArchiveDirectoryParsed;
}

uint64_t SumUncompressed(const ArchiveBlockList& blocks)
{
    uint64_t total = 0;
    for (const ArchiveBlock& block : blocks)
        total += block.uncompressedSize;
    return total;
}

uint64_t SumCompressed(const ArchiveBlockList& blocks)
{
    uint64_t total = 0;
    for (const ArchiveBlock& block : blocks)
        total += block.compressedSize;
    return total;
}

// The header of the "KelvoFS" form (also "KelvoWeb" version 6); the cursor stands after
// the signature.
int32_t ReadFileSystemHeader(Cursor& cursor, ArchiveStorageHeader& header, core::string* problem)
{
    header.signature = kArchiveSignatureFS;
    if (!cursor.ReadU32(header.formatVersion))
        return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
    if (header.formatVersion > kArchiveFormatVersion)
        return Fail(problem, kArchiveHeaderUnsupported, "the format version is newer than this reader");
    if (!cursor.ReadString(header.versionString) || !cursor.ReadString(header.revision))
        return Fail(problem, kArchiveHeaderUnsupported, "a version text is too long");
    if (!cursor.ReadU64(header.totalSize) || !cursor.ReadU32(header.compressedBlockInfoSize) ||
        !cursor.ReadU32(header.uncompressedBlockInfoSize) || !cursor.ReadU32(header.flags))
        return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
    if (header.uncompressedBlockInfoSize < header.compressedBlockInfoSize)
        return Fail(problem, kArchiveHeaderUnsupported, "the block-info section is larger compressed than uncompressed");
    return kArchiveHeaderOk;
}

// The "KelvoFS" form (also "KelvoWeb" version 6); the cursor stands after the signature.
int32_t ParseFileSystemForm(Cursor& cursor, FileAccessor& file, ArchiveStorageLayout& out, core::string* problem)
{
    ArchiveStorageHeader& header = out.header;
    const int32_t headerResult = ReadFileSystemHeader(cursor, header, problem);
    if (headerResult != kArchiveHeaderOk)
        return headerResult;

    const int32_t infoType = static_cast<int32_t>(header.flags & kArchiveCompressionTypeMask);
    IDecompressor* decompressor = nullptr;
    if (infoType != kCompressionNone)
    {
        decompressor = CreateDecompressor(infoType, kMemTempAlloc);
        if (decompressor == nullptr)
            return Fail(problem, kArchiveHeaderUnsupported, "the block-info section's compression is not supported");
    }
    struct DecompressorScope
    {
        IDecompressor* object;
        ~DecompressorScope() { DestroyDecompressor(object, kMemTempAlloc); }
    } decompressorScope{decompressor};

    const uint64_t headerSize = GetArchiveHeaderSize(header);
    const uint64_t infoSize = header.compressedBlockInfoSize;
    const bool atEnd = (header.flags & kArchiveBlockInfoAtEnd) != 0;
    uint64_t infoPosition = headerSize;
    if (atEnd)
    {
        if (header.totalSize == 0)
            return Fail(problem, kArchiveHeaderUnsupported, "the block-info section is at the end but the archive's size is not given");
        if (header.totalSize < infoSize || header.totalSize - infoSize < headerSize)
            return Fail(problem, kArchiveHeaderUnsupported, "the block-info section does not fit in the archive's size");
        infoPosition = header.totalSize - infoSize;
    }
    else if (header.totalSize != 0 && (header.totalSize < headerSize || header.totalSize - headerSize < infoSize))
        return Fail(problem, kArchiveHeaderUnsupported, "the block-info section does not fit in the archive's size");
    if (header.uncompressedBlockInfoSize > kArchiveMaxBlockInfoSize)
        return Fail(problem, kArchiveHeaderUnsupported, "the block-info section is too large");
    if (infoType != kCompressionNone && header.uncompressedBlockInfoSize > GetMaxDecodedSize(infoType, infoSize))
        return Fail(problem, kArchiveHeaderUnsupported, "the block-info section claims more than its compressed size can hold");
    // Nothing is allocated for bytes that are not in the file (yet).
    if (infoPosition > cursor.Length() || infoSize > cursor.Length() - infoPosition)
        return Fail(problem, kArchiveHeaderIncomplete, "the block-info section is not in the file");

    // Small sections are staged on the stack.
    uint8_t stackInput[1999];
    uint8_t stackOutput[1999];
    uint8_t* input = infoSize <= sizeof(stackInput) ? stackInput : static_cast<uint8_t*>(KELVO_MALLOC_NULL(kMemTempAlloc, infoSize, 16));
    struct BufferScope
    {
        uint8_t* pointer;
        uint8_t* stack;
        ~BufferScope()
        {
            if (pointer != nullptr && pointer != stack)
                KELVO_FREE(kMemTempAlloc, pointer);
        }
    } inputScope{input, stackInput};
    if (input == nullptr)
        return Fail(problem, kArchiveHeaderUnsupported, "the block-info section does not fit in memory");
    uint64_t got = 0;
    if (infoSize > 0 && (!file.ReadAt(infoPosition, infoSize, input, got) || got != infoSize))
        return Fail(problem, kArchiveHeaderIncomplete, "the block-info section could not be read");

    const uint8_t* section = input;
    uint64_t sectionSize = infoSize;
    BufferScope outputScope{nullptr, stackOutput};
    if (decompressor != nullptr)
    {
        const uint64_t outSize = header.uncompressedBlockInfoSize;
        uint8_t* output = outSize <= sizeof(stackOutput) ? stackOutput : static_cast<uint8_t*>(KELVO_MALLOC_NULL(kMemTempAlloc, outSize, 16));
        outputScope.pointer = output;
        if (output == nullptr)
            return Fail(problem, kArchiveHeaderUnsupported, "the block-info section does not fit in memory");
        size_t sourceSize = static_cast<size_t>(infoSize);
        size_t produced = static_cast<size_t>(outSize);
        if (!decompressor->DecompressMemory(input, sourceSize, output, produced))
            return Fail(problem, kArchiveHeaderUnsupported, "the block-info section does not decode");
        section = output;
        sectionSize = produced;
    }
    if (sectionSize != header.uncompressedBlockInfoSize)
        return Fail(problem, kArchiveHeaderIncomplete, "the block-info section decodes to the wrong length");

    Cursor info(section, sectionSize);
    uint32_t blockCount;
    if (!info.Read(out.contentHash, sizeof(out.contentHash)) || !info.ReadU32(blockCount))
        return Fail(problem, kArchiveHeaderIncomplete, "the block-info section ends early");
    if (static_cast<uint64_t>(blockCount) * 10 > info.Remaining())
        return Fail(problem, kArchiveHeaderUnsupported, "the block count does not fit in the block-info section");
    out.blocks.clear();
    if (!out.blocks.reserve(blockCount))
        return Fail(problem, kArchiveHeaderUnsupported, "the block table does not fit in memory");
    for (uint32_t i = 0; i < blockCount; ++i)
    {
        ArchiveBlock block;
        info.ReadU32(block.uncompressedSize);
        info.ReadU32(block.compressedSize);
        info.ReadU16(block.flags);
        out.blocks.push_back(block);
    }
    out.nodes.clear();
    if (header.flags & kArchiveDirectoryInBlockInfo)
    {
        uint32_t nodeCount;
        if (!info.ReadU32(nodeCount))
            return Fail(problem, kArchiveHeaderIncomplete, "the block-info section ends early");
        if (static_cast<uint64_t>(nodeCount) * 21 > info.Remaining())
            return Fail(problem, kArchiveHeaderUnsupported, "the node count does not fit in the block-info section");
        int32_t result = kArchiveHeaderOk;
        if (!ReadFullNodes(info, nodeCount, out.nodes, problem, result))
            return result;
    }
    out.directoryComplete = true;
    out.headerSize = headerSize;
    out.dataAreaPosition = atEnd ? headerSize : headerSize + infoSize;

    // The data area lies between the header (or block-info section) and the block-info
    // section at the end, or the archive's end.
    const uint64_t dataSize = SumCompressed(out.blocks);
    uint64_t dataLimit = UINT64_MAX;
    if (atEnd)
        dataLimit = infoPosition;
    else if (header.totalSize != 0)
        dataLimit = header.totalSize;
    if (out.dataAreaPosition > dataLimit || dataSize > dataLimit - out.dataAreaPosition)
        return Fail(problem, kArchiveHeaderUnsupported, "the blocks do not fit in the archive's size");
    return kArchiveHeaderOk;
}

// "KelvoArchive" (format version 5); the cursor stands after the signature.
int32_t ParseArchiveForm(Cursor& cursor, ArchiveStorageLayout& out, core::string* problem)
{
    ArchiveStorageHeader& header = out.header;
    header.signature = kArchiveSignatureArchive;
    uint64_t headerPosition;
    if (!cursor.ReadU64(headerPosition))
        return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
    cursor.SetPosition(headerPosition);
    if (!cursor.ReadU32(header.formatVersion))
        return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
    if (header.formatVersion != 5)
        return Fail(problem, kArchiveHeaderUnsupported, "the format version is not supported");
    if (!cursor.ReadString(header.versionString) || !cursor.ReadString(header.revision))
        return Fail(problem, kArchiveHeaderUnsupported, "a version text is too long");
    uint32_t directoryDistance;
    if (!cursor.Skip(16 + 8) || !cursor.ReadU32(directoryDistance))
        return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
    cursor.SetPosition(headerPosition + directoryDistance);
    uint32_t dataPosition, nodeCount;
    if (headerPosition > UINT64_MAX - directoryDistance || !cursor.ReadU32(dataPosition) || !cursor.ReadU32(nodeCount))
        return Fail(problem, kArchiveHeaderIncomplete, "the directory ends early");
    if (static_cast<uint64_t>(nodeCount) * 21 > cursor.Remaining())
        return Fail(problem, kArchiveHeaderIncomplete, "the directory ends early");
    int32_t result = kArchiveHeaderOk;
    if (!ReadFullNodes(cursor, nodeCount, out.nodes, problem, result))
        return result;
    uint32_t blockCount;
    if (!cursor.ReadU32(blockCount))
        return Fail(problem, kArchiveHeaderIncomplete, "the block table ends early");
    out.blocks.clear();
    if (blockCount != 0)
    {
        const uint64_t entries = static_cast<uint64_t>(blockCount) + 1;
        if (entries * 24 > cursor.Remaining())
            return Fail(problem, kArchiveHeaderIncomplete, "the block table ends early");
        dynamic_array<uint64_t> uncompressed(kMemTempAlloc);
        uncompressed.resize_uninitialized(entries);
        if (uncompressed.size() != entries || !out.blocks.reserve(blockCount))
            return Fail(problem, kArchiveHeaderUnsupported, "the block table does not fit in memory");
        for (uint64_t i = 0; i < entries; ++i)
            cursor.ReadU64(uncompressed[i]);
        uint64_t previousPosition = 0;
        uint32_t previousType = 0, previousStreamed = 0;
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t position;
            uint32_t type, streamed;
            cursor.ReadU64(position);
            cursor.ReadU32(type);
            cursor.ReadU32(streamed);
            if (i > 0)
            {
                const uint64_t usize = uncompressed[i] - uncompressed[i - 1];
                const uint64_t csize = position - previousPosition;
                if (uncompressed[i] < uncompressed[i - 1] || position < previousPosition || usize > UINT32_MAX || csize > UINT32_MAX)
                    return Fail(problem, kArchiveHeaderUnsupported, "the block positions are out of order");
                ArchiveBlock block;
                block.uncompressedSize = static_cast<uint32_t>(usize);
                block.compressedSize = static_cast<uint32_t>(csize);
                block.flags = static_cast<uint16_t>((previousType & kArchiveBlockCompressionTypeMask) | ((previousStreamed & 1) ? kArchiveBlockStreamed : 0));
                out.blocks.push_back(block);
            }
            previousPosition = position;
            previousType = type;
            previousStreamed = streamed;
        }
    }
    header.compressedBlockInfoSize = dataPosition;
    header.uncompressedBlockInfoSize = dataPosition;
    header.flags = kArchiveDirectoryInBlockInfo;
    header.totalSize = 0;
    out.headerSize = dataPosition;
    out.dataAreaPosition = dataPosition;
    out.directoryComplete = true;
    return kArchiveHeaderOk;
}

// The header of "KelvoRaw" and "KelvoWeb" other than version 6, with the sizes of the one
// block; the cursor stands after the signature.
int32_t ReadLegacyHeader(Cursor& cursor, bool web, ArchiveStorageHeader& header, uint32_t& compressed, uint32_t& uncompressed, core::string* problem)
{
    header.signature = web ? kArchiveSignatureWeb : kArchiveSignatureRaw;
    if (!cursor.ReadU32(header.formatVersion))
        return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
    if (!cursor.ReadString(header.versionString) || !cursor.ReadString(header.revision))
        return Fail(problem, kArchiveHeaderUnsupported, "a version text is too long");
    uint32_t headerSize, levelCount, entryCount;
    if ((header.formatVersion >= 4 && !cursor.Skip(20)) || !cursor.Skip(4) || !cursor.ReadU32(headerSize) ||
        !cursor.ReadU32(levelCount) || !cursor.ReadU32(entryCount))
        return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
    if (levelCount > entryCount || entryCount == 0)
        return Fail(problem, kArchiveHeaderIncomplete, "the level counts disagree");
    // Only the last pair (the sizes of the whole data) is used.
    if (static_cast<uint64_t>(entryCount) * 8 > cursor.Remaining() || !cursor.Skip(static_cast<uint64_t>(entryCount - 1) * 8) ||
        !cursor.ReadU32(compressed) || !cursor.ReadU32(uncompressed))
        return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
    uint32_t total = 0;
    if (header.formatVersion >= 2 && !cursor.ReadU32(total))
        return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
    if (header.formatVersion >= 3 && !cursor.Skip(4))
        return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
    if (headerSize < cursor.Position())
        return Fail(problem, kArchiveHeaderUnsupported, "the header size is smaller than the header");
    if (total != 0 && (headerSize > total || compressed > total - headerSize))
        return Fail(problem, kArchiveHeaderUnsupported, "the data does not fit in the archive's size");

    header.totalSize = total;
    header.compressedBlockInfoSize = headerSize;
    header.uncompressedBlockInfoSize = headerSize;
    header.flags = 0;
    return kArchiveHeaderOk;
}

// "KelvoRaw" and "KelvoWeb" other than version 6; the cursor stands after the signature.
int32_t ParseLegacyForm(Cursor& cursor, bool web, ArchiveStorageLayout& out, core::string* problem)
{
    ArchiveStorageHeader& header = out.header;
    uint32_t compressed = 0, uncompressed = 0;
    const int32_t headerResult = ReadLegacyHeader(cursor, web, header, compressed, uncompressed, problem);
    if (headerResult != kArchiveHeaderOk)
        return headerResult;
    const uint64_t headerSize = header.compressedBlockInfoSize;
    out.headerSize = headerSize;
    out.dataAreaPosition = headerSize;
    ArchiveBlock block;
    block.uncompressedSize = uncompressed;
    block.compressedSize = compressed;
    block.flags = static_cast<uint16_t>(static_cast<uint32_t>(kArchiveBlockStreamed) | static_cast<uint32_t>(web ? kCompressionLzma : kCompressionNone));
    out.lzmaSizeSkip = false;
    if (web && block.compressedSize >= 9)
    {
        // The stand-alone LZMA layout's 8-byte size field is not part of the stream.
        block.compressedSize -= 8;
        out.lzmaSizeSkip = true;
    }
    out.blocks.clear();
    out.blocks.push_back(block);
    out.nodes.clear();
    out.directoryComplete = false;
    if (!web)
    {
        cursor.SetPosition(headerSize);
        const ArchiveDirectoryResult parsed = ParseLegacyDirectory(cursor, uncompressed, out.nodes);
        if (parsed == kArchiveDirectoryNeedsMore)
            return Fail(problem, kArchiveHeaderIncomplete, "the directory ends early");
        if (parsed == kArchiveDirectoryDamaged)
            return Fail(problem, kArchiveHeaderUnsupported, "the directory is damaged");
        out.directoryComplete = true;
    }
    return kArchiveHeaderOk;
}
}

ArchiveStorageHeader::ArchiveStorageHeader()
    : signature(kArchiveSignatureFS)
    , formatVersion(kArchiveFormatVersion)
    , versionString(kArchiveVersionString)
    , revision(kKelvoVersionString)
    , totalSize(0)
    , compressedBlockInfoSize(0)
    , uncompressedBlockInfoSize(0)
    , flags(0)
{
}

ArchiveStorageLayout::ArchiveStorageLayout(MemLabelId label)
    : blocks(label), nodes(label), headerSize(0), dataAreaPosition(0), lzmaSizeSkip(false), directoryComplete(false)
{
    std::memset(contentHash, 0, sizeof(contentHash));
}

uint64_t GetArchiveHeaderSize(const ArchiveStorageHeader& header)
{
    // The 9 bytes of "KelvoWeb" and its NUL take the place of the signature and its NUL.
    if (header.flags & kArchiveWebSignatureCompat)
        return header.versionString.size() + header.revision.size() + 35;
    return header.signature.size() + header.versionString.size() + header.revision.size() + 27;
}

uint64_t GetArchiveBytesNeededForBlockTable(const ArchiveStorageHeader& header)
{
    if (header.signature == kArchiveSignatureFS)
    {
        if (header.flags & kArchiveBlockInfoAtEnd)
            return header.totalSize;
        return GetArchiveHeaderSize(header) + header.compressedBlockInfoSize;
    }
    return header.compressedBlockInfoSize;
}

uint64_t GetArchiveBlockInfoSize(const ArchiveBlockList& blocks, const ArchiveNodeList& nodes)
{
    uint64_t size = 16 + 4 + 10 * static_cast<uint64_t>(blocks.size()) + 4;
    for (const ArchiveNode& node : nodes)
        size += 21 + node.path.size();
    return size;
}

uint32_t GetLegacyArchiveNodeFlags(const core::string& path)
{
    const char* text = path.c_str();
    const char* slash = std::strrchr(text, '/');
    const char* name = slash != nullptr ? slash + 1 : text;
    const char* dot = std::strrchr(name, '.');
    const char* extension = dot != nullptr ? dot + 1 : "";
    if (*extension == '\0' || std::strcmp(extension, "assets") == 0 || std::strcmp(extension, "sharedAssets") == 0)
        return kArchiveNodeSerializedFile;
    return 0;
}

ArchiveDirectoryResult ParseLegacyArchiveDirectory(const uint8_t* bytes, uint64_t length, uint64_t totalUncompressed, ArchiveNodeList& nodes)
{
    ArchiveStorageFormatDetail::Cursor cursor(bytes, length);
    return ArchiveStorageFormatDetail::ParseLegacyDirectory(cursor, totalUncompressed, nodes);
}

bool ValidateArchiveTables(const ArchiveBlockList& blocks, const ArchiveNodeList& nodes, core::string* problem)
{
    using ArchiveStorageFormatDetail::Fail;
    for (const ArchiveBlock& block : blocks)
    {
        const int32_t type = block.GetCompressionType();
        if (type == kCompressionNone)
        {
            if (block.compressedSize != block.uncompressedSize)
            {
                Fail(problem, -1, "a stored block's two sizes differ");
                return false;
            }
        }
        else
        {
            if (type < kCompressionTypeSlots - 1 && block.compressedSize != block.uncompressedSize &&
                block.uncompressedSize > GetMaxDecodedSize(type, block.compressedSize))
            {
                Fail(problem, -1, "a block claims more data than its compressed size can hold");
                return false;
            }
            if (!block.IsStreamed() && block.uncompressedSize > kArchiveMaxWholeBlockSize)
            {
                Fail(problem, -1, "a compressed block is too large to be decoded whole");
                return false;
            }
        }
    }
    const uint64_t total = ArchiveStorageFormatDetail::SumUncompressed(blocks);
    for (const ArchiveNode& node : nodes)
    {
        if (node.offset > total || node.size > total - node.offset)
        {
            Fail(problem, -1, "a node lies outside the archive's data");
            return false;
        }
    }
    return true;
}

namespace ArchiveStorageFormatDetail
{
enum ArchiveForm
{
    kFormFileSystem,
    kFormArchive,
    kFormRaw,
    kFormWebLegacy,
};

// Reads the signature and tells the form it starts; the cursor is left after the
// signature.
int32_t ReadForm(Cursor& cursor, ArchiveForm& form, core::string* problem)
{
    if (cursor.Length() == 0)
        return Fail(problem, kArchiveHeaderIncomplete, "the file is empty");
    core::string signature(kMemTempAlloc);
    bool terminated = false;
    if (!cursor.ReadString(signature, &terminated))
        return Fail(problem, kArchiveHeaderUnsupported, "the file is not an archive");
    if (!terminated)
    {
        // A stream that has not yet delivered its whole signature.
        if (IsPrefixOfKnownSignature(signature))
            return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
        return Fail(problem, kArchiveHeaderUnsupported, "the file is not an archive");
    }
    if (signature == kArchiveSignatureFS)
        form = kFormFileSystem;
    else if (signature == kArchiveSignatureArchive)
        form = kFormArchive;
    else if (signature == kArchiveSignatureRaw)
        form = kFormRaw;
    else if (signature == kArchiveSignatureWeb)
    {
        const uint64_t afterSignature = cursor.Position();
        uint32_t version;
        if (!cursor.ReadU32(version))
            return Fail(problem, kArchiveHeaderIncomplete, "the header ends early");
        cursor.SetPosition(afterSignature);
        form = version == kArchiveFormatVersion ? kFormFileSystem : kFormWebLegacy;
    }
    else
        return Fail(problem, kArchiveHeaderUnsupported, "the file is not an archive");
    return kArchiveHeaderOk;
}
}

int32_t ParseArchiveStorageHeader(FileAccessor& file, ArchiveStorageHeader& out, core::string* problem)
{
    using namespace ArchiveStorageFormatDetail;
    Cursor cursor(file, file.GetLength());
    ArchiveForm form;
    const int32_t result = ReadForm(cursor, form, problem);
    if (result != kArchiveHeaderOk)
        return result;
    uint32_t compressed = 0, uncompressed = 0;
    switch (form)
    {
        case kFormFileSystem:
        {
            const int32_t read = ReadFileSystemHeader(cursor, out, problem);
            if (read == kArchiveHeaderOk && (out.flags & kArchiveBlockInfoAtEnd) && out.totalSize == 0)
                return Fail(problem, kArchiveHeaderUnsupported, "the block-info section is at the end but the archive's size is not given");
            return read;
        }
        case kFormRaw:
        case kFormWebLegacy:
            return ReadLegacyHeader(cursor, form == kFormWebLegacy, out, compressed, uncompressed, problem);
        default:
            out.signature = kArchiveSignatureArchive;
            return Fail(problem, kArchiveHeaderUnsupported, "the header does not tell where the block table ends");
    }
}

int32_t ParseArchiveStorage(FileAccessor& file, ArchiveStorageLayout& out, core::string* problem)
{
    using namespace ArchiveStorageFormatDetail;
    Cursor cursor(file, file.GetLength());
    ArchiveForm form;
    int32_t result = ReadForm(cursor, form, problem);
    if (result != kArchiveHeaderOk)
        return result;
    out.lzmaSizeSkip = false;
    out.directoryComplete = false;
    if (form == kFormFileSystem)
        result = ParseFileSystemForm(cursor, file, out, problem);
    else if (form == kFormArchive)
        result = ParseArchiveForm(cursor, out, problem);
    else
        result = ParseLegacyForm(cursor, form == kFormWebLegacy, out, problem);
    if (result != kArchiveHeaderOk)
        return result;
    if (!ValidateArchiveTables(out.blocks, out.nodes, problem))
        return kArchiveHeaderUnsupported;
    return kArchiveHeaderOk;
}
