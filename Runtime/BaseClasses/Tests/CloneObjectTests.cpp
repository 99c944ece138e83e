// Cloning: what is copied, how references are redirected, names, parents and placement,
// how the copies are finished, and the block writer the data copy runs through.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "serialize/MemoryCacheStream.h"

namespace CloneObjectTestsDetail
{
using KelvoTesting::GameObjectWorld;

std::vector<std::string> g_Log;
GameObjectWorld* g_World = nullptr;

// A behaviour with a value and a reference; it logs its finishing and, with value -1,
// destroys its game object there.
class CloneProbe : public Behaviour
{
    KELVO_DECLARE_OBJECT(CloneProbe, Behaviour)
public:
    CloneProbe(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void RegisterWithManager() override {}
    void UnregisterFromManager() override {}
    void OnAfterLoad(AfterLoadMode mode) override
    {
        g_Log.push_back(std::string(GetName()) + " probe " + std::to_string(mode) + " value " + std::to_string(value));
        Super::OnAfterLoad(mode);
        if (value == -1 && g_World != nullptr && GetGameObjectPtr() != nullptr)
            g_World->DestroyGameObject(GetGameObject());
    }
    void OnChildrenChanged() { g_Log.push_back(std::string(GetName()) + " children changed"); }

    int32_t value = 0;
    PPtr<Kelvo::Component> target;
};

template<class TransferFunction>
void CloneProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(value, "value");
    transfer.Transfer(target, "target");
}
KELVO_IMPLEMENT_CLASS(CloneProbe, 900804, "CloneObjectTests", false);

// Scenes of a fake scene manager: a root list each.
struct FakeScene
{
    TransformRootNode roots;
};
FakeScene g_Scene;
TransformRootNode* FakeRootList(Scene& scene)
{
    return &reinterpret_cast<FakeScene&>(scene).roots;
}
Scene* FakeSceneForNewRoot()
{
    return reinterpret_cast<Scene*>(&g_Scene);
}
void FakeSceneChanged(GameObject&, Scene*, Scene*) {}
const TransformSceneServices kFakeSceneServices = {&FakeRootList, &FakeSceneForNewRoot, &FakeSceneChanged};

// Children-changed reports of the hierarchy dispatch, by transform name.
void RecordChildrenChanged(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        g_Log.push_back(std::string(accesses[i].hierarchy->transforms[accesses[i].index]->GetName()) + " reported");
}

std::vector<std::string> ChildNames(const Transform& t)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < t.GetChildCount(); ++i)
        names.push_back(t.GetChild(i)->GetName());
    return names;
}

class CloneObjectTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Log.clear();
        g_Scene.roots = TransformRootNode();
        m_PreviousScenes = SetTransformSceneServices(&kFakeSceneServices);
        world = std::make_unique<GameObjectWorld>([](MessageHandler& handler) {
            UI::RectTransform::InitializeClass();
            RegisterMessageHandler<&CloneProbe::OnChildrenChanged>(handler, kOnTransformChildrenChanged);
        });
        g_World = world.get();
    }
    void TearDown() override
    {
        g_World = nullptr;
        world.reset();
        UI::RectTransform::CleanupClass();
        SetTransformSceneServices(m_PreviousScenes);
    }

    GameObject& Make(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        return world->CreateGameObject(name, parent != nullptr ? &T(*parent) : nullptr, active);
    }
    CloneProbe& Probe(GameObject& gameObject, int32_t value = 0)
    {
        CloneProbe& probe = world->AddComponent<CloneProbe>(gameObject);
        probe.value = value;
        probe.SetEnabled(true);
        return probe;
    }
    static Transform& T(GameObject& gameObject) { return GameObjectWorld::TransformOf(gameObject); }
    static GameObject& AsGameObject(Object* object) { return *dynamic_kelvo_cast<GameObject>(object); }

    // H (root, at x = 10) holding G (at (1, 2, 3)) with children G1 (holding G2) and G3.
    void MakeTree()
    {
        h = &Make("H");
        g = &Make("G", h);
        g1 = &Make("G1", g);
        g2 = &Make("G2", g1);
        Make("G3", g);
        T(*h).SetPosition(Vector3f(10, 0, 0));
        T(*g).SetLocalPosition(Vector3f(1, 2, 3));
        T(*g1).SetLocalPosition(Vector3f(4, 5, 6));
        g_Log.clear();
    }

    std::unique_ptr<GameObjectWorld> world;
    const TransformSceneServices* m_PreviousScenes = nullptr;
    GameObject* h = nullptr;
    GameObject* g = nullptr;
    GameObject* g1 = nullptr;
    GameObject* g2 = nullptr;
};
}

