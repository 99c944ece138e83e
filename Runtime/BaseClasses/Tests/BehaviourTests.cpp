// Behaviours and the update managers, played through a few frames of the player loop.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/PlayerLoopHarness.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace BehaviourTestsDetail
{
using KelvoTesting::GameObjectWorld;
using KelvoTesting::PlayerLoopHarness;
using KelvoTesting::TestBehaviour;

typedef std::vector<std::string> Lines;

class BehaviourTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = std::make_unique<GameObjectWorld>();
        TestBehaviour::CallLog().clear();
    }
    void TearDown() override
    {
        world.reset();
        TestBehaviour::CallLog().clear();
    }

    // A game object holding one test behaviour that uses the given managers.
    TestBehaviour& Make(const char* name, int32_t order = -1, uint32_t uses = TestBehaviour::kUsesUpdate, bool active = true)
    {
        GameObject& gameObject = world->CreateGameObject(name, nullptr, false);
        TestBehaviour& b = world->AddComponent<TestBehaviour>(gameObject);
        b.executionOrder = order;
        b.uses = uses;
        if (active)
            gameObject.SetActive(true);
        return b;
    }

    // The log of one frame, cleared afterwards.
    Lines Frame(double deltaTime = 0.02)
    {
        TestBehaviour::CallLog().clear();
        loop.PlayFrame(deltaTime);
        Lines lines = TestBehaviour::CallLog();
        TestBehaviour::CallLog().clear();
        return lines;
    }

    std::unique_ptr<GameObjectWorld> world;
    PlayerLoopHarness loop{0.125};
};
}

using namespace BehaviourTestsDetail;

TEST_F(BehaviourTests, LowerQueueIndicesFirstAndRegistrationOrderWithinOne)
{
    Make("D", 0);
    Make("A", -1);
    Make("B", -1);
    Make("C", -1);
    const Lines expected{"A Update", "B Update", "C Update", "D Update"};
    EXPECT_EQ(expected, Frame());
    EXPECT_EQ(expected, Frame()) << "the same order every frame";
    EXPECT_EQ(expected, Frame());
}

TEST_F(BehaviourTests, EachManagerCallsItsOwnOperationInPlayerLoopOrder)
{
    Make("Both", -1, TestBehaviour::kUsesAll);
    Make("Late", -1, TestBehaviour::kUsesLateUpdate);
    // Fixed step 0.125 on the time manager's clock: the first frame runs the first fixed step
    // (at fixed time 0), the second advances 0.02 only; then two steps are due after a quarter
    // second, then none, then one.
    EXPECT_EQ((Lines{"Both FixedUpdate", "Both Update", "Both LateUpdate", "Late LateUpdate"}), Frame(0.25));
    EXPECT_EQ((Lines{"Both Update", "Both LateUpdate", "Late LateUpdate"}), Frame(0.25));
    EXPECT_EQ((Lines{"Both FixedUpdate", "Both FixedUpdate", "Both Update", "Both LateUpdate", "Late LateUpdate"}), Frame(0.25));
    EXPECT_EQ((Lines{"Both Update", "Both LateUpdate", "Late LateUpdate"}), Frame(0.0625));
    EXPECT_EQ((Lines{"Both FixedUpdate", "Both Update", "Both LateUpdate", "Late LateUpdate"}), Frame(0.0625));
    EXPECT_EQ(4, loop.GetFixedStepCount());
    EXPECT_EQ(5, loop.GetFrameCount());
}

TEST_F(BehaviourTests, DisablingAndEnablingDuringAPassTakesEffectNextFrame)
{
    TestBehaviour& a = Make("A");
    TestBehaviour& b = Make("B");
    Make("C");
    Frame();
    // A disables B before B's turn, then enables it again: B skips this frame.
    a.onUpdate = [&](TestBehaviour&) {
        b.SetEnabled(false);
        b.SetEnabled(true);
    };
    EXPECT_EQ((Lines{"A Update", "C Update"}), Frame());
    a.onUpdate = nullptr;
    EXPECT_EQ((Lines{"A Update", "C Update", "B Update"}), Frame()) << "B comes back at the end of its queue";

    // Disabled for good: not called from this frame on.
    a.onUpdate = [&](TestBehaviour&) { b.SetEnabled(false); };
    EXPECT_EQ((Lines{"A Update", "C Update"}), Frame());
    a.onUpdate = nullptr;
    EXPECT_FALSE(b.IsActiveAndEnabled());
    EXPECT_EQ((Lines{"A Update", "C Update"}), Frame());
}

TEST_F(BehaviourTests, ABehaviourEnabledDuringAPassStartsNextFrameEvenWithALowerIndex)
{
    TestBehaviour& a = Make("A");
    Make("B");
    TestBehaviour& e = Make("E", -5);
    e.SetEnabled(false);
    Frame();
    a.onUpdate = [&](TestBehaviour&) { e.SetEnabled(true); };
    EXPECT_EQ((Lines{"A Update", "B Update"}), Frame());
    a.onUpdate = nullptr;
    EXPECT_EQ((Lines{"E Update", "A Update", "B Update"}), Frame());
}

