#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Memory/MemoryManager.h"
#include "serialize/AfterLoadQueue.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace GameObjectTestsDetail
{
// Everything the test components report, in order.
std::vector<std::string> g_Events;

// A component of any class of the engine table (the game object sees only its type
// record). Transform-typed ones also stand in for the transform tree: parent and children.
class TestComponent : public Kelvo::Component
{
public:
    TestComponent(const RTTI& type, const std::string& name) : Kelvo::Component(kMemBaseObject, kCreationModeDefault), m_Type(&type), name(name) {}
    const RTTI& GetTypeDescriptor() const override { return *m_Type; }

    void OnAfterLoad(AfterLoadMode mode) override
    {
        g_Events.push_back(name + " afterload " + std::to_string(static_cast<int>(mode)));
        if (onAfterLoad)
            onAfterLoad(*this, mode);
    }
    void OnDeactivated(int32_t mode) override
    {
        g_Events.push_back(name + " deactivated " + std::to_string(mode));
        if (onDeactivated)
            onDeactivated(*this, mode);
    }
    uint32_t GetExtraInfo22() const override { return extraInfo; }
    void OnHandledMessageMaskChanged(uint32_t mask) override { g_Events.push_back(name + " mask " + std::to_string(mask)); }
    void ResetToDefaults() override { g_Events.push_back(name + " reset"); }

    const RTTI* m_Type;
    std::string name;
    uint32_t extraInfo = 0;
    std::function<void(TestComponent&, AfterLoadMode)> onAfterLoad;
    std::function<void(TestComponent&, int32_t)> onDeactivated;
    // Tree links of a transform stand-in.
    TestComponent* parent = nullptr;
    std::vector<TestComponent*> children;
};

// A component class of its own, so that it can register message handlers.
class MessageReceiver : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(MessageReceiver, Kelvo::Component)
public:
    MessageReceiver(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}

    void OnLayersChanged() { g_Events.push_back(tag + " layers " + std::to_string(GetGameObject().GetLayer())); }
    void OnDidRemoveComponent(Kelvo::Component* removed) { g_Events.push_back(tag + " removed " + removed->GetClassName()); }
    void OnDidModifyMesh()
    {
        g_Events.push_back(tag + " mesh");
        // A copy: the handler may destroy this component, and the function with it.
        std::function<void(MessageReceiver&)> handler = onMesh;
        if (handler)
            handler(*this);
    }

    std::string tag;
    std::function<void(MessageReceiver&)> onMesh;
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(MessageReceiver)
KELVO_IMPLEMENT_CLASS(MessageReceiver, 900601, "GameObjectTests", false);

TestComponent* AsTest(Kelvo::Component& component)
{
    TestComponent* test = dynamic_cast<TestComponent*>(&component);
    EXPECT_NE(nullptr, test) << "only test components stand in for transforms";
    return test;
}

void RemoveChild(TestComponent& parent, TestComponent& child)
{
    parent.children.erase(std::remove(parent.children.begin(), parent.children.end(), &child), parent.children.end());
}

// ---- the transform tree, as the transform module will provide it
Kelvo::Component* FakeGetParent(Kelvo::Component& transform)
{
    return AsTest(transform)->parent;
}
size_t FakeGetChildCount(Kelvo::Component& transform)
{
    return AsTest(transform)->children.size();
}
Kelvo::Component* FakeGetChild(Kelvo::Component& transform, size_t index)
{
    TestComponent* t = AsTest(transform);
    return index < t->children.size() ? t->children[index] : nullptr;
}
bool g_RefuseTakeOver = false;
bool FakeTakeOver(Kelvo::Component& oldTransform, Kelvo::Component& newTransform)
{
    TestComponent* o = AsTest(oldTransform);
    TestComponent* n = AsTest(newTransform);
    g_Events.push_back("take over " + o->name + " -> " + n->name);
    if (g_RefuseTakeOver)
        return false;
    n->parent = o->parent;
    if (o->parent != nullptr)
        std::replace(o->parent->children.begin(), o->parent->children.end(), o, n);
    n->children = o->children;
    for (TestComponent* child : n->children)
        child->parent = n;
    o->parent = nullptr;
    o->children.clear();
    return true;
}
void FakeFinishSwap(Kelvo::Component& newTransform)
{
    g_Events.push_back("finish swap " + AsTest(newTransform)->name);
}
void FakeMerge(Kelvo::Component& from, Kelvo::Component& into, bool copyValues)
{
    TestComponent* f = AsTest(from);
    TestComponent* i = AsTest(into);
    g_Events.push_back("merge " + f->name + " into " + i->name + (copyValues ? " copying" : ""));
    if (f->parent != nullptr)
    {
        if (i->parent == nullptr)
            std::replace(f->parent->children.begin(), f->parent->children.end(), f, i);
        else
            RemoveChild(*f->parent, *f);
        if (i->parent == nullptr)
            i->parent = f->parent;
    }
    for (TestComponent* child : f->children)
    {
        child->parent = i;
        i->children.push_back(child);
    }
    f->children.clear();
    f->parent = nullptr;
}
const GameObjectTransformLinks kFakeLinks = {&FakeGetParent, &FakeGetChildCount, &FakeGetChild, &FakeTakeOver, &FakeFinishSwap, &FakeMerge};

// ---- the scene list
std::map<const Kelvo::Component*, int32_t> g_RootScenes;
int32_t g_ActiveScene = -1;
int32_t g_LastScene = -1;
int32_t FakeSceneOfRoot(Kelvo::Component& root)
{
    std::map<const Kelvo::Component*, int32_t>::const_iterator it = g_RootScenes.find(&root);
    return it != g_RootScenes.end() ? it->second : -1;
}
int32_t FakeActiveScene()
{
    return g_ActiveScene;
}
int32_t FakeLastScene()
{
    return g_LastScene;
}
void FakeMoveToScene(GameObject& gameObject, int32_t scene)
{
    g_Events.push_back(std::string("move ") + gameObject.GetName() + " to scene " + std::to_string(scene));
    g_RootScenes[gameObject.GetTransformComponent()] = scene;
}
const GameObjectSceneServices kFakeScenes = {&FakeSceneOfRoot, &FakeActiveScene, &FakeLastScene, &FakeMoveToScene};

// ---- object creation and destruction
std::vector<int32_t> g_Created;

TestComponent* MakeComponent(int32_t classID, const std::string& name)
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(TestComponent), 16);
    TestComponent* component = new (memory) TestComponent(GetEngineClassType(classID), name);
    Object::AssignNewInstanceID(component);
    g_Created.push_back(component->GetInstanceID());
    return component;
}

MessageReceiver* MakeReceiver(const std::string& tag)
{
    MessageReceiver* receiver = static_cast<MessageReceiver*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &MessageReceiver::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    receiver->tag = tag;
    g_Created.push_back(receiver->GetInstanceID());
    return receiver;
}

// The add-component service as the scene loader will provide it.
Kelvo::Component* FakeAddComponent(GameObject& gameObject, const RTTI& type)
{
    TestComponent* component = MakeComponent(type.persistentClassID, std::string(gameObject.GetName()) + ".added");
    g_Events.push_back("add " + std::string(type.className));
    gameObject.AppendComponent(*component);
    component->ResetToDefaults();
    component->OnAfterLoad(kAfterLoadCreatedByCode);
    return component;
}

// The destruction service's work on a whole game object: marked, deactivated, its
// components destroyed (they leave the list themselves), then the object.
void DestroyGameObjectWithComponents(GameObject& gameObject)
{
    gameObject.SetBeingDestroyed(true);
    gameObject.DeactivateSelf(kDeactivateForDestroy);
    while (gameObject.GetComponentCount() > 0)
    {
        Kelvo::Component* component = gameObject.ComponentAt(gameObject.GetComponentCount() - 1);
        if (component == nullptr)
            break;
        Object::DestroyAndFree(component);
    }
    Object::DestroyAndFree(&gameObject);
}

TestComponent* TransformOf(GameObject& gameObject)
{
    Kelvo::Component* transform = gameObject.GetTransformComponent();
    return transform != nullptr ? AsTest(*transform) : nullptr;
}

void SetParent(GameObject& child, GameObject& parent)
{
    TestComponent* c = TransformOf(child);
    TestComponent* p = TransformOf(parent);
    c->parent = p;
    p->children.push_back(c);
}

