#pragma once
// The process-wide pool of texture ids: id = 11 + an index of an IndexAllocator that reuses a
// freed index only while more than 1024 wait, so a freed id comes back only after at least
// 1024 others were freed after it (a late use of a stale id then finds nothing). Every
// allocation and release holds the pool's SimpleLock; any thread.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threading/SimpleLock.h"
#include "Runtime/Utilities/IndexAllocator.h"

class TextureIdPool
{
public:
    static constexpr TextureID kFirstID = 11;
    static constexpr uint32_t kReuseThreshold = 1024;

    TextureIdPool() : m_Indices(kReuseThreshold) {}

    TextureID Allocate();
    // Id 0 (and any id below the first) is ignored.
    void Free(TextureID texture);
    // Forgets every id (the shutdown run): the next id is the first again.
    void Reset();

private:
    SimpleLock m_Lock;
    IndexAllocator m_Indices;
};

TextureIdPool& GetTextureIdPool();
