// Application, the before-render dispatcher, the main thread's work queue and the scene
// values over fake internal calls: the mobile-platform rule, the log slots, the quit question,
// the work queue's frame boundary, scene equality, the scene loads' arguments and the events.

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include "Platform/ClassLibrary/Threading.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Application.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/Input.h"
#include "scriptapi/core/SceneManagement.h"

namespace ApplicationTestsDetail
{
constexpr const char* kImage = "ScriptApiApplication.Tests.dll";
using managed::Ref;
using namespace KelvoEngine;
using namespace KelvoEngine::SceneManagement;

struct Fakes
{
    int32_t platform = 8;
    int32_t deviceType = 1;
    std::vector<std::string> calls;
    std::map<int32_t, std::string> scenes; // handle -> name
    std::vector<int32_t> sceneList;
    Ref<AsyncOperation> loadResult;
};
Fakes& F()
{
    static Fakes s_Fakes;
    return s_Fakes;
}

int32_t GetPlatform() { return F().platform; }
int32_t GetDeviceType() { return F().deviceType; }
void Quit(int32_t code) { F().calls.push_back("quit " + std::to_string(code)); }
void SetLogCallbackDefined(int32_t defined) { F().calls.push_back("log callback " + std::to_string(defined)); }
int32_t IsValid(int32_t handle) { return F().scenes.count(handle) != 0 ? 1 : 0; }
Ref<System::String> GetName(int32_t handle)
{
    auto found = F().scenes.find(handle);
    return found != F().scenes.end() ? managed::Str(found->second.c_str()) : Ref<System::String>();
}
int32_t GetIsLoaded(int32_t handle) { return IsValid(handle); }
int32_t GetRootCount(int32_t handle) { return IsValid(handle) != 0 ? 3 : 0; }
int32_t GetIsPlaying() { return 1; }
void GetRootGameObjects(int32_t, System::Object*) { F().calls.push_back("roots"); }
int32_t GetSceneCount() { return static_cast<int32_t>(F().sceneList.size()); }
void GetSceneAt(int32_t index, Scene* scene)
{
    if (index < 0 || index >= GetSceneCount())
        managed::Raise<System::IndexOutOfRangeException>("out of range");
    scene->m_Handle = F().sceneList[static_cast<size_t>(index)];
}
Ref<AsyncOperation> LoadSceneAsync(System::String* name, int32_t buildIndex, LoadSceneParameters* parameters, int32_t mustComplete)
{
    F().calls.push_back("load " + managed::ToUtf8(Ref<System::String>(name)) + " " + std::to_string(buildIndex) + " " +
        std::to_string(static_cast<int32_t>(parameters->m_LoadSceneMode)) + " " + std::to_string(static_cast<int32_t>(parameters->m_LocalPhysicsMode)) +
        " " + std::to_string(mustComplete));
    if (F().loadResult != nullptr)
        F().sceneList.push_back(7);
    return F().loadResult;
}
void InternalDestroy(void*) {}

void RegisterFakes()
{
    managed::RegisterInternalCall("KelvoEngine.Application::get_platform", &GetPlatform);
    managed::RegisterInternalCall("KelvoEngine.Application::get_isPlaying", &GetIsPlaying);
    managed::RegisterInternalCall("KelvoEngine.SystemInfo::GetDeviceType", &GetDeviceType);
    managed::RegisterInternalCall("KelvoEngine.Application::Quit", &Quit);
    managed::RegisterInternalCall("KelvoEngine.Application::SetLogCallbackDefined", &SetLogCallbackDefined);
    managed::RegisterInternalCall("KelvoEngine.SceneManagement.Scene::IsValidInternal", &IsValid);
    managed::RegisterInternalCall("KelvoEngine.SceneManagement.Scene::GetNameInternal", &GetName);
    managed::RegisterInternalCall("KelvoEngine.SceneManagement.Scene::GetIsLoadedInternal", &GetIsLoaded);
    managed::RegisterInternalCall("KelvoEngine.SceneManagement.Scene::GetRootCountInternal", &GetRootCount);
    managed::RegisterInternalCall("KelvoEngine.SceneManagement.Scene::GetRootGameObjectsInternal", &GetRootGameObjects);
    managed::RegisterInternalCall("KelvoEngine.SceneManagement.SceneManager::get_sceneCount", &GetSceneCount);
    managed::RegisterInternalCall("KelvoEngine.SceneManagement.SceneManager::GetSceneAt_Injected", &GetSceneAt);
    managed::RegisterInternalCall("KelvoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal_Injected", &LoadSceneAsync);
    managed::RegisterInternalCall("KelvoEngine.AsyncOperation::InternalDestroy", &InternalDestroy);
}

// Every message and exception of the default logger, as text.
class RecordingSink : public System::Object, public ILogSink
{
    KELVO_CLASS(RecordingSink, System::Object)
public:
    void LogFormat(LogType, const Ref<EngineObject>&, const Ref<System::String>& format, const Ref<ObjectArray>& args) override
    {
        lines.push_back(System::String::Format(format, args)->ToUtf8());
    }
    void LogException(const Ref<System::Exception>& exception, const Ref<EngineObject>&) override
    {
        lines.push_back("exception " + exception->get_Message()->ToUtf8());
    }
    std::vector<std::string> lines;
};

class ApplicationTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFakes();
        F() = Fakes();
        m_PreviousSink = Debug::get_logger()->get_sink();
        Debug::get_logger()->set_sink(Ref<ILogSink>(sink));
        System::Threading::SynchronizationContext::SetSynchronizationContext(nullptr);
    }
    void TearDown() override
    {
        System::Threading::SynchronizationContext::SetSynchronizationContext(nullptr);
        Debug::get_logger()->set_sink(m_PreviousSink);
        F() = Fakes();
    }

    Ref<RecordingSink> sink = managed::New<RecordingSink>();
    std::vector<std::string> order;

