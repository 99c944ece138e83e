#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <functional>
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Export/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/Testing/FrameServices.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryManagerImpl.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Utilities/PlayMode.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Transform.h"
#include "scriptapi/core/YieldInstruction.h"

namespace ObjectBindingsTestsDetail
{
constexpr const char* kImage = "ObjectBindingsTests.Tests.dll";

// A script interface and a script component that implements it.
class ICatcher : public managed::Interface
{
    KELVO_INTERFACE(ICatcher)
public:
    virtual int32_t Catches() = 0;
};
class Catcher : public KelvoEngine::MonoBehaviour, public ICatcher
{
    KELVO_CLASS(Catcher, KelvoEngine::MonoBehaviour)
public:
    int32_t Catches() override { return 1; }
};
}

KELVO_REFLECT_IN(ObjectBindingsTestsDetail::ICatcher, ObjectBindingsTestsDetail::kImage) {}
KELVO_REFLECT_IN(ObjectBindingsTestsDetail::Catcher, ObjectBindingsTestsDetail::kImage)
{
    c.Interface<ObjectBindingsTestsDetail::ICatcher>();
}

namespace
{
using KelvoEngine::GameObject;
using managed::Ref;
using ObjectBindingsTestsDetail::Catcher;
using ObjectBindingsTestsDetail::ICatcher;

class ObjectBindingsTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
        // The real core module answers for the engine's classes here, not the bridge's test module.
        manager->SetAssemblies({"KelvoEngine.dll", "KelvoEngine.CoreModule.dll", "KelvoEngine.PhysicsModule.dll", ScriptAssetTests::kScriptImage,
                                   ObjectBindingsTestsDetail::kImage},
            {0, 2, 2, 0, 0});
        monoManager->LoadAssemblies();
        manager->BuildNativeTypeTables();
        scriptWorld.Install();
    }
    void TearDown() override
    {
        scriptWorld.Uninstall();
        ScriptAssetFixture::TearDown();
    }

    // A named game object made by script code.
    Ref<GameObject> Make(const char* name) { return GameObject::Create(managed::Str(name)); }
    static ::GameObject& Native(const Ref<GameObject>& gameObject) { return *static_cast<::GameObject*>(gameObject->GetCachedPtr()); }

    static void Parent(const Ref<GameObject>& child, const Ref<GameObject>& parent)
    {
        KelvoTesting::GameObjectWorld::TransformOf(Native(child)).SetParent(&KelvoTesting::GameObjectWorld::TransformOf(Native(parent)));
    }
    static Behaviour& AddMover(const Ref<GameObject>& gameObject)
    {
        Ref<KelvoEngine::Component> added = gameObject->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
        Behaviour& behaviour = *static_cast<Behaviour*>(added->GetCachedPtr());
        behaviour.SetEnabled(true);
        return behaviour;
    }

    KelvoTesting::ScriptWorld scriptWorld;
};

std::string Text(const Ref<System::String>& text)
{
    return text.GetObject() != nullptr ? managed::ToUtf8(text) : std::string("<null>");
}

TEST_F(ObjectBindingsTests, FullSignatureNamesResolveToTheBodyRegisteredUnderTheirMember)
{
    EXPECT_EQ(KelvoEngine::GameObject::StaticClass(), manager->GetClassForNativeType(::GameObject::GetTypeStatic().runtimeTypeIndex));
    managed::InternalCallEntry full;
    managed::InternalCallEntry member;
    ASSERT_TRUE(managed::LookupInternalCall(
        "KelvoEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)", full));
    ASSERT_TRUE(managed::LookupInternalCall("KelvoEngine.GameObject::GetComponentsInternal", member));
    EXPECT_EQ(member.function, full.function);
    EXPECT_STREQ("R(OOiiiiO)", full.signature);
}

TEST_F(ObjectBindingsTests, DestroyedObjectsEqualNullButNotEachOther)
{
    Ref<GameObject> a = Make("A");
    Ref<GameObject> b = Make("B");
    EXPECT_TRUE(a != nullptr);
    EXPECT_TRUE(static_cast<bool>(a));
    EXPECT_NE(0, a->GetInstanceID());
    EXPECT_EQ(Native(a).GetInstanceID(), a->GetInstanceID());
    scriptWorld.world->DestroyGameObject(Native(a));
    scriptWorld.world->DestroyGameObject(Native(b));
    EXPECT_TRUE(a == nullptr);
    EXPECT_FALSE(static_cast<bool>(a));
    EXPECT_TRUE(a.GetObject() != nullptr); // the plain reference test still sees the object
    EXPECT_FALSE(KelvoEngine::Object::CompareObjects(a.GetObject(), b.GetObject()));
    EXPECT_TRUE(a->Equals(Ref<System::Object>()));
    EXPECT_FALSE(a->Equals(managed::Str("A")));
    EXPECT_EQ(0, a->GetInstanceID());
}

