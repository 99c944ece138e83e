#pragma once
// Object: the root of every engine object that can be named by an instance id, saved,
// loaded, found by type and reached from scripts.
//
// Instance ids: objects created at run time get negative even ids from one global counter
// (-12, -14, ...); objects loaded from files get positive ids from the persistent manager.
// The process-wide instance-id map leads from an id to its live object; 1024 per-type sets
// (indexed by runtime type index) lead from a class to its live objects. The recursive
// object lock guards both for every registration, unregistration and destruction.
//
// Life of an object: allocated under a memory label and constructed (id 0, type index
// 0x7FF) -> id assigned and registered -> ResetToDefaults -> OnAfterLoad -> in use ->
// unregistered (listeners told with kind 2, resources released, id 0, wrapper detached) ->
// destructor run and memory freed with the same label. Objects are produced through their
// type's factory (Object::CreateFromType) or by hand in that order, and destroyed only
// through Object::DestroyAndFree and its variants (the destructor is not public).
//
// Declaring a class: see ObjectDefines.h (KELVO_DECLARE_OBJECT and the IMPLEMENT macros).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h" // wrapper handle; names the managed type without the runtime
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/PlayMode.h" // IsWorldPlaying: true in the player at all times
#include "Runtime/Utilities/dynamic_array.h"

class BinaryWriteTransfer;
class BinaryReadTransfer;
class RemapReferencesTransfer;
class TypeTreeTransfer;
class TypeTreeReadTransfer;
class Mutex;

class NonCopyable
{
protected:
    NonCopyable() = default;
    ~NonCopyable() = default;
public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

// The load mode handed to Object::OnAfterLoad.
enum AfterLoadMode : int32_t
{
    kAfterLoadInactiveComponent = 0, // component attached to an inactive game object
    kAfterLoadFromFile = 3,
    kAfterLoadCreatedByCode = 4, // also after cloning
    kAfterLoadActivated = 8, // activated with its game object
};

// Hide-flags value that makes scene-object collection and the script-level find-all
// query skip an object.
constexpr uint32_t kHideFlagSkippedByObjectQueries = 4;

// Listener event kinds sent by the object system itself (other senders own other kinds:
// renderers 0 and 1, the animator 3).
constexpr int32_t kObjectEventWillDestroy = 2;

// (user data, sending object, event kind).
typedef void (*ObjectEventCallback)(void* userData, void* sender, int32_t eventKind);

// One entry of an object's listener list, from the "EventManager" pool of 32-byte blocks.
struct EventListener
{
    void* userData;
    EventListener* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> referenceCount;
};

// Script execution restriction flags.
enum ScriptExecutionRestriction : uint32_t
{
    kScriptRestrictionNone = 0,
    kScriptRestrictionNoImmediateDestroy = 1, // physics, animation-event and similar callbacks run
    kScriptRestrictionNoMessages = 4, // Awake, CheckConsistency and OnValidate run
};
// The global restriction word (0 at start). Callers or a flag into the current word and
// restore the returned word afterwards. Main thread.
uint32_t GetScriptExecutionRestrictions();
uint32_t SetScriptExecutionRestrictions(uint32_t flags);

// Declares what every Object class has: Super, its type record, its factory, the five
// transfer kinds and its field transfer (a template the class defines in its .cpp, running
// Super::Transfer first). Leaves the access at public. Implement with the macros of
// ObjectDefines.h.
#define KELVO_DECLARE_OBJECT(ClassName, BaseName)                                       \
public:                                                                                \
    typedef BaseName Super;                                                            \
    static const RTTI& GetTypeStatic();                                                \
    const RTTI& GetTypeDescriptor() const override;                                    \
    static Object* Produce(MemLabelId label, CreationMode mode);                       \
    void TransferWrite(BinaryWriteTransfer& transfer) override;                        \
    void TransferRead(BinaryReadTransfer& transfer) override;                          \
    void TransferRemapReferences(RemapReferencesTransfer& transfer) override;          \
    void TransferTypeTree(TypeTreeTransfer& transfer) override;                        \
    void TransferSafeRead(TypeTreeReadTransfer& transfer) override;                    \
    template<class TransferFunction>                                                   \
    void Transfer(TransferFunction& transfer);

class Object : public NonCopyable
{
public:
    // Header word layout.
    static constexpr uint32_t kMemLabelBits = 12;
    static constexpr uint32_t kMemLabelMask = (1u << kMemLabelBits) - 1;
    static constexpr uint32_t kHideFlagsShift = 13;
    static constexpr uint32_t kHideFlagsMask = 0x7Fu;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr uint32_t kTypeIndexShift = 21;
    static constexpr uint32_t kTypeIndexMask = 0x7FFu;
    // Header type index of an object that has not been given its class's index yet.
    static constexpr uint32_t kNoTypeIndex = 0x7FFu;

