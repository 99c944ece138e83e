// The archive writer: header and sizes, the two layouts, block cutting, refusals, and
// round trips through the archive reader, the archive file system and the independent
// checker (tools/fixtures/check_archive.py).

#include <gtest/gtest.h>
#include <functional>
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/ArchiveWriter.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/KelvoVersion.h"

using namespace ArchiveTestSupport;

namespace ArchiveWriterTestsDetail
{
constexpr uint32_t kBlock = 131072;

uint32_t GetU32(const Bytes& b, size_t at) { return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3]; }
uint64_t GetU64(const Bytes& b, size_t at) { return (uint64_t(GetU32(b, at)) << 32) | GetU32(b, at + 4); }

// The header fields in the order they are stored.
struct ParsedHeader
{
    std::string signature, versionString, revision;
    uint32_t version = 0, compressedInfo = 0, uncompressedInfo = 0, flags = 0;
    uint64_t total = 0;
    size_t size = 0;
};

ParsedHeader ParseHeader(const Bytes& b)
{
    ParsedHeader h;
    size_t at = 0;
    auto str = [&](std::string& out) { out = reinterpret_cast<const char*>(b.data() + at); at += out.size() + 1; };
    str(h.signature);
    h.version = GetU32(b, at); at += 4;
    str(h.versionString);
    str(h.revision);
    h.total = GetU64(b, at); at += 8;
    h.compressedInfo = GetU32(b, at); at += 4;
    h.uncompressedInfo = GetU32(b, at); at += 4;
    h.flags = GetU32(b, at); at += 4;
    h.size = at;
    return h;
}

class ArchiveWriterTest : public ::testing::Test
{
protected:
    FileTestSupport::FileSystemScope scope;
    FileTestSupport::TempDirectory temp;

    std::string Path(const std::string& name) { return temp / name; }
};

// Writes data as one kind of block and one node per entry of sizes (paths "n0", ...).
bool WriteSimple(const std::string& path, bool atStart, const Bytes& data, bool streamed, int type, uint32_t blockSize,
    const std::vector<uint64_t>& sizes, uint32_t* crc = nullptr, size_t piece = 0)
{
    ArchiveWriter writer;
    if (!writer.Create(path.c_str(), atStart) || !writer.BeginBlock(streamed, type, 1, blockSize))
        return false;
    const size_t step = piece == 0 ? data.size() : piece;
    for (size_t at = 0; at < data.size(); at += step)
    {
        if (!writer.AddData(data.data() + at, std::min(step, data.size() - at)))
            return false;
    }
    uint64_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        if (!writer.AddNode(("n" + std::to_string(i)).c_str(), 0, offset, sizes[i]))
            return false;
        offset += sizes[i];
    }
    uint32_t ignored;
    return writer.Finish(crc != nullptr ? *crc : ignored);
}

}

using namespace ArchiveWriterTestsDetail;

TEST_F(ArchiveWriterTest, HeaderSizesAndLayoutFollowTheFormatInBothLayouts)
{
    const Bytes data = MakeBytes(300000, 3);
    const std::vector<uint64_t> sizes = {100000, 0, 150000, 50000};
    for (bool atStart : {true, false})
    {
        SCOPED_TRACE(atStart ? "directory at the start" : "block info at the end");
        const std::string path = Path(atStart ? "start.kar" : "end.kar");
        ASSERT_TRUE(WriteSimple(path, atStart, data, false, kCompressionLz4, kBlock, sizes));
        const Bytes file = ReadBytes(path);
        const ParsedHeader h = ParseHeader(file);
        EXPECT_EQ("KelvoFS", h.signature);
        EXPECT_EQ(6u, h.version);
        EXPECT_EQ("5.x.x", h.versionString);
        EXPECT_EQ(std::string(kKelvoVersionString), h.revision);
        EXPECT_EQ(39 + std::strlen(kKelvoVersionString), h.size);
        EXPECT_EQ(atStart ? 0x40u : 0xC0u, h.flags);
        // 3 blocks, nodes "n0".."n3".
        const uint64_t s = 16 + 4 + 10 * 3 + 4 + 4 * (21 + 2);
        EXPECT_EQ(s, h.compressedInfo);
        EXPECT_EQ(s, h.uncompressedInfo);
        EXPECT_EQ(file.size(), h.total);
        const ArchiveCheck check = CheckArchive(path, EndToEndNodes(data, sizes));
        ASSERT_EQ(0, check.status) << check.output;
        uint64_t compressed = 0;
        for (const std::vector<int64_t>& block : check.Blocks())
            compressed += block[1];
        EXPECT_EQ(h.size + s + compressed, file.size());
        // The content hash: 16 zero bytes at the start of the block-info section.
        const size_t info = atStart ? h.size : file.size() - s;
        EXPECT_EQ(Bytes(16, 0), Bytes(file.begin() + info, file.begin() + info + 16));
    }
}