TEST_F(ObjectBindingsTests, ToStringNamesTheNativeOrScriptClass)
{
    Ref<GameObject> main = Make("Main");
    EXPECT_EQ("Main (KelvoEngine.GameObject)", Text(main->ToString()));
    Ref<KelvoEngine::Component> mover = main->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    ASSERT_TRUE(mover != nullptr);
    EXPECT_EQ("Main (Game.Movement.Mover)", Text(mover->ToString()));
    scriptWorld.world->DestroyGameObject(Native(main));
    EXPECT_EQ("null", Text(main->ToString()));
}

TEST_F(ObjectBindingsTests, BodiesOfADestroyedReceiverRaiseAnEmptyNullReference)
{
    Ref<GameObject> gone = Make("Gone");
    scriptWorld.world->DestroyGameObject(Native(gone));
    std::string message = "not raised";
    try
    {
        gone->set_name(managed::Str("Renamed"));
    }
    catch (managed::Catch<System::NullReferenceException> e)
    {
        message = Text(e->get_Message());
    }
    EXPECT_EQ("", message);
}

TEST_F(ObjectBindingsTests, NullStringsArriveEmptyAndBooleansAsOne)
{
    Ref<GameObject> named = Make("Named");
    named->set_name(Ref<System::String>());
    EXPECT_EQ("", Text(named->get_name()));
    auto setActive = KELVO_ICALL(void(GameObject*, int32_t), "KelvoEngine.GameObject::SetActive(System.Boolean)");
    setActive(named.Get(), 0);
    EXPECT_FALSE(named->get_activeSelf());
    setActive(named.Get(), 2);
    EXPECT_TRUE(named->get_activeSelf());
}

TEST_F(ObjectBindingsTests, DestroyRefusalsAreLoggedAndLeaveTheObject)
{
    Ref<GameObject> kept = Make("Kept");
    {
        LogCapture log;
        SetWorldPlayingForTests(false);
        KelvoEngine::Object::Destroy(kept);
        SetWorldPlayingForTests(true);
        EXPECT_TRUE(log.Contains("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice"));
    }
    Native(kept).SetHideFlags(64);
    {
        LogCapture log;
        KelvoEngine::Object::Destroy(kept);
        KelvoEngine::Object::DestroyImmediate(kept);
        EXPECT_EQ(2, log.CountContaining("Destroying object \"Kept\" is not allowed at this time."));
    }
    EXPECT_TRUE(kept != nullptr);
    Native(kept).SetHideFlags(0);
    KelvoEngine::Object::Destroy(Ref<KelvoEngine::Object>());
    KelvoEngine::Object::DestroyImmediate(kept);
    EXPECT_TRUE(kept == nullptr);
}

TEST_F(ObjectBindingsTests, ScriptableObjectsMadeWithNewWarnButWork)
{
    {
        LogCapture log;
        Ref<ScriptAssetTests::Settings> made = managed::New<ScriptAssetTests::Settings>();
        EXPECT_TRUE(made != nullptr);
        EXPECT_TRUE(log.Contains("Game.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings."));
        KelvoEngine::Object::DestroyImmediate(made);
    }
    {
        LogCapture log;
        Ref<ScriptAssetTests::Settings> created = KelvoEngine::ScriptableObject::CreateInstance<ScriptAssetTests::Settings>();
        EXPECT_TRUE(created != nullptr);
        EXPECT_FALSE(log.Contains("must be instantiated"));
        KelvoEngine::Object::DestroyImmediate(created);
    }
    EXPECT_TRUE(KelvoEngine::ScriptableObject::CreateInstance(Ref<System::Type>()) == nullptr);
}

TEST_F(ObjectBindingsTests, NewGameObjectsHaveATransformAndRefuseBadComponents)
{
    Ref<GameObject> plain = GameObject::Create(Ref<System::String>());
    EXPECT_EQ("New Game Object", Text(plain->get_name()));
    EXPECT_TRUE(plain->get_transform() != nullptr);
    LogCapture log;
    EXPECT_TRUE(plain->AddComponent(Ref<System::Type>()) == nullptr);
    EXPECT_TRUE(plain->AddComponent(managed::TypeOf<KelvoEngine::MonoBehaviour>()) == nullptr);
    EXPECT_TRUE(plain->AddComponent(managed::TypeOf<ScriptAssetTests::PlainClass>()) == nullptr);
    EXPECT_TRUE(log.Contains("AddComponent asking for invalid type"));
    EXPECT_TRUE(log.Contains("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead."));
    EXPECT_TRUE(log.Contains("AddComponent asking for \"PlainClass\" which is not a Kelvo engine type."));
    plain->set_layer(32);
    plain->set_layer(-1);
    EXPECT_EQ(0, plain->get_layer());
    EXPECT_TRUE(GameObject::CreatePrimitive(static_cast<KelvoEngine::PrimitiveType>(6)) == nullptr);
}

