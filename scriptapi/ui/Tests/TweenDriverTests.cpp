// The UI package's tween driver over fake engine calls: the host's coroutine start and stop,
// its game object's activity and the frame's two delta times; the coroutine object is stepped
// by hand as the engine would, once per frame.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/Tests/FakeEngineCalls.h"
#include "scriptapi/ui/TweenDriver.h"
#include "scriptapi/ui/TweenValues.h"

namespace TweenDriverTestsDetail
{
using KelvoEngine::GameObject;
using KelvoEngine::MonoBehaviour;
using KelvoEngine::UI::FloatTween;
using KelvoEngine::UI::FloatTweenCallback;
using KelvoEngine::UI::TweenDriver;
using managed::Ref;
typedef Ref<System::Collections::IEnumerator> Routine;

struct Host
{
    bool activeInHierarchy = true;
    float deltaTime = 0.1f;
    float unscaledDeltaTime = 0.25f;
    std::vector<Routine> started;
    std::vector<Routine> stopped;
};
Host g_Host;

int32_t IsScriptComponent(KelvoEngine::Object*)
{
    return 1;
}
Ref<System::Object> StartCoroutine(MonoBehaviour*, System::Object* routine)
{
    g_Host.started.push_back(managed::As<System::Collections::IEnumerator>(Ref<System::Object>(routine)));
    return Ref<System::Object>();
}
void StopCoroutine(MonoBehaviour*, System::Object* routine)
{
    g_Host.stopped.push_back(managed::As<System::Collections::IEnumerator>(Ref<System::Object>(routine)));
}
int32_t ActiveInHierarchy(GameObject*)
{
    return g_Host.activeInHierarchy ? 1 : 0;
}
float DeltaTime()
{
    return g_Host.deltaTime;
}
float UnscaledDeltaTime()
{
    return g_Host.unscaledDeltaTime;
}

// The values applied, in order.
class Recorder : public System::Object
{
    KELVO_CLASS(Recorder, System::Object)
public:
    void Apply(float value) { applied.push_back(value); }
    std::vector<float> applied;
};

// Warnings' texts through a sink of the default logger.
class WarningSink : public System::Object, public KelvoEngine::ILogSink
{
    KELVO_CLASS(WarningSink, System::Object)
public:
    void LogFormat(KelvoEngine::LogType, const Ref<KelvoEngine::EngineObject>&, const Ref<System::String>& format,
        const Ref<KelvoEngine::ObjectArray>& args) override
    {
        messages.push_back(System::String::Format(format, args)->ToUtf8());
    }
    void LogException(const Ref<System::Exception>&, const Ref<KelvoEngine::EngineObject>&) override {}
    std::vector<std::string> messages;
};

class TweenDriverTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeEngineCalls::Register();
        managed::RegisterInternalCall("KelvoEngine.MonoBehaviour::IsObjectMonoBehaviour", &IsScriptComponent);
        managed::RegisterInternalCall("KelvoEngine.MonoBehaviour::StartCoroutineManaged2", &StartCoroutine);
        managed::RegisterInternalCall("KelvoEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged", &StopCoroutine);
        managed::RegisterInternalCall("KelvoEngine.GameObject::get_activeInHierarchy", &ActiveInHierarchy);
        managed::RegisterInternalCall("KelvoEngine.Time::get_deltaTime", &DeltaTime);
        managed::RegisterInternalCall("KelvoEngine.Time::get_unscaledDeltaTime", &UnscaledDeltaTime);
        g_Host = Host();
        host = FakeEngineCalls::MakeAlive<MonoBehaviour>();
        FakeEngineCalls::Owners()[host.Get()] = FakeEngineCalls::MakeAlive<GameObject>();
        driver = managed::New<TweenDriver<FloatTween>>();
        driver->Init(host);
        recorder = managed::New<Recorder>();
    }
    void TearDown() override
    {
        FakeEngineCalls::Owners().erase(host.Get());
        g_Host = Host();
    }

    FloatTween Tween(float duration, bool ignoreTimeScale = false)
    {
        FloatTween tween;
        tween.m_Target = managed::Bind<FloatTweenCallback>(recorder, &Recorder::Apply);
        tween.m_StartValue = 0.0f;
        tween.m_TargetValue = 10.0f;
        tween.m_Duration = duration;
        tween.m_IgnoreTimeScale = ignoreTimeScale;
        return tween;
    }

    Ref<MonoBehaviour> host;
    Ref<TweenDriver<FloatTween>> driver;
    Ref<Recorder> recorder;
};
}

KELVO_REFLECT_IN(TweenDriverTestsDetail::Recorder, "TweenDriverTests.Tests.dll")
{
    KELVO_METHOD(Apply);
}
KELVO_REFLECT_IN(TweenDriverTestsDetail::WarningSink, "TweenDriverTests.Tests.dll")
{
    c.Interface<KelvoEngine::ILogSink>();
}

