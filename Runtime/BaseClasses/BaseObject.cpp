#include "Runtime/BaseClasses/BaseObject.h"

#include <algorithm>
#include <new>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/FixedSizeAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/SpinLock.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "serialize/PersistentManager.h"

namespace BaseObjectDetail
{
// New ids are the value after an atomic addition of -2: the first is -12.
std::atomic<int64_t> g_InstanceIDCounter{-10};

InstanceIDMap* g_InstanceIDMap = nullptr;
TypeObjectSet* g_TypeObjectSets = nullptr; // kTypeObjectSetCount sets
MemLabelId g_ObjectMapLabel = kMemBaseObject;

uint32_t g_ScriptExecutionRestrictions = 0;

// The second half of unregistration, after the object lock is released:
// ReleaseMainThreadResources may wait for jobs or load through the persistent manager, whose
// locks come before the object lock.
void ReleaseUnregistered(Object& object)
{
    object.ReleaseMainThreadResources();
    object.SetInstanceIDUnregistered(0);
    // Wrappers exist only while the scripting manager does.
    if (IsManagerPresent(kManagerScriptingManager) && object.GetScriptingHandle().HasTarget())
        object.SetScriptingWrapper(nullptr);
}

// Listener entries: one shared pool of 32-byte blocks named "EventManager".
struct EventListenerPool
{
    explicit EventListenerPool(MemLabelId label)
        : allocator(label, true, "EventManager", 32, 16 * 1024)
    {
    }
    FixedSizeAllocator allocator;
    SpinLock lock;
};
static_assert(sizeof(EventListener) <= 32, "listener entries come from 32-byte blocks");

RuntimeStatic<EventListenerPool> g_EventListenerPool(kMemManager, "BaseObject", "EventManager");

EventListener* AllocateListener()
{
    EventListenerPool* pool = g_EventListenerPool.Get();
    if (pool == nullptr)
        pool = g_EventListenerPool.Create();
    if (pool == nullptr)
        return nullptr;
    void* block;
    {
        SpinLock::AutoLock lock(pool->lock);
        block = pool->allocator.Allocate(sizeof(EventListener));
    }
    return block != nullptr ? new (block) EventListener() : nullptr;
}

// Drops one reference; the entry goes back to the pool at zero.
void ReleaseListener(EventListener* entry)
{
    if (entry->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    entry->~EventListener();
    EventListenerPool* pool = g_EventListenerPool.Get();
    if (pool == nullptr)
        return; // the pool and all its pages are gone already
    SpinLock::AutoLock lock(pool->lock);
    pool->allocator.Deallocate(entry);
}

bool IsTypeSetIndex(uint32_t index)
{
    return index < kTypeObjectSetCount && g_TypeObjectSets != nullptr;
}

void InitializeObjectSystemRecord(void*)
{
    Object::InitializeObjectSystem();
}

void CleanupObjectSystemRecord(void*)
{
    Object::CleanupObjectSystem();
}

// Before the message handler (-1), the transform registries (-2) and the usual records (0).
constexpr int32_t kObjectSystemOrder = -10;
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(ObjectSystem, BaseObjectDetail::InitializeObjectSystemRecord,
    BaseObjectDetail::CleanupObjectSystemRecord, BaseObjectDetail::kObjectSystemOrder);

uint32_t GetScriptExecutionRestrictions()
{
    return BaseObjectDetail::g_ScriptExecutionRestrictions;
}

uint32_t SetScriptExecutionRestrictions(uint32_t flags)
{
    const uint32_t previous = BaseObjectDetail::g_ScriptExecutionRestrictions;
    BaseObjectDetail::g_ScriptExecutionRestrictions = flags;
    return previous;
}

// ---------------------------------------------------------------------------------------
// Object-system start-up and shut-down

void Object::InitializeObjectSystem()
{
    using namespace BaseObjectDetail;
    if (g_InstanceIDMap != nullptr)
        return;
    GetObjectLock();
    g_ObjectMapLabel = kMemBaseObject;
    RuntimeTypeRegistry* registry = KELVO_NEW(RuntimeTypeRegistry, kMemBaseObject)(kMemBaseObject);
    SetRuntimeTypeRegistry(registry);
    g_InstanceIDMap = KELVO_NEW(InstanceIDMap, g_ObjectMapLabel)(g_ObjectMapLabel, kInstanceIDMapInitialBuckets);
    void* sets = KELVO_MALLOC_ALIGNED(g_ObjectMapLabel, sizeof(TypeObjectSet) * kTypeObjectSetCount, alignof(TypeObjectSet) > 16 ? alignof(TypeObjectSet) : 16);
    g_TypeObjectSets = static_cast<TypeObjectSet*>(sets);
    for (uint32_t i = 0; i < kTypeObjectSetCount; ++i)
        new (&g_TypeObjectSets[i]) TypeObjectSet(kMemHashMap);
    RegisterObjectType(*registry, GetEngineTypeRecords());
}

void Object::CleanupObjectSystem()
{
    using namespace BaseObjectDetail;
    if (g_InstanceIDMap == nullptr)
        return;
    Mutex::AutoLock lock(GetObjectLock());
    RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr();
    SetRuntimeTypeRegistry(nullptr);
    KELVO_DELETE(registry, kMemBaseObject);
    KELVO_DELETE(g_InstanceIDMap, g_ObjectMapLabel);
    for (uint32_t i = 0; i < kTypeObjectSetCount; ++i)
        g_TypeObjectSets[i].~TypeObjectSet();
    KELVO_FREE(g_ObjectMapLabel, g_TypeObjectSets);
    g_TypeObjectSets = nullptr;
}

bool Object::IsObjectSystemInitialized()
{
    return BaseObjectDetail::g_InstanceIDMap != nullptr;
}

Mutex& Object::GetObjectLock()
{
    // Lock order: the persistent manager's locks first, this one last; nothing that holds
    // it may take one of theirs (see PathNamePersistentManager.h).
    // Built on first use in static storage and never destroyed: objects may be destroyed
    // by static destructors.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}

// ---------------------------------------------------------------------------------------
// Construction and the virtual operations

Object::Object(MemLabelId label, CreationMode)
    : m_InstanceID(0)
    , m_Header((static_cast<uint32_t>(label.identifier) & kMemLabelMask) | (kNoTypeIndex << kTypeIndexShift))
    , m_Listeners(nullptr)
{
    if (static_cast<uint32_t>(label.identifier) > kMemLabelMask)
        ErrorStringMsg("Memory label %d does not fit into the object header.", label.identifier);
}

Object::~Object()
{
    // Listeners of an object that was never unregistered are not told; their entries are
    // still given back.
    if (m_Listeners != nullptr)
    {
        ReleaseListenerList(m_Listeners);
        m_Listeners = nullptr;
    }
}

const RTTI& Object::GetTypeStatic()
{
    return GetEngineTypeRecords().classes[0];
}

const RTTI& Object::GetTypeDescriptor() const
{
    return GetTypeStatic();
}

void Object::SetHideFlags(uint32_t flags)
{
    m_Header = (m_Header & ~(kHideFlagsMask << kHideFlagsShift)) | ((flags & kHideFlagsMask) << kHideFlagsShift);
}

void Object::SetScriptingWrapper(ScriptingObjectPtr wrapper)
{
    if (!wrapper.IsNull())
    {
        m_ScriptingHandle.AcquireStrong(wrapper);
        return;
    }
    if (!m_ScriptingHandle.HasTarget())
        return;
    ScriptingObjectPtr managed = m_ScriptingHandle.Resolve();
    const ScriptingGCHandleBackend* backend = GetScriptingGCHandleBackend();
    if (!managed.IsNull() && backend != nullptr && backend->clearNativePointer != nullptr)
        backend->clearNativePointer(managed);
    m_ScriptingHandle.Release();
}

void Object::TransferWrite(BinaryWriteTransfer&)
{
}

void Object::TransferRead(BinaryReadTransfer&)
{
}

void Object::TransferRemapReferences(RemapReferencesTransfer&)
{
}

void Object::TransferTypeTree(TypeTreeTransfer&)
{
}

void Object::TransferSafeRead(TypeTreeReadTransfer&)
{
}

// ---------------------------------------------------------------------------------------
// Header

void Object::SetPersistentFlag(bool persistent)
{
    if (persistent)
        m_Header |= kPersistentBit;
    else
        m_Header &= ~kPersistentBit;
}

void Object::SetRuntimeTypeIndex(uint32_t index)
{
    const uint32_t stored = index < kNoTypeIndex ? index : kNoTypeIndex;
    m_Header = (m_Header & ~(kTypeIndexMask << kTypeIndexShift)) | (stored << kTypeIndexShift);
}

void Object::RefreshTypeIndex()
{
    SetRuntimeTypeIndex(GetTypeDescriptor().runtimeTypeIndex);
}

const RTTI& Object::GetType() const
{
    const uint32_t index = GetRuntimeTypeIndex();
    if (index != kNoTypeIndex)
    {
        if (const RTTI* type = RTTI::GetRuntimeTypeFromIndex(index))
            return *type;
    }
    return GetTypeDescriptor();
}

bool Object::IsDerivedFrom(const RTTI& type) const
{
    const uint32_t index = GetRuntimeTypeIndex();
    if (index == kNoTypeIndex)
        return GetTypeDescriptor().IsDerivedFrom(type);
    return static_cast<uint32_t>(index - type.runtimeTypeIndex) < static_cast<uint32_t>(type.descendantCount);
}

bool Object::IsSkippedByObjectQueries(const Object* object)
{
    return (object->GetHideFlags() & kHideFlagSkippedByObjectQueries) != 0;
}

// ---------------------------------------------------------------------------------------
// Ids and registration

int32_t Object::GetNewInstanceIDValue()
{
    const int64_t value = BaseObjectDetail::g_InstanceIDCounter.fetch_add(-2, std::memory_order_relaxed) - 2;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

Object* Object::AssignNewInstanceID(Object* object)
{
    Mutex::AutoLock lock(GetObjectLock());
    return AssignNewInstanceIDUnlocked(object);
}

Object* Object::AssignNewInstanceIDUnlocked(Object* object)
{
    using namespace BaseObjectDetail;
    // An object registered under an earlier id would leave that entry behind, pointing at
    // the object after its destruction.
    if (object->m_InstanceID != 0 && g_InstanceIDMap != nullptr)
    {
        InstanceIDMap::Bucket* old = g_InstanceIDMap->find(object->m_InstanceID);
        if (old != nullptr && old->value == object)
            g_InstanceIDMap->erase(old);
    }
    object->m_InstanceID = GetNewInstanceIDValue();
    SetTypeIndexAndRegister(object);
    return object;
}

void Object::RegisterInstanceID(Object* object)
{
    using namespace BaseObjectDetail;
    if (g_InstanceIDMap == nullptr)
    {
        ErrorString("Objects cannot be registered before the object system has started.");
        return;
    }
    if (object->m_InstanceID == 0)
    {
        ErrorStringMsg("An object of class %s was registered without an instance id.", object->GetTypeDescriptor().className);
        return;
    }
    g_InstanceIDMap->insert(object->m_InstanceID, object);
    const uint32_t index = object->GetRuntimeTypeIndex();
    if (IsTypeSetIndex(index))
        g_TypeObjectSets[index].insert(object, OpenAddressingNoValue());
    else
        ErrorStringMsg("Class %s has no runtime type index: its objects cannot be found by type. Register the class before creating objects.",
            object->GetTypeDescriptor().className);
}

void Object::RegisterInstanceIDLocked(Object* object)
{
    Mutex::AutoLock lock(GetObjectLock());
    RegisterInstanceID(object);
}

void Object::SetTypeIndexAndRegister(Object* object)
{
    object->RefreshTypeIndex();
    RegisterInstanceID(object);
}

bool Object::UnregisterInstanceID(Object* object)
{
    using namespace BaseObjectDetail;
    if (object->m_Listeners != nullptr)
    {
        object->NotifyListeners(kObjectEventWillDestroy);
        ReleaseListenerList(object->m_Listeners);
        object->m_Listeners = nullptr;
    }
    bool wasRegistered = false;
    if (g_InstanceIDMap != nullptr && object->m_InstanceID != 0)
    {
        // Only this object's own entry: an unregistered object must not remove another
        // object that holds the same id.
        InstanceIDMap::Bucket* entry = g_InstanceIDMap->find(object->m_InstanceID);
        if (entry != nullptr && entry->value == object)
        {
            g_InstanceIDMap->erase(entry);
            wasRegistered = true;
        }
    }
    const uint32_t index = object->GetRuntimeTypeIndex();
    if (IsTypeSetIndex(index))
        g_TypeObjectSets[index].erase(object);
    return wasRegistered;
}

// ---------------------------------------------------------------------------------------
// Production and destruction

Object* Object::CreateFromType(const RTTI* targetType, const RTTI* type, int32_t instanceID, MemLabelId label, CreationMode mode)
{
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* object = type->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        object->RefreshTypeIndex();
        if (mode == kCreationModeDefault)
            RegisterInstanceIDLocked(object);
        else if (mode == kCreationModeDefaultNoLock)
            RegisterInstanceID(object);
    }
    else if (mode == kCreationModeDefaultNoLock)
        AssignNewInstanceIDUnlocked(object);
    else
        AssignNewInstanceID(object);

    if (targetType != nullptr && !object->IsDerivedFrom(*targetType))
    {
        object->ResetToDefaults();
        DestroyAndFree(object);
        return nullptr;
    }
    return object;
}

void Object::DestroyObjectMemory(Object* object)
{
    const MemLabelId label = object->GetMemoryLabel();
    // The allocation starts at the complete object, which need not be where its Object
    // part is.
    void* memory = dynamic_cast<void*>(object);
    object->~Object();
    KELVO_FREE(label, memory);
}

void Object::DestroyAndFree(Object* object)
{
    if (object == nullptr)
        return;
    if (object->GetPersistentFlag())
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->MakeObjectUnpersistent(object->m_InstanceID, kMakeUnpersistentMarkDestroyed);
    }
    DestroyAndFreeRegistered(object);
}

void Object::DestroyAndFreeRegistered(Object* object)
{
    if (object == nullptr)
        return;
    {
        Mutex::AutoLock lock(GetObjectLock());
        UnregisterInstanceID(object);
    }
    // Out of the map and the type sets: no other thread reaches it any more, so it is
    // released and destroyed without the lock (objects its destructor destroys too).
    BaseObjectDetail::ReleaseUnregistered(*object);
    DestroyObjectMemory(object);
}

void Object::DestroyAndFreeUnlocked(Object* object)
{
    if (object == nullptr)
        return;
    UnregisterInstanceID(object);
    BaseObjectDetail::ReleaseUnregistered(*object);
    DestroyObjectMemory(object);
}

void Object::DestroyByInstanceID(int32_t instanceID, bool makeUnpersistent)
{
    if (makeUnpersistent)
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->MakeObjectUnpersistent(instanceID, kMakeUnpersistentForget);
    }
    Object* object = nullptr;
    {
        Mutex::AutoLock lock(GetObjectLock());
        object = IDToPointer(instanceID);
    }
    DestroyAndFreeRegistered(object);
}

void Object::ReleaseAfterUnregister(Object* object)
{
    BaseObjectDetail::ReleaseUnregistered(*object);
}

void Object::DeleteUnregistered(Object* object)
{
    if (object != nullptr)
        DestroyObjectMemory(object);
}

// ---------------------------------------------------------------------------------------
// Lookup

Object* Object::IDToPointer(int32_t instanceID)
{
    const InstanceIDMap* map = BaseObjectDetail::g_InstanceIDMap;
    if (instanceID == 0 || map == nullptr)
        return nullptr;
    const InstanceIDMap::Bucket* entry = map->find(instanceID);
    return entry != nullptr ? entry->value : nullptr;
}

Object* LoadObjectFromPersistentManager(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->LoadObject(instanceID) : nullptr;
}

Object* Object::FindLoadedObjectThreaded(int32_t instanceID, bool threaded)
{
    if (!threaded)
    {
        if (Object* object = IDToPointer(instanceID))
            return object;
        return LoadObjectFromPersistentManager(instanceID);
    }
    {
        Mutex::AutoLock lock(GetObjectLock());
        if (Object* object = IDToPointer(instanceID))
            return object;
    }
    if (instanceID == 0)
        return nullptr;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->FindReadButNotIntegrated(instanceID) : nullptr;
}

bool Object::IsInstanceIDLiveOrLoadable(int32_t instanceID)
{
    if (instanceID == 0)
        return false;
    if (IDToPointer(instanceID) != nullptr)
        return true;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsInstanceIDLoadable(instanceID);
}

void Object::ZeroLoadedInstanceIDs(int32_t* instanceIDs, size_t count)
{
    Mutex::AutoLock lock(GetObjectLock());
    for (size_t i = 0; i < count; ++i)
    {
        if (IDToPointer(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

void Object::FindObjectsOfType(const RTTI* type, dynamic_array<Object*>& out, bool sorted)
{
    using namespace BaseObjectDetail;
    RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr();
    if (type == nullptr || registry == nullptr)
        return;
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    registry->FindAllDerivedClasses(*type, types, false);
    const size_t first = out.size();
    {
        Mutex::AutoLock lock(GetObjectLock());
        for (const RTTI* t : types)
        {
            if (!IsTypeSetIndex(t->runtimeTypeIndex))
                continue;
            g_TypeObjectSets[t->runtimeTypeIndex].for_each([&](const TypeObjectSet::Bucket& b) { out.push_back(b.key); });
        }
    }
    if (sorted)
    {
        std::sort(out.begin() + first, out.end(),
            [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    }
}

void Object::FindInstanceIDsOfType(const RTTI* type, dynamic_array<int32_t>& out, bool sorted)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(type, objects, false);
    const size_t first = out.size();
    for (Object* o : objects)
        out.push_back(o->GetInstanceID());
    if (sorted)
        std::sort(out.begin() + first, out.end());
}

size_t Object::GetLoadedObjectCount()
{
    const InstanceIDMap* map = BaseObjectDetail::g_InstanceIDMap;
    return map != nullptr ? map->size() : 0;
}

// ---------------------------------------------------------------------------------------
// Listeners

void Object::AddListener(ObjectEventCallback callback, void* userData)
{
    EventListener* entry = BaseObjectDetail::AllocateListener();
    if (entry == nullptr)
        return;
    entry->userData = userData;
    entry->callback = callback;
    entry->referenceCount.store(1, std::memory_order_relaxed);
    entry->next = m_Listeners;
    m_Listeners = entry;
}

void Object::RemoveListener(ObjectEventCallback callback, void* userData)
{
    for (EventListener** link = &m_Listeners; *link != nullptr; link = &(*link)->next)
    {
        EventListener* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            BaseObjectDetail::ReleaseListener(entry);
            return;
        }
    }
}

bool Object::HasListener(ObjectEventCallback callback, void* userData) const
{
    for (const EventListener* entry = m_Listeners; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

void Object::NotifyListeners(int32_t eventKind)
{
    // The walk follows the entries as they were when the temporary references were taken:
    // a listener may unlink entries (itself or others) while it runs, and an unlinked entry
    // must still get its temporary reference back.
    dynamic_array<EventListener*> entries(kMemTempAlloc);
    for (EventListener* entry = m_Listeners; entry != nullptr; entry = entry->next)
    {
        entry->referenceCount.fetch_add(1, std::memory_order_acq_rel);
        entries.push_back(entry);
    }
    for (EventListener* entry : entries)
    {
        // A count of 1 means only our reference is left: the entry was removed meanwhile.
        if (entry->referenceCount.load(std::memory_order_acquire) > 1)
            entry->callback(entry->userData, this, eventKind);
        BaseObjectDetail::ReleaseListener(entry);
    }
}

void Object::ReleaseListenerList(EventListener* head)
{
    while (head != nullptr)
    {
        EventListener* next = head->next;
        BaseObjectDetail::ReleaseListener(head);
        head = next;
    }
}
