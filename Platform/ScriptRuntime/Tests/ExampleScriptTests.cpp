// How a script class is written: a header part (the class with its fields in declaration
// order, its message and by-name methods, a coroutine) and a .cpp part (the bodies and the
// reflection line). Engine code then reaches the class only by name.

#include <gtest/gtest.h>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

// ---- Pitcher.h ----------------------------------------------------------------------
namespace game
{
using managed::New;
using managed::Ref;
using System::Collections::IEnumerator;

// A yield instruction: the scheduler waits this long before the next step.
class WaitForSeconds : public System::Object
{
    KELVO_CLASS(WaitForSeconds, System::Object)
public:
    explicit WaitForSeconds(float seconds) : m_Seconds(seconds) {}
    WaitForSeconds() = default;
    float m_Seconds = 0;
};

class Pitcher : public System::Object
{
    KELVO_CLASS(Pitcher, System::Object)

public:
    // Fields, in declaration order.
    Ref<System::String> pitcherName;
    int32_t pitchCount = 0;
    float stamina = 100.0f;
    Ref<Pitcher> relief; // another script object

    // A message method: the engine finds it because the class declares it.
    void Start();
    // Reached by name (SendMessage, Invoke): listed in the reflection line.
    void OnInningEnd(int32_t inning);
    // A coroutine: started by name, it yields instructions to the scheduler.
    Ref<IEnumerator> WarmUp(int32_t throws);

private:
    void Ctor() { pitcherName = managed::Str("Unnamed"); } // the managed constructor
};
}

// ---- Pitcher.cpp --------------------------------------------------------------------
namespace game
{
void Pitcher::Start()
{
    stamina = 100.0f;
}

void Pitcher::OnInningEnd(int32_t inning)
{
    stamina -= 10.0f * static_cast<float>(inning);
    if (stamina < 50.0f && !relief.IsNull())
        relief->Start();
}

Ref<IEnumerator> Pitcher::WarmUp(int32_t throws)
{
    for (int32_t i = 0; i < throws; ++i)
    {
        ++pitchCount;
        co_yield New<WaitForSeconds>(0.5f);
    }
    co_yield nullptr;
}
}

KELVO_REFLECT_IN(game::WaitForSeconds, "ExampleGame.dll")
{
    KELVO_FIELD(m_Seconds);
}

KELVO_REFLECT_IN(game::Pitcher, "ExampleGame.dll")
{
    KELVO_FIELD(pitcherName);
    KELVO_FIELD(pitchCount);
    KELVO_FIELD(stamina);
    KELVO_FIELD(relief);
    KELVO_METHOD(OnInningEnd);
    KELVO_METHOD(WarmUp);
    c.Serializable();
}

// ---- What the engine does with it ----------------------------------------------------
using managed::Ref;

TEST(ExampleScript, TheEngineReachesTheClassByName)
{
    // The game's namespace is the managed empty namespace.
    managed::Class* klass = managed::FindClass("ExampleGame.dll", "", "Pitcher");
    ASSERT_NE(klass, nullptr);
    EXPECT_EQ(klass->GetFields().size(), 4u);
    EXPECT_NE(klass->FindMethod("Start", 0), nullptr); // detected
    EXPECT_EQ(klass->FindMethod("Update"), nullptr); // not declared, not listed

    // Create without the constructor, then run it, as the engine does for components.
    Ref<System::Object> instance = klass->CreateUninitialized();
    EXPECT_TRUE(static_cast<game::Pitcher*>(instance.Get())->pitcherName.IsNull());
    klass->RunConstructors(instance.Get());
    game::Pitcher* pitcher = static_cast<game::Pitcher*>(instance.Get());
    EXPECT_EQ(managed::ToUtf8(pitcher->pitcherName), "Unnamed");

    klass->FindMethod("Start", 0)->Invoke(instance.GetObject(), nullptr);
    int32_t inning = 3;
    void* arguments[] = {&inning};
    klass->FindMethod("OnInningEnd", 1)->Invoke(instance.GetObject(), arguments);
    EXPECT_FLOAT_EQ(pitcher->stamina, 70.0f);

    // Starting the coroutine by name gives an enumerator to step each frame.
    int32_t throws = 2;
    void* coroutineArguments[] = {&throws};
    Ref<System::Collections::IEnumerator> routine =
        managed::Cast<System::Collections::IEnumerator>(klass->FindMethod("WarmUp", 1)->Invoke(instance.GetObject(), coroutineArguments));
    float waited = 0;
    int32_t steps = 0;
    while (routine->MoveNext())
    {
        ++steps;
        if (Ref<game::WaitForSeconds> wait = managed::As<game::WaitForSeconds>(routine->get_Current()); !wait.IsNull())
            waited += wait->m_Seconds;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_FLOAT_EQ(waited, 1.0f);
    EXPECT_EQ(pitcher->pitchCount, 2);
}