namespace
{
using namespace TweenDriverTestsDetail;
typedef std::vector<float> Values;

TEST_F(TweenDriverTests, ATweenAdvancesByScaledTimeAndEndsAtTheTarget)
{
    driver->StartTween(Tween(0.25f));
    ASSERT_EQ(1u, g_Host.started.size());
    Routine routine = g_Host.started[0];
    EXPECT_TRUE(routine->MoveNext());
    EXPECT_TRUE(routine->get_Current().IsNull());
    EXPECT_TRUE(routine->MoveNext());
    EXPECT_TRUE(routine->MoveNext());
    EXPECT_FALSE(routine->MoveNext());
    EXPECT_FALSE(routine->MoveNext());
    // 0.1 and 0.2 of 0.25 s, then clamped at the end, then 1.0 once more on the last step.
    ASSERT_EQ(4u, recorder->applied.size());
    EXPECT_FLOAT_EQ(4.0f, recorder->applied[0]);
    EXPECT_FLOAT_EQ(8.0f, recorder->applied[1]);
    EXPECT_FLOAT_EQ(10.0f, recorder->applied[2]);
    EXPECT_FLOAT_EQ(10.0f, recorder->applied[3]);
}

TEST_F(TweenDriverTests, IgnoringTheTimeScaleAdvancesByUnscaledTime)
{
    driver->StartTween(Tween(1.0f, true));
    g_Host.started[0]->MoveNext();
    EXPECT_EQ(Values{2.5f}, recorder->applied);
}

TEST_F(TweenDriverTests, ADurationOfZeroAppliesTheEndOnTheFirstStep)
{
    driver->StartTween(Tween(0.0f));
    EXPECT_FALSE(g_Host.started[0]->MoveNext());
    EXPECT_EQ(Values{10.0f}, recorder->applied);
}

TEST_F(TweenDriverTests, AValueWithoutTargetEndsOnItsFirstStepWithNothingApplied)
{
    FloatTween tween = Tween(1.0f);
    tween.m_Target = Ref<FloatTweenCallback>();
    driver->StartTween(tween);
    EXPECT_FALSE(g_Host.started[0]->MoveNext());
    EXPECT_TRUE(recorder->applied.empty());
}

TEST_F(TweenDriverTests, AnInactiveHostAppliesTheEndAtOnceWithoutACoroutine)
{
    g_Host.activeInHierarchy = false;
    driver->StartTween(Tween(1.0f));
    EXPECT_TRUE(g_Host.started.empty());
    EXPECT_EQ(Values{10.0f}, recorder->applied);
}

TEST_F(TweenDriverTests, ADestroyedHostLogsOneWarning)
{
    Ref<KelvoEngine::ILogSink> previous = KelvoEngine::Debug::get_logger()->get_sink();
    Ref<WarningSink> sink = managed::New<WarningSink>();
    KelvoEngine::Debug::get_logger()->set_sink(Ref<KelvoEngine::ILogSink>(sink));
    host->m_CachedPtr = nullptr;
    driver->StartTween(Tween(1.0f));
    KelvoEngine::Debug::get_logger()->set_sink(previous);
    EXPECT_EQ(1u, sink->messages.size());
    EXPECT_TRUE(g_Host.started.empty());
    EXPECT_TRUE(recorder->applied.empty());
    host->m_CachedPtr = host.Get();
}

TEST_F(TweenDriverTests, ANewTweenStopsTheRunningOne)
{
    driver->StartTween(Tween(1.0f));
    driver->StartTween(Tween(1.0f));
    ASSERT_EQ(2u, g_Host.started.size());
    ASSERT_EQ(1u, g_Host.stopped.size());
    EXPECT_EQ(g_Host.started[0].Get(), g_Host.stopped[0].Get());
    driver->StopTween();
    EXPECT_EQ(g_Host.started[1].Get(), g_Host.stopped[1].Get());
    // Nothing runs any more: a second stop asks nothing.
    driver->StopTween();
    EXPECT_EQ(2u, g_Host.stopped.size());
}

TEST_F(TweenDriverTests, DisposingEndsTheTweenWithoutApplyingTheEnd)
{
    driver->StartTween(Tween(1.0f));
    Routine routine = g_Host.started[0];
    EXPECT_TRUE(routine->MoveNext());
    managed::As<System::IDisposable>(Ref<System::Object>(routine))->Dispose();
    EXPECT_FALSE(routine->MoveNext());
    EXPECT_EQ(Values{1.0f}, recorder->applied);
    bool notSupported = false;
    try
    {
        routine->Reset();
    }
    catch (managed::Catch<System::NotSupportedException>)
    {
        notSupported = true;
    }
    EXPECT_TRUE(notSupported);
}

TEST_F(TweenDriverTests, StoppingARunningTweenWithoutAHostRaises)
{
    driver->StartTween(Tween(1.0f));
    driver->Init(Ref<MonoBehaviour>());
    bool raised = false;
    try
    {
        driver->StopTween();
    }
    catch (managed::Catch<System::NullReferenceException>)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
}
}
