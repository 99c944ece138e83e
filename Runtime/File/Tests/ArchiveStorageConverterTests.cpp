// The archive stream converter: when the header parses, what it reports, copying and
// recompressing (checked by tools/fixtures/check_archive.py), feeding in pieces inline
// and on the worker, the bound on the input held, and failures.

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include "Runtime/File/ArchiveStorageConverter.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/ArchiveWriter.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/File/Tests/FakeFileHandler.h"
#include "Runtime/Testing/LogCapture.h"

using namespace ArchiveTestSupport;

namespace ArchiveStorageConverterTestsDetail
{
constexpr uint32_t kBlock = 131072;

// Opens the output from OnHeaderRead as the asset-bundle loader does. Its fields are
// written on whichever thread runs the step and read after Finish (or through atomics).
struct Listener : IArchiveStorageConverterListener
{
    std::string path;
    int32_t type = kCompressionLz4;
    uint32_t blockSize = kBlock;
    uint32_t level = 1;
    bool openOutput = true;
    bool answerHeader = true;
    bool answerDirectory = true;

    std::atomic<int> headerCalls{0};
    std::atomic<int> directoryCalls{0};
    std::atomic<bool> opened{false};
    bool needsRecompression = false;
    bool nodesAtHeader = false;
    int64_t nodesAtDirectory = -1;
    float progressAtDirectory = -1;
    uint64_t archiveSize = 0;
    uint64_t estimate = 0;

    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        ++headerCalls;
        needsRecompression = converter.NeedsRecompression(type);
        nodesAtHeader = converter.GetNodes() != nullptr;
        archiveSize = converter.GetArchiveSize();
        estimate = converter.GetConvertedSizeEstimate();
        if (openOutput)
            opened = converter.OpenOutput(path.c_str(), type, blockSize, level);
        return answerHeader && (!openOutput || opened);
    }
    bool OnDirectoryRead(ArchiveStorageConverter& converter) override
    {
        ++directoryCalls;
        const ArchiveNodeList* nodes = converter.GetNodes();
        nodesAtDirectory = nodes != nullptr ? static_cast<int64_t>(nodes->size()) : -1;
        progressAtDirectory = converter.GetProgress();
        return answerDirectory;
    }
};

struct Outcome
{
    std::vector<int32_t> feeds; // distinct results in order of first appearance
    bool finished = false;
};

// Feeds the archive in pieces and finishes.
Outcome Convert(const Bytes& archive, Listener& listener, bool threaded, size_t piece)
{
    Outcome outcome;
    ArchiveStorageConverter converter(&listener, threaded);
    for (size_t at = 0; at < archive.size(); at += piece)
    {
        const int32_t result = converter.Feed(archive.data() + at, std::min(piece, archive.size() - at));
        if (outcome.feeds.empty() || outcome.feeds.back() != result)
            outcome.feeds.push_back(result);
    }
    uint32_t crc = 1;
    outcome.finished = converter.Finish(crc);
    EXPECT_EQ(0u, crc);
    return outcome;
}

// A directory-at-start archive written by the engine's writer: nodes of the given sizes
// over data, paths "n0", "n1", ...
Bytes WriteArchive(const std::string& path, const Bytes& data, int type, uint32_t blockSize, const std::vector<uint64_t>& sizes)
{
    ArchiveWriter writer;
    EXPECT_TRUE(writer.Create(path.c_str(), true));
    EXPECT_TRUE(writer.BeginBlock(false, type, 1, blockSize));
    EXPECT_TRUE(writer.AddData(data.data(), data.size()));
    uint64_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        EXPECT_TRUE(writer.AddNode(("n" + std::to_string(i)).c_str(), 0, offset, sizes[i]));
        offset += sizes[i];
    }
    uint32_t crc;
    EXPECT_TRUE(writer.Finish(crc));
    return ReadBytes(path);
}

class ArchiveStorageConverterTest : public ::testing::Test
{
protected:
    FileTestSupport::FileSystemScope scope;
    FileTestSupport::TempDirectory temp;

