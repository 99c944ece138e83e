#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

using namespace RuntimeTests;
using managed::Ref;

namespace ObjectTestsDetail
{
template<class T>
int32_t Count(const Ref<T>& reference)
{
    return reference.GetObject()->GetReferenceCount();
}

template<class T>
size_t OffsetOf(const T* object, const void* member)
{
    return static_cast<size_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(object));
}

// A linked chain: destroying its head releases the rest one after another.
class Link : public System::Object
{
    KELVO_CLASS(Link, System::Object)
public:
    Ref<Link> next;
    static int32_t s_Alive;
    Link() { ++s_Alive; }
    ~Link() override { --s_Alive; }
};
int32_t Link::s_Alive = 0;

class Throwing : public System::Object
{
    KELVO_CLASS(Throwing, System::Object)
public:
    static Ref<System::Object> s_Leaked;
    explicit Throwing(bool keepReference)
    {
        if (keepReference)
            s_Leaked = Ref<System::Object>(this);
        managed::Raise<System::InvalidOperationException>("constructor failed");
    }
};
Ref<System::Object> Throwing::s_Leaked;
}

KELVO_REFLECT_IN(ObjectTestsDetail::Link, "ObjectTests.dll")
{
    KELVO_FIELD(next);
}
KELVO_REFLECT_IN(ObjectTestsDetail::Throwing, "ObjectTests.dll") {}

using namespace ObjectTestsDetail;

TEST(ManagedObject, HeaderAndLayoutFacts)
{
    Ref<Player> player = New<Player>();
    EXPECT_EQ(OffsetOf(player.Get(), &player->name), 16u);
    Ref<EngineThing> thing = New<EngineThing>();
    EXPECT_EQ(OffsetOf(thing.Get(), &thing->m_CachedPtr), 16u);

    Ref<TestList<Ref<Player>>> list = New<TestList<Ref<Player>>>();
    EXPECT_EQ(OffsetOf(list.Get(), &list->_items), 16u);
    EXPECT_EQ(OffsetOf(list.Get(), &list->_size), 24u);
    EXPECT_EQ(OffsetOf(list.Get(), &list->_version), 28u);

    Ref<System::Object> boxed = managed::Box(int32_t(1234));
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(boxed.GetObject()) + 16), 1234);
    Ref<System::Object> boxedDouble = managed::Box(2.5);
    EXPECT_EQ(*reinterpret_cast<double*>(reinterpret_cast<char*>(boxedDouble.GetObject()) + 16), 2.5);

    Ref<Array<int32_t>> numbers = managed::NewArray<int32_t>({5, 6, 7});
    char* raw = reinterpret_cast<char*>(numbers.GetObject());
    EXPECT_EQ(*reinterpret_cast<intptr_t*>(raw + 24), 3);
    EXPECT_EQ(reinterpret_cast<int32_t*>(raw + 32)[2], 7);

    Ref<System::String> text = managed::Str("abc");
    char* rawText = reinterpret_cast<char*>(text.GetObject());
    EXPECT_EQ(*reinterpret_cast<int32_t*>(rawText + 16), 3);
    EXPECT_EQ(reinterpret_cast<char16_t*>(rawText + 20)[1], u'b');
    EXPECT_EQ(reinterpret_cast<char16_t*>(rawText + 20)[3], u'\0');
}

TEST(ManagedObject, NewZeroFillsAndCountsReferences)
{
    Ref<Counter> counter = New<Counter>(); // runs the managed constructors
    EXPECT_EQ(Count(counter), 1);
    EXPECT_EQ(counter->GetReferenceCount(), 1); // -> is a plain access: no count change
    EXPECT_EQ(counter->baseValue, 7);
    EXPECT_EQ(counter->value, 42);
    EXPECT_EQ(counter->log, u"base;derived;");
    EXPECT_TRUE(counter->label.IsNull());
    {
        Ref<Counter> copy = counter;
        EXPECT_EQ(Count(counter), 2);
        Ref<System::Object> asObject = copy;
        EXPECT_EQ(Count(counter), 3);
    }
    EXPECT_EQ(Count(counter), 1);

    // Without the managed constructor the fields stay zero.
    Ref<System::Object> bare = Counter::StaticClass()->CreateUninitialized();
    ASSERT_FALSE(bare.IsNull());
    Counter* raw = static_cast<Counter*>(bare.Get());
    EXPECT_EQ(raw->value, 0);
    EXPECT_EQ(raw->baseValue, 0);
    Counter::StaticClass()->RunConstructors(raw);
    EXPECT_EQ(raw->value, 42);
    EXPECT_EQ(raw->baseValue, 7);
}

