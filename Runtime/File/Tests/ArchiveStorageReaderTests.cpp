// The archive reader and its read files: archives built by an independent generator
// read back byte for byte, the shared block cache, streamed blocks, the "KelvoWeb"
// directory, seeking and damaged data.

#include <gtest/gtest.h>
#include <atomic>
#include <cfloat>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"

using namespace ArchiveTestSupport;
using FileTestSupport::LogRecorder;

namespace ArchiveStorageReaderTestsDetail
{
// A reader over a file the front end can open; released at the end of the scope.
struct ReaderHandle
{
    ArchiveStorageReader* reader = KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    ~ReaderHandle() { reader->Release(); }
    ArchiveStorageReader* operator->() { return reader; }
};

// The whole uncompressed stream, read in pieces of `step` bytes.
Bytes ReadStream(ArchiveStorageReader& reader, uint64_t step)
{
    Bytes out(reader.GetTotalUncompressedSize());
    uint64_t offset = 0;
    while (offset < out.size())
    {
        uint64_t got = 0;
        if (!reader.Read(offset, std::min<uint64_t>(step, out.size() - offset), out.data() + offset, got) || got == 0)
            break;
        offset += got;
    }
    out.resize(offset);
    return out;
}

bool OpenNode(ArchiveFileSystem& archives, const std::string& path, FileAccessor& file)
{
    FileEntryData entry;
    std::snprintf(entry.path, sizeof(entry.path), "%s", path.c_str());
    archives.AttachEntry(entry);
    return file.Open(entry, kFileModeRead);
}

Bytes ReadAll(FileAccessor& file, uint64_t step)
{
    Bytes out(file.GetLength());
    uint64_t done = 0;
    while (done < out.size())
    {
        uint64_t got = 0;
        if (!file.ReadAt(done, std::min<uint64_t>(step, out.size() - done), out.data() + done, got) || got == 0)
            break;
        done += got;
    }
    out.resize(done);
    return out;
}

// An archive built in memory, its reader's header read.
class ArchiveInMemory : public ::testing::Test
{
protected:
    void Build(const FsArchivePlan& plan)
    {
        m_Bytes = BuildFsArchive(plan);
        ASSERT_TRUE(m_Memory.Put("mem:/test.kar", m_Bytes));
        ASSERT_EQ(m_Reader->ReadHeader(FileEntryData("mem:/test.kar"), true, true), 0);
    }

    MemoryFileSystemScope m_Memory;
    ReaderHandle m_Reader;
    Bytes m_Bytes;
};
}

using namespace ArchiveStorageReaderTestsDetail;

TEST(ArchiveStorageReaderFixtures, EveryGeneratedArchiveReadsBackByteIdentical)
{
    FileTestSupport::FileSystemScope frontEnd;
    const std::vector<ManifestLine> manifest = ReadManifest();
    ASSERT_GE(manifest.size(), 40u);
    std::map<std::string, std::vector<ManifestLine>> byArchive;
    for (const ManifestLine& line : manifest)
        byArchive[line.archive].push_back(line);

    for (const auto& item : byArchive)
    {
        SCOPED_TRACE(item.first);
        const std::string path = FixtureFolder() + "/" + item.first;
        ReaderHandle reader;
        ASSERT_EQ(reader->ReadHeader(FileEntryData(path.c_str()), true, true), 0);
        // The whole stream in odd-sized pieces (windows, block edges, partial blocks).
        const Bytes stream = ReadStream(*reader.reader, 4099);
        ASSERT_EQ(stream.size(), reader->GetTotalUncompressedSize());
        ASSERT_TRUE(reader->IsDirectoryComplete());
        const ArchiveNodeList& nodes = reader->GetNodes();
        ASSERT_EQ(nodes.size(), item.second.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            SCOPED_TRACE(item.second[i].path);
            EXPECT_EQ(nodes[i].path, item.second[i].path.c_str());
            EXPECT_EQ(nodes[i].flags, item.second[i].flags);
            const Bytes expected = ReadFixture("payloads/" + item.second[i].payload);
            ASSERT_EQ(nodes[i].size, expected.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stream.begin() + nodes[i].offset));
        }
        reader->Close();
        EXPECT_FALSE(reader->IsFileOpen());
    }
}