TEST_F(ObjectBindingsTests, QueriesFollowTheirSearchFlags)
{
    Ref<GameObject> root = Make("Root");
    Ref<GameObject> child = Make("Child");
    ::GameObject& childNative = Native(child);
    KelvoTesting::GameObjectWorld::TransformOf(childNative).SetParent(&KelvoTesting::GameObjectWorld::TransformOf(Native(root)));
    Ref<KelvoEngine::Component> mover = child->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    ASSERT_TRUE(mover != nullptr);
    // A base engine type finds the derived script component; the typed form takes the fast path.
    EXPECT_TRUE(child->GetComponent(managed::TypeOf<KelvoEngine::MonoBehaviour>()).GetObject() == mover.GetObject());
    EXPECT_TRUE(child->GetComponent<ScriptAssetTests::Mover>().GetObject() == mover.GetObject());
    // By name: a script class without a script asset, and a native class.
    EXPECT_TRUE(child->GetComponent(managed::Str("Mover")).GetObject() == mover.GetObject());
    // The script asset made when the component was added answers its full name too.
    EXPECT_TRUE(child->GetComponent(managed::Str("Game.Movement.Mover")).GetObject() == mover.GetObject());
    EXPECT_TRUE(child->GetComponent(managed::Str("Transform")).GetObject() == child->get_transform().GetObject());
    EXPECT_TRUE(child->GetComponent(managed::Str("Missing")) == nullptr);
    EXPECT_TRUE(root->GetComponentInChildren(managed::TypeOf<ScriptAssetTests::Mover>()).GetObject() == mover.GetObject());
    child->SetActive(false);
    EXPECT_TRUE(root->GetComponentInChildren(managed::TypeOf<ScriptAssetTests::Mover>()) == nullptr);
    EXPECT_TRUE(root->GetComponentInChildren(managed::TypeOf<ScriptAssetTests::Mover>(), true).GetObject() == mover.GetObject());
    std::string message;
    try
    {
        root->GetComponent(Ref<System::Type>());
    }
    catch (managed::Catch<System::ArgumentException> e)
    {
        message = Text(e->get_Message());
    }
    EXPECT_EQ("Type cannot be null.", message);
}

TEST_F(ObjectBindingsTests, CoroutinesOfInactiveObjectsAndNamelessInvokes)
{
    Ref<GameObject> holder = Make("Holder");
    Ref<KelvoEngine::MonoBehaviour> mover =
        managed::Cast<KelvoEngine::MonoBehaviour>(holder->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>()));
    ASSERT_TRUE(mover != nullptr);
    holder->SetActive(false);
    {
        LogCapture log;
        EXPECT_TRUE(mover->StartCoroutine(managed::Str("Start")) == nullptr);
        EXPECT_TRUE(log.Contains("Coroutine 'Start' couldn't be started because the the game object 'Holder' is inactive!"));
    }
    mover->InvokeRepeating(Ref<System::String>(), 1.0f, 0.0f);
    EXPECT_FALSE(mover->IsInvoking());
    mover->Invoke(managed::Str("Update"), 1.0f);
    EXPECT_FALSE(mover->IsInvoking(Ref<System::String>()));
    mover->CancelInvoke(Ref<System::String>());
    EXPECT_TRUE(mover->IsInvoking(managed::Str("Update")));
    EXPECT_FALSE(mover->IsInvoking(managed::Str("update")));
    mover->CancelInvoke();
    EXPECT_FALSE(mover->IsInvoking());
}

TEST_F(ObjectBindingsTests, InstantiateNamesClonesAndChecksItsArguments)
{
    Ref<GameObject> ball = Make("Ball");
    Ref<GameObject> clone = managed::Cast<GameObject>(KelvoEngine::Object::Instantiate(ball));
    EXPECT_EQ("Ball(Clone)", Text(clone->get_name()));
    // A null parent gives the plain clone.
    Ref<GameObject> second = managed::Cast<GameObject>(KelvoEngine::Object::Instantiate(clone, Ref<KelvoEngine::Transform>(), true));
    EXPECT_EQ("Ball(Clone)(Clone)", Text(second->get_name()));
    // A destroyed parent counts as none too.
    Ref<GameObject> goneParent = Make("Gone");
    Ref<KelvoEngine::Transform> goneTransform = goneParent->get_transform();
    KelvoEngine::Object::DestroyImmediate(goneParent);
    Ref<GameObject> third = managed::Cast<GameObject>(KelvoEngine::Object::Instantiate(ball, goneTransform, false));
    ASSERT_TRUE(third != nullptr);
    EXPECT_EQ(nullptr, KelvoTesting::GameObjectWorld::TransformOf(Native(third)).GetParent());
    bool raised = false;
    try
    {
        KelvoEngine::Object::Instantiate(Ref<KelvoEngine::Object>());
    }
    catch (managed::Catch<System::ArgumentException>)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
}

