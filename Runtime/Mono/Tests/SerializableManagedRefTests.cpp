#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/New.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializableManagedRef.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/AfterLoadQueue.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/ManagedFieldConverter.h"
#include "serialize/MemoryCacheStream.h"
#include "serialize/NameConversionRegistry.h"
#include "serialize/PathNamePersistentManager.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTree.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

using managed::Ref;

namespace ManagedRefTests
{
// The loading context the last Carrier's Awake saw.
SerializationLoadingContext g_AwakeContext;

class CarrierInner : public System::Object
{
    KELVO_CLASS(CarrierInner, System::Object)
public:
    int32_t x = 0;
};

// A script component with fields of several kinds; "fresh" keeps its constructor value when
// stored data lacks it.
class Carrier : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(Carrier, ScriptAssetTests::CoreMonoBehaviour)
public:
    int32_t a = 0;
    Ref<System::String> s;
    Ref<managed::Array<int32_t>> values;
    Ref<CarrierInner> inner;
    Ref<Carrier> target;
    int32_t fresh = 42;
    void Awake() { g_AwakeContext = GetSerializationLoadingContext(); }
};

// A constructor that throws.
class Failing : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(Failing, ScriptAssetTests::CoreMonoBehaviour)
public:
    void Ctor() { managed::Raise<System::InvalidOperationException>(managed::Str("constructor failed")); }
};

// A class no script asset names.
class Loner : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(Loner, ScriptAssetTests::CoreMonoBehaviour)
};

class Settings : public ScriptAssetTests::CoreScriptableObject
{
    KELVO_CLASS(Settings, ScriptAssetTests::CoreScriptableObject)
};
}

KELVO_REFLECT_AS_IN(ManagedRefTests::CarrierInner, "RefTests", "CarrierInner", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(x);
    c.Serializable();
}
KELVO_REFLECT_AS_IN(ManagedRefTests::Carrier, "RefTests", "Carrier", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(a);
    KELVO_FIELD(s);
    KELVO_FIELD(values);
    KELVO_FIELD(inner);
    KELVO_FIELD(target);
    KELVO_FIELD(fresh);
    KELVO_METHOD(Awake);
}
KELVO_REFLECT_AS_IN(ManagedRefTests::Failing, "", "Failing", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ManagedRefTests::Loner, "", "Loner", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(ManagedRefTests::Settings, "RefTests", "Settings", ScriptAssetTests::kScriptImage) {}

namespace ManagedRefTests
{
typedef std::vector<std::string> Lines;

// The base's own rules over the owner's scripting wrapper: the test double of a reference
// whose subclass keeps the base's checks.
class WrapperRef final : public SerializableManagedRef
{
public:
    bool IsManagedInstanceMissing(const Object& owner) const override { return GetManagedInstance(owner).IsNull(); }
    bool HasManagedInstance(const Object& owner) const override { return !GetManagedInstance(owner).IsNull(); }
    ScriptingObjectPtr GetManagedInstance(const Object& owner) const override { return Scripting::ResolveHandle(owner.GetScriptingHandle()); }
    void DetachManagedInstance(Object& owner) override { owner.SetScriptingWrapper(ScriptingObjectPtr()); }
    core::string GetNotInstantiableMessage() const override { return core::string("not instantiable", kMemString); }
    void OnScriptUnchanged(Object&) override { ++unchanged; }
    int unchanged = 0;
};

class SerializableManagedRefTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
        world = std::make_unique<KelvoTesting::GameObjectWorld>([](MessageHandler& handler) { MonoBehaviour::RegisterMessageHandlers(handler); });
    }
    void TearDown() override
    {
        for (Object* object : made)
            Object::DestroyAndFree(object);
        made.clear();
        world.reset();
        ScriptAssetFixture::TearDown();
    }

    MonoBehaviour& NewBehaviour()
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        behaviour->ResetToDefaults();
        made.push_back(behaviour);
        return *behaviour;
    }

    static Carrier* CarrierOf(const MonoBehaviour& behaviour)
    {
        return static_cast<Carrier*>(behaviour.GetInstance().GetObject());
    }

    // A carrier filled with one value of each field kind.
    MonoBehaviour& FilledCarrier(MonoScript& script)
    {
        MonoBehaviour& behaviour = NewBehaviour();
        EXPECT_TRUE(behaviour.SetScript(&script));
        Carrier* carrier = CarrierOf(behaviour);
        carrier->a = 7;
        carrier->s = managed::Str("hello");
        carrier->values = managed::NewArray<int32_t>(3);
        for (int32_t i = 0; i < 3; ++i)
            (*carrier->values)[i] = i + 1;
        carrier->inner = managed::New<CarrierInner>();
        carrier->inner->x = 5;
        carrier->fresh = 11;
        behaviour.SetName("Carried");
        return behaviour;
    }

    static std::string Text(const Ref<System::String>& text)
    {
        return std::string(Scripting::ScriptingStringToCore(Ref<System::Object>(text)).c_str());
    }

    static void ExpectSameFields(const Carrier& expected, const Carrier& actual)
    {
        EXPECT_EQ(expected.a, actual.a);
        ASSERT_FALSE(actual.s.IsNull());
        EXPECT_EQ(Text(expected.s), Text(actual.s));
        ASSERT_FALSE(actual.values.IsNull());
        ASSERT_EQ(expected.values->Length(), actual.values->Length());
        for (int32_t i = 0; i < actual.values->Length(); ++i)
            EXPECT_EQ((*expected.values)[i], (*actual.values)[i]);
        ASSERT_FALSE(actual.inner.IsNull());
        EXPECT_EQ(expected.inner->x, actual.inner->x);
        EXPECT_EQ(expected.fresh, actual.fresh);
    }

    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
    std::vector<Object*> made;
};