TEST(ArchiveStorageReaderFixtures, NodesOpenedThroughTheArchiveFileSystemMatchTheirPayloads)
{
    FileTestSupport::FileSystemScope frontEnd;
    std::map<std::string, std::vector<ManifestLine>> byArchive;
    for (const ManifestLine& line : ReadManifest())
        byArchive[line.archive].push_back(line);
    for (const auto& item : byArchive)
    {
        // That one's directory is only known once its data has been read.
        if (item.first == "web_legacy.kar")
            continue;
        SCOPED_TRACE(item.first);
        ArchiveFileSystem archives(kMemFile, "archive:");
        ASSERT_TRUE(archives.MountArchive((FixtureFolder() + "/" + item.first).c_str(), "bundle/"));
        for (const ManifestLine& line : item.second)
        {
            SCOPED_TRACE(line.path);
            const Bytes expected = ReadFixture("payloads/" + line.payload);
            for (uint64_t step : {uint64_t(1) << 30, uint64_t(1000), uint64_t(16384)})
            {
                FileAccessor file;
                ASSERT_TRUE(OpenNode(archives, "archive:/bundle/" + line.path, file));
                EXPECT_EQ(file.GetLength(), expected.size());
                EXPECT_EQ(ReadAll(file, step), expected);
                file.Close();
            }
        }
    }
}

TEST_F(ArchiveInMemory, AReadAcrossBlocksDecodesEachBlockOnce)
{
    const Bytes data = MakeBytes(40000, 21);
    Build(SimplePlan(data, 16384, kCompressionLz4, {40000}));
    Bytes out(25000);
    uint64_t got = 0;
    ASSERT_TRUE(m_Reader->Read(10000, 10000, out.data(), got));
    ASSERT_EQ(got, 10000u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10000, data.begin() + 10000));
    EXPECT_EQ(m_Reader->GetBlockDecodeCount(), 2u);
    // The block decoded last is still in the cache.
    ASSERT_TRUE(m_Reader->Read(17000, 100, out.data(), got));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, data.begin() + 17000));
    EXPECT_EQ(m_Reader->GetBlockDecodeCount(), 2u);
    // Three blocks: two partial ones through the cache, the whole one in the middle
    // decoded straight into the destination.
    ASSERT_TRUE(m_Reader->Read(10000, 25000, out.data(), got));
    ASSERT_EQ(got, 25000u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 10000));
    EXPECT_EQ(m_Reader->GetBlockDecodeCount(), 5u);
    // Reads at or past the end.
    EXPECT_FALSE(m_Reader->Read(40000, 1, out.data(), got));
    ASSERT_TRUE(m_Reader->Read(39990, 100, out.data(), got));
    EXPECT_EQ(got, 10u);
}

TEST_F(ArchiveInMemory, RunsOfWholeBlocksOfMixedKindsReadBack)
{
    const Bytes data = MakeBytes(200000, 32);
    FsArchivePlan plan = SimplePlan(data, 16384, kCompressionLz4, {200000});
    const int types[] = {2, 2, 2, 0, 0, 3, 1, 1, 2, 0, 3, 3, 2};
    size_t compressed = 0;
    for (size_t i = 0; i < plan.blocks.size(); ++i)
    {
        plan.blocks[i].type = types[i % 13];
        compressed += plan.blocks[i].type != 0 ? 1 : 0;
    }
    plan.blocks[7].payloadOverride = plan.blocks[7].data; // compressed type, stored bytes
    plan.blocks[7].type = 2;
    --compressed;
    Build(plan);
    Bytes out(data.size());
    uint64_t got = 0;
    ASSERT_TRUE(m_Reader->Read(0, out.size(), out.data(), got));
    ASSERT_EQ(got, data.size());
    EXPECT_EQ(out, data);
    EXPECT_EQ(m_Reader->GetBlockDecodeCount(), compressed);
    // From the middle of a block to the middle of another.
    ASSERT_TRUE(m_Reader->Read(5000, 150000, out.data(), got));
    ASSERT_EQ(got, 150000u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 150000, data.begin() + 5000));
}

TEST_F(ArchiveInMemory, TwoThreadsReadingOneBlockDecodeItOnce)
{
    const Bytes data = MakeBytes(65536, 22);
    Build(SimplePlan(data, 65536, kCompressionLzma, {65536}));
    std::atomic<int> ready{0};
    std::vector<Bytes> results(4, Bytes(2000));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 4)
                std::this_thread::yield();
            uint64_t got = 0;
            EXPECT_TRUE(m_Reader->Read(1000 + t * 7000, 2000, results[t].data(), got));
            EXPECT_EQ(got, 2000u);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(m_Reader->GetBlockDecodeCount(), 1u);
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(std::equal(results[t].begin(), results[t].end(), data.begin() + 1000 + t * 7000));
}

