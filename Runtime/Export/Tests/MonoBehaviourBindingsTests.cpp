// Script components from script code over the real engine: delayed and repeated invokes on
// the virtual clock, the start and stop members' checks, coroutines stepped through the core
// module's SetupCoroutine, the wait objects, enabling and print.

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/Export/Tests/CoreModuleWorldFixture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/SetupCoroutine.h"
#include "scriptapi/core/YieldInstruction.h"

namespace MonoBehaviourBindingsTestsDetail
{
constexpr const char* kImage = "MonoBehaviourBindingsTests.Tests.dll";
using managed::Ref;
typedef Ref<System::Collections::IEnumerator> Enumerator;

class Pinger : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(Pinger, KelvoEngine::MonoBehaviour)
public:
    void Ping() { steps.push_back("Ping"); }
    void Pong() { steps.push_back("Pong"); }
    Enumerator Count()
    {
        for (int32_t i = 0;; ++i)
        {
            steps.push_back("Count " + std::to_string(i));
            co_yield nullptr;
        }
    }
    Enumerator Wait(Ref<KelvoEngine::YieldInstruction> wait)
    {
        steps.push_back("before");
        co_yield Ref<System::Object>(wait);
        steps.push_back("after");
    }
    Enumerator WaitReal(Ref<KelvoEngine::WaitForRealSeconds> wait)
    {
        co_yield Ref<System::Object>(wait);
        steps.push_back("first wait done");
        co_yield Ref<System::Object>(wait);
        steps.push_back("second wait done");
    }

    std::vector<std::string> steps;
};

// A method reached by the script side's call by name.
class Target : public System::Object
{
    KELVO_CLASS(Target, System::Object)
public:
    void Plain() { calls.push_back("Plain"); }
    Ref<System::String> Named(Ref<System::String> text) { return managed::Str(("Named " + managed::ToUtf8(text)).c_str()); }
    void Wide(double value) { calls.push_back("Wide " + std::to_string(value)); }
    void Hidden(int32_t value) { calls.push_back("Hidden " + std::to_string(value)); }
    std::vector<std::string> calls;
};

// Steps a fixed number of times.
class Steps : public System::Object, public System::Collections::IEnumerator
{
    KELVO_CLASS(Steps, System::Object)
public:
    bool MoveNext() override { return ++taken <= 2; }
    Ref<System::Object> get_Current() override { return Ref<System::Object>(); }
    void Reset() override {}
    int32_t taken = 0;
};

// A polling wait that waits for a flag.
class Flagged : public KelvoEngine::PollingYieldInstruction
{
    KELVO_CLASS(Flagged, KelvoEngine::PollingYieldInstruction)
public:
    bool get_stillWaiting() override { return waiting; }
    bool waiting = true;
};
}

KELVO_REFLECT_IN(MonoBehaviourBindingsTestsDetail::Pinger, MonoBehaviourBindingsTestsDetail::kImage)
{
    KELVO_METHOD(Ping);
    KELVO_METHOD(Pong);
    KELVO_METHOD(Count);
    KELVO_METHOD(Wait);
}
KELVO_REFLECT_IN(MonoBehaviourBindingsTestsDetail::Target, MonoBehaviourBindingsTestsDetail::kImage)
{
    KELVO_METHOD(Plain);
    KELVO_METHOD(Named);
    KELVO_METHOD(Wide);
    KELVO_METHOD(Hidden).Private();
}
KELVO_REFLECT_IN(MonoBehaviourBindingsTestsDetail::Steps, MonoBehaviourBindingsTestsDetail::kImage)
{
    c.Interface<System::Collections::IEnumerator>();
}
KELVO_REFLECT_IN(MonoBehaviourBindingsTestsDetail::Flagged, MonoBehaviourBindingsTestsDetail::kImage) {}

namespace
{
using namespace MonoBehaviourBindingsTestsDetail;
using KelvoEngine::GameObject;

typedef std::vector<std::string> Lines;

template<class E>
std::string RaisedMessage(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (managed::Catch<E> e)
    {
        return managed::ToUtf8(e->get_Message());
    }
    return "not raised";
}

class MonoBehaviourBindingsTests : public KelvoTesting::CoreModuleWorldFixture
{
protected:
    MonoBehaviourBindingsTests() : CoreModuleWorldFixture(kImage) {}
    void SetUp() override
    {
        CoreModuleWorldFixture::SetUp();
        if (HasFatalFailure())
            return;
        // After a time reset the first two frames follow the reset pattern.
        Frame(0.02);
        Frame(0.02);
    }

