// Names and paths of objects, component queries over trees, broadcasts, primitives and the
// unloading of every scene's objects.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/ComponentStandIns.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/GameObjectWorld.h"

namespace GameObjectQueriesTestsDetail
{
using namespace GameObjectUtilityTestSupport;

const RTTI& Type(int32_t classID)
{
    return GetEngineClassType(classID);
}

class RecordingPrimitives : public PrimitiveServices
{
public:
    void SetSharedMesh(Kelvo::Component& meshFilter, Object* mesh) const override { calls.push_back("mesh " + std::string(meshFilter.GetClassName())); }
    void SetCapsuleHeight(Kelvo::Component& capsule, float height) const override
    {
        calls.push_back("height " + std::string(capsule.GetClassName()) + " " + std::to_string(static_cast<int>(height)));
    }
    void SetMaterial(Kelvo::Component& renderer, int32_t index, Object*) const override
    {
        calls.push_back("material " + std::to_string(index) + " " + renderer.GetClassName());
    }
    mutable std::vector<std::string> calls;
};

class GameObjectQueriesTests : public GameObjectUtilityTest
{
protected:
    Kelvo::Component& Add(GameObject& gameObject, int32_t classID) { return *AddComponentUnchecked(gameObject, Type(classID)); }
};
}

using namespace GameObjectQueriesTestsDetail;

TEST_F(GameObjectQueriesTests, ObjectsAreNamedWithTheirTypeAndPath)
{
    GameObject& root = Make("Root");
    GameObject& child = Make("Child", &root);
    GameObject& leaf = Make("Leaf", &child);
    Kelvo::Component& box = Add(leaf, kClassIDBoxCollider);
    GameObject& crate = Make("Crate");
    Kelvo::Component& crateBox = Add(crate, kClassIDBoxCollider);

    EXPECT_STREQ("Crate (KelvoEngine.BoxCollider)", GetObjectDisplayName(&crateBox).c_str());
    EXPECT_STREQ("Crate (KelvoEngine.GameObject)", GetObjectDisplayName(&crate).c_str());
    EXPECT_STREQ("null", GetObjectDisplayName(nullptr).c_str());

    EXPECT_STREQ("Root/Child/Leaf", GetHierarchyPath(&box).c_str());
    EXPECT_STREQ("Root/Child", GetHierarchyPath(&child).c_str());
    EXPECT_STREQ("Scene hierarchy path \"Root/Child/Leaf\"", GetSceneHierarchyPathText(&leaf).c_str());
    EXPECT_EQ(&KelvoTesting::GameObjectWorld::TransformOf(leaf), GetTransformOf(&box));

    KelvoTesting::StandInFactory material(kClassIDMaterial, &KelvoTesting::EngineClassStandIn<kClassIDMaterial, NamedObject>::Produce);
    Object* stone = Object::CreateFromType(&Object::GetTypeStatic(), &Type(kClassIDMaterial), 0, kMemBaseObject, kCreationModeDefault);
    ASSERT_NE(nullptr, stone);
    EXPECT_STREQ("", GetHierarchyPath(stone).c_str());
    EXPECT_STREQ("", GetSceneHierarchyPathText(stone).c_str());
    EXPECT_EQ(nullptr, GetTransformOf(stone));
    Object::DestroyAndFree(stone);
}

TEST_F(GameObjectQueriesTests, ComponentsAreFoundInParentsAndChildren)
{
    GameObject& root = Make("Root");
    Kelvo::Component& rootBody = Add(root, kClassIDRigidbody);
    GameObject& child = Make("Child", &root);
    Kelvo::Component& sphere = Add(child, kClassIDSphereCollider);
    GameObject& hidden = Make("Hidden", &child, false);
    Kelvo::Component& hiddenBox = Add(hidden, kClassIDBoxCollider);
    GameObject& leaf = Make("Leaf", &root);
    Kelvo::Component& leafBox = Add(leaf, kClassIDBoxCollider);
    Kelvo::Component& leafBox2 = Add(leaf, kClassIDBoxCollider);

    EXPECT_EQ(&rootBody, GetComponentInParents(hidden, Type(kClassIDRigidbody)));
    EXPECT_EQ(&sphere, GetComponentInParents(hidden, Type(kClassIDSphereCollider)));
    EXPECT_EQ(&hiddenBox, GetComponentInParents(hidden, Type(kClassIDCollider)));
    EXPECT_EQ(nullptr, GetComponentInParents(root, Type(kClassIDCollider)));

    dynamic_array<Kelvo::Component*> all(kMemTempAlloc);
    GetComponentsInChildren(root, Type(kClassIDCollider), all);
    EXPECT_EQ((std::vector<Kelvo::Component*>{&sphere, &hiddenBox, &leafBox, &leafBox2}), std::vector<Kelvo::Component*>(all.begin(), all.end()));
    dynamic_array<Kelvo::Component*> active(kMemTempAlloc);
    GetComponentsInChildrenIfActive(root, false, Type(kClassIDCollider), active);
    EXPECT_EQ((std::vector<Kelvo::Component*>{&sphere, &leafBox, &leafBox2}), std::vector<Kelvo::Component*>(active.begin(), active.end()));
    EXPECT_EQ(2, CountComponentsOfType(leaf, Type(kClassIDBoxCollider)));
    EXPECT_EQ(3, CountComponentsOfType(leaf, Type(kClassIDComponent))) << "the transform too";
    EXPECT_EQ(&leafBox, GetComponentByClassAndScript(leaf, Type(kClassIDCollider), nullptr));
}

