#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/UploadFence.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RingBufferAllocator.h"
#include "Runtime/Misc/TimeBase.h"
#include "Runtime/Threading/AtomicContainers.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

// A command's version as the loader's fence.
class AsyncUploadVersionFence final : public UploadFence
{
public:
    explicit AsyncUploadVersionFence(const std::atomic<uint32_t>& version) : m_Version(version) {}
    uint64_t GetValue() const override { return m_Version.load(std::memory_order_acquire); }

private:
    const std::atomic<uint32_t>& m_Version;
};

// One request: the pool link first, so a command is its own free-list node.
struct AsyncUploadCommand
{
    AtomicNode poolLink;
    // Raised once per completion; kept across reuse, so old handles stay done.
    std::atomic<uint32_t> version{0};
    AsyncUploadVersionFence fence{version};
    AsyncUploadManager* manager = nullptr;
    const char* path = nullptr;
    uint32_t offset = 0;
    uint32_t readSize = 0;
    uint8_t* buffer = nullptr;
    uint8_t* extraBuffer = nullptr;
    uint32_t extraSize = 0;
    uint32_t totalSize = 0;
    AsyncUploadCallbacks callbacks;
};

// A free list of fixed-size blocks, pre-filled; an empty list allocates one more. Blocks go
// back to the list, never to the allocator, until the pool is destroyed.
class AsyncUploadManager::Pool
{
public:
    typedef AtomicNode* (*Create)();
    typedef void (*Destroy)(AtomicNode* block);

    Pool(Create create, Destroy destroy, int32_t prefill)
        : m_Free(CreateAtomicStack())
        , m_Create(create)
        , m_Destroy(destroy)
    {
        for (int32_t i = 0; i < prefill; ++i)
            m_Free->Push(Allocate());
    }
    ~Pool()
    {
        while (AtomicNode* block = m_Free->Pop())
            m_Destroy(block);
        DestroyAtomicStack(m_Free);
    }
    AtomicNode* Take()
    {
        if (AtomicNode* block = m_Free->Pop())
            return block;
        return Allocate();
    }
    void Return(AtomicNode* block) { m_Free->Push(block); }
    int32_t GetAllocatedCount() const { return m_Allocated.load(std::memory_order_relaxed); }

private:
    AtomicNode* Allocate()
    {
        m_Allocated.fetch_add(1, std::memory_order_relaxed);
        return m_Create();
    }

    AtomicStack* m_Free;
    Create m_Create;
    Destroy m_Destroy;
    std::atomic<int32_t> m_Allocated{0};
};

namespace AsyncUploadManagerDetail
{
// Payload words of a queue node.
constexpr int kNodeCommand = 0;
constexpr int kNodeQueue = 1;
constexpr int kNodeManager = 2;

AtomicNode* CreateCommand()
{
    AsyncUploadCommand* command = KELVO_NEW(AsyncUploadCommand, kMemGfxDevice)();
    return &command->poolLink;
}

void DestroyCommand(AtomicNode* block)
{
    AsyncUploadCommand* command = reinterpret_cast<AsyncUploadCommand*>(block);
    KELVO_DELETE(command, kMemGfxDevice);
}

// Queue nodes move between the pool and both queues; the queues free the node they hold
// with the same label when they are destroyed.
AtomicNode* CreateNode()
{
    AtomicNode* node = static_cast<AtomicNode*>(KELVO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(AtomicNode), 16));
    std::memset(node, 0, sizeof(AtomicNode));
    return node;
}

void DestroyNode(AtomicNode* node)
{
    KELVO_FREE(kMemGfxDevice, node);
}

AsyncUploadCommand* CommandOf(AtomicNode* node)
{
    return static_cast<AsyncUploadCommand*>(node->GetData(kNodeCommand));
}

AsyncUploadData DataOf(const AsyncUploadCommand& command)
{
    return AsyncUploadData{command.callbacks.userData, command.buffer, command.readSize, command.extraBuffer,
        command.extraSize};
}

// The start-up run's manager (label Manager), or one a test installed.
AsyncUploadManager* g_Manager = nullptr;
AsyncUploadManager* g_OwnedManager = nullptr;

