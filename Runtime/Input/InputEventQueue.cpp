#include "Runtime/Input/InputEventQueue.h"

#include <new>
#include <utility>
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RuntimeStatic.h"

namespace InputEventQueueDetail
{
RuntimeStatic<InputEventQueue> g_InputEventQueue(kMemInput, "Managers", "GUIEventManager");

// The front index at which popping frees the first block.
constexpr size_t kFreeFirstBlockAt = 2 * InputEventQueue::kEventsPerBlock;
constexpr size_t kBlockAlignment = alignof(GuiEvent) > 16 ? alignof(GuiEvent) : 16;
}

InputEventQueue::InputEventQueue(MemLabelId label) : m_Label(label), m_Blocks(label), m_Front(0), m_Count(0)
{
}

InputEventQueue::~InputEventQueue()
{
    Clear();
    FreeBlocksFromFront(0);
    m_Blocks.clear_dealloc();
}

bool InputEventQueue::IsDroppedType(int32_t type)
{
    switch (type)
    {
        case 9:
        case 10:
        case 11:
        case 15:
        case 16:
        case 20:
        case 21:
            return true;
        default:
            return false;
    }
}

GuiEvent* InputEventQueue::Slot(size_t position) const
{
    return m_Blocks[position / kEventsPerBlock] + position % kEventsPerBlock;
}

bool InputEventQueue::Push(const GuiEvent& event)
{
    if (IsDroppedType(event.type))
        return false;
    const size_t position = m_Front + m_Count;
    if (position >= m_Blocks.size() * kEventsPerBlock)
    {
        void* block = KELVO_MALLOC_ALIGNED(m_Label, sizeof(GuiEvent) * kEventsPerBlock, InputEventQueueDetail::kBlockAlignment);
        if (block == nullptr)
            return false;
        m_Blocks.push_back(static_cast<GuiEvent*>(block));
    }
    new (Slot(position)) GuiEvent(event);
    ++m_Count;
    return true;
}

bool InputEventQueue::Pop(GuiEvent& out)
{
    if (m_Count == 0)
        return false;
    out = std::move(*Slot(m_Front));
    RemoveFront();
    return true;
}

void InputEventQueue::RemoveFront()
{
    Slot(m_Front)->~GuiEvent();
    ++m_Front;
    --m_Count;
    if (m_Front >= InputEventQueueDetail::kFreeFirstBlockAt)
    {
        KELVO_FREE(m_Label, m_Blocks[0]);
        m_Blocks.erase(m_Blocks.begin());
        m_Front -= kEventsPerBlock;
    }
}

GuiEvent& InputEventQueue::GetAt(int32_t index)
{
    KELVO_ASSERT(index >= 0 && static_cast<size_t>(index) < m_Count);
    return *Slot(m_Front + static_cast<size_t>(index));
}

const GuiEvent& InputEventQueue::GetAt(int32_t index) const
{
    KELVO_ASSERT(index >= 0 && static_cast<size_t>(index) < m_Count);
    return *Slot(m_Front + static_cast<size_t>(index));
}

void InputEventQueue::RemoveAt(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Count)
        return;
    const size_t at = static_cast<size_t>(index);
    if (at < (m_Count - 1) / 2)
    {
        // Nearer the front: the earlier events move back by one and the front slot goes.
        for (size_t i = at; i > 0; --i)
            *Slot(m_Front + i) = std::move(*Slot(m_Front + i - 1));
        RemoveFront();
        return;
    }
    for (size_t i = at; i + 1 < m_Count; ++i)
        *Slot(m_Front + i) = std::move(*Slot(m_Front + i + 1));
    Slot(m_Front + m_Count - 1)->~GuiEvent();
    --m_Count;
}

GuiEvent* InputEventQueue::FindLastWithId(int32_t display)
{
    for (size_t i = m_Count; i > 0; --i)
    {
        GuiEvent* event = Slot(m_Front + i - 1);
        if (event->displayIndex == display)
            return event;
    }
    return nullptr;
}

void InputEventQueue::Clear()
{
    for (size_t i = 0; i < m_Count; ++i)
        Slot(m_Front + i)->~GuiEvent();
    m_Count = 0;
    FreeBlocksFromFront(2);
    m_Front = m_Blocks.size() * kEventsPerBlock / 2;
}

void InputEventQueue::FreeBlocksFromFront(size_t keep)
{
    while (m_Blocks.size() > keep)
    {
        KELVO_FREE(m_Label, m_Blocks[0]);
        m_Blocks.erase(m_Blocks.begin());
    }
}

InputEventQueue* GetInputEventQueue()
{
    return InputEventQueueDetail::g_InputEventQueue.Get();
}
