#include "Runtime/File/AsyncReadManager.h"

#include "Runtime/File/FileAccessor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

// ---- FileHandleCache ----------------------------------------------------------------------

FileHandleCache::FileHandleCache(MemLabelId label)
    : m_Label(label)
    , m_UseCounter(0)
    , m_OpenCount(0)
{
    for (Slot& slot : m_Slots)
    {
        slot.file = nullptr;
        slot.stamp = 0;
    }
}

FileHandleCache::~FileHandleCache()
{
    CloseAll();
}

void FileHandleCache::CloseSlot(Slot& slot)
{
    if (slot.file != nullptr)
    {
        slot.file->Close();
        KELVO_DELETE(slot.file, m_Label);
    }
    slot.path.clear();
    slot.stamp = 0;
}

FileAccessor* FileHandleCache::Open(const core::string& path)
{
    ++m_UseCounter;
    Slot* chosen = &m_Slots[0];
    for (Slot& slot : m_Slots)
    {
        if (slot.file != nullptr && slot.path == path)
        {
            slot.stamp = m_UseCounter;
            return slot.file;
        }
        if (slot.stamp < chosen->stamp)
            chosen = &slot;
    }
    CloseSlot(*chosen);
    FileAccessor* file = KELVO_NEW(FileAccessor, m_Label)();
    ++m_OpenCount;
    if (!file->Open(path.c_str(), kFileModeRead))
    {
        KELVO_DELETE(file, m_Label);
        ErrorStringMsg("Could not open file %s for read", path.c_str());
        return nullptr;
    }
    chosen->file = file;
    chosen->path = path;
    chosen->stamp = m_UseCounter;
    return file;
}

void FileHandleCache::Close(const core::string& path)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.file != nullptr && slot.path == path)
            CloseSlot(slot);
    }
}

void FileHandleCache::CloseAll()
{
    for (Slot& slot : m_Slots)
        CloseSlot(slot);
}

// ---- AsyncReadManager ---------------------------------------------------------------------

namespace AsyncReadManagerDetail
{
constexpr size_t kQueueReserve = 16;

// One read at offset into buffer; true when exactly size bytes arrived.
bool ReadExactly(FileAccessor& file, void* buffer, uint64_t offset, uint64_t size)
{
    uint64_t got = 0;
    return file.ReadAt(offset, size, buffer, got) && got == size;
}

Mutex g_InstanceMutex;
std::atomic<AsyncReadManager*> g_Instance{nullptr};
}

AsyncReadManager::AsyncReadManager(MemLabelId label)
    : m_Label(label)
    , m_Incoming(label)
    , m_Running(false)
    , m_WorkerCache(label)
    , m_SyncCache(label)
{
    m_Incoming.reserve(AsyncReadManagerDetail::kQueueReserve);
    m_WakeUp.Create();
}

AsyncReadManager::~AsyncReadManager()
{
    if (m_Running)
    {
        m_Thread.SignalQuit();
        m_WakeUp.Signal();
        m_Thread.WaitForExit(true);
        m_Running = false;
    }
    CloseAllCachedFiles();
}

bool AsyncReadManager::Start()
{
    if (m_Running)
        return true;
    m_Thread.SetName("AsyncReadManager");
    m_Running = m_Thread.Run(&AsyncReadManager::ThreadEntry, this);
    return m_Running;
}

void* AsyncReadManager::ThreadEntry(void* manager)
{
    static_cast<AsyncReadManager*>(manager)->Run();
    return nullptr;
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        Mutex::AutoLock lock(m_IncomingMutex);
        command.status.store(kAsyncReadInProgress, std::memory_order_release);
        m_Incoming.push_back(&command);
    }
    m_WakeUp.Signal();
}

bool AsyncReadManager::TakeIncoming(dynamic_array<AsyncReadCommand*>& normal, dynamic_array<AsyncReadCommand*>& high)
{
    {
        Mutex::AutoLock lock(m_IncomingMutex);
        for (AsyncReadCommand* command : m_Incoming)
            (command->highPriority ? high : normal).push_back(command);
        m_Incoming.clear();
    }
    return !normal.empty() || !high.empty();
}

