#pragma once
// Helpers of the archive tests: an archive builder that lays out the container byte by
// byte (blocks compressed with liblz4 and the LZMA SDK encoder, not with the engine's
// codec objects), a memory file system mounted on the front end for archives that live
// in memory, and the fixture folder.

#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <lz4.h>
#include <lz4hc.h>
#include <LzmaEnc.h>
#include <string>
#include <vector>
#include "Runtime/File/Compression.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Testing/SourceTree.h"

namespace ArchiveTestSupport
{
typedef std::vector<uint8_t> Bytes;

inline std::string FixtureFolder()
{
    return KelvoTesting::SourceTreePath("Runtime/File/Tests/fixtures/archives");
}

inline Bytes ReadFixture(const std::string& name)
{
    std::string text;
    if (!FileTestSupport::ReadRawFile(FixtureFolder() + "/" + name, text))
        ADD_FAILURE() << "missing fixture " << name;
    return Bytes(text.begin(), text.end());
}

// One line of the fixtures' manifest.txt: archive, node path, payload file, node flags.
struct ManifestLine
{
    std::string archive;
    std::string path;
    std::string payload;
    uint32_t flags;
};

inline std::vector<ManifestLine> ReadManifest()
{
    std::vector<ManifestLine> lines;
    std::ifstream in(FixtureFolder() + "/manifest.txt");
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        ManifestLine item;
        if (std::getline(fields, item.archive, '\t') && std::getline(fields, item.path, '\t') && std::getline(fields, item.payload, '\t') && (fields >> item.flags))
            lines.push_back(item);
    }
    return lines;
}

inline Bytes Lz4Compress(const Bytes& data, bool high = false)
{
    Bytes out(LZ4_compressBound(static_cast<int>(data.size())) + 1);
    const int n = high ? LZ4_compress_HC(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()), static_cast<int>(data.size()), static_cast<int>(out.size()), 9)
                       : LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()), static_cast<int>(data.size()), static_cast<int>(out.size()));
    out.resize(n > 0 ? n : 0);
    return out;
}

inline void* SdkAlloc(void*, size_t size) { return std::malloc(size); }
inline void SdkFree(void*, void* address) { std::free(address); }

// 5 property bytes, then the raw stream (the block payload layout). dictionary 0: the
// encoder's default for the level.
inline Bytes LzmaCompress(const Bytes& data, bool endMark = true, uint32_t dictionary = 1 << 16)
{
    static ISzAlloc allocator = {SdkAlloc, SdkFree};
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 5;
    props.dictSize = dictionary;
    Bytes out(data.size() + data.size() / 2 + 1024);
    SizeT outSize = out.size() - LZMA_PROPS_SIZE;
    Byte encodedProps[LZMA_PROPS_SIZE];
    SizeT propsSize = LZMA_PROPS_SIZE;
    const SRes result = LzmaEncode(out.data() + LZMA_PROPS_SIZE, &outSize, data.data(), data.size(), &props, encodedProps, &propsSize,
        endMark ? 1 : 0, nullptr, &allocator, &allocator);
    EXPECT_EQ(result, SZ_OK);
    std::memcpy(out.data(), encodedProps, LZMA_PROPS_SIZE);
    out.resize(LZMA_PROPS_SIZE + outSize);
    return out;
}

inline void PutU16(Bytes& b, uint16_t v) { b.push_back(v >> 8); b.push_back(v & 0xFF); }
inline void PutU32(Bytes& b, uint32_t v) { for (int s = 24; s >= 0; s -= 8) b.push_back((v >> s) & 0xFF); }
inline void PutU64(Bytes& b, uint64_t v) { PutU32(b, static_cast<uint32_t>(v >> 32)); PutU32(b, static_cast<uint32_t>(v)); }
inline void PutString(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); b.push_back(0); }

// Deterministic bytes: compressible text when `text` is set, else noise.
inline Bytes MakeBytes(size_t size, uint32_t seed, bool text = true)
{
    Bytes out(size);
    uint32_t x = seed * 2654435761u + 1;
    static const char* const words[] = {"pitch ", "batter ", "glove ", "inning ", "base "};
    size_t i = 0;
    while (i < size)
    {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        if (text)
        {
            const char* w = words[x % 5];
            for (; *w != 0 && i < size; ++w)
                out[i++] = static_cast<uint8_t>(*w);
        }
        else
            out[i++] = static_cast<uint8_t>(x);
    }
    return out;
}