std::vector<std::string> ListNames(const GameObjectListNode* head)
{
    std::vector<std::string> names;
    if (head == nullptr)
        return names;
    for (const GameObjectListNode* node = head->next; node != head; node = node->next)
        names.push_back(node->gameObject->GetName());
    return names;
}

class GameObjectTests : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        MessageHandler& handler = GetMessageHandler();
        // Handlers other classes registered earlier in the process (the real Transform's)
        // must not reach the stand-in transforms.
        handler.Cleanup();
        handler.Initialize(&Object::GetTypeStatic());
        RegisterMessageHandler<&MessageReceiver::OnLayersChanged>(handler, kOnLayersChanged);
        RegisterMessageHandler<&MessageReceiver::OnDidRemoveComponent>(handler, kOnDidRemoveComponent, &Kelvo::Component::GetTypeStatic());
        RegisterMessageHandler<&MessageReceiver::OnDidModifyMesh>(handler, kOnDidModifyMesh);
        handler.ResolveCallbacks();
        GameObject::InitializeClass();
        m_PreviousLinks = GameObject::SetTransformLinks(&kFakeLinks);
        m_PreviousScenes = GameObject::SetSceneServices(&kFakeScenes);
        m_PreviousAdd = GameObject::SetAddComponentFunction(&FakeAddComponent);
        m_PreviousOrder = SetScriptExecutionOrderFunction(nullptr);
        g_Events.clear();
        g_Created.clear();
        g_RootScenes.clear();
        g_ActiveScene = -1;
        g_LastScene = -1;
        g_RefuseTakeOver = false;
    }

    void TearDown() override
    {
        // Components first: they leave the lists of their game objects.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int32_t id : g_Created)
            {
                Object* object = Object::IDToPointer(id);
                if (object != nullptr && (pass == 1 || object->Is<Kelvo::Component>()))
                    Object::DestroyAndFree(object);
            }
        }
        g_Created.clear();
        GameObject::SetTransformLinks(m_PreviousLinks);
        GameObject::SetSceneServices(m_PreviousScenes);
        GameObject::SetAddComponentFunction(m_PreviousAdd);
        SetScriptExecutionOrderFunction(m_PreviousOrder);
        GameObject::CleanupClass();
    }

    GameObject* MakeGameObject(const std::string& name, int32_t transformClassID = kClassIDTransform)
    {
        GameObject* gameObject = static_cast<GameObject*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &GameObject::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        gameObject->ResetToDefaults();
        gameObject->SetName(name.c_str());
        g_Created.push_back(gameObject->GetInstanceID());
        if (transformClassID != 0)
            gameObject->AppendComponent(*MakeComponent(transformClassID, name + ".T"));
        return gameObject;
    }

    TestComponent* AddTo(GameObject& gameObject, int32_t classID, const std::string& name)
    {
        TestComponent* component = MakeComponent(classID, name);
        gameObject.AppendComponent(*component);
        return component;
    }

    const GameObjectTransformLinks* m_PreviousLinks = nullptr;
    const GameObjectSceneServices* m_PreviousScenes = nullptr;
    AddComponentFunction m_PreviousAdd = nullptr;
    ScriptExecutionOrderFunction m_PreviousOrder = nullptr;
};
}

using namespace GameObjectTestsDetail;

// ---------------------------------------------------------------------------------------
// Classes

TEST_F(GameObjectTests, ClassesComeFromTheEngineTable)
{
    EXPECT_EQ(kClassIDGameObject, GameObject::GetTypeStatic().persistentClassID);
    EXPECT_EQ(&EditorExtension::GetTypeStatic(), GameObject::GetTypeStatic().base);
    EXPECT_STREQ("Component", Kelvo::Component::GetTypeStatic().className);
    EXPECT_STREQ("Kelvo", Kelvo::Component::GetTypeStatic().classNamespace);
    EXPECT_TRUE(GetEngineClassType(kClassIDTransform).IsDerivedFrom(Kelvo::Component::GetTypeStatic()));

    GameObject* gameObject = MakeGameObject("Fresh", 0);
    EXPECT_EQ(0u, gameObject->GetLayer());
    EXPECT_EQ(0u, gameObject->GetTag());
    EXPECT_FALSE(gameObject->IsSelfActive());
    EXPECT_EQ(GameObject::kActiveCacheUnknown, gameObject->GetActiveInHierarchyCache());
    EXPECT_EQ(0u, gameObject->GetActivationPhase());
    EXPECT_EQ(0u, gameObject->GetHandledMessageMask());
    EXPECT_EQ(0u, gameObject->GetComponentCount());
    EXPECT_FALSE(gameObject->IsInActiveList());
}

// ---------------------------------------------------------------------------------------
// Type queries

TEST_F(GameObjectTests, QueriesFindDerivedComponentsButExactQueriesDoNot)
{
    GameObject* gameObject = MakeGameObject("Canvas", kClassIDRectTransform);
    Kelvo::Component* rect = gameObject->ComponentAt(0);
    TestComponent* collider = AddTo(*gameObject, kClassIDBoxCollider, "box");
    TestComponent* renderer = AddTo(*gameObject, kClassIDMeshRenderer, "renderer");

    struct Case
    {
        int32_t classID;
        bool exact;
        Kelvo::Component* expected;
    };
    const Case cases[] = {
        {kClassIDTransform, false, rect},
        {kClassIDTransform, true, nullptr},
        {kClassIDRectTransform, true, rect},
        {kClassIDRectTransform, false, rect},
        {kClassIDCollider, false, collider},
        {kClassIDCollider, true, nullptr},
        {kClassIDBoxCollider, true, collider},
        {kClassIDRenderer, false, renderer},
        {kClassIDComponent, false, rect}, // the first in list order
        {kClassIDRigidbody, false, nullptr},
        {kClassIDGameObject, false, nullptr},
    };
    for (const Case& c : cases)
    {
        const RTTI& type = GetEngineClassType(c.classID);
        SCOPED_TRACE(std::string(type.className) + (c.exact ? " exact" : ""));
        EXPECT_EQ(c.expected, c.exact ? gameObject->QueryComponentExactType(type) : gameObject->QueryComponentByType(type));
    }
    EXPECT_EQ(rect, gameObject->GetTransformComponent());
    EXPECT_EQ(1, gameObject->FindComponentSlot(*collider));
    EXPECT_EQ(-1, gameObject->FindComponentSlot(*MakeComponent(kClassIDBoxCollider, "elsewhere")));
    EXPECT_EQ(nullptr, gameObject->ComponentAt(3));
    EXPECT_EQ(GetEngineClassType(kClassIDMeshRenderer).runtimeTypeIndex, gameObject->ComponentTypeIndexAt(2));
    EXPECT_EQ(RTTI::kUndefinedRuntimeTypeIndex, gameObject->ComponentTypeIndexAt(3));
}

// ---------------------------------------------------------------------------------------
// Editing primitives

TEST_F(GameObjectTests, AttachingTellsTheComponentWhetherItsObjectIsActive)
{
    GameObject* active = MakeGameObject("Active");
    active->SetActive(true);
    GameObject* inactive = MakeGameObject("Inactive");
    active->SetHideFlags(5);
    g_Events.clear();

    TestComponent* first = AddTo(*active, kClassIDMeshRenderer, "first");
    TestComponent* front = MakeComponent(kClassIDRigidbody, "front");
    active->AddComponentAtFront(*front);
    TestComponent* dormant = AddTo(*inactive, kClassIDMeshRenderer, "dormant");
    TestComponent* quiet = MakeComponent(kClassIDMeshRenderer, "quiet");
    active->AppendComponentUnattached(*quiet);

    EXPECT_EQ((std::vector<std::string>{"first afterload 8", "front afterload 8", "dormant afterload 0"}), g_Events);
    EXPECT_EQ(active, first->GetGameObjectPtr());
    EXPECT_EQ(active, quiet->GetGameObjectPtr());
    EXPECT_EQ(5u, first->GetHideFlags());
    EXPECT_EQ(0u, quiet->GetHideFlags());
    EXPECT_EQ(0, active->FindComponentSlot(*front));
    EXPECT_EQ(3, active->FindComponentSlot(*quiet));

    // Hide flags reach every component in list order.
    active->SetHideFlags(0x43);
    for (size_t i = 0; i < active->GetComponentCount(); ++i)
        EXPECT_EQ(0x43u, active->ComponentAt(i)->GetHideFlags());
    EXPECT_EQ(0x43u, active->GetHideFlags());

    // A component is listed by one game object once.
    TransferLogCapture log;
    inactive->AppendComponent(*first);
    active->AppendComponent(*first);
    EXPECT_EQ(2u, log.Messages().size());
    EXPECT_TRUE(log.Contains("Component (MeshRenderer) already belongs to a GameObject and cannot be added again."));
    EXPECT_EQ(2u, inactive->GetComponentCount());
    EXPECT_EQ(4u, active->GetComponentCount());
    EXPECT_EQ(inactive, dormant->GetGameObjectPtr());
}