    std::string Path(const std::string& name) { return temp / name; }
};
}

using namespace ArchiveStorageConverterTestsDetail;

TEST_F(ArchiveStorageConverterTest, TwelveBytesNeverParseTheThirteenthCan)
{
    const Bytes archive = WriteArchive(Path("in.kar"), MakeBytes(100000, 1, false), kCompressionNone, 16384, {100000});
    {
        LogCapture log;
        Listener listener;
        listener.path = Path("a.kar");
        ArchiveStorageConverter converter(&listener, false);
        EXPECT_EQ(1, converter.Feed(archive.data(), 12));
        uint32_t crc;
        EXPECT_FALSE(converter.Finish(crc));
        EXPECT_EQ(0, listener.headerCalls);
        EXPECT_EQ(std::vector<std::string>{"The archive stream ended before the whole archive arrived."}, log.Messages());
    }
    {
        // Fed byte by byte: the header parses once, when the first input block fills.
        Listener listener;
        listener.path = Path("b.kar");
        ArchiveStorageConverter converter(&listener, false);
        for (size_t i = 0; i < 32768; ++i)
        {
            ASSERT_EQ(1, converter.Feed(archive.data() + i, 1)) << i;
            ASSERT_EQ(i + 1 < 32768 ? 0 : 1, listener.headerCalls.load()) << i;
        }
        EXPECT_EQ(archive.size(), converter.GetArchiveSize());
    }
    struct Case
    {
        Bytes bytes;
        bool rejected;
    };
    const std::string signature = "KelvoArchive";
    Bytes twelve(signature.begin(), signature.end());
    Bytes thirteen = twelve;
    thirteen.push_back(0);
    for (const Case& c : {Case{twelve, false}, Case{thirteen, true}})
    {
        SCOPED_TRACE(c.bytes.size());
        LogCapture log;
        Listener listener;
        ArchiveStorageConverter converter(&listener, false);
        EXPECT_EQ(1, converter.Feed(c.bytes.data(), c.bytes.size()));
        uint32_t crc;
        EXPECT_FALSE(converter.Finish(crc));
        EXPECT_EQ(c.rejected, log.Contains("Unable to read header from archive file: <archive stream>"));
    }
    // The "KelvoArchive" form is refused as soon as its block is there.
    Bytes padded = ReadFixture("archive_v5.kar");
    padded.resize(std::max<size_t>(padded.size(), 32768), 0);
    LogCapture log;
    Listener listener;
    ArchiveStorageConverter converter(&listener, false);
    EXPECT_EQ(-1, converter.Feed(padded.data(), padded.size()));
    EXPECT_EQ(-1, converter.Feed(padded.data(), 1));
}

TEST_F(ArchiveStorageConverterTest, BlockInfoAtTheEndParsesOnlyOnceEverythingArrived)
{
    const Bytes archive = ReadFixture("fs_lzma_streamed_end.kar");
    Listener listener;
    listener.path = Path("out.kar");
    ArchiveStorageConverter converter(&listener, false);
    for (size_t at = 0; at + 1 < archive.size(); at += 1000)
        ASSERT_EQ(1, converter.Feed(archive.data() + at, std::min<size_t>(1000, archive.size() - 1 - at)));
    EXPECT_EQ(0, listener.headerCalls);
    EXPECT_EQ(0u, converter.GetArchiveSize());
    EXPECT_EQ(1, converter.Feed(archive.data() + archive.size() - 1, 1));
    uint32_t crc;
    EXPECT_TRUE(converter.Finish(crc));
    EXPECT_EQ(1, listener.headerCalls);
    const ArchiveCheck check = CheckArchive(Path("out.kar"), FixtureNodes("fs_lzma_streamed_end.kar"));
    EXPECT_EQ(0, check.status) << check.output;
}

