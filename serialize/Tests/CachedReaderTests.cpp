#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "serialize/CachedReader.h"
#include "serialize/MemoryCacheStream.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace CachedReaderTestsDetail
{
constexpr size_t kBlock = 16;

// Blocks of 16 bytes holding 0, 1, 2, ... that record what the cursor asks of them.
class RecordingBlocks : public MemoryCacherReadBlocks
{
public:
    explicit RecordingBlocks(size_t length) : RecordingBlocks(length, MakeBlocks(length)) {}

    void LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end) override
    {
        locks.push_back(blockIndex);
        ++pinned;
        MemoryCacherReadBlocks::LockCacheBlock(blockIndex, begin, end);
    }
    void UnlockCacheBlock(size_t blockIndex) override
    {
        --pinned;
        MemoryCacherReadBlocks::UnlockCacheBlock(blockIndex);
    }
    void DirectRead(void* destination, size_t position, size_t size) override
    {
        directReads.push_back({position, size});
        MemoryCacherReadBlocks::DirectRead(destination, position, size);
    }

    std::vector<size_t> locks;
    std::vector<std::pair<size_t, size_t>> directReads;
    int pinned = 0;

private:
    struct Storage
    {
        std::vector<std::vector<uint8_t>> blocks;
        std::vector<uint8_t*> pointers;
    };
    static Storage MakeBlocks(size_t length)
    {
        Storage s;
        for (size_t start = 0; start < length; start += kBlock)
        {
            // Each block exactly as long as its data, so reads past it are seen.
            std::vector<uint8_t> block;
            for (size_t i = start; i < length && i < start + kBlock; ++i)
                block.push_back(static_cast<uint8_t>(i));
            s.blocks.push_back(std::move(block));
        }
        for (std::vector<uint8_t>& b : s.blocks)
            s.pointers.push_back(b.data());
        return s;
    }
    RecordingBlocks(size_t length, Storage storage)
        : MemoryCacherReadBlocks(nullptr, 0, kBlock), m_Storage(std::move(storage))
    {
        static_cast<MemoryCacherReadBlocks&>(*this) = MemoryCacherReadBlocks(m_Storage.pointers.data(), length, kBlock);
    }
    Storage m_Storage;
};

void ExpectCounting(const uint8_t* bytes, size_t count, size_t from)
{
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(static_cast<uint8_t>(from + i), bytes[i]) << i;
}
}

using namespace CachedReaderTestsDetail;

TEST(CachedReader, ReadsEndingAtABlockEndStayInTheBlock)
{
    RecordingBlocks source(64);
    CachedReader reader;
    reader.InitRead(source, 0, 64);
    EXPECT_EQ((std::vector<size_t>{0}), source.locks);
    uint8_t bytes[kBlock];
    reader.Read(bytes, kBlock); // ends exactly at the end of block 0
    ExpectCounting(bytes, kBlock, 0);
    EXPECT_EQ((std::vector<size_t>{0}), source.locks);
    reader.SetPosition(20);
    reader.Read(bytes, 13); // one byte past the end of block 1 pins block 2
    ExpectCounting(bytes, 13, 20);
    EXPECT_EQ((std::vector<size_t>{0, 1, 2}), source.locks);
    EXPECT_EQ(33u, reader.GetPosition());
    EXPECT_TRUE(source.directReads.empty());
    EXPECT_EQ(33u, reader.End());
    EXPECT_EQ(0, source.pinned);
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST(CachedReader, LongReadsBypassTheBlocks)
{
    RecordingBlocks source(128);
    CachedReader reader;
    reader.InitRead(source, 0, 128);
    reader.SetPosition(8);
    source.locks.clear();
    // The tail of block 0 from the cache, blocks 1 and 2 in one direct read, then the first
    // half of block 3 through the cache.
    uint8_t bytes[48];
    reader.Read(bytes, sizeof(bytes));
    ExpectCounting(bytes, sizeof(bytes), 8);
    ASSERT_EQ(1u, source.directReads.size());
    EXPECT_EQ(16u, source.directReads[0].first);
    EXPECT_EQ(32u, source.directReads[0].second);
    EXPECT_EQ(3u, source.locks.back());
    EXPECT_EQ(56u, reader.GetPosition());
    // Reads of any length across blocks of a short last block.
    for (size_t start : {0u, 5u, 15u, 16u, 47u})
    {
        for (size_t length : {1u, 15u, 16u, 17u, 33u})
        {
            if (start + length > 128)
                continue;
            SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(length));
            std::vector<uint8_t> out(length);
            reader.SetPosition(start);
            reader.Read(out.data(), length);
            ExpectCounting(out.data(), length, start);
        }
    }
    reader.End();
    EXPECT_EQ(0, source.pinned);
}