    // Frames of 0.1 s (the time manager cuts longer steps) until `seconds` have passed.
    void Run(double seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds * 10.0 + 0.5); ++i)
            Frame(0.1);
    }

    // The delayed-call passes of one frame of `dt` seconds.
    void Frame(double dt)
    {
        KelvoTesting::FrameServices& frame = scriptWorld.frame;
        frame.clock.now += dt;
        frame.time->Update();
        frame.calls->Update(kCallAtStartupFrame);
        while (frame.time->StepFixedTime())
            frame.calls->Update(kCallInFixedStep);
        frame.calls->Update(kCallInFrame);
        frame.calls->Update(kCallAtEndOfFrame);
    }

    Ref<Pinger> MakePinger(const char* name = "Holder")
    {
        Ref<GameObject> holder = GameObject::Create(managed::Str(name));
        Ref<Pinger> pinger = managed::Cast<Pinger>(holder->AddComponent(managed::TypeOf<Pinger>()));
        static_cast<Behaviour*>(pinger->GetCachedPtr())->SetEnabled(true);
        return pinger;
    }

};

TEST_F(MonoBehaviourBindingsTests, RepeatRatesAreCheckedOnTheScriptSide)
{
    struct Case
    {
        float rate;
        bool raises;
    };
    const Case cases[] = {
        {0.00001f, true},
        {0.0000101f, false},
        {0.0f, false},
        {-1.0f, true},
        {std::nanf(""), false},
    };
    Ref<Pinger> pinger = MakePinger();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        pinger->CancelInvoke();
        const std::string message =
            RaisedMessage<KelvoEngine::KelvoException>([&] { pinger->InvokeRepeating(managed::Str("Ping"), 1.0f, c.rate); });
        EXPECT_EQ(c.raises, message != "not raised") << message;
        EXPECT_EQ(!c.raises, pinger->IsInvoking(managed::Str("Ping")));
    }
}

TEST_F(MonoBehaviourBindingsTests, InvokeCallsAfterTheDelayOnTheGameClock)
{
    Ref<Pinger> pinger = MakePinger();
    pinger->Invoke(managed::Str("Ping"), 1.0f);
    EXPECT_TRUE(pinger->IsInvoking());
    Run(0.8);
    EXPECT_TRUE(pinger->steps.empty());
    Run(0.4);
    EXPECT_EQ(Lines{"Ping"}, pinger->steps);
    EXPECT_FALSE(pinger->IsInvoking());

    // A rate of 0 is one call too.
    pinger->InvokeRepeating(managed::Str("Ping"), 0.5f, 0.0f);
    Run(1.5);
    EXPECT_EQ((Lines{"Ping", "Ping"}), pinger->steps);
    EXPECT_FALSE(pinger->IsInvoking());
}

TEST_F(MonoBehaviourBindingsTests, RepeatingInvokesStayPendingAndCancelByName)
{
    Ref<Pinger> pinger = MakePinger();
    pinger->InvokeRepeating(managed::Str("Ping"), 0.5f, 0.5f);
    pinger->InvokeRepeating(managed::Str("Pong"), 0.5f, 0.5f);
    Run(1.2);
    EXPECT_TRUE(pinger->IsInvoking());
    EXPECT_TRUE(pinger->IsInvoking(managed::Str("Ping")));
    pinger->CancelInvoke(managed::Str("Ping"));
    EXPECT_FALSE(pinger->IsInvoking(managed::Str("Ping")));
    EXPECT_TRUE(pinger->IsInvoking(managed::Str("Pong")));
    const size_t before = pinger->steps.size();
    Run(1.2);
    ASSERT_EQ(before + 2, pinger->steps.size());
    EXPECT_EQ((Lines{"Pong", "Pong"}), Lines(pinger->steps.begin() + static_cast<ptrdiff_t>(before), pinger->steps.end()));
    pinger->CancelInvoke();
    EXPECT_FALSE(pinger->IsInvoking());
}