struct BlockPlan
{
    Bytes data;     // uncompressed
    int type = 0;   // 0 stored, 1 LZMA, 2 LZ4, 3 LZ4 high, 4+ as given (payload = data)
    bool streamed = false;
    // Overrides for damaged archives.
    int64_t uncompressedSizeField = -1;
    int64_t compressedSizeField = -1;
    Bytes payloadOverride; // used when not empty
};

inline BlockPlan MakeBlock(const Bytes& data, int type, bool streamed = false)
{
    BlockPlan block;
    block.data = data;
    block.type = type;
    block.streamed = streamed;
    return block;
}

struct NodePlan
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    std::string path;
};

// A "KelvoFS" archive as the format lays it out.
struct FsArchivePlan
{
    std::string signature = "KelvoFS";
    uint32_t version = 6;
    std::string versionString = "5.x.x";
    std::string revision = "1.2.3f4";
    bool atEnd = false;
    bool directory = true;
    bool webCompat = false;
    int infoType = 0;
    std::vector<BlockPlan> blocks;
    std::vector<NodePlan> nodes;
    // Overrides: -1 keeps the computed value.
    int64_t totalSizeField = -1;
    int64_t compressedInfoSizeField = -1;
    int64_t uncompressedInfoSizeField = -1;
    int64_t blockCountField = -1;
    int64_t nodeCountField = -1;
    uint32_t extraFlags = 0;
    // Cut the block-info section by this many bytes before it is compressed.
    size_t truncateInfo = 0;
};

inline Bytes BlockPayload(const BlockPlan& block)
{
    if (!block.payloadOverride.empty())
        return block.payloadOverride;
    switch (block.type)
    {
        case 1: return LzmaCompress(block.data);
        case 2: return Lz4Compress(block.data, false);
        case 3: return Lz4Compress(block.data, true);
        default: return block.data;
    }
}

inline Bytes Compress(const Bytes& data, int type)
{
    BlockPlan plan;
    plan.data = data;
    plan.type = type;
    return BlockPayload(plan);
}