TEST_F(ArchiveWriterTest, TheDirectoryAtTheStartIsStagedAndHandsOutTheCrcOfTheData)
{
    const Bytes data = MakeBytes(200000, 5);
    uint32_t crc = 1;
    ASSERT_TRUE(WriteSimple(Path("a.kar"), true, data, false, kCompressionLz4, kBlock, {200000}, &crc));
    EXPECT_FALSE(FileTestSupport::PathExists(Path("a.kar.tmp")));
    const ArchiveCheck check = CheckArchive(Path("a.kar"), EndToEndNodes(data, {200000}));
    ASSERT_EQ(0, check.status) << check.output;
    EXPECT_EQ(check.Value("crc32"), static_cast<int64_t>(crc));

    crc = 1;
    ASSERT_TRUE(WriteSimple(Path("b.kar"), false, data, false, kCompressionLz4, kBlock, {200000}, &crc));
    EXPECT_EQ(0u, crc);
    EXPECT_FALSE(FileTestSupport::PathExists(Path("b.kar.tmp")));
}

TEST_F(ArchiveWriterTest, BlocksAreCutAtTheBlockSizeAndStoredWhenCompressionDoesNotShrinkThem)
{
    struct Case
    {
        const char* name;
        Bytes data;
        bool streamed;
        int type;
        size_t piece;
        std::vector<std::vector<int64_t>> blocks; // usize, flags (csize checked by the checker)
    };
    const Bytes text = MakeBytes(kBlock * 5 / 2, 7);
    const Bytes noise = MakeBytes(kBlock, 9, false);
    const Case cases[] = {
        {"2.5 blocks in one piece", text, false, kCompressionLz4, 0, {{kBlock, 2}, {kBlock, 2}, {kBlock / 2, 2}}},
        {"2.5 blocks in odd pieces", text, false, kCompressionLz4, 1000, {{kBlock, 2}, {kBlock, 2}, {kBlock / 2, 2}}},
        {"stored blocks", text, false, kCompressionNone, 70000, {{kBlock, 0}, {kBlock, 0}, {kBlock / 2, 0}}},
        {"noise does not shrink", noise, false, kCompressionLz4, 0, {{kBlock, 0}}},
        {"streamed stored block", text, true, kCompressionNone, 4096, {{kBlock * 5 / 2, 0x40}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteSimple(Path("c.kar"), false, c.data, c.streamed, c.type, kBlock, {c.data.size()}, nullptr, c.piece));
        const ArchiveCheck check = CheckArchive(Path("c.kar"), EndToEndNodes(c.data, {c.data.size()}));
        ASSERT_EQ(0, check.status) << check.output;
        const std::vector<std::vector<int64_t>> blocks = check.Blocks();
        ASSERT_EQ(c.blocks.size(), blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ(c.blocks[i][0], blocks[i][0]);
            EXPECT_EQ(c.blocks[i][1], blocks[i][2]);
            if (c.blocks[i][1] == 2)
                EXPECT_LT(blocks[i][1], blocks[i][0]);
            else
                EXPECT_EQ(blocks[i][0], blocks[i][1]);
        }
    }
}

TEST_F(ArchiveWriterTest, AStreamedLz4BlockIsRefused)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Create(Path("s.kar").c_str(), false));
    EXPECT_FALSE(writer.BeginBlock(true, kCompressionLz4, 1, kBlock));
    EXPECT_TRUE(writer.BeginBlock(true, kCompressionNone, 1, kBlock));
}

