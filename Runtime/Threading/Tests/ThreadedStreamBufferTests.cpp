#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

namespace
{
uint8_t PatternByte(uint32_t index) { return static_cast<uint8_t>((index * 131u + 7u) >> 3); }

std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = PatternByte(static_cast<uint32_t>(i) + seed);
    return bytes;
}

// Counts error log entries while alive (the stream reports misuse through the log).
class ErrorCounter
{
public:
    ErrorCounter() { s_Count = 0; RegisterLogCallback(&Callback); }
    ~ErrorCounter() { UnregisterLogCallback(&Callback); }
    int Count() const { return s_Count.load(); }

private:
    static void Callback(const LogEntry&, LogType type, bool) { if (type == kLogTypeError) ++s_Count; }
    static std::atomic<int> s_Count;
};
std::atomic<int> ErrorCounter::s_Count{0};

// Records the written total at each publish.
class RecordingStream : public ThreadedStreamBuffer
{
public:
    using ThreadedStreamBuffer::ThreadedStreamBuffer;
    void SendWriteSignal() override
    {
        published.push_back(GetWrittenTotal());
        ThreadedStreamBuffer::SendWriteSignal();
    }
    std::vector<uint32_t> published;
};

std::atomic<bool> g_WriterBlocked{false};
void NoteWriterWait(bool waiting)
{
    if (waiting)
        g_WriterBlocked = true;
}
}

TEST(ThreadedStreamBuffer, ReservationAtTheEndMovesToTheNextPass)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 1024, kMemThread);
    EXPECT_EQ(512u, stream.GetMaxBlockSize());
    const char* start = stream.GetBuffer();

    ASSERT_EQ(start, stream.GetWriteDataPointer(450, 4));
    ASSERT_EQ(start + 450, stream.GetWriteDataPointer(450, 1));
    stream.WriteSubmitData();
    ASSERT_EQ(start, stream.GetReadDataPointer(450, 4));
    ASSERT_EQ(start + 450, stream.GetReadDataPointer(450, 1));
    stream.ReadReleaseData();
    EXPECT_EQ(900u, stream.GetReadTotal());

    // 900 + 200 passes the end: the range starts the next pass and the 124-byte tail
    // is skipped, on both sides.
    EXPECT_EQ(start, stream.GetWriteDataPointer(200, 4));
    EXPECT_EQ(200u, stream.GetWritePosition());
    stream.WriteSubmitData();
    EXPECT_EQ(1024u + 200u, stream.GetWrittenTotal());
    EXPECT_TRUE(stream.HasDataToRead());
    EXPECT_EQ(start, stream.GetReadDataPointer(200, 4));
    EXPECT_EQ(200u, stream.GetReadPosition());
    stream.ReadReleaseData();
    EXPECT_FALSE(stream.HasDataToRead());
}

TEST(ThreadedStreamBuffer, WriterStreamsToReaderThroughSmallRing)
{
    // Records of varying sizes through a 1024-byte ring: many wraps, tails skipped, both
    // sides blocking on each other at times. The writer publishes every record: a writer
    // that needs space while holding back what it wrote would wait for itself.
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 1024, kMemThread);
    constexpr uint32_t kRecords = 3000;
    std::thread writer([&] {
        for (uint32_t i = 0; i < kRecords; ++i)
        {
            uint32_t size = 1 + (i * 37u) % 300u;
            stream.WriteValueType<uint32_t>(size);
            uint8_t* bytes = static_cast<uint8_t*>(stream.GetWriteDataPointer(size, 1));
            for (uint32_t k = 0; k < size; ++k)
                bytes[k] = PatternByte(k + i);
            stream.WriteSubmitData();
        }
    });
    // The reader takes every record at its known size even after a mismatch, so the
    // writer always gets its room back and the test cannot hang on a fault.
    bool intact = true;
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        const uint32_t expected = 1 + (i * 37u) % 300u;
        intact = stream.ReadValueType<uint32_t>() == expected && intact;
        const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetReadDataPointer(expected, 1));
        for (uint32_t k = 0; k < expected && intact; ++k)
            intact = bytes[k] == PatternByte(k + i);
        stream.ReadReleaseData();
    }
    writer.join();
    EXPECT_TRUE(intact);
    EXPECT_EQ(stream.GetWrittenTotal(), stream.GetReadTotal());
}