// ---- binding scripts

TEST_F(SerializableManagedRefTests, SettingTheSameScriptTwiceKeepsTheOneInstance)
{
    MonoScript* script = monoManager->CreateScriptForClass(Carrier::StaticClass());
    ASSERT_NE(nullptr, script);
    MonoBehaviour& behaviour = NewBehaviour();
    WrapperRef reference;
    reference.SetScript(behaviour, script->GetInstanceID(), ScriptingObjectPtr());
    const ScriptingObjectPtr first = behaviour.GetInstance();
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(0, reference.unchanged);
    reference.SetScript(behaviour, script->GetInstanceID(), ScriptingObjectPtr());
    EXPECT_EQ(1, reference.unchanged);
    reference.SetFromScriptReference(behaviour, ManagedScriptReference{script->GetInstanceID(), nullptr});
    reference.SetFromScriptReference(behaviour, ManagedScriptReference{0, Carrier::StaticClass()});
    reference.SetScriptClass(behaviour, nullptr, ScriptingObjectPtr());
    EXPECT_EQ(4, reference.unchanged);
    EXPECT_EQ(first.GetObject(), behaviour.GetInstance().GetObject());
    EXPECT_EQ(Carrier::StaticClass(), reference.GetManagedClass());
    reference.ReleaseManagedInstance(behaviour);
    EXPECT_TRUE(behaviour.GetInstance().IsNull());
    EXPECT_EQ(nullptr, reference.GetClassCache());
}

