#pragma once
// AsyncUploadManager: streams bulk resource data (a texture's pixels, a mesh's vertices) from
// a file to the device without stalling the frame. A request is read by the read thread into
// one shared ring buffer, post-processed by an optional job its owner schedules, and handed
// to the device by the upload step, a few items per frame within a time slice. The manager
// knows nothing of textures or meshes: the owner passes two callbacks and a user-data pointer.
//
// A command moves: free (pooled) -> queued -> pending (at most one, waiting for a read slot or
// ring-buffer room) -> reading -> failed, or post-processing -> ready -> uploaded. Its version
// is raised exactly once per completion; that is the only signal an owner sees (a handle is
// done once the version differs from the one it holds). Owners never free commands.
//
// Threads: QueueUpload from any thread; the read callback on the read thread; post-processing
// fences on job workers; UploadTimeSliced and WaitForUpload on the thread that executes the
// device. The scheduler runs on one thread at a time (an entry counter), so the pending
// command and the ring buffer's allocation side need no lock; a mutex guards the read slots.
// Nothing is allocated per request once the pools (32 commands, 32 nodes) are warm.

#include <atomic>
#include <cstdint>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadHandle.h"
#include "Runtime/Threading/CappedSemaphore.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/CallbackArray.h"

class AtomicQueue;
class AtomicStack;
class GfxDevice;
class RingBufferAllocator;
class UploadFence;
struct AtomicNode;
struct AsyncUploadCommand;

// The quality level's upload values (8 bytes: the threaded device copies it into its stream).
struct AsyncUploadSettings
{
    int32_t bufferSizeMB = 16; // the ring buffer's configured size
    uint8_t persistentBuffer = 1; // keep a drained buffer of the configured size
    uint8_t reserved[3] = {};
};
static_assert(sizeof(AsyncUploadSettings) == 8);

// What both callbacks receive.
struct AsyncUploadData
{
    void* userData;
    uint8_t* buffer;
    uint32_t readSize;
    uint8_t* extraBuffer; // null when the request asked no extra bytes
    uint32_t extraSize;
};

// On the read thread. With succeeded true the owner may schedule post-processing and return
// its fence; with false it reports the failure and drops its request (the fence is ignored).
// It must not wait for the upload step: the step may be waiting for this very read.
typedef JobFence (*AsyncUploadReadCallback)(bool succeeded, const AsyncUploadData& data);
// On the thread that runs the upload step: creates the device resource from the data.
typedef void (*AsyncUploadUploadCallback)(GfxDevice& device, const AsyncUploadData& data);

struct AsyncUploadCallbacks
{
    AsyncUploadReadCallback read = nullptr;
    AsyncUploadUploadCallback upload = nullptr;
    void* userData = nullptr;
};


// Where the manager's reads go: the process's AsyncReadManager unless a test installs another.
// Request completes the command through its callback on the reading thread.
class AsyncUploadReader
{
public:
    virtual ~AsyncUploadReader() = default;
    // Without a read manager the command fails at once, on this thread.
    virtual void Request(AsyncReadCommand& command);
    virtual void CloseFile(const core::string& path);
};

class AsyncUploadManager
{
public:
    static constexpr int kReadSlotCount = 32;
    static constexpr int kPoolPrefill = 32;
    // The status of a read slot nobody uses (beside AsyncReadStatus's values).
    static constexpr int32_t kSlotUnused = 3;

    // Reads go through reader (null: the process's read manager); the reader must outlive it.
    explicit AsyncUploadManager(AsyncUploadReader* reader = nullptr);
    // Frees the pools, the ring buffer and the queues; every read must have completed. Waits
    // for read callbacks still returning.
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // ---- requests
    // Queues a read of readSize bytes at offset of path, followed by extraSize scratch bytes in
    // the same block. The path text must live until the read starts. Any thread. A request
    // whose block (read + extra + 8 header bytes) would not fit in 32 bits is refused: the
    // empty handle, and the read callback is called with false at once.
    AsyncUploadHandle QueueUpload(const char* path, uint32_t offset, uint32_t readSize, uint32_t extraSize,
        const AsyncUploadCallbacks& callbacks);
    // Whether the handle's command completed (uploaded or failed); any thread, no lock.
    bool IsUploadDone(const AsyncUploadHandle& handle) const;