TEST_F(ArchiveStorageConverterTest, SizesProgressAndNodesAnswerAsTheHeaderSays)
{
    const Bytes data = MakeBytes(300000, 2);
    const std::vector<uint64_t> sizes = {100000, 200000};
    const Bytes archive = WriteArchive(Path("in.kar"), data, kCompressionLz4, 65536, sizes);
    Listener listener;
    listener.path = Path("out.kar");
    listener.type = kCompressionNone;
    ArchiveStorageConverter converter(&listener, false);
    EXPECT_EQ(0u, converter.GetArchiveSize());
    EXPECT_EQ(0.0f, converter.GetProgress());
    EXPECT_EQ(0u, converter.GetConvertedSizeEstimate());
    EXPECT_EQ(nullptr, converter.GetNodes());
    EXPECT_FALSE(converter.NeedsRecompression(kCompressionNone));
    for (size_t at = 0; at < archive.size(); at += 4096)
        ASSERT_NE(-1, converter.Feed(archive.data() + at, std::min<size_t>(4096, archive.size() - at)));
    ASSERT_EQ(1, listener.headerCalls);
    EXPECT_EQ(archive.size(), listener.archiveSize);
    EXPECT_TRUE(listener.nodesAtHeader);
    // 5 blocks of 65536 at most; nodes "n0", "n1".
    const uint64_t headerSize = 39 + std::strlen(ArchiveStorageHeader().revision.c_str());
    EXPECT_EQ(300000 + headerSize + 20 + 10 * 5 + 4 + 2 * (21 + 2), listener.estimate);
    const float progress = converter.GetProgress();
    EXPECT_GT(progress, 0.0f);
    EXPECT_LT(progress, 1.0f);
    ASSERT_NE(nullptr, converter.GetNodes());
    EXPECT_EQ(2u, converter.GetNodes()->size());
    uint32_t crc;
    ASSERT_TRUE(converter.Finish(crc));
    EXPECT_EQ(1.0f, converter.GetProgress());
    EXPECT_EQ(1, listener.directoryCalls);
}

TEST_F(ArchiveStorageConverterTest, NeedsRecompressionFollowsTheBlockTypes)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, bool>> blocks; // type, streamed
        int32_t wanted;
        bool expected;
    };
    const Case cases[] = {
        {"LZ4 wanted as LZ4", {{2, false}, {2, false}}, 2, false},
        {"LZ4 high wanted as LZ4", {{3, false}, {2, false}}, 2, false},
        {"LZ4 wanted stored", {{2, false}}, 0, true},
        {"LZMA wanted stored", {{1, false}}, 0, true},
        {"LZMA wanted as LZ4", {{1, false}}, 2, true},
        {"streamed LZMA wanted as LZMA", {{1, true}}, 1, true},
        {"stored wanted stored", {{0, false}, {0, false}}, 0, false},
        {"streamed stored wanted stored", {{0, true}}, 0, false},
        {"stored wanted as LZ4", {{0, false}}, 2, true},
        {"mixed wanted as LZ4", {{2, false}, {0, false}}, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FsArchivePlan plan;
        for (size_t i = 0; i < c.blocks.size(); ++i)
            plan.blocks.push_back(MakeBlock(MakeBytes(5000, static_cast<uint32_t>(i)), c.blocks[i].first, c.blocks[i].second));
        const Bytes archive = BuildFsArchive(plan);
        Listener listener;
        listener.type = c.wanted;
        listener.openOutput = false;
        listener.answerHeader = false;
        ArchiveStorageConverter converter(&listener, false);
        (void)converter.Feed(archive.data(), archive.size());
        uint32_t crc;
        EXPECT_FALSE(converter.Finish(crc));
        ASSERT_EQ(1, listener.headerCalls);
        EXPECT_EQ(c.expected, listener.needsRecompression);
    }
}

