// Game objects with their real transforms: type queries, activation through the
// transform tree, swapping in a transform-derived component, the transform repairs and
// the change systems' interest in the game object's components.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformSceneRoots.h"
#include "serialize/AfterLoadQueue.h"

namespace TransformGameObjectTestsDetail
{
using namespace TransformTestSupport;
using KelvoTesting::GameObjectWorld;

std::vector<std::string> g_Events;

// Records what activation tells it.
class ActivationRecorder : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(ActivationRecorder, Kelvo::Component)
public:
    ActivationRecorder(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}
    void OnAfterLoad(AfterLoadMode mode) override { g_Events.push_back(std::string(GetName()) + " afterload " + std::to_string(mode)); }
    void OnDeactivated(int32_t mode) override { g_Events.push_back(std::string(GetName()) + " deactivated " + std::to_string(mode)); }
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(ActivationRecorder)
KELVO_IMPLEMENT_CLASS(ActivationRecorder, 900801, "TransformGameObjectTests", false);

// A component that presents itself as an engine class the tests need (renderers).
class TypedComponent : public Kelvo::Component
{
public:
    explicit TypedComponent(const RTTI& type) : Kelvo::Component(kMemBaseObject, kCreationModeDefault), m_Type(&type) {}
    const RTTI& GetTypeDescriptor() const override { return *m_Type; }

protected:
    ~TypedComponent() override = default;

private:
    const RTTI* m_Type;
};

// A transform whose class is RectTransform as far as the type tests go.
class TestRectTransform : public Transform
{
public:
    TestRectTransform(MemLabelId label, CreationMode mode) : Transform(label, mode) {}
    const RTTI& GetTypeDescriptor() const override { return GetEngineClassType(kClassIDRectTransform); }

protected:
    ~TestRectTransform() override = default;
};

template<class T, class... Args>
T* MakeByHand(Args&&... args)
{
    T* object = KELVO_NEW(T, kMemBaseObject)(std::forward<Args>(args)...);
    Object::AssignNewInstanceID(object);
    object->ResetToDefaults();
    return object;
}

// Scenes of the fake scene manager: a root list each.
struct FakeScene
{
    TransformRootNode roots;
};
FakeScene g_Scenes[2];
FakeScene* g_SceneForNewRoots = nullptr;
std::vector<std::string> g_SceneChanges;

Scene* AsScene(FakeScene* scene)
{
    return reinterpret_cast<Scene*>(scene);
}
TransformRootNode* FakeRootList(Scene& scene)
{
    return &reinterpret_cast<FakeScene&>(scene).roots;
}
Scene* FakeSceneForNewRoot()
{
    return AsScene(g_SceneForNewRoots);
}
void FakeSceneChanged(GameObject& gameObject, Scene* newScene, Scene* oldScene)
{
    auto number = [](Scene* s) { return s == nullptr ? std::string("none") : std::to_string(reinterpret_cast<FakeScene*>(s) - g_Scenes); };
    g_SceneChanges.push_back(std::string(gameObject.GetName()) + " " + number(oldScene) + "->" + number(newScene));
}
const TransformSceneServices kFakeSceneServices = {&FakeRootList, &FakeSceneForNewRoot, &FakeSceneChanged};

std::vector<std::string> RootNames(const FakeScene& scene)
{
    std::vector<std::string> names;
    if (scene.roots.next == nullptr)
        return names;
    for (const TransformRootNode* n = scene.roots.next; n != &scene.roots; n = n->next)
        names.push_back(n->owner->GetName());
    return names;
}

// Hierarchy-change reports of one system, as (transform, kinds) lines.
std::vector<std::pair<const Transform*, uint32_t>> g_Reports;
uint32_t g_ReportKinds = 0;
void RecordReplaced(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        g_Reports.push_back({accesses[i].hierarchy->transforms[accesses[i].index], g_ReportKinds});
}

class TransformGameObjectTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Events.clear();
        g_SceneChanges.clear();
        g_Reports.clear();
        for (FakeScene& scene : g_Scenes)
            scene.roots = TransformRootNode();
        g_SceneForNewRoots = nullptr;
        m_PreviousScenes = SetTransformSceneServices(&kFakeSceneServices);
        world = std::make_unique<GameObjectWorld>();
    }
    void TearDown() override
    {
        world.reset();
        SetTransformSceneServices(m_PreviousScenes);
    }

    GameObject& Make(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        return world->CreateGameObject(name, parent != nullptr ? &GameObjectWorld::TransformOf(*parent) : nullptr, active);
    }
    static Transform& T(GameObject& gameObject) { return GameObjectWorld::TransformOf(gameObject); }

    std::unique_ptr<GameObjectWorld> world;
    const TransformSceneServices* m_PreviousScenes = nullptr;
};
}

using namespace TransformGameObjectTestsDetail;

