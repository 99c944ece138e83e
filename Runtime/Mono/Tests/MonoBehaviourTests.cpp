#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Platform/ScriptRuntime/Box.h"
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/SendMessageQueue.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/AfterLoadQueue.h"
#include "serialize/NameConversionRegistry.h"
#include "serialize/PathNamePersistentManager.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/FrameServices.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "scriptapi/core/YieldInstruction.h"
#include "Runtime/Testing/SourceTree.h"

namespace MonoBehaviourTestsDetail
{
// The script assembly the scripting manager of the fixture knows.
constexpr const char* kImage = ScriptAssetTests::kScriptImage;

std::vector<std::string>& Log()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}
void Record(const std::string& text)
{
    Log().push_back(text);
}

// What the lifecycle script does in its calls (set per test, cleared in SetUp).
struct Script
{
    bool throwInAwake = false;
    bool disableInAwake = false;
    bool disableInOnEnable = false;
    bool sendInAwake = false;
};
Script g_Script;

Behaviour* NativeOf(void* cachedPtr)
{
    return static_cast<Behaviour*>(static_cast<Object*>(cachedPtr));
}

class Lifecycle : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(Lifecycle, ScriptAssetTests::CoreMonoBehaviour)
public:
    void Awake()
    {
        Record("Awake");
        if (g_Script.disableInAwake)
            NativeOf(m_CachedPtr)->SetEnabled(false);
        if (g_Script.throwInAwake)
            managed::Raise<System::InvalidOperationException>(managed::Str("awake failed"));
    }
    void OnEnableINTERNAL() { Record("OnEnableINTERNAL"); }
    void OnEnable()
    {
        Record("OnEnable");
        if (g_Script.disableInOnEnable)
            NativeOf(m_CachedPtr)->SetEnabled(false);
    }
    void Start() { Record("Start"); }
    void Update() { Record("Update"); }
    void LateUpdate() { Record("LateUpdate"); }
    void OnDisable() { Record("OnDisable"); }
    void OnDestroy() { Record("OnDestroy"); }
};

class WithMain : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(WithMain, ScriptAssetTests::CoreMonoBehaviour)
public:
    void Main() { Record("Main"); }
    void Start() { Record("Start"); }
};

// Send-message targets.
class Receiver : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(Receiver, ScriptAssetTests::CoreMonoBehaviour)
public:
    void TakeFloat(float value) { Record("TakeFloat " + std::to_string(value)); }
    void TakeDouble(double value) { Record("TakeDouble " + std::to_string(value)); }
    void TakeInt(int32_t value) { Record("TakeInt " + std::to_string(value)); }
    void TakeTwo(int32_t, int32_t) { Record("TakeTwo"); }
    void NoArgs() { Record("NoArgs"); }
    void TakeString(managed::Ref<System::String> value) { Record("TakeString " + managed::ToUtf8(value)); }
    void TakeAny(managed::Ref<System::Object>) { Record("TakeAny"); }
    void Fail() { managed::Raise<System::InvalidOperationException>(managed::Str("fail")); }
    void Awake()
    {
        if (g_Script.sendInAwake)
        {
            GameObject* gameObject = NativeOf(m_CachedPtr)->GetGameObjectPtr();
            Scripting::SendScriptingMessage(*gameObject, "NoArgs", ScriptingObjectPtr());
        }
    }
    void OnPreRender() { Record("OnPreRender"); }
    void OnTriggerStay(managed::Ref<System::Object>) { Record("OnTriggerStay"); }
    void OnTriggerEnter(managed::Ref<System::Object>) { Record("OnTriggerEnter"); }
};

class OtherReceiver : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(OtherReceiver, ScriptAssetTests::CoreMonoBehaviour)
public:
    void NoArgs() { Record("Other NoArgs"); }
    void Second() { Record("Second"); }
};

// The core module's yield instructions.
using KelvoEngine::WaitForEndOfFrame;
using KelvoEngine::WaitForFixedUpdate;
using KelvoEngine::WaitForSeconds;
// The core module's handles.
using CoroutineObject = KelvoEngine::Coroutine;
using AsyncOperationObject = KelvoEngine::AsyncOperation;

class TestOperation : public AsyncOperation
{
public:
    TestOperation() : AsyncOperation(kMemBaseObject) {}
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    void Finish()
    {
        done = true;
        InvokeCompletion();
    }
    bool done = false;
};

typedef managed::Ref<System::Collections::IEnumerator> Enumerator;
managed::Ref<System::Object> g_Yielded;

managed::Ref<System::Object> Seconds(float seconds)
{
    return WaitForSeconds::Create(seconds);
}

class Runner : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(Runner, ScriptAssetTests::CoreMonoBehaviour)
public:
    Enumerator TwoNulls()
    {
        Record("A");
        co_yield nullptr;
        Record("B");
        co_yield nullptr;
        Record("C");
    }
    Enumerator Forever()
    {
        for (;;)
        {
            Record("tick");
            co_yield nullptr;
        }
    }
    Enumerator WaitNaN()
    {
        co_yield Seconds(std::nanf(""));
        Record("after NaN");
    }
    Enumerator WaitHalf()
    {
        co_yield Seconds(0.5f);
        Record("after half");
    }
    Enumerator WaitFixed()
    {
        co_yield managed::New<WaitForFixedUpdate>();
        Record("after fixed");
        co_yield managed::New<WaitForEndOfFrame>();
        Record("after end of frame");
    }
    Enumerator Outer()
    {
        Record("outer");
        co_yield Inner();
        Record("outer done");
    }
    Enumerator Inner()
    {
        Record("inner");
        co_yield nullptr;
        Record("inner done");
    }
    Enumerator WaitOnYielded()
    {
        co_yield g_Yielded;
        Record("waited");
    }
    Enumerator Throws()
    {
        Record("before throw");
        co_yield nullptr;
        managed::Raise<System::InvalidOperationException>(managed::Str("step failed"));
    }
};

// What a hand-written enumerator does to its own coroutine in its second step, and in which
// of its two calls.
enum class SelfStop
{
    StopItself,
    StopAll,
    DestroyOwner,
};
enum class SelfStopCall
{
    MoveNext,
    GetCurrent,
};
struct SelfStopCase
{
    SelfStop action;
    SelfStopCall call;
};
SelfStopCase g_SelfStop = {SelfStop::StopItself, SelfStopCall::MoveNext};
MonoBehaviour* g_Owner = nullptr;