TEST_F(ObjectBindingsTests, DestroyDisablesTheBehavioursOfTheObjectAndItsDirectChildrenAtOnce)
{
    Ref<GameObject> root = Make("Root");
    Ref<GameObject> child = Make("Child");
    Ref<GameObject> grandchild = Make("Grandchild");
    Parent(child, root);
    Parent(grandchild, child);
    Behaviour& rootMover = AddMover(root);
    Behaviour& childMover = AddMover(child);
    Behaviour& grandchildMover = AddMover(grandchild);
    Ref<GameObject> later = Make("Later");
    Behaviour& laterMover = AddMover(later);
    ASSERT_TRUE(rootMover.GetEnabled() && grandchildMover.GetEnabled() && laterMover.GetEnabled());

    KelvoEngine::Object::Destroy(root);
    KelvoEngine::Object::Destroy(later, 5.0f);
    EXPECT_FALSE(rootMover.GetEnabled());
    EXPECT_FALSE(childMover.GetEnabled());
    EXPECT_TRUE(grandchildMover.GetEnabled());
    EXPECT_TRUE(laterMover.GetEnabled());
    // The destruction itself comes with the delayed calls.
    EXPECT_TRUE(root != nullptr);
    KelvoEngine::Object::DestroyImmediate(root);
    KelvoEngine::Object::DestroyImmediate(later);
}

TEST_F(ObjectBindingsTests, ADetachedComponentHasNoTransform)
{
    Ref<GameObject> holder = Make("Holder");
    Ref<KelvoEngine::Component> mover = holder->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    Kelvo::Component& native = *static_cast<Kelvo::Component*>(mover->GetCachedPtr());
    Native(holder).EraseComponentAt(static_cast<size_t>(Native(holder).FindComponentSlot(native)));
    std::string message;
    try
    {
        mover->get_transform();
    }
    catch (managed::Catch<KelvoEngine::KelvoException> e)
    {
        message = Text(e->get_Message());
    }
    EXPECT_EQ("The component is not attached to any game object!", message);
    // The typed lookup of a detached component writes null and raises the null reference.
    Ref<System::Object> slots[1] = {managed::Str("stale")};
    bool raised = false;
    try
    {
        mover->GetComponentFastPath(managed::TypeOf<KelvoEngine::Transform>(), slots + 1);
    }
    catch (managed::Catch<System::NullReferenceException>)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(slots[0].GetObject() == nullptr);
    KelvoEngine::Object::DestroyImmediate(mover);
}

TEST_F(ObjectBindingsTests, SearchSkipsInactiveObjectsAndRefusesNonEngineTypes)
{
    {
        LogCapture log;
        EXPECT_TRUE(KelvoEngine::Object::FindObjectsOfType(managed::TypeOf<ScriptAssetTests::PlainClass>()).Get() == nullptr);
        EXPECT_TRUE(log.Contains("FindAllObjectsOfType: The type has to be derived from KelvoEngine.Object. Type is PlainClass."));
    }
    Ref<GameObject> first = Make("First");
    Ref<GameObject> hidden = Make("Hidden");
    Ref<GameObject> second = Make("Second");
    Ref<KelvoEngine::Component> a = first->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    Ref<KelvoEngine::Component> b = hidden->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    Ref<KelvoEngine::Component> c = second->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    hidden->SetActive(false);
    auto found = KelvoEngine::Object::FindObjectsOfType(managed::TypeOf<ScriptAssetTests::Mover>());
    ASSERT_TRUE(found.Get() != nullptr);
    ASSERT_EQ(2, found->get_Length());
    // In instance-id order: runtime ids count downwards.
    const bool firstIsFirst = a->GetInstanceID() < c->GetInstanceID();
    Ref<KelvoEngine::Object> f0 = found[0];
    Ref<KelvoEngine::Object> f1 = found[1];
    EXPECT_TRUE(f0.GetObject() == (firstIsFirst ? a.GetObject() : c.GetObject()));
    EXPECT_TRUE(f1.GetObject() == (firstIsFirst ? c.GetObject() : a.GetObject()));
    EXPECT_TRUE(KelvoEngine::Object::FindObjectOfType(managed::TypeOf<ScriptAssetTests::Mover>()).GetObject() == f0.GetObject());
}