TEST_F(ArchiveStorageConverterTest, MatchingBlocksAreCopiedAndOthersRecompressed)
{
    const Bytes data = MakeBytes(700000, 4);
    const std::vector<uint64_t> sizes = {300000, 0, 400000};
    const Bytes lz4 = WriteArchive(Path("lz4.kar"), data, kCompressionLz4, kBlock, sizes);
    {
        SCOPED_TRACE("LZ4 wanted as LZ4: a copy");
        Listener listener;
        listener.path = Path("copy.kar");
        const Outcome outcome = Convert(lz4, listener, false, 65536);
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(listener.needsRecompression);
        EXPECT_EQ(lz4, ReadBytes(Path("copy.kar")));
        EXPECT_EQ(0, FileTestSupport::RunCommand("cmp -s " + FileTestSupport::ShellQuote(Path("lz4.kar")) + " " + FileTestSupport::ShellQuote(Path("copy.kar"))));
    }
    {
        SCOPED_TRACE("LZ4 wanted stored: one streamed stored block");
        Listener listener;
        listener.path = Path("stored.kar");
        listener.type = kCompressionNone;
        ASSERT_TRUE(Convert(lz4, listener, false, 65536).finished);
        const ArchiveCheck check = CheckArchive(Path("stored.kar"), EndToEndNodes(data, sizes));
        ASSERT_EQ(0, check.status) << check.output;
        EXPECT_EQ((std::vector<std::vector<int64_t>>{{700000, 700000, 0x40}}), check.Blocks());
        EXPECT_EQ(0xC0, check.Value("flags"));
    }
    struct Fixture
    {
        const char* name;
        bool directoryInData; // "KelvoWeb" of the old form: the directory is the data's start
    };
    // Old and version-6 web forms, LZMA blocks (whole and streamed) and mixed types.
    for (const Fixture& fixture : {Fixture{"web_legacy.kar", true}, Fixture{"fs_lzma_streamed_end.kar", false}, Fixture{"web6_lzma.kar", false}, Fixture{"fs_lzma_start.kar", false}, Fixture{"fs_mixed_end.kar", false},
             Fixture{"web6_compat.kar", false}})
    {
        SCOPED_TRACE(fixture.name);
        Listener listener;
        listener.path = Path("lzma.kar");
        ASSERT_TRUE(Convert(ReadFixture(fixture.name), listener, false, 4096).finished);
        // Its LZ4 blocks are copied as they are.
        EXPECT_EQ(std::string(fixture.name) != "web6_compat.kar", listener.needsRecompression);
        EXPECT_EQ(!fixture.directoryInData, listener.nodesAtHeader);
        EXPECT_EQ(1, listener.directoryCalls);
        EXPECT_EQ(5, listener.nodesAtDirectory);
        if (fixture.directoryInData)
            EXPECT_GT(listener.progressAtDirectory, 0.0f);
        const ArchiveCheck check = CheckArchive(Path("lzma.kar"), FixtureNodes(fixture.name));
        ASSERT_EQ(0, check.status) << check.output;
        for (const std::vector<int64_t>& block : check.Blocks())
            EXPECT_TRUE(block[2] == kCompressionLz4 || block[2] == kCompressionNone) << block[2];
    }
}