    Object(MemLabelId label, CreationMode mode);

    // Virtual operations, in this order; every subclass keeps it and appends its own.
protected:
    virtual ~Object();
public:
    // Called when a destroyed object has left the instance-id map, outside the object lock,
    // just before its id is cleared.
    virtual void ReleaseMainThreadResources() {}
    // After creation by code (mode 4 from most creators) and after loading.
    virtual void OnAfterLoad(AfterLoadMode mode) {}
    // The part of finishing a load that runs on the loading thread.
    virtual void OnAfterLoadThreaded() {}
    // Repairs references after load.
    virtual void CheckConsistency() {}
    // Sets serialized fields to defaults right after creation.
    virtual void ResetToDefaults() {}
    virtual void ResetFromContext() {}
    virtual bool IsScriptBacked() const { return false; }
    // The class's type record; every class returns its own.
    virtual const RTTI& GetTypeDescriptor() const;
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    virtual bool HasClassFlag12() const { return false; }
    // Stores the low 7 bits of flags as the hide flags.
    virtual void SetHideFlags(uint32_t flags);
    // Extra bytes held beyond the object itself.
    virtual int64_t ReportMemoryUse() const { return 0; }
    // Non-null: takes a strong handle on the wrapper. Null: clears the managed wrapper's
    // pointer to this object and releases the handle (nothing when there is none).
    virtual void SetScriptingWrapper(ScriptingObjectPtr wrapper);
    virtual bool HasScriptData() const { return false; }
    // The five transfer kinds. Object has no serialized fields.
    virtual void TransferWrite(BinaryWriteTransfer& transfer);
    virtual void TransferRead(BinaryReadTransfer& transfer);
    virtual void TransferRemapReferences(RemapReferencesTransfer& transfer);
    virtual void TransferTypeTree(TypeTreeTransfer& transfer);
    virtual void TransferSafeRead(TypeTreeReadTransfer& transfer);

    // The field transfer of Object: nothing. A class's field transfer runs its base's first.
    template<class TransferFunction>
    void Transfer(TransferFunction&) {}

    static const RTTI& GetTypeStatic();
    // Object is abstract: no instance can be produced.
    static Object* Produce(MemLabelId label, CreationMode mode) { return nullptr; }

    // Header and id.
    int32_t GetInstanceID() const { return m_InstanceID; }
    MemLabelId GetMemoryLabel() const { return MemLabelId{static_cast<int32_t>(m_Header & kMemLabelMask)}; }
    uint32_t GetHideFlags() const { return (m_Header >> kHideFlagsShift) & kHideFlagsMask; }
    bool GetPersistentFlag() const { return (m_Header & kPersistentBit) != 0; }
    void SetPersistentFlag(bool persistent);
    // The runtime type index cached in the header (kNoTypeIndex until registered).
    uint32_t GetRuntimeTypeIndex() const { return m_Header >> kTypeIndexShift; }
    // Stores the type index of GetTypeDescriptor's record in the header.
    void RefreshTypeIndex();
    // The object's class: the record at its cached index, else GetTypeDescriptor's.
    const RTTI& GetType() const;
    bool IsDerivedFrom(const RTTI& type) const;
    template<class T>
    bool Is() const { return IsDerivedFrom(T::GetTypeStatic()); }
    const char* GetClassName() const { return GetType().className; }
    uint32_t GetRawHeader() const { return m_Header; }
    const ScriptingGCHandle& GetScriptingHandle() const { return m_ScriptingHandle; }

    // Byte position of the instance id inside every native object (right after the
    // virtual-table pointer); the script layer reads ids straight from there.
    static int32_t GetInstanceIDOffset() { return 8; }