TEST_F(ObjectBindingsTests, FindMatchesActiveObjectsByNameOrPath)
{
    Ref<GameObject> root = Make("Root");
    Ref<GameObject> child = Make("Child");
    Ref<GameObject> grandchild = Make("Leaf");
    Ref<GameObject> sleeper = Make("Sleeper");
    Parent(child, root);
    Parent(grandchild, child);
    sleeper->SetActive(false);
    struct Case
    {
        const char* path;
        KelvoEngine::Object* expected;
    };
    const Case cases[] = {
        {"", nullptr},
        {"/", nullptr},
        {"Root", root.Get()},
        {"/Root", root.Get()},
        {"Child", child.Get()},
        // An absolute path starts at a root only.
        {"/Child", nullptr},
        {"Root/Child", child.Get()},
        {"/Root/Child/Leaf", grandchild.Get()},
        {"Child/Leaf", grandchild.Get()},
        {"Roo", nullptr},
        {"Root/", root.Get()},
        {"Root//Child", nullptr},
        {"Sleeper", nullptr},
        {"Missing", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, GameObject::Find(managed::Str(c.path)).GetObject());
    }
    EXPECT_TRUE(GameObject::Find(Ref<System::String>()) == nullptr);
}

TEST_F(ObjectBindingsTests, InstantiateWithAPlacementMakesARootCloneThere)
{
    Ref<GameObject> parent = Make("Parent");
    Ref<GameObject> ball = Make("Ball");
    Parent(ball, parent);
    const float position[3] = {1.0f, 2.0f, 3.0f};
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    auto instantiate = KELVO_ICALL(Ref<KelvoEngine::Object>(KelvoEngine::Object*, const void*, const void*),
        "KelvoEngine.Object::Internal_InstantiateSingle_Injected(KelvoEngine.Object,KelvoEngine.Vector3&,KelvoEngine.Quaternion&)");
    Ref<GameObject> clone = managed::Cast<GameObject>(instantiate(ball.Get(), position, rotation));
    ASSERT_TRUE(clone != nullptr);
    EXPECT_EQ("Ball(Clone)", Text(clone->get_name()));
    Transform& placed = KelvoTesting::GameObjectWorld::TransformOf(Native(clone));
    EXPECT_EQ(nullptr, placed.GetParent());
    const Vector3f at = placed.GetPosition();
    EXPECT_EQ(1.0f, at.x);
    EXPECT_EQ(2.0f, at.y);
    EXPECT_EQ(3.0f, at.z);

    // The script side refuses a scriptable object and a null source before the engine is asked.
    Ref<ScriptAssetTests::Settings> settings = KelvoEngine::ScriptableObject::CreateInstance<ScriptAssetTests::Settings>();
    const auto& where = *reinterpret_cast<const KelvoEngine::Vector3*>(position);
    const auto& turn = *reinterpret_cast<const KelvoEngine::Quaternion*>(rotation);
    for (const Ref<KelvoEngine::Object>& source : {Ref<KelvoEngine::Object>(settings), Ref<KelvoEngine::Object>()})
    {
        bool raised = false;
        try
        {
            KelvoEngine::Object::Instantiate(source, where, turn);
        }
        catch (managed::Catch<System::ArgumentException>)
        {
            raised = true;
        }
        EXPECT_TRUE(raised);
    }
    KelvoEngine::Object::DestroyImmediate(settings);
}

TEST_F(ObjectBindingsTests, APersistentParentGivesTheEngineErrorAndARootClone)
{
    Ref<GameObject> holder = Make("Holder");
    Ref<GameObject> ball = Make("Ball");
    ::Transform& parent = KelvoTesting::GameObjectWorld::TransformOf(Native(holder));
    parent.SetPersistentFlag(true);
    LogCapture log;
    Ref<GameObject> clone = managed::Cast<GameObject>(KelvoEngine::Object::Instantiate(ball, holder->get_transform(), true));
    parent.SetPersistentFlag(false);
    ASSERT_TRUE(clone != nullptr);
    EXPECT_TRUE(log.Contains("Cannot instantiate objects with a parent which is persistent. New object will be created without a parent."));
    EXPECT_EQ(nullptr, KelvoTesting::GameObjectWorld::TransformOf(Native(clone)).GetParent());
}