TEST_F(ArchiveStorageConverterTest, ALargeOldWebStreamBecomesLz4BlocksOfTheChosenSize)
{
    const Bytes first = MakeBytes(300000, 5);
    const Bytes second = MakeBytes(200000, 6, false);
    const Bytes archive = BuildLegacyArchive(true, 3, {{"CAB-first", first}, {"sub/second.resS", second}});
    Listener listener;
    listener.path = Path("web.kar");
    ASSERT_TRUE(Convert(archive, listener, false, 65536).finished);
    // The directory is reported once the decoded bytes hold it, not before.
    EXPECT_FALSE(listener.nodesAtHeader);
    EXPECT_EQ(2, listener.nodesAtDirectory);
    EXPECT_GT(listener.progressAtDirectory, 0.0f);
    const ArchiveCheck check = CheckArchive(Path("web.kar"), {{"CAB-first", first, 4}, {"sub/second.resS", second, 0}});
    ASSERT_EQ(0, check.status) << check.output;
    const std::vector<std::vector<int64_t>> blocks = check.Blocks();
    ASSERT_EQ(4u, blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(i + 1 < blocks.size() ? kBlock : check.Value("uncompressed_size") - 3 * kBlock, blocks[i][0]);
}

TEST_F(ArchiveStorageConverterTest, PiecesOfAnySizeInlineOrOnTheWorkerGiveTheSameFile)
{
    const Bytes data = MakeBytes(150000, 7);
    const Bytes archive = BuildLegacyArchive(true, 3, {{"CAB-a", data}, {"b.resS", MakeBytes(60000, 8, false)}});
    const Bytes lz4 = WriteArchive(Path("lz4.kar"), MakeBytes(200000, 9), kCompressionLz4, 16384, {200000});
    struct Source
    {
        const char* name;
        Bytes bytes;
        int32_t type;
    };
    for (const Source& source : {Source{"old web to LZ4", archive, kCompressionLz4}, Source{"LZ4 to stored", lz4, kCompressionNone},
             Source{"LZ4 copied", lz4, kCompressionLz4}})
    {
        SCOPED_TRACE(source.name);
        Bytes reference;
        for (bool threaded : {false, true})
        {
            for (size_t piece : {1, 7, 4096, 65536})
            {
                SCOPED_TRACE(testing::Message() << (threaded ? "worker, " : "inline, ") << piece);
                Listener listener;
                listener.path = Path("piece.kar");
                listener.type = source.type;
                const Outcome outcome = Convert(source.bytes, listener, threaded, piece);
                ASSERT_TRUE(outcome.finished);
                EXPECT_EQ(std::vector<int32_t>{threaded ? 0 : 1}, std::vector<int32_t>(outcome.feeds.begin(), outcome.feeds.begin() + 1));
                const Bytes output = ReadBytes(Path("piece.kar"));
                if (reference.empty())
                {
                    reference = output;
                    const ArchiveCheck check = CheckArchive(Path("piece.kar"), {}, false);
                    EXPECT_EQ(0, check.status) << check.output;
                }
                EXPECT_TRUE(output == reference);
            }
        }
    }
}

TEST_F(ArchiveStorageConverterTest, TheWorkerKeepsTheInputWithinTheRaisedLimit)
{
    // Stored blocks of noise, recompressed: the feeder must wait for the worker.
    const Bytes data = MakeBytes(4 << 20, 10, false);
    const Bytes archive = WriteArchive(Path("in.kar"), data, kCompressionNone, kBlock, {data.size()});
    Listener listener;
    listener.path = Path("out.kar");
    ArchiveStorageConverter converter(&listener, true);
    const size_t piece = 65536;
    ASSERT_EQ(0, converter.Feed(archive.data(), piece));
    // Bounded from the moment the output is open.
    for (int i = 0; i < 5000 && !listener.opened; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(listener.opened);
    const uint64_t limit = converter.GetInputBlockLimit();
    EXPECT_GT(limit, 4u);
    EXPECT_LT(limit * 32768, archive.size() / 2);
    for (size_t at = piece; at < archive.size(); at += piece)
        ASSERT_EQ(0, converter.Feed(archive.data() + at, std::min(piece, archive.size() - at)));
    uint32_t crc;
    ASSERT_TRUE(converter.Finish(crc));
    EXPECT_LE(converter.GetInputBlocksAllocated(), limit);
    const ArchiveCheck check = CheckArchive(Path("out.kar"), {{"n0", data, 0}});
    EXPECT_EQ(0, check.status) << check.output;
}

TEST_F(ArchiveStorageConverterTest, ACopyOfUnknownSizeRunsUntilTheInputEnds)
{
    // Before: a "KelvoRaw" header without a total size gave an empty copy reported as done.
    const Bytes archive = BuildLegacyArchive(false, 1, {{"a", MakeBytes(50000, 11)}, {"b.resS", MakeBytes(30000, 12)}});
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "worker" : "inline");
        Listener listener;
        listener.path = Path("raw.kar");
        listener.type = kCompressionNone;
        ASSERT_TRUE(Convert(archive, listener, threaded, 4096).finished);
        EXPECT_EQ(0u, listener.archiveSize);
        EXPECT_FALSE(listener.needsRecompression);
        EXPECT_EQ(archive, ReadBytes(Path("raw.kar")));
    }
}

