// The three kinds of in-memory file data.

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/Memory/MemoryManager.h"

namespace MemoryFileDataTestsDetail
{
template<typename T>
struct Ref
{
    T* data;
    explicit Ref(T* d) : data(d) {}
    ~Ref() { data->Release(); }
    T* operator->() { return data; }
};

std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
    return out;
}
}

using namespace MemoryFileDataTestsDetail;

TEST(MultiBlocksMemoryFileData, ShrinkingClearsTheTailSoGrowingShowsZeros)
{
    Ref<MultiBlocksMemoryFileData> data(KELVO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 64));
    const std::vector<uint8_t> bytes = Pattern(200, 1);
    ASSERT_EQ(data->Write(0, bytes.size(), bytes.data()), 200u);
    data->SetLength(70);
    EXPECT_EQ(data->GetLength(), 70u);
    data->SetLength(200);
    std::vector<uint8_t> out(200, 0xEE);
    ASSERT_EQ(data->Read(0, 200, out.data()), 200u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 70, bytes.begin()));
    for (size_t i = 70; i < 200; ++i)
        ASSERT_EQ(out[i], 0) << i;
    // Reads are clipped to the length; past it nothing.
    EXPECT_EQ(data->Read(190, 50, out.data()), 10u);
    EXPECT_EQ(data->Read(201, 5, out.data()), 0u);
}

TEST(MultiBlocksMemoryFileData, LockDataGivesTheWholeContentsAndCloneIsIndependent)
{
    Ref<MultiBlocksMemoryFileData> data(KELVO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 64));
    void* pointer = reinterpret_cast<void*>(1);
    ASSERT_TRUE(data->LockData(pointer));
    EXPECT_EQ(pointer, nullptr);
    data->UnlockData(pointer);
    // A single hole block still gives memory to read.
    data->SetLength(10);
    ASSERT_TRUE(data->LockData(pointer));
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(pointer)[9], 0);
    data->UnlockData(pointer);

    const std::vector<uint8_t> bytes = Pattern(300, 2);
    data->Write(0, bytes.size(), bytes.data());
    data->Write(1000, 3, "end");
    ASSERT_TRUE(data->LockData(pointer));
    EXPECT_EQ(std::memcmp(pointer, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(pointer) + 1000, "end", 3), 0);
    data->UnlockData(pointer);

    Ref<MemoryFileData> copy(data->Clone());
    data->Write(0, 3, "XYZ");
    uint8_t first[3];
    copy->Read(0, 3, first);
    EXPECT_EQ(std::memcmp(first, bytes.data(), 3), 0);
    EXPECT_EQ(copy->GetLength(), 1003u);
    EXPECT_EQ(static_cast<MultiBlocksMemoryFileData*>(copy.data)->GetAllocatedBlockCount(), data->GetAllocatedBlockCount());
}

TEST(MultiBlocksMemoryFileData, AbsurdPositionsStoreNothing)
{
    Ref<MultiBlocksMemoryFileData> data(KELVO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192));
    EXPECT_EQ(data->Write(~0ull - 2, 2, "ab"), 0u);
    EXPECT_EQ(data->Write(1ull << 50, 2, "ab"), 0u);
    EXPECT_EQ(data->Write(10, 0, "ab"), 0u);
    EXPECT_EQ(data->GetLength(), 0u);
}

TEST(SingleBlockMemoryFileData, GrowsOwnedStorageAndZeroesSkippedBytes)
{
    Ref<SingleBlockMemoryFileData> data(KELVO_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, 16));
    EXPECT_EQ(data->GetLength(), 0u);
    EXPECT_EQ(data->GetCapacity(), 16u);
    ASSERT_EQ(data->Write(0, 5, "hello"), 5u);
    data->SetLength(2);
    ASSERT_EQ(data->Write(40, 3, "abc"), 3u);
    EXPECT_EQ(data->GetLength(), 43u);
    uint8_t out[43];
    ASSERT_EQ(data->Read(0, 43, out), 43u);
    EXPECT_EQ(std::memcmp(out, "he", 2), 0);
    for (int i = 2; i < 40; ++i)
        ASSERT_EQ(out[i], 0) << i;
    Ref<MemoryFileData> copy(data->Clone());
    EXPECT_EQ(copy->GetLength(), 43u);
    data->Write(0, 2, "XX");
    copy->Read(0, 2, out);
    EXPECT_EQ(std::memcmp(out, "he", 2), 0);
}

