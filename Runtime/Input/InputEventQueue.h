#pragma once
// InputEventQueue: the process-wide queue of input events that the platform layer and the
// input manager fill and the immediate-mode GUI drains. A double-ended queue of GuiEvent
// records kept in blocks of 64.
//
// Storage: an array of block pointers; the front event sits at the front index, counted
// from the start of the first block, and the events follow it without gaps across the
// blocks. Pushes grow at the back. Removing the front frees the first block once the front
// index reaches 128 (two blocks' worth), so a queue that is pushed and popped forever keeps
// a bounded number of blocks. Clear keeps at most two blocks and starts again in their
// middle.
//
// One process-wide instance (area "Managers", object "GUIEventManager"), a runtime static:
// it exists from the start-up registration run to shut-down, when the queue is emptied and
// every block freed.
//
// Main thread only; nothing here locks.

#include <cstddef>
#include <cstdint>
#include "Runtime/Input/GuiEvent.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class InputEventQueue
{
public:
    static constexpr size_t kEventsPerBlock = 64;

    explicit InputEventQueue(MemLabelId label = kMemInput);
    // Destroys every event and frees every block.
    ~InputEventQueue();
    InputEventQueue(const InputEventQueue&) = delete;
    InputEventQueue& operator=(const InputEventQueue&) = delete;

    // ---- adding and taking
    // Appends a copy at the back. Events of types 9, 10, 11, 15, 16, 20 and 21 are dropped
    // (false); every other type, all values above 21 included, is queued. False too when no
    // block could be allocated (reported by the memory manager).
    bool Push(const GuiEvent& event);
    // Empty: false, out untouched. Otherwise out takes the front event, which is destroyed
    // and removed.
    bool Pop(GuiEvent& out);
    // Destroys every event, frees blocks until at most two remain and restarts the front
    // index in the middle of what is kept: 32 with one block, 64 with two.
    void Clear();

    // ---- inspection
    int32_t GetCount() const { return static_cast<int32_t>(m_Count); }
    bool IsEmpty() const { return m_Count == 0; }
    // The event at that position from the front; index < GetCount().
    GuiEvent& GetAt(int32_t index);
    const GuiEvent& GetAt(int32_t index) const;
    // Removes the event at that position, moving the events between it and the nearer end
    // up by one; the order of the rest stays. An index outside the queue removes nothing.
    void RemoveAt(int32_t index);
    // The newest event (searching from the back) for the display; null when there is none.
    GuiEvent* FindLastWithId(int32_t display);

    static bool IsDroppedType(int32_t type);

    // ---- for tests: the storage the queue keeps
    size_t GetBlockCount() const { return m_Blocks.size(); }
    size_t GetFrontIndex() const { return m_Front; }

private:
    GuiEvent* Slot(size_t position) const;
    // Destroys the front event and advances past it.
    void RemoveFront();
    void FreeBlocksFromFront(size_t keep);

    MemLabelId m_Label;
    dynamic_array<GuiEvent*> m_Blocks; // each of kEventsPerBlock records, under m_Label
    size_t m_Front; // position of the front event, counted from the first block's start
    size_t m_Count;
};

// The queue; null outside the engine's start-up window (callers then drop their events).
InputEventQueue* GetInputEventQueue();
