#pragma once
// The command buffers attached to a camera (25 events) or to a light (6 events), each with a
// 32-bit mask, in order of addition. Every entry holds one reference on its buffer. The render
// loops fire an event with ExecuteEvent at the matching point of their work.
//
// Both per-event arrays are one block each (label Renderer) of m_EventCount lists. Main thread.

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
    // ClearAll, then the lists are freed.
    ~CommandBufferEventLists();
    // The same event count; every event holds its own deep copy of each of the source's buffers
    // (one reference each) and a copy of the masks. Null entries stay null.
    CommandBufferEventLists(const CommandBufferEventLists& source);
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    int32_t GetEventCount() const { return m_EventCount; }
    const dynamic_array<RenderingCommandBuffer*>& GetList(int32_t event) const;
    const dynamic_array<int32_t>& GetMasks(int32_t event) const;
    // Sum of the list sizes over all events.
    size_t GetTotalCount() const;

    // ---- editing (an event outside 0 .. count-1 changes nothing)
    // Appends the buffer with the mask and takes one reference.
    void Add(int32_t event, RenderingCommandBuffer* buffer, int32_t mask);
    // Removes every occurrence of the buffer (and its mask), dropping one reference each.
    void Remove(int32_t event, RenderingCommandBuffer* buffer);
    // Drops the event's references and frees its lists.
    void ClearEvent(int32_t event);
    void ClearAll();

    // Whether any buffer of any event reads the camera target (the first hit ends the search).
    bool ReadsCameraTarget() const;

    // Runs the event's buffers whose mask shares a bit with `mask`, in order of addition.
    void ExecuteEvent(int32_t event, int32_t mask, ShaderPassContext& state, RenderNodeQueue* queue);

private:
    bool IsValidEvent(int32_t event) const { return event >= 0 && event < m_EventCount; }
    void Allocate();

    int32_t m_EventCount;
    dynamic_array<RenderingCommandBuffer*>* m_Buffers; // m_EventCount lists, one block, kMemRenderer
    dynamic_array<int32_t>* m_Masks;                   // parallel to m_Buffers
};

// Camera.AddCommandBuffer: the buffer goes to the graphics queue and is added with mask -1.
void AddCameraCommandBuffer(CommandBufferEventLists& lists, int32_t event, RenderingCommandBuffer* buffer);