void AsyncReadManager::Run()
{
    dynamic_array<AsyncReadCommand*> normal(m_Label);
    dynamic_array<AsyncReadCommand*> high(m_Label);
    normal.reserve(AsyncReadManagerDetail::kQueueReserve);
    high.reserve(AsyncReadManagerDetail::kQueueReserve);
    for (;;)
    {
        m_WakeUp.WaitForSignal();
        // Read before the pass: every command queued before the stop request is then seen
        // by the pass and completes.
        const bool stopping = m_Thread.IsQuitSignaled();
        while (TakeIncoming(normal, high))
        {
            dynamic_array<AsyncReadCommand*>& queue = high.empty() ? normal : high;
            AsyncReadCommand* command = queue[0];
            queue.erase(queue.begin());
            Complete(*command, Execute(*command));
        }
        if (stopping)
            return;
    }
}

AsyncReadStatus AsyncReadManager::Execute(AsyncReadCommand& command)
{
    using namespace AsyncReadManagerDetail;
    if (command.cancelled.load(std::memory_order_acquire) != 0)
        return kAsyncReadFailed;
    Mutex::AutoLock lock(m_WorkerCacheMutex);
    FileAccessor* file = m_WorkerCache.Open(command.path);
    if (file == nullptr)
        return kAsyncReadFailed;
    if (command.rangeCount == 0)
        return ReadExactly(*file, command.buffer, command.offset, command.size) ? kAsyncReadSucceeded : kAsyncReadFailed;
    for (uint32_t i = 0; i < command.rangeCount; ++i)
    {
        const AsyncReadRange& range = command.ranges[i];
        if (!ReadExactly(*file, range.buffer, range.offset, range.size))
            return kAsyncReadFailed;
    }
    return kAsyncReadSucceeded;
}

void AsyncReadManager::Complete(AsyncReadCommand& command, AsyncReadStatus status)
{
    if (command.callback != nullptr)
        command.callback(command, status);
    else
        command.status.store(status, std::memory_order_release);
}

void AsyncReadManager::SyncRequest(AsyncReadCommand& command)
{
    Mutex::AutoLock lock(m_SyncCacheMutex);
    FileAccessor* file = m_SyncCache.Open(command.path);
    const bool read = file != nullptr && AsyncReadManagerDetail::ReadExactly(*file, command.buffer, command.offset, command.size);
    Complete(command, read ? kAsyncReadSucceeded : kAsyncReadFailed);
}

void AsyncReadManager::CloseCachedFile(const core::string& path)
{
    {
        Mutex::AutoLock lock(m_WorkerCacheMutex);
        m_WorkerCache.Close(path);
    }
    Mutex::AutoLock lock(m_SyncCacheMutex);
    m_SyncCache.Close(path);
}

void AsyncReadManager::CloseAllCachedFiles()
{
    {
        Mutex::AutoLock lock(m_WorkerCacheMutex);
        m_WorkerCache.CloseAll();
    }
    Mutex::AutoLock lock(m_SyncCacheMutex);
    m_SyncCache.CloseAll();
}

uint64_t AsyncReadManager::GetWorkerOpenCount()
{
    Mutex::AutoLock lock(m_WorkerCacheMutex);
    return m_WorkerCache.GetOpenCount();
}

uint64_t AsyncReadManager::GetSyncOpenCount()
{
    Mutex::AutoLock lock(m_SyncCacheMutex);
    return m_SyncCache.GetOpenCount();
}

// ---- the process's instance --------------------------------------------------------------

void InitializeAsyncReadManager()
{
    using namespace AsyncReadManagerDetail;
    Mutex::AutoLock lock(g_InstanceMutex);
    if (g_Instance.load() != nullptr)
        return;
    AsyncReadManager* manager = KELVO_NEW(AsyncReadManager, kMemFile)(kMemFile);
    manager->Start();
    g_Instance.store(manager);
}

void CleanupAsyncReadManager()
{
    using namespace AsyncReadManagerDetail;
    Mutex::AutoLock lock(g_InstanceMutex);
    AsyncReadManager* manager = g_Instance.exchange(nullptr);
    if (manager != nullptr)
        KELVO_DELETE(manager, kMemFile);
}

AsyncReadManager* GetAsyncReadManager()
{
    return AsyncReadManagerDetail::g_Instance.load(std::memory_order_acquire);
}
