#include "Runtime/GfxDevice/SharedGeometryBuffers.h"

#include <atomic>
#include "Runtime/GfxDevice/GeometryJobs.h"

namespace SharedGeometryBuffersDetail
{
SharedGeometryBuffers g_None;
std::atomic<SharedGeometryBuffers*> g_Installed{nullptr};
}

uint64_t SharedGeometryBuffers::GetWriteOffset(uint32_t) const
{
    return 0;
}

GfxBuffer* SharedGeometryBuffers::GetBuffer(uint32_t) const
{
    return nullptr;
}

GfxBuffer* ResolveGeometryBufferChunk(const GeometryBufferChunk& chunk)
{
    if (chunk.buffer != nullptr || chunk.kind == 0)
        return chunk.buffer;
    return GetSharedGeometryBuffers().GetBuffer(chunk.kind);
}

SharedGeometryBuffers& GetSharedGeometryBuffers()
{
    SharedGeometryBuffers* installed = SharedGeometryBuffersDetail::g_Installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : SharedGeometryBuffersDetail::g_None;
}

SharedGeometryBuffers* SetSharedGeometryBuffers(SharedGeometryBuffers* buffers)
{
    return SharedGeometryBuffersDetail::g_Installed.exchange(buffers, std::memory_order_acq_rel);
}
