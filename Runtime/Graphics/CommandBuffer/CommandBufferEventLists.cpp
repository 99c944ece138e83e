#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace CommandBufferEventListsDetail
{
template<class T>
dynamic_array<T>* AllocateLists(int32_t count)
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemRenderer, sizeof(dynamic_array<T>) * size_t(count), alignof(dynamic_array<T>));
    dynamic_array<T>* lists = static_cast<dynamic_array<T>*>(memory);
    for (int32_t i = 0; i < count; ++i)
        new (&lists[i]) dynamic_array<T>(kMemDynamicArray);
    return lists;
}

template<class T>
void FreeLists(dynamic_array<T>* lists, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        lists[i].~dynamic_array<T>();
    KELVO_FREE(kMemRenderer, lists);
}
}

CommandBufferEventLists::CommandBufferEventLists(int32_t eventCount)
    : m_EventCount(eventCount > 0 ? eventCount : 0)
{
    Allocate();
}

CommandBufferEventLists::CommandBufferEventLists(const CommandBufferEventLists& source)
    : m_EventCount(source.m_EventCount)
{
    Allocate();
    for (int32_t event = 0; event < m_EventCount; ++event)
    {
        for (RenderingCommandBuffer* buffer : source.m_Buffers[event])
            m_Buffers[event].push_back(buffer != nullptr ? RenderingCommandBuffer::CreateCopy(*buffer) : nullptr);
        for (int32_t mask : source.m_Masks[event])
            m_Masks[event].push_back(mask);
    }
}

CommandBufferEventLists::~CommandBufferEventLists()
{
    ClearAll();
    CommandBufferEventListsDetail::FreeLists(m_Buffers, m_EventCount);
    CommandBufferEventListsDetail::FreeLists(m_Masks, m_EventCount);
}

void CommandBufferEventLists::Allocate()
{
    m_Buffers = CommandBufferEventListsDetail::AllocateLists<RenderingCommandBuffer*>(m_EventCount);
    m_Masks = CommandBufferEventListsDetail::AllocateLists<int32_t>(m_EventCount);
}

const dynamic_array<RenderingCommandBuffer*>& CommandBufferEventLists::GetList(int32_t event) const
{
    KELVO_ASSERT(IsValidEvent(event));
    return m_Buffers[event];
}

const dynamic_array<int32_t>& CommandBufferEventLists::GetMasks(int32_t event) const
{
    KELVO_ASSERT(IsValidEvent(event));
    return m_Masks[event];
}

size_t CommandBufferEventLists::GetTotalCount() const
{
    size_t total = 0;
    for (int32_t i = 0; i < m_EventCount; ++i)
        total += m_Buffers[i].size();
    return total;
}

void CommandBufferEventLists::Add(int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
{
    if (!IsValidEvent(event) || buffer == nullptr)
        return;
    buffer->AddReference();
    m_Buffers[event].push_back(buffer);
    m_Masks[event].push_back(mask);
}

void CommandBufferEventLists::Remove(int32_t event, RenderingCommandBuffer* buffer)
{
    if (!IsValidEvent(event) || buffer == nullptr)
        return;
    dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    dynamic_array<int32_t>& masks = m_Masks[event];
    size_t kept = 0;
    int32_t removed = 0;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        if (buffers[i] == buffer)
        {
            ++removed;
            continue;
        }
        buffers[kept] = buffers[i];
        masks[kept] = masks[i];
        ++kept;
    }
    buffers.resize_uninitialized(kept);
    masks.resize_uninitialized(kept);
    // Released after the lists are consistent: the last release destroys the buffer.
    for (int32_t i = 0; i < removed; ++i)
        buffer->Release();
}

void CommandBufferEventLists::ClearEvent(int32_t event)
{
    if (!IsValidEvent(event))
        return;
    dynamic_array<RenderingCommandBuffer*> buffers(kMemDynamicArray);
    buffers.swap(m_Buffers[event]);
    m_Masks[event].clear_dealloc();
    for (RenderingCommandBuffer* buffer : buffers)
        if (buffer != nullptr)
            buffer->Release();
}

void CommandBufferEventLists::ClearAll()
{
    for (int32_t event = 0; event < m_EventCount; ++event)
        ClearEvent(event);
}

bool CommandBufferEventLists::ReadsCameraTarget() const
{
    for (int32_t event = 0; event < m_EventCount; ++event)
        for (const RenderingCommandBuffer* buffer : m_Buffers[event])
            if (buffer != nullptr && buffer->ReadsCameraTarget())
                return true;
    return false;
}

void CommandBufferEventLists::ExecuteEvent(int32_t event, int32_t mask, ShaderPassContext& state, RenderNodeQueue* queue)
{
    if (!IsValidEvent(event) || m_Buffers[event].empty())
        return;
    // Copies: a buffer may edit this list (through a plug-in callback) while it runs.
    dynamic_array<RenderingCommandBuffer*> buffers(m_Buffers[event]);
    dynamic_array<int32_t> masks(m_Masks[event]);
    for (RenderingCommandBuffer* buffer : buffers)
        if (buffer != nullptr)
            buffer->AddReference();
    RenderNodeQueue localQueue(kMemTempAlloc);
    RenderNodeQueue& nodes = queue != nullptr ? *queue : localQueue;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        RenderingCommandBuffer* buffer = buffers[i];
        if (buffer == nullptr || (masks[i] & mask) == 0)
            continue;
        // Fences of the device operations are no-ops here; the reference goes back at once.
        GpuFencePool* pool = GetGpuFencePool();
        if (buffer->GetExecutionQueue() != RenderingCommandBuffer::kGraphicsQueue && pool != nullptr)
            if (GpuFenceRecord* fence = pool->Acquire())
                pool->Release(fence);
        RenderingCommandBuffer::Execute(*buffer, state, nodes, false, nullptr, buffer->GetExecutionQueue(), nullptr);
    }
    for (RenderingCommandBuffer* buffer : buffers)
        if (buffer != nullptr)
            buffer->Release();
}

void AddCameraCommandBuffer(CommandBufferEventLists& lists, int32_t event, RenderingCommandBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    buffer->SetExecutionQueue(RenderingCommandBuffer::kGraphicsQueue);
    lists.Add(event, buffer, -1);
}