TEST(ManagedObject, ObjectDiesWithItsLastReference)
{
    int32_t before = Team::s_Alive;
    {
        Ref<Team> team = New<Team>();
        EXPECT_EQ(Team::s_Alive, before + 1);
        Ref<Team> other = std::move(team);
        EXPECT_TRUE(team.IsNull());
        EXPECT_EQ(Team::s_Alive, before + 1);
    }
    EXPECT_EQ(Team::s_Alive, before);
}

TEST(ManagedObject, NullAccessRaisesNullReferenceException)
{
    Ref<Team> team;
    EXPECT_THROW(team->AddPoints(1), managed::Thrown<System::NullReferenceException>);
    EXPECT_THROW((void)*team, managed::Thrown<System::NullReferenceException>);
    try
    {
        team->score = 3;
        FAIL();
    }
    catch (managed::Catch<System::SystemException> e)
    {
        EXPECT_EQ(e->GetClass(), System::NullReferenceException::StaticClass());
        EXPECT_EQ(managed::ToUtf8(e->get_Message()), "Object reference not set to an instance of an object");
    }
}

TEST(ManagedObject, ObjectRemovingItselfFromItsListSurvivesItsCall)
{
    int32_t before = Player::s_Alive;
    Ref<Team> team = New<Team>();
    Ref<Player> player = team->Sign(managed::Str("Ito"), 9);
    Player* raw = player.Get();
    player = nullptr; // the team's list holds the only reference now
    EXPECT_EQ(raw->GetReferenceCount(), 1);
    // The call drops the last reference from inside; -> keeps the object until it returns
    // (ASan reports any access to freed memory).
    team->players->get_Item(0)->Retire();
    EXPECT_EQ(team->players->get_Count(), 0);
    EXPECT_EQ(Player::s_Alive, before);
}

TEST(ManagedObject, LongChainsDieWithoutDeepRecursion)
{
    int32_t before = Link::s_Alive;
    Ref<Link> head = New<Link>();
    Link* tail = head.Get();
    for (int i = 0; i < 200000; ++i)
    {
        tail->next = New<Link>();
        tail = tail->next.Get();
    }
    EXPECT_EQ(Link::s_Alive, before + 200001);
    head = nullptr;
    EXPECT_EQ(Link::s_Alive, before);
}

TEST(ManagedObject, ThrowingConstructorFreesOrKeepsMemorySafely)
{
    EXPECT_THROW(New<Throwing>(false), managed::Thrown<System::InvalidOperationException>);
    // A reference taken during the failed construction keeps the memory from reuse; dropping
    // it later must not run a second destruction.
    EXPECT_THROW(New<Throwing>(true), managed::Thrown<System::InvalidOperationException>);
    Throwing::s_Leaked = nullptr;
}

TEST(ManagedObject, AliveTestForEngineObjects)
{
    Ref<EngineThing> thing = New<EngineThing>();
    EXPECT_TRUE(thing->HasObjectFlag(managed::kObjectEngineObject));
    EXPECT_FALSE(static_cast<bool>(thing)); // no native object yet
    EXPECT_TRUE(thing == nullptr);
    thing->m_CachedPtr = reinterpret_cast<void*>(0x1000);
    EXPECT_TRUE(static_cast<bool>(thing));
    EXPECT_FALSE(thing == nullptr);

    Ref<SubEngineThing> sub = New<SubEngineThing>();
    EXPECT_TRUE(sub->HasObjectFlag(managed::kObjectEngineObject));
    EXPECT_TRUE(sub == nullptr);

    // Destroyed: equal to null, yet still a real reference and distinct from others.
    thing->m_CachedPtr = nullptr;
    Ref<EngineThing> none;
    EXPECT_TRUE(thing == none);
    EXPECT_FALSE(managed::ReferenceEquals(thing, none));
    Ref<EngineThing> otherDestroyed = New<EngineThing>();
    EXPECT_FALSE(thing == otherDestroyed);
    EXPECT_TRUE(thing == thing);

    // Plain objects are alive whenever they are not null.
    Ref<Team> team = New<Team>();
    EXPECT_TRUE(static_cast<bool>(team));
    EXPECT_FALSE(team == nullptr);
}

