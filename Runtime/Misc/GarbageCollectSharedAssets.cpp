#include "Runtime/Misc/GarbageCollectSharedAssets.h"

#include <atomic>
#include "Platform/ScriptRuntime/Ref.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/TimeBase.h"
#include "Runtime/Misc/UnusedAssetRoots.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/RemapReferencesTransfer.h"

namespace GarbageCollectDetail
{
// Candidate flags.
constexpr uint32_t kTypeIndexMask = (1u << 29) - 1;
constexpr uint32_t kMarkedBit = 1u << 29;
constexpr uint32_t kPersistentBit = 1u << 30;
constexpr uint32_t kRootBit = 1u << 31;

// The transfer flags of the reference walk.
constexpr TransferFlags kReferenceWalkFlags = static_cast<TransferFlags>(0x2002000);

struct Candidate
{
    Object* object;
    uint32_t flags;
};

typedef OpenAddressingTable<int32_t, int32_t, InstanceIDHashTraits> CandidateIndexMap;

constinit RTTI g_HoldsNoReferencesIdentity;
RuntimeTypeAttributeKind g_HoldsNoReferencesKind(&g_HoldsNoReferencesIdentity);
constinit RTTI g_UnloadNotificationIdentity;
RuntimeTypeAttributeKind g_UnloadNotificationKind(&g_UnloadNotificationIdentity);

Mutex g_CollectionMutex;

double MillisecondsBetween(uint64_t start, uint64_t end)
{
    return TicksToSeconds(end - start) * 1000.0;
}
}

struct GarbageCollectorState
{
    GarbageCollectorState(bool follow, bool nonPersistentRoots)
        : candidates(kMemGarbageCollector)
        , rootStack(kMemDynamicArray)
        , rootCount(0)
        , indexMap(nullptr)
        , startCount(0)
        , followScripts(follow)
        , nonPersistentAreRoots(nonPersistentRoots)
    {
    }

    bool HoldsReferences(uint32_t flags) const
    {
        return !GarbageCollectDetail::g_HoldsNoReferencesKind.Has(flags & GarbageCollectDetail::kTypeIndexMask);
    }

    dynamic_array<GarbageCollectDetail::Candidate> candidates;
    dynamic_array<int32_t> rootStack;
    std::atomic<int32_t> rootCount; // entries not yet taken; each taker decrements it
    GarbageCollectDetail::CandidateIndexMap* indexMap; // unmarked candidates only; owned by the run
    size_t startCount;
    bool followScripts;
    bool nonPersistentAreRoots;
};

// One marking pass: the reference callback of the generic walk marks each id it is given.
class GenericSlowGarbageCollector : public GenerateIDFunctor, public UnusedAssetRootMarker
{
public:
    void MarkReachable(int32_t instanceID) override { Mark(instanceID); }
    explicit GenericSlowGarbageCollector(GarbageCollectorState& state)
        : m_State(state)
        , m_Pending(kMemTempAlloc)
        , m_ScriptScan(nullptr)
        , m_VisitedCount(0)
    {
    }
    ~GenericSlowGarbageCollector() override { EndScriptScan(); }

    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        Mark(oldInstanceID);
        return oldInstanceID;
    }

    void Mark(int32_t instanceID);
    void BeginScriptScan();
    void EndScriptScan();
    // Marks the objects reachable from script memory: the statics.
    void ScanScriptStatics();
    // Takes root entries until none are left, draining the pending stack after each.
    void MarkFromRoots();

private:
    static void MarkScriptObject(System::Object* object, void* collector);
    void Visit(int32_t candidateIndex);
    void VisitGameObject(GameObject& gameObject, bool persistent);
    void VisitTransform(Transform& transform, bool persistent);
    void VisitMonoBehaviour(MonoBehaviour& behaviour, bool persistent);
    void VisitByTransfer(Object& object);
    void ScanScriptObject(const ScriptingObjectPtr& object);

    GarbageCollectorState& m_State;
    dynamic_array<int32_t> m_Pending;
    ScriptingRuntime::LivenessState* m_ScriptScan; // owned: ended by EndScriptScan
    ScriptingClassPtr m_EngineObjectClass = nullptr; // script class of engine object wrappers
    size_t m_VisitedCount;
};

// ---------------------------------------------------------------------------------------
// Marking

void GenericSlowGarbageCollector::Mark(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    const GarbageCollectDetail::CandidateIndexMap::Bucket* entry = m_State.indexMap->find(instanceID);
    if (entry == nullptr)
        return;
    GarbageCollectDetail::Candidate& candidate = m_State.candidates[entry->value];
    if ((candidate.flags & GarbageCollectDetail::kMarkedBit) != 0)
        return;
    candidate.flags |= GarbageCollectDetail::kMarkedBit;
    if (m_State.HoldsReferences(candidate.flags))
        m_Pending.push_back(entry->value);
}

void MarkReferenceByID(int32_t instanceID, GenericSlowGarbageCollector& collector)
{
    collector.Mark(instanceID);
}