TEST_F(SerializableManagedRefTests, RefusedClassesAreLoggedAndMakeNoInstance)
{
    MonoScript* script = monoManager->CreateScriptForClass(Carrier::StaticClass());
    ASSERT_NE(nullptr, script);
    WrapperRef reference;
    struct Case
    {
        const char* name;
        int32_t stateCode;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {"abstract", SerializableManagedRef::kStateAbstract, false, "Can not create instance of abstract class 'Carrier'."},
        {"not derived", SerializableManagedRef::kStateNotDerived, true, nullptr},
        {"component", 0, true, nullptr},
        {"asset", 1, true, nullptr},
        {"missing", -7, false, "Incompatible class Carrier : can't be instantiated."},
        {"no cache", SerializableManagedRef::kStateNoCache, false, "Incompatible class Carrier : can't be instantiated."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(c.accepted, reference.CheckInstantiable(c.stateCode, Carrier::StaticClass()));
        EXPECT_EQ(c.message != nullptr ? Lines{c.message} : Lines{}, log.Messages());
    }

    LogCapture log;
    EXPECT_EQ(nullptr, reference.FindScriptForClass(nullptr));
    EXPECT_EQ(nullptr, reference.FindScriptForClass(Loner::StaticClass()));
    EXPECT_EQ(script, reference.FindScriptForClass(Carrier::StaticClass()));
    EXPECT_EQ((Lines{"Instance couldn't be created because type was null.",
                  "Instance of Loner couldn't be created. All script needs to successfully compile first!"}),
        log.Messages());
}

TEST_F(SerializableManagedRefTests, AClassWithoutScriptIsStillBoundByClass)
{
    MonoBehaviour& behaviour = NewBehaviour();
    WrapperRef reference;
    LogCapture log;
    reference.SetScriptClass(behaviour, Loner::StaticClass(), ScriptingObjectPtr());
    EXPECT_EQ(1, log.CountContaining("All script needs to successfully compile first!"));
    EXPECT_FALSE(behaviour.GetInstance().IsNull());
    EXPECT_EQ(0, reference.GetScriptID());
    EXPECT_EQ("Loner", std::string(reference.GetScriptClassName().c_str()));
    EXPECT_EQ("Loner", std::string(reference.GetScriptName().c_str()));
    reference.ReleaseManagedInstance(behaviour);
}

TEST_F(SerializableManagedRefTests, ScriptClassNamesCarryTheirNamespace)
{
    MonoScript* script = monoManager->CreateScriptForClass(Carrier::StaticClass());
    ASSERT_NE(nullptr, script);
    MonoBehaviour& behaviour = NewBehaviour();
    ASSERT_TRUE(behaviour.SetScript(script));
    EXPECT_EQ("RefTests.Carrier", std::string(behaviour.GetScriptReference().GetScriptClassName().c_str()));
    EXPECT_EQ("Carrier", std::string(behaviour.GetScriptReference().GetScriptName().c_str()));
    WrapperRef empty;
    EXPECT_TRUE(empty.GetScriptClassName().empty());
    EXPECT_EQ(SerializableManagedRef::kStateNoCache, empty.GetStateCode());
    EXPECT_EQ(0, empty.GetExecutionOrder());
}

TEST_F(SerializableManagedRefTests, AnExistingObjectIsBoundInsteadOfANewOne)
{
    MonoBehaviour& behaviour = NewBehaviour();
    const ScriptingObjectPtr offered = Scripting::NewObjectLogException(Loner::StaticClass());
    ASSERT_TRUE(behaviour.AdoptInstance(offered));
    EXPECT_EQ(offered.GetObject(), behaviour.GetInstance().GetObject());
}

TEST_F(SerializableManagedRefTests, AThrowingConstructorIsLoggedAgainstTheOwnerAndTheObjectKept)
{
    MonoBehaviour& behaviour = NewBehaviour();
    WrapperRef reference;
    LogCapture log;
    reference.RebuildWithClass(behaviour, Failing::StaticClass(), ScriptingObjectPtr());
    EXPECT_FALSE(behaviour.GetInstance().IsNull());
    EXPECT_EQ(1, log.CountContaining("constructor failed"));
    reference.ReleaseManagedInstance(behaviour);
}

TEST_F(SerializableManagedRefTests, AnUnusableStateMakesNoInstanceAndSaysSo)
{
    MonoBehaviour& behaviour = NewBehaviour();
    LogCapture log;
    behaviour.GetScriptReference().RebuildWithClass(behaviour, ScriptAssetTests::AbstractScript::StaticClass(), ScriptingObjectPtr());
    EXPECT_TRUE(behaviour.GetInstance().IsNull());
    EXPECT_EQ(1, log.CountContaining("The class named 'AbstractScript' is abstract. The script class can't be abstract!"));
}

// ---- assigning scripts

TEST_F(SerializableManagedRefTests, CanAssignScriptFollowsTheOwnerAndTheCurrentScript)
{
    MonoScript* component = monoManager->CreateScriptForClass(Carrier::StaticClass());
    MonoScript* asset = monoManager->CreateScriptForClass(Settings::StaticClass());
    ASSERT_NE(nullptr, component);
    ASSERT_NE(nullptr, asset);
    GameObject& gameObject = world->CreateGameObject("Holder");
    MonoBehaviour& attached = NewBehaviour();
    gameObject.AppendComponent(attached);
    made.pop_back();
    MonoBehaviour& loose = NewBehaviour();
    MonoBehaviour& looseComponent = NewBehaviour();
    looseComponent.SetScriptInstanceID(component->GetInstanceID());
    MonoBehaviour& looseAsset = NewBehaviour();
    looseAsset.SetScriptInstanceID(asset->GetInstanceID());
    struct Case
    {
        const char* name;
        const MonoBehaviour& owner;
        const MonoScript* script;
        bool allowed;
    };
    const Case cases[] = {
        {"no script", attached, nullptr, true},
        {"component on a game object", attached, component, true},
        {"asset on a game object", attached, asset, false},
        {"nothing yet", loose, asset, true},
        {"component after component", looseComponent, component, true},
        {"asset after component", looseComponent, asset, false},
        {"component after asset", looseAsset, component, false},
        {"asset after asset", looseAsset, asset, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.allowed, c.owner.CanAssignScript(c.script));
    }
}

// ---- the stream form

TEST_F(SerializableManagedRefTests, ABehaviourWrittenAndReadIntoAnotherHasEqualScriptFields)
{
    MonoScript* script = monoManager->CreateScriptForClass(Carrier::StaticClass());
    ASSERT_NE(nullptr, script);
    MonoBehaviour& original = FilledCarrier(*script);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(original, bytes, kNoTransferFlags));
    MonoBehaviour& copy = NewBehaviour();
    ASSERT_TRUE(ReadObjectFromBuffer(copy, bytes, kNoTransferFlags));
    EXPECT_EQ(script->GetInstanceID(), copy.GetScriptInstanceID());
    EXPECT_STREQ("Carried", copy.GetName());
    ASSERT_NE(nullptr, CarrierOf(copy));
    EXPECT_NE(CarrierOf(original), CarrierOf(copy));
    ExpectSameFields(*CarrierOf(original), *CarrierOf(copy));

    MonoBehaviour& cloned = NewBehaviour();
    ASSERT_TRUE(cloned.SetScript(script));
    ASSERT_TRUE(CopySerializedState(original, cloned));
    ExpectSameFields(*CarrierOf(original), *CarrierOf(cloned));
}