TEST_F(GameObjectTests, ErasingSendsTheRemovalAndKeepsTheComponent)
{
    GameObject* gameObject = MakeGameObject("Holder");
    MessageReceiver* receiver = MakeReceiver("receiver");
    gameObject->AppendComponent(*receiver);
    TestComponent* collider = AddTo(*gameObject, kClassIDBoxCollider, "box");
    TestComponent* renderer = AddTo(*gameObject, kClassIDMeshRenderer, "renderer");
    g_Events.clear();

    gameObject->EraseComponentAt(2);
    EXPECT_EQ((std::vector<std::string>{"receiver removed BoxCollider"}), g_Events);
    EXPECT_EQ(nullptr, collider->GetGameObjectPtr());
    EXPECT_EQ(collider, Object::IDToPointer(collider->GetInstanceID()));
    EXPECT_EQ(3u, gameObject->GetComponentCount());
    EXPECT_EQ(renderer, gameObject->ComponentAt(2));

    TransferLogCapture log;
    gameObject->EraseComponentAt(3);
    EXPECT_TRUE(log.Contains("Component index 3 is out of range: the GameObject has 3 components."));
    EXPECT_EQ(3u, gameObject->GetComponentCount());
}

// Destroying either side leaves no pointer to it behind.
TEST_F(GameObjectTests, DestroyedComponentsAndGameObjectsLeaveNoDanglingLinks)
{
    GameObject* gameObject = MakeGameObject("Holder");
    gameObject->SetActive(true);
    TestComponent* renderer = AddTo(*gameObject, kClassIDMeshRenderer, "renderer");
    TestComponent* collider = AddTo(*gameObject, kClassIDBoxCollider, "box");
    Object::DestroyAndFree(renderer);
    ASSERT_EQ(2u, gameObject->GetComponentCount());
    EXPECT_EQ(collider, gameObject->ComponentAt(1));

    ASSERT_TRUE(gameObject->IsInActiveList());
    Object::DestroyAndFree(gameObject);
    EXPECT_EQ(nullptr, collider->GetGameObjectPtr());
    EXPECT_TRUE(ListNames(GameObject::GetUntaggedActiveGameObjects()).empty());
}

TEST_F(GameObjectTests, ComponentNamesAndEnabledFlagGoThroughTheGameObject)
{
    TestComponent* detached = MakeComponent(kClassIDBoxCollider, "box");
    EXPECT_STREQ("BoxCollider", detached->GetName());
    detached->SetName("ignored");
    EXPECT_STREQ("BoxCollider", detached->GetName());
    EXPECT_FALSE(detached->IsActive());
    EXPECT_EQ(0, detached->GetGameObjectInstanceID());

    GameObject* gameObject = MakeGameObject("Catcher");
    gameObject->AppendComponent(*detached);
    EXPECT_STREQ("Catcher", detached->GetName());
    detached->SetName("Umpire");
    EXPECT_STREQ("Umpire", gameObject->GetName());
    EXPECT_EQ(kMemBaseObject, gameObject->GetMemoryLabel());

    EXPECT_FALSE(detached->HasEnabledFlag());
    EXPECT_TRUE(detached->GetEnabled());
    TransferLogCapture log;
    detached->SetEnabled(false);
    EXPECT_TRUE(log.Contains("Component of class 'BoxCollider' does not support SetEnabled calls. Do not call SetEnabled on this class."));
    EXPECT_TRUE(detached->GetEnabled());

    dynamic_array<int32_t> ids(kMemTempAlloc);
    gameObject->AppendReferencedInstanceIDs(ids);
    detached->AppendReferencedInstanceIDs(ids);
    ASSERT_EQ(3u, ids.size());
    EXPECT_EQ(gameObject->ComponentAt(0)->GetInstanceID(), ids[0]);
    EXPECT_EQ(detached->GetInstanceID(), ids[1]);
    EXPECT_EQ(gameObject->GetInstanceID(), ids[2]);
}

// ---------------------------------------------------------------------------------------
// Activation

TEST_F(GameObjectTests, ActivatingAParentLeavesAnInactiveChildAndItsSubtreeAlone)
{
    GameObject* parent = MakeGameObject("P");
    GameObject* child = MakeGameObject("C");
    GameObject* grandchild = MakeGameObject("G");
    AddTo(*parent, kClassIDMeshRenderer, "P.R");
    AddTo(*child, kClassIDMeshRenderer, "C.R");
    AddTo(*grandchild, kClassIDMeshRenderer, "G.R");
    SetParent(*child, *parent);
    SetParent(*grandchild, *child);
    grandchild->SetActive(true); // own flag set, held back by its inactive parent
    EXPECT_FALSE(child->IsActive());
    g_Events.clear();

    parent->SetActive(true);
    EXPECT_EQ((std::vector<std::string>{"P.T afterload 8", "P.R afterload 8"}), g_Events);
    EXPECT_TRUE(parent->IsActive());
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(grandchild->IsActive());
    EXPECT_TRUE(grandchild->IsSelfActive());
    EXPECT_EQ((std::vector<std::string>{"P"}), ListNames(GameObject::GetUntaggedActiveGameObjects()));

    // Activating the child now brings the grandchild along, deepest components first.
    g_Events.clear();
    child->SetActive(true);
    EXPECT_EQ((std::vector<std::string>{"G.T afterload 8", "C.T afterload 8", "G.R afterload 8", "C.R afterload 8"}), g_Events);
    EXPECT_TRUE(grandchild->IsActive());
    EXPECT_EQ((std::vector<std::string>{"P", "G", "C"}), ListNames(GameObject::GetUntaggedActiveGameObjects()));
}

TEST_F(GameObjectTests, DeactivationReachesTheDeepestObjectsFirst)
{
    GameObject* root = MakeGameObject("R");
    GameObject* a = MakeGameObject("A");
    GameObject* a1 = MakeGameObject("A1");
    GameObject* a11 = MakeGameObject("A11");
    GameObject* b = MakeGameObject("B");
    for (GameObject* g : {root, a, a1, a11, b})
    {
        AddTo(*g, kClassIDMeshRenderer, std::string(g->GetName()) + ".R");
        g->SetActive(true);
    }
    SetParent(*a, *root);
    SetParent(*a1, *a);
    SetParent(*a11, *a1);
    SetParent(*b, *root);
    g_Events.clear();

    root->SetActive(false);
    EXPECT_EQ((std::vector<std::string>{"A11.T deactivated 0", "A11.R deactivated 0", "A1.T deactivated 0", "A1.R deactivated 0",
                  "A.T deactivated 0", "A.R deactivated 0", "B.T deactivated 0", "B.R deactivated 0", "R.T deactivated 0",
                  "R.R deactivated 0"}),
        g_Events);
    for (GameObject* g : {root, a, a1, a11, b})
    {
        EXPECT_FALSE(g->IsActive()) << g->GetName();
        EXPECT_FALSE(g->IsInActiveList()) << g->GetName();
    }
    EXPECT_TRUE(a->IsSelfActive());
    EXPECT_FALSE(root->IsSelfActive());

    // The mode reaches the components; an already inactive object only clears its flag.
    g_Events.clear();
    a11->DeactivateSelf(kDeactivateForDestroy);
    EXPECT_TRUE(g_Events.empty());
    EXPECT_FALSE(a11->IsSelfActive());
    b->SetActive(false);
    root->SetActive(true);
    g_Events.clear();
    root->DeactivateSelf(kDeactivateForDestroy);
    EXPECT_EQ((std::vector<std::string>{"A1.T deactivated 1", "A1.R deactivated 1", "A.T deactivated 1", "A.R deactivated 1",
                  "R.T deactivated 1", "R.R deactivated 1"}),
        g_Events);
}

