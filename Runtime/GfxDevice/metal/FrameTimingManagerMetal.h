#pragma once
// FrameTimingManagerMetal: the CPU and GPU times of the Metal device's recent frames. The
// device fills a ring of three entries: a frame's start and end stamps (BeginFrame and
// EndFrame), its present stamp (PresentFrame advances the ring first), the GPU time its
// command buffers reported when they completed, and the timing record the player attached.
// A capture copies up to two finished entries, newest first, and stops at the first entry
// without a timing record.
//
// Stamps are 100-nanosecond ticks; only their differences are used. Everything is guarded
// by the base class's lock: the device thread and the GPU thread's completion handlers both
// write the ring. Implemented in GfxDeviceMetalReadback.cpp.

#include <cstdint>
#include "Runtime/GfxDevice/FrameTimingManager.h"

class FrameTimingManagerMetal final : public FrameTimingManager
{
public:
    static constexpr int32_t kRingSize = 3;
    struct Entry
    {
        uint64_t startTime = 0, presentTime = 0, endTime = 0;
        double gpuTime = 0.0; // seconds, of the finished frame
        double gpuAccumulator = 0.0; // seconds, summed by completion handlers
        const uint32_t* timingRecord = nullptr; // three values; null until attached
    };

    // The wall clock in 100-ns ticks.
    static uint64_t Now();

    // ---- written by the device (and the GPU thread for AddGPUTime)
    void OnBeginFrame(uint64_t stamp);
    // Moves a non-zero accumulated GPU time into the entry's GPU time.
    void OnEndFrame(uint64_t stamp);
    // Advances the ring and stamps the new entry.
    void OnPresent(uint64_t stamp);
    void SetFrameTimingData(const uint32_t* record);
    void AddGPUTime(double seconds);

    // ---- FrameTimingManager
    void CaptureRecentFrames() override;
    void RefreshCapture() override { CaptureRecentFrames(); }
    // The shell reports no display rate to this device: 60.
    float GetDisplayRefreshRate() override { return 60.0f; }

private:
    Entry m_Ring[kRingSize];
    int32_t m_Position = 0;
    int32_t m_FrameCount = 0;
};
