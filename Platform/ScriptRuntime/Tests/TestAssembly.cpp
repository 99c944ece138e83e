#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

// The layout facts the engine relies on, checked when the assembly compiles.
KELVO_ASSERT_FIELD_OFFSET(RuntimeTests::EngineThing, m_CachedPtr, 16);
KELVO_ASSERT_FIELD_OFFSET(RuntimeTests::TestList<RuntimeTests::Ref<RuntimeTests::Player>>, _items, 16);
KELVO_ASSERT_FIELD_OFFSET(RuntimeTests::TestList<RuntimeTests::Ref<RuntimeTests::Player>>, _size, 24);
KELVO_ASSERT_FIELD_OFFSET(RuntimeTests::TestList<RuntimeTests::Ref<RuntimeTests::Player>>, _version, 28);

namespace RuntimeTests
{
int32_t Player::s_Alive = 0;
int32_t Team::s_Alive = 0;
int32_t Finalizing::s_Finalized = 0;
Ref<System::Object> Finalizing::s_Resurrected;

void Player::Retire()
{
    // Drops what may be the last reference to this object; the call keeps it alive.
    team->players->Remove(Ref<Player>(this));
    team = nullptr;
    number = -1; // still a valid object here
}

Ref<System::String> Team::Describe()
{
    return System::String::Concat(name, managed::Str(" team"));
}

void Team::Fail(Ref<System::String> message)
{
    managed::Raise<System::InvalidOperationException>(message);
}

bool Team::TryGetName(Ref<System::String>& out)
{
    out = name;
    return !name.IsNull();
}

Ref<Player> Team::Sign(Ref<System::String> playerName, int32_t number)
{
    Ref<Player> player = New<Player>();
    player->name = playerName;
    player->number = number;
    player->team = Ref<Team>(this);
    if (players.IsNull())
        players = New<TestList<Ref<Player>>>();
    players->Add(player);
    return player;
}
}

KELVO_REFLECT_IN(RuntimeTests::IScorer, RuntimeTests::kImage)
{
    KELVO_METHOD(Score);
}

KELVO_REFLECT_GENERIC_DEFINITION_IN("RuntimeTests", "TestList`1", 1, RuntimeTests::kImage)

KELVO_REFLECT_IN(RuntimeTests::Player, RuntimeTests::kImage)
{
    KELVO_FIELD(name);
    KELVO_FIELD(number);
    KELVO_FIELD(speed);
    KELVO_FIELD(team);
    KELVO_METHOD(Retire);
}

KELVO_REFLECT_IN(RuntimeTests::Team, RuntimeTests::kImage)
{
    KELVO_FIELD(name);
    KELVO_FIELD(players);
    KELVO_FIELD(score).Private().Attribute<System::Attribute>();
    KELVO_FIELD(stats);
    KELVO_METHOD(AddPoints);
    KELVO_METHOD(Describe);
    KELVO_METHOD(Fail);
    KELVO_METHOD(TryGetName);
    KELVO_METHOD(Nudge);
    KELVO_METHOD(Twice);
    KELVO_METHOD(Sign);
    c.Interface<RuntimeTests::IScorer>();
    c.Serializable();
}

KELVO_REFLECT_NESTED_IN(RuntimeTests::Team, Stats, RuntimeTests::kImage)
{
    KELVO_FIELD(wins);
    KELVO_FIELD(losses);
}

KELVO_REFLECT_IN(RuntimeTests::CounterBase, RuntimeTests::kImage)
{
    KELVO_FIELD(baseValue);
}

KELVO_REFLECT_IN(RuntimeTests::Counter, RuntimeTests::kImage)
{
    KELVO_FIELD(value);
    KELVO_FIELD(label);
}

KELVO_REFLECT_IN(RuntimeTests::EngineThing, RuntimeTests::kImage)
{
    KELVO_FIELD(m_CachedPtr);
    KELVO_FIELD(id);
    c.EngineObject();
}

KELVO_REFLECT_IN(RuntimeTests::SubEngineThing, RuntimeTests::kImage) {}

KELVO_REFLECT_IN(RuntimeTests::Finalizing, RuntimeTests::kImage)
{
    KELVO_FIELD(partner);
}

KELVO_REFLECT_IN(RuntimeTests::Point, RuntimeTests::kImage)
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
}

KELVO_REFLECT_IN(RuntimeTests::Tagged, RuntimeTests::kImage)
{
    KELVO_FIELD(id);
    KELVO_FIELD(label);
}

KELVO_REFLECT_ENUM_IN(RuntimeTests::Position, RuntimeTests::kImage, {"Pitcher", RuntimeTests::Position::Pitcher},
    {"Catcher", RuntimeTests::Position::Catcher}, {"Shortstop", RuntimeTests::Position::Shortstop})