TEST_F(ArchiveWriterTest, RefusalsLogTheirTextAndFail)
{
    const std::string path = Path("r.kar");
    const std::string missing = Path("missing/r.kar");
    struct Case
    {
        const char* name;
        std::function<bool(ArchiveWriter&)> act;
        std::string message;
    };
    const Case cases[] = {
        {"data before a block", [](ArchiveWriter& w) { uint8_t b = 1; return w.AddData(&b, 1); },
            "BeginBlock must be called before adding any data to the archive '" + path + "'!"},
        {"end before a block", [](ArchiveWriter& w) { return w.EndBlock(true); },
            "BeginBlock must be called before adding any data to the archive '" + path + "'!"},
        {"a path added twice", [](ArchiveWriter& w) { return w.AddNode("a", 0, 0, 10) && w.AddNode("a", 0, 10, 10); },
            "Node 'a' already exists in the archive"},
        {"an empty node inside another", [](ArchiveWriter& w) { return w.AddNode("a", 0, 0, 10) && w.AddNode("b", 0, 5, 0); },
            "Node 'b' overlaps with existing node 'a' in the archive"},
        {"a node across another's start", [](ArchiveWriter& w) { return w.AddNode("a", 0, 10, 10) && w.AddNode("b", 0, 5, 6); },
            "Node 'b' overlaps with existing node 'a' in the archive"},
        {"a node ending beyond the data",
            [](ArchiveWriter& w) {
                uint32_t crc;
                uint8_t b[4] = {};
                return w.BeginBlock(false, 0, 1, 16) && w.AddData(b, 4) && w.AddNode("a", 0, 0, 5) && w.Finish(crc);
            },
            "Unable to finish archive '" + path + "': a node lies outside the archive's data."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Create(path.c_str(), false));
        EXPECT_FALSE(c.act(writer));
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
    }
    LogCapture log;
    ArchiveWriter writer;
    EXPECT_FALSE(writer.Create(missing.c_str(), false));
    EXPECT_EQ(std::vector<std::string>{"Unable to open archive file for writing: '" + missing + "', error: 1"}, log.Messages());
}

TEST_F(ArchiveWriterTest, NodesMayTouchAndARefusedNodeMayBeAddedElsewhere)
{
    LogCapture log;
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Create(Path("t.kar").c_str(), true));
    EXPECT_TRUE(writer.AddNode("a", 0, 0, 10));
    EXPECT_TRUE(writer.AddNode("b", 0, 10, 10));
    EXPECT_TRUE(writer.AddNode("empty at a's start", 0, 0, 0));
    // Before: an overlap refusal kept the name, so the corrected node was "already there".
    EXPECT_FALSE(writer.AddNode("c", 0, 15, 10));
    EXPECT_TRUE(writer.AddNode("c", 0, 20, 10));
    EXPECT_EQ(1u, log.Messages().size());
    const Bytes data = MakeBytes(30, 1);
    ASSERT_TRUE(writer.BeginBlock(false, kCompressionNone, 1, 16));
    ASSERT_TRUE(writer.AddData(data.data(), data.size()));
    uint32_t crc;
    ASSERT_TRUE(writer.Finish(crc));
    const ArchiveCheck check = CheckArchive(Path("t.kar"),
        {{"a", Bytes(data.begin(), data.begin() + 10)}, {"b", Bytes(data.begin() + 10, data.begin() + 20)},
            {"c", Bytes(data.begin() + 20, data.end())}, {"empty at a's start", {}}});
    EXPECT_EQ(0, check.status) << check.output;
}