TEST_F(TransformGameObjectTests, ARectTransformAnswersAQueryForTransformButNotAnExactOne)
{
    GameObject& canvas = world->CreateEmptyGameObject("Canvas");
    TestRectTransform* rect = MakeByHand<TestRectTransform>(kMemBaseObject, kCreationModeDefault);
    canvas.AddComponentAtFront(*rect);
    EXPECT_EQ(rect, canvas.QueryComponentByType(Transform::GetTypeStatic()));
    EXPECT_EQ(rect, canvas.QueryComponent<Transform>());
    EXPECT_EQ(nullptr, canvas.QueryComponentExactType(Transform::GetTypeStatic()));
    EXPECT_EQ(rect, canvas.QueryComponentExactType(GetEngineClassType(kClassIDRectTransform)));
    // The plain transform of another object answers both.
    GameObject& plain = Make("Plain");
    EXPECT_EQ(&T(plain), plain.QueryComponentExactType(Transform::GetTypeStatic()));
    EXPECT_EQ(&T(plain), plain.ComponentAt(0));
}

TEST_F(TransformGameObjectTests, TransformsAddedByCodeStartWithDefaultValuesInTheirEntry)
{
    GameObject& gameObject = Make("Fresh");
    Transform& t = T(gameObject);
    ASSERT_NE(nullptr, t.GetHierarchyNoSync());
    EXPECT_EQ(Vector3f::zero(), t.GetLocalPosition());
    EXPECT_EQ(Quaternionf::identity(), t.GetLocalRotation());
    EXPECT_EQ(Vector3f::one(), t.GetLocalScale());
    EXPECT_EQ(1u, t.GetHierarchyNoSync()->capacity);
    EXPECT_EQ(Transform::GetTypeStatic().persistentClassID, kClassIDTransform);
    EXPECT_EQ(&Kelvo::Component::GetTypeStatic(), Transform::GetTypeStatic().base);
}

TEST_F(TransformGameObjectTests, ActivatingAParentLeavesAnInactiveChildAlone)
{
    GameObject& parent = Make("Parent");
    GameObject& sleeper = Make("Sleeper", &parent, false);
    GameObject& below = Make("Below", &sleeper, true);
    GameObject& sibling = Make("Sibling", &parent, true);
    for (GameObject* g : {&parent, &sleeper, &below, &sibling})
        world->AddComponent<ActivationRecorder>(*g);
    EXPECT_TRUE(parent.IsActive());
    EXPECT_FALSE(sleeper.IsActive());
    EXPECT_FALSE(below.IsActive()) << "its parent is inactive";
    EXPECT_TRUE(sibling.IsActive());

    parent.SetActive(false);
    g_Events.clear();
    parent.SetActive(true);
    // The sibling's components before the parent's (children first); nothing of the
    // inactive branch.
    EXPECT_EQ((std::vector<std::string>{"Sibling afterload 8", "Parent afterload 8"}), g_Events);
    EXPECT_FALSE(below.IsInActiveList());
    EXPECT_TRUE(sibling.IsInActiveList());
}

TEST_F(TransformGameObjectTests, DeactivationReachesTheDeepestObjectsFirst)
{
    GameObject& top = Make("Top");
    GameObject& middle = Make("Middle", &top);
    GameObject& deep = Make("Deep", &middle);
    GameObject& side = Make("Side", &top);
    for (GameObject* g : {&top, &middle, &deep, &side})
        world->AddComponent<ActivationRecorder>(*g);
    g_Events.clear();
    top.SetActive(false);
    EXPECT_EQ((std::vector<std::string>{"Deep deactivated 0", "Middle deactivated 0", "Side deactivated 0", "Top deactivated 0"}), g_Events);
    EXPECT_FALSE(deep.IsActive());
}

TEST_F(TransformGameObjectTests, ReparentingUnderAnInactiveParentDeactivatesTheSubtree)
{
    GameObject& off = Make("Off", nullptr, false);
    GameObject& mover = Make("Mover");
    GameObject& rider = Make("Rider", &mover);
    world->AddComponent<ActivationRecorder>(rider);
    g_Events.clear();
    ASSERT_TRUE(T(mover).SetParent(&T(off), true));
    EXPECT_FALSE(mover.IsActive());
    EXPECT_FALSE(rider.IsActive());
    EXPECT_EQ((std::vector<std::string>{"Rider deactivated 0"}), g_Events);
    g_Events.clear();
    ASSERT_TRUE(T(mover).SetParent(nullptr, true));
    EXPECT_TRUE(rider.IsActive());
    EXPECT_EQ((std::vector<std::string>{"Rider afterload 8"}), g_Events);
}

