#include <gtest/gtest.h>
#include <set>
#include <vector>
#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

using namespace RuntimeTests;
using managed::Ref;

namespace CollectorTestsDetail
{
// An owner holding a list of parts, each part holding its owner.
Ref<Team> MakeCycle(int parts, Player** firstPart = nullptr)
{
    Ref<Team> team = New<Team>();
    team->stats = New<Team::Stats>();
    for (int i = 0; i < parts; ++i)
        team->Sign(managed::Str("part"), i);
    if (firstPart != nullptr)
        *firstPart = team->players->get_Item(0).Get();
    return team;
}

struct Alive
{
    int32_t teams = Team::s_Alive;
    int32_t players = Player::s_Alive;
};

// A reference reflection does not list: it only ever keeps its target alive.
class Hider : public System::Object
{
    KELVO_CLASS(Hider, System::Object)
public:
    Ref<System::Object> visible;
    std::vector<Ref<System::Object>> hidden;
};

// Static state reflected as a value type, so the liveness walk sees into it.
struct Holder
{
    KELVO_STRUCT(Holder)
    int32_t count = 0;
    Ref<Team> team;
};
managed::Static<Holder> s_Holder;
managed::Static<Ref<Team>> s_Team;

class Walker : public System::Object
{
    KELVO_CLASS(Walker, System::Object)
public:
    Ref<Walker> next;
    Ref<System::Collections::IEnumerator> routine;
    Ref<System::Collections::IEnumerator> Loop()
    {
        for (;;)
            co_yield nullptr;
    }
};
}

KELVO_REFLECT_IN(CollectorTestsDetail::Hider, "CollectorTests.dll")
{
    KELVO_FIELD(visible);
}
KELVO_REFLECT_IN(CollectorTestsDetail::Holder, "CollectorTests.dll")
{
    KELVO_FIELD(count);
    KELVO_FIELD(team);
}
KELVO_REFLECT_IN(CollectorTestsDetail::Walker, "CollectorTests.dll")
{
    KELVO_FIELD(next);
    KELVO_FIELD(routine);
}

using namespace CollectorTestsDetail;

// Each test starts from a collected heap, so garbage that tests run before it (in any
// order) left behind is not counted in its baselines.
class ManagedCollector : public ::testing::Test
{
protected:
    void SetUp() override { managed::Collect(); }
};

TEST_F(ManagedCollector, FreesAnUnreferencedCycle)
{
    Alive before;
    Player* part = nullptr;
    MakeCycle(3, &part); // the only reference is dropped at once
    EXPECT_EQ(Team::s_Alive, before.teams + 1); // counting alone cannot free it
    EXPECT_EQ(Player::s_Alive, before.players + 3);
    managed::CollectionStatistics statistics = managed::Collect();
    EXPECT_GE(statistics.freed, 6u); // the team, its list, the list's array, its stats, three players
    EXPECT_EQ(Team::s_Alive, before.teams);
    EXPECT_EQ(Player::s_Alive, before.players);
}

