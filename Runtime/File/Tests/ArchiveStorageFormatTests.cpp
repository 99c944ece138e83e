// Parsing archive headers, block tables and node tables of every form, and refusing
// damaged ones.

#include <gtest/gtest.h>
#include <string>
#include "Runtime/File/ArchiveStorageFormat.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"

using namespace ArchiveTestSupport;
using FileTestSupport::LogRecorder;

namespace ArchiveStorageFormatTestsDetail
{
struct Parsed
{
    int32_t result;
    ArchiveStorageLayout layout{kMemFile};
    std::string problem;
};

std::unique_ptr<Parsed> Parse(Bytes bytes)
{
    std::unique_ptr<Parsed> out(new Parsed);
    FileAccessor file;
    if (!OpenMemoryBufferAsFile(file, kMemFile, kFileModeRead, bytes.empty() ? nullptr : bytes.data(), bytes.size(), false))
    {
        // An empty buffer makes an empty file.
        EXPECT_TRUE(bytes.empty());
    }
    core::string problem;
    out->result = ParseArchiveStorage(file, out->layout, &problem);
    out->problem = problem.c_str();
    file.Close();
    return out;
}

FsArchivePlan TwoNodePlan(int type = 2)
{
    Bytes data = MakeBytes(40000, 1);
    FsArchivePlan plan = SimplePlan(data, 16384, type, {25000, 15000});
    // Long, alike paths: the block-info section then compresses with every codec.
    for (size_t i = 0; i < plan.nodes.size(); ++i)
        plan.nodes[i].path = "assets/levels/common/shared/textures/node" + std::to_string(i) + ".assets";
    return plan;
}

Bytes Legacy(const std::string& signature, uint32_t version, uint32_t levels, uint32_t entries, uint32_t compressed, uint32_t uncompressed,
    const Bytes& data, uint32_t total = 0)
{
    Bytes b;
    PutString(b, signature);
    PutU32(b, version);
    PutString(b, "5.x.x");
    PutString(b, "1.2.3f4");
    if (version >= 4)
        b.insert(b.end(), 20, 0);
    PutU32(b, 0);
    const size_t headerSize = b.size() + 12 + 8 * entries + (version >= 2 ? 4 : 0) + (version >= 3 ? 4 : 0);
    PutU32(b, static_cast<uint32_t>(headerSize));
    PutU32(b, levels);
    PutU32(b, entries);
    for (uint32_t i = 0; i < entries; ++i)
    {
        PutU32(b, compressed);
        PutU32(b, uncompressed);
    }
    if (version >= 2)
        PutU32(b, total != 0 ? total : static_cast<uint32_t>(headerSize + data.size()));
    if (version >= 3)
        PutU32(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
}

using namespace ArchiveStorageFormatTestsDetail;

TEST(ArchiveStorageFormat, HeaderWrittenByThisSystemHasTheDocumentedSize)
{
    for (const char* revision : {"", "1.2.3f4", "2024.1.0a17"})
    {
        ArchiveStorageHeader header;
        header.revision = revision;
        EXPECT_EQ(header.signature, "KelvoFS");
        EXPECT_EQ(header.formatVersion, 6u);
        EXPECT_EQ(header.versionString, "5.x.x");
        EXPECT_EQ(GetArchiveHeaderSize(header), 39u + std::strlen(revision));
    }
    ArchiveStorageHeader compat;
    compat.revision = "1.2.3f4";
    compat.flags = kArchiveWebSignatureCompat;
    EXPECT_EQ(GetArchiveHeaderSize(compat), 9u + 4u + 6u + 8u + 20u);
}

TEST(ArchiveStorageFormat, VersionsAboveSixAreRefusedAndZeroIsAccepted)
{
    struct Case
    {
        uint32_t version;
        int32_t result;
    };
    for (const Case c : {Case{0, 0}, Case{5, 0}, Case{6, 0}, Case{7, -1}, Case{0xFFFFFFFF, -1}})
    {
        SCOPED_TRACE(c.version);
        FsArchivePlan plan = TwoNodePlan();
        plan.version = c.version;
        auto parsed = Parse(BuildFsArchive(plan));
        EXPECT_EQ(parsed->result, c.result);
        if (c.result == 0)
        {
            EXPECT_EQ(parsed->layout.header.formatVersion, c.version);
            EXPECT_EQ(parsed->layout.blocks.size(), 3u);
            EXPECT_EQ(parsed->layout.nodes.size(), 2u);
        }
    }
}

TEST(ArchiveStorageFormat, VersionSevenIsReportedWithTheArchivePath)
{
    MemoryFileSystemScope memory;
    FsArchivePlan plan = TwoNodePlan();
    plan.version = 7;
    ASSERT_TRUE(memory.Put("mem:/seven.kar", BuildFsArchive(plan)));
    LogRecorder log;
    ArchiveStorageReader* reader = KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    EXPECT_EQ(reader->ReadHeader(FileEntryData("mem:/seven.kar"), true, true), -1);
    EXPECT_EQ(log.CountMessages("Unable to read header from archive file: mem:/seven.kar"), 1u);
    EXPECT_FALSE(reader->IsFileOpen());
    reader->Release();
    // Without reporting, and for result 1, nothing is logged.
    LogRecorder quiet;
    reader = KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    EXPECT_EQ(reader->ReadHeader(FileEntryData("mem:/seven.kar"), true, false), -1);
    reader->Release();
    ASSERT_TRUE(memory.Put("mem:/short.kar", Bytes{'K', 'e', 'l'}));
    reader = KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    EXPECT_EQ(reader->ReadHeader(FileEntryData("mem:/short.kar"), true, true), 1);
    reader->Release();
    EXPECT_TRUE(quiet.Messages().empty());
}

TEST(ArchiveStorageFormat, WebSignatureVersionSixIsReadAsFileSystemForm)
{
    for (bool compat : {false, true})
    {
        SCOPED_TRACE(compat);
        FsArchivePlan plan = TwoNodePlan();
        plan.signature = "KelvoWeb";
        plan.webCompat = compat;
        // Without the flag the header size counts 8 signature bytes, so the block-info
        // section is looked for one byte early: the archive must say where it is.
        plan.atEnd = !compat;
        auto parsed = Parse(BuildFsArchive(plan));
        if (compat)
        {
            ASSERT_EQ(parsed->result, 0) << parsed->problem;
            EXPECT_EQ(parsed->layout.header.signature, "KelvoFS");
            EXPECT_EQ(parsed->layout.headerSize, 9u + 4u + 6u + 8u + 20u);
            EXPECT_EQ(parsed->layout.nodes.size(), 2u);
            EXPECT_EQ(parsed->layout.dataAreaPosition, parsed->layout.headerSize + parsed->layout.header.compressedBlockInfoSize);
        }
        else
        {
            ASSERT_EQ(parsed->result, 0) << parsed->problem;
            EXPECT_EQ(parsed->layout.header.signature, "KelvoFS");
            EXPECT_EQ(parsed->layout.headerSize, 7u + 5u + 7u + 27u);
        }
    }
    // The committed fixture: the flag set, blocks right after the block-info section.
    auto fixture = Parse(ReadFixture("web6_compat.kar"));
    ASSERT_EQ(fixture->result, 0) << fixture->problem;
    EXPECT_EQ(fixture->layout.header.flags & kArchiveWebSignatureCompat, kArchiveWebSignatureCompat);
    EXPECT_EQ(fixture->layout.nodes.size(), 5u);
}

TEST(ArchiveStorageFormat, BlockInfoAtTheEndNeedsTheArchiveSize)
{
    FsArchivePlan plan = TwoNodePlan();
    plan.atEnd = true;
    EXPECT_EQ(Parse(BuildFsArchive(plan))->result, 0);
    plan.totalSizeField = 0;
    auto parsed = Parse(BuildFsArchive(plan));
    EXPECT_NE(parsed->result, 0);
    EXPECT_EQ(parsed->result, -1);
}

TEST(ArchiveStorageFormat, BlockInfoDecodingOneByteShortFails)
{
    for (int infoType : {0, 2, 3, 1})
    {
        SCOPED_TRACE(infoType);
        FsArchivePlan plan = TwoNodePlan();
        plan.infoType = infoType;
        plan.truncateInfo = 1; // the section holds one byte less than its header says
        if (infoType == 0)
            plan.compressedInfoSizeField = -1;
        auto parsed = Parse(BuildFsArchive(plan));
        EXPECT_EQ(parsed->result, 1) << parsed->problem;
        plan.truncateInfo = 0;
        EXPECT_EQ(Parse(BuildFsArchive(plan))->result, 0);
    }
}

TEST(ArchiveStorageFormat, WithoutTheDirectoryFlagTheNodeTableIsEmpty)
{
    FsArchivePlan plan = TwoNodePlan();
    plan.directory = false;
    auto parsed = Parse(BuildFsArchive(plan));
    ASSERT_EQ(parsed->result, 0) << parsed->problem;
    EXPECT_TRUE(parsed->layout.directoryComplete);
    EXPECT_TRUE(parsed->layout.nodes.empty());
    EXPECT_EQ(parsed->layout.blocks.size(), 3u);
}

TEST(ArchiveStorageFormat, UncompressedBlockInfoSmallerThanCompressedIsUnsupported)
{
    FsArchivePlan plan = TwoNodePlan();
    plan.uncompressedInfoSizeField = 10;
    EXPECT_EQ(Parse(BuildFsArchive(plan))->result, -1);
}

TEST(ArchiveStorageFormat, LegacyNodeFlagsFollowTheExtension)
{
    struct Case
    {
        const char* path;
        uint32_t flags;
    };
    const Case cases[] = {
        {"level0", 4}, {"data.assets", 4}, {"shared.sharedAssets", 4}, {"texture.resS", 0}, {"a.ASSETS", 0},
        {"folder.v2/level1", 4}, {"x/y.txt", 0}, {"trailing.", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLegacyArchiveNodeFlags(c.path), c.flags) << c.path;
}

TEST(ArchiveStorageFormat, LegacyFormsMapToOneStreamedBlock)
{
    const Bytes directory = [] {
        Bytes d;
        PutU32(d, 1);
        PutString(d, "level0");
        PutU32(d, 15);
        PutU32(d, 3);
        d.push_back('a');
        d.push_back('b');
        d.push_back('c');
        return d;
    }();
    auto raw = Parse(Legacy("KelvoRaw", 3, 1, 1, static_cast<uint32_t>(directory.size()), static_cast<uint32_t>(directory.size()), directory));
    ASSERT_EQ(raw->result, 0) << raw->problem;
    ASSERT_EQ(raw->layout.blocks.size(), 1u);
    EXPECT_EQ(raw->layout.blocks[0].flags, kArchiveBlockStreamed);
    EXPECT_TRUE(raw->layout.directoryComplete);
    ASSERT_EQ(raw->layout.nodes.size(), 1u);
    EXPECT_EQ(raw->layout.nodes[0].path, "level0");
    EXPECT_EQ(raw->layout.nodes[0].flags, 4u);
    EXPECT_EQ(raw->layout.header.flags, 0u);

    // A "KelvoWeb" block of 9 bytes or more drops the LZMA size field; 8 bytes keep it.
    auto web = Parse(Legacy("KelvoWeb", 3, 1, 1, 20, 40, Bytes(20, 0)));
    ASSERT_EQ(web->result, 0) << web->problem;
    EXPECT_TRUE(web->layout.lzmaSizeSkip);
    EXPECT_EQ(web->layout.blocks[0].compressedSize, 12u);
    EXPECT_EQ(web->layout.blocks[0].flags, static_cast<uint16_t>(kArchiveBlockStreamed | 1u));
    EXPECT_FALSE(web->layout.directoryComplete);
    auto eight = Parse(Legacy("KelvoWeb", 3, 1, 1, 8, 40, Bytes(8, 0)));
    ASSERT_EQ(eight->result, 0) << eight->problem;
    EXPECT_FALSE(eight->layout.lzmaSizeSkip);
    EXPECT_EQ(eight->layout.blocks[0].compressedSize, 8u);

    // More levels than entries.
    EXPECT_EQ(Parse(Legacy("KelvoWeb", 3, 2, 1, 20, 40, Bytes(20, 0)))->result, 1);
    // Versions without the total size and the reserved word.
    EXPECT_EQ(Parse(Legacy("KelvoWeb", 1, 1, 1, 20, 40, Bytes(20, 0)))->result, 0);
}

TEST(ArchiveStorageFormat, UnknownOrPartialSignatures)
{
    EXPECT_EQ(Parse(Bytes())->result, 1);
    const Bytes notArchive = {'P', 'K', 3, 4, 0, 0};
    EXPECT_EQ(Parse(notArchive)->result, -1);
    const Bytes partial = {'K', 'e', 'l', 'v', 'o'};
    EXPECT_EQ(Parse(partial)->result, 1);
    const Bytes unknown = {'K', 'e', 'l', 'v', 'o', 'X', 0, 0, 0, 0, 6};
    EXPECT_EQ(Parse(unknown)->result, -1);
}

TEST(ArchiveStorageFormat, ArchiveFormVersionFiveOnly)
{
    const Bytes fixture = ReadFixture("archive_v5.kar");
    auto parsed = Parse(fixture);
    ASSERT_EQ(parsed->result, 0) << parsed->problem;
    EXPECT_EQ(parsed->layout.header.flags, kArchiveDirectoryInBlockInfo);
    EXPECT_EQ(parsed->layout.nodes.size(), 5u);
    EXPECT_EQ(parsed->layout.header.compressedBlockInfoSize, parsed->layout.dataAreaPosition);
    Bytes four = fixture;
    four[21 + 3] = 4; // the version word at the header position (21)
    EXPECT_EQ(Parse(four)->result, -1);
}

// Damaged archives are refused with a reason before anything is sized from them.
TEST(ArchiveStorageFormat, DamagedTablesAreRefused)
{
    struct Case
    {
        const char* name;
        void (*damage)(FsArchivePlan&);
        int32_t result;
    };
    const Case cases[] = {
        {"block count beyond the section", [](FsArchivePlan& s) { s.blockCountField = 0x7FFFFFFF; }, -1},
        {"node count beyond the section", [](FsArchivePlan& s) { s.nodeCountField = 0x10000000; }, -1},
        {"node past the data", [](FsArchivePlan& s) { s.nodes[1].size = 15001; }, -1},
        {"node offset wraps", [](FsArchivePlan& s) { s.nodes[1].offset = ~0ull - 10; }, -1},
        {"stored block sizes differ", [](FsArchivePlan& s) { s.blocks[0].type = 0; s.blocks[0].compressedSizeField = 100; }, -1},
        {"LZ4 block claims 1 GB", [](FsArchivePlan& s) { s.blocks[1].uncompressedSizeField = 1 << 30; }, -1},
        {"compressed block too large to decode whole", [](FsArchivePlan& s) { s.blocks[1].uncompressedSizeField = 65 << 20; s.blocks[1].compressedSizeField = 1 << 20; s.totalSizeField = 1ll << 40; }, -1},
        {"block info beyond the file", [](FsArchivePlan& s) { s.compressedInfoSizeField = 1 << 20; s.uncompressedInfoSizeField = 1 << 20; s.totalSizeField = 0; }, 1},
        {"block info beyond the archive size", [](FsArchivePlan& s) { s.compressedInfoSizeField = 1 << 20; s.uncompressedInfoSizeField = 1 << 20; }, -1},
        {"block info too large", [](FsArchivePlan& s) { s.infoType = 2; s.uncompressedInfoSizeField = 0x7FFFFFFF; }, -1},
        {"block info claims more than it can decode to", [](FsArchivePlan& s) { s.infoType = 2; s.uncompressedInfoSizeField = 60 << 20; }, -1},
        {"info at end past the total", [](FsArchivePlan& s) { s.atEnd = true; s.totalSizeField = 20; }, -1},
        {"blocks past the total", [](FsArchivePlan& s) { s.totalSizeField = 200; }, -1},
        {"unknown block-info codec", [](FsArchivePlan& s) { s.extraFlags = 5; }, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FsArchivePlan plan = TwoNodePlan();
        c.damage(plan);
        LogRecorder quiet;
        auto parsed = Parse(BuildFsArchive(plan));
        EXPECT_EQ(parsed->result, c.result) << parsed->problem;
        EXPECT_FALSE(parsed->problem.empty());
    }
}

TEST(ArchiveStorageFormat, DamagedLegacyAndArchiveFormsAreRefused)
{
    // A directory shorter than its own count word.
    EXPECT_EQ(Parse(Legacy("KelvoRaw", 3, 1, 1, 3, 3, Bytes(3, 0), 0))->result, 1);
    // Four billion level entries in a small file: the entry count follows the signature,
    // version, two texts and the reserved, header-size and level-count words.
    Bytes huge = Legacy("KelvoWeb", 3, 1, 1, 20, 40, Bytes(20, 0));
    const size_t entryCountAt = 9 + 4 + 6 + 8 + 4 + 4 + 4;
    huge[entryCountAt] = 0xFF;
    EXPECT_EQ(Parse(huge)->result, 1);
    // Data beyond the total size.
    EXPECT_EQ(Parse(Legacy("KelvoWeb", 3, 1, 1, 200, 40, Bytes(20, 0), 60))->result, -1);
    // A raw directory whose count can't fit in the data.
    Bytes directory;
    PutU32(directory, 0x40000000);
    EXPECT_EQ(Parse(Legacy("KelvoRaw", 3, 1, 1, 4, 4, directory))->result, -1);

    // "KelvoArchive" with block positions out of order.
    Bytes form = ReadFixture("archive_v5.kar");
    auto good = Parse(form);
    ASSERT_EQ(good->result, 0);
    const uint64_t dataPosition = good->layout.dataAreaPosition;
    // The last compressed entry (UInt64 position, UInt32 type, UInt32 streamed) ends at
    // the data position: its position made smaller than the one before.
    const size_t lastPosition = dataPosition - 16;
    for (int i = 0; i < 8; ++i)
        form[lastPosition + i] = 0;
    EXPECT_EQ(Parse(form)->result, -1);
}

TEST(ArchiveStorageFormat, BytesNeededBeforeTheBlockTable)
{
    ArchiveStorageHeader header;
    header.revision = "1.2.3f4";
    header.compressedBlockInfoSize = 100;
    EXPECT_EQ(GetArchiveBytesNeededForBlockTable(header), 46u + 100u);
    header.flags = kArchiveBlockInfoAtEnd;
    header.totalSize = 5000;
    EXPECT_EQ(GetArchiveBytesNeededForBlockTable(header), 5000u);
    header.totalSize = 0;
    EXPECT_EQ(GetArchiveBytesNeededForBlockTable(header), 0u);
    header.signature = "KelvoRaw";
    EXPECT_EQ(GetArchiveBytesNeededForBlockTable(header), 100u);
}
