#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include "Runtime/GfxDevice/GfxProgramRequests.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/AtomicContainers.h"

using KelvoTesting::JournalGfxDevice;

namespace GfxProgramRequestsTestsDetail
{
// Stands for the creation record the program code fills; only its address travels.
struct CreationRecord
{
    int unused = 0;
};

TEST(GfxProgramRequestsTests, RequestersOnOtherThreadsGetTheProgramsTheWorkerCreated)
{
    JournalGfxDevice device(kGfxRendererMetal);
    AtomicQueue* queue = CreateProgramRequestQueue();
    CreationRecord record;
    GpuProgramCreationParams* info = reinterpret_cast<GpuProgramCreationParams*>(&record);
    constexpr int kRequesters = 4;
    GpuProgram* results[kRequesters] = {};
    GpuProgram* slots[kRequesters] = {};
    std::vector<std::thread> requesters;
    for (int i = 0; i < kRequesters; ++i)
    {
        requesters.emplace_back([&, i] {
            const std::vector<uint8_t> source(static_cast<size_t>(i + 1), 0x5A);
            DeviceProgramRequest* request = PostProgramRequest(*queue, 3, source, info, &slots[i]);
            results[i] = WaitForProgramRequest(request);
        });
    }
    // The worker serves until every requester has its program.
    for (int served = 0; served < kRequesters;)
    {
        ServeProgramRequests(*queue, device);
        served = static_cast<int>(device.LinesStartingWith("CreateGpuProgram 3").size());
        std::this_thread::yield();
    }
    for (std::thread& requester : requesters)
        requester.join();
    for (int i = 0; i < kRequesters; ++i)
    {
        EXPECT_NE(nullptr, results[i]);
        EXPECT_EQ(slots[i], results[i]);
        device.DestroyGpuProgram(results[i]);
    }
    for (int size = 1; size <= kRequesters; ++size)
        EXPECT_EQ(1, device.Count("CreateGpuProgram 3 " + std::to_string(size)));
    DestroyProgramRequestQueue(queue);
}

TEST(GfxProgramRequestsTests, ARequestWithoutItsResultSlotIsRefused)
{
    AtomicQueue* queue = CreateProgramRequestQueue();
    LogCapture log;
    CreationRecord record;
    DeviceProgramRequest* request = PostProgramRequest(*queue, 3, {1, 2},
        reinterpret_cast<GpuProgramCreationParams*>(&record), nullptr);
    EXPECT_EQ(nullptr, request);
    EXPECT_EQ(nullptr, WaitForProgramRequest(request));
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(std::vector<std::string>{"PostProgramRequest: a program request needs a creation record and a result slot"},
        log.Messages());
    DestroyProgramRequestQueue(queue);
}
}
