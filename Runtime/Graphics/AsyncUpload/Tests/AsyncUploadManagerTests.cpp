// The asynchronous upload manager with test owners: reads held by a test reader (completed on
// demand, in any order) or served by the real read manager from a file; a virtual clock for
// the time slices; the journal device, direct and behind the threaded client.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include "Runtime/Memory/RingBufferAllocator.h"
#include "Runtime/Misc/TimeBase.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/JobSystem.h"

namespace AsyncUploadManagerTestsDetail
{
// Holds every read until the test completes it; the bytes read are (offset + i) & 0xFF.
class HeldReader : public AsyncUploadReader
{
public:
    void Request(AsyncReadCommand& command) override
    {
        requests.push_back(&command);
        paths.push_back(command.path.c_str());
        if (completeAtOnce)
            Complete(requests.size() - 1, kAsyncReadSucceeded);
    }
    void CloseFile(const core::string& path) override { closed.push_back(path.c_str()); }
    // Completes the index-th request issued so far.
    void Complete(size_t index, AsyncReadStatus status)
    {
        AsyncReadCommand& command = *requests[index];
        if (status == kAsyncReadSucceeded)
            for (uint64_t i = 0; i < command.size; ++i)
                static_cast<uint8_t*>(command.buffer)[i] = uint8_t(command.offset + i);
        command.callback(command, status);
    }
    std::vector<AsyncReadCommand*> requests;
    std::vector<std::string> paths;
    std::vector<std::string> closed;
    bool completeAtOnce = false;
};

// What an owner saw through its callbacks.
struct TestOwner
{
    int reads = 0;
    int failedReads = 0;
    int uploads = 0;
    AsyncUploadData readData{};
    std::vector<uint8_t> uploaded;
    std::thread::id uploadThread;
    uint64_t advanceTicksOnUpload = 0;
    AsyncUploadCallbacks Callbacks() { return AsyncUploadCallbacks{&OnRead, &OnUpload, this}; }

    static JobFence OnRead(bool succeeded, const AsyncUploadData& data)
    {
        TestOwner& owner = *static_cast<TestOwner*>(data.userData);
        (succeeded ? owner.reads : owner.failedReads) += 1;
        owner.readData = data;
        return JobFence();
    }
    static void OnUpload(GfxDevice&, const AsyncUploadData& data);
};

std::atomic<uint64_t> g_Ticks{0};
uint64_t VirtualTicks()
{
    return g_Ticks.load();
}

void TestOwner::OnUpload(GfxDevice&, const AsyncUploadData& data)
{
    TestOwner& owner = *static_cast<TestOwner*>(data.userData);
    ++owner.uploads;
    owner.uploaded.assign(data.buffer, data.buffer + data.readSize);
    owner.uploadThread = std::this_thread::get_id();
    g_Ticks += owner.advanceTicksOnUpload;
}

// A virtual clock in nanosecond ticks, and the manager installed as the process's one.
class AsyncUploadManagerTest : public testing::Test
{
protected:
    AsyncUploadManagerTest()
        : previousSource(SetPlatformTickSource(&VirtualTicks))
        , previousBase(SetPlatformTimeBase(1, 1))
        , manager(&reader)
        , previousManager(SetAsyncUploadManager(&manager))
    {
        g_Ticks = 1000;
    }
    ~AsyncUploadManagerTest() override
    {
        SetAsyncUploadManager(previousManager);
        SetPlatformTimeBase(previousBase.numerator, previousBase.denominator);
        SetPlatformTickSource(previousSource);
    }
    void Step(int32_t sliceMs = 2, int32_t bufferMB = 16, bool persistent = true)
    {
        AsyncUploadSettings settings;
        settings.bufferSizeMB = bufferMB;
        settings.persistentBuffer = persistent ? 1 : 0;
        manager.UploadTimeSliced(device, sliceMs, settings);
    }

    PlatformTickSource previousSource;
    PlatformTimeBase previousBase;
    KelvoTesting::JournalGfxDevice device;
    HeldReader reader;
    AsyncUploadManager manager;
    AsyncUploadManager* previousManager;
};
}

using namespace AsyncUploadManagerTestsDetail;

