#pragma once
// Frame timing: per rendered frame, how long the CPU and the GPU spent on it and when its
// slot was opened by the previous present; a capture copies the most recent completed frames
// for a reader. This base class measures nothing (the OpenGL ES device uses it as it is);
// a device that can measure derives from it and fills the captured records in
// CaptureRecentFrames. The device creates its manager and deletes it with itself.
//
// The lock guards everything the manager holds, derived measurements included: readers take
// it (CapturedFrames) before reading the count and the records.

#include <cstdint>
#include "Runtime/Threading/Mutex.h"

struct CapturedFrameTiming
{
    uint64_t presentTime; // 100-ns ticks since 1 January 1970
    double cpuFrameTimeMs;
    uint64_t endTime; // same clock
    double gpuFrameTimeMs;
    // The first three 32-bit values of the frame's native back-buffer target record, in the
    // order second, first, third.
    uint32_t presentationValues[3];
};

class FrameTimingManager
{
public:
    static constexpr uint32_t kCapturedCapacity = 3;

    FrameTimingManager() = default;
    virtual ~FrameTimingManager() = default;
    FrameTimingManager(const FrameTimingManager&) = delete;
    FrameTimingManager& operator=(const FrameTimingManager&) = delete;

    // Base: captures nothing.
    virtual void CaptureRecentFrames();
    // Base: nothing; measuring managers capture again.
    virtual void RefreshCapture();
    // Base: 0.
    virtual float GetDisplayRefreshRate();
    // Base: 0.
    virtual uint64_t GetCounterA();
    virtual uint64_t GetCounterB();

    // Copies up to `capacity` captured records under the lock; returns how many.
    uint32_t CapturedFrames(CapturedFrameTiming* out, uint32_t capacity);

protected:
    CapturedFrameTiming m_Captured[kCapturedCapacity] = {};
    uint32_t m_CapturedCount = 0;
    Mutex m_Lock;
};
