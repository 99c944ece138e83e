// Immediate destruction: the refusals and their messages, a component's removal steps, a
// game object's tree in batches of the batch deletion (children first), and a subtree still
// being activated kept out of its parent's destruction.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/ComponentStandIns.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace GameObjectDestroyTestsDetail
{
using namespace GameObjectUtilityTestSupport;

const char kDestroyedTwice[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kBusy[] = "Cannot destroy GameObject while it is being activated or deactivated.";

std::mutex g_CommandsMutex;
std::vector<int32_t> g_Commands;
void RecordCommand(int32_t count)
{
    std::lock_guard<std::mutex> lock(g_CommandsMutex);
    g_Commands.push_back(count);
}

class GameObjectDestroyTests : public GameObjectUtilityTest
{
protected:
    // Unchecked: a game object may hold several witnesses.
    Witness& AddWitness(GameObject& gameObject) { return *static_cast<Witness*>(AddComponentUnchecked(gameObject, Witness::GetTypeStatic())); }
    Kelvo::Component& Add(GameObject& gameObject, int32_t classID)
    {
        return *world->AddComponent(gameObject, GetEngineClassType(classID));
    }
    static bool Alive(int32_t id) { return Object::IDToPointer(id) != nullptr; }
};
}

using namespace GameObjectDestroyTestsDetail;

TEST_F(GameObjectDestroyTests, AComponentIsDeactivatedToldRemovedAndFreed)
{
    GameObject& crate = Make("Crate");
    AddWitness(crate);
    Witness& doomed = AddWitness(crate);
    const int32_t id = doomed.GetInstanceID();
    Witness::Journal().clear();
    DestroyObjectChecked(&doomed);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ((std::vector<std::string>{"deactivated 1 Crate", "destroying Crate", "removed Witness"}), Witness::Journal());
    EXPECT_EQ(2u, crate.GetComponentCount());

    // On an inactive game object there is nothing to deactivate.
    crate.SetActive(false);
    Witness& second = AddWitness(crate);
    Witness::Journal().clear();
    DestroyObjectChecked(&second);
    EXPECT_EQ((std::vector<std::string>{"destroying Crate", "removed Witness"}), Witness::Journal());
    DestroyObjectChecked(nullptr);
}

TEST_F(GameObjectDestroyTests, RefusalsAreLoggedAndChangeNothing)
{
    GameObject& door = Make("Door");
    Kelvo::Component& body = Add(door, kClassIDRigidbody);
    Add(door, kClassIDHingeJoint);
    Kelvo::Component& transform = KelvoTesting::GameObjectWorld::TransformOf(door);
    GameObject& crate = Make("Crate");
    Kelvo::Component& box = Add(crate, kClassIDBoxCollider);

    struct Case
    {
        const char* what;
        Object* object;
        uint32_t restrictions;
        const char* message;
    };
    const Case cases[] = {
        {"needed body", &body, 0, "Can't remove Rigidbody because HingeJoint depends on it"},
        {"transform", &transform, 0,
            "Can't destroy Transform component of 'Door'. If you want to destroy the game object, please call 'Destroy' on the game "
            "object instead. Destroying the transform component is not allowed."},
        {"component in a callback", &box, kScriptRestrictionNoImmediateDestroy,
            "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. "
            "You must use Destroy instead."},
        {"game object in a callback", &crate, kScriptRestrictionNoImmediateDestroy,
            "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. "
            "You must use Destroy instead."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t id = c.object->GetInstanceID();
        const uint32_t previous = SetScriptExecutionRestrictions(c.restrictions);
        LogCapture log;
        DestroyObjectChecked(c.object);
        SetScriptExecutionRestrictions(previous);
        EXPECT_EQ((std::vector<std::string>{c.message}), log.Messages());
        EXPECT_TRUE(Alive(id));
    }
    EXPECT_EQ(3u, door.GetComponentCount());

    // Callers that rebuild components themselves skip the dependency check.
    const int32_t bodyID = body.GetInstanceID();
    DestroyObjectChecked(&body, true);
    EXPECT_FALSE(Alive(bodyID));
}

TEST_F(GameObjectDestroyTests, ObjectsMarkedAsNotDestroyableNowAreRefusedByTheScriptCheck)
{
    GameObject& crate = Make("Crate");
    EXPECT_TRUE(IsDestroyAllowedNow(&crate));
    EXPECT_TRUE(IsDestroyAllowedNow(nullptr));
    crate.SetHideFlags(kHideFlagDontAllowDestruction);
    LogCapture log;
    EXPECT_FALSE(IsDestroyAllowedNow(&crate));
    EXPECT_EQ((std::vector<std::string>{"Destroying object \"Crate\" is not allowed at this time."}), log.Messages());
    crate.SetHideFlags(0);
}

TEST_F(GameObjectDestroyTests, AGameObjectCannotBeDestroyedFromItsOwnDeactivation)
{
    GameObject& pitcher = Make("Pitcher");
    const int32_t id = pitcher.GetInstanceID();
    AddWitness(pitcher).onDeactivated = [&](Witness&) { DestroyObjectChecked(&pitcher); };
    LogCapture log;
    pitcher.SetActive(false);
    EXPECT_EQ((std::vector<std::string>{kBusy}), log.Messages());
    EXPECT_TRUE(Alive(id));
}

TEST_F(GameObjectDestroyTests, AChildCannotBeDestroyedWhileItsParentPassesOverItsChildren)
{
    GameObject& team = Make("Team");
    GameObject& first = Make("First", &team);
    GameObject& second = Make("Second", &team);
    const int32_t secondID = second.GetInstanceID();
    AddWitness(first).onDeactivated = [&](Witness&) { DestroyObjectChecked(&second); };
    LogCapture log;
    team.SetActive(false);
    EXPECT_EQ((std::vector<std::string>{"Cannot destroy GameObject while it's parent is being activated or deactivated."}), log.Messages());
    EXPECT_TRUE(Alive(secondID));
}

TEST_F(GameObjectDestroyTests, AScriptComponentDestroyedAgainFromItsOnDestroyIsRefused)
{
    GameObject& crate = Make("Crate");
    Witness& witness = AddWitness(crate);
    const int32_t id = witness.GetInstanceID();
    witness.onDestroy = [](Witness& self) { DestroyObjectChecked(&self); };
    LogCapture log;
    DestroyObjectChecked(&witness);
    EXPECT_EQ((std::vector<std::string>{kDestroyedTwice}), log.Messages());
    EXPECT_FALSE(Alive(id)) << "the first destruction completes";

    // A component of a game object that is being destroyed: the same message.
    Witness& other = AddWitness(crate);
    other.onDestroy = [](Witness& self) { DestroyObjectChecked(&KelvoTesting::GameObjectWorld::TransformOf(self.GetGameObject())); };
    LogCapture second;
    DestroyObjectChecked(&crate);
    EXPECT_EQ((std::vector<std::string>{kDestroyedTwice}), second.Messages());
}

TEST_F(GameObjectDestroyTests, ATreeIsToldParentsFirstAndFreedChildrenFirst)
{
    GameObject& root = Make("Root");
    GameObject& child = Make("Child", &root);
    GameObject& leaf = Make("Leaf", &child);
    GameObject& sibling = Make("Sibling", &root);
    for (GameObject* g : {&root, &child, &leaf, &sibling})
        AddWitness(*g).label = g->GetName();
    GameObject& parent = Make("Parent");
    KelvoTesting::GameObjectWorld::TransformOf(root).SetParent(&KelvoTesting::GameObjectWorld::TransformOf(parent), true);
    const int32_t ids[] = {root.GetInstanceID(), child.GetInstanceID(), leaf.GetInstanceID(), sibling.GetInstanceID()};
    Witness::Journal().clear();

    ASSERT_FALSE(IsBatchDeleteThreadRunning()) << "freed inline, so the journal sees the order";
    DestroyObjectChecked(&root);
    EXPECT_EQ((std::vector<std::string>{"deactivated 1 Leaf", "deactivated 1 Child", "deactivated 1 Sibling", "deactivated 1 Root",
                  "destroying Root", "destroying Child", "destroying Leaf", "destroying Sibling", "freed Leaf", "freed Child",
                  "freed Sibling", "freed Root"}),
        Witness::Journal());
    for (int32_t id : ids)
        EXPECT_FALSE(Alive(id));
    EXPECT_EQ(0u, KelvoTesting::GameObjectWorld::TransformOf(parent).GetChildCount()) << "the parent lost the whole tree";
}

TEST_F(GameObjectDestroyTests, ATreeOf300ObjectsGoesInBatchesOf256And44)
{
    GameObject& root = Make("Root");
    GameObject* parent = &root;
    // 150 game objects with a transform each: a chain of 30 levels with 4 leaves per level.
    for (int level = 0; level < 30; ++level)
    {
        for (int leaf = 0; leaf < 4; ++leaf)
            Make("Leaf", parent);
        if (level < 29)
            parent = &Make("Level", parent);
    }
    ASSERT_EQ(150, KelvoTesting::GameObjectWorld::TransformOf(root).CountTransformsInTree());
    g_Commands.clear();
    BatchDeleteCommandObserver previous = SetBatchDeleteCommandObserver(&RecordCommand);
    StartBatchDeleteThread();
    const size_t before = Object::GetLoadedObjectCount();
    DestroyObjectChecked(&root);
    EXPECT_EQ(before - 300, Object::GetLoadedObjectCount()) << "unregistered on the main thread";
    StopBatchDeleteThread();
    SetBatchDeleteCommandObserver(previous);
    EXPECT_EQ((std::vector<int32_t>{256, 44}), g_Commands);
}

// Before the fix the subtree in the middle of its (de)activation pass stayed attached to its
// freed parent and its children were freed without being told.
TEST_F(GameObjectDestroyTests, ASubtreeInItsActivationPassLivesOnOutsideTheDestroyedTree)
{
    GameObject& root = Make("Root");
    GameObject& bench = Make("Bench", &root);
    GameObject& player = Make("Player", &bench);
    Witness& witness = AddWitness(player);
    witness.label = "Player";
    const int32_t rootID = root.GetInstanceID();
    witness.onDeactivated = [&](Witness&) { DestroyObjectChecked(Object::IDToPointer(rootID)); };
    LogCapture log;
    bench.SetActive(false);
    EXPECT_FALSE(Alive(rootID));
    EXPECT_EQ(1, log.CountContaining(kBusy));
    EXPECT_EQ(nullptr, KelvoTesting::GameObjectWorld::TransformOf(bench).GetParent());
    EXPECT_EQ(&KelvoTesting::GameObjectWorld::TransformOf(bench), KelvoTesting::GameObjectWorld::TransformOf(player).GetParent());
    EXPECT_FALSE(bench.IsBeingDestroyed());
    EXPECT_FALSE(player.IsBeingDestroyed());
    for (const std::string& line : Witness::Journal())
    {
        EXPECT_NE("freed Player", line);
        EXPECT_NE("destroying Player", line);
    }
}

TEST_F(GameObjectDestroyTests, DelayedDestroyCallsUseTheCheckedDestruction)
{
    GameObject& crate = Make("Crate");
    Witness& witness = AddWitness(crate);
    witness.label = "Crate";
    const int32_t id = crate.GetInstanceID();
    // The engine's start-up installed the function; take it out to call it directly.
    DelayedDestroyFunction installed = SetDelayedDestroyFunction(nullptr);
    SetDelayedDestroyFunction(installed);
    ASSERT_NE(nullptr, installed);
    Witness::Journal().clear();
    installed(&crate);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ((std::vector<std::string>{"deactivated 1 Crate", "destroying Crate", "freed Crate"}), Witness::Journal())
        << "the components are told and freed with their game object";

    // The checks apply: a transform is not destroyed.
    GameObject& other = Make("Other");
    LogCapture log;
    installed(&KelvoTesting::GameObjectWorld::TransformOf(other));
    EXPECT_EQ(1u, log.Messages().size());
}