TEST(ManagedObject, CastsAndTypeTests)
{
    Ref<Team> team = New<Team>();
    Ref<System::Object> object = team;
    EXPECT_TRUE(managed::Is<Team>(object));
    EXPECT_TRUE(managed::Is<IScorer>(object));
    EXPECT_FALSE(managed::Is<Player>(object));
    EXPECT_TRUE(managed::As<Player>(object).IsNull());
    EXPECT_THROW(managed::Cast<Player>(object), managed::Thrown<System::InvalidCastException>);
    EXPECT_TRUE(managed::Cast<Player>(Ref<System::Object>()).IsNull());

    Ref<IScorer> scorer = managed::Cast<IScorer>(object);
    team->score = 10;
    EXPECT_EQ(scorer->Score(5), 15);
    // An interface reference stores the object's own address.
    EXPECT_EQ(scorer.GetObject(), team.GetObject());
    Ref<System::Object> back = scorer;
    EXPECT_EQ(back.GetObject(), team.GetObject());
    Ref<Team> again = managed::Cast<Team>(scorer);
    EXPECT_EQ(again.Get(), team.Get());
    // From `this`-style raw interface pointers too.
    Ref<IScorer> fromRaw(static_cast<IScorer*>(team.Get()));
    EXPECT_EQ(fromRaw.GetObject(), team.GetObject());
}

TEST(ManagedObject, FinalizerRunsOnceAndMayResurrect)
{
    int32_t before = Finalizing::s_Finalized;
    {
        Ref<Finalizing> f = New<Finalizing>();
    }
    EXPECT_EQ(Finalizing::s_Finalized, before + 1);

    Ref<Finalizing> keeper = New<Finalizing>();
    keeper->resurrect = true;
    Finalizing* raw = keeper.Get();
    keeper = nullptr;
    EXPECT_EQ(Finalizing::s_Finalized, before + 2);
    ASSERT_EQ(Finalizing::s_Resurrected.GetObject(), raw);
    // The finaliser does not run again; the object dies for good.
    Finalizing::s_Resurrected = nullptr;
    EXPECT_EQ(Finalizing::s_Finalized, before + 2);

    Ref<Finalizing> suppressed = New<Finalizing>();
    System::GC::SuppressFinalize(suppressed);
    suppressed = nullptr;
    EXPECT_EQ(Finalizing::s_Finalized, before + 2);
}

TEST(ManagedObject, ToStringEqualsAndHash)
{
    Ref<Team> team = New<Team>();
    EXPECT_EQ(managed::ToUtf8(team->ToString()), "RuntimeTests.Team");
    EXPECT_TRUE(team->Equals(team));
    EXPECT_FALSE(team->Equals(New<Team>()));
    EXPECT_EQ(team->GetHashCode(), team->GetHashCode());
    EXPECT_EQ(team->GetType().Get(), managed::TypeOf<Team>().Get());
}

// Deaths held back by script calls, and count changes made on other threads.
TEST(ManagedScriptCall, InvokedMethodOutlivesItsLastReference)
{
    int32_t before = Player::s_Alive;
    Ref<Team> team = New<Team>();
    Player* raw = team->Sign(managed::Str("Ito"), 9).Get(); // the team's list holds the only reference
    const managed::Method* retire = Player::StaticClass()->FindMethod("Retire", 0);
    ASSERT_NE(retire, nullptr);
    // Retire leaves the list and then writes its own fields (ASan reports freed memory).
    retire->Invoke(raw, nullptr);
    EXPECT_EQ(team->players->get_Count(), 0);
    EXPECT_EQ(Player::s_Alive, before); // dead once the call returned
}

TEST(ManagedScriptCall, DeathsWaitForTheOutermostScope)
{
    int32_t linksBefore = Link::s_Alive;
    int32_t finalizedBefore = Finalizing::s_Finalized;
    {
        managed::ScriptCallScope outer;
        {
            managed::ScriptCallScope inner;
            Ref<Link> link = New<Link>();
            link = nullptr;
            Ref<Finalizing> finalizing = New<Finalizing>();
        }
        EXPECT_EQ(Link::s_Alive, linksBefore + 1);
        EXPECT_EQ(Finalizing::s_Finalized, finalizedBefore);
    }
    EXPECT_EQ(Link::s_Alive, linksBefore);
    EXPECT_EQ(Finalizing::s_Finalized, finalizedBefore + 1);

    // Outside any scope a death is immediate.
    Ref<Link> link = New<Link>();
    link = nullptr;
    EXPECT_EQ(Link::s_Alive, linksBefore);
}

TEST(ManagedScriptCall, ObjectReferencedAgainBeforeTheScopeEndsLivesOn)
{
    int32_t before = Link::s_Alive;
    Ref<Link> holder;
    {
        managed::ScriptCallScope scope;
        Ref<Link> link = New<Link>();
        Link* raw = link.Get();
        link = nullptr; // zero: queued for the end of the scope
        holder = Ref<Link>(raw); // stored again, as `this` would be from inside a call
        Ref<Link> again = holder;
        again = nullptr; // back to one, not zero: nothing more is queued
    }
    ASSERT_FALSE(holder.IsNull());
    EXPECT_EQ(holder->GetReferenceCount(), 1);
    EXPECT_EQ(Link::s_Alive, before + 1);
    holder = nullptr;
    EXPECT_EQ(Link::s_Alive, before);
}

