#pragma once
// The asset-bundle archive container: a header, a table of blocks that are each stored
// or compressed on their own, and a directory of named nodes laid over the concatenation
// of the uncompressed blocks. Every form the readers accept ("KelvoFS", and the older
// "KelvoWeb", "KelvoRaw" and "KelvoArchive") is reduced here to one model: header record,
// block table, node table. Integers are big-endian, strings NUL-terminated, no padding.
//
// Archives arrive from downloads, so everything read here is checked before it is used:
// counts against the bytes that could hold them, block sizes against what their codec can
// produce, node ranges against the uncompressed stream, section positions against the
// archive's size. A damaged archive is refused with a reason; nothing is allocated for a
// size that the checks have not bounded.

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class FileAccessor;

enum ArchiveHeaderFlags : uint32_t
{
    kArchiveCompressionTypeMask = 0x3F,
    kArchiveDirectoryInBlockInfo = 0x40,
    kArchiveBlockInfoAtEnd = 0x80,
    kArchiveWebSignatureCompat = 0x100,
};

enum ArchiveBlockFlags : uint16_t
{
    kArchiveBlockCompressionTypeMask = 0x3F,
    kArchiveBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 1,
    kArchiveNodeSerializedFile = 4,
};

// Results of parsing (and of ArchiveStorageReader::ReadHeader).
enum ArchiveHeaderResult : int32_t
{
    kArchiveHeaderOk = 0,
    // The stream ended early, a read came back short, the decoded block-info section has
    // the wrong length, or the legacy counts disagree. Not logged: a stream that is still
    // arriving answers this until enough of it is there.
    kArchiveHeaderIncomplete = 1,
    // Unsupported or damaged: logged by the reader as "Unable to read header from archive
    // file: %s".
    kArchiveHeaderUnsupported = -1,
};

extern const char* const kArchiveSignatureFS;      // "KelvoFS"
extern const char* const kArchiveSignatureWeb;     // "KelvoWeb"
extern const char* const kArchiveSignatureRaw;     // "KelvoRaw"
extern const char* const kArchiveSignatureArchive; // "KelvoArchive"
extern const char* const kArchiveVersionString;    // "5.x.x"
constexpr uint32_t kArchiveFormatVersion = 6;

struct ArchiveStorageHeader
{
    core::string signature;
    uint32_t formatVersion;
    core::string versionString;
    core::string revision;
    uint64_t totalSize; // 0: unknown
    uint32_t compressedBlockInfoSize;
    uint32_t uncompressedBlockInfoSize;
    uint32_t flags;

    // What this system writes: "KelvoFS", 6, "5.x.x", the engine's version, everything else 0.
    ArchiveStorageHeader();
};

struct ArchiveBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;

    int32_t GetCompressionType() const { return flags & kArchiveBlockCompressionTypeMask; }
    bool IsStreamed() const { return (flags & kArchiveBlockStreamed) != 0; }
};

struct ArchiveNode
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    core::string path;

    ArchiveNode() : offset(0), size(0), flags(0) {}
};

typedef dynamic_array<ArchiveBlock> ArchiveBlockList;
typedef dynamic_array<ArchiveNode> ArchiveNodeList;

// Everything one parse yields.
struct ArchiveStorageLayout
{
    ArchiveStorageHeader header;
    uint8_t contentHash[16];
    ArchiveBlockList blocks;
    ArchiveNodeList nodes;
    uint64_t headerSize;         // H
    uint64_t dataAreaPosition;   // file position of block 0's bytes
    bool lzmaSizeSkip;           // "KelvoWeb": the LZMA stream's 8-byte size field is skipped
    bool directoryComplete;      // false only for "KelvoWeb", whose directory is in the data

    explicit ArchiveStorageLayout(MemLabelId label);
};

// Largest sections a parse will take into memory (a block-info section of a large
// archive is a few megabytes; strings are paths and version texts).
constexpr uint64_t kArchiveMaxBlockInfoSize = 64ull << 20;
constexpr uint64_t kArchiveMaxStringLength = 65535;
// A compressed block that isn't streamed is decoded whole into memory; larger ones must
// be streamed (decoded in windows).
constexpr uint64_t kArchiveMaxWholeBlockSize = 64ull << 20;

// Reads the header, block table and (when the form keeps it there) the node table of the
// archive open in file. On failure problem (when given) says why. Uses temporary memory
// only; the output arrays use their own labels.
int32_t ParseArchiveStorage(FileAccessor& file, ArchiveStorageLayout& out, core::string* problem);

// Reads only the header of the archive open in file (what has arrived of it, for a
// stream): enough to know how many bytes GetArchiveBytesNeededForBlockTable wants. The
// "KelvoArchive" form, whose header doesn't say that, is refused (signature set).
int32_t ParseArchiveStorageHeader(FileAccessor& file, ArchiveStorageHeader& out, core::string* problem);

// Parses a legacy node directory (UInt32 count, then per node: path, UInt32 offset,
// UInt32 size) from the bytes given. totalUncompressed bounds the node ranges.
enum ArchiveDirectoryResult
{
    kArchiveDirectoryParsed,
    kArchiveDirectoryNeedsMore, // the bytes end inside the directory
    kArchiveDirectoryDamaged,   // no continuation can make these bytes a directory
};
ArchiveDirectoryResult ParseLegacyArchiveDirectory(const uint8_t* bytes, uint64_t length, uint64_t totalUncompressed, ArchiveNodeList& nodes);

// Node flags of the legacy forms: 4 (serialized file) when the path's extension is
// empty, "assets" or "sharedAssets"; 0 otherwise.
uint32_t GetLegacyArchiveNodeFlags(const core::string& path);

// H: the header's size as its signature, strings and flags give it.
uint64_t GetArchiveHeaderSize(const ArchiveStorageHeader& header);

// Bytes that must be buffered before the block table can be parsed; 0 when unknown.
uint64_t GetArchiveBytesNeededForBlockTable(const ArchiveStorageHeader& header);

// Size of a block-info section with the directory, as the writer lays it out.
uint64_t GetArchiveBlockInfoSize(const ArchiveBlockList& blocks, const ArchiveNodeList& nodes);

// The checks a block table and node table must pass before a reader uses them: sizes
// that sum without overflow, stored blocks whose two sizes agree, compressed blocks that
// claim no more than their codec can produce (and, unless streamed, no more than
// kArchiveMaxWholeBlockSize), nodes that lie inside the uncompressed stream. False with a
// reason.
bool ValidateArchiveTables(const ArchiveBlockList& blocks, const ArchiveNodeList& nodes, core::string* problem);