private:
    Ref<ILogSink> m_PreviousSink;
};

// A handler stays subscribed for the scope.
template<class D>
class Subscription
{
public:
    using Add = void (*)(const Ref<D>&);
    Subscription(Add add, Add remove, Ref<D> handler) : m_Remove(remove), m_Handler(std::move(handler)) { add(m_Handler); }
    ~Subscription() { m_Remove(m_Handler); }

private:
    Add m_Remove;
    Ref<D> m_Handler;
};
}

KELVO_REFLECT_IN(ApplicationTestsDetail::RecordingSink, ApplicationTestsDetail::kImage)
{
    c.Interface<KelvoEngine::ILogSink>();
}

namespace
{
using namespace ApplicationTestsDetail;
using System::Threading::SendOrPostCallback;
using LogHandler = Application::LogCallback;

TEST_F(ApplicationTests, MobilePlatformFollowsThePlatformAndTheDeviceType)
{
    struct Case
    {
        int32_t platform;
        int32_t deviceType;
        bool mobile;
    };
    const Case cases[] = {{8, 1, true}, {8, 3, true}, {9, 1, false}, {10, 1, false}, {11, 3, true}, {18, 1, true}, {18, 3, false},
        {19, 1, true}, {20, 2, false}, {0, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.platform) + " / " + std::to_string(c.deviceType));
        F().platform = c.platform;
        F().deviceType = c.deviceType;
        EXPECT_EQ(c.mobile, Application::get_isMobilePlatform());
    }
    EXPECT_FALSE(Application::get_isEditor());
}

TEST_F(ApplicationTests, TheOnScreenKeyboardIsSupportedOnTheTouchPlatformsOnly)
{
    struct Case
    {
        int32_t platform;
        bool supported;
    };
    const Case cases[] = {{8, true}, {11, true}, {31, true}, {32, true}, {18, false}, {19, false}, {20, false}, {9, false}, {0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.platform);
        F().platform = c.platform;
        EXPECT_EQ(c.supported, KelvoEngine::TouchScreenKeyboard::get_isSupported());
    }
}

TEST_F(ApplicationTests, QuitWithoutACodeQuitsWithZero)
{
    Application::Quit();
    Application::Quit(5);
    EXPECT_EQ((std::vector<std::string>{"quit 0", "quit 5"}), F().calls);
}

TEST_F(ApplicationTests, EveryLogHandlerAddSwitchesTheListenerOnAndATwiceAddedHandlerRunsTwice)
{
    int32_t calls = 0;
    Ref<LogHandler> handler = managed::BindFunctor<LogHandler>([&calls](Ref<System::String> text, Ref<System::String>, LogType type) {
        EXPECT_EQ("message", managed::ToUtf8(text));
        EXPECT_EQ(LogType::Warning, type);
        ++calls;
    });
    Application::add_logMessageReceived(handler);
    Application::add_logMessageReceived(handler);
    EXPECT_EQ((std::vector<std::string>{"log callback 1", "log callback 1"}), F().calls);
    Application::CallLogCallback(managed::Str("message"), managed::Str("trace"), LogType::Warning, true);
    EXPECT_EQ(2, calls);
    // Removing never switches the listener off.
    Application::remove_logMessageReceived(handler);
    Application::remove_logMessageReceived(handler);
    EXPECT_EQ(2u, F().calls.size());
    Application::CallLogCallback(managed::Str("message"), managed::Str("trace"), LogType::Warning, true);
    EXPECT_EQ(2, calls);
}