TEST_F(ArchiveWriterTest, MixedArchivesReadBackThroughTheReaderAndAMount)
{
    // Stored, LZ4 and streamed stored blocks on one stream; paths in subfolders.
    const Bytes stored = MakeBytes(50000, 11);
    const Bytes lz4 = MakeBytes(300000, 12);
    const Bytes streamed = MakeBytes(90000, 13, false);
    Bytes all = stored;
    all.insert(all.end(), lz4.begin(), lz4.end());
    all.insert(all.end(), streamed.begin(), streamed.end());
    const std::vector<ExpectedNode> nodes = {
        {"data/stored.bin", Bytes(all.begin(), all.begin() + 40000), 0},
        {"data/deep/across.assets", Bytes(all.begin() + 40000, all.begin() + 360000), 4},
        {"data/deep/tail.resS", Bytes(all.begin() + 360000, all.end()), 0},
    };
    const uint64_t offsets[] = {0, 40000, 360000};
    for (bool atStart : {true, false})
    {
        SCOPED_TRACE(atStart ? "directory at the start" : "block info at the end");
        const std::string path = Path(atStart ? "mixed_start.kar" : "mixed_end.kar");
        {
            ArchiveWriter writer;
            ASSERT_TRUE(writer.Create(path.c_str(), atStart));
            ASSERT_TRUE(writer.AddNode(nodes[0].path.c_str(), 0, 0, 40000));
            ASSERT_TRUE(writer.BeginBlock(false, kCompressionNone, 1, 16384));
            ASSERT_TRUE(writer.AddData(stored.data(), stored.size()));
            ASSERT_TRUE(writer.BeginBlock(false, kCompressionLz4, 1, 65536));
            ASSERT_TRUE(writer.AddData(lz4.data(), lz4.size()));
            ASSERT_TRUE(writer.BeginBlock(true, kCompressionNone, 1, 0));
            ASSERT_TRUE(writer.AddData(streamed.data(), 30000));
            ASSERT_TRUE(writer.AddData(streamed.data() + 30000, streamed.size() - 30000));
            for (size_t i = 1; i < nodes.size(); ++i)
                ASSERT_TRUE(writer.AddNode(nodes[i].path.c_str(), static_cast<uint32_t>(nodes[i].flags), offsets[i], nodes[i].payload.size()));
            uint32_t crc;
            ASSERT_TRUE(writer.Finish(crc));
        }
        const std::vector<ExpectedNode>& written = nodes;
        const ArchiveCheck check = CheckArchive(path, written);
        ASSERT_EQ(0, check.status) << check.output;

        ArchiveStorageReader* reader = KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        ASSERT_EQ(0, reader->ReadHeader(FileEntryData(path.c_str()), true, true));
        for (const ExpectedNode& node : written)
        {
            const ArchiveNode* found = reader->FindNode(node.path.c_str());
            ASSERT_NE(nullptr, found) << node.path;
            Bytes back(found->size);
            uint64_t got = 0;
            ASSERT_TRUE(back.empty() || reader->Read(found->offset, found->size, back.data(), got));
            EXPECT_EQ(node.payload, back) << node.path;
        }
        reader->Close();
        reader->Release();

        ArchiveFileSystem archives(kMemFile, "archive:");
        ASSERT_TRUE(archives.MountArchive(path.c_str(), "m/"));
        for (const ExpectedNode& node : written)
        {
            FileEntryData entry;
            std::snprintf(entry.path, sizeof(entry.path), "archive:/m/%s", node.path.c_str());
            archives.AttachEntry(entry);
            FileAccessor file;
            ASSERT_TRUE(file.Open(entry, kFileModeRead)) << node.path;
            Bytes back(node.payload.size());
            uint64_t got = 0;
            ASSERT_TRUE(file.Read(back.size(), back.data(), got));
            EXPECT_EQ(node.payload, back) << node.path;
            file.Close();
        }
    }
}

TEST_F(ArchiveWriterTest, TheCheckerAcceptsTheGeneratedFixturesAndRefusesADamagedCopy)
{
    // The checker is the independent judge of the writer: it must pass the archives that
    // make_archives.py laid out by hand, and catch a broken one.
    const std::vector<std::string> payloadNames = {"text.txt", "noise.bin", "level0", "small.assets", "empty.resS"};
    for (const char* name : {"fs_stored_start.kar", "fs_lz4_end.kar", "fs_lzma_start.kar", "fs_lzma_streamed_end.kar", "fs_mixed_end.kar"})
    {
        SCOPED_TRACE(name);
        std::vector<ExpectedNode> nodes;
        for (const std::string& payload : payloadNames)
            nodes.push_back({std::string(name == std::string("fs_stored_start.kar") ? "data/" : "") + payload, ReadFixture("payloads/" + payload)});
        const ArchiveCheck check = CheckArchive(FixtureFolder() + "/" + name, nodes);
        EXPECT_EQ(0, check.status) << check.output;
        nodes[0].payload[0] ^= 1;
        EXPECT_EQ(1, CheckArchive(FixtureFolder() + "/" + name, nodes).status);
    }
    Bytes damaged = ReadFixture("fs_lz4_end.kar");
    damaged.pop_back();
    FileTestSupport::WriteRawFile(Path("damaged.kar"), std::string(damaged.begin(), damaged.end()));
    const ArchiveCheck check = CheckArchive(Path("damaged.kar"), {}, false);
    EXPECT_EQ(1, check.status) << check.output;
    EXPECT_NE(std::string::npos, check.output.find("FAIL: ")) << check.output;
}
