#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/Testing/FrameServices.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PlayMode.h"
#include "scriptapi/core/Component.h"

namespace
{
using KelvoEngine::GameObject;
using managed::Ref;

class ObjectBindingsTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
        // The real core module answers for the engine's classes here, not the bridge's test module.
        manager->SetAssemblies({"KelvoEngine.dll", "KelvoEngine.CoreModule.dll", "KelvoEngine.PhysicsModule.dll", ScriptAssetTests::kScriptImage},
            {0, 2, 2, 0});
        monoManager->LoadAssemblies();
        manager->BuildNativeTypeTables();
        world = std::make_unique<KelvoTesting::GameObjectWorld>([](MessageHandler& handler) { MonoBehaviour::RegisterMessageHandlers(handler); });
        ASSERT_TRUE(frame.Install());
        previousRules = SetComponentScriptRules(&Scripting::GetScriptComponentRules());
    }
    void TearDown() override
    {
        SetWorldPlayingForTests(true);
        world.reset();
        SetComponentScriptRules(previousRules);
        frame.Uninstall();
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

    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
    KelvoTesting::FrameServices frame;
    const ComponentScriptRules* previousRules = nullptr;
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
    world->DestroyGameObject(Native(a));
    world->DestroyGameObject(Native(b));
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
    world->DestroyGameObject(Native(main));
    EXPECT_EQ("null", Text(main->ToString()));
}

TEST_F(ObjectBindingsTests, BodiesOfADestroyedReceiverRaiseAnEmptyNullReference)
{
    Ref<GameObject> gone = Make("Gone");
    world->DestroyGameObject(Native(gone));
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
}
