#include <gtest/gtest.h>

#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/Testing/JournalGfxDevice.h"

TEST(FrameTimingManagerTests, TheBaseManagerCapturesNothingAndAnswersZero)
{
    FrameTimingManager manager;
    manager.CaptureRecentFrames();
    manager.RefreshCapture();
    CapturedFrameTiming frames[FrameTimingManager::kCapturedCapacity] = {};
    EXPECT_EQ(0u, manager.CapturedFrames(frames, FrameTimingManager::kCapturedCapacity));
    EXPECT_EQ(0.0f, manager.GetDisplayRefreshRate());
    EXPECT_EQ(0u, manager.GetCounterA());
    EXPECT_EQ(0u, manager.GetCounterB());
}

TEST(FrameTimingManagerTests, ADeviceHasNoManagerUntilItCreatesOne)
{
    KelvoTesting::JournalGfxDevice device;
    EXPECT_EQ(nullptr, device.GetFrameTimingManager());
}
