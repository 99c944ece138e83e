#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/New.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Threading/Mutex.h"
#include "serialize/Tests/PersistentManagerDouble.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace ObjectTestsDetail
{
// What happened to the test objects, in order.
std::vector<std::string> g_Events;

class ObjectTestsThing : public EditorExtension
{
    KELVO_DECLARE_OBJECT(ObjectTestsThing, EditorExtension)
public:
    ObjectTestsThing(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    void ReleaseMainThreadResources() override { g_Events.push_back("release " + std::to_string(GetInstanceID())); }
    void ResetToDefaults() override { g_Events.push_back("reset"); }

protected:
    ~ObjectTestsThing() override { g_Events.push_back("destroyed"); }
};

class ObjectTestsSubThing final : public ObjectTestsThing
{
    KELVO_DECLARE_OBJECT(ObjectTestsSubThing, ObjectTestsThing)
public:
    ObjectTestsSubThing(MemLabelId label, CreationMode mode) : ObjectTestsThing(label, mode) {}
};

// Derives from Object directly: not an EditorExtension.
class ObjectTestsOther : public Object
{
    KELVO_DECLARE_OBJECT(ObjectTestsOther, Object)
public:
    ObjectTestsOther(MemLabelId label, CreationMode mode) : Object(label, mode) {}
    void ResetToDefaults() override { g_Events.push_back("reset other"); }

protected:
    ~ObjectTestsOther() override { g_Events.push_back("destroyed other"); }
};

class ObjectTestsAbstract : public EditorExtension
{
    KELVO_DECLARE_OBJECT(ObjectTestsAbstract, EditorExtension)
public:
    ObjectTestsAbstract(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
};

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(ObjectTestsThing)
KELVO_IMPLEMENT_CLASS(ObjectTestsThing, 900101, "ObjectTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(ObjectTestsSubThing)
KELVO_IMPLEMENT_CLASS(ObjectTestsSubThing, 900102, "ObjectTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(ObjectTestsOther)
KELVO_IMPLEMENT_CLASS(ObjectTestsOther, 900103, "ObjectTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(ObjectTestsAbstract)
KELVO_IMPLEMENT_CLASS(ObjectTestsAbstract, 900104, "ObjectTests", true);

template<class T>
T* Make()
{
    return static_cast<T*>(Object::CreateFromType(&Object::GetTypeStatic(), &T::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
}

class ObjectTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        g_Events.clear();
    }
};

struct ListenerRecord
{
    std::vector<int32_t> kinds;
    Object* removeOnCall = nullptr; // the listener removes this entry of the object
    void* removeUserData = nullptr;
    int calls = 0;
};

void RecordingListener(void* userData, void* sender, int32_t kind)
{
    ListenerRecord* record = static_cast<ListenerRecord*>(userData);
    record->kinds.push_back(kind);
    ++record->calls;
    g_Events.push_back("listener " + std::to_string(kind));
    if (record->removeOnCall != nullptr)
        record->removeOnCall->RemoveListener(&RecordingListener, record->removeUserData);
}

bool InTypeSet(Object* object)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(&object->GetType(), found);
    return std::find(found.begin(), found.end(), object) != found.end();
}
}

using namespace ObjectTestsDetail;

TEST_F(ObjectTests, ObjectSystemStartsFromTheRegistrationList)
{
    ASSERT_TRUE(Object::IsObjectSystemInitialized());
    ASSERT_NE(nullptr, GetRuntimeTypeRegistryPtr());
    const RTTI* object = GetRuntimeTypeRegistry().FindTypeByPersistentClassId(0);
    ASSERT_EQ(&Object::GetTypeStatic(), object);
    EXPECT_STREQ("Object", object->className);
    EXPECT_STREQ("Core", object->module);
    EXPECT_TRUE(object->isAbstract);
    EXPECT_EQ(nullptr, object->factory);
}

// The first ids of a fresh process: checked in a child process that runs only this test.
TEST_F(ObjectTests, FirstRunTimeIdsAreMinus12ThenMinus14)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int32_t first = Object::GetNewInstanceIDValue();
            ObjectTestsThing* thing = Make<ObjectTestsThing>();
            const int32_t second = thing->GetInstanceID();
            Object::DestroyAndFree(thing);
            std::_Exit(first == -12 && second == -14 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ObjectTests, RunTimeIdsAreNegativeEvenAndStepByMinusTwo)
{
    const int32_t drawn = Object::GetNewInstanceIDValue();
    ObjectTestsThing* a = Make<ObjectTestsThing>();
    ObjectTestsThing* b = Make<ObjectTestsThing>();
    const int32_t next = Object::GetNewInstanceIDValue();
    EXPECT_EQ(drawn - 2, a->GetInstanceID());
    EXPECT_EQ(drawn - 4, b->GetInstanceID());
    EXPECT_EQ(drawn - 6, next);
    for (int32_t id : {drawn, a->GetInstanceID(), b->GetInstanceID(), next})
    {
        EXPECT_LT(id, 0);
        EXPECT_EQ(0, id % 2);
    }
    // A drawn id never reaches an object.
    EXPECT_EQ(nullptr, Object::IDToPointer(drawn));
    EXPECT_EQ(a, Object::IDToPointer(a->GetInstanceID()));
    Object::DestroyAndFree(a);
    Object::DestroyAndFree(b);
}

TEST_F(ObjectTests, HeaderHoldsLabelHideFlagsPersistenceAndTypeIndex)
{
    ObjectTestsSubThing* thing = static_cast<ObjectTestsSubThing*>(Object::CreateFromType(
        &Object::GetTypeStatic(), &ObjectTestsSubThing::GetTypeStatic(), 0, kMemRenderer, kCreationModeDefault));
    ASSERT_NE(nullptr, thing);
    const uint32_t header = thing->GetRawHeader();
    EXPECT_EQ(static_cast<uint32_t>(kMemRenderer.identifier), header & 0xFFFu);
    EXPECT_EQ(0u, header & 0x1000u);
    EXPECT_EQ(ObjectTestsSubThing::GetTypeStatic().runtimeTypeIndex, header >> 21);
    thing->SetHideFlags(0xFFu);
    EXPECT_EQ(0x7Fu, thing->GetHideFlags());
    EXPECT_EQ(0x7Fu << 13, thing->GetRawHeader() & (0x7Fu << 13));
    EXPECT_TRUE(Object::IsSkippedByObjectQueries(thing));
    thing->SetHideFlags(3);
    EXPECT_FALSE(Object::IsSkippedByObjectQueries(thing));
    thing->SetPersistentFlag(true);
    EXPECT_EQ(1u << 20, thing->GetRawHeader() & (1u << 20));
    thing->SetPersistentFlag(false);
    EXPECT_EQ(kMemRenderer, thing->GetMemoryLabel());
    EXPECT_TRUE(thing->GetType().isSealed);
    Object::DestroyAndFree(thing);
}

TEST_F(ObjectTests, InstanceIdSitsRightAfterTheVirtualTablePointer)
{
    EXPECT_EQ(8, Object::GetInstanceIDOffset());
    Object* objects[] = {Make<ObjectTestsThing>(), Make<ObjectTestsSubThing>(), Make<ObjectTestsOther>()};
    for (Object* o : objects)
    {
        ASSERT_NE(nullptr, o);
        const unsigned char* complete = static_cast<const unsigned char*>(dynamic_cast<const void*>(o));
        int32_t stored = 0;
        std::memcpy(&stored, complete + Object::GetInstanceIDOffset(), sizeof(stored));
        EXPECT_EQ(o->GetInstanceID(), stored);
        Object::DestroyAndFree(o);
    }
}

TEST_F(ObjectTests, DestroyAndFreeNotifiesReleasesAndUnregisters)
{
    ObjectTestsThing* thing = Make<ObjectTestsThing>();
    const int32_t id = thing->GetInstanceID();
    ListenerRecord first;
    ListenerRecord second;
    thing->AddListener(&RecordingListener, &first);
    thing->AddListener(&RecordingListener, &second);
    ASSERT_TRUE(InTypeSet(thing));
    const size_t live = Object::GetLoadedObjectCount();
    g_Events.clear();

    Object::DestroyAndFree(thing);

    // Listeners hear kind 2 once each, before the object's resources are released, then the
    // destructor runs.
    const std::vector<std::string> expected = {"listener 2", "listener 2", "release " + std::to_string(id), "destroyed"};
    EXPECT_EQ(expected, g_Events);
    EXPECT_EQ(std::vector<int32_t>{kObjectEventWillDestroy}, first.kinds);
    EXPECT_EQ(std::vector<int32_t>{kObjectEventWillDestroy}, second.kinds);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(live - 1, Object::GetLoadedObjectCount());
    dynamic_array<Object*> remaining(kMemTempAlloc);
    Object::FindObjectsOfType(&ObjectTestsThing::GetTypeStatic(), remaining);
    for (Object* o : remaining)
        EXPECT_NE(static_cast<Object*>(thing), o);
    Object::DestroyAndFree(nullptr);
}

TEST_F(ObjectTests, ListenerRemovingItselfOrAnotherDuringNotification)
{
    ObjectTestsThing* thing = Make<ObjectTestsThing>();
    ListenerRecord self;
    ListenerRecord other;
    ListenerRecord remover;
    // List order (head first): remover, self, other.
    thing->AddListener(&RecordingListener, &other);
    thing->AddListener(&RecordingListener, &self);
    thing->AddListener(&RecordingListener, &remover);
    self.removeOnCall = thing; // removes itself
    self.removeUserData = &self;
    remover.removeOnCall = thing; // removes "other" before it is reached
    remover.removeUserData = &other;

    thing->NotifyListeners(7);
    EXPECT_EQ(1, remover.calls);
    EXPECT_EQ(1, self.calls);
    EXPECT_EQ(0, other.calls);
    EXPECT_FALSE(thing->HasListener(&RecordingListener, &self));
    EXPECT_FALSE(thing->HasListener(&RecordingListener, &other));
    EXPECT_TRUE(thing->HasListener(&RecordingListener, &remover));

    remover.removeOnCall = nullptr;
    thing->NotifyListeners(9);
    EXPECT_EQ(2, remover.calls);
    EXPECT_EQ(1, self.calls);
    thing->RemoveListener(&RecordingListener, &remover);
    thing->RemoveListener(&RecordingListener, &remover); // absent: nothing
    EXPECT_FALSE(thing->HasListener(&RecordingListener, &remover));
    Object::DestroyAndFree(thing);
    EXPECT_EQ(2, remover.calls);
}

TEST_F(ObjectTests, CreateFromTypeFailures)
{
    const size_t live = Object::GetLoadedObjectCount();
    g_Events.clear();
    // The product is not of the target type: reset, destroyed, null, no trace.
    EXPECT_EQ(nullptr, Object::CreateFromType(&ObjectTestsThing::GetTypeStatic(), &ObjectTestsOther::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    EXPECT_EQ((std::vector<std::string>{"reset other", "destroyed other"}), g_Events);
    EXPECT_EQ(live, Object::GetLoadedObjectCount());
    dynamic_array<Object*> others(kMemTempAlloc);
    Object::FindObjectsOfType(&ObjectTestsOther::GetTypeStatic(), others);
    EXPECT_TRUE(others.empty());

    // No type, no factory, an abstract class, an engine class nobody built yet.
    EXPECT_EQ(nullptr, Object::CreateFromType(&Object::GetTypeStatic(), nullptr, 0, kMemBaseObject, kCreationModeDefault));
    EXPECT_EQ(nullptr, Object::CreateFromType(&Object::GetTypeStatic(), &Object::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    EXPECT_EQ(nullptr, Object::CreateFromType(&Object::GetTypeStatic(), &ObjectTestsAbstract::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    EXPECT_EQ(nullptr, Object::CreateFromType(&Object::GetTypeStatic(), &EditorExtension::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    // (Classes get built one by one: take the first concrete row that has no factory yet.)
    const RTTI* unbuilt = nullptr;
    for (int32_t i = 0; i < kEngineClassCount && unbuilt == nullptr; ++i)
    {
        const RTTI& row = GetEngineTypeRecords().classes[i];
        if (!row.isAbstract && row.factory == nullptr)
            unbuilt = &row;
    }
    ASSERT_NE(nullptr, unbuilt);
    EXPECT_EQ(nullptr, Object::CreateFromType(&Object::GetTypeStatic(), unbuilt, 0, kMemBaseObject, kCreationModeDefault));
    EXPECT_EQ(live, Object::GetLoadedObjectCount());
}

TEST_F(ObjectTests, CreateFromTypeWithGivenIdsAndModes)
{
    const RTTI* type = &ObjectTestsThing::GetTypeStatic();
    struct Case
    {
        CreationMode mode;
        int32_t id;
        bool registered;
    };
    const Case cases[] = {
        {kCreationModeDefault, 5000, true},
        {kCreationModeDefaultNoLock, 5002, true},
        {kCreationModeFromLoadingThread, 5004, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        Object* object;
        if (c.mode == kCreationModeDefaultNoLock)
        {
            Mutex::AutoLock lock(Object::GetObjectLock());
            object = Object::CreateFromType(&Object::GetTypeStatic(), type, c.id, kMemBaseObject, c.mode);
        }
        else
            object = Object::CreateFromType(&Object::GetTypeStatic(), type, c.id, kMemBaseObject, c.mode);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(c.id, object->GetInstanceID());
        EXPECT_EQ(type->runtimeTypeIndex, object->GetRuntimeTypeIndex());
        EXPECT_EQ(c.registered ? object : nullptr, Object::IDToPointer(c.id));
        if (!c.registered)
            Object::RegisterInstanceIDLocked(object); // the loader registers it later
        EXPECT_EQ(object, Object::IDToPointer(c.id));
        Object::DestroyAndFree(object);
        EXPECT_EQ(nullptr, Object::IDToPointer(c.id));
    }
}

TEST_F(ObjectTests, UnregisteredObjectDoesNotRemoveTheObjectHoldingItsId)
{
    ObjectTestsThing* owner = Make<ObjectTestsThing>();
    const int32_t id = owner->GetInstanceID();
    // A loader's object produced for the same id but never registered, then rejected.
    EXPECT_EQ(nullptr, Object::CreateFromType(&ObjectTestsThing::GetTypeStatic(), &ObjectTestsOther::GetTypeStatic(), id, kMemBaseObject, kCreationModeFromLoadingThread));
    EXPECT_EQ(owner, Object::IDToPointer(id));
    // Giving a registered object a new id removes its old entry.
    Object::AssignNewInstanceID(owner);
    EXPECT_NE(id, owner->GetInstanceID());
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(owner, Object::IDToPointer(owner->GetInstanceID()));
    Object::DestroyAndFree(owner);
}

TEST_F(ObjectTests, FindObjectsOfTypeCoversSubclassesAndSortsById)
{
    ObjectTestsThing* a = Make<ObjectTestsThing>();
    ObjectTestsSubThing* b = Make<ObjectTestsSubThing>();
    ObjectTestsThing* c = Make<ObjectTestsThing>();
    ObjectTestsOther* other = Make<ObjectTestsOther>();
    Object* loaded = Object::CreateFromType(&Object::GetTypeStatic(), &ObjectTestsSubThing::GetTypeStatic(), 7000, kMemBaseObject, kCreationModeDefault);
    ASSERT_NE(nullptr, loaded);

    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(&ObjectTestsThing::GetTypeStatic(), found, true);
    const std::vector<Object*> expected = {c, b, a, loaded}; // -..., ascending, then positive
    EXPECT_EQ(expected, std::vector<Object*>(found.begin(), found.end()));

    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&ObjectTestsThing::GetTypeStatic(), ids, true);
    const std::vector<int32_t> expectedIDs = {c->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID(), 7000};
    EXPECT_EQ(expectedIDs, std::vector<int32_t>(ids.begin(), ids.end()));

    found.clear();
    Object::FindObjectsOfType(&ObjectTestsSubThing::GetTypeStatic(), found, true);
    EXPECT_EQ((std::vector<Object*>{b, loaded}), std::vector<Object*>(found.begin(), found.end()));

    found.clear();
    Object::FindObjectsOfType(nullptr, found, true);
    EXPECT_TRUE(found.empty());

    // Object's range holds every class: all five are found.
    found.clear();
    Object::FindObjectsOfType(&Object::GetTypeStatic(), found, true);
    for (Object* o : {static_cast<Object*>(a), static_cast<Object*>(b), static_cast<Object*>(c), static_cast<Object*>(other), loaded})
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), o));
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](Object* x, Object* y) { return x->GetInstanceID() < y->GetInstanceID(); }));

    for (Object* o : {static_cast<Object*>(a), static_cast<Object*>(b), static_cast<Object*>(c), static_cast<Object*>(other), loaded})
        Object::DestroyAndFree(o);
}

TEST_F(ObjectTests, IsATestAndCheckedCasts)
{
    ObjectTestsSubThing* sub = Make<ObjectTestsSubThing>();
    ObjectTestsOther* other = Make<ObjectTestsOther>();
    EXPECT_TRUE(sub->Is<ObjectTestsThing>());
    EXPECT_TRUE(sub->Is<EditorExtension>());
    EXPECT_TRUE(sub->Is<Object>());
    EXPECT_FALSE(other->Is<EditorExtension>());
    EXPECT_EQ(sub, dynamic_kelvo_cast<ObjectTestsThing>(static_cast<Object*>(sub)));
    EXPECT_EQ(nullptr, dynamic_kelvo_cast<ObjectTestsThing>(static_cast<Object*>(other)));
    EXPECT_STREQ("ObjectTestsSubThing", sub->GetClassName());
    Object::DestroyAndFree(sub);
    Object::DestroyAndFree(other);
}

TEST_F(ObjectTests, DereferenceAndThePersistentManager)
{
    PersistentManagerDouble manager;
    manager.AddFileObject(2, &ObjectTestsThing::GetTypeStatic(), 1, 1000);
    manager.AddFileObject(4, &ObjectTestsAbstract::GetTypeStatic(), 1, 1001);

    // 0 and unknown negative ids: null without asking the manager.
    EXPECT_EQ(nullptr, PPtr<Object>::Deref(0));
    EXPECT_EQ(nullptr, PPtr<Object>::Deref(-99998));
    EXPECT_TRUE(manager.GetLoadRequests().empty());

    // A positive id not in memory is loaded by the manager, once.
    PPtr<ObjectTestsThing> ref(2);
    ObjectTestsThing* loaded = ref;
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(2, loaded->GetInstanceID());
    EXPECT_TRUE(loaded->GetPersistentFlag());
    EXPECT_EQ(loaded, ref.Get());
    EXPECT_EQ(std::vector<int32_t>{2}, manager.GetLoadRequests());
    // A reference of another class reads as null.
    PPtr<ObjectTestsOther> wrongClass(2);
    EXPECT_EQ(nullptr, wrongClass.Get());

    EXPECT_TRUE(Object::IsInstanceIDLiveOrLoadable(2));
    EXPECT_FALSE(Object::IsInstanceIDLiveOrLoadable(4)); // abstract stored class
    EXPECT_FALSE(Object::IsInstanceIDLiveOrLoadable(6));
    EXPECT_FALSE(Object::IsInstanceIDLiveOrLoadable(0));

    int32_t ids[] = {2, 6, 0, loaded->GetInstanceID()};
    Object::ZeroLoadedInstanceIDs(ids, 4);
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(6, ids[1]);
    EXPECT_EQ(0, ids[3]);

    // Destroying a persistent object makes it unpersistent first, marked destroyed.
    Object::DestroyAndFree(loaded);
    ASSERT_EQ(1u, manager.GetUnpersistentCalls().size());
    EXPECT_EQ(2, manager.GetUnpersistentCalls()[0].instanceID);
    EXPECT_EQ(kMakeUnpersistentMarkDestroyed, manager.GetUnpersistentCalls()[0].mode);
    EXPECT_EQ(std::vector<int64_t>{1000}, manager.GetDestroyedPathIDs());
    EXPECT_EQ(nullptr, Object::IDToPointer(2));

    // By id, asked to make unpersistent: only forgotten, then the live object is destroyed.
    manager.AddFileObject(8, &ObjectTestsThing::GetTypeStatic(), 1, 1002);
    ASSERT_NE(nullptr, PPtr<Object>::Deref(8));
    Object::DestroyByInstanceID(8, true);
    EXPECT_EQ(nullptr, Object::IDToPointer(8));
    ASSERT_EQ(2u, manager.GetUnpersistentCalls().size());
    EXPECT_EQ(kMakeUnpersistentForget, manager.GetUnpersistentCalls()[1].mode);
    Object::DestroyByInstanceID(8, false); // gone: nothing
}

TEST_F(ObjectTests, ThreadedLookupNeverLoads)
{
    PersistentManagerDouble manager;
    manager.AddFileObject(10, &ObjectTestsThing::GetTypeStatic(), 1, 2000);
    ObjectTestsThing* pending = Make<ObjectTestsThing>();
    const int32_t pendingID = pending->GetInstanceID();
    manager.AddReadButNotIntegrated(12, pending);

    EXPECT_EQ(nullptr, Object::FindLoadedObjectThreaded(10, true));
    EXPECT_TRUE(manager.GetLoadRequests().empty());
    EXPECT_EQ(pending, Object::FindLoadedObjectThreaded(12, true));
    EXPECT_EQ(pending, Object::FindLoadedObjectThreaded(pendingID, true));
    // Not threaded: the dereference, which loads.
    Object* loaded = Object::FindLoadedObjectThreaded(10, false);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(std::vector<int32_t>{10}, manager.GetLoadRequests());
    Object::DestroyAndFree(loaded);
    Object::DestroyAndFree(pending);
}

TEST_F(ObjectTests, ScriptExecutionRestrictionsAreSavedAndRestored)
{
    const uint32_t before = GetScriptExecutionRestrictions();
    const uint32_t previous = SetScriptExecutionRestrictions(before | kScriptRestrictionNoMessages);
    EXPECT_EQ(before, previous);
    EXPECT_EQ(before | kScriptRestrictionNoMessages, GetScriptExecutionRestrictions());
    const uint32_t inner = SetScriptExecutionRestrictions(GetScriptExecutionRestrictions() | kScriptRestrictionNoImmediateDestroy);
    SetScriptExecutionRestrictions(inner);
    EXPECT_EQ(before | kScriptRestrictionNoMessages, GetScriptExecutionRestrictions());
    SetScriptExecutionRestrictions(previous);
    EXPECT_EQ(before, GetScriptExecutionRestrictions());
    EXPECT_TRUE(IsWorldPlaying());
}

namespace ObjectTestsDetail
{
// A script runtime stand-in: handles are indexes into a table of managed wrappers.
class FakeManaged : public System::Object
{
    KELVO_CLASS(FakeManaged, System::Object)
public:
    ::Object* nativePointer = nullptr;
};
ScriptingObjectPtr g_Managed[4];
std::vector<std::string> g_ScriptCalls;

FakeManaged& Managed(int index)
{
    if (g_Managed[index].IsNull())
        g_Managed[index] = managed::New<FakeManaged>();
    return *static_cast<FakeManaged*>(g_Managed[index].Get());
}

int32_t FakeAcquire(const ScriptingObjectPtr& object, int32_t weakness)
{
    g_ScriptCalls.push_back("acquire " + std::to_string(weakness));
    for (int32_t i = 0; i < 4; ++i)
    {
        if (g_Managed[i].GetObject() == object.GetObject())
            return i;
    }
    return -1;
}
void FakeRelease(int32_t handle) { g_ScriptCalls.push_back("release " + std::to_string(handle)); }
ScriptingObjectPtr FakeGetTarget(int32_t handle) { return g_Managed[handle]; }
void FakeClear(const ScriptingObjectPtr& wrapper)
{
    static_cast<FakeManaged*>(wrapper.Get())->nativePointer = nullptr;
    g_ScriptCalls.push_back("clear");
}
const ScriptingGCHandleBackend kFakeBackend = {&FakeAcquire, &FakeRelease, &FakeGetTarget, &FakeClear};
}
KELVO_REFLECT_IN(ObjectTestsDetail::FakeManaged, "BaseClassesTests.dll") {}

TEST_F(ObjectTests, UnregistrationDetachesTheManagedWrapper)
{
    const ScriptingGCHandleBackend* previous = SetScriptingGCHandleBackend(&kFakeBackend);
    // The scripting manager's slot decides whether unregistration detaches wrappers; any
    // object stands in for the manager here.
    Object* previousScriptingManager = GetManagerFromContext(kManagerScriptingManager);
    ObjectTestsOther* scriptingManager = Make<ObjectTestsOther>();
    StoreManagerInContext(kManagerScriptingManager, scriptingManager);
    g_ScriptCalls.clear();
    ObjectTestsThing* thing = Make<ObjectTestsThing>();
    EXPECT_EQ(-1, thing->GetScriptingHandle().GetHandle());
    Managed(2).nativePointer = thing;
    thing->SetScriptingWrapper(g_Managed[2]);
    EXPECT_EQ(2, thing->GetScriptingHandle().GetHandle());
    EXPECT_EQ(kGCHandleStrong, thing->GetScriptingHandle().GetWeakness());

    Object::DestroyAndFree(thing);
    EXPECT_EQ(nullptr, Managed(2).nativePointer);
    EXPECT_EQ((std::vector<std::string>{"acquire 2", "clear", "release 2"}), g_ScriptCalls);

    // Without a scripting manager the wrapper is left alone at unregistration.
    StoreManagerInContext(kManagerScriptingManager, nullptr);
    g_ScriptCalls.clear();
    ObjectTestsThing* second = Make<ObjectTestsThing>();
    Managed(1).nativePointer = second;
    second->SetScriptingWrapper(g_Managed[1]);
    {
        Mutex::AutoLock lock(Object::GetObjectLock());
        Object::UnregisterInstanceID(second);
    }
    EXPECT_EQ(second, Managed(1).nativePointer);
    second->SetScriptingWrapper(nullptr);
    EXPECT_EQ(nullptr, Managed(1).nativePointer);
    EXPECT_EQ(-1, second->GetScriptingHandle().GetHandle());
    Object::DeleteUnregistered(second);
    Object::DestroyAndFree(scriptingManager);
    StoreManagerInContext(kManagerScriptingManager, previousScriptingManager);
    SetScriptingGCHandleBackend(previous);
}

// ---------------------------------------------------------------------------------------
// The open-addressing table behind the instance-id map.

TEST(InstanceIDMap, EmptyTableAllocatesNothingAndGrowsTo64)
{
    InstanceIDMap map(kMemHashMap);
    EXPECT_EQ(0u, map.bucket_count());
    EXPECT_EQ(nullptr, map.find(-12));
    EXPECT_FALSE(map.erase(-12));
    map.insert(-12, nullptr);
    EXPECT_EQ(64u, map.bucket_count());
    EXPECT_EQ(42u - 1u, map.free_budget());
    // An id already present keeps its first entry.
    Object* marker = reinterpret_cast<Object*>(uintptr_t(16));
    EXPECT_FALSE(map.insert(-12, marker).second);
    EXPECT_EQ(nullptr, map.find(-12)->value);
}

TEST(InstanceIDMap, RebuildsAtTheSameSizeWhenCloggedAndDoublesWhenFull)
{
    struct Case
    {
        int erased; // of the 42 entries that exhaust the budget of 64 buckets
        uint32_t bucketsAfterNextInsert;
    };
    // floor(2*64/3) = 42. Clogged: twice the live count below 42 -> same size.
    const Case cases[] = {{42, 64}, {40, 64}, {22, 64}, {21, 128}, {0, 128}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.erased);
        InstanceIDMap map(kMemHashMap);
        for (int32_t i = 0; i < 42; ++i)
            map.insert(-12 - 2 * i, reinterpret_cast<Object*>(uintptr_t(16 * (i + 1))));
        ASSERT_EQ(64u, map.bucket_count());
        ASSERT_EQ(0u, map.free_budget());
        for (int32_t i = 0; i < c.erased; ++i)
            ASSERT_TRUE(map.erase(-12 - 2 * i));
        map.insert(5000, nullptr);
        EXPECT_EQ(c.bucketsAfterNextInsert, map.bucket_count());
        EXPECT_EQ(static_cast<size_t>(42 - c.erased + 1), map.size());
        EXPECT_EQ((c.bucketsAfterNextInsert * 2) / 3 - map.size(), map.free_budget());
        // Every live entry survives the rebuild.
        for (int32_t i = c.erased; i < 42; ++i)
        {
            const InstanceIDMap::Bucket* b = map.find(-12 - 2 * i);
            ASSERT_NE(nullptr, b);
            EXPECT_EQ(reinterpret_cast<Object*>(uintptr_t(16 * (i + 1))), b->value);
        }
        for (int32_t i = 0; i < c.erased; ++i)
            EXPECT_EQ(nullptr, map.find(-12 - 2 * i));
        EXPECT_NE(nullptr, map.find(5000));
    }
}

TEST(InstanceIDMap, AgreesWithAReferenceMapUnderRandomChurn)
{
    InstanceIDMap map(kMemHashMap);
    std::vector<int32_t> present;
    uint32_t state = 12345;
    auto next = [&state] { state = state * 1664525u + 1013904223u; return state; };
    for (int step = 0; step < 20000; ++step)
    {
        const int32_t id = -static_cast<int32_t>(next() % 3000) * 2;
        const bool isPresent = std::find(present.begin(), present.end(), id) != present.end();
        if (next() % 3 == 0)
        {
            EXPECT_EQ(isPresent, map.erase(id));
            if (isPresent)
                present.erase(std::find(present.begin(), present.end(), id));
        }
        else
        {
            EXPECT_EQ(!isPresent, map.insert(id, nullptr).second);
            if (!isPresent)
                present.push_back(id);
        }
    }
    EXPECT_EQ(present.size(), map.size());
    for (int32_t id : present)
        EXPECT_NE(nullptr, map.find(id));
}

TEST(InstanceIDMap, HashesMatchReferenceValues)
{
    // Computed independently (Python) from the published definitions.
    struct Case
    {
        uint32_t key;
        uint32_t hash;
    };
    const Case cases[] = {{0u, 0x6B4ED927u}, {1u, 0xB48681B6u}, {2u, 0xE267B84Cu}, {0xFFFFFFF4u, 0x8A5E3B9Bu}, {12345678u, 0xCED8DB1Du}};
    for (const Case& c : cases)
        EXPECT_EQ(c.hash, JenkinsIntegerHash(c.key)) << c.key;
    EXPECT_EQ(0xC4167764u, FNV1aHash("GameObject"));
    EXPECT_EQ(0x811C9DC5u, FNV1aHash(""));
}