void CreateManager(void*)
{
    g_OwnedManager = KELVO_NEW(AsyncUploadManager, kMemManager)();
    g_Manager = g_OwnedManager;
}

void DestroyManager(void*)
{
    if (g_Manager == g_OwnedManager)
        g_Manager = nullptr;
    KELVO_DELETE(g_OwnedManager, kMemManager);
}

StaticInitializeAndCleanup g_ManagerRegistration(CreateManager, DestroyManager, 0);

AsyncUploadReader g_DefaultReader;
}

// ---- the reader seam

void AsyncUploadReader::Request(AsyncReadCommand& command)
{
    if (AsyncReadManager* reads = GetAsyncReadManager())
        return reads->Request(command);
    command.callback(command, kAsyncReadFailed);
}

void AsyncUploadReader::CloseFile(const core::string& path)
{
    if (AsyncReadManager* reads = GetAsyncReadManager())
        reads->CloseCachedFile(path);
}

// ---- construction

AsyncUploadManager::AsyncUploadManager(AsyncUploadReader* reader)
    : m_Reader(reader != nullptr ? reader : &AsyncUploadManagerDetail::g_DefaultReader)
    , m_RequestQueue(CreateAtomicQueue(kMemGfxDevice))
    , m_ReadyQueue(CreateAtomicQueue(kMemGfxDevice))
    , m_UploadReady(1)
    , m_CommandPool(nullptr)
    , m_NodePool(nullptr)
{
    using namespace AsyncUploadManagerDetail;
    for (AsyncReadCommand& slot : m_Slots)
        slot.status.store(kSlotUnused, std::memory_order_relaxed);
    m_CommandPool = KELVO_NEW(Pool, kMemGfxDevice)(CreateCommand, DestroyCommand, kPoolPrefill);
    m_NodePool = KELVO_NEW(Pool, kMemGfxDevice)(CreateNode, DestroyNode, kPoolPrefill);
}

