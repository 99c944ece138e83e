#pragma once
// A semaphore whose banked count never exceeds a maximum: signalling it more often
// than there are waiters to come (the job queue signals once per new job) does not
// pile up wake-ups that would later make waiters spin through empty rounds.

#include <atomic>
#include <cstdint>
#include "Runtime/Threading/Semaphore.h"

class CappedSemaphore
{
public:
    explicit CappedSemaphore(int64_t maximum);
    CappedSemaphore(const CappedSemaphore&) = delete;
    CappedSemaphore& operator=(const CappedSemaphore&) = delete;

    // Raises the count by n, not above the maximum, and releases as many blocked
    // waiters as the raise covers.
    void Signal(int32_t n = 1);
    // Takes one unit; blocks when there was none.
    void WaitForSignal();

    // Positive: banked signals; negative: threads waiting (or about to wait).
    int32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }
    int64_t GetMaximum() const { return m_Maximum; }

private:
    std::atomic<int32_t> m_Count;
    int64_t m_Maximum;
    Semaphore m_Semaphore;
};