TEST_F(GameObjectQueriesTests, BroadcastsReachLiveActiveGameObjectsOnly)
{
    GameObject& first = Make("First");
    GameObject& second = Make("Second");
    GameObject& sleeping = Make("Sleeping", nullptr, false);
    for (GameObject* g : {&first, &second, &sleeping})
        AddComponentUnchecked(*g, Witness::GetTypeStatic());
    MessageData none;
    const int32_t secondID = second.GetInstanceID();
    DestroyObjectChecked(&second);
    SendMessageToAllGameObjects(kOnApplicationQuit, none);
    EXPECT_EQ((std::vector<std::string>{"quit First"}), std::vector<std::string>(Witness::Journal().end() - 1, Witness::Journal().end()));
    EXPECT_EQ(nullptr, Object::IDToPointer(secondID));
    for (const std::string& line : Witness::Journal())
        EXPECT_NE("quit Sleeping", line);
}

TEST_F(GameObjectQueriesTests, TheMainCameraIsTheFirstEnabledOneTaggedSo)
{
    GameObject& off = Make("Off");
    Kelvo::Component& offCamera = Add(off, kClassIDCamera);
    offCamera.SetEnabled(false);
    off.SetTag(kMainCameraTag);
    GameObject& on = Make("On");
    Kelvo::Component& onCamera = Add(on, kClassIDCamera);
    onCamera.SetEnabled(true);
    on.SetTag(kMainCameraTag);
    GameObject& untagged = Make("Untagged");
    Add(untagged, kClassIDCamera);
    EXPECT_EQ(&onCamera, FindMainCamera());
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    EXPECT_EQ(2u, tagged.size());
    on.SetActive(false);
    EXPECT_EQ(nullptr, FindMainCamera());
}

TEST_F(GameObjectQueriesTests, PrimitivesAreBuiltByKind)
{
    RecordingPrimitives services;
    SetPrimitiveServices(&services);
    EXPECT_EQ(nullptr, CreatePrimitive(6));
    EXPECT_EQ(nullptr, CreatePrimitive(-1));
    GameObject* cylinder = CreatePrimitive(kPrimitiveCylinder);
    ASSERT_NE(nullptr, cylinder);
    EXPECT_STREQ("Cylinder", cylinder->GetName());
    std::vector<std::string> classes;
    for (size_t i = 0; i < cylinder->GetComponentCount(); ++i)
        classes.push_back(cylinder->ComponentAt(i)->GetClassName());
    EXPECT_EQ((std::vector<std::string>{"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"}), classes);
    EXPECT_EQ((std::vector<std::string>{"mesh MeshFilter", "height CapsuleCollider 2", "material 0 MeshRenderer"}), services.calls);
    SetPrimitiveServices(nullptr);
    DestroyObjectChecked(cylinder);
}

TEST_F(GameObjectQueriesTests, UnloadingAllScenesKeepsPersistentAndSkippedObjects)
{
    RuntimeSceneManager scenes;
    RuntimeSceneManager* previous = SetSceneManager(&scenes);
    Scene* first = scenes.CreateInitialScene();
    GameObject& root = Make("Root");
    GameObject& child = Make("Child", &root);
    GameObject& kept = Make("Kept");
    kept.SetHideFlags(kHideFlagSkippedByObjectQueries);
    GameObject& stored = Make("Stored");
    stored.SetPersistentFlag(true);
    const int32_t ids[] = {root.GetInstanceID(), child.GetInstanceID(), kept.GetInstanceID(), stored.GetInstanceID()};
    EXPECT_EQ(Scene::kLoaded, first->GetState());

    KelvoTesting::ConsoleCapture console;
    UnloadAllSceneObjects();
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[0]));
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[1]));
    EXPECT_NE(nullptr, Object::IDToPointer(ids[2]));
    EXPECT_NE(nullptr, Object::IDToPointer(ids[3]));
    EXPECT_EQ(0, scenes.GetSceneCount()) << "the scenes are released";
    EXPECT_EQ(nullptr, scenes.GetActiveScene());
    const std::string text = console.Text();
    EXPECT_EQ(0u, text.find("UnloadTime: ")) << text;
    EXPECT_EQ(" ms\n", text.substr(text.size() - 4));
    stored.SetPersistentFlag(false);
    kept.SetHideFlags(0);
    SetSceneManager(previous);
}
