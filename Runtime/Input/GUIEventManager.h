#pragma once
// GUIEventManager: the queue of GUI events waiting for the immediate-mode GUI, a
// double-ended queue kept in blocks of 64 records. One process-wide instance (area
// "Managers", object "GUIEventManager"), a runtime static: it exists from the start-up
// registration run to shut-down, when the queue is emptied and its blocks freed.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include "Runtime/Input/GuiEvent.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class GUIEventManager
{
public:
    static constexpr size_t kEventsPerBlock = 64;

    explicit GUIEventManager(MemLabelId label = kMemInput);
    ~GUIEventManager();
    GUIEventManager(const GUIEventManager&) = delete;
    GUIEventManager& operator=(const GUIEventManager&) = delete;

    // Events of types 9, 10, 11, 15, 16, 20 and 21 are dropped (false); any other is
    // queued at the back.
    bool QueueEvent(const GuiEvent& event);
    // Takes the front event into out; false when the queue is empty.
    bool PopEvent(GuiEvent& out);
    size_t GetEventCount() const { return m_Size; }
    bool IsEmpty() const { return m_Size == 0; }
    // index < GetEventCount().
    GuiEvent& GetEvent(size_t index);
    const GuiEvent& GetEvent(size_t index) const;
    // Removes the event at index (nothing when out of range); later events move up.
    void EraseEvent(size_t index);
    // Index of the last queued event for the display, -1 when there is none.
    int64_t FindLastEventForDisplay(int32_t displayIndex) const;
    // Destroys every event and frees the blocks.
    void Clear();

    static bool IsDroppedType(int32_t type);

private:
    GuiEvent* Slot(size_t position) const;

    MemLabelId m_Label;
    dynamic_array<GuiEvent*> m_Blocks;
    // Position of the front event inside the first block.
    size_t m_Head;
    size_t m_Size;
};

// The queue; null outside the engine's start-up window (callers then drop their events).
GUIEventManager* GetGUIEventManager();