void GenericSlowGarbageCollector::MarkFromRoots()
{
    for (;;)
    {
        const int32_t taken = m_State.rootCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (taken >= 0)
            Visit(m_State.rootStack[taken]);
        while (!m_Pending.empty())
        {
            const int32_t index = m_Pending.back();
            m_Pending.pop_back();
            Visit(index);
        }
        if (taken < 0)
            return;
    }
}

void GenericSlowGarbageCollector::Visit(int32_t candidateIndex)
{
    ++m_VisitedCount;
    const GarbageCollectDetail::Candidate candidate = m_State.candidates[candidateIndex];
    Object& object = *candidate.object;
    const bool persistent = (candidate.flags & GarbageCollectDetail::kPersistentBit) != 0;
    if (GameObject* gameObject = dynamic_kelvo_cast<GameObject>(&object))
        VisitGameObject(*gameObject, persistent);
    else if (Transform* transform = dynamic_kelvo_cast<Transform>(&object))
        VisitTransform(*transform, persistent);
    else if (MonoBehaviour* behaviour = m_State.followScripts ? dynamic_kelvo_cast<MonoBehaviour>(&object) : nullptr)
        VisitMonoBehaviour(*behaviour, persistent);
    else
        VisitByTransfer(object);
}

void GenericSlowGarbageCollector::VisitGameObject(GameObject& gameObject, bool persistent)
{
    if (!persistent)
        return;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Kelvo::Component* component = gameObject.ComponentAt(i))
            Mark(component->GetInstanceID());
    }
}

void GenericSlowGarbageCollector::VisitTransform(Transform& transform, bool persistent)
{
    if (persistent && transform.GetGameObjectPtr() != nullptr)
        Mark(transform.GetGameObjectPtr()->GetInstanceID());
    for (size_t i = 0; i < transform.GetChildCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            Mark(child->GetInstanceID());
    }
    if (Transform* parent = transform.GetParent())
        Mark(parent->GetInstanceID());
}

void GenericSlowGarbageCollector::VisitMonoBehaviour(MonoBehaviour& behaviour, bool persistent)
{
    if (persistent && behaviour.GetGameObjectPtr() != nullptr)
        Mark(behaviour.GetGameObjectPtr()->GetInstanceID());
    Mark(behaviour.GetScriptInstanceID());
    ScanScriptObject(behaviour.GetInstance());
    CoroutineListNode& list = behaviour.GetCoroutineList();
    for (CoroutineListNode* node = list.next; node != nullptr && node != &list; node = node->next)
        ScanScriptObject(Coroutine::FromNode(node)->enumerator);
}

void GenericSlowGarbageCollector::VisitByTransfer(Object& object)
{
    RemapReferencesTransfer transfer(GarbageCollectDetail::kReferenceWalkFlags, false);
    transfer.SetGenerateIDFunctor(this);
    object.TransferRemapReferences(transfer);
}

// ---------------------------------------------------------------------------------------
// Script memory

void GenericSlowGarbageCollector::BeginScriptScan()
{
    // Without scripts there is no script memory: the class cache is not built for nothing
    // (a record built without the scripting manager would outlive its assemblies). Without
    // the engine's script object class no script object leads to a native one.
    if (!IsManagerPresent(kManagerScriptingManager))
        return;
    if (CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses())
        m_EngineObjectClass = core->object;
    if (m_EngineObjectClass == nullptr)
        return;
    m_ScriptScan = ScriptingRuntime::LivenessBegin(&GenericSlowGarbageCollector::MarkScriptObject, this);
}

void GenericSlowGarbageCollector::EndScriptScan()
{
    if (m_ScriptScan == nullptr)
        return;
    ScriptingRuntime::LivenessEnd(m_ScriptScan);
    m_ScriptScan = nullptr;
}

void GenericSlowGarbageCollector::ScanScriptStatics()
{
    if (m_ScriptScan != nullptr)
        ScriptingRuntime::LivenessFromStatics(m_ScriptScan);
}

void GenericSlowGarbageCollector::ScanScriptObject(const ScriptingObjectPtr& object)
{
    if (m_ScriptScan != nullptr && !object.IsNull())
        ScriptingRuntime::LivenessFromRoot(m_ScriptScan, object);
}

void GenericSlowGarbageCollector::MarkScriptObject(System::Object* object, void* user)
{
    GenericSlowGarbageCollector& collector = *static_cast<GenericSlowGarbageCollector*>(user);
    // Only wrappers of engine objects lead to a native object.
    if (!ScriptingRuntime::ClassIsSubclassOf(ScriptingRuntime::ObjectGetClass(object), collector.m_EngineObjectClass, false))
        return;
    if (Object* native = Scripting::GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr(object)))
        collector.Mark(native->GetInstanceID());
}

// ---------------------------------------------------------------------------------------
// The collection