// Transforms first (children's before their parents'), then the fixed classes, then other
// components, the animator, the sorting group and last the scripts in execution order;
// every component sees the whole subtree already active.
TEST_F(GameObjectTests, ActivationFinishesTheSubtreeInBucketOrder)
{
    GameObject* root = MakeGameObject("R");
    GameObject* child = MakeGameObject("C");
    SetParent(*child, *root);
    child->SetActive(true);
    TestComponent* s1 = AddTo(*root, kClassIDMonoBehaviour, "S1");
    AddTo(*root, kClassIDRigidbody, "RB");
    AddTo(*child, kClassIDBoxCollider, "BC");
    AddTo(*child, kClassIDAnimator, "AN");
    TestComponent* s2 = AddTo(*child, kClassIDMonoBehaviour, "S2");
    AddTo(*child, kClassIDSortingGroup, "SG");
    AddTo(*child, kClassIDMeshRenderer, "MR");
    TestComponent* s3 = AddTo(*child, kClassIDMonoBehaviour, "S3");
    static std::map<int32_t, int32_t> orders;
    orders = {{s1->GetInstanceID(), 5}, {s2->GetInstanceID(), -1}, {s3->GetInstanceID(), 5}};
    SetScriptExecutionOrderFunction([](int32_t id, const RTTI&) { return orders.count(id) != 0 ? orders[id] : 0; });
    TransformOf(*child)->onAfterLoad = [&](TestComponent&, AfterLoadMode) {
        g_Events.push_back(std::string("root ") + (root->IsActive() ? "active" : "inactive") + (root->IsInActiveList() ? " listed" : "") +
            ", child " + (child->IsActive() ? "active" : "inactive") + (child->IsInActiveList() ? " listed" : ""));
    };
    g_Events.clear();

    root->SetActive(true);
    // Equal orders: the larger instance id (the earlier object) first.
    ASSERT_GT(s1->GetInstanceID(), s3->GetInstanceID());
    EXPECT_EQ((std::vector<std::string>{"C.T afterload 8", "root active listed, child active listed", "R.T afterload 8", "RB afterload 8",
                  "BC afterload 8", "MR afterload 8", "AN afterload 8", "SG afterload 8", "S2 afterload 8", "S1 afterload 8",
                  "S3 afterload 8"}),
        g_Events);
}

TEST_F(GameObjectTests, ActivityFollowsOwnFlagsAncestorsAndPersistence)
{
    GameObject* root = MakeGameObject("R");
    GameObject* child = MakeGameObject("C");
    SetParent(*child, *root);
    struct Case
    {
        bool rootFlag;
        bool childFlag;
        bool persistentChild;
        bool childActive;
    };
    const Case cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false}, // objects in asset files are never active
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rootFlag << c.childFlag << c.persistentChild);
        child->SetPersistentFlag(c.persistentChild);
        child->ResetActiveInHierarchyCache();
        root->SetActive(c.rootFlag);
        child->SetActive(c.childFlag);
        child->ResetActiveInHierarchyCache();
        EXPECT_EQ(c.childActive, child->IsActive());
        EXPECT_EQ(c.rootFlag && c.childFlag, child->IsActiveUncached());
    }
    child->SetPersistentFlag(false);
}

TEST_F(GameObjectTests, ActivationRefusesReentryAndObjectsBeingDestroyed)
{
    GameObject* gameObject = MakeGameObject("Busy");
    gameObject->SetActive(true);
    // A component that tries to switch its object back on while it is switched off.
    TransformOf(*gameObject)->onDeactivated = [&](TestComponent&, int32_t) { gameObject->SetActive(true); };
    TransferLogCapture log;
    gameObject->SetActive(false);
    EXPECT_TRUE(log.Contains("GameObject is already being activated or deactivated."));
    EXPECT_EQ(0u, gameObject->GetActivationPhase());
    TransformOf(*gameObject)->onDeactivated = nullptr;

    GameObject* doomed = MakeGameObject("Doomed");
    doomed->SetBeingDestroyed(true);
    TransferLogCapture log2;
    doomed->SetActive(true);
    EXPECT_TRUE(log2.Contains("GameObjects can not be made active when they are being destroyed."));
    EXPECT_FALSE(doomed->IsSelfActive());
    EXPECT_FALSE(doomed->IsActive());
    // The mark survives a deactivation pass.
    doomed->SetBeingDestroyed(false);
    doomed->SetActive(true);
    doomed->SetBeingDestroyed(true);
    doomed->SetActive(false);
    EXPECT_TRUE(doomed->IsBeingDestroyed());
    EXPECT_EQ(static_cast<uint32_t>(GameObject::kBeingDestroyed), doomed->GetActivationPhase());
}

TEST_F(GameObjectTests, ReparentedObjectsFollowTheirNewParent)
{
    GameObject* off = MakeGameObject("Off");
    GameObject* mover = MakeGameObject("Mover");
    mover->SetActive(true);
    g_Events.clear();
    SetParent(*mover, *off);
    mover->RefreshActivationAfterParentChange();
    EXPECT_EQ((std::vector<std::string>{"Mover.T deactivated 0"}), g_Events);
    EXPECT_FALSE(mover->IsActive());
    EXPECT_FALSE(mover->IsInActiveList());

    // An object whose activity was never asked follows on its next query only.
    GameObject* unknown = MakeGameObject("Unknown");
    unknown->ResetActiveInHierarchyCache();
    g_Events.clear();
    unknown->RefreshActivationAfterParentChange();
    EXPECT_TRUE(g_Events.empty());
}

TEST_F(GameObjectTests, TaggedObjectsUseTheirOwnActiveList)
{
    GameObject* plain = MakeGameObject("Plain");
    GameObject* tagged = MakeGameObject("Tagged");
    tagged->SetTag(5);
    GameObject* later = MakeGameObject("Later");
    for (GameObject* g : {plain, tagged, later})
        g->SetActive(true);
    EXPECT_EQ((std::vector<std::string>{"Plain", "Later"}), ListNames(GameObject::GetUntaggedActiveGameObjects()));
    EXPECT_EQ((std::vector<std::string>{"Tagged"}), ListNames(GameObject::GetTaggedActiveGameObjects()));
    plain->SetTag(7);
    EXPECT_EQ((std::vector<std::string>{"Tagged", "Plain"}), ListNames(GameObject::GetTaggedActiveGameObjects()));
    GameObject* fresh = MakeGameObject("Fresh");
    fresh->SetLayer(3);
    fresh->SetTag(4);
    fresh->ResetToDefaults();
    EXPECT_EQ(0u, fresh->GetLayer());
    EXPECT_EQ(0u, fresh->GetTag());

    // Loading from a file forgets the cached activity and refreshes the membership; other
    // modes keep the cached answer.
    tagged->SetPersistentFlag(true);
    tagged->OnAfterLoad(kAfterLoadCreatedByCode);
    EXPECT_TRUE(tagged->IsInActiveList());
    tagged->OnAfterLoad(kAfterLoadFromFile);
    EXPECT_FALSE(tagged->IsActive());
    EXPECT_FALSE(tagged->IsInActiveList());
    tagged->SetPersistentFlag(false);
    EXPECT_EQ((std::vector<std::string>{"Plain"}), ListNames(GameObject::GetTaggedActiveGameObjects()));
}

// ---------------------------------------------------------------------------------------
// Layers and messages