// Steps forever; records each step (it must never run after its outer coroutine stopped).
class NestedSteps : public System::Object, public System::Collections::IEnumerator
{
    KELVO_CLASS(NestedSteps, System::Object)
public:
    bool MoveNext() override
    {
        Record("nested step");
        return true;
    }
    managed::Ref<System::Object> get_Current() override { return managed::Ref<System::Object>(); }
    void Reset() override {}
};

// First step: yields null. Second step: stops its own coroutine, all of them or destroys the
// owner (in MoveNext or in get_Current), then yields a nested enumerator.
class SelfStopping : public System::Object, public System::Collections::IEnumerator
{
    KELVO_CLASS(SelfStopping, System::Object)
public:
    bool MoveNext() override
    {
        ++m_Step;
        if (m_Step == 2 && g_SelfStop.call == SelfStopCall::MoveNext)
            Act();
        return m_Step <= 2;
    }
    managed::Ref<System::Object> get_Current() override
    {
        if (m_Step != 2)
            return managed::Ref<System::Object>();
        if (g_SelfStop.call == SelfStopCall::GetCurrent)
            Act();
        return managed::New<NestedSteps>();
    }
    void Reset() override {}

private:
    void Act()
    {
        Record("act");
        if (g_SelfStop.action == SelfStop::StopItself)
            StopCoroutineByEnumerator(*g_Owner, ScriptingObjectPtr(this));
        else if (g_SelfStop.action == SelfStop::StopAll)
            StopAllCoroutines(*g_Owner);
        else
            ::Object::DestroyAndFree(g_Owner);
    }
    int32_t m_Step = 0;
};

// The two script components of the script-order fixture file.
class LoadOrderEarly : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(LoadOrderEarly, ScriptAssetTests::CoreMonoBehaviour)
public:
    void Awake() { Record("Awake early"); }
    void OnEnable() { Record("OnEnable early"); }
};
class LoadOrderLate : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(LoadOrderLate, ScriptAssetTests::CoreMonoBehaviour)
public:
    void Awake() { Record("Awake late"); }
    void OnEnable() { Record("OnEnable late"); }
};

std::string ScriptOrderFixturePath()
{
    return KelvoTesting::SourceTreePath("Runtime/Mono/Tests/fixtures/script_order.kelvoserialized");
}

class CoroutineStart : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(CoroutineStart, ScriptAssetTests::CoreMonoBehaviour)
public:
    Enumerator Start()
    {
        Record("start 1");
        co_yield nullptr;
        Record("start 2");
    }
};

// Logged errors and warnings.
class Messages
{
public:
    Messages() { RegisterLogCallbackWithUserData(&Messages::Listener, this); }
    ~Messages() { UnregisterLogCallbackWithUserData(&Messages::Listener, this); }
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& entry : entries)
            count += entry.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::vector<std::string> entries;

private:
    static void Listener(const void* self, const LogEntry& entry, LogType, bool)
    {
        static_cast<Messages*>(const_cast<void*>(self))->entries.push_back(entry.message);
    }
};
}
using namespace MonoBehaviourTestsDetail;

KELVO_REFLECT_AS_IN(MonoBehaviourTestsDetail::Lifecycle, "", "Lifecycle", MonoBehaviourTestsDetail::kImage) {}
KELVO_REFLECT_AS_IN(MonoBehaviourTestsDetail::WithMain, "", "WithMain", MonoBehaviourTestsDetail::kImage) {}
KELVO_REFLECT_AS_IN(MonoBehaviourTestsDetail::Receiver, "", "Receiver", MonoBehaviourTestsDetail::kImage)
{
    KELVO_METHOD(TakeFloat);
    KELVO_METHOD(TakeDouble);
    KELVO_METHOD(TakeInt);
    KELVO_METHOD(TakeTwo);
    KELVO_METHOD(NoArgs);
    KELVO_METHOD(TakeString);
    KELVO_METHOD(TakeAny);
    KELVO_METHOD(Fail);
}
KELVO_REFLECT_AS_IN(MonoBehaviourTestsDetail::OtherReceiver, "", "OtherReceiver", MonoBehaviourTestsDetail::kImage)
{
    KELVO_METHOD(NoArgs);
    KELVO_METHOD(Second);
}

KELVO_REFLECT_AS_IN(MonoBehaviourTestsDetail::NestedSteps, "", "NestedSteps", MonoBehaviourTestsDetail::kImage)
{
    c.Interface<System::Collections::IEnumerator>();
}
KELVO_REFLECT_AS_IN(MonoBehaviourTestsDetail::SelfStopping, "", "SelfStopping", MonoBehaviourTestsDetail::kImage)
{
    c.Interface<System::Collections::IEnumerator>();
}
KELVO_REFLECT_AS_IN(MonoBehaviourTestsDetail::LoadOrderEarly, "", "LoadOrderEarly", MonoBehaviourTestsDetail::kImage) {}
KELVO_REFLECT_AS_IN(MonoBehaviourTestsDetail::LoadOrderLate, "", "LoadOrderLate", MonoBehaviourTestsDetail::kImage) {}
KELVO_REFLECT_AS_IN(MonoBehaviourTestsDetail::CoroutineStart, "", "CoroutineStart", MonoBehaviourTestsDetail::kImage) {}
KELVO_REFLECT_AS_IN(MonoBehaviourTestsDetail::Runner, "", "Runner", MonoBehaviourTestsDetail::kImage)
{
    KELVO_METHOD(TwoNulls);
    KELVO_METHOD(Forever);
    KELVO_METHOD(WaitNaN);
    KELVO_METHOD(WaitHalf);
    KELVO_METHOD(WaitFixed);
    KELVO_METHOD(Outer);
    KELVO_METHOD(Inner);
    KELVO_METHOD(WaitOnYielded);
    KELVO_METHOD(Throws);
}

class MonoBehaviourTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
        Log().clear();
        g_Script = Script();
        g_Yielded.Reset();
        liveRecords = GetLiveCoroutineRecordCount();
        world = std::make_unique<KelvoTesting::GameObjectWorld>([](MessageHandler& handler) { MonoBehaviour::RegisterMessageHandlers(handler); });
        ASSERT_TRUE(frame.Install());
        Frame();
        Frame();
    }
    void TearDown() override
    {
        g_Yielded.Reset();
        world.reset();
        // Every record has gone with its coroutine or its owner.
        EXPECT_EQ(GetLiveCoroutineRecordCount(), liveRecords);
        frame.Uninstall();
        ClearMethodByNameCache();
        SetMethodNameHashFunction(nullptr);
        ScriptAssetFixture::TearDown();
    }

    // A frame as the player loop runs its passes.
    void Frame(double dt = 0.02)
    {
        clock.now += dt;
        time->Update();
        calls->Update(kCallAtStartupFrame);
        while (time->StepFixedTime())
        {
            calls->Update(kCallInFixedStep);
            GetFixedBehaviourManager().Update();
        }
        GetBehaviourManager().Update();
        calls->Update(kCallInFrame);
        GetLateBehaviourManager().Update();
        calls->Update(kCallInFrame);
        calls->Update(kCallAtEndOfFrame);
    }

    // A script component made as loading makes it: the script bound, then attached.
    MonoBehaviour& AddScript(GameObject& gameObject, ScriptingClassPtr klass, bool enabled = true)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        behaviour->ResetToDefaults();
        behaviour->SetEnabled(enabled);
        EXPECT_TRUE(behaviour->SetScriptClass(klass));
        gameObject.AppendComponent(*behaviour);
        return *behaviour;
    }

    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
    KelvoTesting::FrameServices frame;
    KelvoTesting::VirtualClock& clock = frame.clock;
    TimeManager*& time = frame.time;
    DelayedCallManager*& calls = frame.calls;
    int32_t liveRecords = 0;
};

typedef std::vector<std::string> Lines;

TEST_F(MonoBehaviourTests, LifecycleRunsAwakeEnableThenStartBeforeFirstUpdate)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Lifecycle::StaticClass());
    EXPECT_EQ(Log(), (Lines{"Awake", "OnEnableINTERNAL", "OnEnable"}));
    EXPECT_TRUE(behaviour.DidAwake());
    EXPECT_FALSE(behaviour.DidStart());
    Frame();
    EXPECT_EQ(Log(), (Lines{"Awake", "OnEnableINTERNAL", "OnEnable", "Start", "Update", "LateUpdate"}));
    Frame();
    EXPECT_EQ(Log().size(), 8u);
    EXPECT_EQ(Log().back(), "LateUpdate");
}

TEST_F(MonoBehaviourTests, StartRunsBeforeUpdateEvenWithoutDelayedCallPass)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Lifecycle::StaticClass());
    Log().clear();
    behaviour.Update();
    EXPECT_EQ(Log(), (Lines{"Start", "Update"}));
    // The queued Start call finds Start done.
    Frame();
    EXPECT_EQ(Log(), (Lines{"Start", "Update", "Update", "LateUpdate"}));
}

TEST_F(MonoBehaviourTests, MainRunsBeforeStart)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, WithMain::StaticClass());
    Frame();
    EXPECT_EQ(Log(), (Lines{"Main", "Start"}));
}

TEST_F(MonoBehaviourTests, DisabledComponentGetsAwakeOnly)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Lifecycle::StaticClass(), false);
    Frame();
    Frame();
    EXPECT_EQ(Log(), (Lines{"Awake"}));
    // Enabling later enables and starts it; Awake is not repeated.
    behaviour.SetEnabled(true);
    Frame();
    EXPECT_EQ(Log(), (Lines{"Awake", "OnEnableINTERNAL", "OnEnable", "Start", "Update", "LateUpdate"}));
}

TEST_F(MonoBehaviourTests, InactiveObjectGetsNothingUntilActivated)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher", nullptr, false);
    AddScript(gameObject, Lifecycle::StaticClass());
    Frame();
    EXPECT_TRUE(Log().empty());
    gameObject.SetActive(true);
    EXPECT_EQ(Log(), (Lines{"Awake", "OnEnableINTERNAL", "OnEnable"}));
}

TEST_F(MonoBehaviourTests, EnableThenDisableBeforeFirstFrameGivesNoStart)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Lifecycle::StaticClass());
    behaviour.SetEnabled(false);
    EXPECT_FALSE(calls->HasPendingCall(behaviour.GetInstanceID(), &MonoBehaviour::DelayedStartCallback));
    Frame();
    Frame();
    EXPECT_EQ(Log(), (Lines{"Awake", "OnEnableINTERNAL", "OnEnable", "OnDisable"}));
    EXPECT_FALSE(behaviour.DidStart());
    // Enabling again schedules Start again.
    behaviour.SetEnabled(true);
    EXPECT_TRUE(calls->HasPendingCall(behaviour.GetInstanceID(), &MonoBehaviour::DelayedStartCallback));
    Frame();
    EXPECT_TRUE(behaviour.DidStart());
}

TEST_F(MonoBehaviourTests, ExceptionInAwakeDisablesTheComponent)
{
    g_Script.throwInAwake = true;
    Messages messages;
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Lifecycle::StaticClass());
    EXPECT_FALSE(behaviour.GetEnabled());
    EXPECT_EQ(messages.Count("awake failed"), 1);
    Frame();
    // The registration that ran Awake is undone: OnDisable, never OnEnable or Start.
    EXPECT_EQ(Log(), (Lines{"Awake", "OnDisable"}));
}

TEST_F(MonoBehaviourTests, DisablingInAwakeStopsBeforeOnEnable)
{
    g_Script.disableInAwake = true;
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Lifecycle::StaticClass());
    EXPECT_FALSE(behaviour.GetEnabled());
    Frame();
    EXPECT_EQ(Log(), (Lines{"Awake", "OnDisable"}));
}

TEST_F(MonoBehaviourTests, OnDestroyOnlyAfterAwake)
{
    GameObject& awake = world->CreateGameObject("Awake");
    MonoBehaviour& woke = AddScript(awake, Lifecycle::StaticClass());
    GameObject& sleeping = world->CreateGameObject("Sleeping", nullptr, false);
    AddScript(sleeping, Lifecycle::StaticClass());
    Log().clear();
    world->DestroyComponent(woke);
    EXPECT_EQ(Log(), (Lines{"OnDisable", "OnDestroy"}));
    Log().clear();
    world->DestroyGameObject(sleeping);
    EXPECT_TRUE(Log().empty());
}

TEST_F(MonoBehaviourTests, SecondDestroyRequestIsRefused)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Lifecycle::StaticClass());
    Log().clear();
    Messages messages;
    behaviour.WillDestroyComponent();
    behaviour.WillDestroyComponent();
    EXPECT_EQ(messages.Count("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"), 1);
    EXPECT_EQ(Log(), (Lines{"OnDestroy"}));
    EXPECT_TRUE(behaviour.IsDestroying());
}