TEST_F(BehaviourTests, ABehaviourThatDestroysItselfDoesNotStopTheOthers)
{
    TestBehaviour& a = Make("A");
    Make("B");
    Make("C");
    Frame();
    a.onUpdate = [&](TestBehaviour& self) { world->DestroyComponent(self); };
    EXPECT_EQ((Lines{"A Update", "B Update", "C Update"}), Frame());
    EXPECT_EQ((Lines{"B Update", "C Update"}), Frame());
}

TEST_F(BehaviourTests, ABehaviourFreedWhileRegisteredLeavesTheListsClean)
{
    TestBehaviour& a = Make("A", -1, TestBehaviour::kUsesAll);
    TestBehaviour& b = Make("B", -1, TestBehaviour::kUsesAll);
    Make("C", -1, TestBehaviour::kUsesAll);
    // Past the time manager's first two frames, so that the next quarter second is due.
    Frame(0.25);
    Frame(0.25);
    // Freed without being deactivated first: its nodes must leave the managers' lists.
    ASSERT_TRUE(b.IsRegisteredWithManager());
    Object::DestroyAndFree(&b);
    EXPECT_EQ((Lines{"A FixedUpdate", "C FixedUpdate", "A Update", "C Update", "A LateUpdate", "C LateUpdate"}), Frame(0.125));
    // ... also when it happens during a pass, before its turn.
    TestBehaviour& d = Make("D");
    Frame();
    a.onUpdate = [&](TestBehaviour&) { Object::DestroyAndFree(&d); };
    EXPECT_EQ((Lines{"A Update", "C Update", "A LateUpdate", "C LateUpdate"}), Frame(0));
}

TEST_F(BehaviourTests, RegistrationFollowsEnabledAndActive)
{
    TestBehaviour& b = Make("B");
    GameObject& gameObject = b.GetGameObject();
    EXPECT_TRUE(b.IsActiveAndEnabled());
    gameObject.SetActive(false);
    EXPECT_TRUE(b.GetEnabled());
    EXPECT_FALSE(b.IsActiveAndEnabled()) << "enabled, but its game object is inactive";
    EXPECT_EQ(Lines{}, Frame());
    b.SetEnabled(false);
    gameObject.SetActive(true);
    EXPECT_FALSE(b.IsActiveAndEnabled());
    b.SetEnabled(true);
    EXPECT_TRUE(b.IsActiveAndEnabled());
    EXPECT_EQ(Lines{"B Update"}, Frame());

    // The same value changes nothing: still registered once, at the same place.
    const size_t active = GetBehaviourManager().CountActive(-1);
    b.SetEnabled(true);
    EXPECT_EQ(active, GetBehaviourManager().CountActive(-1));
    EXPECT_EQ(0u, GetBehaviourManager().CountPending(-1));
    EXPECT_TRUE(b.HasEnabledFlag());

    // A behaviour under an inactive parent is not registered.
    GameObject& parent = world->CreateGameObject("Parent", nullptr, false);
    GameObject& child = world->CreateGameObject("Child", &GameObjectWorld::TransformOf(parent), true);
    TestBehaviour& c = world->AddComponent<TestBehaviour>(child);
    EXPECT_TRUE(c.GetEnabled());
    EXPECT_FALSE(c.IsActiveAndEnabled());
    parent.SetActive(true);
    EXPECT_TRUE(c.IsActiveAndEnabled());
}

TEST_F(BehaviourTests, ManagersKeepPendingAndActiveListsPerQueue)
{
    GetBehaviourManager().MergePendingLists();
    TestBehaviour& a = Make("A", 3);
    EXPECT_EQ(1u, GetBehaviourManager().CountPending(3));
    EXPECT_EQ(0u, GetBehaviourManager().CountActive(3));
    GetBehaviourManager().MergePendingLists();
    EXPECT_EQ(0u, GetBehaviourManager().CountPending(3));
    EXPECT_EQ(1u, GetBehaviourManager().CountActive(3));
    // Adding a listed node moves it; removing an unlisted one does nothing.
    BehaviourListNode node(&a);
    GetBehaviourManager().AddBehaviour(node, 7);
    GetBehaviourManager().AddBehaviour(node, 9);
    EXPECT_EQ(0u, GetBehaviourManager().CountPending(7));
    EXPECT_EQ(1u, GetBehaviourManager().CountPending(9));
    GetBehaviourManager().RemoveBehaviour(node);
    GetBehaviourManager().RemoveBehaviour(node);
    EXPECT_EQ(0u, GetBehaviourManager().CountPending(9));
    EXPECT_FALSE(node.IsLinked());
}

TEST_F(BehaviourTests, AManagerDestroyedFirstLeavesNoDanglingNodes)
{
    BehaviourManager* manager = KELVO_NEW(BehaviourManager, kMemNewDelete)();
    BehaviourListNode first(nullptr);
    BehaviourListNode second(nullptr);
    manager->AddBehaviour(first, 0);
    manager->AddBehaviour(second, 1);
    manager->MergePendingLists();
    KELVO_DELETE(manager, kMemNewDelete);
    EXPECT_FALSE(first.IsLinked());
    EXPECT_FALSE(second.IsLinked());
}