TEST(CachedReader, OutOfRangeReadsLogOnceAndYieldZeros)
{
    struct Case
    {
        const char* what;
        size_t position; // where reading starts
        size_t length;
    };
    // The readable range is [8, 40) of a 64-byte source; the last case reads past the source
    // of a range that claims more.
    const Case cases[] = {
        {"before the range", 4, 4},
        {"after the range end", 36, 8},
        {"at the range end", 40, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingBlocks source(64);
        TransferLogCapture log;
        CachedReader reader;
        reader.InitRead(source, 8, 32);
        uint8_t bytes[8];
        std::memset(bytes, 0xCC, sizeof(bytes));
        reader.SetPosition(c.position);
        reader.Read(bytes, c.length);
        for (size_t i = 0; i < c.length; ++i)
            EXPECT_EQ(0, bytes[i]);
        EXPECT_TRUE(reader.IsOutOfBounds());
        // Every later read yields zeros, also inside the range; the cursor stays.
        const size_t stuck = reader.GetPosition();
        reader.SetPosition(12);
        uint32_t value = 0xFFFFFFFFu;
        reader.Read(value);
        EXPECT_EQ(0u, value);
        EXPECT_EQ(stuck, reader.GetPosition());
        EXPECT_EQ(stuck, reader.End());
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ("The file 'none' is corrupted! Remove it and launch kelvo again!\n[Position out of bounds!]", log.Messages()[0]);
        EXPECT_EQ(0, source.pinned);
    }
    // A range that claims more than the source holds.
    RecordingBlocks source(20);
    TransferLogCapture log;
    CachedReader reader;
    reader.InitRead(source, 0, 100);
    uint8_t bytes[24];
    reader.Read(bytes, 20);
    ExpectCounting(bytes, 20, 0);
    EXPECT_FALSE(reader.IsOutOfBounds());
    reader.SetPosition(16);
    reader.Read(bytes, 8);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(1u, log.Messages().size());
}

TEST(CachedReader, SkipAlignAndShortLastBlock)
{
    RecordingBlocks source(40);
    EXPECT_STREQ("none", source.GetPathName().c_str());
    EXPECT_EQ(40u, source.GetFileLength());
    EXPECT_EQ(kBlock, source.GetCacheSize());
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    source.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(8, end - begin);
    EXPECT_EQ(32, begin[0]);
    source.LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(begin, end);
    source.pinned = 0;
    uint8_t first = 0;
    std::memcpy(&first, source.GetAddressOfMemory(), 1);
    EXPECT_EQ(0, first);

    CachedReader reader;
    reader.InitRead(source, 0, 40);
    reader.Skip(5);
    reader.Align();
    EXPECT_EQ(8u, reader.GetPosition());
    reader.Skip(20);
    reader.Align();
    EXPECT_EQ(28u, reader.GetPosition());
    uint8_t bytes[12];
    reader.Read(bytes, 12); // into the short last block, up to its end
    ExpectCounting(bytes, 12, 28);
    EXPECT_FALSE(reader.IsOutOfBounds());
    reader.End();
    EXPECT_EQ(0, source.pinned);
}

TEST(CachedWriter, AlignWritesZerosAndBlocksFill)
{
    dynamic_array<uint8_t> buffer(kMemSerialization);
    MemoryCacheWriter sink(buffer);
    CachedWriter writer;
    writer.InitWrite(sink);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    writer.Write(five, 5);
    writer.Align();
    EXPECT_EQ(8u, writer.GetPosition());
    // Across several blocks, one piece at a time.
    std::vector<uint8_t> pattern(700);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7);
    writer.Write(pattern.data(), 248); // fills block 0 exactly
    writer.Write(pattern.data() + 248, 452);
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(0, sink.GetLockCount());
    ASSERT_EQ(708u, buffer.size());
    EXPECT_EQ(0, std::memcmp(buffer.data(), five, 5));
    EXPECT_EQ(0, buffer[5]);
    EXPECT_EQ(0, buffer[6]);
    EXPECT_EQ(0, buffer[7]);
    EXPECT_EQ(0, std::memcmp(buffer.data() + 8, pattern.data(), pattern.size()));
}