TEST_F(MonoBehaviourTests, DeactivationCallsOnDisableAndStopsUpdates)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, Lifecycle::StaticClass());
    Frame();
    Log().clear();
    gameObject.SetActive(false);
    Frame();
    EXPECT_EQ(Log(), (Lines{"OnDisable"}));
}

TEST_F(MonoBehaviourTests, EnabledCurveUsesTheThreshold)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Lifecycle::StaticClass());
    struct Case
    {
        float value;
        bool enabled;
    };
    const Case cases[] = {{0.0005f, false}, {-0.002f, true}, {0.0f, false}, {0.002f, true}, {-0.0005f, false}, {1.0f, true}, {0.001f, false}};
    for (const Case& c : cases)
    {
        MonoBehaviourPropertyBinding::SetFloatValue(behaviour, c.value);
        EXPECT_EQ(behaviour.GetEnabled(), c.enabled) << c.value;
        EXPECT_EQ(MonoBehaviourPropertyBinding::GetFloatValue(behaviour), c.enabled ? 1.0f : 0.0f);
    }
    EXPECT_TRUE(MonoBehaviourPropertyBinding::IsBindable("m_Enabled", false));
    EXPECT_FALSE(MonoBehaviourPropertyBinding::IsBindable("m_Enabled", true));
    EXPECT_FALSE(MonoBehaviourPropertyBinding::IsBindable("m_Name", false));
    EXPECT_STREQ(MonoBehaviourPropertyBinding::GetValueTypeName(), "bool");
}

TEST_F(MonoBehaviourTests, NameWithoutGameObjectIsOwn)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    behaviour->SetName("Settings");
    EXPECT_STREQ(behaviour->GetName(), "Settings");
    Object::DestroyAndFree(behaviour);
}

TEST_F(MonoBehaviourTests, AbstractClassMakesNoInstance)
{
    Messages messages;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    EXPECT_FALSE(behaviour->SetScriptClass(ScriptAssetTests::AbstractScript::StaticClass()));
    EXPECT_EQ(messages.Count("Can not create instance of abstract class 'AbstractScript'."), 1);
    EXPECT_TRUE(behaviour->GetInstance().IsNull());
    EXPECT_FALSE(behaviour->SetScriptClass(ScriptAssetTests::PlainClass::StaticClass()));
    EXPECT_EQ(messages.Count("Instance of PlainClass couldn't be created. The the script class needs to derive from ScriptableObject."), 1);
    Object::DestroyAndFree(behaviour);
}

// ---- messages and calls by name

TEST_F(MonoBehaviourTests, SendMessageToInactiveObjectCallsNothing)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher", nullptr, false);
    AddScript(gameObject, Receiver::StaticClass());
    EXPECT_FALSE(Scripting::SendScriptingMessage(gameObject, "NoArgs", ScriptingObjectPtr()));
    EXPECT_TRUE(Log().empty());
}

TEST_F(MonoBehaviourTests, SendMessageConvertsNumbers)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, Receiver::StaticClass());
    struct Case
    {
        const char* method;
        ScriptingObjectPtr argument;
        const char* expected;
    };
    const Case cases[] = {
        {"TakeFloat", ScriptingRuntime::BoxInt32(3), "TakeFloat 3.000000"},
        {"TakeDouble", ScriptingRuntime::BoxInt32(-4), "TakeDouble -4.000000"},
        {"TakeDouble", ScriptingRuntime::BoxSingle(1.5f), "TakeDouble 1.500000"},
        {"TakeFloat", ScriptingRuntime::BoxDouble(2.25), "TakeFloat 2.250000"},
        {"TakeInt", ScriptingRuntime::BoxDouble(2.9), "TakeInt 2"},
        {"TakeInt", ScriptingRuntime::BoxDouble(-2.9), "TakeInt -2"},
        {"TakeInt", ScriptingRuntime::BoxSingle(7.7f), "TakeInt 7"},
        {"TakeInt", ScriptingRuntime::BoxInt32(11), "TakeInt 11"},
        {"TakeString", ScriptingRuntime::NewString("hi"), "TakeString hi"},
        {"TakeAny", ScriptingRuntime::BoxInt32(1), "TakeAny"},
        {"NoArgs", ScriptingRuntime::BoxInt32(1), "NoArgs"},
        // The engine cannot pass a short; the core module's reflection widens it.
        {"TakeDouble", managed::Box<int16_t>(-4), "TakeDouble -4.000000"},
        {"TakeInt", managed::Box<int16_t>(9), "TakeInt 9"},
    };
    for (const Case& c : cases)
    {
        Log().clear();
        EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, c.method, c.argument)) << c.method;
        EXPECT_EQ(Log(), (Lines{c.expected})) << c.method;
    }
}

TEST_F(MonoBehaviourTests, SendMessageOfAnArgumentNoMethodTakesLogsTheMissingMethod)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, Receiver::StaticClass());
    Messages messages;
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "TakeInt", ScriptingRuntime::NewString("12")));
    EXPECT_EQ(messages.Count("MissingMethodException: Method 'Receiver.TakeInt' not found."), 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(MonoBehaviourTests, SendMessageParameterCountErrors)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Receiver::StaticClass());
    Messages messages;
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "TakeTwo", ScriptingRuntime::BoxInt32(1)));
    EXPECT_EQ(messages.Count("Failed to call function TakeTwo of class Receiver\nCalling function TakeTwo with 1 parameter but the function requires 2."),
        1);
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "TakeInt", ScriptingObjectPtr()));
    EXPECT_EQ(messages.Count("Failed to call function TakeInt of class Receiver\nCalling function TakeInt with no parameters but the function requires 1."),
        1);
    EXPECT_TRUE(Log().empty());
    (void)behaviour;
}

TEST_F(MonoBehaviourTests, SendMessageReachesEveryScriptAndDisabledOnes)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, Receiver::StaticClass(), false);
    AddScript(gameObject, OtherReceiver::StaticClass());
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "NoArgs", ScriptingObjectPtr()));
    EXPECT_EQ(Log(), (Lines{"NoArgs", "Other NoArgs"}));
    EXPECT_FALSE(Scripting::SendScriptingMessage(gameObject, "Missing", ScriptingObjectPtr()));
}

