#pragma once
// The command buffers attached to a camera (25 events) or to a light (6 events), each with a
// 32-bit mask, in order of addition. Every entry holds one reference on its buffer. The render
// loops fire an event with ExecuteEvent at the matching point of their work.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class RenderingCommandBuffer;
class RenderNodeQueue;
class ShaderPassContext;

class CommandBufferEventLists
{
public:
    enum : int32_t
    {
        kCameraEventCount = 25,
        kLightEventCount = 6,
    };

    explicit CommandBufferEventLists(int32_t eventCount);
    ~CommandBufferEventLists();
    CommandBufferEventLists(const CommandBufferEventLists&) = delete;
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    int32_t GetEventCount() const { return m_EventCount; }
    const dynamic_array<RenderingCommandBuffer*>& GetList(int32_t event) const;
    // Sum of the list sizes over all events.
    size_t GetTotalCount() const;

    // Runs the event's buffers whose mask shares a bit with `mask`, in order of addition.
    void ExecuteEvent(int32_t event, int32_t mask, ShaderPassContext& state, RenderNodeQueue* queue);

private:
    int32_t m_EventCount;
    dynamic_array<RenderingCommandBuffer*>* m_Buffers; // m_EventCount lists, one block, kMemRenderer
    dynamic_array<int32_t>* m_Masks;                   // parallel to m_Buffers
};