// Sees every reference and answers a replacement where it has one.
class SwappingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        seen.push_back(oldInstanceID);
        return oldInstanceID == from ? to : oldInstanceID;
    }
    int32_t from = 0;
    int32_t to = 0;
    std::vector<int32_t> seen;
};

TEST_F(SerializableManagedRefTests, RemappingCoversTheScriptAndTheScriptFieldsReferences)
{
    MonoScript* script = monoManager->CreateScriptForClass(Carrier::StaticClass());
    MonoScript* other = monoManager->CreateScriptForClass(Loner::StaticClass());
    ASSERT_NE(nullptr, script);
    ASSERT_NE(nullptr, other);
    MonoBehaviour& holder = FilledCarrier(*script);
    MonoBehaviour& target = FilledCarrier(*script);
    CarrierOf(holder)->target = managed::As<Carrier>(target.GetInstance());
    struct Case
    {
        const char* name;
        bool writeBack;
        ScriptingClassPtr classAfter;
    };
    const Case cases[] = {{"without write-back", false, Carrier::StaticClass()}, {"with write-back", true, Loner::StaticClass()}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(holder.SetScript(script));
        CarrierOf(holder)->target = managed::As<Carrier>(target.GetInstance());
        SwappingFunctor functor;
        functor.from = script->GetInstanceID();
        functor.to = other->GetInstanceID();
        RemapReferencesTransfer transfer(kNoTransferFlags, c.writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        holder.TransferRemapReferences(transfer);
        EXPECT_NE(functor.seen.end(), std::find(functor.seen.begin(), functor.seen.end(), script->GetInstanceID()));
        // Written back, the new script id rebuilds the instance for its class before the fields
        // are walked: the new instance refers to nothing.
        const bool targetSeen = std::find(functor.seen.begin(), functor.seen.end(), target.GetInstanceID()) != functor.seen.end();
        EXPECT_EQ(!c.writeBack, targetSeen);
        EXPECT_EQ(c.classAfter, holder.GetClass());
    }
    // The collection's reference walk leaves script fields to the scan of script memory.
    ASSERT_TRUE(holder.SetScript(script));
    CarrierOf(holder)->target = managed::As<Carrier>(target.GetInstance());
    SwappingFunctor walk;
    RemapReferencesTransfer transfer(kSkipScriptInstanceReferences, false);
    transfer.SetGenerateIDFunctor(&walk);
    holder.TransferRemapReferences(transfer);
    EXPECT_EQ(walk.seen.end(), std::find(walk.seen.begin(), walk.seen.end(), target.GetInstanceID()));
}

// Every cut of a behaviour's stored bytes reads without harm: the script binds at most once
// and nothing reads past the data.
TEST_F(SerializableManagedRefTests, EveryTruncationOfAStoredBehaviourReadsWithoutHarm)
{
    MonoScript* script = monoManager->CreateScriptForClass(Carrier::StaticClass());
    ASSERT_NE(nullptr, script);
    MonoBehaviour& original = FilledCarrier(*script);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(original, bytes, kNoTransferFlags));
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        dynamic_array<uint8_t> cut(kMemTempAlloc);
        cut.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        MonoBehaviour& copy = NewBehaviour();
        ReadObjectFromBuffer(copy, cut, kNoTransferFlags);
        if (Carrier* carrier = CarrierOf(copy))
            EXPECT_TRUE(carrier->values.IsNull() || carrier->values->Length() <= 3);
        Object::DestroyAndFree(&copy);
        made.pop_back();
    }
}

