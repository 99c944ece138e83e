#include "Runtime/Utilities/HandleAllocator.h"
#include "Runtime/Logging/LogAssert.h"

HandleAllocator::HandleAllocator(MemLabelId label)
    : m_Entries(label)
    , m_FirstFree(1)
{
    m_Entries.push_back(kIndexMask);
}

HandleAllocator::~HandleAllocator()
{
    m_Entries.clear_dealloc();
    m_FirstFree = -1;
}

uint32_t HandleAllocator::Allocate()
{
    uint32_t index = static_cast<uint32_t>(m_FirstFree);
    if (index == m_Entries.size())
    {
        if (index > kMaxIndex)
        {
            ErrorString("HandleAllocator: all handle indices are in use");
            return kInvalidHandle;
        }
        // The free chain continues at the next entry to be appended.
        m_Entries.push_back(index + 1);
    }
    const uint32_t entry = m_Entries[index];
    m_FirstFree = static_cast<int32_t>(entry & kIndexMask);
    const uint32_t generation = ((entry >> kGenerationShift) + 1) & 0xFFu;
    const uint32_t handle = index | (generation << kGenerationShift);
    m_Entries[index] = handle;
    return handle;
}

bool HandleAllocator::IsIndexInUse(uint32_t index) const
{
    // A used entry names itself; a free entry names the next free index, never itself.
    return index != 0 && index < m_Entries.size() && (m_Entries[index] & kIndexMask) == index;
}

bool HandleAllocator::IsCurrent(uint32_t handle) const
{
    const uint32_t index = GetIndex(handle);
    return IsIndexInUse(index) && m_Entries[index] == handle;
}

bool HandleAllocator::Free(uint32_t handle)
{
    if (!IsCurrent(handle))
    {
        ErrorStringMsg("HandleAllocator: handle 0x%08x is not current (freed twice or stale); ignored", handle);
        return false;
    }
    Release(GetIndex(handle));
    return true;
}

bool HandleAllocator::FreeIndex(uint32_t index)
{
    if (!IsIndexInUse(index))
    {
        ErrorStringMsg("HandleAllocator: index %u is not in use (freed twice or never allocated); ignored", index);
        return false;
    }
    Release(index);
    return true;
}

void HandleAllocator::Release(uint32_t index)
{
    // The generation stays: the next allocation of this entry bumps it.
    uint32_t& entry = m_Entries[index];
    entry = (entry & ~kIndexMask) | static_cast<uint32_t>(m_FirstFree);
    m_FirstFree = static_cast<int32_t>(index);
}
