#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Logging/DebugAssert.h"

CommandBufferEventLists::CommandBufferEventLists(int32_t eventCount)
    : m_EventCount(eventCount)
{
    m_Buffers = new dynamic_array<RenderingCommandBuffer*>[eventCount];
    m_Masks = new dynamic_array<int32_t>[eventCount];
}

CommandBufferEventLists::~CommandBufferEventLists()
{
    delete[] m_Buffers;
    delete[] m_Masks;
}

const dynamic_array<RenderingCommandBuffer*>& CommandBufferEventLists::GetList(int32_t event) const
{
    KELVO_ASSERT(event >= 0 && event < m_EventCount);
    return m_Buffers[event];
}

size_t CommandBufferEventLists::GetTotalCount() const
{
    size_t total = 0;
    for (int32_t i = 0; i < m_EventCount; ++i)
        total += m_Buffers[i].size();
    return total;
}

// Buffers cannot be added until command buffers exist, so there is nothing to run yet.
void CommandBufferEventLists::ExecuteEvent(int32_t, int32_t, ShaderPassContext&, RenderNodeQueue*)
{
}