TEST(RingBufferMemoryFileData, NonBlockingReadsAreShortUntilWritingFinishes)
{
    Ref<RingBufferMemoryFileData> ring(KELVO_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile));
    const uint64_t block = RingBufferMemoryFileData::kBlockSize;
    const std::vector<uint8_t> bytes = Pattern(block * 2 + 1000, 3);
    std::vector<uint8_t> out(bytes.size());
    ASSERT_EQ(ring->Write(0, 1000, bytes.data()), 1000u);
    // Only whole blocks are readable while writing goes on.
    EXPECT_EQ(ring->GetLength(), 0u);
    EXPECT_EQ(ring->Read(0, 100, out.data()), 0u);
    ASSERT_EQ(ring->Write(0, bytes.size() - 1000, bytes.data() + 1000), bytes.size() - 1000);
    EXPECT_EQ(ring->GetLength(), 2 * block);
    EXPECT_EQ(ring->Read(0, bytes.size(), out.data()), 2 * block);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * block, bytes.begin()));
    ring->FinishWriting();
    EXPECT_EQ(ring->GetLength(), bytes.size());
    EXPECT_EQ(ring->Read(block + 5, bytes.size(), out.data()), bytes.size() - block - 5);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + (bytes.size() - block - 5), bytes.begin() + block + 5));
    // Finished: nothing more is taken.
    EXPECT_EQ(ring->Write(0, 10, bytes.data()), 0u);
    void* pointer = nullptr;
    EXPECT_FALSE(ring->LockData(pointer));
    EXPECT_EQ(ring->Clone(), nullptr);
}

TEST(RingBufferMemoryFileData, ABoundedWriterStopsAtTheLimitUntilBlocksAreReleased)
{
    Ref<RingBufferMemoryFileData> ring(KELVO_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile));
    const uint64_t block = RingBufferMemoryFileData::kBlockSize;
    ring->SetUnbounded(false);
    const std::vector<uint8_t> bytes = Pattern(block * 6, 4);
    EXPECT_EQ(ring->Write(0, bytes.size(), bytes.data()), 4 * block);
    EXPECT_EQ(ring->GetBlocksAllocated(), 4u);
    EXPECT_EQ(ring->Write(0, 10, bytes.data()), 0u);
    // Released blocks come back to the writer; reading before the start gives nothing.
    ring->ReleaseBefore(block + 10);
    EXPECT_EQ(ring->Write(0, block * 2, bytes.data() + 4 * block), block);
    EXPECT_EQ(ring->GetBlocksAllocated(), 4u);
    std::vector<uint8_t> out(block);
    EXPECT_EQ(ring->Read(0, 10, out.data()), 0u);
    ASSERT_EQ(ring->Read(4 * block, block, out.data()), block);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 4 * block));
    ring->RaiseBlockLimit(5);
    ring->RaiseBlockLimit(2);
    EXPECT_EQ(ring->GetBlockLimit(), 5u);
    EXPECT_EQ(ring->Write(0, block, bytes.data() + 5 * block), block);
    EXPECT_EQ(ring->GetBlocksAllocated(), 5u);
}

TEST(RingBufferMemoryFileData, ABlockingReaderAndWriterStreamThroughFourBlocks)
{
    Ref<RingBufferMemoryFileData> ring(KELVO_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile));
    ring->SetUnbounded(false);
    ring->SetBlocking(true);
    const std::vector<uint8_t> bytes = Pattern(RingBufferMemoryFileData::kBlockSize * 20 + 123, 5);
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size())
        {
            const size_t n = std::min<size_t>(5000, bytes.size() - done);
            const uint64_t stored = ring->Write(0, n, bytes.data() + done);
            ASSERT_EQ(stored, n);
            done += n;
        }
        ring->FinishWriting();
    });
    std::vector<uint8_t> out(bytes.size());
    uint64_t position = 0;
    while (position < bytes.size())
    {
        const uint64_t got = ring->Read(position, 7000, out.data() + position);
        if (got == 0)
            break;
        position += got;
        ring->ReleaseBefore(position);
    }
    writer.join();
    EXPECT_EQ(position, bytes.size());
    EXPECT_EQ(out, bytes);
    EXPECT_LE(ring->GetBlocksAllocated(), 4u);
    // Past the end of a finished stream a blocking read returns at once.
    EXPECT_EQ(ring->Read(bytes.size(), 10, out.data()), 0u);
}

TEST(RingBufferMemoryFileData, SwitchingBlockingOffWakesAWaitingReader)
{
    Ref<RingBufferMemoryFileData> ring(KELVO_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile));
    ring->SetBlocking(true);
    std::atomic<bool> returned{false};
    uint64_t got = 99;
    std::thread reader([&] {
        uint8_t buffer[16];
        got = ring->Read(0, sizeof(buffer), buffer);
        returned = true;
    });
    // Whether the reader waits already or not, switching blocking off lets it return.
    ring->SetBlocking(false);
    reader.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(got, 0u);
}
