#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include <algorithm>
#include <cstdio>
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"

namespace MetalScratchBufferDetail
{
constexpr double kStatisticsWindowSeconds = 10.0;
constexpr int32_t kTrimCheckFrames = 60;

uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value && result != 0x80000000u)
        result <<= 1;
    return result < value ? value : result;
}
}

// ---- the device's list of chunks outliving their pool

void MetalScratchContext::Retire(std::unique_ptr<ScratchChunk> chunk)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Retired.push_back(std::move(chunk));
}

void MetalScratchContext::ReleaseRetiredChunks(bool releaseAll)
{
    if (!releaseAll && CurrentFrame() % 10 != 0)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Retired.erase(std::remove_if(m_Retired.begin(), m_Retired.end(),
                        [&](const std::unique_ptr<ScratchChunk>& chunk) { return releaseAll || IsFinished(chunk->frame); }),
        m_Retired.end());
}

size_t MetalScratchContext::RetiredCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Retired.size();
}

// ---- the pool

MetalScratchBuffer::MetalScratchBuffer(MetalScratchContext& context, int32_t kind, uint32_t minimumChunkSize,
    int32_t maximumPoolSize, int32_t minimumKept)
    : m_Context(context), m_Kind(kind), m_MinimumChunkSize(minimumChunkSize), m_MaximumPoolSize(maximumPoolSize),
      m_MinimumKept(minimumKept), m_TrimLimit(maximumPoolSize)
{
    m_WindowStart = GetTimeSinceStartup();
    Reset();
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    Reset();
}

uint8_t* MetalScratchBuffer::Allocate(uint32_t size, ScratchAllocation* allocation, uint32_t alignment)
{
    using MetalScratchBufferDetail::AlignUp;
    std::lock_guard<std::mutex> lock(m_Mutex);
    const int32_t frame = m_Context.CurrentFrame();
    uint64_t offset = m_Current != nullptr ? AlignUp(m_Current->usedSize, alignment) : 0;
    if (m_Current == nullptr || m_Current->frame != frame || offset + size > m_Current->length)
    {
        AcquireChunk(size);
        if (m_Current == nullptr)
            return nullptr;
        offset = AlignUp(m_Current->usedSize, alignment);
    }
    if (offset + size > m_Current->length)
        return nullptr;
    if (allocation != nullptr)
    {
        allocation->buffer = m_Current->buffer;
        allocation->cpu = m_Current->cpu;
        allocation->offset = static_cast<uint32_t>(offset);
        allocation->size = size;
        allocation->frame = frame;
    }
    m_Current->usedSize = static_cast<uint32_t>(offset + size);
    return m_Current->cpu != nullptr ? m_Current->cpu + offset : nullptr;
}

void MetalScratchBuffer::AcquireChunk(uint32_t size)
{
    if (m_Current != nullptr)
    {
        m_Current->committedSize = m_Current->usedSize;
        m_Retired.push_back(std::move(m_Current));
    }
    const size_t retiredBefore = m_Retired.size();
    std::unique_ptr<ScratchChunk> taken;
    if (m_ChunkBudget == 0 || m_Retired.size() >= size_t(m_ChunkBudget))
    {
        if (!m_Retired.empty() && m_Context.IsFinished(m_Retired.front()->frame))
        {
            taken = std::move(m_Retired.front());
            m_Retired.pop_front();
            taken->committedSize = taken->usedSize = 0;
            if (taken->length >= size)
                m_Current = std::move(taken);
        }
    }
    if (m_Current == nullptr)
    {
        MTLRef<MTLBuffer> buffer;
        if (retiredBefore < size_t(m_MaximumPoolSize))
        {
            if (taken != nullptr)
                m_Retired.push_front(std::move(taken));
            buffer = CreateChunkBuffer(size);
            if (buffer == nullptr)
                return;
            taken = std::make_unique<ScratchChunk>();
            taken->kind = m_Kind;
        }
        else
        {
            // Reuse the oldest record even though the GPU may still read its old buffer: the
            // command buffers using that buffer hold their own references.
            if (taken == nullptr && !m_Retired.empty())
            {
                taken = std::move(m_Retired.front());
                m_Retired.pop_front();
            }
            buffer = CreateChunkBuffer(size);
            if (buffer == nullptr || taken == nullptr)
                return;
        }
        taken->buffer = buffer;
        taken->length = static_cast<uint32_t>(buffer->length());
        taken->cpu = static_cast<uint8_t*>(buffer->contents());
        m_Current = std::move(taken);
    }
    m_Current->committedSize = m_Current->usedSize = 0;
    m_Current->frame = m_Context.CurrentFrame();
    ++m_FrameAcquisitions;
}