TEST_F(ObjectBindingsTests, DontDestroyOnLoadTakesRootsOnly)
{
    RuntimeSceneManager scenes;
    RuntimeSceneManager* previous = SetSceneManager(&scenes);
    Ref<GameObject> root = Make("Root");
    Ref<GameObject> child = Make("Child");
    Parent(child, root);
    Ref<KelvoEngine::Component> mover = child->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    {
        LogCapture log;
        KelvoEngine::Object::DontDestroyOnLoad(mover);
        EXPECT_TRUE(log.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    }
    {
        LogCapture log;
        KelvoEngine::Object::DontDestroyOnLoad(root);
        KelvoEngine::Object::DontDestroyOnLoad(root);
        EXPECT_FALSE(log.Contains("DontDestroyOnLoad only work"));
    }
    scriptWorld.world.reset();
    SetSceneManager(previous);
}

class HeldOperation : public AsyncOperation
{
public:
    HeldOperation() : AsyncOperation(kMemBaseObject) {}
    bool IsDone() const override { return done; }
    float GetProgress() const override { return 0.25f; }
    bool done = false;
};

TEST_F(ObjectBindingsTests, OperationQueriesReadTheHeldOperationAndTheFinaliserLetsItGo)
{
    HeldOperation* operation = KELVO_NEW(HeldOperation, kMemBaseObject)();
    operation->Retain(); // the test's own reference, to watch the count
    Ref<KelvoEngine::AsyncOperation> handle = managed::New<KelvoEngine::AsyncOperation>();
    handle->m_Ptr = operation;
    EXPECT_FALSE(handle->get_isDone());
    operation->done = true;
    EXPECT_TRUE(handle->get_isDone());
    EXPECT_EQ(0.25f, handle->get_progress());
    EXPECT_EQ(2, operation->GetRefCount());
    handle.Reset();
    EXPECT_EQ(1, operation->GetRefCount());
    operation->Release();

    // A released operation is a value holder without its address.
    Ref<KelvoEngine::AsyncOperation> released = managed::New<KelvoEngine::AsyncOperation>();
    for (KelvoEngine::AsyncOperation* self : {released.Get(), static_cast<KelvoEngine::AsyncOperation*>(nullptr)})
    {
        std::string parameter;
        try
        {
            KELVO_ICALL(int32_t(KelvoEngine::AsyncOperation*), "KelvoEngine.AsyncOperation::get_isDone()")(self);
        }
        catch (managed::Catch<System::ArgumentNullException> e)
        {
            parameter = Text(e->get_ParamName());
        }
        EXPECT_EQ("_kelvo_self", parameter);
    }
    KelvoEngine::AsyncOperation::InternalDestroy(nullptr);

    // The completion event calls the callback once, with the operation.
    int calls = 0;
    System::Object* seen = nullptr;
    released->m_completeCallback = managed::BindFunctor<System::Action<Ref<KelvoEngine::AsyncOperation>>>(
        [&](Ref<KelvoEngine::AsyncOperation> operationHandle) {
            ++calls;
            seen = operationHandle.GetObject();
        });
    released->InvokeCompletionEvent();
    released->InvokeCompletionEvent();
    EXPECT_EQ(1, calls);
    EXPECT_EQ(released.GetObject(), seen);
}

// Each instance body of a destroyed receiver raises an empty NullReferenceException before
// it converts or calls anything.
TEST_F(ObjectBindingsTests, DestroyedReceiversRaiseAnEmptyNullReferenceInEveryBody)
{
    Ref<GameObject> gone = Make("Gone");
    Ref<KelvoEngine::Component> goneMover = gone->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    Ref<KelvoEngine::MonoBehaviour> goneBehaviour = managed::Cast<KelvoEngine::MonoBehaviour>(goneMover);
    KelvoEngine::Object::DestroyImmediate(gone);
    ASSERT_TRUE(gone == nullptr && goneMover == nullptr);
    const Ref<System::Type> type = managed::TypeOf<ScriptAssetTests::Mover>();
    struct Case
    {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"name", [&] { gone->get_name(); }},
        {"hideFlags", [&] { gone->set_hideFlags(KelvoEngine::HideFlags::None); }},
        {"clone", [&] { KelvoEngine::Object::Instantiate(gone); }},
        {"DontDestroyOnLoad", [&] { KelvoEngine::Object::DontDestroyOnLoad(gone); }},
        {"AddComponent", [&] { gone->AddComponent(type); }},
        {"GetComponent", [&] { gone->GetComponent(type); }},
        {"GetComponent<T>", [&] { gone->GetComponent<ScriptAssetTests::Mover>(); }},
        {"GetComponentsInternal", [&] { gone->GetComponentsInternal(type, true, true, true, false, Ref<System::Object>()); }},
        {"layer", [&] { gone->set_layer(3); }},
        {"SetActive", [&] { gone->SetActive(true); }},
        {"SendMessage", [&] { gone->SendMessage(managed::Str("Update")); }},
        {"transform", [&] { gone->get_transform(); }},
        {"component gameObject", [&] { goneMover->get_gameObject(); }},
        {"component transform", [&] { goneMover->get_transform(); }},
        {"component GetComponents", [&] { goneMover->GetComponents(type, Ref<System::Object>()); }},
        {"StartCoroutine", [&] { goneBehaviour->StartCoroutine(managed::Str("Start")); }},
        {"StopCoroutine", [&] { goneBehaviour->StopCoroutine(managed::Str("A name too long to be kept inside the string itself")); }},
        {"Invoke", [&] { goneBehaviour->Invoke(managed::Str("Update"), 1.0f); }},
        {"useGUILayout", [&] { goneBehaviour->set_useGUILayout(true); }},
    };
    BaseAllocator* strings = GetMemoryManager().GetAllocator(kMemString);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint32_t liveStrings = strings->GetAllocationCount();
        std::string message = "not raised";
        try
        {
            c.call();
        }
        catch (managed::Catch<System::NullReferenceException> e)
        {
            message = Text(e->get_Message());
        }
        EXPECT_EQ("", message);
        // No converted argument outlives the raise.
        EXPECT_EQ(liveStrings, strings->GetAllocationCount());
    }
}

