#include "Runtime/GfxDevice/FrameTimingManager.h"

void FrameTimingManager::CaptureRecentFrames()
{
}

void FrameTimingManager::RefreshCapture()
{
}

float FrameTimingManager::GetDisplayRefreshRate()
{
    return 0.0f;
}

uint64_t FrameTimingManager::GetCounterA()
{
    return 0;
}

uint64_t FrameTimingManager::GetCounterB()
{
    return 0;
}

uint32_t FrameTimingManager::CapturedFrames(CapturedFrameTiming* out, uint32_t capacity)
{
    Mutex::AutoLock lock(m_Lock);
    const uint32_t count = m_CapturedCount < capacity ? m_CapturedCount : capacity;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = m_Captured[i];
    return count;
}
