#include "Runtime/Input/GUIEventManager.h"

#include <new>
#include <utility>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RuntimeStatic.h"

namespace GUIEventManagerDetail
{
RuntimeStatic<GUIEventManager> g_GUIEventManager(kMemInput, "Managers", "GUIEventManager");
}

GUIEventManager::GUIEventManager(MemLabelId label) : m_Label(label), m_Blocks(label), m_Head(0), m_Size(0)
{
}

GUIEventManager::~GUIEventManager()
{
    Clear();
}

bool GUIEventManager::IsDroppedType(int32_t type)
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

GuiEvent* GUIEventManager::Slot(size_t position) const
{
    return m_Blocks[position / kEventsPerBlock] + position % kEventsPerBlock;
}

bool GUIEventManager::QueueEvent(const GuiEvent& event)
{
    if (IsDroppedType(event.type))
        return false;
    const size_t position = m_Head + m_Size;
    if (position >= m_Blocks.size() * kEventsPerBlock)
    {
        void* block = KELVO_MALLOC_ALIGNED(m_Label, sizeof(GuiEvent) * kEventsPerBlock, alignof(GuiEvent) > 16 ? alignof(GuiEvent) : 16);
        if (block == nullptr)
            return false;
        m_Blocks.push_back(static_cast<GuiEvent*>(block));
    }
    new (Slot(position)) GuiEvent(event);
    ++m_Size;
    return true;
}

bool GUIEventManager::PopEvent(GuiEvent& out)
{
    if (m_Size == 0)
        return false;
    GuiEvent* front = Slot(m_Head);
    out = std::move(*front);
    front->~GuiEvent();
    ++m_Head;
    --m_Size;
    if (m_Size == 0)
        m_Head = 0; // an empty queue reuses its first block from the start
    else if (m_Head == kEventsPerBlock)
    {
        KELVO_FREE(m_Label, m_Blocks[0]);
        m_Blocks.erase(m_Blocks.begin());
        m_Head = 0;
    }
    return true;
}

GuiEvent& GUIEventManager::GetEvent(size_t index)
{
    return *Slot(m_Head + index);
}

const GuiEvent& GUIEventManager::GetEvent(size_t index) const
{
    return *Slot(m_Head + index);
}

void GUIEventManager::EraseEvent(size_t index)
{
    if (index >= m_Size)
        return;
    for (size_t i = index; i + 1 < m_Size; ++i)
        *Slot(m_Head + i) = std::move(*Slot(m_Head + i + 1));
    Slot(m_Head + m_Size - 1)->~GuiEvent();
    --m_Size;
    if (m_Size == 0)
        m_Head = 0;
}

int64_t GUIEventManager::FindLastEventForDisplay(int32_t displayIndex) const
{
    for (size_t i = m_Size; i > 0; --i)
    {
        if (Slot(m_Head + i - 1)->displayIndex == displayIndex)
            return static_cast<int64_t>(i - 1);
    }
    return -1;
}

void GUIEventManager::Clear()
{
    for (size_t i = 0; i < m_Size; ++i)
        Slot(m_Head + i)->~GuiEvent();
    m_Size = 0;
    m_Head = 0;
    for (GuiEvent* block : m_Blocks)
        KELVO_FREE(m_Label, block);
    m_Blocks.clear_dealloc();
}

GUIEventManager* GetGUIEventManager()
{
    return GUIEventManagerDetail::g_GUIEventManager.Get();
}