AsyncUploadManager::~AsyncUploadManager()
{
    // A read callback may still be leaving (its owner already saw the command complete): the
    // manager goes only once none runs.
    while (m_CallbacksRunning.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    // Commands still queued or pending go back to their pool, so the pool frees them.
    while (AtomicNode* node = m_RequestQueue->Dequeue())
    {
        m_CommandPool->Return(&AsyncUploadManagerDetail::CommandOf(node)->poolLink);
        m_NodePool->Return(node);
    }
    while (AtomicNode* node = m_ReadyQueue->Dequeue())
    {
        m_CommandPool->Return(&AsyncUploadManagerDetail::CommandOf(node)->poolLink);
        m_NodePool->Return(node);
    }
    if (m_PendingCommand != nullptr)
        m_CommandPool->Return(&m_PendingCommand->poolLink);
    DestroyAtomicQueue(m_RequestQueue, kMemGfxDevice);
    DestroyAtomicQueue(m_ReadyQueue, kMemGfxDevice);
    KELVO_DELETE(m_RingBuffer, kMemGfxDevice);
    KELVO_DELETE(m_CommandPool, kMemGfxDevice);
    KELVO_DELETE(m_NodePool, kMemGfxDevice);
}

// ---- requests

AsyncUploadHandle AsyncUploadManager::QueueUpload(const char* path, uint32_t offset, uint32_t readSize,
    uint32_t extraSize, const AsyncUploadCallbacks& callbacks)
{
    using namespace AsyncUploadManagerDetail;
    // The block (read + extra + header) must be addressable in 32 bits: refuse, never truncate.
    const uint64_t total = uint64_t(readSize) + uint64_t(extraSize);
    if (total > 0xFFFFFFFFull - RingBufferAllocator::kHeaderSize - 3u)
    {
        ErrorStringMsg("AsyncUploadManager: request of %llu bytes is too large", (unsigned long long)total);
        if (callbacks.read != nullptr)
            callbacks.read(false, AsyncUploadData{callbacks.userData, nullptr, readSize, nullptr, extraSize});
        return AsyncUploadHandle();
    }
    AsyncUploadCommand* command = reinterpret_cast<AsyncUploadCommand*>(m_CommandPool->Take());
    AtomicNode* node = m_NodePool->Take();
    command->manager = this;
    command->path = path;
    command->offset = offset;
    command->readSize = readSize;
    command->buffer = nullptr;
    command->extraBuffer = nullptr;
    command->extraSize = extraSize;
    command->totalSize = uint32_t(total);
    command->callbacks = callbacks;
    node->SetData(kNodeCommand, command);
    node->SetData(kNodeQueue, nullptr);
    node->SetData(kNodeManager, this);
    uint32_t version = command->version.load(std::memory_order_acquire);
    if (version == 0)
    {
        version = 1;
        command->version.store(version, std::memory_order_release);
    }
    const AsyncUploadHandle handle{command, version};
    m_OutstandingReads.fetch_add(1, std::memory_order_acq_rel);
    m_RequestQueue->Enqueue(node);
    StartPendingReads();
    return handle;
}

bool AsyncUploadManager::IsUploadDone(const AsyncUploadHandle& handle) const
{
    if (handle.command == nullptr)
        return true;
    return handle.command->version.load(std::memory_order_acquire) != handle.version;
}

// ---- the scheduler

void AsyncUploadManager::StartPendingReads()
{
    // Whoever raises the counter from 0 runs passes until no other thread asked for one.
    if (m_SchedulerEntries.fetch_add(1, std::memory_order_acq_rel) != 0)
        return;
    do
        SchedulerPass();
    while (m_SchedulerEntries.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0);
}

void AsyncUploadManager::SchedulerPass()
{
    using namespace AsyncUploadManagerDetail;
    if (m_BufferSizeMB.load(std::memory_order_acquire) != -1)
    {
        for (;;)
        {
            if (m_PendingCommand == nullptr)
            {
                AtomicNode* node = m_RequestQueue->Dequeue();
                if (node == nullptr)
                    break;
                m_PendingCommand = CommandOf(node);
                m_NodePool->Return(node);
            }
            if (!TryStartRead(*m_PendingCommand))
                break;
            m_PendingCommand = nullptr;
        }
    }
    TrimRingBuffer();
}

void AsyncUploadManager::TrimRingBuffer()
{
    if (m_RingBuffer == nullptr || !m_RingBuffer->IsEmpty())
        return;
    const uint64_t configured = uint64_t(std::max(m_BufferSizeMB.load(std::memory_order_acquire), 0)) << 20;
    if (m_PersistentBuffer.load(std::memory_order_acquire) && m_RingBuffer->GetCapacity() == configured)
        return;
    KELVO_DELETE(m_RingBuffer, kMemGfxDevice);
    m_RingBufferCapacity.store(0, std::memory_order_release);
}

int32_t AsyncUploadManager::FindFreeSlot()
{
    for (int32_t i = 0; i < kReadSlotCount; ++i)
        if (m_Slots[i].status.load(std::memory_order_acquire) == kSlotUnused)
            return i;
    return -1;
}

bool AsyncUploadManager::TryStartRead(AsyncUploadCommand& command)
{
    int32_t slotIndex;
    {
        Mutex::AutoLock lock(m_SlotMutex);
        slotIndex = FindFreeSlot();
    }
    if (slotIndex < 0)
        return false;
    const uint32_t blockSize = RingBufferAllocator::BlockSizeFor(command.totalSize);
    if (m_RingBuffer != nullptr && m_RingBuffer->IsEmpty() && m_RingBuffer->GetCapacity() < blockSize)
    {
        KELVO_DELETE(m_RingBuffer, kMemGfxDevice);
        m_RingBufferCapacity.store(0, std::memory_order_release);
    }
    if (m_RingBuffer == nullptr)
    {
        const uint64_t configured = uint64_t(std::max(m_BufferSizeMB.load(std::memory_order_acquire), 0)) << 20;
        const uint32_t capacity = uint32_t(std::min<uint64_t>(std::max<uint64_t>(configured, blockSize), 0xFFFFFFFCu));
        m_RingBuffer = KELVO_NEW(RingBufferAllocator, kMemGfxDevice)(capacity, kMemGfxDevice);
        m_RingBufferCapacity.store(m_RingBuffer->GetCapacity(), std::memory_order_release);
    }
    uint8_t* block = static_cast<uint8_t*>(m_RingBuffer->Allocate(command.totalSize));
    if (block == nullptr)
        return false;
    command.buffer = block;
    command.extraBuffer = command.extraSize != 0 ? block + command.readSize : nullptr;
    AsyncReadCommand& slot = m_Slots[slotIndex];
    {
        Mutex::AutoLock lock(m_SlotMutex);
        slot.path.assign(command.path != nullptr ? command.path : "");
        slot.buffer = block;
        slot.size = command.readSize;
        slot.offset = command.offset;
        slot.userData = &command;
        slot.callback = &AsyncUploadManager::OnReadDone;
        slot.cancelled.store(0, std::memory_order_relaxed);
        slot.status.store(kAsyncReadInProgress, std::memory_order_release);
    }
    // Outside the slot mutex: a reader that completes at once re-enters OnReadDone.
    m_Reader->Request(slot);
    return true;
}

// ---- read completion (the read thread)

void AsyncUploadManager::OnReadDone(AsyncReadCommand& slot, AsyncReadStatus status)
{
    using namespace AsyncUploadManagerDetail;
    AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(slot.userData);
    AsyncUploadManager& manager = *command.manager;
    manager.m_CallbacksRunning.fetch_add(1, std::memory_order_acq_rel);
    const AsyncUploadData data = DataOf(command);
    if (status != kAsyncReadSucceeded)
    {
        if (command.callbacks.read != nullptr)
            command.callbacks.read(false, data);
        RingBufferAllocator::Free(command.buffer);
        manager.CompleteCommand(command);
        manager.m_UploadReady.Signal(1);
    }
    else
    {
        JobFence fence;
        if (command.callbacks.read != nullptr)
            fence = command.callbacks.read(true, data);
        AtomicNode* node = manager.m_NodePool->Take();
        node->SetData(kNodeCommand, &command);
        node->SetData(kNodeQueue, manager.m_ReadyQueue);
        node->SetData(kNodeManager, &manager);
        if (JobQueue::IsFenceDone(fence))
            manager.EnqueueReady(node);
        else
        {
            JobFence job;
            ScheduleJobDepends(job, &AsyncUploadManager::EnqueueReadyJob, node, fence);
        }
    }
    manager.m_OutstandingReads.fetch_sub(1, std::memory_order_acq_rel);
    {
        Mutex::AutoLock lock(manager.m_SlotMutex);
        slot.buffer = nullptr;
        slot.size = 0;
        slot.offset = 0;
        slot.userData = nullptr;
        slot.callback = nullptr;
        slot.status.store(kSlotUnused, std::memory_order_release);
    }
    // The freed slot may admit the pending command.
    manager.StartPendingReads();
    manager.m_CallbacksRunning.fetch_sub(1, std::memory_order_acq_rel);
}

void AsyncUploadManager::EnqueueReadyJob(void* node)
{
    AtomicNode* readyNode = static_cast<AtomicNode*>(node);
    static_cast<AsyncUploadManager*>(readyNode->GetData(AsyncUploadManagerDetail::kNodeManager))->EnqueueReady(readyNode);
}

void AsyncUploadManager::EnqueueReady(AtomicNode* node)
{
    m_ReadyQueue->Enqueue(node);
    m_UploadReady.Signal(1);
}

void AsyncUploadManager::CompleteCommand(AsyncUploadCommand& command)
{
    // The release pairs with IsUploadDone: an owner that sees the new version sees the upload.
    command.version.fetch_add(1, std::memory_order_acq_rel);
    m_CommandPool->Return(&command.poolLink);
}

// ---- the upload step

void AsyncUploadManager::UploadTimeSliced(GfxDevice& device, int32_t timeSliceMs, const AsyncUploadSettings& settings)
{
    using namespace AsyncUploadManagerDetail;
    m_BufferSizeMB.store(settings.bufferSizeMB, std::memory_order_release);
    m_PersistentBuffer.store(settings.persistentBuffer != 0, std::memory_order_release);
    const double limit = double(timeSliceMs) / 1000.0;
    const uint64_t start = GetPlatformTicks();
    for (;;)
    {
        if (TicksToSeconds(GetPlatformTicks() - start) >= limit)
            break;
        AtomicNode* node = m_ReadyQueue->Dequeue();
        if (node == nullptr)
            break;
        AsyncUploadCommand& command = *CommandOf(node);
        m_NodePool->Return(node);
        if (command.callbacks.upload != nullptr)
            command.callbacks.upload(device, DataOf(command));
        uint8_t* block = command.buffer;
        CompleteCommand(command);
        RingBufferAllocator::Free(block);
    }
    StartPendingReads();
}

void AsyncUploadManager::WaitForUpload(GfxDevice& device, const AsyncUploadHandle& handle,
    const AsyncUploadSettings& settings)
{
    while (!IsUploadDone(handle))
    {
        UploadTimeSliced(device, 2, settings);
        if (IsUploadDone(handle))
            return;
        if (m_ReadyQueue->IsEmpty())
        {
            if (IsRealGfxDeviceThread())
                m_WaitCallbacks.Invoke();
            m_UploadReady.WaitForSignal();
        }
    }
}

// ---- files and signalling

void AsyncUploadManager::CloseFile(const core::string& path)
{
    Mutex::AutoLock lock(m_SlotMutex);
    if (m_OutstandingReads.load(std::memory_order_acquire) > 0)
    {
        for (const AsyncReadCommand& slot : m_Slots)
        {
            if (slot.status.load(std::memory_order_acquire) != kSlotUnused && slot.path == path)
                return ErrorStringMsg("AsyncUploadManager: Failed to close file %s. Ensure all async operations are "
                    "complete before unloading bundles.", path.c_str());
        }
    }
    m_Reader->CloseFile(path);
}

void AsyncUploadManager::SignalUploadReady()
{
    m_UploadReady.Signal(1);
}

// ---- public for tests

int32_t AsyncUploadManager::GetReadsInFlight()
{
    Mutex::AutoLock lock(m_SlotMutex);
    int32_t count = 0;
    for (const AsyncReadCommand& slot : m_Slots)
        count += slot.status.load(std::memory_order_acquire) != kSlotUnused ? 1 : 0;
    return count;
}

uint32_t AsyncUploadManager::GetRingBufferCapacity() const
{
    return m_RingBufferCapacity.load(std::memory_order_acquire);
}

int32_t AsyncUploadManager::GetAllocatedCommandCount() const
{
    return m_CommandPool->GetAllocatedCount();
}

int32_t AsyncUploadManager::GetAllocatedNodeCount() const
{
    return m_NodePool->GetAllocatedCount();
}

// ---- the process's manager and the device words

AsyncUploadManager* GetAsyncUploadManagerPtr()
{
    return AsyncUploadManagerDetail::g_Manager;
}

AsyncUploadManager& GetAsyncUploadManager()
{
    return *AsyncUploadManagerDetail::g_Manager;
}

AsyncUploadManager* SetAsyncUploadManager(AsyncUploadManager* manager)
{
    AsyncUploadManager* previous = AsyncUploadManagerDetail::g_Manager;
    AsyncUploadManagerDetail::g_Manager = manager;
    return previous;
}

const UploadFence* GetAsyncUploadFence(const AsyncUploadHandle& handle)
{
    return handle.command != nullptr ? &handle.command->fence : nullptr;
}

void WaitForAsyncResourceUpload(GfxDevice& device, const AsyncUploadHandle& handle,
    const AsyncUploadSettings& settings)
{
    device.ProcessAsyncTextureUploadsUntil(reinterpret_cast<AsyncUploadRequest*>(handle.command),
        reinterpret_cast<void*>(uintptr_t(handle.version)), &settings);
}

AsyncUploadHandle AsyncUploadHandleFromDeviceWords(AsyncUploadRequest* request, void* data)
{
    return AsyncUploadHandle{reinterpret_cast<AsyncUploadCommand*>(request), uint32_t(reinterpret_cast<uintptr_t>(data))};
}