TEST_F(ArchiveInMemory, ManyThreadsReadingRandomRangesGetTheRightBytes)
{
    const Bytes data = MakeBytes(300000, 33);
    FsArchivePlan plan = SimplePlan(data, 20000, kCompressionLz4, {300000});
    for (size_t i = 0; i < plan.blocks.size(); ++i)
    {
        plan.blocks[i].type = static_cast<int>(i % 4);
        plan.blocks[i].streamed = i % 5 == 4 && plan.blocks[i].type == kCompressionLzma;
    }
    Build(plan);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (uint32_t t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            uint32_t x = 12345 + t;
            Bytes out(30000);
            for (int round = 0; round < 150; ++round)
            {
                x = x * 1664525u + 1013904223u;
                const uint64_t offset = x % data.size();
                const uint64_t size = 1 + (x >> 8) % std::min<uint64_t>(out.size(), data.size() - offset);
                uint64_t got = 0;
                if (!m_Reader->Read(offset, size, out.data(), got) || got != size || !std::equal(out.begin(), out.begin() + size, data.begin() + offset))
                    wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ArchiveInMemory, ACompressedBlockWhoseSizesAgreeIsReadAsStored)
{
    const Bytes data = MakeBytes(5000, 23, false);
    FsArchivePlan plan = SimplePlan(data, 5000, kCompressionLz4, {5000});
    plan.blocks[0].payloadOverride = data;
    Build(plan);
    Bytes out(3000);
    uint64_t got = 0;
    ASSERT_TRUE(m_Reader->Read(1000, 3000, out.data(), got));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 1000));
    EXPECT_EQ(m_Reader->GetBlockDecodeCount(), 0u);
}

TEST_F(ArchiveInMemory, SeekAndReadAtTheNodeEdges)
{
    const Bytes data = MakeBytes(40000, 24);
    Build(SimplePlan(data, 16384, kCompressionLz4, {25000, 15000}));
    const ArchiveNode& first = m_Reader->GetNodes()[0];
    const ArchiveNode& last = m_Reader->GetNodes()[1];
    ArchiveReadFile file(m_Reader.reader, &first);
    m_Reader->Open(true);
    EXPECT_FALSE(file.Seek(25000, kFileSeekBegin));
    EXPECT_FALSE(file.Seek(-1, kFileSeekBegin));
    EXPECT_FALSE(file.Seek(0, static_cast<FileSeekOrigin>(4)));
    ASSERT_TRUE(file.Seek(1, kFileSeekEnd));
    EXPECT_EQ(file.GetPosition(), 24999);
    uint8_t byte = 0;
    uint64_t got = 0;
    ASSERT_TRUE(file.Read(1, &byte, got));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(byte, data[24999]);
    ASSERT_TRUE(file.Seek(0, kFileSeekBegin));
    ASSERT_TRUE(file.Seek(100, kFileSeekCurrent));
    EXPECT_EQ(file.GetPosition(), 100);
    // At the node's size: nothing to read, but more data follows in the archive.
    EXPECT_TRUE(file.ReadAt(25000, 10, &byte, got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(file.ReadAt(25001, 10, &byte, got));
    // The last node ends the data.
    ArchiveReadFile tail(m_Reader.reader, &last);
    m_Reader->Open(true);
    EXPECT_FALSE(tail.ReadAt(15000, 10, &byte, got));
    EXPECT_FALSE(file.Write(1, &byte, got));
    EXPECT_FALSE(file.SetLength(0));
    EXPECT_EQ(tail.GetLength(), 15000u);
}

TEST_F(ArchiveInMemory, AStreamedLzmaBlockReadsForwardAndStartsAgainForEarlierBytes)
{
    const Bytes data = MakeBytes(200000, 25);
    Build(SimplePlan(data, 200000, kCompressionLzma, {200000}, true));
    EXPECT_TRUE(m_Reader->HasStreamedCompressedBlocks());
    Bytes out(5000);
    uint64_t got = 0;
    for (uint64_t offset : {uint64_t(150000), uint64_t(160000), uint64_t(100), uint64_t(65530), uint64_t(195000)})
    {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(m_Reader->Read(offset, 5000, out.data(), got));
        ASSERT_EQ(got, 5000u);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + offset));
    }
    // Whole, in one read.
    Bytes all(data.size());
    ASSERT_TRUE(m_Reader->Read(0, all.size(), all.data(), got));
    EXPECT_EQ(all, data);
}

