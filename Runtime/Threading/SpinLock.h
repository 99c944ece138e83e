#pragma once
// One-word lock with exclusive and shared modes. Waiters never block in the kernel:
// they spin with the processor's yield hint and give up the processor every 100th try.

#include <atomic>
#include <cstdint>

class SpinLock
{
public:
    static constexpr uint64_t kExclusive = 0xFFFFFFF1u;

    SpinLock() : m_Word(0) {}
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void Lock();
    void Unlock() { m_Word.store(0, std::memory_order_release); }
    void ReadLock();
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }

    uint64_t RawValue() const { return m_Word.load(std::memory_order_relaxed); }

    class AutoLock
    {
    public:
        explicit AutoLock(SpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;
    private:
        SpinLock& m_Lock;
    };

private:
    std::atomic<uint64_t> m_Word;
};