TEST(ManagedScriptCall, WeakHandleOfAnObjectAtZeroReadsNull)
{
    managed::ScriptCallScope scope;
    Ref<Link> link = New<Link>();
    uint32_t handle = managed::NewGCHandle(link.GetObject(), managed::GCHandleType::Weak);
    link = nullptr;
    EXPECT_TRUE(managed::GetGCHandleTarget(handle).IsNull());
    managed::FreeGCHandle(handle);
}

TEST(ManagedScriptCall, ReleasesOnAnotherThreadTakeEffectOnTheMainThread)
{
    int32_t before = Link::s_Alive;
    Ref<Link> link = New<Link>();
    std::thread worker([&] {
        Ref<Link> mine = std::move(link);
        Ref<Link> copy = mine;
        EXPECT_EQ(copy->GetReferenceCount(), 1); // the copy's count change is queued
    });
    worker.join();
    EXPECT_EQ(Link::s_Alive, before + 1); // the worker's releases wait for the main thread
    {
        managed::ScriptCallScope scope; // the end of a script call applies them
    }
    EXPECT_EQ(Link::s_Alive, before);
}

TEST(ManagedScriptCall, CopyMadeOnAnotherThreadKeepsTheObjectAlive)
{
    int32_t before = Link::s_Alive;
    Ref<Link> link = New<Link>();
    Ref<Link> handedOver;
    std::thread([&] { handedOver = link; }).join();
    link = nullptr; // zero here, but the worker's copy is still queued
    EXPECT_EQ(Link::s_Alive, before + 1);
    ASSERT_FALSE(handedOver.IsNull());
    EXPECT_EQ(handedOver->GetReferenceCount(), 1);

    // A weak handle resolves on another thread while the object lives, and not after.
    uint32_t handle = managed::NewGCHandle(handedOver.GetObject(), managed::GCHandleType::Weak);
    System::Object* seen = nullptr;
    std::thread([&] { seen = managed::GetGCHandleTarget(handle).GetObject(); }).join();
    EXPECT_EQ(seen, handedOver.GetObject());
    handedOver = nullptr;
    EXPECT_EQ(Link::s_Alive, before);
    bool collected = false;
    std::thread([&] { collected = managed::GetGCHandleTarget(handle).IsNull(); }).join();
    EXPECT_TRUE(collected);
    managed::FreeGCHandle(handle);
}

// Pins a use after free: the object whose count reached zero was freed by a death among the
// queued changes applied for it, and then read again.
TEST(ManagedScriptCall, AQueuedDeathThatReleasesTheExaminedObjectFreesItOnce)
{
    int32_t before = Link::s_Alive;
    Ref<Link> examined = New<Link>();
    Ref<Link> holder = New<Link>();
    std::thread([&] {
        Ref<Link> mine = std::move(holder);
        mine->next = examined; // queued +1 on the examined object, then queued -1 on the holder
    }).join();
    EXPECT_EQ(Link::s_Alive, before + 2);
    examined = nullptr; // zero here; the queued changes bring it back and the holder's death takes it
    EXPECT_EQ(Link::s_Alive, before);
}

TEST(ManagedScriptCall, CollectOnAnotherThreadCollectsNothing)
{
    int32_t before = Link::s_Alive;
    {
        Ref<Link> loop = New<Link>();
        loop->next = loop; // a cycle only the collector frees
    }
    managed::CollectionStatistics elsewhere;
    std::thread([&] { elsewhere = managed::Collect(); }).join();
    EXPECT_EQ(elsewhere.freed, 0u);
    EXPECT_EQ(Link::s_Alive, before + 1);
    EXPECT_GE(managed::Collect().freed, 1u);
    EXPECT_EQ(Link::s_Alive, before);
}

TEST(ManagedObject, SmallObjectMemoryIsReusedZeroFilled)
{
    System::Object* first = managed::Box(int32_t(42)).GetObject(); // dies at the end of the line
    Ref<System::Object> second = managed::Box(int32_t(7));
    EXPECT_EQ(second.GetObject(), first); // the pool handed the block back
    EXPECT_EQ(managed::Unbox<int32_t>(second), 7);
    EXPECT_EQ(second->GetReferenceCount(), 1);
    Ref<System::Object> flag = managed::Box(false);
    EXPECT_FALSE(managed::Unbox<bool>(flag));
    EXPECT_EQ(flag->GetClass(), managed::ClassOf<bool>());
}
