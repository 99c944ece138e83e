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
// Threads: Perform runs on the loading thread; the object queue is the only state both
// threads touch (one producer, one consumer); everything else is main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/AfterLoadQueue.h"

class Object;

// A queue of instance ids with one producer thread and one consumer thread. Storage is a
// chain of blocks: the first holds kFirstBlockEntries, each further one twice as many as
// the one before; the consumer frees a block once it has read it whole. Pushing never moves
// an entry, so the consumer reads without a lock.
class LoadedObjectQueue
{
public:
    static constexpr size_t kFirstBlockEntries = 1024;

    explicit LoadedObjectQueue(MemLabelId label);
    ~LoadedObjectQueue();
    LoadedObjectQueue(const LoadedObjectQueue&) = delete;
    LoadedObjectQueue& operator=(const LoadedObjectQueue&) = delete;

    // Producer.
    void Push(int32_t instanceID);
    // Consumer: the oldest entry, false when none is published.
    bool Front(int32_t& out);
    // Consumer: drops the entry Front answered.
    void Pop();
    // Consumer: frees every block; for when the producer is done.
    void Clear();

private:
    struct Block
    {
        std::atomic<Block*> next;
        std::atomic<size_t> written;
        size_t read;
        size_t capacity;
        int32_t* entries() { return reinterpret_cast<int32_t*>(this + 1); }
    };
    Block* NewBlock(size_t capacity);
    void FreeBlock(Block* block);

    MemLabelId m_Label;
    Block* m_Head; // the consumer's block
    Block* m_Tail; // the producer's block
};

class LoadOperation : public PreloadManagerOperation
{
public:
    explicit LoadOperation(MemLabelId label);

    // Integrates queued objects while the budget lasts; false as soon as an object cannot be
    // integrated now (the persistent manager's integration lock is busy), true when the queue
    // is empty.
    bool IntegrateTimeSliced(int32_t budgetMs) override;
    void IntegrateMainThread() override { m_ObjectQueue.Clear(); }

    // Loading thread: the object will be integrated by the main thread.
    void EnqueueObject(int32_t instanceID) { m_ObjectQueue.Push(instanceID); }

protected:
    dynamic_array<int32_t> m_PreloadList; // filled and freed by Perform
    LoadedObjectQueue m_ObjectQueue;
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