TEST_F(AsyncUploadManagerTest, NothingReadsBeforeTheFirstStepAndTheStepsCarryAnUploadThrough)
{
    TestOwner owner;
    const AsyncUploadHandle handle = manager.QueueUpload("file", 10, 4, 0, owner.Callbacks());
    EXPECT_TRUE(reader.requests.empty());
    EXPECT_EQ(-1, manager.GetBufferSizeSetting());
    EXPECT_FALSE(manager.IsUploadDone(handle));
    EXPECT_EQ(1, manager.GetOutstandingReadCount());

    Step();
    ASSERT_EQ(1u, reader.requests.size());
    EXPECT_EQ("file", reader.paths[0]);
    EXPECT_EQ(10u, reader.requests[0]->offset);
    EXPECT_EQ(4u, reader.requests[0]->size);
    reader.Complete(0, kAsyncReadSucceeded);
    EXPECT_EQ(1, owner.reads);
    EXPECT_EQ(0, manager.GetOutstandingReadCount());
    EXPECT_FALSE(manager.IsUploadDone(handle));

    Step();
    EXPECT_EQ(1, owner.uploads);
    EXPECT_EQ((std::vector<uint8_t>{10, 11, 12, 13}), owner.uploaded);
    EXPECT_TRUE(manager.IsUploadDone(handle));
    EXPECT_TRUE(manager.IsUploadDone(AsyncUploadHandle()));
}

TEST_F(AsyncUploadManagerTest, AThirtyThirdRequestStartsWhenASlotFreesInQueueOrder)
{
    Step();
    std::vector<std::string> paths;
    for (int i = 0; i < 34; ++i)
        paths.push_back("file" + std::to_string(i));
    std::vector<TestOwner> owners(34);
    for (int i = 0; i < 34; ++i)
        manager.QueueUpload(paths[size_t(i)].c_str(), 0, 16, 0, owners[size_t(i)].Callbacks());
    ASSERT_EQ(32u, reader.requests.size());
    EXPECT_EQ(32, manager.GetReadsInFlight());
    EXPECT_EQ("file31", reader.paths.back());

    reader.Complete(5, kAsyncReadSucceeded);
    ASSERT_EQ(33u, reader.requests.size());
    EXPECT_EQ("file32", reader.paths.back());
    reader.Complete(0, kAsyncReadSucceeded);
    ASSERT_EQ(34u, reader.requests.size());
    EXPECT_EQ("file33", reader.paths.back());
}

TEST_F(AsyncUploadManagerTest, TheExtraBufferFollowsTheReadBytesOrIsNull)
{
    struct Case
    {
        uint32_t readSize;
        uint32_t extraSize;
    };
    const Case cases[] = {{16, 0}, {16, 32}, {5, 3}};
    Step();
    reader.completeAtOnce = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.readSize << " + " << c.extraSize);
        TestOwner owner;
        manager.QueueUpload("file", 0, c.readSize, c.extraSize, owner.Callbacks());
        ASSERT_EQ(1, owner.reads);
        EXPECT_EQ(c.readSize, owner.readData.readSize);
        EXPECT_EQ(c.extraSize, owner.readData.extraSize);
        if (c.extraSize == 0)
            EXPECT_EQ(nullptr, owner.readData.extraBuffer);
        else
            EXPECT_EQ(owner.readData.buffer + c.readSize, owner.readData.extraBuffer);
        Step();
        EXPECT_EQ(1, owner.uploads);
    }
}

TEST_F(AsyncUploadManagerTest, AnOversizedRequestGetsItsOwnRingOnceTheOldDrainsAndFreesItWhenEmpty)
{
    Step(2, 1);
    TestOwner small, large;
    manager.QueueUpload("small", 0, 100, 0, small.Callbacks());
    EXPECT_EQ(1u << 20, manager.GetRingBufferCapacity());
    const uint32_t largeRead = (2u << 20) + 1, largeExtra = 2;
    manager.QueueUpload("large", 0, largeRead, largeExtra, large.Callbacks());
    // The old ring still holds the small block: the large request waits.
    ASSERT_EQ(1u, reader.requests.size());
    reader.Complete(0, kAsyncReadSucceeded);
    ASSERT_EQ(1u, reader.requests.size());
    Step(2, 1);
    EXPECT_EQ(1, small.uploads);
    ASSERT_EQ(2u, reader.requests.size());
    EXPECT_EQ((largeRead + largeExtra + 8 + 3) & ~3u, manager.GetRingBufferCapacity());
    reader.Complete(1, kAsyncReadSucceeded);
    Step(2, 1);
    EXPECT_EQ(1, large.uploads);
    // Persistent, but not of the configured size: freed once drained.
    EXPECT_EQ(0u, manager.GetRingBufferCapacity());
}

