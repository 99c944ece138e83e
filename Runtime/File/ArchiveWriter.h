#pragma once
// ArchiveWriter: builds a "KelvoFS" archive (see ArchiveStorageFormat.h) from one
// uncompressed data stream. The caller opens the archive, opens blocks (stored,
// compressed, or streamed), pushes the stream's bytes through them, registers the nodes
// that lie on the stream and finishes; the writer cuts and compresses the blocks, writes
// the data area, the block-info section with the directory, and the header.
//
// Layouts written:
//
//   directory at the start   header | block-info section | data area
//   block info at the end    header | data area | block-info section
//
// With the directory at the start the data area is staged in path + ".tmp" and copied
// behind the block-info section by Finish, which also hands out the CRC-32 of the
// uncompressed stream. The header's content hash is written as 16 zero bytes.
//
// Typical use:
//
//   ArchiveWriter writer;
//   writer.Create(path, true);
//   writer.BeginBlock(false, kCompressionLz4, 1, 131072);
//   writer.AddData(bytes, size);             // as often as needed
//   writer.AddNode("data/level0", kArchiveNodeSerializedFile, 0, size);
//   uint32_t crc;
//   writer.Finish(crc);
//
// One thread at a time. Every failure logs one message naming the archive and returns
// false; the archive is then abandoned (destroy the writer). A partly written file or
// ".tmp" file stays on disk.

#include <cstdint>
#include <map>
#include "Runtime/File/ArchiveStorageFormat.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/Memory/LabelledStlAllocator.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class ICompressor;

class ArchiveWriter
{
public:
    // Output produced per call of the compressor's stream operation.
    static constexpr uint32_t kStreamOutputChunk = 131072;
    // Bytes moved at a time when the staged data area is copied behind the directory.
    static constexpr uint32_t kCopyChunk = 32768;
    // The largest uncompressed size a block record holds; a streamed block that would
    // grow past it goes on as a new block of the same kind.
    static constexpr uint64_t kMaxBlockSize = 0xFFFFFFFFull;

    explicit ArchiveWriter(MemLabelId label = kMemFile);
    // Frees the stream state and the compressor, closes the file (without finishing it).
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // ---- building

    // Opens (creates or truncates) path, or path + ".tmp" with the directory at the start.
    // Logs "Unable to open archive file for writing: '%s', error: %d" (the path opened and
    // the file error) or "Unable to reserve header in the archive file: '%s'".
    bool Create(const char* path, bool directoryAtStart);
    // Ends an open block, then opens one: stored (type kCompressionNone), or compressed
    // with the given level in blocks of blockSize uncompressed bytes (at least 1), or
    // streamed: one block that takes everything up to EndBlock(true). Only LZ4 can be
    // created (the codec factory logs the refusal of other types), and LZ4 has no stream
    // form, so a streamed block must be stored.
    bool BeginBlock(bool streamed, int32_t compressionType, uint32_t level, uint32_t blockSize);
    // Appends uncompressed bytes to the open block; a full block is written at once. A
    // block whose compressed form is not strictly smaller is stored (type 0). Without an
    // open block logs "BeginBlock must be called before adding any data to the archive
    // '%s'!".
    bool AddData(const void* source, uint64_t length);
    // Writes what the open block still buffers. final closes the block (a streamed block
    // gets its record); without final more data may follow in the same kind of block.
    bool EndBlock(bool final);
    // Registers a node on the uncompressed stream; any time before Finish. Refuses a path
    // added before ("Node '%s' already exists in the archive") and a range that overlaps
    // an existing node ("Node '%s' overlaps with existing node '%s' in the archive"). A
    // refused path may be added again.
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    // Ends the open block, writes the block-info section and the header and closes the
    // file. crc: the CRC-32 of the uncompressed stream with the directory at the start,
    // else 0. Refuses nodes that end beyond the data written ("Unable to finish archive
    // '%s': %s."), which no reader would accept.
    bool Finish(uint32_t& crc);

    // ---- what has been written so far

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockList& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }
    uint64_t GetUncompressedTotal() const { return m_UncompressedTotal; }
    uint64_t GetCompressedTotal() const { return m_CompressedTotal; }
    const core::string& GetPath() const { return m_Path; }

private:
    typedef std::map<core::string, size_t, std::less<core::string>,
        LabelledStlAllocator<std::pair<const core::string, size_t>, kMemFileId>> NameMap;

    bool DirectoryAtStart() const { return (m_Header.flags & kArchiveBlockInfoAtEnd) == 0; }
    bool OpenForWriting(const char* path, const char* failureFormat, bool withError);
    bool ReserveHeader();
    void ReleaseCompressor();
    void EmptyInput();
    bool WriteBytes(const void* bytes, uint64_t size);
    bool WriteBlock();
    bool WriteStreamData(bool final);
    bool WriteStreamPart(const uint8_t* bytes, uint64_t size, bool final);
    void CloseStreamedBlock();
    bool WriteDirectory();
    bool WriteHeader();
    bool CopyStagedData();

    MemLabelId m_Label;
    core::string m_Path;
    FileAccessor m_File;
    bool m_FileOpen;
    NameMap m_NodeNames;
    ArchiveStorageHeader m_Header;
    uint8_t m_ContentHash[16];
    ArchiveBlockList m_Blocks;
    ArchiveNodeList m_Nodes;
    uint64_t m_UncompressedTotal;
    uint64_t m_CompressedTotal;
    uint32_t m_CRC;
    uint32_t m_Level;
    uint32_t m_BlockSize;
    ICompressor* m_Compressor; // owned, created with m_Label; null for stored blocks
    void* m_StreamState;       // the compressor's, for a streamed block
    // Uncompressed bytes of the open block not yet written; borrows the caller's memory
    // for a whole block or streamed data.
    dynamic_array<uint8_t> m_Input;
    dynamic_array<uint8_t> m_Output;
    // Sizes so far of the open block (64-bit: a streamed block is split before its
    // record would overflow) and its flags.
    uint64_t m_CurrentUncompressed;
    uint64_t m_CurrentCompressed;
    uint16_t m_CurrentFlags;
    bool m_BlockOpen;
};