TEST_F(SerializableManagedRefTests, StoredDataWithoutTheScriptFieldKeepsTheScript)
{
    MonoScript* script = monoManager->CreateScriptForClass(Carrier::StaticClass());
    ASSERT_NE(nullptr, script);
    MonoBehaviour& behaviour = FilledCarrier(*script);
    const ScriptingObjectPtr instance = behaviour.GetInstance();
    // An older layout that stored only a name and one script field.
    TypeTree tree(kMemTypeTree);
    core::string name("Older", kMemTempAlloc);
    int32_t a = 99;
    {
        TypeTreeTransfer describe(tree, kNoTransferFlags);
        describe.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
        describe.Transfer(name, "m_Name", kObjectNameMetaFlags);
        describe.Transfer(a, "a");
        describe.EndTransfer();
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        BinaryWriteTransfer write;
        write.SetupWrite(sink, kNoTransferFlags);
        write.Transfer(name, "m_Name", kObjectNameMetaFlags);
        write.Transfer(a, "a");
        write.CompleteWriting();
    }
    MemoryCacheReader source(bytes);
    TypeTreeReadTransfer read;
    read.BeginObject(tree.Root(), 0, static_cast<int64_t>(bytes.size()), kNoTransferFlags, kMemSerialization);
    read.GetCachedReader().InitRead(source, 0, bytes.size());
    behaviour.TransferSafeRead(read);
    read.GetCachedReader().End();
    EXPECT_EQ(script->GetInstanceID(), behaviour.GetScriptInstanceID());
    EXPECT_EQ(instance.GetObject(), behaviour.GetInstance().GetObject());
    EXPECT_STREQ("Older", behaviour.GetName());
    EXPECT_EQ(99, CarrierOf(behaviour)->a);
    EXPECT_EQ(11, CarrierOf(behaviour)->fresh);
}

TEST_F(SerializableManagedRefTests, TheTypeTreeListsBehaviourScriptNameThenScriptFieldsWithInstanceOffsets)
{
    MonoScript* script = monoManager->CreateScriptForClass(Carrier::StaticClass());
    ASSERT_NE(nullptr, script);
    MonoBehaviour& behaviour = FilledCarrier(*script);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(behaviour, tree, kNoTransferFlags);
    std::vector<std::string> topLevel;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        topLevel.push_back(it.Name());
    EXPECT_EQ((Lines{"m_GameObject", "m_Enabled", "m_Script", "m_Name", "a", "s", "values", "inner", "target", "fresh"}), topLevel);
    EXPECT_STREQ("MonoBehaviour", tree.Root().Type());
    EXPECT_STREQ("PPtr<MonoScript>", tree.Root().FindByPath("m_Script").Type());

    const Carrier* carrier = CarrierOf(behaviour);
    const char* base = reinterpret_cast<const char*>(carrier);
    struct Case
    {
        const char* field;
        const void* address;
    };
    const Case cases[] = {
        {"a", &carrier->a},
        {"s", &carrier->s},
        {"values", &carrier->values},
        {"inner", &carrier->inner},
        {"target", &carrier->target},
        {"fresh", &carrier->fresh},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        const uint32_t offset = static_cast<uint32_t>(static_cast<const char*>(c.address) - base);
        EXPECT_EQ(static_cast<int32_t>(0x80000000u | offset), tree.Root().FindByPath(c.field).GetFieldOffset());
    }
}