TEST_F(AsyncUploadManagerTest, APersistentRingStaysAndAnotherIsFreedAtEveryEmptyPass)
{
    reader.completeAtOnce = true;
    for (bool persistent : {true, false})
    {
        SCOPED_TRACE(persistent);
        TestOwner owner;
        Step(2, 1, persistent);
        manager.QueueUpload("file", 0, 64, 0, owner.Callbacks());
        EXPECT_EQ(1u << 20, manager.GetRingBufferCapacity());
        Step(2, 1, persistent);
        EXPECT_EQ(1, owner.uploads);
        EXPECT_EQ(persistent ? 1u << 20 : 0u, manager.GetRingBufferCapacity());
    }
}

TEST_F(AsyncUploadManagerTest, AFailedReadIsDoneWithoutAnUpload)
{
    Step();
    TestOwner owner;
    const AsyncUploadHandle handle = manager.QueueUpload("missing", 0, 8, 0, owner.Callbacks());
    reader.Complete(0, kAsyncReadFailed);
    EXPECT_EQ(1, owner.failedReads);
    EXPECT_EQ(0, owner.reads);
    EXPECT_TRUE(manager.IsUploadDone(handle));
    manager.WaitForUpload(device, handle, AsyncUploadSettings()); // returns at once
    Step();
    EXPECT_EQ(0, owner.uploads);
    EXPECT_EQ(0, manager.GetOutstandingReadCount());
}

TEST_F(AsyncUploadManagerTest, AZeroSliceUploadsNothingButAWaitDoes)
{
    Step(0);
    reader.completeAtOnce = true;
    TestOwner owner;
    const AsyncUploadHandle handle = manager.QueueUpload("file", 0, 8, 0, owner.Callbacks());
    Step(0);
    EXPECT_EQ(0, owner.uploads);
    manager.WaitForUpload(device, handle, AsyncUploadSettings());
    EXPECT_EQ(1, owner.uploads);
    EXPECT_TRUE(manager.IsUploadDone(handle));
}

TEST_F(AsyncUploadManagerTest, TheSliceIsTestedBeforeEachItemAndAnItemIsNeverCutShort)
{
    Step();
    reader.completeAtOnce = true;
    std::vector<TestOwner> owners(3);
    for (TestOwner& owner : owners)
    {
        owner.advanceTicksOnUpload = 5000000; // 5 ms, past the 2 ms slice
        manager.QueueUpload("file", 0, 8, 0, owner.Callbacks());
    }
    Step();
    EXPECT_EQ(1, owners[0].uploads);
    EXPECT_EQ(0, owners[1].uploads);
    Step();
    EXPECT_EQ(1, owners[1].uploads);
    EXPECT_EQ(0, owners[2].uploads);
}

TEST_F(AsyncUploadManagerTest, ClosingAFileBeingReadIsRefusedAndOthersClose)
{
    Step();
    TestOwner owner;
    manager.QueueUpload("bundle", 0, 8, 0, owner.Callbacks());
    {
        LogCapture log;
        manager.CloseFile("bundle");
        EXPECT_EQ((std::vector<std::string>{"AsyncUploadManager: Failed to close file bundle. Ensure all async "
                                            "operations are complete before unloading bundles."}),
            log.Messages());
    }
    EXPECT_TRUE(reader.closed.empty());
    manager.CloseFile("other");
    EXPECT_EQ((std::vector<std::string>{"other"}), reader.closed);
    reader.Complete(0, kAsyncReadSucceeded);
    manager.CloseFile("bundle");
    EXPECT_EQ((std::vector<std::string>{"other", "bundle"}), reader.closed);
}

// A block past 32 bits used to be truncated to a small one that the read then overran.
TEST_F(AsyncUploadManagerTest, ARequestPastThirtyTwoBitsIsRefused)
{
    Step();
    TestOwner owner;
    LogCapture log;
    const AsyncUploadHandle handle = manager.QueueUpload("file", 0, 0xFFFFFFF0u, 0x10u, owner.Callbacks());
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_TRUE(manager.IsUploadDone(handle));
    EXPECT_EQ(1, owner.failedReads);
    EXPECT_TRUE(reader.requests.empty());
    EXPECT_EQ(1u, log.Messages().size());
}

TEST_F(AsyncUploadManagerTest, WarmPoolsAllocateNothingPerRequest)
{
    Step();
    reader.completeAtOnce = true;
    std::vector<TestOwner> owners(200);
    for (TestOwner& owner : owners)
    {
        manager.QueueUpload("file", 0, 64, 0, owner.Callbacks());
        Step();
        ASSERT_EQ(1, owner.uploads);
    }
    EXPECT_EQ(AsyncUploadManager::kPoolPrefill, manager.GetAllocatedCommandCount());
    EXPECT_EQ(AsyncUploadManager::kPoolPrefill, manager.GetAllocatedNodeCount());
}