TEST_F(ArchiveInMemory, StoredStreamedBlocksAreCopied)
{
    const Bytes data = MakeBytes(100000, 26, false);
    Build(SimplePlan(data, 100000, kCompressionNone, {100000}, true));
    EXPECT_FALSE(m_Reader->HasStreamedCompressedBlocks());
    EXPECT_EQ(ReadStream(*m_Reader.reader, 3333), data);
}

TEST_F(ArchiveInMemory, StreamedLz4AndUnknownBlockTypesFailToRead)
{
    FsArchivePlan plan = SimplePlan(MakeBytes(20000, 27), 10000, kCompressionLz4, {20000});
    plan.blocks[0].streamed = true;
    plan.blocks[1].type = 4;
    plan.blocks[1].payloadOverride = Bytes(5000, 1);
    Build(plan);
    LogRecorder log;
    Bytes out(100);
    uint64_t got = 0;
    EXPECT_FALSE(m_Reader->Read(10, 100, out.data(), got));
    EXPECT_FALSE(m_Reader->Read(10010, 100, out.data(), got));
    EXPECT_EQ(log.CountMessages("Decompressing this format (4) is not supported on this platform."), 1u);
}

TEST_F(ArchiveInMemory, DamagedBlockDataFailsTheReadInsteadOfReturningGarbage)
{
    const Bytes data = MakeBytes(40000, 28);
    FsArchivePlan plan = SimplePlan(data, 16384, kCompressionLz4, {40000});
    Bytes payload = Lz4Compress(plan.blocks[1].data);
    for (size_t i = 20; i < payload.size(); i += 7)
        payload[i] ^= 0x5A;
    plan.blocks[1].payloadOverride = payload;
    Build(plan);
    Bytes out(40000);
    uint64_t got = 0;
    EXPECT_FALSE(m_Reader->Read(0, 40000, out.data(), got));
    EXPECT_FALSE(m_Reader->Read(20000, 100, out.data(), got));
    // The damaged block's entry was let go: the next attempt decodes again (and fails again).
    EXPECT_FALSE(m_Reader->Read(20000, 100, out.data(), got));
    ASSERT_TRUE(m_Reader->Read(100, 100, out.data(), got));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, data.begin() + 100));
}

TEST(ArchiveStorageReader, ATruncatedArchiveReadsShortWithoutTouchingMissingBytes)
{
    MemoryFileSystemScope memory;
    const Bytes data = MakeBytes(60000, 29);
    for (int type : {kCompressionNone, kCompressionLz4, kCompressionLzma})
    {
        SCOPED_TRACE(type);
        Bytes archive = BuildFsArchive(SimplePlan(data, 16384, type, {60000}));
        archive.resize(archive.size() - 500);
        ASSERT_TRUE(memory.Put("mem:/cut.kar", archive));
        ReaderHandle reader;
        ASSERT_EQ(reader->ReadHeader(FileEntryData("mem:/cut.kar"), true, true), 0);
        Bytes out(60000);
        uint64_t got = 0;
        ASSERT_TRUE(reader->Read(0, 60000, out.data(), got));
        EXPECT_LT(got, 60000u);
        EXPECT_GE(got, 49152u);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, data.begin()));
        // Stored bytes past the cut fail to read; a cut compressed block reads short.
        const bool ok = reader->Read(59800, 100, out.data(), got);
        EXPECT_TRUE(!ok || got < 100u);
        reader->Close();
    }
}

TEST(ArchiveStorageReader, TheWebDirectoryAppearsDuringASequentialRead)
{
    MemoryFileSystemScope memory;
    ASSERT_TRUE(memory.Put("mem:/web.kar", ReadFixture("web_legacy.kar")));
    ReaderHandle reader;
    ASSERT_EQ(reader->ReadHeader(FileEntryData("mem:/web.kar"), true, true), 0);
    EXPECT_FALSE(reader->IsDirectoryComplete());
    EXPECT_TRUE(reader->GetNodes().empty());
    EXPECT_EQ(reader->FindNode("level0"), nullptr);
    // Small pieces: the directory only parses once enough of them have arrived.
    uint64_t offset = 0;
    Bytes piece(7);
    int reads = 0;
    while (!reader->IsDirectoryComplete() && offset < 1000)
    {
        uint64_t got = 0;
        ASSERT_TRUE(reader->Read(offset, piece.size(), piece.data(), got));
        offset += got;
        ++reads;
    }
    EXPECT_TRUE(reader->IsDirectoryComplete());
    EXPECT_GT(reads, 1);
    ASSERT_EQ(reader->GetNodes().size(), 5u);
    const ArchiveNode* level = reader->FindNode("level0");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->flags, 4u);
    EXPECT_EQ(level->size, 20000u);
    EXPECT_EQ(reader->FindNode("empty.resS")->flags, 0u);
    EXPECT_EQ(reader->FindNode("small.assets")->flags, 4u);
}