TEST_F(ApplicationTests, AMessageFromAnotherThreadReachesOnlyTheThreadedSlot)
{
    std::vector<std::string> heard;
    Subscription<LogHandler> main(&Application::add_logMessageReceived, &Application::remove_logMessageReceived,
        managed::BindFunctor<LogHandler>([&heard](Ref<System::String>, Ref<System::String>, LogType) { heard.push_back("main"); }));
    Subscription<LogHandler> threaded(&Application::add_logMessageReceivedThreaded, &Application::remove_logMessageReceivedThreaded,
        managed::BindFunctor<LogHandler>([&heard](Ref<System::String>, Ref<System::String>, LogType) { heard.push_back("threaded"); }));
    Application::CallLogCallback(managed::Str("a"), managed::Str(""), LogType::Log, false);
    EXPECT_EQ((std::vector<std::string>{"threaded"}), heard);
    heard.clear();
    Application::CallLogCallback(managed::Str("b"), managed::Str(""), LogType::Log, true);
    EXPECT_EQ((std::vector<std::string>{"main", "threaded"}), heard);
}

TEST_F(ApplicationTests, TheQuitQuestionStopsAtTheFirstNoAndCountsAThrowingHandlerAsYes)
{
    EXPECT_TRUE(Application::Internal_ApplicationWantsToQuit());
    struct Case
    {
        const char* second; // "yes", "no" or "throws"
        bool answer;
        bool thirdAsked;
    };
    const Case cases[] = {{"yes", true, true}, {"no", false, false}, {"throws", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.second);
        order.clear();
        sink->lines.clear();
        const std::string second = c.second;
        using Veto = System::Func<bool>;
        Subscription<Veto> first(&Application::add_wantsToQuit, &Application::remove_wantsToQuit, managed::BindFunctor<Veto>([this] {
            order.push_back("first");
            return true;
        }));
        Subscription<Veto> middle(&Application::add_wantsToQuit, &Application::remove_wantsToQuit, managed::BindFunctor<Veto>([this, second] {
            order.push_back("second");
            if (second == "throws")
                managed::Raise<System::InvalidOperationException>("veto failed");
            return second == "yes";
        }));
        Subscription<Veto> third(&Application::add_wantsToQuit, &Application::remove_wantsToQuit, managed::BindFunctor<Veto>([this] {
            order.push_back("third");
            return true;
        }));
        EXPECT_EQ(c.answer, Application::Internal_ApplicationWantsToQuit());
        EXPECT_EQ(c.thirdAsked ? 3u : 2u, order.size());
        EXPECT_EQ(second == "throws" ? std::vector<std::string>{"exception veto failed"} : std::vector<std::string>{}, sink->lines);
    }
}

TEST_F(ApplicationTests, FocusQuittingAndLowMemoryReachTheirSlotsAndNothingRunsWithoutOne)
{
    Application::InvokeFocusChanged(true);
    Application::Internal_ApplicationQuit();
    Application::CallLowMemory();
    std::vector<std::string> heard;
    Subscription<System::Action<bool>> focus(&Application::add_focusChanged, &Application::remove_focusChanged,
        managed::BindFunctor<System::Action<bool>>([&heard](bool value) { heard.push_back(value ? "focus" : "no focus"); }));
    Subscription<System::Action<>> quitting(&Application::add_quitting, &Application::remove_quitting,
        managed::BindFunctor<System::Action<>>([&heard] { heard.push_back("quitting"); }));
    Subscription<Application::LowMemoryCallback> low(&Application::add_lowMemory, &Application::remove_lowMemory,
        managed::BindFunctor<Application::LowMemoryCallback>([&heard] { heard.push_back("low memory"); }));
    Application::InvokeFocusChanged(false);
    Application::Internal_ApplicationQuit();
    Application::CallLowMemory();
    EXPECT_EQ((std::vector<std::string>{"no focus", "quitting", "low memory"}), heard);
}