TEST_F(GameObjectTests, SetLayerChecksTheRangeAndAlwaysAnnounces)
{
    GameObject* gameObject = MakeGameObject("Layered");
    gameObject->AppendComponent(*MakeReceiver("r"));
    struct Case
    {
        uint32_t layer;
        uint32_t stored;
        const char* event; // null: nothing sent
        bool error;
    };
    const Case cases[] = {
        {5, 5, "r layers 5", false},
        {5, 5, "r layers 5", false}, // the same layer again is announced again
        {31, 31, "r layers 31", false},
        {32, 31, nullptr, true},
        {0xFFFFFFFFu, 31, nullptr, true},
        {0, 0, "r layers 0", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layer);
        g_Events.clear();
        TransferLogCapture log;
        gameObject->SetLayer(c.layer);
        EXPECT_EQ(c.stored, gameObject->GetLayer());
        EXPECT_EQ(c.event != nullptr ? std::vector<std::string>{c.event} : std::vector<std::string>{}, g_Events);
        EXPECT_EQ(c.error, log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    }
    EXPECT_EQ(1u, gameObject->GetLayerMask());
}

TEST_F(GameObjectTests, MessagesReachComponentsAddedDuringTheSend)
{
    GameObject* gameObject = MakeGameObject("Spawner");
    MessageReceiver* first = MakeReceiver("first");
    gameObject->AppendComponent(*first);
    AddTo(*gameObject, kClassIDMeshRenderer, "renderer"); // does not handle it
    bool added = false;
    first->onMesh = [&](MessageReceiver& self) {
        if (added)
            return;
        added = true;
        self.GetGameObject().AppendComponent(*MakeReceiver("added"));
    };
    g_Events.clear();
    MessageData none;
    gameObject->SendMessage(kOnDidModifyMesh, none);
    EXPECT_EQ((std::vector<std::string>{"first mesh", "added mesh"}), g_Events);
    EXPECT_EQ(4u, gameObject->GetComponentCount());

    EXPECT_TRUE(gameObject->AnyComponentHandles(kOnDidModifyMesh));
    EXPECT_FALSE(gameObject->AnyComponentHandles(kOnTransformChildrenChanged));
    EXPECT_FALSE(MakeGameObject("Empty")->AnyComponentHandles(kOnDidModifyMesh));

    // One object alone: only when its class handles the message.
    g_Events.clear();
    SendMessageToObject(*first, kOnDidModifyMesh, none);
    SendMessageToObject(*gameObject->ComponentAt(0), kOnDidModifyMesh, none);
    SendMessageToObject(*first, kOnTransformChildrenChanged, none);
    EXPECT_EQ((std::vector<std::string>{"first mesh"}), g_Events);
    // A detached component sends nothing; an attached one sends through its object.
    g_Events.clear();
    MakeReceiver("detached")->SendMessage(kOnDidModifyMesh, none);
    gameObject->ComponentAt(1)->SendMessage(kOnDidModifyMesh, none);
    EXPECT_EQ((std::vector<std::string>{"first mesh", "added mesh"}), g_Events);
}

// A handler that destroys the game object ends the delivery, whether or not the object
// has a script wrapper (without one the loop used to walk the freed list).
TEST_F(GameObjectTests, DeliveryStopsWhenAHandlerDestroysTheGameObject)
{
    GameObject* gameObject = MakeGameObject("Doomed");
    gameObject->SetActive(true);
    MessageReceiver* destroyer = MakeReceiver("destroyer");
    MessageReceiver* after = MakeReceiver("after");
    gameObject->AppendComponent(*destroyer);
    gameObject->AppendComponent(*after);
    const int32_t id = gameObject->GetInstanceID();
    const int32_t afterID = after->GetInstanceID();
    destroyer->onMesh = [](MessageReceiver& self) { DestroyGameObjectWithComponents(self.GetGameObject()); };
    g_Events.clear();
    MessageData none;
    gameObject->SendMessage(kOnDidModifyMesh, none);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(nullptr, Object::IDToPointer(afterID));
    EXPECT_EQ(std::find(g_Events.begin(), g_Events.end(), "after mesh"), g_Events.end());
    EXPECT_EQ("destroyer mesh", g_Events.front());
}

TEST_F(GameObjectTests, SendingDuringRestrictedCallbacksWarnsAndStillDelivers)
{
    GameObject* gameObject = MakeGameObject("Early");
    gameObject->AppendComponent(*MakeReceiver("r"));
    g_Events.clear();
    const uint32_t previous = SetScriptExecutionRestrictions(GetScriptExecutionRestrictions() | kScriptRestrictionNoMessages);
    TransferLogCapture log;
    MessageData none;
    gameObject->SendMessage(kOnDidModifyMesh, none);
    SetScriptExecutionRestrictions(previous);
    EXPECT_TRUE(log.Contains("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate"));
    EXPECT_EQ((std::vector<std::string>{"r mesh"}), g_Events);

    TransferLogCapture quiet;
    gameObject->SendMessage(kOnDidModifyMesh, none);
    EXPECT_TRUE(quiet.Messages().empty());
}

TEST_F(GameObjectTests, MessageMaskIsTheUnionOfTheComponentsWishes)
{
    GameObject* gameObject = MakeGameObject("Masked");
    TestComponent* a = MakeComponent(kClassIDMeshRenderer, "a");
    a->extraInfo = 0x3;
    TestComponent* b = MakeComponent(kClassIDBoxCollider, "b");
    b->extraInfo = 0x6;
    TestComponent* c = MakeComponent(kClassIDMeshFilter, "c");
    g_Events.clear();
    gameObject->AppendComponent(*a);
    EXPECT_EQ(0x3u, gameObject->GetHandledMessageMask());
    gameObject->AppendComponent(*b);
    EXPECT_EQ(0x7u, gameObject->GetHandledMessageMask());
    gameObject->AppendComponent(*c); // unchanged mask: nobody is told
    EXPECT_EQ((std::vector<std::string>{"Masked.T mask 3", "a mask 3", "a afterload 0", "Masked.T mask 7", "a mask 7", "b mask 7",
                  "b afterload 0", "c afterload 0"}),
        g_Events);
    EXPECT_TRUE(gameObject->WantsMaskedMessage(*GetMessageIdentifier(2)));
    EXPECT_FALSE(gameObject->WantsMaskedMessage(*GetMessageIdentifier(3)));

    g_Events.clear();
    gameObject->EraseComponentAt(static_cast<size_t>(gameObject->FindComponentSlot(*a)));
    EXPECT_EQ(0x6u, gameObject->GetHandledMessageMask());
    EXPECT_EQ((std::vector<std::string>{"Masked.T mask 6", "b mask 6", "c mask 6"}), g_Events);

    // While being destroyed the mask stays empty.
    gameObject->SetBeingDestroyed(true);
    gameObject->UpdateMessageMask();
    EXPECT_EQ(0u, gameObject->GetHandledMessageMask());
    gameObject->SetBeingDestroyed(false);
    gameObject->OnAfterLoad(kAfterLoadCreatedByCode);
    EXPECT_EQ(0x6u, gameObject->GetHandledMessageMask());
}

// ---------------------------------------------------------------------------------------
// Scenes and transforms

TEST_F(GameObjectTests, SceneHandleComesFromTheRootsSceneElseTheActiveScene)
{
    GameObject* root = MakeGameObject("Root");
    GameObject* child = MakeGameObject("Child");
    SetParent(*child, *root);
    GameObject* bare = MakeGameObject("Bare", 0);
    g_ActiveScene = 1;
    g_RootScenes[root->GetTransformComponent()] = 3;
    EXPECT_EQ(3, root->GetSceneHandle());
    EXPECT_EQ(3, child->GetSceneHandle());
    EXPECT_EQ(1, bare->GetSceneHandle());
    g_RootScenes.clear();
    EXPECT_EQ(1, child->GetSceneHandle());
    g_ActiveScene = -1;
    EXPECT_EQ(-1, child->GetSceneHandle());
    GameObject::SetSceneServices(nullptr);
    EXPECT_EQ(-1, root->GetSceneHandle());
}

TEST_F(GameObjectTests, SwapInTransformHandsTheTreeToTheNewTransform)
{
    GameObject* parent = MakeGameObject("Parent");
    GameObject* panel = MakeGameObject("Panel");
    GameObject* child = MakeGameObject("Child");
    SetParent(*panel, *parent);
    SetParent(*child, *panel);
    for (GameObject* g : {parent, panel, child})
        g->SetActive(true);
    TestComponent* oldTransform = TransformOf(*panel);
    const int32_t oldID = oldTransform->GetInstanceID();
    TestComponent* rect = MakeComponent(kClassIDRectTransform, "Panel.RT");
    g_Events.clear();

    ASSERT_TRUE(panel->SwapInTransform(*rect));
    EXPECT_EQ((std::vector<std::string>{"take over Panel.T -> Panel.RT", "Panel.RT afterload 8", "finish swap Panel.RT"}), g_Events);
    EXPECT_EQ(rect, panel->ComponentAt(0));
    EXPECT_EQ(GetEngineClassType(kClassIDRectTransform).runtimeTypeIndex, panel->ComponentTypeIndexAt(0));
    EXPECT_EQ(panel, rect->GetGameObjectPtr());
    EXPECT_EQ(nullptr, Object::IDToPointer(oldID));
    EXPECT_EQ(rect, panel->QueryComponentByType(GetEngineClassType(kClassIDTransform)));
    EXPECT_EQ(TransformOf(*parent), rect->parent);
    EXPECT_EQ(rect, TransformOf(*child)->parent);
    EXPECT_TRUE(child->IsActive());

    TransferLogCapture log;
    GameObject* bare = MakeGameObject("Bare", 0);
    EXPECT_FALSE(bare->SwapInTransform(*MakeComponent(kClassIDRectTransform, "x")));
    EXPECT_TRUE(log.Contains("Cannot swap in a RectTransform: the GameObject has no Transform at index 0."));
    EXPECT_FALSE(panel->SwapInTransform(*MakeComponent(kClassIDBoxCollider, "y")));
    EXPECT_TRUE(log.Contains("Cannot swap in a BoxCollider: it is not a Transform."));
    g_RefuseTakeOver = true;
    TestComponent* refused = MakeComponent(kClassIDRectTransform, "z");
    EXPECT_FALSE(panel->SwapInTransform(*refused));
    EXPECT_EQ(rect, panel->ComponentAt(0));
    EXPECT_EQ(nullptr, refused->GetGameObjectPtr());
}

// ---------------------------------------------------------------------------------------
// Repairs after loading

namespace GameObjectTestsDetail
{
// Writes a game object's stream with the given component references, so that tests can
// load lists no editing primitive would build.
struct GameObjectStream
{
    std::vector<Kelvo::Component*> components;
    uint32_t layer = 0;
    core::string name = core::string("Loaded");
    uint16_t tag = 0;
    uint8_t active = 1;

    dynamic_array<uint8_t> Write() const
    {
        dynamic_array<ComponentPair> pairs(kMemTempAlloc);
        for (Kelvo::Component* c : components)
        {
            ComponentPair pair;
            pair.component = c;
            pairs.push_back(pair);
        }
        dynamic_array<uint8_t> buffer(kMemSerialization);
        MemoryCacheWriter sink(buffer);
        BinaryWriteTransfer transfer;
        transfer.SetupWrite(sink, kNoTransferFlags);
        transfer.Transfer(pairs, "m_Component");
        uint32_t l = layer;
        transfer.Transfer(l, "m_Layer");
        core::string n = name;
        transfer.Transfer(n, "m_Name");
        uint16_t t = tag;
        transfer.Transfer(t, "m_Tag");
        uint8_t a = active;
        transfer.Transfer(a, "m_IsActive");
        transfer.CompleteWriting();
        return buffer;
    }
};
}

TEST_F(GameObjectTests, ConsistencyRepairsLogWhatTheyFix)
{
    struct Setup
    {
        GameObject* gameObject;
        std::vector<Kelvo::Component*> expected;
    };
    struct Case
    {
        const char* name;
        std::function<Setup(GameObjectTests&)> build;
        std::vector<std::string> errors;
        std::vector<std::string> events;
    };
    auto load = [](GameObjectTests& t, const std::vector<Kelvo::Component*>& components, bool persistent = false) {
        GameObject* gameObject = t.MakeGameObject("Loaded", 0);
        gameObject->SetPersistentFlag(persistent);
        GameObjectStream stream;
        stream.components = components;
        stream.active = 0;
        EXPECT_TRUE(ReadObjectFromBuffer(*gameObject, stream.Write(), kNoTransferFlags));
        for (Kelvo::Component* c : components)
        {
            if (c != nullptr && c->GetGameObjectPtr() == nullptr)
                c->SetGameObjectInternal(gameObject);
        }
        return gameObject;
    };
    const Case cases[] = {
        {"duplicate entry",
            [&](GameObjectTests& t) {
                TestComponent* transform = MakeComponent(kClassIDTransform, "T");
                TestComponent* box = MakeComponent(kClassIDBoxCollider, "box");
                return Setup{load(t, {transform, box, transform, box}), {transform, box}};
            },
            {"Object GameObject (named 'Loaded') has multiple entries of the same Transform component. Removing it!",
                "Object GameObject (named 'Loaded') has multiple entries of the same BoxCollider component. Removing it!"},
            {}},
        {"entry that cannot be loaded",
            [&](GameObjectTests& t) {
                // The stream names an object that is gone by the time it is read.
                TestComponent* transform = MakeComponent(kClassIDTransform, "T");
                TestComponent* gone = MakeComponent(kClassIDBoxCollider, "gone");
                GameObjectStream stream;
                stream.components = {transform, gone};
                stream.active = 0;
                const dynamic_array<uint8_t> bytes = stream.Write();
                Object::DestroyAndFree(gone);
                GameObject* g = t.MakeGameObject("Loaded", 0);
                EXPECT_TRUE(ReadObjectFromBuffer(*g, bytes, kNoTransferFlags));
                transform->SetGameObjectInternal(g);
                return Setup{g, {transform}};
            },
            {"Component could not be loaded when loading game object. Cleaning up!"},
            {}},
        {"broken back pointer",
            [&](GameObjectTests& t) {
                TestComponent* transform = MakeComponent(kClassIDTransform, "T");
                TestComponent* box = MakeComponent(kClassIDBoxCollider, "box");
                GameObject* g = load(t, {transform, box});
                box->SetGameObjectInternal(nullptr);
                return Setup{g, {transform, box}};
            },
            {"Component (BoxCollider) has a broken GameObject reference. Fixing!"},
            {}},
        {"component of another game object",
            [&](GameObjectTests& t) {
                GameObject* other = t.MakeGameObject("Other");
                TestComponent* stolen = t.AddTo(*other, kClassIDBoxCollider, "stolen");
                TestComponent* transform = MakeComponent(kClassIDTransform, "T");
                return Setup{load(t, {transform, stolen}), {transform}};
            },
            {"Component (BoxCollider) added to multiple GameObjects! Removing it!"},
            {}},
        {"no transform",
            [&](GameObjectTests& t) {
                TestComponent* box = MakeComponent(kClassIDBoxCollider, "box");
                g_LastScene = 4;
                GameObject* g = load(t, {box});
                return Setup{g, {nullptr, box}};
            },
            {"Transform component could not be found on game object. Adding one!"},
            {"add Transform", "Loaded.added afterload 0", "Loaded.added reset", "Loaded.added afterload 4", "move Loaded to scene 4"}},
        {"transform not first",
            [&](GameObjectTests& t) {
                TestComponent* box = MakeComponent(kClassIDBoxCollider, "box");
                TestComponent* transform = MakeComponent(kClassIDTransform, "T");
                return Setup{load(t, {box, transform}), {transform, box}};
            },
            {},
            {}},
        {"two transforms of one class",
            [&](GameObjectTests& t) {
                TestComponent* first = MakeComponent(kClassIDTransform, "T1");
                TestComponent* second = MakeComponent(kClassIDTransform, "T2");
                TestComponent* box = MakeComponent(kClassIDBoxCollider, "box");
                return Setup{load(t, {first, box, second}), {first, box}};
            },
            {"GameObject has multiple Transform components! Merged into single one."},
            {"merge T2 into T1"}},
        {"a transform, then a rect transform, then a transform",
            [&](GameObjectTests& t) {
                TestComponent* first = MakeComponent(kClassIDTransform, "T1");
                TestComponent* rect = MakeComponent(kClassIDRectTransform, "RT");
                TestComponent* third = MakeComponent(kClassIDTransform, "T3");
                TestComponent* box = MakeComponent(kClassIDBoxCollider, "box");
                return Setup{load(t, {box, first, rect, third}), {rect, box}};
            },
            {"GameObject has multiple Transform components! Merged into single one."},
            {"merge T1 into RT copying", "merge T3 into RT"}},
        {"a rect transform keeps a later transform's values",
            [&](GameObjectTests& t) {
                TestComponent* rect = MakeComponent(kClassIDRectTransform, "RT");
                TestComponent* later = MakeComponent(kClassIDTransform, "T");
                return Setup{load(t, {rect, later}), {rect}};
            },
            {"GameObject has multiple Transform components! Merged into single one."},
            {"merge T into RT copying"}},
        {"persistent object with two transforms",
            [&](GameObjectTests& t) {
                TestComponent* first = MakeComponent(kClassIDTransform, "T1");
                TestComponent* box = MakeComponent(kClassIDBoxCollider, "box");
                TestComponent* second = MakeComponent(kClassIDTransform, "T2");
                return Setup{load(t, {box, first, second}, true), {box, first, second}};
            },
            {"Prefab has multiple Transform components! Removing them automatically would not be safe."},
            {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Setup setup = c.build(*this);
        g_Events.clear();
        TransferLogCapture log;
        setup.gameObject->CheckConsistency();
        EXPECT_EQ(c.errors, log.Messages());
        // Removal messages go to receivers only; the test components record other events.
        std::vector<std::string> events;
        for (const std::string& e : g_Events)
        {
            if (e.find(" mask ") == std::string::npos)
                events.push_back(e);
        }
        EXPECT_EQ(c.events, events);
        ASSERT_EQ(setup.expected.size(), setup.gameObject->GetComponentCount());
        for (size_t i = 0; i < setup.expected.size(); ++i)
        {
            Kelvo::Component* actual = setup.gameObject->ComponentAt(i);
            if (setup.expected[i] != nullptr)
            {
                EXPECT_EQ(setup.expected[i], actual) << i;
            }
            ASSERT_NE(nullptr, actual);
            EXPECT_EQ(actual->GetRuntimeTypeIndex(), setup.gameObject->ComponentTypeIndexAt(i)) << i;
            if (!setup.gameObject->GetPersistentFlag())
            {
                EXPECT_EQ(setup.gameObject, actual->GetGameObjectPtr()) << i;
            }
        }
        // Running it again finds nothing more to repair.
        TransferLogCapture again;
        setup.gameObject->CheckConsistency();
        if (!setup.gameObject->GetPersistentFlag())
        {
            EXPECT_TRUE(again.Messages().empty());
        }
    }
}

// Merged-away transforms hand over their children and are destroyed.
TEST_F(GameObjectTests, MergingMovesChildrenAndDestroysTheDuplicate)
{
    GameObject* gameObject = MakeGameObject("Twice");
    GameObject* child = MakeGameObject("Child");
    TestComponent* keeper = TransformOf(*gameObject);
    TestComponent* duplicate = MakeComponent(kClassIDTransform, "Twice.T2");
    MessageReceiver* receiver = MakeReceiver("receiver");
    gameObject->AppendComponent(*receiver);
    gameObject->AppendComponent(*duplicate);
    TestComponent* childTransform = TransformOf(*child);
    childTransform->parent = duplicate;
    duplicate->children.push_back(childTransform);
    const int32_t duplicateID = duplicate->GetInstanceID();
    g_Events.clear();

    TransferLogCapture log;
    gameObject->CheckConsistency();
    EXPECT_TRUE(log.Contains("GameObject has multiple Transform components! Merged into single one."));
    EXPECT_EQ((std::vector<std::string>{"merge Twice.T2 into Twice.T", "receiver removed Transform"}), g_Events);
    EXPECT_EQ(nullptr, Object::IDToPointer(duplicateID));
    EXPECT_EQ(keeper, childTransform->parent);
    EXPECT_EQ(2u, gameObject->GetComponentCount());
}

// Component::CheckConsistency: a component whose game object lost it joins it again.
TEST_F(GameObjectTests, ComponentRejoinsTheGameObjectThatLostIt)
{
    GameObject* gameObject = MakeGameObject("Owner");
    TestComponent* orphan = MakeComponent(kClassIDBoxCollider, "orphan");
    orphan->SetGameObjectInternal(gameObject);
    g_Events.clear();
    TransferLogCapture log;
    orphan->CheckConsistency();
    EXPECT_TRUE(log.Contains("CheckConsistency: GameObject does not reference component BoxCollider. Fixing."));
    EXPECT_EQ(1, gameObject->FindComponentSlot(*orphan));
    EXPECT_EQ((std::vector<std::string>{"orphan afterload 0"}), g_Events);
    TransferLogCapture quiet;
    orphan->CheckConsistency();
    MakeComponent(kClassIDBoxCollider, "detached")->CheckConsistency();
    EXPECT_TRUE(quiet.Messages().empty());
}

TEST_F(GameObjectTests, BuiltInAddComponentReportsClassesItCannotProduce)
{
    GameObject::SetAddComponentFunction(nullptr);
    EXPECT_EQ(&GameObject::AddComponentByFactory, GameObject::GetAddComponentFunction());
    GameObject* gameObject = MakeGameObject("Bare", 0);
    TransferLogCapture log;
    // The Transform class has no factory until its module registers it; an abstract class
    // never has one.
    EXPECT_EQ(nullptr, GameObject::AddComponentByFactory(*gameObject, GetEngineClassType(kClassIDCollider)));
    EXPECT_TRUE(log.Contains("Failure to create component of type 'Collider' (0x00000038)"));
    // A class with a factory is produced, appended, reset and finished.
    Kelvo::Component* receiver = GameObject::AddComponentByFactory(*gameObject, MessageReceiver::GetTypeStatic());
    ASSERT_NE(nullptr, receiver);
    g_Created.push_back(receiver->GetInstanceID());
    EXPECT_EQ(gameObject, receiver->GetGameObjectPtr());
    EXPECT_EQ(0, gameObject->FindComponentSlot(*receiver));
}

// ---------------------------------------------------------------------------------------
// Serialized form

TEST_F(GameObjectTests, BinaryFormHoldsReferencesLayerNameTagAndFlag)
{
    GameObject* gameObject = MakeGameObject("Pitcher");
    TestComponent* box = AddTo(*gameObject, kClassIDBoxCollider, "box");
    gameObject->SetLayer(7);
    gameObject->SetTag(3);
    gameObject->SetActive(true);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(*gameObject, bytes, kNoTransferFlags));

    std::vector<uint8_t> expected;
    auto put = [&](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        expected.insert(expected.end(), b, b + n);
    };
    const int32_t count = 2;
    put(&count, 4);
    for (Kelvo::Component* c : {gameObject->ComponentAt(0), static_cast<Kelvo::Component*>(box)})
    {
        const int32_t fileID = c->GetInstanceID();
        const int64_t pathID = 0;
        put(&fileID, 4);
        put(&pathID, 8);
    }
    const uint32_t layer = 7;
    put(&layer, 4);
    const int32_t nameLength = 7;
    put(&nameLength, 4);
    put("Pitcher", 7);
    expected.push_back(0); // aligned after the string
    const uint16_t tag = 3;
    put(&tag, 2);
    expected.push_back(1);
    EXPECT_EQ(expected, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    GameObject* copy = MakeGameObject("Copy", 0);
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    EXPECT_STREQ("Pitcher", copy->GetName());
    EXPECT_EQ(7u, copy->GetLayer());
    EXPECT_EQ(3u, copy->GetTag());
    EXPECT_TRUE(copy->IsSelfActive());
    ASSERT_EQ(2u, copy->GetComponentCount());
    EXPECT_EQ(box, copy->ComponentAt(1));
    EXPECT_EQ(box->GetRuntimeTypeIndex(), copy->ComponentTypeIndexAt(1));
    // The copy lists components it does not own: gone before they are.
    Object::DestroyAndFree(copy);

    // Without the hierarchy references the list is neither written nor read.
    dynamic_array<uint8_t> flat(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(*gameObject, flat, kSkipHierarchyReferences));
    EXPECT_EQ(expected.size() - 28, flat.size());
    GameObject* listless = MakeGameObject("Listless", 0);
    ASSERT_TRUE(ReadObjectFromBuffer(*listless, flat, kSkipHierarchyReferences));
    EXPECT_EQ(0u, listless->GetComponentCount());
    EXPECT_STREQ("Pitcher", listless->GetName());
}

// Damaged or foreign data: a flag byte that is neither 0 nor 1, another byte order, a layer
// out of range, a stream that ends early.
TEST_F(GameObjectTests, ReadingCopesWithSwappedAndDamagedStreams)
{
    GameObjectStream odd;
    odd.active = 2;
    GameObject* flagged = MakeGameObject("F", 0);
    ASSERT_TRUE(ReadObjectFromBuffer(*flagged, odd.Write(), kNoTransferFlags));
    EXPECT_TRUE(flagged->IsSelfActive());

    // Layout without components: count @0, layer @4, name length @8, "Loaded" and two
    // bytes of padding @12, tag @20, flag @22. Reversing each number gives the other order.
    GameObjectStream little;
    little.layer = 9;
    little.tag = 2;
    dynamic_array<uint8_t> other = little.Write();
    ASSERT_EQ(23u, other.size());
    auto reverse = [&](size_t at, size_t n) { std::reverse(other.begin() + at, other.begin() + at + n); };
    reverse(0, 4);
    reverse(4, 4);
    reverse(8, 4);
    reverse(20, 2);
    GameObject* fromOther = MakeGameObject("O", 0);
    ASSERT_TRUE(ReadObjectFromBuffer(*fromOther, other, kSwapEndianess));
    EXPECT_EQ(9u, fromOther->GetLayer());
    EXPECT_EQ(2u, fromOther->GetTag());
    EXPECT_STREQ("Loaded", fromOther->GetName());

    GameObject* layered = MakeGameObject("L", 0);
    layered->SetLayer(4);
    GameObjectStream bad;
    bad.layer = 40;
    TransferLogCapture log;
    ASSERT_TRUE(ReadObjectFromBuffer(*layered, bad.Write(), kNoTransferFlags));
    EXPECT_EQ(4u, layered->GetLayer());
    EXPECT_TRUE(log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));

    GameObject* truncated = MakeGameObject("Kept", 0);
    dynamic_array<uint8_t> cut = little.Write();
    cut.resize(10);
    EXPECT_FALSE(ReadObjectFromBuffer(*truncated, cut, kNoTransferFlags));
    EXPECT_STREQ("Kept", truncated->GetName());
}

TEST_F(GameObjectTests, TypeTreeNamesTheFieldsOfBothClasses)
{
    GameObject* gameObject = MakeGameObject("Tree");
    TypeTree tree;
    GenerateTypeTree(*gameObject, tree, kNoTransferFlags);
    EXPECT_STREQ("GameObject", tree.Root().Type());
    EXPECT_EQ(6, tree.Root().GetNode().m_Version);
    struct Case
    {
        const char* path;
        const char* type;
        int32_t byteSize;
        uint32_t metaFlags;
    };
    const Case cases[] = {
        {"m_Component", "vector", -1, 0x41},
        {"m_Component.Array.data", "ComponentPair", 12, 0x41},
        {"m_Component.Array.data.component", "PPtr<Component>", 12, 0x41},
        {"m_Layer", "unsigned int", 4, 0},
        {"m_Name", "string", -1, 0},
        {"m_Tag", "UInt16", 2, 0},
        {"m_IsActive", "bool", 1, 0},
    };
    std::vector<std::string> order;
    for (TypeTreeIterator field = tree.Root().Children(); !field.IsNull(); field = field.Next())
        order.push_back(field.Name());
    EXPECT_EQ((std::vector<std::string>{"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"}), order);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        TypeTreeIterator node = tree.Root().FindByPath(c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(c.type, node.Type());
        EXPECT_EQ(c.byteSize, node.GetNode().m_ByteSize);
        EXPECT_EQ(c.metaFlags, node.GetNode().m_MetaFlag & ~static_cast<uint32_t>(kAnyChildUsesAlignBytesFlag | kAlignBytesFlag));
    }
    TypeTree flat;
    GenerateTypeTree(*gameObject, flat, kSkipHierarchyReferences);
    EXPECT_TRUE(flat.Root().FindByPath("m_Component").IsNull());

    TestComponent* transform = TransformOf(*gameObject);
    TypeTree componentTree;
    GenerateTypeTree(*transform, componentTree, kNoTransferFlags);
    TypeTreeIterator link = componentTree.Root().FindByPath("m_GameObject");
    ASSERT_FALSE(link.IsNull());
    EXPECT_STREQ("PPtr<GameObject>", link.Type());
    EXPECT_EQ(0x41u, link.GetNode().m_MetaFlag);
    for (TransferFlags skip : {kSkipHierarchyReferences, kOmitGameObjectLink})
    {
        TypeTree without;
        GenerateTypeTree(*transform, without, skip);
        EXPECT_TRUE(without.Root().FindByPath("m_GameObject").IsNull());
    }
}

namespace GameObjectTestsDetail
{
// The stored layout of version 4 and older: class id and reference pairs, no active flag.
struct OldGameObjectLayout
{
    int32_t version = 4;
    dynamic_array<OldComponentPair> pairs{kMemTempAlloc};
    uint32_t layer = 2;
    core::string name = core::string("Veteran");
    uint16_t tag = 1;
    static const char* GetTypeString() { return "GameObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(pairs, "m_Component", kStrongReference | kHideInEditorMask);
        transfer.Transfer(layer, "m_Layer");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(tag, "m_Tag");
    }
};
}

// The layout of version 4 and older (class id and reference pairs), and of version 3
// (no own active flag) read through their stored trees.
TEST_F(GameObjectTests, OldStoredLayoutsAreRead)
{
    TestComponent* transform = MakeComponent(kClassIDTransform, "T");
    TestComponent* box = MakeComponent(kClassIDBoxCollider, "box");
    struct Case
    {
        int32_t version;
        bool persistent;
        bool active;
    };
    const Case cases[] = {{4, false, false}, {4, true, false}, {3, true, true}, {3, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.persistent ? " persistent" : ""));
        OldGameObjectLayout old;
        old.version = c.version;
        OldComponentPair pair;
        pair.first = kClassIDTransform;
        pair.second = transform;
        old.pairs.push_back(pair);
        pair.first = 0;
        pair.second = nullptr; // null entries are dropped
        old.pairs.push_back(pair);
        pair.first = kClassIDBoxCollider;
        pair.second = box;
        old.pairs.push_back(pair);
        TypeTree stored;
        BuildTypeTree(old, stored);
        dynamic_array<uint8_t> bytes = WriteToBuffer(old);

        GameObject* gameObject = MakeGameObject("Fresh", 0);
        gameObject->SetPersistentFlag(c.persistent);
        ASSERT_TRUE(SafeReadObjectFromBuffer(*gameObject, stored, bytes));
        ASSERT_EQ(2u, gameObject->GetComponentCount());
        EXPECT_EQ(transform, gameObject->ComponentAt(0));
        EXPECT_EQ(box, gameObject->ComponentAt(1));
        EXPECT_EQ(box->GetRuntimeTypeIndex(), gameObject->ComponentTypeIndexAt(1));
        EXPECT_STREQ("Veteran", gameObject->GetName());
        EXPECT_EQ(2u, gameObject->GetLayer());
        EXPECT_EQ(1u, gameObject->GetTag());
        EXPECT_EQ(c.active, gameObject->IsSelfActive());
        gameObject->SetPersistentFlag(false);
        // It lists components it does not own: gone before they are.
        Object::DestroyAndFree(gameObject);
    }
}

// Reference remapping visits the component list (and a component's game object) with meta
// flags 0x41, and nothing else.
TEST_F(GameObjectTests, RemappingVisitsOnlyTheHierarchyReferences)
{
    struct Functor : GenerateIDFunctor
    {
        std::vector<std::pair<int32_t, uint32_t>> visits;
        std::map<int32_t, int32_t> map;
        int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) override
        {
            visits.emplace_back(oldInstanceID, static_cast<uint32_t>(metaFlags));
            return map.count(oldInstanceID) != 0 ? map[oldInstanceID] : oldInstanceID;
        }
    };
    GameObject* gameObject = MakeGameObject("Remapped");
    TestComponent* transform = TransformOf(*gameObject);
    TestComponent* replacement = MakeComponent(kClassIDRectTransform, "RT");
    GameObject* otherObject = MakeGameObject("Other", 0);

    Functor functor;
    functor.map[transform->GetInstanceID()] = replacement->GetInstanceID();
    RemapReferencesTransfer remap(kNoTransferFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    gameObject->TransferRemapReferences(remap);
    EXPECT_EQ((std::vector<std::pair<int32_t, uint32_t>>{{transform->GetInstanceID(), 0x41}}), functor.visits);
    EXPECT_EQ(replacement, gameObject->ComponentAt(0));
    EXPECT_EQ(replacement->GetRuntimeTypeIndex(), gameObject->ComponentTypeIndexAt(0));

    functor.visits.clear();
    functor.map.clear();
    functor.map[gameObject->GetInstanceID()] = otherObject->GetInstanceID();
    transform->TransferRemapReferences(remap);
    EXPECT_EQ((std::vector<std::pair<int32_t, uint32_t>>{{gameObject->GetInstanceID(), 0x41}}), functor.visits);
    EXPECT_EQ(otherObject, transform->GetGameObjectPtr());
    transform->SetGameObjectInternal(nullptr);
    gameObject->EraseComponentAt(0);

    // A component's link travels by reference and reads back resolved.
    TestComponent* linked = AddTo(*otherObject, kClassIDBoxCollider, "linked");
    dynamic_array<uint8_t> bytes(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(*linked, bytes, kNoTransferFlags));
    TestComponent* reader = MakeComponent(kClassIDBoxCollider, "reader");
    ASSERT_TRUE(ReadObjectFromBuffer(*reader, bytes, kNoTransferFlags));
    EXPECT_EQ(otherObject, reader->GetGameObjectPtr());
    reader->SetGameObjectInternal(nullptr);
}