    // Ids and registration.
    // Draws a new run-time id (never reused; shared with other users of the counter).
    static int32_t GetNewInstanceIDValue();
    // Under the object lock: a new id, the class's type index and registration.
    static Object* AssignNewInstanceID(Object* object);
    static Object* AssignNewInstanceIDUnlocked(Object* object);
    // Enters (id, object) in the map and the object in its type set; the caller holds the
    // object lock. An id or pointer already present is left as it is.
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDLocked(Object* object);
    static void SetTypeIndexAndRegister(Object* object);
    // Listeners told (kind 2) and released, id and object removed from the map and type
    // set. The caller holds the lock; the destruction functions then release it before
    // ReleaseMainThreadResources, id 0 and the wrapper's detaching. True when the map held
    // this object under its id (false for an object unregistered already).
    static bool UnregisterInstanceID(Object* object);
    // Stores an id without registering (loaders register later).
    void SetInstanceIDUnregistered(int32_t instanceID) { m_InstanceID = instanceID; }
    static bool IsSkippedByObjectQueries(const Object* object);

    // Production and destruction.
    // Produces an object of `type` (null when type, its factory or the product is null, or
    // when the product is not of targetType: that product is reset and destroyed first).
    // instanceID 0 draws a new id; mode 1 with a given id leaves the object unregistered.
    static Object* CreateFromType(const RTTI* targetType, const RTTI* type, int32_t instanceID, MemLabelId label, CreationMode mode);
    // Full destruction; null does nothing. A persistent object is first made unpersistent
    // in the persistent manager (mode 1, recorded as destroyed in its file).
    static void DestroyAndFree(Object* object);
    static void DestroyAndFreeRegistered(Object* object);
    // The caller holds the object lock.
    static void DestroyAndFreeUnlocked(Object* object);
    // Makes the id unpersistent (mode 0) when asked, then destroys its live object, if any.
    static void DestroyByInstanceID(int32_t instanceID, bool makeUnpersistent);
    // For objects that never got an id, and objects that UnregisterInstanceID and
    // ReleaseAfterUnregister have taken out already: destructor and free only.
    static void DeleteUnregistered(Object* object);
    // The second half of unregistering, outside the object lock: main-thread resources
    // released, id cleared, script wrapper detached. Main thread.
    static void ReleaseAfterUnregister(Object* object);

    // Lookup.
    // The live object of an id from the map, read without the lock (main thread); null for 0.
    static Object* IDToPointer(int32_t instanceID);
    // Not threaded: the PPtr dereference. Threaded: map lookup under the lock, then the
    // objects the loader has read but not integrated; never starts a load.
    static Object* FindLoadedObjectThreaded(int32_t instanceID, bool threaded);
    static bool IsInstanceIDLiveOrLoadable(int32_t instanceID);
    // Sets to 0 every id of the array that has a live object.
    static void ZeroLoadedInstanceIDs(int32_t* instanceIDs, size_t count);
    // Appends every live registered object of the type or a subclass; sorted: by instance
    // id ascending. A null type appends nothing.
    static void FindObjectsOfType(const RTTI* type, dynamic_array<Object*>& out, bool sorted = false);
    static void FindInstanceIDsOfType(const RTTI* type, dynamic_array<int32_t>& out, bool sorted = false);
    // Number of objects in the instance-id map (diagnostics and tests).
    static size_t GetLoadedObjectCount();

    // Listeners (main thread).
    void AddListener(ObjectEventCallback callback, void* userData);
    void RemoveListener(ObjectEventCallback callback, void* userData);
    bool HasListener(ObjectEventCallback callback, void* userData) const;
    void NotifyListeners(int32_t eventKind);

    // The object lock (recursive): guards the map and the type sets. Taken after the
    // persistent manager's locks, never before them.
    static Mutex& GetObjectLock();

    // Object-system start-up and shut-down (run by its start-up registration record).
    static void InitializeObjectSystem();
    static void CleanupObjectSystem();
    static bool IsObjectSystemInitialized();

protected:
    // For subclasses whose wrapper handle is not the base's strong one (weak script wrappers).
    ScriptingGCHandle& GetMutableScriptingHandle() { return m_ScriptingHandle; }

private:
    void SetRuntimeTypeIndex(uint32_t index);
    static void DestroyObjectMemory(Object* object);
    static void ReleaseListenerList(EventListener* head);

    int32_t m_InstanceID;
    uint32_t m_Header;
    EventListener* m_Listeners;
    ScriptingGCHandle m_ScriptingHandle;
};

// The object of id, loaded by the persistent manager when it is not live; null for ids of
// 0 or less and when nothing can be loaded.
Object* LoadObjectFromPersistentManager(int32_t instanceID);

// Checked downcast by the registry's is-a test: null when the object is not of class T.
template<class T>
T* dynamic_kelvo_cast(Object* object)
{
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}
template<class T>
const T* dynamic_kelvo_cast(const Object* object)
{
    return object != nullptr && object->Is<T>() ? static_cast<const T*>(object) : nullptr;
}
