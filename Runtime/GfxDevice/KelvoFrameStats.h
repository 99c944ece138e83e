#pragma once
// KelvoFrameStats: one frame's statistics as the devices hand them to the shell's present
// callback (the OpenGL ES device through the engine services, the Metal device through its
// shell services); the one layout both use.

#include <cstdint>

struct GfxDeviceStats;

// The frame statistics a device passes to the shell's present callback, in the order of
// the callback's signature; the shell does not read them. 32-bit copies of 64-bit counters
// keep the low 32 bits.
struct KelvoFrameStats
{
    uint64_t frameTiming[7]; // the frame-timing record (nothing writes it: 0)
    uint64_t deviceValues[2]; // the device's two further frame values
    int32_t frameTimingValue; // the frame-timing record's 32-bit value (0)
    int32_t batches;
    uint64_t drawCounterValue; // the 64-bit value kept with the draw counters
    int32_t drawCalls;
    int32_t triangles;
    int32_t vertices;
    uint64_t dynamicBatchTime;
    int32_t dynamicBatches;
    int32_t dynamicBatchedDrawCalls;
    int32_t dynamicBatchedTriangles;
    int32_t dynamicBatchedVertices;
    int32_t thirdBatches, thirdDrawCalls, thirdTriangles, thirdVertices;
};

// The record of one frame: nothing writes the frame-timing record, so fields 1-7 and 10 are
// 0; 64-bit counters copied into 32-bit fields keep their low 32 bits.
void FillFrameStats(const GfxDeviceStats& frame, KelvoFrameStats& stats);