MTLRef<MTLBuffer> MetalScratchBuffer::CreateChunkBuffer(uint32_t size)
{
    const uint32_t length = size <= m_MinimumChunkSize ? m_MinimumChunkSize : MetalScratchBufferDetail::NextPowerOfTwo(size);
    MTLRef<MTLBuffer> buffer = m_Context.device.newBufferWithLength(length);
    if (buffer == nullptr)
        return nullptr;
    ++m_CreationSequence;
    char label[64];
    std::snprintf(label, sizeof(label), "ScratchBuffer%d_%i", m_Kind, m_CreationSequence);
    buffer->label = label;
    return buffer;
}

void MetalScratchBuffer::MarkCommitted()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Current != nullptr)
        m_Current->committedSize = m_Current->usedSize;
}

void MetalScratchBuffer::OnFrameStart()
{
    const int32_t frame = m_Context.CurrentFrame();
    if (m_LastMaintainedFrame == frame)
        return;
    m_LastMaintainedFrame = frame;
    const double now = GetTimeSinceStartup();
    if (now - m_WindowStart >= MetalScratchBufferDetail::kStatisticsWindowSeconds)
    {
        m_WindowStart = now;
        m_WindowFrames = m_WindowAcquisitions = 0;
    }
    uint32_t acquired;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        acquired = m_FrameAcquisitions;
        m_FrameAcquisitions = 0;
    }
    if (acquired > 0)
    {
        ++m_WindowFrames;
        m_WindowAcquisitions += acquired;
        m_Average = static_cast<uint32_t>(float(m_WindowAcquisitions) / float(m_WindowFrames) + 0.5f);
        m_ChunkBudget = static_cast<int32_t>(3 * m_Average);
    }
    if (++m_FramesSinceTrimCheck >= MetalScratchBufferDetail::kTrimCheckFrames)
    {
        m_FramesSinceTrimCheck = 0;
        Trim();
    }
}

void MetalScratchBuffer::Trim()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int32_t free = 0;
    for (const std::unique_ptr<ScratchChunk>& chunk : m_Retired)
        free += m_Context.IsFinished(chunk->frame) ? 1 : 0;
    m_TrimLimit = std::min(free, m_TrimLimit);
    if (m_TrimLimit >= 2)
    {
        int32_t toRemove = std::max(1, (m_TrimLimit - 1) / 3);
        for (auto it = m_Retired.begin(); it != m_Retired.end() && toRemove > 0;)
        {
            const int32_t count = static_cast<int32_t>(m_Retired.size());
            if (count <= m_MinimumKept || (m_ChunkBudget != 0 && count <= m_ChunkBudget))
                break;
            if (m_Context.IsFinished((*it)->frame))
            {
                it = m_Retired.erase(it);
                --toRemove;
            }
            else
                ++it;
        }
    }
    m_TrimLimit = m_MaximumPoolSize;
}

void MetalScratchBuffer::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Retired.clear();
    if (m_Current != nullptr && !m_Context.IsFinished(m_Current->frame))
        m_Context.Retire(std::move(m_Current));
    m_Current.reset();
    m_TrimLimit = m_MaximumPoolSize;
    m_FramesSinceTrimCheck = 0;
}

size_t MetalScratchBuffer::GetRetiredCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Retired.size();
}
