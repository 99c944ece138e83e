#pragma once
// IndexAllocator: hands out small integer indices from 0 up. Freed indices wait in
// first-in, first-out order and are reused only while more than `reuseThreshold` of them
// wait, so an index comes back only after that many others were freed after it (threshold
// 0: the oldest freed index is reused at once). Not thread-safe: the owner locks.

#include <cstdint>
#include <deque>

class IndexAllocator
{
public:
    explicit IndexAllocator(uint32_t reuseThreshold) : m_ReuseThreshold(reuseThreshold) {}

    uint32_t Allocate();
    // Freeing an index twice, or one never handed out, is the owner's fault.
    void Free(uint32_t index);
    // Forgets every index: the next Allocate gives 0 again.
    void Reset();

    uint32_t GetWaitingCount() const { return static_cast<uint32_t>(m_Freed.size()); }

private:
    std::deque<uint32_t> m_Freed;
    uint32_t m_Next = 0; // the lowest never-used index
    uint32_t m_ReuseThreshold;
};
