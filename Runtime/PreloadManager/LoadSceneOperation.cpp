#include "Runtime/PreloadManager/LoadSceneOperation.h"

#include <iterator>
#include <new>
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/Misc/TimeBase.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialize/PathNamePersistentManager.h"

namespace LoadSceneOperationDetail
{
SceneLoadTimeCallbacks g_LoadTimeCallbacks;

// A class this build does not have is no base of anything.
bool IsDerivedFromClass(const RTTI* type, int32_t classID)
{
    const RTTI* base = FindEngineTypeRecord(classID);
    return type != nullptr && base != nullptr && type->IsDerivedFrom(*base);
}

// The records of a list of classes, looked up once per load instead of once per object;
// classes this build does not have drop out.
template<size_t N>
struct ClassSet
{
    explicit ClassSet(const int32_t (&classIDs)[N])
    {
        for (int32_t classID : classIDs)
        {
            if (const RTTI* record = FindEngineTypeRecord(classID))
                records[count++] = record;
        }
    }
    bool Contains(const RTTI* type) const
    {
        for (size_t i = 0; i < count && type != nullptr; ++i)
        {
            if (type->IsDerivedFrom(*records[i]))
                return true;
        }
        return false;
    }
    const RTTI* records[N] = {};
    size_t count = 0;
};

// Objects that need no awake scene: integrated while the load goes on, never held for activation.
constexpr int32_t kIntegratedWhileLoading[] = {
    kClassIDMaterial, kClassIDSprite, kClassIDAnimationClip, kClassIDTexture, kClassIDAudioClip, kClassIDMesh};
// Objects that belong to a game object or to the scene's managers.
constexpr int32_t kOwnedByHierarchy[] = {kClassIDGameObject, kClassIDComponent, kClassIDLevelGameManager};

// Hide flag 4 keeps an object out of the unload of scene objects.
constexpr uint32_t kKeepThroughUnload = kHideFlagSkippedByObjectQueries;

void PushToQueues(int32_t instanceID, Object* object, void* userData)
{
    static_cast<LoadOperation*>(userData)->EnqueueLoaded(instanceID, object);
}
}

// ---------------------------------------------------------------------------------------
// LoadOperation

LoadOperation::LoadOperation(MemLabelId label)
    : PreloadManagerOperation(label)
    , m_PreloadList(label)
    , m_ObjectQueue(kMemSerialization)
    , m_UploadQueue(kMemSerialization)
{
}

void LoadOperation::EnqueueLoaded(int32_t instanceID, Object* object)
{
    PendingUpload upload;
    if (object != nullptr && GetPendingUpload(*object, upload) && upload.fence != nullptr)
        EnqueueUpload(upload.fence, upload.value, instanceID);
    else
        EnqueueObject(instanceID);
}

void LoadOperation::IntegrateMainThread()
{
    m_UploadQueue.Clear();
    m_ObjectQueue.Clear();
}