inline Bytes BuildFsArchive(const FsArchivePlan& plan)
{
    std::vector<Bytes> payloads;
    Bytes info(16, 0);
    PutU32(info, plan.blockCountField >= 0 ? static_cast<uint32_t>(plan.blockCountField) : static_cast<uint32_t>(plan.blocks.size()));
    for (const BlockPlan& block : plan.blocks)
    {
        payloads.push_back(BlockPayload(block));
        PutU32(info, block.uncompressedSizeField >= 0 ? static_cast<uint32_t>(block.uncompressedSizeField) : static_cast<uint32_t>(block.data.size()));
        PutU32(info, block.compressedSizeField >= 0 ? static_cast<uint32_t>(block.compressedSizeField) : static_cast<uint32_t>(payloads.back().size()));
        PutU16(info, static_cast<uint16_t>(block.type | (block.streamed ? 0x40 : 0)));
    }
    if (plan.directory)
    {
        PutU32(info, plan.nodeCountField >= 0 ? static_cast<uint32_t>(plan.nodeCountField) : static_cast<uint32_t>(plan.nodes.size()));
        for (const NodePlan& node : plan.nodes)
        {
            PutU64(info, node.offset);
            PutU64(info, node.size);
            PutU32(info, node.flags);
            PutString(info, node.path);
        }
    }
    info.resize(info.size() - std::min(plan.truncateInfo, info.size()));
    const Bytes storedInfo = plan.infoType == 0 ? info : Compress(info, plan.infoType);
    const uint32_t flags = static_cast<uint32_t>(plan.infoType) | (plan.directory ? 0x40 : 0) | (plan.atEnd ? 0x80 : 0) | (plan.webCompat ? 0x100 : 0) | plan.extraFlags;

    Bytes header;
    PutString(header, plan.signature);
    PutU32(header, plan.version);
    PutString(header, plan.versionString);
    PutString(header, plan.revision);
    const size_t headerSize = header.size() + 8 + 12;
    Bytes data;
    for (const Bytes& p : payloads)
        data.insert(data.end(), p.begin(), p.end());
    const uint64_t total = headerSize + storedInfo.size() + data.size();
    PutU64(header, plan.totalSizeField >= 0 ? static_cast<uint64_t>(plan.totalSizeField) : total);
    PutU32(header, plan.compressedInfoSizeField >= 0 ? static_cast<uint32_t>(plan.compressedInfoSizeField) : static_cast<uint32_t>(storedInfo.size()));
    PutU32(header, plan.uncompressedInfoSizeField >= 0 ? static_cast<uint32_t>(plan.uncompressedInfoSizeField) : static_cast<uint32_t>(info.size() + plan.truncateInfo));
    PutU32(header, flags);
    Bytes out = header;
    if (plan.atEnd)
    {
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), storedInfo.begin(), storedInfo.end());
    }
    else
    {
        out.insert(out.end(), storedInfo.begin(), storedInfo.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// A "KelvoRaw" or "KelvoWeb" archive of the old forms: the directory (count, then per
// node its path, offset and size) at the start of the data, all of it one stored or one
// LZMA stream (stand-alone layout: properties, 8-byte size "unknown", the coded data).
inline Bytes BuildLegacyArchive(bool web, uint32_t version, const std::vector<std::pair<std::string, Bytes>>& files)
{
    size_t directorySize = 4;
    for (const auto& file : files)
        directorySize += file.first.size() + 1 + 8;
    Bytes stream;
    PutU32(stream, static_cast<uint32_t>(files.size()));
    uint64_t offset = directorySize;
    for (const auto& file : files)
    {
        PutString(stream, file.first);
        PutU32(stream, static_cast<uint32_t>(offset));
        PutU32(stream, static_cast<uint32_t>(file.second.size()));
        offset += file.second.size();
    }
    for (const auto& file : files)
        stream.insert(stream.end(), file.second.begin(), file.second.end());
    Bytes data = stream;
    if (web)
    {
        const Bytes coded = LzmaCompress(stream, true, 1 << 20);
        data.assign(coded.begin(), coded.begin() + 5);
        data.insert(data.end(), 8, 0xFF);
        data.insert(data.end(), coded.begin() + 5, coded.end());
    }
    Bytes head;
    PutString(head, web ? "KelvoWeb" : "KelvoRaw");
    PutU32(head, version);
    PutString(head, "5.x.x");
    PutString(head, "1.2.3f4");
    if (version >= 4)
        head.insert(head.end(), 20, 0);
    PutU32(head, 0);
    const size_t headerSize = head.size() + 4 + 4 + 4 + 8 + (version >= 2 ? 4 : 0) + (version >= 3 ? 4 : 0);
    PutU32(head, static_cast<uint32_t>(headerSize));
    PutU32(head, 1);
    PutU32(head, 1);
    PutU32(head, static_cast<uint32_t>(data.size()));
    PutU32(head, static_cast<uint32_t>(stream.size()));
    if (version >= 2)
        PutU32(head, static_cast<uint32_t>(headerSize + data.size()));
    if (version >= 3)
        PutU32(head, 0);
    head.insert(head.end(), data.begin(), data.end());
    return head;
}

// Blocks of blockSize over data, all of one type, and one node per entry of `sizes`
// laid end to end (paths "n0", "n1", ...).
inline FsArchivePlan SimplePlan(const Bytes& data, size_t blockSize, int type, const std::vector<uint64_t>& sizes, bool streamed = false)
{
    FsArchivePlan plan;
    for (size_t i = 0; i < data.size(); i += blockSize)
    {
        BlockPlan block;
        block.data.assign(data.begin() + i, data.begin() + std::min(data.size(), i + blockSize));
        block.type = type;
        block.streamed = streamed;
        plan.blocks.push_back(block);
    }
    uint64_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        plan.nodes.push_back({offset, sizes[i], 0, "n" + std::to_string(i)});
        offset += sizes[i];
    }
    return plan;
}

// A node the independent checker must find with these bytes (and flags, unless -1).
struct ExpectedNode
{
    std::string path;
    Bytes payload;
    int64_t flags = -1;
};

// What tools/fixtures/check_archive.py says about an archive on disk.
struct ArchiveCheck
{
    int status = -1;    // 0: every check passed
    std::string output; // "key value" lines, "block usize csize flags" lines, "OK" or "FAIL: why"

    // The number printed after "key " (-1 when missing).
    int64_t Value(const std::string& key) const
    {
        const std::string prefix = "\n" + key + " ";
        const std::string text = "\n" + output;
        const size_t at = text.find(prefix);
        return at == std::string::npos ? -1 : std::strtoll(text.c_str() + at + prefix.size(), nullptr, 10);
    }
    // The block table as the checker decoded it: {usize, csize, flags} per block.
    std::vector<std::vector<int64_t>> Blocks() const
    {
        std::vector<std::vector<int64_t>> blocks;
        size_t at = 0;
        while ((at = output.find("block ", at)) != std::string::npos)
        {
            if (at == 0 || output[at - 1] == '\n')
            {
                long long u = 0, c = 0, f = 0;
                if (std::sscanf(output.c_str() + at, "block %lld %lld %lld", &u, &c, &f) == 3)
                    blocks.push_back({u, c, f});
            }
            at += 6;
        }
        return blocks;
    }
};

// Runs the checker on the archive; with exact set the archive must hold no other nodes.
inline ArchiveCheck CheckArchive(const std::string& archive, const std::vector<ExpectedNode>& nodes, bool exact = true)
{
    FileTestSupport::TempDirectory temp;
    std::string manifest;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const std::string payload = temp / ("payload" + std::to_string(i));
        FileTestSupport::WriteRawFile(payload, std::string(nodes[i].payload.begin(), nodes[i].payload.end()));
        manifest += nodes[i].path + "\t" + payload;
        if (nodes[i].flags >= 0)
            manifest += "\t" + std::to_string(nodes[i].flags);
        manifest += "\n";
    }
    FileTestSupport::WriteRawFile(temp / "manifest.txt", manifest);
    // The system's interpreter when there is one: version-manager shims take a second to start.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string command = python + " " + FileTestSupport::ShellQuote(KelvoTesting::SourceTreePath("tools/fixtures/check_archive.py")) + " " +
        FileTestSupport::ShellQuote(archive) + " --manifest " + FileTestSupport::ShellQuote(temp / "manifest.txt") + (exact ? " --exact" : "") + " 2>&1";
    ArchiveCheck check;
    check.status = FileTestSupport::RunCommand(command, &check.output);
    return check;
}