TEST(ThreadedStreamBuffer, WriterBlocksUntilReaderReleasesSpace)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 1024, kMemThread);
    g_WriterBlocked = false;
    stream.SetWriterWaitHook(&NoteWriterWait);
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        // 1024 bytes fill the ring; the next 512 can only come after the reader.
        for (int i = 0; i < 3; ++i)
        {
            std::memset(stream.GetWriteDataPointer(512, 4), i + 1, 512);
            stream.WriteSubmitData();
        }
        writerDone = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!g_WriterBlocked && std::chrono::steady_clock::now() < deadline)
        Thread::YieldProcessor();
    EXPECT_TRUE(g_WriterBlocked);
    EXPECT_FALSE(writerDone);
    EXPECT_EQ(1024u, stream.GetWrittenTotal());

    const uint8_t* first = static_cast<const uint8_t*>(stream.GetReadDataPointer(512, 4));
    EXPECT_EQ(1, first[0]);
    stream.ReadReleaseData();
    writer.join();
    EXPECT_TRUE(writerDone);
    const uint8_t* second = static_cast<const uint8_t*>(stream.GetReadDataPointer(512, 4));
    const uint8_t* third = static_cast<const uint8_t*>(stream.GetReadDataPointer(512, 4));
    EXPECT_EQ(2, second[0]);
    EXPECT_EQ(3, third[511]);
    stream.ReadReleaseData();
}

TEST(ThreadedStreamBuffer, ReadOnlyViewReadsEverythingAtOnceAndNoMore)
{
    std::vector<uint8_t> memory = Pattern(100, 0);
    ThreadedStreamBuffer view(memory.data(), 100);
    EXPECT_EQ(ThreadedStreamBuffer::kModeReadOnly, view.GetMode());
    EXPECT_EQ(memory.data(), reinterpret_cast<const uint8_t*>(view.GetBuffer()));
    EXPECT_EQ(memory.data(), view.GetReadDataPointer(60, 4));
    EXPECT_EQ(memory.data() + 60, view.GetReadDataPointer(40, 4));

    ErrorCounter errors;
    EXPECT_EQ(nullptr, view.GetReadDataPointer(4, 4));
    EXPECT_EQ(0u, view.ReadValueType<uint32_t>());
    EXPECT_EQ(nullptr, view.GetWriteDataPointer(4, 4));
    EXPECT_EQ(3, errors.Count());
}

TEST(ThreadedStreamBuffer, GrowableBufferGrowth)
{
    struct Case
    {
        uint32_t initialSize;
        uint32_t reservationEnd;
        uint32_t expectedSize;
    };
    const Case cases[] = {
        {0, 4, 4096},
        {4096, 10000, 10000},
        {8192, 10000, 16384},
        {4096, 4096, 4096},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.initialSize);
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, c.initialSize, kMemThread);
        void* data = stream.GetWriteDataPointer(c.reservationEnd, 1);
        ASSERT_NE(nullptr, data);
        std::memset(data, 0x5A, c.reservationEnd);
        EXPECT_EQ(c.expectedSize, stream.GetBufferSize());
        EXPECT_EQ(c.reservationEnd, stream.GetAllocatedSize());
    }
}

TEST(ThreadedStreamBuffer, GrowableKeepsContentAndRestartsWriter)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 16, kMemThread);
    for (uint32_t i = 0; i < 5000; ++i)
        stream.WriteValueType<uint32_t>(i * 3);
    stream.WriteSubmitData();
    EXPECT_EQ(20000u, stream.GetAllocatedSize());
    EXPECT_GE(stream.GetBufferSize(), 20000u);
    bool intact = true;
    for (uint32_t i = 0; i < 5000; ++i)
        intact = intact && stream.ReadValueType<uint32_t>() == i * 3;
    EXPECT_TRUE(intact);

    stream.ResetWriter();
    EXPECT_EQ(0u, stream.GetAllocatedSize());
    EXPECT_EQ(0u, stream.GetWrittenTotal());
}

TEST(ThreadedStreamBuffer, StreamingWritesSizeWordAndChunksPublishingEach)
{
    RecordingStream stream(ThreadedStreamBuffer::kModeThreaded, 16384, kMemThread);
    std::vector<uint8_t> payload = Pattern(10000, 3);
    stream.WriteStreamingData(payload.data(), 10000);
    // Size word, then chunks of 4096, 4096 and 1808 bytes, then the closing publish.
    EXPECT_EQ((std::vector<uint32_t>{4 + 4096, 4 + 8192, 4 + 10000, 4 + 10000}), stream.published);

    std::vector<uint8_t> out(10000);
    stream.ReadStreamingData(out.data(), 10000);
    EXPECT_EQ(payload, out);
    EXPECT_EQ(10004u, stream.GetReadTotal());
}

