#pragma once
// Loading one scene of the build as a queued preload operation.
//
// LoadOperation carries loaded objects from the loading thread to the main thread: the
// loading thread pushes the instance ids of objects that may be integrated while the load
// goes on (textures, meshes, audio and animation clips and every asset the scene pulls in),
// the main thread integrates them a few at a time within the frame budget.
//
// LoadSceneOperation reads, on the loading thread, the scene's preload list (the PreloadData
// at local identifier 1 of its shared-assets file), the shared-assets file whole and the
// objects of its scene file ("level" + build index). Scene objects that must not wake before
// activation wait in an AfterLoadQueue. Activation (main thread, once scene activation is
// allowed, at the earliest one frame after the last object was integrated) unloads the
// previous scenes for a single load, wakes the scene's objects and announces the scene.
//
// Progress rises from 0 to 0.9 while objects are read, and becomes 1 at activation.
//
// Objects whose data the device still uploads (Runtime/Graphics/UploadFence.h) wait in a
// second queue until their upload's fence has moved on.
//
// Threads: Perform runs on the loading thread; the two queues are the only state both
// threads touch (one producer, one consumer each); everything else is main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/Graphics/UploadFence.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/AfterLoadQueue.h"

class Object;

// A queue with one producer thread and one consumer thread. Storage is a chain of blocks:
// the first holds kFirstBlockEntries, each further one twice as many as the one before; the
// consumer frees a block once it has read it whole. Pushing never moves an entry, so the
// consumer reads without a lock. Entries are plain values.
template<typename Entry>
class LoadQueue
{
public:
    static constexpr size_t kFirstBlockEntries = 1024;

    explicit LoadQueue(MemLabelId label) : m_Label(label) { m_Head = m_Tail = NewBlock(kFirstBlockEntries); }
    ~LoadQueue()
    {
        Clear();
        FreeBlock(m_Head);
    }
    LoadQueue(const LoadQueue&) = delete;
    LoadQueue& operator=(const LoadQueue&) = delete;

    // Producer.
    void Push(const Entry& entry)
    {
        size_t written = m_Tail->written.load(std::memory_order_relaxed);
        if (written == m_Tail->capacity)
        {
            Block* next = NewBlock(m_Tail->capacity * 2);
            m_Tail->next.store(next, std::memory_order_release);
            m_Tail = next;
            written = 0;
        }
        m_Tail->entries()[written] = entry;
        m_Tail->written.store(written + 1, std::memory_order_release);
    }
    // Consumer: the oldest entry, false when none is published.
    bool Front(Entry& out)
    {
        for (;;)
        {
            if (m_Head->read < m_Head->written.load(std::memory_order_acquire))
            {
                out = m_Head->entries()[m_Head->read];
                return true;
            }
            // A block is left only once it is full and its successor is published.
            Block* next = m_Head->read == m_Head->capacity ? m_Head->next.load(std::memory_order_acquire) : nullptr;
            if (next == nullptr)
                return false;
            FreeBlock(m_Head);
            m_Head = next;
        }
    }
    // Consumer: drops the entry Front answered.
    void Pop() { ++m_Head->read; }
    // Consumer: frees every block; for when the producer is done.
    void Clear()
    {
        while (Block* next = m_Head->next.load(std::memory_order_acquire))
        {
            FreeBlock(m_Head);
            m_Head = next;
        }
        m_Tail = m_Head;
        m_Head->read = 0;
        m_Head->written.store(0, std::memory_order_relaxed);
    }

private:
    struct Block
    {
        std::atomic<Block*> next;
        std::atomic<size_t> written;
        size_t read;
        size_t capacity;
        Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    };
    static_assert(alignof(Entry) <= alignof(Block), "entries follow the block header");

    Block* NewBlock(size_t capacity)
    {
        void* memory = KELVO_MALLOC(m_Label, sizeof(Block) + capacity * sizeof(Entry));
        Block* block = new (memory) Block;
        block->next.store(nullptr, std::memory_order_relaxed);
        block->written.store(0, std::memory_order_relaxed);
        block->read = 0;
        block->capacity = capacity;
        return block;
    }
    void FreeBlock(Block* block)
    {
        block->~Block();
        KELVO_FREE(m_Label, block);
    }

    MemLabelId m_Label;
    Block* m_Head; // the consumer's block
    Block* m_Tail; // the producer's block
};

// Instance ids of loaded objects waiting to be integrated.
using LoadedObjectQueue = LoadQueue<int32_t>;

// A loaded object whose data is still being uploaded, with the fence value it was read at.
struct UploadQueueEntry
{
    const UploadFence* fence;
    uint64_t value;
    int32_t instanceID;
};
using UploadQueue = LoadQueue<UploadQueueEntry>;