TEST(ArchiveStorageReader, AWebDirectoryIsNotTakenFromBytesWithAGapBeforeThem)
{
    MemoryFileSystemScope memory;
    ASSERT_TRUE(memory.Put("mem:/web.kar", ReadFixture("web_legacy.kar")));
    ReaderHandle reader;
    ASSERT_EQ(reader->ReadHeader(FileEntryData("mem:/web.kar"), true, true), 0);
    Bytes out(500);
    uint64_t got = 0;
    // Read out of order first: zeros in place of the unread start must not parse as an
    // empty directory.
    ASSERT_TRUE(reader->Read(1000, 100, out.data(), got));
    EXPECT_FALSE(reader->IsDirectoryComplete());
    ASSERT_TRUE(reader->Read(0, 3, out.data(), got));
    EXPECT_FALSE(reader->IsDirectoryComplete());
    ASSERT_TRUE(reader->Read(3, 500, out.data(), got));
    EXPECT_TRUE(reader->IsDirectoryComplete());
    EXPECT_EQ(reader->GetNodes().size(), 5u);
}

TEST(ArchiveStorageReader, TheLastCloseEmptiesTheBlockCacheAndTheNextOpenReopens)
{
    MemoryFileSystemScope memory;
    const Bytes data = MakeBytes(40000, 30);
    ASSERT_TRUE(memory.Put("mem:/a.kar", BuildFsArchive(SimplePlan(data, 16384, kCompressionLz4, {20000, 20000}))));
    ArchiveFileSystem archives(kMemFile, "archive:");
    ASSERT_TRUE(archives.MountArchive("mem:/a.kar", ""));
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    ASSERT_TRUE(archives.FindNode("archive:/n0", reader, node));
    EXPECT_FALSE(reader->IsFileOpen());

    FileAccessor first, second;
    ASSERT_TRUE(OpenNode(archives, "archive:/n0", first));
    ASSERT_TRUE(OpenNode(archives, "archive:/n1", second));
    EXPECT_EQ(reader->GetOpenCount(), 2);
    Bytes out(100);
    uint64_t got = 0;
    ASSERT_TRUE(first.ReadAt(50, 100, out.data(), got));
    ASSERT_TRUE(second.ReadAt(50, 100, out.data(), got));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 20050));
    EXPECT_GE(reader->GetCacheEntryCount(), 1u);
    first.Close();
    EXPECT_TRUE(reader->IsFileOpen());
    EXPECT_GE(reader->GetCacheEntryCount(), 1u);
    second.Close();
    EXPECT_FALSE(reader->IsFileOpen());
    EXPECT_EQ(reader->GetCacheEntryCount(), 0u);

    FileAccessor again;
    ASSERT_TRUE(OpenNode(archives, "archive:/n0", again));
    EXPECT_TRUE(reader->IsFileOpen());
    ASSERT_TRUE(again.ReadAt(19000, 100, out.data(), got));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 19000));
}

TEST(ArchiveStorageReader, TheLargestChunkEstimate)
{
    MemoryFileSystemScope memory;
    struct Case
    {
        int type;
        bool streamed;
    };
    for (const Case c : {Case{kCompressionNone, false}, Case{kCompressionLz4, false}, Case{kCompressionLzma, true}})
    {
        const Bytes data = MakeBytes(200000, 31);
        FsArchivePlan plan = SimplePlan(data, 100000, c.type, {200000}, c.streamed);
        ASSERT_TRUE(memory.Put("mem:/e.kar", BuildFsArchive(plan)));
        ReaderHandle reader;
        ASSERT_EQ(reader->ReadHeader(FileEntryData("mem:/e.kar"), true, true), 0);
        uint64_t largest = 65536;
        float ratio = FLT_MAX;
        for (const ArchiveBlock& block : reader->GetBlocks())
        {
            if (!block.IsStreamed())
                largest = std::max<uint64_t>(largest, block.compressedSize);
            ratio = std::min(ratio, static_cast<float>(block.compressedSize) / static_cast<float>(block.uncompressedSize));
        }
        EXPECT_EQ(reader->GetLargestChunkEstimate(), static_cast<uint32_t>(static_cast<float>(largest) / ratio));
        reader->Close();
    }
}