TEST_F(ArchiveStorageConverterTest, FailuresAreReportedByFeedAndFinish)
{
    const Bytes data = MakeBytes(200000, 13);
    const Bytes lz4 = WriteArchive(Path("lz4.kar"), data, kCompressionLz4, 65536, {200000});
    FsArchivePlan damagedPlan = SimplePlan(data, 65536, kCompressionLz4, {200000});
    damagedPlan.blocks[1].payloadOverride = Bytes(damagedPlan.blocks[1].data.size() / 4, 0xEE);
    const Bytes damaged = BuildFsArchive(damagedPlan);
    struct Case
    {
        const char* name;
        const Bytes* archive;
        std::function<void(Listener&)> setUp;
        std::string message; // logged by the converter; a listener's refusal is its own to report
    };
    const Case cases[] = {
        {"header refused", &lz4, [](Listener& l) { l.answerHeader = false; }, ""},
        {"directory refused", &lz4, [](Listener& l) { l.answerDirectory = false; }, ""},
        {"no output opened", &lz4, [](Listener& l) { l.openOutput = false; }, "No output was opened for the archive stream being converted."},
        {"damaged block", &damaged, [](Listener& l) { l.type = kCompressionNone; }, "Unable to read the data of archive file: <archive stream>"},
        {"refused write", &lz4, [](Listener& l) { l.path = "/dev/full"; }, "Failed to write to the archive file being converted."},
    };
    for (const Case& c : cases)
    {
        for (bool threaded : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (threaded ? ", worker" : ", inline"));
            LogCapture log;
            Listener listener;
            listener.path = Path("out.kar");
            c.setUp(listener);
            ArchiveStorageConverter converter(&listener, threaded);
            int32_t result = 0;
            for (size_t at = 0; at < c.archive->size() && result != -1; at += 32768)
                result = converter.Feed(c.archive->data() + at, std::min<size_t>(32768, c.archive->size() - at));
            // The worker's failure shows in the next Feed.
            for (int i = 0; threaded && result != -1 && i < 5000; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                result = converter.Feed(c.archive->data(), 1);
            }
            EXPECT_EQ(-1, result);
            uint32_t crc;
            EXPECT_FALSE(converter.Finish(crc));
            EXPECT_EQ(c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message}, log.Messages());
        }
    }
}

TEST_F(ArchiveStorageConverterTest, FinishFailsBeforeEverythingArrivedAndReportsAFailingClose)
{
    const Bytes lz4 = WriteArchive(Path("lz4.kar"), MakeBytes(200000, 14), kCompressionLz4, 65536, {200000});
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "worker" : "inline");
        Listener listener;
        listener.path = Path("short.kar");
        ArchiveStorageConverter converter(&listener, threaded);
        ASSERT_NE(-1, converter.Feed(lz4.data(), lz4.size() - 1));
        uint32_t crc;
        EXPECT_FALSE(converter.Finish(crc));
    }
    FileTestSupport::FakeFileHandler fake("fake:/");
    fake.closeSucceeds = false;
    ASSERT_TRUE(GetFileSystem()->Mount(&fake));
    {
        LogCapture log;
        Listener listener;
        listener.path = "fake:/out.kar";
        EXPECT_FALSE(Convert(lz4, listener, false, 65536).finished);
        EXPECT_FALSE(listener.needsRecompression);
        EXPECT_TRUE(log.Contains("Failed to close archive file after conversion"));
    }
    GetFileSystem()->Unmount(&fake);
}