class LoadOperation : public PreloadManagerOperation
{
public:
    explicit LoadOperation(MemLabelId label);

    // Integrates queued objects while the budget lasts, first those whose upload has
    // finished, then the others; false as soon as an object cannot be integrated now (its
    // upload still runs, or the persistent manager's integration lock is busy), true when
    // both queues are empty.
    bool IntegrateTimeSliced(int32_t budgetMs) override;
    void IntegrateMainThread() override;

    // Loading thread: the object will be integrated by the main thread.
    void EnqueueObject(int32_t instanceID) { m_ObjectQueue.Push(instanceID); }
    // Loading thread: the object will be integrated once the fence no longer shows value.
    void EnqueueUpload(const UploadFence* fence, uint64_t value, int32_t instanceID) { m_UploadQueue.Push({fence, value, instanceID}); }
    // Loading thread: the upload queue when the object's data is still uploading, else the
    // object queue.
    void EnqueueLoaded(int32_t instanceID, Object* object);

protected:
    dynamic_array<int32_t> m_PreloadList; // filled and freed by Perform
    LoadedObjectQueue m_ObjectQueue;
    UploadQueue m_UploadQueue;
};

// What the scene-load-time callbacks receive.
struct SceneLoadTimes
{
    int32_t buildIndex;
    float performMs;
    float integrateMs;
    float timeSlicedMs;
    float totalMs;
};
typedef CallbackArray<const SceneLoadTimes&, const char*> SceneLoadTimeCallbacks;

class LoadSceneOperation : public LoadOperation
{
public:
    // The local identifier of the PreloadData in a shared-assets file.
    static constexpr int64_t kPreloadDataLocalID = 1;

    // Holds one reference on the scene.
    LoadSceneOperation(MemLabelId label, Scene& scene, const core::string& sceneFile, const SceneLoadParameters& parameters);

    // ---- what the preload manager and scripts ask
    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    bool GetMustCompleteNextFrame() override { return m_MustCompleteNextFrame; }
    core::string GetDebugName() override { return m_SceneFile; }
    // Invokes the scene-load-time callbacks with the scene's build index and name.
    void ReportLoadTimes(float performMs, float integrateMs, float timeSlicedMs, float totalMs) override;

    // ---- the steps
    // Loading thread: reads the preload list, the shared-assets file and the scene's objects
    // (global managers stored in a scene file are skipped); progress reaches 0.9.
    void Perform() override;
    // The queued objects, then one more frame before activation: a scene activates at the
    // earliest one frame after its last object was integrated.
    bool IntegrateTimeSliced(int32_t budgetMs) override;
    // Activates the scene by load mode (single: previous scenes unloaded, DontDestroyOnLoad
    // objects kept, "OnLevelWasLoaded" sent; additive: the current level managers kept;
    // first scene: the runtime-initialize waves); progress becomes 1.
    void IntegrateMainThread() override;

    Scene& GetScene() const { return *m_Scene; }
    SceneLoadMode GetLoadMode() const { return m_LoadMode; }
    const core::string& GetSceneFile() const { return m_SceneFile; }

    // The process-wide scene-load-time callbacks (cleared at start-up).
    static SceneLoadTimeCallbacks& GetLoadTimeCallbacks();

protected:
    ~LoadSceneOperation() override;

private:
    static void OnObjectLoaded(Object* object, void* userData);
    void ReadPreloadList();
    void ActivateSingle();
    void AwakeScene();

    Scene* m_Scene; // one reference held
    core::string m_SceneFile;
    AfterLoadQueue m_AwakeQueue;
    SceneLoadMode m_LoadMode;
    bool m_AllowSceneActivation;
    bool m_ActivationPending;
    bool m_MustCompleteNextFrame;
    float m_ReadProgress; // written by the persistent manager while the loading thread reads
};

// Creates scene load operations on the process-wide preload manager. A single load queues an
// unload of unused assets behind the scene. Install it with
// RuntimeSceneManager::SetLoadOperationFactory.
class PreloadSceneLoadOperationFactory : public SceneLoadOperationFactory
{
public:
    LoadSceneOperation* CreateLoadSceneOperation(Scene& scene, const core::string& sceneFile,
        const SceneLoadParameters& parameters) const override;
    // Waits until every queued operation has completed, then releases the operation.
    void CompleteAndRelease(LoadSceneOperation* operation) const override;
};

// The factory the engine installs at start-up.
const PreloadSceneLoadOperationFactory& GetPreloadSceneLoadOperationFactory();
