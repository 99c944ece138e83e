#pragma once
// Reader-writer lock of the file system front end: readers share it, a writer excludes
// everyone, and a writer that is waiting makes new readers queue behind it. Threads
// sleep only on the two semaphores; the state word changes by compare-and-swap.
// Not recursive: a reader asking to write (or a writer asking again) waits forever.

#include <atomic>
#include <cstdint>
#include "Runtime/Threading/Semaphore.h"

class ReadWriteLock
{
public:
    ReadWriteLock();
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // State word fields: active readers (bits 0-20), waiting readers (21-41), writers
    // counting the holder and those waiting (42-63).
    static constexpr int kWaitingReadersShift = 21;
    static constexpr int kWritersShift = 42;
    static constexpr int64_t kFieldMask = (int64_t(1) << 21) - 1;
    static int64_t ActiveReaders(int64_t state) { return state & kFieldMask; }
    static int64_t WaitingReaders(int64_t state) { return (state >> kWaitingReadersShift) & kFieldMask; }
    static int64_t Writers(int64_t state) { return static_cast<int64_t>(static_cast<uint64_t>(state) >> kWritersShift); }

    // For tests and diagnostics.
    int64_t GetState() const { return m_State.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> m_State;
    PlatformSemaphore m_ReaderWait;
    PlatformSemaphore m_WriterWait;
};

class ScopedReadLock
{
public:
    explicit ScopedReadLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ScopedReadLock() { m_Lock.ReadUnlock(); }
    ScopedReadLock(const ScopedReadLock&) = delete;
    ScopedReadLock& operator=(const ScopedReadLock&) = delete;
private:
    ReadWriteLock& m_Lock;
};

class ScopedWriteLock
{
public:
    explicit ScopedWriteLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~ScopedWriteLock() { m_Lock.WriteUnlock(); }
    ScopedWriteLock(const ScopedWriteLock&) = delete;
    ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;
private:
    ReadWriteLock& m_Lock;
};