using namespace CloneObjectTestsDetail;

// ---------------------------------------------------------------------------------------
// What is copied

TEST_F(CloneObjectTests, CloningAChildCopiesItsSubtreeAsARootOfItsScene)
{
    MakeTree();
    T(*h).OnAfterLoad(kAfterLoadCreatedByCode); // joins the fake scene as a root
    Object* clone = CloneSingle(*g);
    ASSERT_NE(nullptr, clone);
    GameObject& copy = AsGameObject(clone);
    EXPECT_STREQ("G(Clone)", copy.GetName());
    EXPECT_EQ(nullptr, T(copy).GetParent());
    EXPECT_EQ(T(*h).GetScene(), T(copy).GetScene());
    EXPECT_NE(nullptr, T(copy).GetScene());
    EXPECT_EQ((std::vector<std::string>{"G1", "G3"}), ChildNames(T(copy)));
    EXPECT_EQ((std::vector<std::string>{"G2"}), ChildNames(*T(copy).GetChild(0)));
    EXPECT_EQ(1u, T(*h).GetChildCount());
    EXPECT_EQ(Vector3f(1, 2, 3), T(copy).GetLocalPosition());
    EXPECT_EQ(Vector3f(4, 5, 6), T(copy).GetChild(0)->GetLocalPosition());
    EXPECT_NE(T(*g).GetHierarchyNoSync(), T(copy).GetHierarchyNoSync());
    EXPECT_EQ(4u, CountUsedEntries(*T(copy).GetHierarchyNoSync()));
    EXPECT_TRUE(copy.IsActive());

    Object* second = CloneSingle(copy);
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("G(Clone)(Clone)", second->GetName());
}

TEST_F(CloneObjectTests, ReferencesIntoTheCopiedSetPointToTheTwins)
{
    MakeTree();
    CloneProbe& outer = Probe(*h, 1);
    CloneProbe& inner = Probe(*g1, 2);
    CloneProbe& probe = Probe(*g, 3);
    probe.target = PPtr<Kelvo::Component>(&outer);
    inner.target = PPtr<Kelvo::Component>(&probe);

    Object* clone = CloneSingle(probe);
    CloneProbe* twin = dynamic_kelvo_cast<CloneProbe>(clone);
    ASSERT_NE(nullptr, twin) << "a cloned component gives its twin";
    ASSERT_NE(&probe, twin);
    EXPECT_EQ(3, twin->value);
    EXPECT_STREQ("G(Clone)", twin->GetGameObject().GetName());
    EXPECT_EQ(outer.GetInstanceID(), twin->target.GetInstanceID()) << "outside the copied set: kept";
    CloneProbe* innerTwin = T(twin->GetGameObject()).GetChild(0)->GetGameObject().QueryComponent<CloneProbe>();
    ASSERT_NE(nullptr, innerTwin);
    EXPECT_EQ(twin->GetInstanceID(), innerTwin->target.GetInstanceID()) << "inside: the twin";
    EXPECT_EQ(probe.GetInstanceID(), inner.target.GetInstanceID()) << "the source is untouched";
}