    // ---- the upload step (the thread that executes the device)
    // Stores the settings, uploads ready items while the elapsed time is below the slice (the
    // time is tested before each item and an item is never cut short: a zero slice uploads
    // nothing), then lets waiting reads start.
    void UploadTimeSliced(GfxDevice& device, int32_t timeSliceMs, const AsyncUploadSettings& settings);
    // Returns once the handle is done, uploading in 2 ms slices meanwhile. When nothing is
    // ready on the thread that owns the real device it runs the wait callbacks, then sleeps
    // until a read or post-processing job signals.
    void WaitForUpload(GfxDevice& device, const AsyncUploadHandle& handle, const AsyncUploadSettings& settings);

    // ---- files and signalling
    // Closes path in the reader unless an unfinished read uses it; then logs "AsyncUploadManager:
    // Failed to close file %s. Ensure all async operations are complete before unloading
    // bundles." and leaves it open. The test and the close happen under the slot mutex, so a
    // read of the path cannot start in between.
    void CloseFile(const core::string& path);
    // Wakes a WaitForUpload once (signals collapse while nobody waits).
    void SignalUploadReady();
    // Run by WaitForUpload on the real device's thread while it has nothing to upload: the
    // graphics worker registers what lets its own queued work through during a wait.
    CallbackArray<>& GetWaitCallbacks() { return m_WaitCallbacks; }

    // ---- public for tests
    int32_t GetOutstandingReadCount() const { return m_OutstandingReads.load(std::memory_order_acquire); }
    // Reads in flight (slots in use).
    int32_t GetReadsInFlight();
    // Capacity of the ring buffer, 0 while there is none (the scheduler's thread only).
    uint32_t GetRingBufferCapacity() const;
    // Commands and queue nodes the pools ever allocated.
    int32_t GetAllocatedCommandCount() const;
    int32_t GetAllocatedNodeCount() const;
    // -1 until the first upload step.
    int32_t GetBufferSizeSetting() const { return m_BufferSizeMB.load(std::memory_order_acquire); }

private:
    class Pool;
    struct Node;

    void StartPendingReads();
    void SchedulerPass();
    bool TryStartRead(AsyncUploadCommand& command);
    // Frees an empty ring buffer unless it is persistent and of the configured size.
    void TrimRingBuffer();
    static void OnReadDone(AsyncReadCommand& slot, AsyncReadStatus status);
    static void EnqueueReadyJob(void* node);
    void EnqueueReady(AtomicNode* node);
    void CompleteCommand(AsyncUploadCommand& command);
    int32_t FindFreeSlot();

    AsyncUploadReader* m_Reader; // not owned
    std::atomic<int32_t> m_OutstandingReads{0};
    AtomicQueue* m_RequestQueue; // owned, label GfxDevice
    AtomicQueue* m_ReadyQueue; // owned, label GfxDevice
    AsyncUploadCommand* m_PendingCommand = nullptr; // the scheduler's alone
    Mutex m_SlotMutex;
    AsyncReadCommand m_Slots[kReadSlotCount];
    RingBufferAllocator* m_RingBuffer = nullptr; // owned, label GfxDevice; the scheduler's alone
    std::atomic<uint32_t> m_RingBufferCapacity{0};
    CappedSemaphore m_UploadReady;
    CallbackArray<> m_WaitCallbacks;
    Pool* m_CommandPool; // owned, label GfxDevice
    Pool* m_NodePool; // owned, label GfxDevice
    std::atomic<int32_t> m_SchedulerEntries{0};
    std::atomic<int32_t> m_CallbacksRunning{0}; // read callbacks not yet returned
    std::atomic<int32_t> m_BufferSizeMB{-1};
    std::atomic<bool> m_PersistentBuffer{true};
};

// The process's manager between the start-up and clean-up runs (label Manager); null outside.
AsyncUploadManager* GetAsyncUploadManagerPtr();
AsyncUploadManager& GetAsyncUploadManager();
// Installs a manager (null: none) and returns the previous one; tests run their own.
AsyncUploadManager* SetAsyncUploadManager(AsyncUploadManager* manager);

// The fence the loader watches for a handle: its value is the command's version, so the
// upload is done once it differs from the handle's (null for the empty handle).
const UploadFence* GetAsyncUploadFence(const AsyncUploadHandle& handle);

// The device operations carry a handle as two words; these put it in and take it out.
void WaitForAsyncResourceUpload(GfxDevice& device, const AsyncUploadHandle& handle,
    const AsyncUploadSettings& settings);
AsyncUploadHandle AsyncUploadHandleFromDeviceWords(struct AsyncUploadRequest* request, void* data);