TEST_F(MonoBehaviourTests, SendMessageGoesOnAfterAnException)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, Receiver::StaticClass());
    AddScript(gameObject, OtherReceiver::StaticClass());
    Messages messages;
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "Fail", ScriptingObjectPtr()));
    EXPECT_EQ(messages.Count("fail"), 1);
}

TEST_F(MonoBehaviourTests, SendMessageQueueUsesTheInstalledCall)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, OtherReceiver::StaticClass());
    Scripting::InstallSendScriptingMessage();
    SendScriptMessageFunction installed = SetSendScriptMessageFunction(nullptr);
    ASSERT_NE(nullptr, installed);
    EXPECT_TRUE(installed(gameObject, "Second", ScriptingObjectPtr()));
    SetSendScriptMessageFunction(installed);
    EXPECT_EQ(Log(), (Lines{"Second"}));
}

namespace MonoBehaviourTestsDetail
{
uint32_t CollidingHash(const char*)
{
    return 42;
}
}

TEST_F(MonoBehaviourTests, MethodCacheComparesNamesOnHashCollision)
{
    SetMethodNameHashFunction(&CollidingHash);
    ScriptingClassPtr klass = OtherReceiver::StaticClass();
    ScriptingMethodPtr noArgs = FindMethodCached(klass, "NoArgs");
    ScriptingMethodPtr second = FindMethodCached(klass, "Second");
    ASSERT_NE(nullptr, noArgs);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(noArgs, second);
    EXPECT_STREQ(ScriptingRuntime::MethodGetName(second), "Second");
    EXPECT_EQ(FindMethodCached(klass, "NoArgs"), noArgs);
    EXPECT_EQ(FindMethodCached(klass, "Missing"), nullptr);
    EXPECT_EQ(FindMethodCached(klass, "Missing"), nullptr);
    EXPECT_EQ(GetMethodByNameCacheSize(), 3u);
    // Through send-message too: the second name calls its own method.
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, OtherReceiver::StaticClass());
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "Second", ScriptingObjectPtr()));
    EXPECT_EQ(Log(), (Lines{"Second"}));
}

TEST_F(MonoBehaviourTests, MethodCacheGrowsAndKeepsEntries)
{
    // Many classes and names: the table rebuilds several times and every answer stays right.
    const ScriptingClassPtr classes[] = {Receiver::StaticClass(), OtherReceiver::StaticClass(), Lifecycle::StaticClass()};
    for (int round = 0; round < 2; ++round)
    {
        for (ScriptingClassPtr klass : classes)
        {
            for (int i = 0; i < 60; ++i)
                EXPECT_EQ(FindMethodCached(klass, ("Missing" + std::to_string(i)).c_str()), nullptr);
            EXPECT_EQ(FindMethodCached(klass, "NoArgs") != nullptr, klass != Lifecycle::StaticClass());
        }
    }
    EXPECT_EQ(GetMethodByNameCacheSize(), 3u * 61u);
    EXPECT_EQ(HashMethodName("Update"), HashMethodName("Update"));
}

TEST_F(MonoBehaviourTests, DisabledBehaviourGetsTriggerButNotPreRender)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Receiver::StaticClass(), false);
    MessageData empty;
    EXPECT_TRUE(CanHandleMessage(&behaviour, kOnPreRender.messageID, empty));
    DeliverMessage(&behaviour, kOnPreRender.messageID, empty);
    EXPECT_TRUE(Log().empty());
    behaviour.SetEnabled(true);
    DeliverMessage(&behaviour, kOnPreRender.messageID, empty);
    EXPECT_EQ(Log(), (Lines{"OnPreRender"}));
    behaviour.SetEnabled(false);
    Log().clear();
    // The other object travels as its script wrapper.
    BridgeTests::Thing* other = BridgeTests::Make<BridgeTests::Thing>();
    Object* otherPointer = other;
    MessageData trigger(otherPointer, kOnTriggerEnter.parameterType);
    ASSERT_TRUE(CanHandleMessage(&behaviour, kOnTriggerEnter.messageID, trigger));
    DeliverMessage(&behaviour, kOnTriggerEnter.messageID, trigger);
    EXPECT_EQ(Log(), (Lines{"OnTriggerEnter"}));
    Object::DestroyAndFree(other);
}

// ---- coroutines

TEST_F(MonoBehaviourTests, YieldingNullTwiceSpansThreeFrames)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    Log().clear();
    Coroutine* coroutine = StartCoroutineByName(behaviour, "TwoNulls", ScriptingObjectPtr());
    ASSERT_NE(nullptr, coroutine);
    EXPECT_EQ(Log(), (Lines{"A"}));
    Frame();
    EXPECT_EQ(Log(), (Lines{"A", "B"}));
    Frame();
    EXPECT_EQ(Log(), (Lines{"A", "B", "C"}));
    Frame();
    EXPECT_EQ(Log().size(), 3u);
}

TEST_F(MonoBehaviourTests, StartReturningEnumeratorContinuesAsCoroutine)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, CoroutineStart::StaticClass());
    Frame();
    EXPECT_EQ(Log(), (Lines{"start 1"}));
    Frame();
    EXPECT_EQ(Log(), (Lines{"start 1", "start 2"}));
}

TEST_F(MonoBehaviourTests, NaNWaitLogsOnceAndNeverResumes)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    Log().clear();
    Messages messages;
    EXPECT_NE(nullptr, StartCoroutineByName(behaviour, "WaitNaN", ScriptingObjectPtr()));
    for (int i = 0; i < 5; ++i)
        Frame(1.0);
    EXPECT_EQ(messages.Count("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."), 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(MonoBehaviourTests, WaitsResumeAtTheirTimes)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    Log().clear();
    StartCoroutineByName(behaviour, "WaitHalf", ScriptingObjectPtr());
    for (int i = 0; i < 20; ++i)
        Frame(0.02);
    EXPECT_TRUE(Log().empty());
    for (int i = 0; i < 6; ++i)
        Frame(0.02);
    EXPECT_EQ(Log(), (Lines{"after half"}));
    Log().clear();
    StartCoroutineByName(behaviour, "WaitFixed", ScriptingObjectPtr());
    Frame(0.02);
    EXPECT_EQ(Log(), (Lines{"after fixed", "after end of frame"}));
}

TEST_F(MonoBehaviourTests, NestedEnumeratorResumesOuterWhenDone)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    Log().clear();
    StartCoroutineByName(behaviour, "Outer", ScriptingObjectPtr());
    EXPECT_EQ(Log(), (Lines{"outer", "inner"}));
    Frame();
    EXPECT_EQ(Log(), (Lines{"outer", "inner", "inner done", "outer done"}));
}