TEST_F(TransformGameObjectTests, SwapInTransformHandsTheTreeAndTheEntryToTheNewTransform)
{
    GameObject& parent = Make("Parent");
    GameObject& before = Make("Before", &parent);
    GameObject& swapped = Make("Swapped", &parent);
    GameObject& after = Make("After", &parent);
    GameObject& childA = Make("ChildA", &swapped);
    GameObject& childB = Make("ChildB", &swapped);
    Transform& old = T(swapped);
    old.SetLocalPosition(Vector3f(1, 2, 3));
    old.SetLocalScale(Vector3f(2, 2, 2));
    const TransformAccess oldAccess = old.GetTransformAccess();
    const int32_t oldID = old.GetInstanceID();
    (void)before;
    (void)after;

    int32_t system = GetTransformHierarchyChangeDispatch().RegisterSystem("Replaced", kHierarchyChangeReplaced, &RecordReplaced);
    ASSERT_NE(-1, system);
    GetTransformHierarchyChangeDispatch().SetSystemInterested(*oldAccess.hierarchy, static_cast<int32_t>(oldAccess.index), system, true);
    g_ReportKinds = kHierarchyChangeReplaced;

    TestRectTransform* rect = MakeByHand<TestRectTransform>(kMemBaseObject, kCreationModeDefault);
    ASSERT_TRUE(swapped.SwapInTransform(*rect));
    EXPECT_EQ(nullptr, Object::IDToPointer(oldID)) << "the old transform is destroyed";
    EXPECT_EQ(rect, swapped.ComponentAt(0));
    EXPECT_EQ(&swapped, rect->GetGameObjectPtr());
    EXPECT_EQ(oldAccess, rect->GetTransformAccess()) << "same block, same entry";
    EXPECT_EQ(&T(parent), rect->GetParent());
    EXPECT_EQ(1, rect->GetSiblingIndex()) << "the same place among its siblings";
    EXPECT_EQ(rect, T(childA).GetParent());
    EXPECT_EQ(rect, T(childB).GetParent());
    EXPECT_EQ(2u, rect->GetChildCount());
    EXPECT_EQ(Vector3f(1, 2, 3), rect->GetSerializedLocalPosition()) << "the entry's values are pulled";
    EXPECT_EQ(Vector3f(2, 2, 2), rect->GetSerializedLocalScale());
    EXPECT_EQ(Vector3f(1, 2, 3), rect->GetLocalPosition());
    ExpectHierarchyConsistent(*rect->GetHierarchyNoSync());
    ASSERT_EQ(1u, g_Reports.size());
    EXPECT_EQ(rect, g_Reports[0].first);
    GetTransformHierarchyChangeDispatch().UnregisterSystem(system);
}

TEST_F(TransformGameObjectTests, SwapInTransformKeepsARootsPlaceAmongTheSceneRoots)
{
    g_SceneForNewRoots = &g_Scenes[0];
    Make("First");
    GameObject& middle = Make("Middle");
    Make("Last");
    ASSERT_EQ((std::vector<std::string>{"First", "Middle", "Last"}), RootNames(g_Scenes[0]));
    TestRectTransform* rect = MakeByHand<TestRectTransform>(kMemBaseObject, kCreationModeDefault);
    ASSERT_TRUE(middle.SwapInTransform(*rect));
    EXPECT_EQ((std::vector<std::string>{"First", "Middle", "Last"}), RootNames(g_Scenes[0]));
    EXPECT_EQ(AsScene(&g_Scenes[0]), rect->GetScene());
    EXPECT_EQ(rect, g_Scenes[0].roots.next->next->owner);
}

TEST_F(TransformGameObjectTests, ASecondTransformIsMergedIntoTheFirst)
{
    GameObject& parent = Make("Parent");
    GameObject& doubled = Make("Doubled", &parent);
    GameObject& kept = Make("KeptChild", &doubled);
    // A second, plain transform with a child of its own, listed behind the first.
    Transform* second = static_cast<Transform*>(Object::CreateFromType(&Object::GetTypeStatic(), &Transform::GetTypeStatic(), 0,
        kMemBaseObject, kCreationModeDefault));
    second->ResetToDefaults();
    doubled.AppendComponentUnattached(*second);
    GameObject& adopted = Make("Adopted");
    ASSERT_TRUE(T(adopted).SetParent(second, false));
    const int32_t secondID = second->GetInstanceID();

    LogRecorder log;
    doubled.CheckConsistency();
    EXPECT_EQ(1, log.Count("GameObject has multiple Transform components! Merged into single one."));
    EXPECT_EQ(nullptr, Object::IDToPointer(secondID));
    Transform& keeper = T(doubled);
    EXPECT_EQ(&keeper, doubled.ComponentAt(0));
    EXPECT_EQ(1u, doubled.GetComponentCount());
    EXPECT_EQ(&keeper, T(kept).GetParent());
    EXPECT_EQ(&keeper, T(adopted).GetParent());
    EXPECT_EQ(&T(parent), keeper.GetParent());
    ASSERT_NE(nullptr, keeper.GetHierarchyNoSync());
    EXPECT_EQ(keeper.GetHierarchyNoSync(), T(parent).GetHierarchyNoSync());
    ExpectHierarchyConsistent(*T(parent).GetHierarchyNoSync());
}