namespace GarbageCollectDetail
{
void AddRoot(GarbageCollectorState& state, size_t index)
{
    Candidate& candidate = state.candidates[index];
    candidate.flags |= kMarkedBit;
    if (state.HoldsReferences(candidate.flags))
        state.rootStack.push_back(static_cast<int32_t>(index));
}

void FindLiveObjects(GarbageCollectorState& state)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(&Object::GetTypeStatic(), objects);
    state.candidates.reserve(objects.size());
    for (Object* object : objects)
    {
        uint32_t flags = object->GetRuntimeTypeIndex() & kTypeIndexMask;
        const bool persistent = object->GetPersistentFlag();
        if (persistent)
            flags |= kPersistentBit;
        if ((object->GetHideFlags() & kHideFlagDontUnloadUnusedAsset) != 0 || (state.nonPersistentAreRoots && !persistent))
            flags |= kRootBit;
        state.candidates.push_back(Candidate{object, flags});
    }
}

// The scene's structure is reached through its components: runtime game objects and
// transforms are no candidates, runtime components are roots.
void PruneAndPickRoots(GarbageCollectorState& state)
{
    size_t i = 0;
    while (i < state.candidates.size())
    {
        Candidate& candidate = state.candidates[i];
        Object& object = *candidate.object;
        const bool persistent = (candidate.flags & kPersistentBit) != 0;
        if (!persistent && (object.Is<GameObject>() || object.Is<Transform>()))
        {
            candidate = state.candidates.back();
            state.candidates.pop_back();
            continue;
        }
        const bool attachedBehaviour = object.Is<MonoBehaviour>() && static_cast<MonoBehaviour&>(object).GetGameObjectPtr() != nullptr;
        const bool runtimeComponent = !persistent && !object.Is<MonoBehaviour>() && object.Is<Kelvo::Component>();
        if ((!persistent && attachedBehaviour) || runtimeComponent || (candidate.flags & kRootBit) != 0)
            AddRoot(state, i);
        ++i;
    }
    state.rootCount.store(static_cast<int32_t>(state.rootStack.size()), std::memory_order_release);
}

void CreateObjectMapping(GarbageCollectorState& state, CandidateIndexMap& map)
{
    for (size_t i = 0; i < state.candidates.size(); ++i)
    {
        if ((state.candidates[i].flags & kMarkedBit) == 0)
            map.insert(state.candidates[i].object->GetInstanceID(), static_cast<int32_t>(i));
    }
    state.indexMap = &map;
}

void MarkObjects(GarbageCollectorState& state, GenericSlowGarbageCollector& collector)
{
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        if (Object* manager = GetManagerFromContext(slot))
            collector.Mark(manager->GetInstanceID());
    }
    if (state.followScripts)
        collector.BeginScriptScan();
    MarkUnusedAssetRoots(collector);
    if (state.followScripts)
        collector.ScanScriptStatics();
    collector.MarkFromRoots();
    collector.EndScriptScan();
}

// The unmarked candidates' ids, each class's unload notification told first.
void DeleteUnmarked(GarbageCollectorState& state)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const Candidate& candidate : state.candidates)
    {
        if ((candidate.flags & kMarkedBit) == 0)
            ids.push_back(candidate.object->GetInstanceID());
    }
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !g_UnloadNotificationKind.Has(object->GetRuntimeTypeIndex()))
            continue;
        const void* value = object->GetType().FindAttribute(g_UnloadNotificationIdentity);
        if (value != nullptr)
            (*static_cast<const UnloadNotificationFunction*>(value))(*object);
    }
    DeleteObjectsBatched(ids.data(), ids.size());
}
}

const RTTI& GetHoldsNoObjectReferencesAttribute()
{
    return GarbageCollectDetail::g_HoldsNoReferencesIdentity;
}

const RTTI& GetUnloadNotificationAttribute()
{
    return GarbageCollectDetail::g_UnloadNotificationIdentity;
}

void GarbageCollectSharedAssets(bool followScripts, bool nonPersistentAreRoots)
{
    using namespace GarbageCollectDetail;
    Mutex::AutoLock lock(g_CollectionMutex);
    const uint64_t start = GetPlatformTicks();
    GarbageCollectorState state(followScripts, nonPersistentAreRoots);
    state.startCount = Object::GetLoadedObjectCount();

    FindLiveObjects(state);
    PruneAndPickRoots(state);
    const uint64_t found = GetPlatformTicks();
    CandidateIndexMap map(kMemGarbageCollector, static_cast<uint32_t>(state.candidates.size() * 2));
    CreateObjectMapping(state, map);
    const uint64_t mapped = GetPlatformTicks();
    {
        GenericSlowGarbageCollector collector(state);
        MarkObjects(state, collector);
    }
    const uint64_t marked = GetPlatformTicks();

    const bool loadedWhileMarking = Object::GetLoadedObjectCount() != state.startCount;
    if (loadedWhileMarking)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");
    DeleteUnmarked(state);
    const uint64_t deleted = GetPlatformTicks();

    const size_t now = Object::GetLoadedObjectCount();
    const int32_t gone = static_cast<int32_t>(static_cast<int64_t>(state.startCount) - static_cast<int64_t>(now));
    PrintfConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", gone, static_cast<int32_t>(now));
    PrintfConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
        MillisecondsBetween(start, deleted), MillisecondsBetween(start, found), MillisecondsBetween(found, mapped),
        MillisecondsBetween(mapped, marked), MillisecondsBetween(marked, deleted));
}
