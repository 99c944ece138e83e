#pragma once
// AsyncReadManager: reads byte ranges of files on its own thread, "AsyncReadManager", so
// that the main thread and loaders never wait on storage, and serves synchronous reads on
// the caller's thread through a second set of cached handles. Reads go through the file
// system front end, so every handler's paths work ("archive:/", "mem:/", disk).
//
// A queued command belongs to the caller, who must neither change nor free it until it
// completes: its status turns from kAsyncReadInProgress to kAsyncReadSucceeded or
// kAsyncReadFailed, or its callback is called (on the worker thread) instead. High-priority
// commands overtake every waiting normal one; within a priority the order is first in,
// first out. Destroying the manager completes what was already queued.
//
// Locks: the incoming queue has its own mutex, held only to append or take the queue; each
// handle cache has its own mutex, held for the whole of one command's reads.

#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class FileAccessor;

enum AsyncReadStatus : int32_t
{
    kAsyncReadSucceeded = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2,
};

struct AsyncReadRange
{
    void* buffer;
    uint64_t offset;
    uint64_t size;
};

struct AsyncReadCommand
{
    // Called instead of storing the status; the command may be freed inside the call.
    typedef void (*Callback)(AsyncReadCommand& command, AsyncReadStatus status);

    core::string path;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    std::atomic<int32_t> status{kAsyncReadSucceeded};
    // Non-zero: the worker fails the command without reading (when it has not started it).
    std::atomic<int32_t> cancelled{0};
    // With a non-zero count the ranges are read in order instead of the single range.
    const AsyncReadRange* ranges = nullptr;
    uint32_t rangeCount = 0;
    void* userData = nullptr;
    Callback callback = nullptr;
    bool highPriority = false;

    AsyncReadStatus GetStatus() const { return static_cast<AsyncReadStatus>(status.load(std::memory_order_acquire)); }
};

// Up to kSlotCount open files for reading, the least recently used one closed to make room.
// The owner's mutex guards every call.
class FileHandleCache
{
public:
    static constexpr int kSlotCount = 10;

    explicit FileHandleCache(MemLabelId label);
    ~FileHandleCache();
    FileHandleCache(const FileHandleCache&) = delete;
    FileHandleCache& operator=(const FileHandleCache&) = delete;

    // The open file of path, opened now when no slot holds it (one attempt). Null after
    // logging "Could not open file %s for read"; the slot it was to take stays free.
    FileAccessor* Open(const core::string& path);
    void Close(const core::string& path);
    void CloseAll();

    // How many times a file was opened (tests count reopenings).
    uint64_t GetOpenCount() const { return m_OpenCount; }

private:
    struct Slot
    {
        FileAccessor* file; // owned, label m_Label; null when free
        core::string path;
        uint32_t stamp; // 0 when free
    };
    void CloseSlot(Slot& slot);

    MemLabelId m_Label;
    Slot m_Slots[kSlotCount];
    uint32_t m_UseCounter;
    uint64_t m_OpenCount;
};

class AsyncReadManager
{
public:
    explicit AsyncReadManager(MemLabelId label);
    // Stops the thread after it has completed what is queued, then closes every handle.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Names the thread "AsyncReadManager" and starts it; false when it could not start.
    bool Start();

    // ---- reads
    // Queues the command (status kAsyncReadInProgress) from any thread.
    void Request(AsyncReadCommand& command);
    // Reads the single range now on this thread: kAsyncReadSucceeded when exactly size
    // bytes arrived, otherwise (missing file included) kAsyncReadFailed. The callback, when
    // there is one, runs here under the synchronous cache's lock.
    void SyncRequest(AsyncReadCommand& command);
    // Closes path in the worker's cache, then in the synchronous one; call it before the
    // file is deleted or replaced, so that the next read sees the new file.
    void CloseCachedFile(const core::string& path);
    // Closes every cached handle (the file system is going away).
    void CloseAllCachedFiles();

    // Public for tests: the handle caches' open counts.
    uint64_t GetWorkerOpenCount();
    uint64_t GetSyncOpenCount();

private:
    static void* ThreadEntry(void* manager);
    void Run();
    // Moves the incoming commands into the local queues; false when all are empty.
    bool TakeIncoming(dynamic_array<AsyncReadCommand*>& normal, dynamic_array<AsyncReadCommand*>& high);
    AsyncReadStatus Execute(AsyncReadCommand& command);
    static void Complete(AsyncReadCommand& command, AsyncReadStatus status);

    MemLabelId m_Label;
    Mutex m_IncomingMutex;
    dynamic_array<AsyncReadCommand*> m_Incoming;
    Thread m_Thread;
    bool m_Running;
    PlatformSemaphore m_WakeUp;
    Mutex m_WorkerCacheMutex;
    FileHandleCache m_WorkerCache;
    Mutex m_SyncCacheMutex;
    FileHandleCache m_SyncCache;
};

// Creates the process's manager (label File) and starts its thread; a second call does
// nothing. Player start-up calls it; tests and tools that read through the manager too.
void InitializeAsyncReadManager();
// Destroys the manager (completing what is queued) and clears the instance.
void CleanupAsyncReadManager();
// Null before InitializeAsyncReadManager and after CleanupAsyncReadManager.
AsyncReadManager* GetAsyncReadManager();