TEST_F(MonoBehaviourBindingsTests, StartAndStopMembersCheckTheirArgumentsThenTheReceiver)
{
    Ref<Pinger> pinger = MakePinger();
    EXPECT_NE("not raised", RaisedMessage<System::ArgumentNullException>([&] { pinger->StartCoroutine(managed::Str("")); }));
    EXPECT_NE("not raised", RaisedMessage<System::ArgumentNullException>([&] { pinger->StartCoroutine(Ref<System::String>()); }));
    EXPECT_NE("not raised", RaisedMessage<System::ArgumentNullException>([&] { pinger->StartCoroutine(Enumerator()); }));
    EXPECT_NE("not raised", RaisedMessage<System::ArgumentNullException>([&] { pinger->StopCoroutine(Enumerator()); }));
    EXPECT_NE("not raised",
        RaisedMessage<System::ArgumentNullException>([&] { pinger->StopCoroutine(Ref<KelvoEngine::Coroutine>()); }));

    // A script component object whose native object is a transform.
    Ref<GameObject> other = GameObject::Create(managed::Str("Other"));
    Ref<Pinger> impostor = managed::New<Pinger>();
    impostor->m_CachedPtr = static_cast<::GameObject*>(other->GetCachedPtr())->QueryComponent<::Transform>();
    EXPECT_FALSE(KelvoEngine::MonoBehaviour::IsObjectMonoBehaviour(impostor));
    EXPECT_TRUE(KelvoEngine::MonoBehaviour::IsObjectMonoBehaviour(pinger));
    const std::function<void()> refused[] = {
        [&] { impostor->StartCoroutine(managed::Str("Count")); },
        [&] { impostor->StartCoroutine(Enumerator(managed::New<Steps>())); },
        [&] { impostor->StopCoroutine(Enumerator(managed::New<Steps>())); },
        [&] { impostor->StopCoroutine(managed::New<KelvoEngine::Coroutine>()); },
    };
    std::string shared;
    for (const auto& call : refused)
    {
        const std::string message = RaisedMessage<System::ArgumentException>(call);
        EXPECT_NE("not raised", message);
        if (shared.empty())
            shared = message;
        EXPECT_EQ(shared, message);
    }
    // The empty name is refused before the receiver is looked at.
    EXPECT_NE("not raised", RaisedMessage<System::ArgumentNullException>([&] { impostor->StartCoroutine(managed::Str("")); }));
    impostor->m_CachedPtr = nullptr;
}

TEST_F(MonoBehaviourBindingsTests, StopByNameStopsEveryWaitingCoroutineOfThatName)
{
    Ref<Pinger> pinger = MakePinger();
    EXPECT_FALSE(pinger->StartCoroutine(managed::Str("Count")) == nullptr);
    EXPECT_FALSE(pinger->StartCoroutine(managed::Str("Count")) == nullptr);
    Frame(0.02);
    EXPECT_EQ((Lines{"Count 0", "Count 0", "Count 1", "Count 1"}), pinger->steps);
    pinger->StopCoroutine(managed::Str("Count"));
    pinger->StopCoroutine(managed::Str("NoSuchCoroutine"));
    Frame(0.02);
    Frame(0.02);
    EXPECT_EQ(4u, pinger->steps.size());
}

TEST_F(MonoBehaviourBindingsTests, WaitForSecondsResumesAfterItsGameTime)
{
    Ref<KelvoEngine::WaitForSeconds> wait = KelvoEngine::WaitForSeconds::Create(2.5f);
    EXPECT_EQ(2.5f, wait->seconds);
    Ref<Pinger> pinger = MakePinger();
    pinger->StartCoroutine(pinger->Wait(wait));
    Run(2.3);
    EXPECT_EQ(Lines{"before"}, pinger->steps);
    Run(0.4);
    EXPECT_EQ((Lines{"before", "after"}), pinger->steps);
}

TEST_F(MonoBehaviourBindingsTests, AYieldedRealTimeWaitWaitsItsFullDurationEachTime)
{
    Ref<KelvoEngine::WaitForRealSeconds> wait = KelvoEngine::WaitForRealSeconds::Create(1.0f);
    EXPECT_EQ(-1.0f, wait->deadline);
    Ref<Pinger> pinger = MakePinger();
    pinger->StartCoroutine(pinger->WaitReal(wait));
    int frames = 0;
    while (pinger->steps.size() < 2 && frames < 100)
    {
        Frame(0.25);
        ++frames;
    }
    ASSERT_EQ((Lines{"first wait done", "second wait done"}), pinger->steps);
    // Two waits of 1 s in steps of 0.25 s: at least eight frames.
    EXPECT_GE(frames, 8);
    EXPECT_LE(frames, 11);
    EXPECT_EQ(-1.0f, wait->deadline);
}

TEST_F(MonoBehaviourBindingsTests, RealTimeWaitsStartAtTheFirstPollAndResetWhenDone)
{
    for (const float duration : {0.0f, -1.0f, std::nanf("")})
    {
        SCOPED_TRACE(duration);
        Ref<KelvoEngine::WaitForRealSeconds> wait = KelvoEngine::WaitForRealSeconds::Create(duration);
        EXPECT_FALSE(wait->get_stillWaiting());
        EXPECT_EQ(-1.0f, wait->deadline);
    }
    Ref<KelvoEngine::WaitForRealSeconds> wait = KelvoEngine::WaitForRealSeconds::Create(1.0f);
    EXPECT_EQ(1.0f, wait->get_duration());
    EXPECT_TRUE(wait->get_stillWaiting());
    const float deadline = wait->deadline;
    EXPECT_GT(deadline, 0.0f);
    // A new duration does not move the running deadline.
    wait->set_duration(5.0f);
    scriptWorld.frame.clock.now += 0.5;
    EXPECT_TRUE(wait->get_stillWaiting());
    EXPECT_EQ(deadline, wait->deadline);
    scriptWorld.frame.clock.now += 0.5;
    EXPECT_FALSE(wait->get_stillWaiting());
    EXPECT_EQ(-1.0f, wait->deadline);
    // The next poll starts a wait of the new duration.
    EXPECT_TRUE(wait->get_stillWaiting());
    EXPECT_FLOAT_EQ(deadline + 5.0f, wait->deadline);
}