TEST_F(TransformGameObjectTests, APrefabWithTwoTransformsIsLeftAsItIs)
{
    GameObject& prefab = Make("Prefab", nullptr, false);
    Transform* second = static_cast<Transform*>(Object::CreateFromType(&Object::GetTypeStatic(), &Transform::GetTypeStatic(), 0,
        kMemBaseObject, kCreationModeDefault));
    second->ResetToDefaults();
    prefab.AppendComponentUnattached(*second);
    prefab.SetPersistentFlag(true);
    LogRecorder log;
    prefab.CheckConsistency();
    prefab.SetPersistentFlag(false);
    EXPECT_EQ(1, log.Count("Prefab has multiple Transform components! Removing them automatically would not be safe."));
    EXPECT_EQ(2u, prefab.GetComponentCount());
    EXPECT_EQ(second, prefab.ComponentAt(1));
}

TEST_F(TransformGameObjectTests, AMissingTransformIsAddedWithUsableValues)
{
    GameObject& bare = world->CreateEmptyGameObject("Bare");
    world->AddComponent<ActivationRecorder>(bare);
    LogRecorder log;
    bare.CheckConsistency();
    EXPECT_EQ(1, log.Count("Transform component could not be found on game object. Adding one!"));
    Transform* added = dynamic_kelvo_cast<Transform>(bare.ComponentAt(0));
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(Vector3f::one(), added->GetLocalScale());
    EXPECT_EQ(Quaternionf::identity(), added->GetLocalRotation());
    EXPECT_NE(nullptr, added->GetHierarchyNoSync());
}

TEST_F(TransformGameObjectTests, ChangeInterestFollowsTheGameObjectsComponents)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const RTTI& meshRenderer = GetEngineClassType(kClassIDMeshRenderer);
    int32_t system = dispatch.RegisterSystemForType("MeshRenderer", meshRenderer, 15);
    ASSERT_NE(-1, system);
    GameObject& gameObject = Make("Rendered");
    Transform& t = T(gameObject);
    auto interested = [&] {
        const TransformAccess a = t.GetTransformAccess();
        return dispatch.IsSystemInterested(*a.hierarchy, static_cast<int32_t>(a.index), system);
    };
    EXPECT_FALSE(interested());
    TypedComponent* renderer = MakeByHand<TypedComponent>(meshRenderer);
    gameObject.AppendComponent(*renderer);
    Kelvo::Component* added = renderer;
    MessageData data(added, &Kelvo::Component::GetTypeStatic());
    gameObject.SendMessage(kOnDidAddComponent, data);
    EXPECT_TRUE(interested());
    // Moved: the renderer's system sees the change.
    t.SetLocalPosition(Vector3f(0, 1, 0));
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    EXPECT_EQ(1u, dispatch.GetChangedTransforms(Bit(system), changed));
    // A block rebuilt from the objects asks the components again.
    t.ReleaseHierarchy();
    ASSERT_NE(nullptr, BuildTransformHierarchy(t));
    EXPECT_TRUE(interested());
    gameObject.EraseComponentAt(static_cast<size_t>(gameObject.FindComponentSlot(*renderer)));
    EXPECT_FALSE(interested());
    Object::DestroyAndFree(renderer);
    dispatch.UnregisterSystem(system);
}

// Serialization builds no hierarchies itself; the transform class installs the builder that
// the after-load queue hands its transforms to.
TEST_F(TransformGameObjectTests, QueuedTransformsWithoutAHierarchyGetOneForTheirTreeAfterLoad)
{
    Transform* loose = static_cast<Transform*>(Object::CreateFromType(nullptr, &Transform::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    ASSERT_NE(loose, nullptr);
    ASSERT_EQ(loose->GetHierarchyNoSync(), nullptr);
    GameObject& placed = Make("placed");
    TransformHierarchy* placedHierarchy = T(placed).GetHierarchyNoSync();
    ASSERT_NE(placedHierarchy, nullptr);

    AfterLoadQueue queue(kMemTempAlloc);
    queue.Add(*loose);
    queue.Add(T(placed));
    ASSERT_EQ(queue.GetBucket(AfterLoadQueue::kTransformBucket).size(), 2u);
    queue.BuildMissingTransformHierarchies();
    EXPECT_NE(loose->GetHierarchyNoSync(), nullptr);
    EXPECT_EQ(T(placed).GetHierarchyNoSync(), placedHierarchy); // a transform with a block keeps it
    Object::DestroyAndFree(loose);
}