TEST_F(MonoBehaviourTests, SecondWaiterOnACoroutineIsRefused)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    Coroutine* target = StartCoroutineByName(behaviour, "TwoNulls", ScriptingObjectPtr());
    ASSERT_NE(nullptr, target);
    g_Yielded = WrapCoroutine(target);
    ASSERT_FALSE(g_Yielded.IsNull());
    Messages messages;
    Coroutine* first = StartCoroutineByName(behaviour, "WaitOnYielded", ScriptingObjectPtr());
    EXPECT_NE(nullptr, first);
    Coroutine* second = StartCoroutineByName(behaviour, "WaitOnYielded", ScriptingObjectPtr());
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(messages.Count("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!"), 1);
    Log().clear();
    Frame();
    Frame();
    // The first waiter resumes within the step that finishes the target.
    EXPECT_EQ(Log(), (Lines{"B", "C", "waited"}));
    // A finished coroutine that is yielded again continues at once.
    Log().clear();
    EXPECT_EQ(nullptr, StartCoroutineByName(behaviour, "WaitOnYielded", ScriptingObjectPtr()));
    EXPECT_EQ(Log(), (Lines{"waited"}));
    // The handle's finaliser frees the record.
    g_Yielded.Reset();
}

TEST_F(MonoBehaviourTests, StoppingAWaitedCoroutineEndsTheWaiter)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    Coroutine* target = StartCoroutineByName(behaviour, "Forever", ScriptingObjectPtr());
    ASSERT_NE(nullptr, target);
    g_Yielded = WrapCoroutine(target);
    EXPECT_NE(nullptr, StartCoroutineByName(behaviour, "WaitOnYielded", ScriptingObjectPtr()));
    StopCoroutine(behaviour, target);
    Log().clear();
    Frame();
    Frame();
    EXPECT_TRUE(Log().empty());
    // The handle's finaliser frees the record.
    g_Yielded.Reset();
}

TEST_F(MonoBehaviourTests, DeactivationStopsCoroutinesForGood)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    StartCoroutineByName(behaviour, "Forever", ScriptingObjectPtr());
    gameObject.SetActive(false);
    Log().clear();
    Frame();
    gameObject.SetActive(true);
    Frame();
    Frame();
    EXPECT_TRUE(Log().empty());
    Messages messages;
    gameObject.SetActive(false);
    EXPECT_EQ(nullptr, StartCoroutineByName(behaviour, "Forever", ScriptingObjectPtr()));
    EXPECT_EQ(messages.Count("Coroutine 'Forever' couldn't be started because the the game object 'Pitcher' is inactive!"), 1);
}

TEST_F(MonoBehaviourTests, StopByNameStopsAllOfThatName)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    StartCoroutineByName(behaviour, "Forever", ScriptingObjectPtr());
    StartCoroutineByName(behaviour, "Forever", ScriptingObjectPtr());
    StartCoroutineByName(behaviour, "TwoNulls", ScriptingObjectPtr());
    StopCoroutineByName(behaviour, "Forever");
    Log().clear();
    Frame();
    Frame();
    EXPECT_EQ(Log(), (Lines{"B", "C"}));
}

TEST_F(MonoBehaviourTests, StopByEnumeratorAndStopAll)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    Coroutine* forever = StartCoroutineByName(behaviour, "Forever", ScriptingObjectPtr());
    ASSERT_NE(nullptr, forever);
    StopCoroutineByEnumerator(behaviour, forever->enumerator);
    StartCoroutineByName(behaviour, "TwoNulls", ScriptingObjectPtr());
    StartCoroutineByName(behaviour, "Outer", ScriptingObjectPtr());
    StopAllCoroutines(behaviour);
    Log().clear();
    Frame();
    Frame();
    EXPECT_TRUE(Log().empty());
}

TEST_F(MonoBehaviourTests, ExceptionInStepEndsTheCoroutine)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    Messages messages;
    EXPECT_NE(nullptr, StartCoroutineByName(behaviour, "Throws", ScriptingObjectPtr()));
    Frame();
    Frame();
    EXPECT_EQ(messages.Count("step failed"), 1);
}

TEST_F(MonoBehaviourTests, StartFailures)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Messages messages;
    EXPECT_EQ(nullptr, StartCoroutineByName(behaviour, "Missing", ScriptingObjectPtr()));
    EXPECT_EQ(messages.Count("Coroutine 'Missing' couldn't be started!"), 1);
    EXPECT_EQ(nullptr, StartCoroutineWithEnumerator(behaviour, ScriptingRuntime::BoxInt32(3)));
    EXPECT_EQ(messages.Count("Coroutine couldn't be started!"), 1);
}

// A coroutine still waiting when its owner is destroyed, while a script object holds its
// record: the record must leave the owner's list before the owner's memory goes, and the
// later release must not reach the freed owner (checked by the address sanitizer).
TEST_F(MonoBehaviourTests, DestroyingTheOwnerUnlinksHeldCoroutines)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    Coroutine* held = StartCoroutineByName(behaviour, "Forever", ScriptingObjectPtr());
    ASSERT_NE(nullptr, held);
    g_Yielded = WrapCoroutine(held);
    StartCoroutineByName(behaviour, "TwoNulls", ScriptingObjectPtr());
    // Destroyed by id, without a deactivation first.
    Object::DestroyAndFree(&behaviour);
    EXPECT_FALSE(held->IsInList());
    EXPECT_EQ(nullptr, held->behaviour);
    Frame();
    Frame();
    Messages messages;
    // The handle's finaliser frees the record.
    g_Yielded.Reset();
    EXPECT_EQ(messages.Count("coroutine->IsInList()"), 0);
}