bool LoadOperation::IntegrateTimeSliced(int32_t budgetMs)
{
    PathNamePersistentManager* manager = GetPersistentManager();
    const uint64_t start = GetPlatformTicks();
    const double budget = static_cast<double>(budgetMs);
    UploadQueueEntry upload = {};
    while (m_UploadQueue.Front(upload))
    {
        if (TicksToSeconds(GetPlatformTicks() - start) * 1000.0 > budget)
            return false;
        // Still uploading: nothing after it may overtake it, so the frame ends here.
        if (upload.fence->GetValue() == upload.value)
            return false;
        if (manager != nullptr)
        {
            if (!manager->TryLockActivation())
                return false;
            manager->IntegrateOneAndUnlock(upload.instanceID);
        }
        m_UploadQueue.Pop();
    }
    int32_t instanceID = 0;
    while (m_ObjectQueue.Front(instanceID))
    {
        if (TicksToSeconds(GetPlatformTicks() - start) * 1000.0 > budget)
            return false;
        if (manager == nullptr)
        {
            m_ObjectQueue.Pop();
            continue;
        }
        // The loading thread may hold the lock for a long read: retry next frame.
        if (!manager->TryLockActivation())
            return false;
        manager->IntegrateOneAndUnlock(instanceID);
        m_ObjectQueue.Pop();
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// LoadSceneOperation

SceneLoadTimeCallbacks& LoadSceneOperation::GetLoadTimeCallbacks()
{
    return LoadSceneOperationDetail::g_LoadTimeCallbacks;
}

LoadSceneOperation::LoadSceneOperation(MemLabelId label, Scene& scene, const core::string& sceneFile, const SceneLoadParameters& parameters)
    : LoadOperation(label)
    , m_Scene(&scene)
    , m_SceneFile(sceneFile)
    , m_AwakeQueue(label)
    , m_LoadMode(parameters.loadMode)
    , m_AllowSceneActivation(true)
    , m_ActivationPending(false)
    , m_MustCompleteNextFrame(parameters.mustCompleteNextFrame)
    , m_ReadProgress(0.0f)
{
    m_Scene->Retain();
}

LoadSceneOperation::~LoadSceneOperation()
{
    m_Scene->Release();
}

void LoadSceneOperation::ReportLoadTimes(float performMs, float integrateMs, float timeSlicedMs, float totalMs)
{
    const SceneLoadTimes times = {m_Scene->GetBuildIndex(), performMs, integrateMs, timeSlicedMs, totalMs};
    GetLoadTimeCallbacks().Invoke(times, m_Scene->GetName().c_str());
}

void LoadSceneOperation::OnObjectLoaded(Object*, void* userData)
{
    LoadSceneOperation& self = *static_cast<LoadSceneOperation*>(userData);
    self.SetProgress(self.m_ReadProgress);
}

void LoadSceneOperation::ReadPreloadList()
{
    PathNamePersistentManager& manager = *GetPersistentManager();
    const core::string& sharedAssets = m_Scene->GetSharedAssetsPath();
    if (sharedAssets.empty())
        return;
    // Anything but a PreloadData there leaves the list empty: the load goes on without it.
    if (!LoadSceneOperationDetail::IsDerivedFromClass(manager.GetSerializedTypeInFile(sharedAssets, kPreloadDataLocalID), kClassIDPreloadData))
        return;
    const int32_t id = manager.GetInstanceIDForPathAndLocalID(sharedAssets.c_str(), kPreloadDataLocalID);
    Object* object = Object::IDToPointer(id);
    if (object == nullptr)
    {
        manager.LoadObjects(&id, 1, nullptr, false, kPersistentNoLockHeld);
        object = manager.FindAnyInActivationMap(id, kPersistentNoLockHeld);
    }
    if (const PreloadData* preload = dynamic_kelvo_cast<PreloadData>(object))
    {
        for (const PPtr<Object>& asset : preload->m_Assets)
            m_PreloadList.push_back(asset.GetInstanceID());
    }
}

void LoadSceneOperation::Perform()
{
    using namespace LoadSceneOperationDetail;
    PathNamePersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
    {
        SetProgress(0.9f);
        return;
    }
    ReadPreloadList();

    // Which objects of the scene file load, which the scene owns and which wait for activation.
    dynamic_array<int64_t> filePathIDs(kMemTempAlloc);
    dynamic_array<const RTTI*> fileTypes(kMemTempAlloc);
    manager->GetObjectsAndTypesInFile(m_SceneFile, filePathIDs, fileTypes);
    dynamic_array<int64_t> sceneLoadList(kMemTempAlloc);
    dynamic_array<size_t> sceneOwned(kMemTempAlloc);
    dynamic_array<size_t> awaitingActivation(kMemTempAlloc);
    sceneLoadList.reserve(filePathIDs.size());
    awaitingActivation.reserve(filePathIDs.size());
    const ClassSet<1> globalManagers({kClassIDGlobalGameManager});
    const ClassSet<std::size(kOwnedByHierarchy)> ownedByHierarchy(kOwnedByHierarchy);
    const ClassSet<std::size(kIntegratedWhileLoading)> integratedWhileLoading(kIntegratedWhileLoading);
    for (size_t i = 0; i < filePathIDs.size(); ++i)
    {
        const RTTI* type = fileTypes[i];
        // Global managers live in the managers' file; a copy in a scene file would replace them.
        if (globalManagers.Contains(type))
            continue;
        const size_t position = sceneLoadList.size();
        sceneLoadList.push_back(filePathIDs[i]);
        if (type == nullptr)
            continue;
        if (!ownedByHierarchy.Contains(type))
            sceneOwned.push_back(position);
        if (!integratedWhileLoading.Contains(type))
            awaitingActivation.push_back(position);
    }

    PersistentLoadProgress progress;
    progress.output = &m_ReadProgress;
    progress.scale = 0.9f;
    progress.total = static_cast<int32_t>(m_PreloadList.size() + sceneLoadList.size());
    progress.objectCallback = &LoadSceneOperation::OnObjectLoaded;
    progress.userData = this;

    manager->LoadObjects(m_PreloadList.data(), m_PreloadList.size(), &progress, false, kPersistentNoLockHeld);
    m_PreloadList.clear_dealloc();

    dynamic_array<int64_t> sharedPathIDs(kMemTempAlloc);
    dynamic_array<int32_t> sharedIDs(kMemTempAlloc);
    if (!m_Scene->GetSharedAssetsPath().empty())
    {
        // A scene without its shared-assets file still loads.
        (void)manager->LoadFileCompletely(m_Scene->GetSharedAssetsPath(), sharedPathIDs, sharedIDs, -1, 0, &progress, kPersistentNoLockHeld);
    }
    manager->QueueAllPendingIds(&PushToQueues, static_cast<LoadOperation*>(this), kPersistentNoLockHeld);

    dynamic_array<int32_t> sceneIDs(kMemTempAlloc);
    (void)manager->LoadFileCompletely(m_SceneFile, sceneLoadList, sceneIDs, static_cast<int32_t>(sceneLoadList.size()), kLoadFileContiguousIDs,
        &progress, kPersistentNoLockHeld);

    dynamic_array<int32_t>& owned = m_Scene->GetSceneOwnedObjects();
    owned.clear();
    for (size_t position : sceneOwned)
    {
        if (position < sceneIDs.size())
            owned.push_back(sceneIDs[position]);
    }
    dynamic_array<int32_t> awaiting(kMemTempAlloc);
    for (size_t position : awaitingActivation)
    {
        if (position < sceneIDs.size())
            awaiting.push_back(sceneIDs[position]);
    }
    manager->TakeObjectsIntoQueues(awaiting.data(), awaiting.size(), m_AwakeQueue, kPersistentNoLockHeld);
    // Script objects that are not components (asset scripts) belong to no game object, so the
    // scene owns them as well. Their class caches were bound while they were read.
    for (const AfterLoadQueue::Entry& entry : m_AwakeQueue.GetBucket(AfterLoadQueue::kScriptBucket))
    {
        const MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(entry.object);
        const MonoScriptCache* cache = behaviour != nullptr ? behaviour->GetScriptCache() : nullptr;
        if (cache != nullptr && (cache->scriptKind == kAssetScript || cache->scriptKind == kEditorAssetScript))
            owned.push_back(behaviour->GetInstanceID());
    }
    manager->QueueAllPendingIds(&PushToQueues, static_cast<LoadOperation*>(this), kPersistentNoLockHeld);
    // The objects read stay loaded; the files close unless they are streams held in memory.
    const core::string* const files[] = {&m_SceneFile, &m_Scene->GetSharedAssetsPath()};
    for (const core::string* file : files)
    {
        if (!file->empty() && !manager->IsStreamLoaded(*file))
            manager->UnloadStream(*file, false);
    }
    SetProgress(0.9f);
}

bool LoadSceneOperation::IntegrateTimeSliced(int32_t budgetMs)
{
    if (!LoadOperation::IntegrateTimeSliced(budgetMs))
        return false;
    if (m_ActivationPending || GetState() != kPerformed)
        return true;
    // Everything is integrated: activation waits for the next frame.
    m_ActivationPending = true;
    return false;
}

void LoadSceneOperation::AwakeScene()
{
    RuntimeSceneManager& scenes = GetSceneManager();
    m_AwakeQueue.RegisterAll();
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.reserve(m_AwakeQueue.size());
    for (int32_t bucket = 0; bucket < AfterLoadQueue::kBucketCount; ++bucket)
    {
        for (const AfterLoadQueue::Entry& entry : m_AwakeQueue.GetBucket(bucket))
            objects.push_back(entry.object);
    }
    scenes.RegisterLevelGameManagers(*m_Scene, objects.data(), objects.size());
    if (m_LoadMode != kSceneLoadAdditive)
        m_Scene->MakeLevelManagersCurrent();

    // Loaded transforms are persistent, so they do not find a scene on their own: the roots
    // join the loaded scene before anything wakes.
    for (const AfterLoadQueue::Entry& entry : m_AwakeQueue.GetBucket(AfterLoadQueue::kTransformBucket))
    {
        Transform* transform = dynamic_kelvo_cast<Transform>(entry.object);
        if (transform != nullptr && transform->GetParent() == nullptr)
            m_Scene->AddRootTransform(*transform);
    }
    RuntimeInitializeOnLoadBeforeSceneAwake(objects.data(), objects.size(), m_LoadMode);
    m_AwakeQueue.AwakeAll(kAfterLoadFromFile);
}

void LoadSceneOperation::ActivateSingle()
{
    using namespace LoadSceneOperationDetail;
    RuntimeSceneManager& scenes = GetSceneManager();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();

    // DontDestroyOnLoad objects are protected through the unload; those that were protected
    // before keep their flag afterwards.
    dynamic_array<int32_t> kept(kMemTempAlloc);
    scenes.CollectDontDestroyOnLoadObjects(kept);
    dynamic_array<int32_t> flagged(kMemTempAlloc);
    for (int32_t id : kept)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || (object->GetHideFlags() & kKeepThroughUnload) != 0)
            continue;
        object->SetHideFlags(object->GetHideFlags() | kKeepThroughUnload);
        flagged.push_back(id);
    }
    callbacks.loadingActivity.Invoke(true);
    UnloadAllSceneObjects();
    // The old scene's temporary render textures are no longer wanted by anything.
    GetRenderBufferManager().GarbageCollect(0);
    for (int32_t id : flagged)
    {
        if (Object* object = Object::IDToPointer(id))
            object->SetHideFlags(object->GetHideFlags() & ~kKeepThroughUnload);
    }

    AwakeScene();
    callbacks.loadingActivity.Invoke(true);
    if (m_LoadMode != kSceneLoadFirstScene)
    {
        const int32_t buildIndex = m_Scene->GetBuildIndex();
        MessageData data(buildIndex, &GetEngineClassType(kClassIDPseudoInt));
        SendMessageToAllGameObjects(kOnLevelWasLoaded, data);
    }
    if (TimeManager* time = GetTimeManager())
        time->NotifyLevelLoaded();
    AfterSingleSceneLoad();
}

