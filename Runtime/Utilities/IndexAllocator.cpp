#include "Runtime/Utilities/IndexAllocator.h"

uint32_t IndexAllocator::Allocate()
{
    if (m_Freed.size() > m_ReuseThreshold || (m_ReuseThreshold == 0 && !m_Freed.empty()))
    {
        const uint32_t index = m_Freed.front();
        m_Freed.pop_front();
        return index;
    }
    return m_Next++;
}

void IndexAllocator::Free(uint32_t index)
{
    m_Freed.push_back(index);
}

void IndexAllocator::Reset()
{
    m_Freed.clear();
    m_Freed.shrink_to_fit();
    m_Next = 0;
}