// Regression: get_Current that stopped its own coroutine, stopped them all or destroyed the
// owner left the step reading the cleared owner (a null dereference when it yielded an enumerator).
TEST_F(MonoBehaviourTests, AnEnumeratorThatStopsItsOwnCoroutineSchedulesNothingMore)
{
    const SelfStopCase cases[] = {
        {SelfStop::StopItself, SelfStopCall::MoveNext},
        {SelfStop::StopAll, SelfStopCall::MoveNext},
        {SelfStop::DestroyOwner, SelfStopCall::MoveNext},
        {SelfStop::StopItself, SelfStopCall::GetCurrent},
        {SelfStop::StopAll, SelfStopCall::GetCurrent},
        {SelfStop::DestroyOwner, SelfStopCall::GetCurrent},
    };
    for (const SelfStopCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "action " << static_cast<int>(c.action) << ", in "
                                        << (c.call == SelfStopCall::MoveNext ? "MoveNext" : "get_Current"));
        g_SelfStop = c;
        GameObject& gameObject = world->CreateGameObject("Pitcher");
        g_Owner = &AddScript(gameObject, Runner::StaticClass());
        const int32_t ownerID = g_Owner->GetInstanceID();
        Frame();
        Log().clear();
        Messages messages;
        EXPECT_NE(nullptr, StartCoroutineWithEnumerator(*g_Owner, managed::New<SelfStopping>()));
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_EQ(Log(), (Lines{"act"}));
        EXPECT_TRUE(messages.entries.empty());
        if (Object::IDToPointer(ownerID) != nullptr)
        {
            EXPECT_EQ(g_Owner->GetCoroutineList().next, &g_Owner->GetCoroutineList());
            ::Object::DestroyAndFree(g_Owner);
        }
        g_Owner = nullptr;
        EXPECT_EQ(GetLiveCoroutineRecordCount(), liveRecords);
    }
}

TEST_F(MonoBehaviourTests, SendMessageTargetReturningEnumeratorBecomesCoroutine)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, Runner::StaticClass());
    Frame();
    Log().clear();
    EXPECT_TRUE(Scripting::SendScriptingMessage(gameObject, "TwoNulls", ScriptingObjectPtr()));
    Frame();
    Frame();
    EXPECT_EQ(Log(), (Lines{"A", "B", "C"}));
}

// ---- execution order

TEST_F(MonoBehaviourTests, ExecutionOrderTable)
{
    CreateExecutionOrderTable();
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Lifecycle::StaticClass());
    behaviour.GetScriptCache()->executionOrder = -50;
    const RTTI& transformType = Transform::GetTypeStatic();
    EXPECT_EQ(GetTypeQueue(transformType), 21);
    EXPECT_EQ(GetObjectExecutionOrder(KelvoTesting::GameObjectWorld::TransformOf(gameObject).GetInstanceID()), 0);
    SetTypeExecutionOrder(transformType, 3, 7);
    EXPECT_EQ(GetTypeQueue(transformType), 3);
    EXPECT_EQ(GetObjectExecutionOrder(KelvoTesting::GameObjectWorld::TransformOf(gameObject).GetInstanceID()), 7);
    EXPECT_EQ(GetObjectExecutionOrder(behaviour.GetInstanceID()), -50);
    EXPECT_EQ(GetObjectExecutionOrder(0), 0);
    EXPECT_TRUE(CompareObjectExecutionOrder(behaviour.GetInstanceID(), KelvoTesting::GameObjectWorld::TransformOf(gameObject).GetInstanceID()));
    EXPECT_FALSE(CompareObjectExecutionOrder(0, behaviour.GetInstanceID()));
    // A record without a type index is ignored.
    RTTI unnumbered;
    SetTypeExecutionOrder(unnumbered, 1, 1);
    EXPECT_EQ(GetTypeQueue(unnumbered), 21);
    behaviour.GetScriptCache()->executionOrder = 0;
    DestroyExecutionOrderTable();
}

TEST_F(MonoBehaviourTests, SendMessageDuringAwakeWarnsAndGoesOn)
{
    g_Script.sendInAwake = true;
    Messages messages;
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    AddScript(gameObject, Receiver::StaticClass());
    EXPECT_EQ(messages.Count("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."), 1);
    EXPECT_EQ(Log(), (Lines{"NoArgs"}));
    EXPECT_EQ(GetScriptExecutionRestrictions() & kScriptRestrictionNoMessages, 0u);
}

TEST_F(MonoBehaviourTests, SupportedMessageMaskHasTheMaskedMessagesOfTheScript)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& receiver = AddScript(gameObject, Receiver::StaticClass());
    MonoBehaviour& other = AddScript(gameObject, OtherReceiver::StaticClass());
    uint32_t expected = 0;
    for (MessageIdentifier* message : GetMessageIdentifiers())
    {
        if (message->HasOption(MessageIdentifier::kUseMessageMask) && message->HasOption(MessageIdentifier::kSendToScripts) &&
            receiver.GetScriptCache()->GetMethod(kFixedMessageMethodCount + message->messageID) != nullptr)
            expected |= 1u << (message->messageID % 32);
    }
    EXPECT_NE(expected & (1u << (kOnTriggerStay.messageID % 32)), 0u);
    EXPECT_EQ(GetSupportedMessageMask(receiver), expected);
    EXPECT_EQ(GetSupportedMessageMask(other), 0u);
    EXPECT_EQ(receiver.GetExtraInfo22(), expected);
}

TEST_F(MonoBehaviourTests, AsyncOperationYieldedTwice)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    TestOperation* operation = KELVO_NEW(TestOperation, kMemBaseObject)();
    managed::Ref<AsyncOperationObject> wrapper = managed::New<AsyncOperationObject>();
    wrapper->m_Ptr = operation;
    g_Yielded = wrapper;
    Messages messages;
    EXPECT_NE(nullptr, StartCoroutineByName(behaviour, "WaitOnYielded", ScriptingObjectPtr()));
    EXPECT_EQ(operation->GetRefCount(), 2);
    EXPECT_NE(nullptr, StartCoroutineByName(behaviour, "WaitOnYielded", ScriptingObjectPtr()));
    EXPECT_EQ(messages.Count("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once."), 1);
    // The second one is resumed on the next frame instead of at completion.
    Frame();
    EXPECT_EQ(Log(), (Lines{"waited"}));
    Frame();
    EXPECT_EQ(Log(), (Lines{"waited"}));
    operation->Finish();
    EXPECT_EQ(Log(), (Lines{"waited", "waited"}));
    EXPECT_EQ(operation->GetRefCount(), 1);
    // A done operation continues on the next frame.
    Log().clear();
    EXPECT_NE(nullptr, StartCoroutineByName(behaviour, "WaitOnYielded", ScriptingObjectPtr()));
    EXPECT_TRUE(Log().empty());
    Frame();
    EXPECT_EQ(Log(), (Lines{"waited"}));
    g_Yielded.Reset();
    // The handle's finaliser drops the creator's reference, the last one.
    wrapper.Reset();
}