TEST_F(ApplicationTests, BeforeRenderRunsTheBlocksInOrderAndStopsAtAThrowingCallback)
{
    using Callback = Events::KelvoAction<>;
    Ref<Callback> late = managed::BindFunctor<Callback>([this] { order.push_back("late"); });
    Ref<Callback> early = managed::BindFunctor<Callback>([this] { order.push_back("early"); });
    Ref<Callback> middle = managed::BindFunctor<Callback>([this] { order.push_back("middle"); });
    BeforeRenderHelper::RegisterCallback(10, late);
    BeforeRenderHelper::RegisterCallback(-5, early);
    BeforeRenderHelper::RegisterCallback(0, middle);
    Application::InvokeOnBeforeRender();
    EXPECT_EQ((std::vector<std::string>{"early", "middle", "late"}), order);

    Ref<Callback> throwing = managed::BindFunctor<Callback>([] { managed::Raise<System::InvalidOperationException>("render failed"); });
    BeforeRenderHelper::RegisterCallback(0, throwing);
    order.clear();
    EXPECT_THROW(Application::InvokeOnBeforeRender(), managed::Catch<System::InvalidOperationException>);
    EXPECT_EQ((std::vector<std::string>{"early", "middle"}), order);
    for (const Ref<Callback>& callback : {late, early, middle, throwing})
        BeforeRenderHelper::UnregisterCallback(callback);
    order.clear();
    Application::InvokeOnBeforeRender();
    EXPECT_TRUE(order.empty());
}

TEST_F(ApplicationTests, TheWorkQueueRunsOnlyUnderItsOwnContextInOrderAndKeepsLaterWorkForTheNextFrame)
{
    KelvoSynchronizationContext::InitializeSynchronizationContext();
    Ref<System::Threading::SynchronizationContext> installed = System::Threading::SynchronizationContext::get_Current();
    ASSERT_NE(nullptr, managed::As<KelvoSynchronizationContext>(installed));
    // A second initialisation keeps the installed context.
    KelvoSynchronizationContext::InitializeSynchronizationContext();
    EXPECT_TRUE(managed::ReferenceEquals(installed, System::Threading::SynchronizationContext::get_Current()));

    const auto item = [this](const char* name) {
        return managed::BindFunctor<SendOrPostCallback>([this, name](Ref<System::Object> state) {
            order.push_back(std::string(name) + (state.IsNull() ? "" : ":" + managed::ToUtf8(managed::Cast<System::String>(state))));
        });
    };
    installed->Post(item("a"), managed::Str("state"));
    installed->Post(managed::BindFunctor<SendOrPostCallback>([](Ref<System::Object>) { managed::Raise<System::InvalidOperationException>("item failed"); }),
        nullptr);
    installed->Post(managed::BindFunctor<SendOrPostCallback>([this, installed, item](Ref<System::Object>) {
        order.push_back("b");
        installed->Post(item("next frame"), nullptr);
    }),
        nullptr);

    // Under a context of another class nothing runs.
    System::Threading::SynchronizationContext::SetSynchronizationContext(managed::New<System::Threading::SynchronizationContext>());
    KelvoSynchronizationContext::ExecuteTasks();
    EXPECT_TRUE(order.empty());

    System::Threading::SynchronizationContext::SetSynchronizationContext(installed);
    KelvoSynchronizationContext::ExecuteTasks();
    EXPECT_EQ((std::vector<std::string>{"a:state", "b"}), order);
    EXPECT_EQ((std::vector<std::string>{"exception item failed"}), sink->lines);
    order.clear();
    KelvoSynchronizationContext::ExecuteTasks();
    EXPECT_EQ((std::vector<std::string>{"next frame"}), order);
    EXPECT_FALSE(managed::Cast<KelvoSynchronizationContext>(installed)->HasPendingTasks());

    // On the main thread Send runs at once.
    order.clear();
    installed->Send(item("sent"), nullptr);
    EXPECT_EQ((std::vector<std::string>{"sent"}), order);
}

TEST_F(ApplicationTests, ManagedThreadIdsAreStablePerThreadAndDistinctAcrossThreads)
{
    const int32_t main = System::Threading::Thread::GetCurrentManagedThreadId();
    EXPECT_GT(main, 0);
    EXPECT_EQ(main, System::Threading::Thread::get_CurrentThread()->get_ManagedThreadId());
    int32_t other = 0;
    std::thread([&other] { other = System::Threading::Thread::GetCurrentManagedThreadId(); }).join();
    EXPECT_GT(other, 0);
    EXPECT_NE(main, other);
}

// ---- scenes

TEST_F(ApplicationTests, TheDefaultSceneIsInvalidNamelessNotLoadedAndEmpty)
{
    Scene scene;
    EXPECT_EQ(0, scene.get_handle());
    EXPECT_FALSE(scene.IsValid());
    EXPECT_TRUE(scene.get_name().IsNull());
    EXPECT_FALSE(scene.get_isLoaded());
    EXPECT_EQ(0, scene.get_rootCount());
}

