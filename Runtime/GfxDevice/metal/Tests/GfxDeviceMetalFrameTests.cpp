// The Metal device's frames: presenting, committing with the frame semaphore, the queue.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Platform/iOS/Foundation/NSAutoreleasePool.h"
#include "Runtime/Testing/ConsoleCapture.h"

using MetalTests::MetalDeviceScope;

namespace
{
// The index of the first journal line containing the text, or -1.
int IndexOf(const std::vector<std::string>& journal, const std::string& text)
{
    for (size_t i = 0; i < journal.size(); ++i)
    {
        if (journal[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}
}

TEST(GfxDeviceMetalFrames, PresentFramePresentsCommitsAndBeginsTheNextFrameInOrder)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    ASSERT_NE(nullptr, scope.device);
    GfxDeviceMetal& device = *scope.device;
    const std::string frameBuffer = device.GetCurrentCommandBuffer()->journalName();
    device.Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0); // opens a pass on the drawable
    device.PresentFrame(GfxDevice::kAllDisplays);
    const std::vector<std::string> journal = scope.Metal().Journal();
    const int endPass = IndexOf(journal, "endEncoding");
    const int present = IndexOf(journal, "shell callbackPresent");
    const int drawable = IndexOf(journal, frameBuffer + " presentDrawable drawable0");
    const int handler = IndexOf(journal, frameBuffer + " addCompletedHandler");
    const int commit = IndexOf(journal, frameBuffer + " commit");
    const int endFrame = IndexOf(journal, "shell endFrameRendering");
    const int startFrame = IndexOf(journal, "shell startFrameRendering");
    const int next = IndexOf(journal, "commandBuffer cb");
    ASSERT_LE(0, endPass);
    EXPECT_LT(endPass, present);
    EXPECT_LT(present, drawable);
    EXPECT_LT(drawable, handler);
    EXPECT_LT(handler, commit);
    EXPECT_LT(commit, endFrame);
    EXPECT_LT(endFrame, startFrame);
    EXPECT_LT(startFrame, next);
    EXPECT_EQ(1, scope.host.presents);
    ASSERT_NE(nullptr, device.GetCurrentCommandBuffer());
    EXPECT_NE(frameBuffer, device.GetCurrentCommandBuffer()->journalName());
    EXPECT_EQ(device.GetCurrentCommandBuffer(), KelvoCurrentMTLCommandBuffer());
}

TEST(GfxDeviceMetalFrames, TwoPresentsWithoutDrawsAdvanceTwoFramesAndKeepTheSemaphoreBalanced)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    const uint32_t first = device.GetCurrentFrameNumber();
    device.PresentFrame(GfxDevice::kAllDisplays);
    device.PresentFrame(GfxDevice::kAllDisplays);
    EXPECT_EQ(first + 2, device.GetCurrentFrameNumber());
    EXPECT_EQ(2u, scope.Metal().JournalLinesWith("addCompletedHandler").size());
    MTLHostGPU::WaitIdle();
    EXPECT_EQ(GfxDeviceMetal::kFramesInFlight, device.GetFrameSemaphoreCount());
    EXPECT_EQ(first + 1, device.GetLastCompletedFrameNumber());
}

TEST(GfxDeviceMetalFrames, AFifthCommitWaitsUntilTheOldestFrameCompletes)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    MTLHostGPU::Hold();
    for (int i = 0; i < GfxDeviceMetal::kFramesInFlight; ++i)
    {
        device.EnsureCommandBuffer();
        device.CommitFrame();
    }
    EXPECT_EQ(0, device.GetFrameSemaphoreCount());
    device.EnsureCommandBuffer();
    std::atomic<bool> committed{false};
    std::thread fifth([&] {
        device.CommitFrame();
        committed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(committed.load());
    MTLHostGPU::Release();
    fifth.join();
    EXPECT_TRUE(committed.load());
    MTLHostGPU::WaitIdle();
    EXPECT_EQ(GfxDeviceMetal::kFramesInFlight, device.GetFrameSemaphoreCount());
}

TEST(GfxDeviceMetalFrames, ACommitWithoutACommandBufferStillReleasesItsFrameSlot)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    device.FinishRendering();
    ASSERT_EQ(nullptr, device.GetCurrentCommandBuffer());
    device.CommitFrame();
    EXPECT_EQ(GfxDeviceMetal::kFramesInFlight, device.GetFrameSemaphoreCount());
    EXPECT_TRUE(scope.Metal().JournalLinesWith("addCompletedHandler").empty());
}

TEST(GfxDeviceMetalFrames, ChangingTheQueueWithABufferOpenCommitsItFirst)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ASSERT_TRUE(device.GetCommandContext().backBufferPass);
    const std::string old = device.GetCurrentCommandBuffer()->journalName();
    scope.host.vrPresenting = true;
    device.EnsureCommandBuffer();
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith(old + " commit").size());
    ASSERT_NE(nullptr, device.GetCurrentCommandBuffer());
    EXPECT_EQ("VR queue", device.GetCurrentCommandBuffer()->commandQueue().label);
    // The same queue again: nothing is committed.
    device.EnsureCommandBuffer();
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith(" commit").size());
    device.FinishRendering();
}

TEST(GfxDeviceMetalFrames, FinishRenderingAndWaitBlocksUntilCompleted)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    MTLRef<MTLCommandBuffer> buffer = device.GetCurrentCommandBuffer()->shared_from_this();
    device.FinishRenderingAndWait(2);
    EXPECT_EQ(MTLCommandBufferStatusCompleted, buffer->status());
    EXPECT_EQ(nullptr, device.GetCurrentCommandBuffer());
    device.FlushAndRestart();
    EXPECT_NE(nullptr, device.GetCurrentCommandBuffer());
}

TEST(GfxDeviceMetalFrames, DeviceCallsRunInsideAnAutoreleasePool)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    int depth = -1;
    auto bound = [&depth] { depth = NSAutoreleasePool::Depth(); };
    RunInAutoreleasePoolImpl([](void* context) { (*static_cast<decltype(bound)*>(context))(); }, &bound);
    EXPECT_EQ(1, depth);
    RunInAutoreleasePool(*scope.device, &GfxDeviceMetal::FlushAndRestart);
    EXPECT_EQ(0, NSAutoreleasePool::Depth());
}
