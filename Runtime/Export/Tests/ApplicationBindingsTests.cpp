// The internal calls behind the script API's time, application, quality and playable-handle
// members, over the engine's managers on the tests' virtual clock.

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "Platform/ScriptRuntime/InternalCall.h"
#include "PlatformDependent/dOvivuZivove/ApplicationInfo.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Tests/CoreModuleWorldFixture.h"
#include "Runtime/File/ApplicationPaths.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Scripting/PlayableChecks.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/SavedPreferences.h"
#include "scriptapi/core/Time.h"

namespace ApplicationBindingsTestsDetail
{
constexpr const char* kImage = "ApplicationBindingsTests.Tests.dll";
using managed::Ref;

struct Forwarded
{
    std::string message;
    std::string trace;
    int32_t type;
    bool mainThread;
};
std::vector<Forwarded> g_Forwarded;
bool g_ThrowInCallback = false;

// Stands in for the application class's log callback (the cache slot is pointed at it).
class LogListener : public System::Object
{
    KELVO_CLASS(LogListener, System::Object)
public:
    static void CallLogCallback(Ref<System::String> message, Ref<System::String> trace, int32_t type, bool mainThread)
    {
        g_Forwarded.push_back({managed::ToUtf8(message), managed::ToUtf8(trace), type, mainThread});
        if (g_ThrowInCallback)
            managed::Raise<System::InvalidOperationException>("callback failed");
    }
};

// A playable whose script class is the listener's.
class TestPlayable final : public PlayableScriptClassSource
{
public:
    ScriptingClassPtr GetPlayableScriptClass() const override { return LogListener::StaticClass(); }
};

// A project-wide manager of the test's own in its slot, put back afterwards.
template<class T>
class ScopedManager
{
public:
    explicit ScopedManager(ManagerSlot slot) : m_Slot(slot), m_Saved(GetManagerFromContext(slot))
    {
        manager = static_cast<T*>(Object::CreateFromType(&Object::GetTypeStatic(), &T::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        manager->ResetToDefaults();
        StoreManagerInContext(m_Slot, manager);
    }
    ~ScopedManager()
    {
        StoreManagerInContext(m_Slot, m_Saved);
        Object::DestroyAndFree(manager);
    }
    T* manager = nullptr;

private:
    ManagerSlot m_Slot;
    Object* m_Saved;
};
}

KELVO_REFLECT_IN(ApplicationBindingsTestsDetail::LogListener, ApplicationBindingsTestsDetail::kImage)
{
    KELVO_METHOD(CallLogCallback);
}

namespace
{
using namespace ApplicationBindingsTestsDetail;
using KelvoEngine::Time;

class ApplicationBindingsTests : public KelvoTesting::CoreModuleWorldFixture
{
protected:
    ApplicationBindingsTests() : CoreModuleWorldFixture(kImage) {}
    void SetUp() override
    {
        CoreModuleWorldFixture::SetUp();
        g_Forwarded.clear();
        g_ThrowInCallback = false;
    }
    void TearDown() override
    {
        SetLogCallbackDefined(false);
        CoreModuleWorldFixture::TearDown();
    }

    void Frame(double dt)
    {
        scriptWorld.frame.clock.now += dt;
        scriptWorld.frame.time->Update();
    }

