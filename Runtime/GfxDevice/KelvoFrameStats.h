#pragma once
// How a device fills the shell's frame-statistics record from its counters (the OpenGL ES
// device through the engine services, the Metal device through its shell services).

#include "PlatformDependent/dOvivuZivove/KelvoFrameStats.h"

struct GfxDeviceStats;

// The record of one frame: nothing writes the frame-timing record, so fields 1-7 and 10 are
// 0; 64-bit counters copied into 32-bit fields keep their low 32 bits.
void FillFrameStats(const GfxDeviceStats& frame, KelvoFrameStats& stats);