TEST_F(ManagedCollector, KeepsCyclesHeldFromOutside)
{
    Alive before;
    struct Case
    {
        const char* holder;
        std::function<void(Ref<Team>)> hold;
        std::function<void()> release;
    };
    Ref<Team> onStack;
    std::vector<Ref<Team>> container;
    uint32_t handle = managed::kInvalidGCHandle;
    Ref<Player> partOnStack;
    std::vector<Case> cases = {
        {"a Ref on the C++ stack", [&](Ref<Team> t) { onStack = t; }, [&] { onStack = nullptr; }},
        {"a static", [&](Ref<Team> t) { s_Holder->team = t; }, [&] { s_Holder->team = nullptr; }},
        {"a static holding a Ref", [&](Ref<Team> t) { *s_Team = t; }, [&] { *s_Team = nullptr; }},
        {"a strong GC handle", [&](Ref<Team> t) { handle = managed::NewGCHandle(t.GetObject(), managed::GCHandleType::Strong); },
            [&] { managed::FreeGCHandle(handle); }},
        {"a container", [&](Ref<Team> t) { container.push_back(t); }, [&] { container.clear(); }},
        {"a Ref to one of its parts", [&](Ref<Team> t) { partOnStack = t->players->get_Item(1); }, [&] { partOnStack = nullptr; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.holder);
        c.hold(MakeCycle(2));
        managed::Collect();
        EXPECT_EQ(Team::s_Alive, before.teams + 1);
        EXPECT_EQ(Player::s_Alive, before.players + 2);
        c.release();
        managed::Collect();
        EXPECT_EQ(Team::s_Alive, before.teams);
        EXPECT_EQ(Player::s_Alive, before.players);
    }
}

TEST_F(ManagedCollector, UnlistedReferencesOnlyKeepAlive)
{
    // A cycle with one edge reflection does not list: first -(unlisted)-> second -> first.
    managed::WeakRef<Hider> weakFirst, weakSecond;
    {
        Ref<Hider> first = New<Hider>();
        Ref<Hider> second = New<Hider>();
        first->hidden.push_back(second);
        second->visible = first;
        weakFirst = first;
        weakSecond = second;
    }
    // The unlisted edge counts as a reference from outside: nothing is freed early.
    managed::Collect();
    ASSERT_FALSE(weakFirst.Get().IsNull());
    ASSERT_FALSE(weakSecond.Get().IsNull());
    // Breaking the listed edge lets counting free both.
    weakSecond.Get()->visible = nullptr;
    EXPECT_TRUE(weakFirst.Get().IsNull());
    EXPECT_TRUE(weakSecond.Get().IsNull());
}

TEST_F(ManagedCollector, WeakHandlesOfCollectedObjectsReadNull)
{
    Ref<Team> team = MakeCycle(2);
    managed::WeakRef<Team> weak(team);
    uint32_t handle = managed::NewGCHandle(team.GetObject(), managed::GCHandleType::Weak);
    team = nullptr;
    EXPECT_FALSE(weak.Get().IsNull()); // the cycle keeps it until a collection
    managed::Collect();
    EXPECT_TRUE(weak.Get().IsNull());
    EXPECT_TRUE(managed::GetGCHandleTarget(handle).IsNull());
    managed::FreeGCHandle(handle);
}

TEST_F(ManagedCollector, FinalizersRunAndMayResurrect)
{
    int32_t before = Finalizing::s_Finalized;
    {
        Ref<Finalizing> a = New<Finalizing>();
        Ref<Finalizing> b = New<Finalizing>();
        a->partner = b;
        b->partner = a;
        b->resurrect = true;
    }
    managed::Collect();
    EXPECT_EQ(Finalizing::s_Finalized, before + 2);
    // b stored itself in a static from its finaliser: b and what it reaches live on.
    ASSERT_FALSE(Finalizing::s_Resurrected.IsNull());
    Ref<Finalizing> b = managed::Cast<Finalizing>(Finalizing::s_Resurrected);
    EXPECT_FALSE(b->partner.IsNull());
    Finalizing::s_Resurrected = nullptr;
    b->partner = nullptr;
    b = nullptr;
    managed::Collect();
    EXPECT_EQ(Finalizing::s_Finalized, before + 2); // finalisers never run twice
}

TEST_F(ManagedCollector, CoroutineFramesAndTheirOwners)
{
    // An owner holding its running coroutine, which holds its owner: a cycle through the
    // enumerator's hidden reference.
    size_t trackedBefore = managed::GetTrackedObjectCount();
    {
        Ref<Walker> walker = New<Walker>();
        walker->routine = walker->Loop();
        EXPECT_TRUE(walker->routine->MoveNext());
    }
    managed::Collect();
    EXPECT_EQ(managed::GetTrackedObjectCount(), trackedBefore);
}

TEST_F(ManagedCollector, LargeRingsAreFreed)
{
    size_t trackedBefore = managed::GetTrackedObjectCount();
    {
        Ref<Walker> first = New<Walker>();
        Walker* last = first.Get();
        for (int i = 0; i < 10000; ++i)
        {
            last->next = New<Walker>();
            last = last->next.Get();
        }
        last->next = first;
    }
    EXPECT_EQ(managed::GetTrackedObjectCount(), trackedBefore + 10001);
    managed::CollectionStatistics statistics = managed::Collect();
    EXPECT_EQ(statistics.freed, 10001u);
    EXPECT_EQ(managed::GetTrackedObjectCount(), trackedBefore);
}

TEST(ManagedLiveness, WalksFromRootsAndStatics)
{
    Ref<Team> team = MakeCycle(2);
    Ref<Team> other = MakeCycle(1);
    s_Holder->team = other;

    std::vector<System::Object*> reached;
    auto record = [](System::Object* object, void* user) { static_cast<std::vector<System::Object*>*>(user)->push_back(object); };
    {
        managed::LivenessWalk walk(record, &reached);
        walk.FromRoot(team.GetObject());
    }
    std::set<System::Object*> set(reached.begin(), reached.end());
    EXPECT_EQ(set.size(), reached.size()); // each object once
    EXPECT_TRUE(set.count(team.GetObject()));
    EXPECT_TRUE(set.count(team->players->get_Item(1).GetObject()));
    EXPECT_TRUE(set.count(team->stats.GetObject()));
    EXPECT_FALSE(set.count(other.GetObject()));

    reached.clear();
    {
        managed::LivenessWalk walk(record, &reached);
        walk.FromStatics();
    }
    set = std::set<System::Object*>(reached.begin(), reached.end());
    EXPECT_TRUE(set.count(other.GetObject()));
    EXPECT_TRUE(set.count(other->players->get_Item(0).GetObject()));
    s_Holder->team = nullptr;
    team->players->Clear();
    other->players->Clear();
}

TEST(ManagedGCHandle, StrongWeakAndFree)
{
    size_t handlesBefore = managed::GetGCHandleCount();
    Ref<Team> team = New<Team>();
    uint32_t strong = managed::NewGCHandle(team.GetObject(), managed::GCHandleType::Strong);
    uint32_t weak = managed::NewGCHandle(team.GetObject(), managed::GCHandleType::Weak);
    EXPECT_NE(strong, 0u);
    EXPECT_NE(strong, 0xFFFFFFFFu);
    EXPECT_EQ(managed::GetGCHandleCount(), handlesBefore + 2);
    managed::GCHandleType type;
    ASSERT_TRUE(managed::GetGCHandleType(weak, type));
    EXPECT_EQ(type, managed::GCHandleType::Weak);

    Team* raw = team.Get();
    team = nullptr; // the strong handle keeps it
    EXPECT_EQ(managed::GetGCHandleTarget(strong).GetObject(), raw);
    EXPECT_EQ(managed::GetGCHandleTarget(weak).GetObject(), raw);
    managed::FreeGCHandle(strong); // the last reference: the object dies
    EXPECT_TRUE(managed::GetGCHandleTarget(weak).IsNull());
    EXPECT_TRUE(managed::GetGCHandleTarget(strong).IsNull()); // freed handle

    // A freed handle whose slot was reused does not name the new object.
    Ref<Team> next = New<Team>();
    uint32_t reused = managed::NewGCHandle(next.GetObject(), managed::GCHandleType::Strong);
    EXPECT_NE(reused, strong);
    EXPECT_TRUE(managed::GetGCHandleTarget(strong).IsNull());
    managed::FreeGCHandle(strong); // freeing twice changes nothing
    EXPECT_EQ(managed::GetGCHandleTarget(reused).GetObject(), next.GetObject());
    managed::FreeGCHandle(reused);
    managed::FreeGCHandle(weak);
    for (uint32_t bad : {0u, 0xFFFFFFFFu, 0x12345678u})
    {
        EXPECT_TRUE(managed::GetGCHandleTarget(bad).IsNull());
        managed::FreeGCHandle(bad);
    }
    EXPECT_EQ(managed::GetGCHandleCount(), handlesBefore);
}

TEST(ManagedGCHandle, WeakTargetIsNullOnceTheLastReferenceWent)
{
    Ref<Player> player = New<Player>();
    managed::WeakRef<Player> weak(player);
    managed::WeakRef<Player> copy = weak;
    EXPECT_EQ(weak.Get().Get(), player.Get());
    player = nullptr;
    EXPECT_TRUE(weak.Get().IsNull());
    EXPECT_TRUE(copy.Get().IsNull());
    EXPECT_FALSE(weak.IsAlive());
}