TEST_F(BehaviourTests, EnabledFlagIsStoredAsOneAlignedByte)
{
    TestBehaviour& b = Make("B");
    b.SetEnabled(false);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(b, bytes, kSkipHierarchyReferences));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    b.SetEnabled(true);
    ASSERT_TRUE(WriteObjectToBuffer(b, bytes, kSkipHierarchyReferences));
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}), std::vector<uint8_t>(bytes.begin(), bytes.end()));

    TypeTree tree;
    GenerateTypeTree(b, tree, kSkipHierarchyReferences);
    TypeTreeIterator enabled = tree.Root().FindByPath("m_Enabled");
    ASSERT_FALSE(enabled.IsNull());
    EXPECT_STREQ("UInt8", enabled.Type());
    EXPECT_EQ(0x101u, enabled.GetNode().m_MetaFlag & 0x101u);
    EXPECT_NE(0u, enabled.GetNode().m_MetaFlag & kAlignBytesFlag);

    // A damaged byte reads as enabled, never as another bool value.
    dynamic_array<uint8_t> damaged(kMemSerialization);
    damaged.push_back(7);
    damaged.push_back(0);
    damaged.push_back(0);
    damaged.push_back(0);
    b.SetEnabled(false);
    ASSERT_TRUE(ReadObjectFromBuffer(b, damaged, kSkipHierarchyReferences));
    EXPECT_TRUE(b.GetEnabled());
}

namespace BehaviourTestsDetail
{
// Counts the manager registrations the enabled-state rule asks for.
class CountingBehaviour : public Behaviour
{
    KELVO_DECLARE_OBJECT(CountingBehaviour, Behaviour)
public:
    CountingBehaviour(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void RegisterWithManager() override { ++registrations; }
    void UnregisterFromManager() override { ++unregistrations; }

    int registrations = 0;
    int unregistrations = 0;
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(CountingBehaviour)
KELVO_IMPLEMENT_CLASS(CountingBehaviour, 901501, "BehaviourTests", false);
}

TEST_F(BehaviourTests, EnabledStateRegistersAndUnregistersOnce)
{
    GameObject& gameObject = world->CreateGameObject("Counter", nullptr, true);
    CountingBehaviour& b = world->AddComponent<CountingBehaviour>(gameObject);
    // Created disabled: nothing registered yet.
    EXPECT_FALSE(b.GetEnabled());
    EXPECT_EQ(0, b.registrations);

    // Each step: the call, then the expected registration and unregistration counts.
    struct Step
    {
        const char* what;
        std::function<void()> run;
        int registrations;
        int unregistrations;
        bool registered;
    };
    const Step steps[] = {
        {"enable", [&] { b.SetEnabled(true); }, 1, 0, true},
        {"enable again", [&] { b.SetEnabled(true); }, 1, 0, true},
        {"disable", [&] { b.SetEnabled(false); }, 1, 1, false},
        {"disable again", [&] { b.SetEnabled(false); }, 1, 1, false},
        {"deactivate while disabled", [&] { gameObject.SetActive(false); }, 1, 1, false},
        {"enable while inactive", [&] { b.SetEnabled(true); }, 1, 1, false},
        {"activate", [&] { gameObject.SetActive(true); }, 2, 1, true},
        {"activate again", [&] { gameObject.SetActive(true); }, 2, 1, true},
        {"deactivate", [&] { gameObject.SetActive(false); }, 2, 2, false},
        {"disable while inactive", [&] { b.SetEnabled(false); }, 2, 2, false},
        {"activate while disabled", [&] { gameObject.SetActive(true); }, 2, 2, false},
        {"re-evaluate, inactive", [&] { b.UpdateEnabledState(false); }, 2, 2, false},
        {"enable", [&] { b.SetEnabled(true); }, 3, 2, true},
        {"re-evaluate, active", [&] { b.UpdateEnabledState(true); }, 3, 2, true},
        {"re-evaluate as inactive", [&] { b.UpdateEnabledState(false); }, 3, 3, false},
        {"once more", [&] { b.UpdateEnabledState(false); }, 3, 3, false},
    };
    for (const Step& step : steps)
    {
        step.run();
        EXPECT_EQ(step.registrations, b.registrations) << step.what;
        EXPECT_EQ(step.unregistrations, b.unregistrations) << step.what;
        EXPECT_EQ(step.registered, b.IsRegisteredWithManager()) << step.what;
    }
}

TEST_F(BehaviourTests, ADetachedBehaviourStoresItsFlagWithoutRegistering)
{
    CountingBehaviour* b = static_cast<CountingBehaviour*>(Object::CreateFromType(
        &Object::GetTypeStatic(), &CountingBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    ASSERT_NE(nullptr, b);
    b->SetEnabled(true);
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_EQ(0, b->registrations);
    b->OnAfterLoad(kAfterLoadCreatedByCode);
    EXPECT_EQ(0, b->registrations) << "no game object: not active";
    Object::DestroyAndFree(b);
}