TEST_F(ObjectBindingsTests, ArgumentShapesAtTheBoundary)
{
    // A null array is an empty view; a live one is borrowed in place and never owned.
    dynamic_array<int32_t> empty;
    Scripting::MakeArrayView(nullptr, empty);
    EXPECT_EQ(0u, empty.size());
    Ref<managed::Array<int32_t>> numbers = managed::NewArray<int32_t>(3);
    numbers[1] = 7;
    {
        dynamic_array<int32_t> view;
        Scripting::MakeArrayView(numbers->AsArray(), view);
        ASSERT_EQ(3u, view.size());
        EXPECT_EQ(static_cast<const void*>(numbers->Data()), static_cast<const void*>(view.data()));
        EXPECT_EQ(7, view[1]);
    }
    EXPECT_EQ(7, numbers[1]);

    // Strings convert once, on first use; a null string is empty text or a null C string.
    Scripting::ScriptingStringMarshaller none(nullptr);
    EXPECT_EQ(nullptr, none.GetCString());
    EXPECT_EQ("", std::string(none.Get().c_str()));
    Ref<System::String> text = managed::Str("Pitcher");
    Scripting::ScriptingStringMarshaller lazy(text.Get());
    EXPECT_FALSE(lazy.IsConverted());
    EXPECT_EQ("Pitcher", std::string(lazy.Get().c_str()));
    EXPECT_TRUE(lazy.IsConverted());

    EXPECT_EQ(1, Scripting::ToBool(static_cast<int32_t>(0x80000000)));
    EXPECT_EQ(0, Scripting::ToBool(0));

    // A required object argument names itself; a missing element class has the fixed text.
    std::string parameter;
    try
    {
        Scripting::RequireArgument(nullptr, "source");
    }
    catch (managed::Catch<System::ArgumentNullException> e)
    {
        parameter = Text(e->get_ParamName());
    }
    EXPECT_EQ("source", parameter);
    std::string message;
    try
    {
        Scripting::RequireCoreModuleElementClass("NoSuchElement");
    }
    catch (managed::Catch<System::ArgumentException> e)
    {
        message = Text(e->get_Message());
    }
    EXPECT_EQ("Cannot unmarshal. No scripting class type for element!", message);
}