void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& scenes = GetSceneManager();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    scenes.PushActivatingScene(*m_Scene);
    LoadOperation::IntegrateMainThread();
    callbacks.loadingActivity.Invoke(true);
    switch (m_LoadMode)
    {
        case kSceneLoadAdditive:
            AwakeScene();
            callbacks.loadingActivity.Invoke(true);
            break;
        case kSceneLoadFirstScene:
            ActivateSingle();
            callbacks.loadingActivity.Invoke(true);
            // The physics manager applies its settings once the first scene's objects exist.
            if (Object* physics = GetManagerFromContext(kManagerPhysicsManager))
                physics->OnAfterLoad(kAfterLoadInactiveComponent);
            break;
        default:
            ActivateSingle();
            break;
    }
    callbacks.loadingActivity.Invoke(true);
    scenes.OnSceneLoaded(*m_Scene, m_LoadMode);
    if (m_LoadMode == kSceneLoadFirstScene)
    {
        if (RuntimeInitializeOnLoadManager* initialize = GetRuntimeInitializeOnLoadManager())
            ExecuteInitializeOnLoad(*initialize, false);
    }
    SetProgress(1.0f);
}

// ---------------------------------------------------------------------------------------
// Creation

LoadSceneOperation* PreloadSceneLoadOperationFactory::CreateLoadSceneOperation(Scene& scene, const core::string& sceneFile,
    const SceneLoadParameters& parameters) const
{
    LoadSceneOperation* operation = KELVO_NEW(LoadSceneOperation, kMemFile)(kMemFile, scene, sceneFile, parameters);
    GetSceneManager().BeginLoadingScene(scene);
    GetPreloadManager().AddToQueue(operation);
    if (parameters.loadMode == kSceneLoadSingle)
        UnloadUnusedAssetsOperation::Create(true, false)->Release();
    return operation;
}

void PreloadSceneLoadOperationFactory::CompleteAndRelease(LoadSceneOperation* operation) const
{
    if (operation == nullptr)
        return;
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
}

const PreloadSceneLoadOperationFactory& GetPreloadSceneLoadOperationFactory()
{
    static const PreloadSceneLoadOperationFactory s_Factory;
    return s_Factory;
}
