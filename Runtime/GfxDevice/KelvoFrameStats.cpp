#include "Runtime/GfxDevice/KelvoFrameStats.h"

#include "Runtime/GfxDevice/GfxDevice.h"

namespace KelvoFrameStatsDetail
{
uint32_t Low32(uint64_t value)
{
    return static_cast<uint32_t>(value & 0xFFFFFFFFu);
}
}

void FillFrameStats(const GfxDeviceStats& frame, KelvoFrameStats& stats)
{
    stats = KelvoFrameStats{};
    stats.deviceValues[0] = frame.constantBytes;
    stats.deviceValues[1] = frame.constantZero;
    stats.batches = static_cast<int32_t>(KelvoFrameStatsDetail::Low32(frame.batches));
    stats.drawCounterValue = frame.setPassCalls;
    stats.drawCalls = static_cast<int32_t>(KelvoFrameStatsDetail::Low32(frame.drawCalls));
    stats.triangles = static_cast<int32_t>(KelvoFrameStatsDetail::Low32(frame.triangles));
    stats.vertices = static_cast<int32_t>(KelvoFrameStatsDetail::Low32(frame.vertices));
    stats.dynamicBatchTime = frame.dynamicBatchingTicks;
    stats.dynamicBatches = frame.dynamicBatches;
    stats.dynamicBatchedDrawCalls = frame.dynamicBatchedDrawCalls;
    stats.dynamicBatchedTriangles = static_cast<int32_t>(KelvoFrameStatsDetail::Low32(frame.dynamicBatchedPrimitives));
    stats.dynamicBatchedVertices = static_cast<int32_t>(KelvoFrameStatsDetail::Low32(frame.dynamicBatchedVertices));
}