// ---- production by the persistent manager and loading

class LoadedFileTests : public SerializableManagedRefTests
{
protected:
    void SetUp() override
    {
        SerializableManagedRefTests::SetUp();
        previousOrder = SetScriptExecutionOrderFunction(nullptr);
        MonoBehaviour::InitializeClass();
        RegisterAllowNameConversion("Carrier", "oldA", "a");
        persistent = KELVO_NEW(PathNamePersistentManager, kMemSerialization)(kMemSerialization);
        previous = SetPersistentManager(persistent);
    }
    void TearDown() override
    {
        for (int32_t id : ids)
        {
            if (GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id)))
                world->DestroyGameObject(*gameObject);
        }
        for (int32_t id : ids)
            Object::DestroyAndFree(Object::IDToPointer(id));
        SetPersistentManager(previous);
        KELVO_DELETE(persistent, kMemSerialization);
        SetScriptExecutionOrderFunction(previousOrder);
        SerializableManagedRefTests::TearDown();
    }

    // Loads the fixture as a scene: ids first + 2 x path id, in file order.
    void Load(const char* name)
    {
        const std::string path = KelvoTesting::SourceTreePath(std::string("Runtime/Mono/Tests/fixtures/") + name);
        ASSERT_EQ(LoadFileCompletelyResult::kLoaded,
            persistent->LoadFileCompletely(core::string(path.c_str()), pathIDs, ids, -1, kLoadFileContiguousIDs, nullptr, kPersistentNoLockHeld));
        persistent->IntegrateAll(kPersistentNoLockHeld);
    }

    template<class T>
    T* ObjectAt(int64_t pathID)
    {
        for (size_t i = 0; i < pathIDs.size(); ++i)
        {
            if (pathIDs[i] == pathID)
                return dynamic_kelvo_cast<T>(Object::IDToPointer(ids[i]));
        }
        return nullptr;
    }

    FileTestSupport::FileSystemScope fileSystem;
    PathNamePersistentManager* persistent = nullptr;
    PersistentManager* previous = nullptr;
    ScriptExecutionOrderFunction previousOrder = nullptr;
    dynamic_array<int64_t> pathIDs{kMemTempAlloc};
    dynamic_array<int32_t> ids{kMemTempAlloc};
};

// Path ids of script_fields.kelvoserialized (tools/fixtures/make_script_fields_file.py).
constexpr int64_t kScriptPath = 1;
constexpr int64_t kHolderPath = 2;
constexpr int64_t kCurrentPath = 3;
constexpr int64_t kOlderPath = 4;