    static void SetLogCallbackDefined(bool defined)
    {
        KELVO_ICALL(void(int32_t), "KelvoEngine.Application::SetLogCallbackDefined(System.Boolean)")(defined ? 1 : 0);
    }

};

TEST_F(ApplicationBindingsTests, TimeGettersAnswerTheTimeManagersValues)
{
    for (int i = 0; i < 4; ++i)
        Frame(0.1);
    scriptWorld.frame.time->NotifyLevelLoaded();
    Frame(0.1);
    Frame(0.1);
    Frame(0.1);
    const TimeManager& time = *scriptWorld.frame.time;
    struct Case
    {
        const char* name;
        float script;
        float engine;
    };
    const Case cases[] = {
        {"time", Time::get_time(), static_cast<float>(time.GetActiveTimes().time)},
        {"timeSinceLevelLoad", Time::get_timeSinceLevelLoad(), time.GetTimeSinceLevelLoad()},
        {"deltaTime", Time::get_deltaTime(), time.GetDeltaTime()},
        {"fixedTime", Time::get_fixedTime(), time.GetFixedTime()},
        {"unscaledTime", Time::get_unscaledTime(), time.GetUnscaledTime()},
        {"unscaledDeltaTime", Time::get_unscaledDeltaTime(), time.GetUnscaledDeltaTime()},
        {"fixedDeltaTime", Time::get_fixedDeltaTime(), time.GetFixedDeltaTime()},
        {"smoothDeltaTime", Time::get_smoothDeltaTime(), time.GetSmoothDeltaTime()},
        {"timeScale", Time::get_timeScale(), time.GetTimeScale()},
        {"realtimeSinceStartup", Time::get_realtimeSinceStartup(), static_cast<float>(time.GetRealtimeSinceStartup())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.engine, c.script) << c.name;
    EXPECT_LT(Time::get_timeSinceLevelLoad(), Time::get_time());
    EXPECT_GT(Time::get_realtimeSinceStartup(), 0.0f);
    EXPECT_EQ(time.GetFrameCount(), Time::get_frameCount());
    EXPECT_EQ(time.GetRenderedFrameCount(), Time::get_renderedFrameCount());
}

TEST_F(ApplicationBindingsTests, ANegativeTimeScaleIsRefusedAndZeroIsKept)
{
    Time::set_timeScale(0.5f);
    {
        LogCapture log;
        Time::set_timeScale(-1.0f);
        EXPECT_EQ(1, log.CountContaining("Time.timeScale is out of range. The value cannot be less than 0.0"));
    }
    EXPECT_EQ(0.5f, Time::get_timeScale());
    Time::set_timeScale(0.0f);
    EXPECT_EQ(0.0f, Time::get_timeScale());
    Time::set_timeScale(1.0f);
}

TEST_F(ApplicationBindingsTests, QuitSetsBothFlagsAndTheCodeAndCancelClearsThem)
{
    InputManager::InitializeClass();
    ScopedManager<InputManager> input(kManagerInputManager);
    KELVO_ICALL(void(int32_t), "KelvoEngine.Application::Quit(System.Int32)")(3);
    EXPECT_TRUE(input.manager->IsQuitRequested());
    EXPECT_TRUE(input.manager->IsQuitting());
    EXPECT_EQ(3, input.manager->GetExitCode());
    KELVO_ICALL(void(), "KelvoEngine.Application::CancelQuit()")();
    EXPECT_FALSE(input.manager->IsQuitRequested());
    EXPECT_FALSE(input.manager->IsQuitting());
    EXPECT_EQ(0, input.manager->GetExitCode());
}

TEST_F(ApplicationBindingsTests, PlatformPathsAndLanguage)
{
    EXPECT_EQ(8, KELVO_ICALL(int32_t(), "KelvoEngine.Application::get_platform()")());
    struct Case
    {
        const char* name;
        std::string script;
        std::string engine;
    };
    const Case cases[] = {
        {"dataPath", managed::ToUtf8(KELVO_ICALL(Ref<System::String>(), "KelvoEngine.Application::get_dataPath()")()), GetDataPath().c_str()},
        {"streamingAssetsPath", managed::ToUtf8(KELVO_ICALL(Ref<System::String>(), "KelvoEngine.Application::get_streamingAssetsPath()")()),
            GetStreamingAssetsPath().c_str()},
        {"persistentDataPath", managed::ToUtf8(KELVO_ICALL(Ref<System::String>(), "KelvoEngine.Application::get_persistentDataPath()")()),
            GetPersistentDataPath().c_str()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.engine, c.script) << c.name;
    const int32_t language = KELVO_ICALL(int32_t(), "KelvoEngine.Application::get_systemLanguage()")();
    EXPECT_EQ(GetSystemLanguage(), language);
    EXPECT_EQ(language, KELVO_ICALL(int32_t(), "KelvoEngine.Application::get_systemLanguage()")());
    EXPECT_EQ(static_cast<int32_t>(GetInternetReachability()), KELVO_ICALL(int32_t(), "KelvoEngine.Application::get_internetReachability()")());
}

TEST_F(ApplicationBindingsTests, TheLogForwarderIsRegisteredOnceAndReachesTheScriptCallback)
{
    CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses();
    ASSERT_NE(nullptr, classes);
    ScriptingMethodPtr saved = classes->application_CallLogCallback;
    classes->application_CallLogCallback = LogListener::StaticClass()->FindMethod("CallLogCallback");
    ASSERT_NE(nullptr, classes->application_CallLogCallback);

    ASSERT_NE(nullptr, GetScriptingManagerPtr());
    ASSERT_EQ(classes, GetBuiltCoreModuleScriptingClasses());
    // Logs from a thread attached to the managed runtime (the test thread may never have been).
    const auto logFromAttachedThread = [](const char* text) {
        std::thread([text] {
            ScriptingRuntime::AttachThread(ScriptingRuntime::GetRootDomain());
            WarningString(text);
        }).join();
    };

    SetLogCallbackDefined(true);
    SetLogCallbackDefined(true);
    logFromAttachedThread("forwarded once");
    ASSERT_EQ(1u, g_Forwarded.size());
    EXPECT_EQ("forwarded once", g_Forwarded[0].message);
    EXPECT_EQ(static_cast<int32_t>(kLogTypeWarning), g_Forwarded[0].type);
    EXPECT_FALSE(g_Forwarded[0].mainThread);

    // A thread the managed runtime does not know is not forwarded.
    g_Forwarded.clear();
    std::thread([] { WarningString("from an unattached thread"); }).join();
    EXPECT_TRUE(g_Forwarded.empty());

    // The callback's exception is logged, not passed on.
    g_ThrowInCallback = true;
    {
        LogCapture log;
        logFromAttachedThread("callback throws");
        EXPECT_TRUE(log.Contains("callback failed"));
    }
    g_ThrowInCallback = false;

    SetLogCallbackDefined(false);
    g_Forwarded.clear();
    logFromAttachedThread("not forwarded");
    EXPECT_TRUE(g_Forwarded.empty());
    classes->application_CallLogCallback = saved;
}

TEST_F(ApplicationBindingsTests, QualityLevelsClampSaveAndShadowDistanceStaysPositive)
{
    ScopedManager<QualitySettings> quality(kManagerQualitySettings);
    const auto setLevel = KELVO_ICALL(void(int32_t, int32_t), "KelvoEngine.QualitySettings::SetQualityLevel(System.Int32,System.Boolean)");
    const int32_t last = quality.manager->GetLevelCount() - 1;
    struct Case
    {
        int32_t requested;
        int32_t chosen;
    };
    const Case cases[] = {{-5, 0}, {2, 2}, {last + 1, last}};
    for (const Case& c : cases)
    {
        setLevel(c.requested, 0);
        EXPECT_EQ(c.chosen, quality.manager->GetCurrentIndex()) << c.requested;
        EXPECT_EQ(c.chosen, GetSavedPreferences().GetInt(QualitySettings::kQualityPreferenceKey, -100)) << c.requested;
    }
    KELVO_ICALL(void(float), "KelvoEngine.QualitySettings::set_shadowDistance(System.Single)")(-3.0f);
    EXPECT_EQ(0.0f, quality.manager->GetShadowDistance());
    KELVO_ICALL(void(float), "KelvoEngine.QualitySettings::set_shadowDistance(System.Single)")(42.0f);
    EXPECT_EQ(42.0f, KELVO_ICALL(float(), "KelvoEngine.QualitySettings::get_shadowDistance()")());
}

TEST_F(ApplicationBindingsTests, PlayableHandlesAreValidByNodeAndVersion)
{
    const auto isValid = KELVO_ICALL(int32_t(const HPlayable&), "KelvoEngine.Playables.PlayableHandle::IsValid_Injected(KelvoEngine.Playables.PlayableHandle&)");
    const auto typeOf = KELVO_ICALL(Ref<System::Object>(const HPlayable&),
        "KelvoEngine.Playables.PlayableHandle::GetPlayableType_Injected(KelvoEngine.Playables.PlayableHandle&)");
    TestPlayable playable;
    PlayableNode node;
    node.version = 6;
    node.playable = &playable;
    struct Case
    {
        PlayableNode* node;
        uint32_t version;
        bool valid;
    };
    const Case cases[] = {{&node, 6, true}, {&node, 7, true}, {&node, 8, false}, {nullptr, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.valid ? 1 : 0, isValid(HPlayable{c.node, c.version})) << c.version;

    Ref<System::Object> type = typeOf(HPlayable{&node, 7});
    ASSERT_FALSE(type.IsNull());
    EXPECT_EQ(LogListener::StaticClass(), managed::Cast<System::Type>(type)->GetRuntimeClass());

    std::string message = "not raised";
    try
    {
        typeOf(HPlayable{&node, 8});
    }
    catch (managed::Catch<System::ArgumentException> e)
    {
        message = managed::ToUtf8(e->get_Message());
    }
    EXPECT_EQ(PlayableHandle::kInvalidMessage, message);
    std::string parameter = "not raised";
    try
    {
        typeOf(PlayableHandle::Null());
    }
    catch (managed::Catch<System::ArgumentNullException> e)
    {
        parameter = managed::ToUtf8(e->get_ParamName());
    }
    EXPECT_EQ(PlayableHandle::kNullMessage, parameter);
}
}