TEST_F(AsyncUploadManagerTest, ThePostProcessingJobRunsBeforeTheUpload)
{
    Step();
    struct Owner
    {
        static void PostProcess(void* data) { static_cast<AsyncUploadData*>(data)->extraBuffer[0] = 0x5A; }
        static JobFence OnRead(bool, const AsyncUploadData& data)
        {
            static AsyncUploadData copy;
            copy = data;
            JobFence fence;
            ScheduleJob(fence, &PostProcess, &copy);
            return fence;
        }
        static void OnUpload(GfxDevice&, const AsyncUploadData& data) { *static_cast<int*>(data.userData) = data.extraBuffer[0]; }
    };
    int seen = 0;
    reader.completeAtOnce = true;
    const AsyncUploadHandle handle = manager.QueueUpload("file", 0, 4, 1, AsyncUploadCallbacks{&Owner::OnRead, &Owner::OnUpload, &seen});
    manager.WaitForUpload(device, handle, AsyncUploadSettings());
    EXPECT_EQ(0x5A, seen);
}

// Through the real read manager: the bytes of a file arrive through the device's upload step.
TEST(AsyncUploadManagerFiles, AFileReadsThroughTheDeviceStepDirectAndOnTheWorker)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    InitializeAsyncReadManager();
    const std::string path = folder / "upload.bin";
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(path, std::string(bytes.begin(), bytes.end())));

    AsyncUploadManager manager;
    AsyncUploadManager* previous = SetAsyncUploadManager(&manager);
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded);
        GfxDevice* previousReal = GetRealGfxDevicePtr();
        KelvoTesting::JournalGfxDevice* journal = new KelvoTesting::JournalGfxDevice();
        std::unique_ptr<GfxDeviceClient> client;
        std::unique_ptr<KelvoTesting::JournalGfxDevice> direct;
        GfxDevice* device = journal;
        if (threaded)
        {
            client.reset(new GfxDeviceClient(kMemGfxDevice, 0, GfxDeviceClient::kDefaultStreamSize, nullptr, true));
            client->AttachRealDevice(journal, true);
            client->StartWorkerThread();
            device = client.get();
        }
        else
            direct.reset(journal);
        TestOwner owner;
        const AsyncUploadHandle handle = manager.QueueUpload(path.c_str(), 100, 300, 0, owner.Callbacks());
        AsyncUploadSettings settings;
        // Bounded polling: a lost read fails the test instead of hanging it.
        for (int step = 0; step < 20000 && !manager.IsUploadDone(handle); ++step)
        {
            device->ProcessAsyncTextureUploads(2, &settings);
            if (client != nullptr)
                client->FinishRendering();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        EXPECT_TRUE(manager.IsUploadDone(handle));
        ASSERT_EQ(1, owner.uploads);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 100, bytes.begin() + 400), owner.uploaded);
        EXPECT_EQ(threaded, owner.uploadThread != std::this_thread::get_id());

        TestOwner second;
        const AsyncUploadHandle secondHandle = manager.QueueUpload(path.c_str(), 0, 16, 0, second.Callbacks());
        WaitForAsyncResourceUpload(*device, secondHandle, settings);
        EXPECT_EQ(1, second.uploads);
        client.reset();
        SetRealGfxDevice(previousReal);
    }
    SetAsyncUploadManager(previous);
    GetAsyncReadManager()->CloseCachedFile(path.c_str());
}

TEST(RingBufferAllocator, BlocksWrapToTheStartAndAreReclaimedOldestFirst)
{
    RingBufferAllocator ring(64, kMemTest);
    EXPECT_TRUE(ring.IsEmpty());
    void* a = ring.Allocate(20); // 28
    void* b = ring.Allocate(20); // 28, 56 used
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, ring.Allocate(20)); // 8 left at the end, nothing at the start
    RingBufferAllocator::Free(b);
    EXPECT_FALSE(ring.IsEmpty()); // b waits behind a
    EXPECT_EQ(nullptr, ring.Allocate(20));
    RingBufferAllocator::Free(a);
    void* c = ring.Allocate(20); // everything reclaimed: from the start again
    EXPECT_EQ(a, c);
    void* d = ring.Allocate(20);
    RingBufferAllocator::Free(c);
    void* e = ring.Allocate(12); // 20 bytes: wraps in front of d
    EXPECT_EQ(c, e);
    RingBufferAllocator::Free(d);
    RingBufferAllocator::Free(e);
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(nullptr, ring.Allocate(64));
    EXPECT_EQ(0u, RingBufferAllocator::BlockSizeFor(0xFFFFFFF8u));
    EXPECT_EQ(68u, RingBufferAllocator(66, kMemTest).GetCapacity());
}