// Nodes "n0", "n1", ... of the given sizes laid end to end over data, as the checker
// should find them.
inline std::vector<ExpectedNode> EndToEndNodes(const Bytes& data, const std::vector<uint64_t>& sizes)
{
    std::vector<ExpectedNode> nodes;
    uint64_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        nodes.push_back({"n" + std::to_string(i), Bytes(data.begin() + offset, data.begin() + offset + sizes[i]), 0});
        offset += sizes[i];
    }
    return nodes;
}

// A whole file from disk (empty when it can't be read).
inline Bytes ReadBytes(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(FileTestSupport::ReadRawFile(path, text)) << path;
    return Bytes(text.begin(), text.end());
}

// The nodes the manifest lists for a fixture archive, with their payloads and flags.
inline std::vector<ExpectedNode> FixtureNodes(const std::string& archive)
{
    std::vector<ExpectedNode> nodes;
    for (const ManifestLine& line : ReadManifest())
    {
        if (line.archive == archive)
            nodes.push_back({line.path, ReadFixture("payloads/" + line.payload), line.flags});
    }
    return nodes;
}

// A front end with a memory file system mounted at "mem:/" for the test's lifetime.
class MemoryFileSystemScope
{
public:
    MemoryFileSystemScope() : m_Handler("mem:/") { GetFileSystem()->Mount(&m_Handler); }
    ~MemoryFileSystemScope() { GetFileSystem()->Unmount(&m_Handler); }
    MemoryFileSystemScope(const MemoryFileSystemScope&) = delete;
    MemoryFileSystemScope& operator=(const MemoryFileSystemScope&) = delete;

    MemoryFileSystem& Handler() { return m_Handler; }

    // Writes bytes to a memory file; the path may name any key below "mem:/".
    bool Put(const std::string& path, const Bytes& bytes)
    {
        FileAccessor file;
        if (!file.Open(path.c_str(), kFileModeWrite))
            return false;
        uint64_t written = 0;
        const bool ok = bytes.empty() || file.Write(bytes.size(), bytes.data(), written);
        file.Close();
        return ok && written == bytes.size();
    }

private:
    FileTestSupport::FileSystemScope m_FrontEnd;
    MemoryFileSystem m_Handler;
};
}