TEST_F(ObjectBindingsTests, NewGameObjectsWithComponentTypes)
{
    auto types = managed::NewArray<Ref<System::Type>>(2);
    types[0] = managed::TypeOf<ScriptAssetTests::Mover>();
    types[1] = managed::TypeOf<ScriptAssetTests::BaseUpdater>();
    Ref<GameObject> made = GameObject::Create(managed::Str("Made"), types);
    EXPECT_EQ(3u, Native(made).GetComponentCount());
    EXPECT_TRUE(made->GetComponent(managed::TypeOf<ScriptAssetTests::BaseUpdater>()) != nullptr);
    Ref<GameObject> bare = GameObject::Create(managed::Str("Bare"), managed::NewArray<Ref<System::Type>>(0));
    EXPECT_EQ(1u, Native(bare).GetComponentCount());
    bool raised = false;
    try
    {
        GameObject::Create(managed::Str("Typeless"), Ref<managed::Array<Ref<System::Type>>>());
    }
    catch (managed::Catch<System::NullReferenceException>)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
    // The object exists before the raise.
    EXPECT_TRUE(GameObject::Find(managed::Str("Typeless")) != nullptr);
    // A script class added by type has a script asset behind it.
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(made->GetComponent(managed::TypeOf<ScriptAssetTests::Mover>())->GetCachedPtr());
    EXPECT_NE(0, behaviour->GetScriptInstanceID());
    // The layer keeps values 0-31.
    made->set_layer(31);
    EXPECT_EQ(31, made->get_layer());
    LogCapture log;
    made->set_layer(-1);
    EXPECT_EQ(31, made->get_layer());
    EXPECT_TRUE(log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
}

TEST_F(ObjectBindingsTests, AnInterfaceFindsTheComponentsThatImplementIt)
{
    Ref<GameObject> root = Make("Root");
    Ref<GameObject> child = Make("Child");
    Parent(child, root);
    root->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    Ref<KelvoEngine::Component> catcher = child->AddComponent(managed::TypeOf<Catcher>());
    ASSERT_TRUE(catcher != nullptr);
    const Ref<System::Type> type = managed::TypeOf<ICatcher>();
    EXPECT_TRUE(root->GetComponentInChildren(type).GetObject() == catcher.GetObject());
    EXPECT_TRUE(root->GetComponent(type) == nullptr);
    // A typed array of the interface holds the one implementer.
    Ref<System::Object> found = root->GetComponentsInternal(type, true, true, true, false, Ref<System::Object>());
    ASSERT_TRUE(found != nullptr);
    Ref<System::Array> array = managed::Cast<System::Array>(found);
    ASSERT_EQ(1, array->get_Length());
    EXPECT_EQ(ICatcher::StaticClass(), array->GetClass()->GetElementClass());
}

TEST_F(ObjectBindingsTests, QueriesOfParentsAndListsFollowTheirFlags)
{
    Ref<GameObject> root = Make("Root");
    Ref<GameObject> child = Make("Child");
    Parent(child, root);
    Ref<KelvoEngine::Component> rootMover = root->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    Ref<KelvoEngine::Component> childMover = child->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    const Ref<System::Type> type = managed::TypeOf<ScriptAssetTests::Mover>();
    EXPECT_TRUE(child->GetComponentInParent(type).GetObject() == childMover.GetObject());
    EXPECT_TRUE(childMover->GetComponentInParent(type).GetObject() == childMover.GetObject());
    KelvoEngine::Object::DestroyImmediate(childMover);
    EXPECT_TRUE(child->GetComponentInParent(type).GetObject() == rootMover.GetObject());
    root->SetActive(false);
    // An inactive parent is never searched.
    EXPECT_TRUE(child->GetComponentInParent(type) == nullptr);
    root->SetActive(true);

    // A list with a longer item array keeps it: size becomes the count, version goes up.
    Ref<System::Collections::Generic::List<Ref<KelvoEngine::Component>>> list =
        managed::New<System::Collections::Generic::List<Ref<KelvoEngine::Component>>>();
    for (int i = 0; i < 5; ++i)
        list->Add(Ref<KelvoEngine::Component>());
    struct ListView
    {
        void* header[2];
        System::Object* items;
        int32_t size;
        int32_t version;
    };
    const ListView& view = *reinterpret_cast<const ListView*>(list.Get());
    System::Object* items = view.items;
    const int32_t version = view.version;
    EXPECT_TRUE(root->GetComponentsInternal(type, false, true, true, false, list) == nullptr);
    EXPECT_EQ(items, view.items);
    EXPECT_EQ(1, list->get_Count());
    EXPECT_EQ(version + 1, view.version);
    EXPECT_TRUE(list->get_Item(0).GetObject() == rootMover.GetObject());
    // Without a list: a new array of the component class.
    Ref<System::Object> found = root->GetComponentsInternal(managed::TypeOf<KelvoEngine::Transform>(), false, true, true, false, Ref<System::Object>());
    ASSERT_TRUE(found != nullptr);
    EXPECT_EQ(2, managed::Cast<System::Array>(found)->get_Length());
}

// The caller passes the address just past its result slot: the fast path writes the slot
// that ends there and leaves the address itself alone.
TEST_F(ObjectBindingsTests, TheFastPathWritesTheSlotEndingAtTheAddress)
{
    Ref<GameObject> holder = Make("Holder");
    Ref<KelvoEngine::Component> mover = holder->AddComponent(managed::TypeOf<ScriptAssetTests::Mover>());
    struct Case
    {
        const char* what;
        Ref<System::Type> type;
        System::Object* expected;
    };
    const Case cases[] = {
        {"engine type", managed::TypeOf<KelvoEngine::Transform>(), holder->get_transform().GetObject()},
        {"script class", managed::TypeOf<ScriptAssetTests::Mover>(), mover.GetObject()},
        {"missing", managed::TypeOf<ScriptAssetTests::BaseUpdater>(), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Ref<System::Object> slots[2] = {managed::Str("before"), managed::Str("after")};
        System::Object* after = slots[1].GetObject();
        holder->GetComponentFastPath(c.type, slots + 1);
        EXPECT_EQ(c.expected, slots[0].GetObject());
        EXPECT_EQ(after, slots[1].GetObject());
        slots[0] = managed::Str("before");
        mover->GetComponentFastPath(c.type, slots + 1);
        EXPECT_EQ(c.expected, slots[0].GetObject());
        EXPECT_EQ(after, slots[1].GetObject());
    }
    EXPECT_TRUE(holder->GetComponent<KelvoEngine::Transform>().GetObject() == holder->get_transform().GetObject());
    EXPECT_EQ(8, KELVO_ICALL(int32_t(), "KelvoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()")());
}
}