TEST_F(MonoBehaviourTests, StoppingACoroutineWaitingForAnOperationLetsGo)
{
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    Frame();
    TestOperation* operation = KELVO_NEW(TestOperation, kMemBaseObject)();
    managed::Ref<AsyncOperationObject> wrapper = managed::New<AsyncOperationObject>();
    wrapper->m_Ptr = operation;
    g_Yielded = wrapper;
    EXPECT_NE(nullptr, StartCoroutineByName(behaviour, "WaitOnYielded", ScriptingObjectPtr()));
    StopAllCoroutines(behaviour);
    EXPECT_FALSE(operation->HasCompletionCallback());
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->Finish();
    EXPECT_TRUE(Log().empty());
    g_Yielded.Reset();
    // The handle's finaliser drops the creator's reference, the last one.
    wrapper.Reset();
}

// ---- threads

// Main-thread state fails loudly when another thread edits it: each call, made from a second
// thread, ends the process at its assertion.
TEST_F(MonoBehaviourTests, MainThreadStateAssertsOnOtherThreads)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(gameObject, Runner::StaticClass());
    struct Case
    {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"set a game object's layer", [&] { gameObject.SetLayer(3); }},
        {"queue a delayed call", [&] { calls->CallDelayed(&MonoBehaviour::DelayedStartCallback, 0, nullptr, nullptr, kCallInFrame, 0.0f, 0.0f); }},
        {"stop coroutines", [&] { StopAllCoroutines(behaviour); }},
        {"look a method up by name", [&] { FindMethodCached(Runner::StaticClass(), "TwoNulls"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                std::thread other(c.call);
                other.join();
            },
            "Assertion failed: IsMainThread\\(\\)");
    }
}

// ---- stream form and loading

TEST_F(MonoBehaviourTests, BinaryRoundTripKeepsScriptAndName)
{
    MonoScript* script = monoManager->CreateScriptForClass(Lifecycle::StaticClass());
    ASSERT_NE(nullptr, script);
    MonoBehaviour* original = static_cast<MonoBehaviour*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    original->SetName("Settings");
    original->SetScriptInstanceID(script->GetInstanceID());
    original->SetEnabled(true);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*original, bytes, kNoTransferFlags));
    MonoBehaviour* copy = static_cast<MonoBehaviour*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    EXPECT_STREQ(copy->GetName(), "Settings");
    EXPECT_EQ(copy->GetScriptInstanceID(), script->GetInstanceID());
    EXPECT_TRUE(copy->GetEnabled());
    Object::DestroyAndFree(copy);
    Object::DestroyAndFree(original);
}

TEST_F(MonoBehaviourTests, LoadedBehaviourMakesItsInstanceFromItsScript)
{
    MonoScript* script = monoManager->CreateScriptForClass(Lifecycle::StaticClass());
    ASSERT_NE(nullptr, script);
    ASSERT_EQ(script->GetClass(), Lifecycle::StaticClass());
    ASSERT_EQ(Object::IDToPointer(script->GetInstanceID()), script);
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    behaviour->SetEnabled(true);
    behaviour->SetScriptInstanceID(script->GetInstanceID());
    gameObject.AppendComponent(*behaviour);
    EXPECT_EQ(behaviour->GetClass(), Lifecycle::StaticClass());
    EXPECT_FALSE(behaviour->GetInstance().IsNull());
    EXPECT_EQ(Log(), (Lines{"Awake", "OnEnableINTERNAL", "OnEnable"}));
}

// Regression: loaded script components woke in file order, since the order came from a
// script cache that only exists after each behaviour's own after-load.
TEST_F(MonoBehaviourTests, LoadedScriptComponentsWakeInTheirScriptsExecutionOrder)
{
    // The start-up hook of the class installs the loading order; the previous one comes back after.
    const ScriptExecutionOrderFunction previousOrder = SetScriptExecutionOrderFunction(nullptr);
    MonoBehaviour::InitializeClass();
    FileTestSupport::FileSystemScope fileSystem;
    PathNamePersistentManager* persistent = KELVO_NEW(PathNamePersistentManager, kMemSerialization)(kMemSerialization);
    PersistentManager* previous = SetPersistentManager(persistent);
    // Loaded as a scene: ids in file order (first + 2 x path id), not persistent. Path ids: 1
    // the component whose script has order 10, 2 the one of order -10, 3 their game object.
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    EXPECT_EQ(LoadFileCompletelyResult::kLoaded, persistent->LoadFileCompletely(core::string(ScriptOrderFixturePath().c_str()), pathIDs, ids, -1,
                                                      kLoadFileContiguousIDs, nullptr, kPersistentNoLockHeld));
    persistent->IntegrateAll(kPersistentNoLockHeld);
    EXPECT_EQ(Log(), (Lines{"Awake early", "OnEnable early", "Awake late", "OnEnable late"}));
    for (int32_t id : ids)
    {
        if (GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id)))
            world->DestroyGameObject(*gameObject);
    }
    for (int32_t id : ids)
        Object::DestroyAndFree(Object::IDToPointer(id));
    SetPersistentManager(previous);
    KELVO_DELETE(persistent, kMemSerialization);
    SetScriptExecutionOrderFunction(previousOrder);
}

TEST_F(MonoBehaviourTests, InitializeClassRegistersTheFormerFieldNames)
{
    LogCapture log;
    MonoBehaviour::InitializeClass();
    EXPECT_TRUE(log.Messages().empty());
    struct Case
    {
        const char* typeName;
        const char* oldName;
        const char* newName;
    };
    const Case cases[] = {
        {"MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier"},
        {"GUISkin", "customStyles", "m_CustomStyles"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.oldName);
        const NameConversionRegistry::OldNameSet names = NameConversionRegistry::FindOldNames(GetNameConversionRegistry(), c.typeName, c.newName);
        EXPECT_TRUE(NameConversionRegistry::ContainsOldName(names, c.oldName));
    }
}

TEST_F(MonoBehaviourTests, MissingScriptIsReported)
{
    Messages messages;
    GameObject& gameObject = world->CreateGameObject("Pitcher");
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    behaviour->SetEnabled(true);
    gameObject.AppendComponent(*behaviour);
    EXPECT_EQ(messages.Count("The referenced script on this Behaviour (Game Object 'Pitcher') is missing!"), 1);
    EXPECT_TRUE(behaviour->GetInstance().IsNull());
    Frame();
}