TEST_F(LoadedFileTests, ScriptFieldsSurviveLoadingInTheCurrentAndAnOlderLayout)
{
    LogCapture log;
    int first = 0;
    int second = 0;
    SetSerializationLoadingContext({&first, &second});
    g_AwakeContext = {&first, &first};
    Load("script_fields.kelvoserialized");
    // The after-load (which wakes the behaviours) ran without the load's context, and the
    // context came back afterwards.
    EXPECT_EQ(nullptr, g_AwakeContext.first);
    EXPECT_EQ(nullptr, g_AwakeContext.second);
    EXPECT_EQ(&first, GetSerializationLoadingContext().first);
    EXPECT_EQ(&second, GetSerializationLoadingContext().second);
    SetSerializationLoadingContext({});
    EXPECT_EQ(0, log.CountContaining("different serialization layout"));
    MonoScript* script = ObjectAt<MonoScript>(kScriptPath);
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(Carrier::StaticClass(), script->GetClass());
    ASSERT_NE(nullptr, ObjectAt<GameObject>(kHolderPath));

    // The stored layout equals the current one: read directly.
    MonoBehaviour* current = ObjectAt<MonoBehaviour>(kCurrentPath);
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(script->GetInstanceID(), current->GetScriptInstanceID());
    Carrier* carrier = CarrierOf(*current);
    ASSERT_NE(nullptr, carrier);
    EXPECT_EQ(7, carrier->a);
    EXPECT_EQ("hello", Text(carrier->s));
    ASSERT_FALSE(carrier->values.IsNull());
    ASSERT_EQ(3, carrier->values->Length());
    EXPECT_EQ(3, (*carrier->values)[2]);
    ASSERT_FALSE(carrier->inner.IsNull());
    EXPECT_EQ(5, carrier->inner->x);
    EXPECT_EQ(13, carrier->fresh);

    // An older layout: "oldA" is found as "a", "removed" skipped, "fresh" absent keeps 42.
    MonoBehaviour* older = ObjectAt<MonoBehaviour>(kOlderPath);
    ASSERT_NE(nullptr, older);
    Carrier* olderCarrier = CarrierOf(*older);
    ASSERT_NE(nullptr, olderCarrier);
    EXPECT_EQ(9, olderCarrier->a);
    EXPECT_EQ("old", Text(olderCarrier->s));
    EXPECT_EQ(42, olderCarrier->fresh);

    // The references between the two behaviours resolve to each other's instances.
    EXPECT_EQ(olderCarrier, carrier->target.GetObject());
    EXPECT_EQ(carrier, olderCarrier->target.GetObject());
}

TEST_F(LoadedFileTests, AMismatchedLayoutNamesTheScriptsFullClassName)
{
    LogCapture log;
    Load("script_fields_short.kelvoserialized");
    EXPECT_EQ(1, log.CountContaining("A scripted object (probably RefTests.Carrier?) has a different serialization layout when loading."));
}

// The script-instance callback offers an object for every produced object.
struct Offer
{
    ScriptingClassPtr klass = nullptr;
    std::vector<ScriptingObjectPtr> offered;
};
ScriptingObjectPtr OfferInstance(void* userData, int32_t, const RTTI&, Object&)
{
    Offer& offer = *static_cast<Offer*>(userData);
    offer.offered.push_back(Scripting::NewObjectLogException(offer.klass));
    return offer.offered.back();
}

TEST_F(LoadedFileTests, AnOfferedObjectIsReusedOnlyWhenItsClassIsTheScriptsClass)
{
    struct Case
    {
        const char* name;
        ScriptingClassPtr klass;
        bool reused;
    };
    const Case cases[] = {
        {"the script's class", Carrier::StaticClass(), true},
        {"another class", Loner::StaticClass(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Offer offer;
        offer.klass = c.klass;
        persistent->SetScriptInstanceCallback(&OfferInstance, &offer);
        Load("script_fields.kelvoserialized");
        persistent->SetScriptInstanceCallback(nullptr, nullptr);
        MonoBehaviour* current = ObjectAt<MonoBehaviour>(kCurrentPath);
        ASSERT_NE(nullptr, current);
        ASSERT_NE(nullptr, CarrierOf(*current));
        bool reused = false;
        for (const ScriptingObjectPtr& object : offer.offered)
            reused = reused || object.GetObject() == current->GetInstance().GetObject();
        EXPECT_EQ(c.reused, reused);
        EXPECT_EQ(7, CarrierOf(*current)->a);
        // Objects without a script reference take the offer as their wrapper.
        GameObject* holder = ObjectAt<GameObject>(kHolderPath);
        ASSERT_NE(nullptr, holder);
        const ScriptingObjectPtr wrapper = Scripting::ResolveHandle(holder->GetScriptingHandle());
        bool offeredToHolder = false;
        for (const ScriptingObjectPtr& object : offer.offered)
            offeredToHolder = offeredToHolder || object.GetObject() == wrapper.GetObject();
        EXPECT_TRUE(offeredToHolder);
        for (int32_t id : ids)
        {
            if (GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id)))
                world->DestroyGameObject(*gameObject);
        }
        for (int32_t id : ids)
            Object::DestroyAndFree(Object::IDToPointer(id));
        ids.clear();
        pathIDs.clear();
    }
}
}