TEST_F(MonoBehaviourBindingsTests, EnablingNameAndPrint)
{
    Ref<Pinger> pinger = MakePinger();
    EXPECT_TRUE(pinger->get_enabled());
    EXPECT_TRUE(pinger->get_isActiveAndEnabled());
    pinger->set_enabled(false);
    EXPECT_FALSE(static_cast<Behaviour*>(pinger->GetCachedPtr())->GetEnabled());
    EXPECT_FALSE(pinger->get_isActiveAndEnabled());
    EXPECT_EQ("Pinger", managed::ToUtf8(pinger->GetScriptClassName()));

    LogCapture log;
    KelvoEngine::MonoBehaviour::print(managed::Str("printed line"));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("printed line", log.Messages()[0]);
    EXPECT_EQ(kLogTypeLog, log.Types()[0]);
}

TEST(SetupCoroutineTests, InvokeMoveNextWritesOneByteOrRefusesAZeroAddress)
{
    Ref<Steps> steps = managed::New<Steps>();
    std::string raised = "not raised";
    try
    {
        KelvoEngine::SetupCoroutine::InvokeMoveNext(Enumerator(steps), nullptr);
    }
    catch (managed::Catch<System::ArgumentException> e)
    {
        raised = managed::ToUtf8(e->get_ParamName());
    }
    EXPECT_EQ("returnValueAddress", raised);
    EXPECT_EQ(0, steps->taken);

    uint8_t bytes[3] = {0xAA, 0xAA, 0xAA};
    const uint8_t expected[][3] = {{0xAA, 1, 0xAA}, {0xAA, 1, 0xAA}, {0xAA, 0, 0xAA}};
    for (const auto& after : expected)
    {
        KelvoEngine::SetupCoroutine::InvokeMoveNext(Enumerator(steps), &bytes[1]);
        EXPECT_EQ(0, std::memcmp(after, bytes, 3));
    }
}

TEST(SetupCoroutineTests, InvokeMemberPassesNoArgumentsOrOne)
{
    Ref<Target> target = managed::New<Target>();
    using KelvoEngine::SetupCoroutine;
    EXPECT_TRUE(SetupCoroutine::InvokeMember(target, managed::Str("Plain"), Ref<System::Object>()) == nullptr);
    Ref<System::Object> named = SetupCoroutine::InvokeMember(target, managed::Str("Named"), managed::Str("x"));
    EXPECT_EQ("Named x", managed::ToUtf8(managed::Cast<System::String>(named)));
    SetupCoroutine::InvokeMember(target, managed::Str("Hidden"), managed::Box<int32_t>(7));
    SetupCoroutine::InvokeMember(target, managed::Str("Wide"), managed::Box<int16_t>(-3));
    EXPECT_EQ((Lines{"Plain", "Hidden 7", "Wide -3.000000"}), target->calls);

    // No method takes the argument, or the name is unknown.
    EXPECT_NE("not raised", RaisedMessage<System::MissingMethodException>(
                                [&] { SetupCoroutine::InvokeMember(target, managed::Str("Plain"), managed::Box<int32_t>(1)); }));
    EXPECT_NE("not raised", RaisedMessage<System::MissingMethodException>(
                                [&] { SetupCoroutine::InvokeMember(target, managed::Str("Named"), managed::Box<int32_t>(1)); }));
    EXPECT_NE("not raised", RaisedMessage<System::MissingMethodException>(
                                [&] { SetupCoroutine::InvokeMember(target, managed::Str("Absent"), Ref<System::Object>()); }));
}

TEST(PollingYieldInstructionTests, MoveNextAsksStillWaitingCurrentIsNullResetDoesNothing)
{
    Ref<Flagged> wait = managed::New<Flagged>();
    Enumerator enumerator(wait);
    EXPECT_TRUE(enumerator->MoveNext());
    EXPECT_TRUE(enumerator->get_Current() == nullptr);
    enumerator->Reset();
    EXPECT_TRUE(wait->waiting);
    wait->waiting = false;
    EXPECT_FALSE(enumerator->MoveNext());
}
}