TEST_F(CloneObjectTests, AnObjectOutsideAGameObjectIsCopiedAlone)
{
    CloneProbe* loose = static_cast<CloneProbe*>(
        Object::CreateFromType(nullptr, &CloneProbe::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    loose->value = 42;
    const size_t before = Object::GetLoadedObjectCount();
    Object* clone = CloneSingle(*loose);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(before + 1, Object::GetLoadedObjectCount());
    EXPECT_EQ(42, static_cast<CloneProbe*>(clone)->value);
    EXPECT_EQ(nullptr, static_cast<CloneProbe*>(clone)->GetGameObjectPtr());
    Object::DestroyAndFree(clone);
    Object::DestroyAndFree(loose);
}

// ---------------------------------------------------------------------------------------
// Parents and placement

TEST_F(CloneObjectTests, APersistentParentIsRefusedAndGivesARootCopy)
{
    MakeTree();
    GameObject& parent = Make("P");
    T(parent).SetPersistentFlag(true);
    LogCapture log;
    Object* clone = CloneSingleWithParent(*g, T(parent), false);
    T(parent).SetPersistentFlag(false);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(nullptr, T(AsGameObject(clone)).GetParent());
    EXPECT_EQ(0u, T(parent).GetChildCount());
    EXPECT_EQ(1, log.CountContaining("Cannot instantiate objects with a parent which is persistent. New object will be created without a parent."));
}

TEST_F(CloneObjectTests, UnderAParentTheCopyIsItsLastChildAtTheChosenPlacement)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    int32_t children = dispatch.RegisterSystemForType("children", Transform::GetTypeStatic(), kHierarchyChangeChildren, &RecordChildrenChanged);
    MakeTree();
    GameObject& parent = Make("P");
    Make("Existing", &parent);
    Probe(parent);
    T(parent).SetPosition(Vector3f(0, 5, 0));
    struct Case
    {
        bool keepWorld;
        Vector3f position;
    };
    for (const Case& c : {Case{false, Vector3f(1, 7, 3)}, Case{true, Vector3f(11, 2, 3)}})
    {
        SCOPED_TRACE(c.keepWorld);
        g_Log.clear();
        Object* clone = CloneSingleWithParent(*g, T(parent), c.keepWorld);
        ASSERT_NE(nullptr, clone);
        Transform& copy = T(AsGameObject(clone));
        EXPECT_EQ(&T(parent), copy.GetParent());
        EXPECT_EQ(&copy, T(parent).GetChild(T(parent).GetChildCount() - 1));
        EXPECT_EQ(T(parent).GetHierarchyNoSync(), copy.GetHierarchyNoSync());
        const Vector3f world = copy.GetPosition();
        EXPECT_NEAR(c.position.x, world.x, 1e-4f);
        EXPECT_NEAR(c.position.y, world.y, 1e-4f);
        EXPECT_NEAR(c.position.z, world.z, 1e-4f);
        EXPECT_EQ(1, std::count(g_Log.begin(), g_Log.end(), "P children changed"));
        EXPECT_EQ(1, std::count(g_Log.begin(), g_Log.end(), "P reported"));
        const TransformHierarchy& hierarchy = *T(parent).GetHierarchyNoSync();
        EXPECT_EQ(static_cast<int32_t>(CountUsedEntries(hierarchy)), hierarchy.deepChildCount[0]);
    }
    dispatch.UnregisterSystem(children);
}

TEST_F(CloneObjectTests, AnAssetClonedWithAParentStillReportsTheParentsChildrenChanged)
{
    GameObject& parent = Make("P");
    Probe(parent);
    CloneProbe* loose = static_cast<CloneProbe*>(
        Object::CreateFromType(nullptr, &CloneProbe::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    loose->value = 7;
    g_Log.clear();
    Object* clone = CloneSingleWithParent(*loose, T(parent), true);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(7, static_cast<CloneProbe*>(clone)->value);
    EXPECT_EQ(0u, T(parent).GetChildCount());
    EXPECT_EQ(1, std::count(g_Log.begin(), g_Log.end(), "P children changed"));
    Object::DestroyAndFree(clone);
    Object::DestroyAndFree(loose);
}

TEST_F(CloneObjectTests, AParentInsideTheSourcesSubtreeGetsACompleteCopy)
{
    MakeTree();
    Make("G4", g);
    Make("G5", g);
    // The tree's block has no room for six more entries: the copy grows it.
    const uint32_t capacity = T(*h).GetHierarchyNoSync()->capacity;
    ASSERT_LT(capacity, 7u + 6u);
    Object* clone = CloneSingleWithParent(*g, T(*g2), false);
    ASSERT_NE(nullptr, clone);
    Transform& copy = T(AsGameObject(clone));
    EXPECT_EQ(&T(*g2), copy.GetParent());
    EXPECT_EQ((std::vector<std::string>{"G1", "G3", "G4", "G5"}), ChildNames(copy));
    EXPECT_EQ((std::vector<std::string>{"G2"}), ChildNames(*copy.GetChild(0)));
    EXPECT_EQ(0u, copy.GetChild(0)->GetChild(0)->GetChildCount()) << "the copy is of the subtree as it was";
    const TransformHierarchy& hierarchy = *T(*h).GetHierarchyNoSync();
    EXPECT_GT(hierarchy.capacity, capacity);
    EXPECT_EQ(13, hierarchy.deepChildCount[0]);
    EXPECT_EQ(13u, CountUsedEntries(hierarchy));
    for (Transform* t : {&T(*g), &copy})
    {
        const TransformAccess access = t->GetTransformAccessNoSync();
        EXPECT_EQ(&hierarchy, access.hierarchy);
        EXPECT_EQ(t, hierarchy.transforms[access.index]);
    }
    EXPECT_EQ(Vector3f(4, 5, 6), copy.GetChild(0)->GetLocalPosition());
}

TEST_F(CloneObjectTests, InstantiateSinglePlacesTheCopyAndARectsAnchoredPositionFollows)
{
    MakeTree();
    const Quaternionf turn(0, 0.70710677f, 0, 0.70710677f);
    Object* clone = InstantiateSingle(*g, Vector3f(-4, 8, 2), turn);
    ASSERT_NE(nullptr, clone);
    const Vector3f position = T(AsGameObject(clone)).GetPosition();
    EXPECT_EQ(Vector3f(-4, 8, 2), position);
    const Quaternionf rotation = T(AsGameObject(clone)).GetRotation();
    EXPECT_NEAR(turn.y, rotation.y, 1e-6f);
    EXPECT_NEAR(turn.w, rotation.w, 1e-6f);

    GameObject& panel = world->CreateEmptyGameObject("Panel");
    UI::RectTransform& rect = world->AddComponent<UI::RectTransform>(panel);
    panel.SetActive(true);
    rect.SetSizeDelta(Vector2f(40, 30));
    Object* rectClone = InstantiateSingle(panel, Vector3f(25, 35, 0), Quaternionf::identity());
    ASSERT_NE(nullptr, rectClone);
    UI::RectTransform* copy = T(AsGameObject(rectClone)).AsRectTransform();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(Vector2f(25, 35), copy->GetAnchoredPosition());
    EXPECT_EQ(Vector2f(40, 30), copy->GetSizeDelta());
    EXPECT_EQ(Vector2f(0, 0), rect.GetAnchoredPosition());
}

// ---------------------------------------------------------------------------------------
// Finishing

TEST_F(CloneObjectTests, TwinsWakeOnceAfterTheWholeCopyIsInPlace)
{
    MakeTree();
    Probe(*g, 5);
    Probe(*g1, 6);
    g_Log.clear();
    Object* clone = CloneSingle(*g);
    ASSERT_NE(nullptr, clone);
    // Every value was copied before the first one woke up; each woke once, with mode 4.
    std::sort(g_Log.begin(), g_Log.end());
    EXPECT_EQ((std::vector<std::string>{"G(Clone) probe 4 value 5", "G1 probe 4 value 6"}), g_Log);
    CloneProbe* probe = AsGameObject(clone).QueryComponent<CloneProbe>();
    EXPECT_TRUE(probe->IsRegisteredWithManager());
}

TEST_F(CloneObjectTests, FinishingFollowsTheSourcesStateAndSurvival)
{
    GameObject& inactive = Make("Inactive", nullptr, false);
    CloneProbe& probe = Probe(inactive, 1);
    probe.SetHideFlags(2);
    Object* clone = CloneSingle(inactive);
    ASSERT_NE(nullptr, clone);
    EXPECT_FALSE(AsGameObject(clone).IsActive());
    EXPECT_FALSE(AsGameObject(clone).IsSelfActive());
    CloneProbe* twin = AsGameObject(clone).QueryComponent<CloneProbe>();
    EXPECT_FALSE(twin->IsRegisteredWithManager());
    EXPECT_EQ(0u, twin->GetHideFlags());

    // A copy that destroys itself while waking up gives nothing back.
    GameObject& doomed = Make("Doomed");
    Probe(doomed, -1);
    const size_t before = Object::GetLoadedObjectCount();
    g_Log.clear();
    // The source's own finishing has run; only the twin destroys itself now.
    EXPECT_EQ(nullptr, CloneSingle(doomed));
    EXPECT_EQ(before, Object::GetLoadedObjectCount());
    EXPECT_EQ((std::vector<std::string>{"Doomed(Clone) probe 4 value -1"}), g_Log);
}

// ---------------------------------------------------------------------------------------
// The block writer

TEST(BlockMemoryCacheWriterTests, BlocksFollowTheSizeAndTheUnsupportedQueryIsLogged)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    EXPECT_EQ(256u, writer.GetCacheSize());
    EXPECT_EQ("MemoryStream", std::string(writer.GetPathName().c_str()));
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    writer.LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(4u, writer.GetBlockCount());
    EXPECT_EQ(256, end - begin);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(begin) % 16);
    EXPECT_EQ(1, writer.GetOpenBlockCount());
    writer.UnlockCacheBlock(3);
    EXPECT_EQ(0, writer.GetOpenBlockCount());
    struct Case
    {
        size_t size;
        size_t blocks;
    };
    for (const Case& c : {Case{0, 1}, Case{255, 1}, Case{256, 2}, Case{1000, 4}, Case{2048, 9}, Case{10, 1}})
    {
        SCOPED_TRACE(c.size);
        EXPECT_TRUE(writer.SetSize(c.size));
        EXPECT_EQ(c.blocks, writer.GetBlockCount());
        EXPECT_EQ(c.size, writer.GetWrittenSize());
    }
    LogCapture log;
    EXPECT_EQ(nullptr, writer.GetAddressOfMemory());
    EXPECT_EQ((std::vector<std::string>{"GetAddressOfMemory called on CacheWriterBase which does not support it"}), log.Messages());
}