TEST(ThreadedStreamBuffer, StreamingIntoNullSkipsButFreesSpace)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 16384, kMemThread);
    std::vector<uint8_t> payload = Pattern(6000, 1);
    stream.WriteStreamingData(payload.data(), 6000);
    stream.ReadStreamingData(nullptr, 6000);
    EXPECT_EQ(6004u, stream.GetReadTotal());
    EXPECT_FALSE(stream.HasDataToRead());
}

TEST(ThreadedStreamBuffer, StreamingReadOfAnotherSizeStaysInStep)
{
    // The reader asks for fewer, then more bytes than were streamed: it gets what fits,
    // the error is reported, and the record after the payload still reads correctly.
    struct Case
    {
        uint32_t written;
        uint32_t asked;
    };
    const Case cases[] = {{5000, 3000}, {5000, 9000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asked);
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 16384, kMemThread);
        std::vector<uint8_t> payload = Pattern(c.written, 5);
        stream.WriteStreamingData(payload.data(), c.written);
        stream.WriteValueType<uint32_t>(0xABCD1234u);
        stream.WriteSubmitData();

        ErrorCounter errors;
        std::vector<uint8_t> out(c.asked, 0xEE);
        stream.ReadStreamingData(out.data(), c.asked);
        EXPECT_EQ(1, errors.Count());
        const uint32_t common = std::min(c.written, c.asked);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + common, payload.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + common, out.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(0xABCD1234u, stream.ReadValueType<uint32_t>());
        stream.ReadReleaseData();
        EXPECT_EQ(stream.GetWrittenTotal(), stream.GetReadTotal());
    }
}

TEST(ThreadedStreamBuffer, LargePayloadsStreamBetweenThreads)
{
    struct Case
    {
        uint32_t ringSize;
        uint32_t payloadSize;
    };
    // A ring that holds whole 4096-byte chunks, and the small ring whose chunks are cut
    // to its largest reservation (512 bytes).
    const Case cases[] = {{16384, 100000}, {1024, 30001}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ringSize);
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, c.ringSize, kMemThread);
        std::vector<uint8_t> first = Pattern(c.payloadSize, 11);
        std::vector<uint8_t> second = Pattern(c.payloadSize / 3, 17);
        std::thread writer([&] {
            stream.WriteStreamingData(first.data(), static_cast<uint32_t>(first.size()));
            stream.WriteValueType<uint32_t>(0xC0FFEEu);
            stream.WriteStreamingData(second.data(), static_cast<uint32_t>(second.size()));
            stream.WriteSubmitData();
        });
        std::vector<uint8_t> firstOut(first.size());
        std::vector<uint8_t> secondOut(second.size());
        stream.ReadStreamingData(firstOut.data(), static_cast<uint32_t>(firstOut.size()));
        uint32_t marker = stream.ReadValueType<uint32_t>();
        stream.ReadStreamingData(secondOut.data(), static_cast<uint32_t>(secondOut.size()));
        stream.ReadReleaseData();
        writer.join();
        EXPECT_EQ(0xC0FFEEu, marker);
        EXPECT_TRUE(first == firstOut);
        EXPECT_TRUE(second == secondOut);
    }
}

TEST(ThreadedStreamBuffer, ReservationLargerThanTheRingIsRefused)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 1024, kMemThread);
    ErrorCounter errors;
    EXPECT_EQ(nullptr, stream.GetWriteDataPointer(2000, 4));
    EXPECT_EQ(1, errors.Count());
    // The stream still works afterwards.
    EXPECT_NE(nullptr, stream.GetWriteDataPointer(16, 4));
}

TEST(ThreadedStreamBuffer, ResetReleasesAndCreateStartsOver)
{
    ThreadedStreamBuffer stream(kMemThread);
    EXPECT_EQ(ThreadedStreamBuffer::kModeReadOnly, stream.GetMode());
    EXPECT_EQ(nullptr, stream.GetBuffer());
    stream.Create(ThreadedStreamBuffer::kModeThreaded, 256);
    EXPECT_EQ(128u, stream.GetMaxBlockSize());
    stream.WriteValueType<uint64_t>(42);
    stream.WriteSubmitData();
    EXPECT_EQ(42u, stream.ReadValueType<uint64_t>());
    stream.Reset();
    EXPECT_EQ(nullptr, stream.GetBuffer());
    EXPECT_EQ(0u, stream.GetMaxBlockSize());
    stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    EXPECT_EQ(0x7FFFFFFFu, stream.GetMaxBlockSize());
    stream.WriteValueType<uint16_t>(7);
    EXPECT_EQ(4096u, stream.GetBufferSize());
}