TEST_F(ApplicationTests, ScenesWithOneHandleAreEqualAndABoxedIntegerIsNot)
{
    Scene a;
    a.m_Handle = 4;
    Scene b;
    b.m_Handle = 4;
    Scene c;
    c.m_Handle = 5;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.Equals(managed::Box(b)));
    EXPECT_FALSE(a.Equals(managed::Box(c)));
    EXPECT_FALSE(a.Equals(managed::Box(int32_t{4})));
    EXPECT_FALSE(a.Equals(nullptr));
    EXPECT_EQ(4, a.GetHashCode());
    EXPECT_TRUE(managed::Box(a)->Equals(managed::Box(b)));
}

TEST_F(ApplicationTests, RootsOfAnInvalidSceneClearTheListThenRaise)
{
    using GameObjects = System::Collections::Generic::List<Ref<GameObject>>;
    Ref<GameObjects> list = managed::New<GameObjects>(1);
    list->Add(nullptr);
    Scene invalid;
    invalid.m_Handle = 9;
    EXPECT_THROW(invalid.GetRootGameObjects(list), managed::Catch<System::ArgumentException>);
    EXPECT_EQ(0, list->get_Count());
    EXPECT_THROW(invalid.GetRootGameObjects(Ref<GameObjects>()), managed::Catch<System::NullReferenceException>);

    F().scenes[9] = "Field";
    invalid.GetRootGameObjects(list);
    EXPECT_EQ(3, list->get_Capacity());
    EXPECT_EQ((std::vector<std::string>{"roots"}), F().calls);
}

TEST_F(ApplicationTests, LoadsPassTheirArgumentsAndARefusedLoadAnswersTheInvalidScene)
{
    F().sceneList = {3};
    EXPECT_TRUE(SceneManager::LoadSceneAsync(managed::Str("Field")).IsNull());
    SceneManager::LoadSceneAsync(managed::Str("Field"), LoadSceneMode::Additive);
    Scene refused = SceneManager::LoadScene(managed::Str("Missing"));
    EXPECT_EQ(0, refused.get_handle());
    F().loadResult = managed::New<AsyncOperation>();
    Scene loaded = SceneManager::LoadScene(managed::Str("Field"), LoadSceneMode::Additive);
    EXPECT_EQ(7, loaded.get_handle());
    EXPECT_EQ((std::vector<std::string>{"load Field -1 0 0 0", "load Field -1 1 0 0", "load Missing -1 0 0 1", "load Field -1 1 0 1"}),
        F().calls);
}

TEST_F(ApplicationTests, SceneEventsRunOnlyWithSubscribersAndPassTheirArguments)
{
    Scene first;
    first.m_Handle = 2;
    Scene second;
    second.m_Handle = 6;
    SceneManager::Internal_SceneLoaded(first, LoadSceneMode::Additive);
    SceneManager::Internal_SceneUnloaded(first);
    SceneManager::Internal_ActiveSceneChanged(first, second);
    std::vector<std::string> heard;
    Subscription<SceneManager::SceneLoadedHandler> loaded(&SceneManager::add_sceneLoaded, &SceneManager::remove_sceneLoaded,
        managed::BindFunctor<SceneManager::SceneLoadedHandler>([&heard](Scene scene, LoadSceneMode mode) {
            heard.push_back("loaded " + std::to_string(scene.m_Handle) + " " + std::to_string(static_cast<int32_t>(mode)));
        }));
    Subscription<SceneManager::SceneUnloadedHandler> unloaded(&SceneManager::add_sceneUnloaded, &SceneManager::remove_sceneUnloaded,
        managed::BindFunctor<SceneManager::SceneUnloadedHandler>([&heard](Scene scene) { heard.push_back("unloaded " + std::to_string(scene.m_Handle)); }));
    Subscription<SceneManager::ActiveSceneChangedHandler> changed(&SceneManager::add_activeSceneChanged, &SceneManager::remove_activeSceneChanged,
        managed::BindFunctor<SceneManager::ActiveSceneChangedHandler>([&heard](Scene previous, Scene next) {
            heard.push_back("active " + std::to_string(previous.m_Handle) + " " + std::to_string(next.m_Handle));
        }));
    SceneManager::Internal_SceneLoaded(first, LoadSceneMode::Additive);
    SceneManager::Internal_SceneUnloaded(first);
    SceneManager::Internal_ActiveSceneChanged(first, second);
    EXPECT_EQ((std::vector<std::string>{"loaded 2 1", "unloaded 2", "active 2 6"}), heard);
}
}
