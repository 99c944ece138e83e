#pragma once
// KelvoFrameStats: the record the shell's present callback receives, the one layout both
// devices fill.

#include <cstdint>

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
