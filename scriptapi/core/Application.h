#pragma once
// KelvoEngine.Application: what script code asks about the running player (platform, folders,
// playing) and its quit request, plus the landing points of the engine's notifications (log
// messages, low memory, focus, the quit question, quitting, before render). Next to it the
// two services the engine drives from its frame loop: the before-render dispatcher and
// KelvoSynchronizationContext, the main thread's work queue.
//
// Every notification slot is a multicast delegate, invoked oldest handler first. A handler's
// exception leaves the entry to the engine, which logs it; only the quit question and the
// queued work items catch and log exceptions themselves.

#include <cstdint>
#include "Platform/ClassLibrary/Delegates.h"
#include "Platform/ClassLibrary/List.h"
#include "Platform/ClassLibrary/Threading.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/EventCalls.h"

namespace KelvoEngine
{
class Application : public System::Object
{
    KELVO_CLASS(Application, System::Object)
public:
    class LowMemoryCallback : public managed::Delegate<void()>
    {
        KELVO_CLASS(LowMemoryCallback, managed::Delegate<void()>)
    };
    class LogCallback : public managed::Delegate<void(managed::Ref<System::String>, managed::Ref<System::String>, LogType)>
    {
        KELVO_CLASS(LogCallback, managed::Delegate<void(managed::Ref<System::String>, managed::Ref<System::String>, LogType)>)
    };

    // ---- the player
    static void Quit(int32_t exitCode);
    static void Quit() { Quit(0); }
    static void CancelQuit();
    static bool get_isPlaying();
    static bool get_isEditor() { return false; }
    // 8 on this player.
    static int32_t get_platform();
    // Platforms 18 to 20: the device type is handheld; otherwise platforms 8 and 11.
    static bool get_isMobilePlatform();
    static managed::Ref<System::String> get_dataPath();
    static managed::Ref<System::String> get_streamingAssetsPath();
    static managed::Ref<System::String> get_persistentDataPath();
    static void set_targetFrameRate(int32_t value);
    static int32_t get_systemLanguage();
    // 0 not reachable, 1 carrier data network, 2 local area network.
    static int32_t get_internetReachability();
    // The active scene's name; loading a scene by name in place of the open ones.
    static managed::Ref<System::String> get_activeSceneName();
    static void LoadSceneByName(const managed::Ref<System::String>& name);

    // ---- notifications scripts subscribe to
    // Every add switches the engine's log listener on (again); remove never switches it off.
    static void add_logMessageReceived(const managed::Ref<LogCallback>& value);
    static void remove_logMessageReceived(const managed::Ref<LogCallback>& value);
    // Messages of every thread, main thread included.
    static void add_logMessageReceivedThreaded(const managed::Ref<LogCallback>& value);
    static void remove_logMessageReceivedThreaded(const managed::Ref<LogCallback>& value);
    static void add_lowMemory(const managed::Ref<LowMemoryCallback>& value);
    static void remove_lowMemory(const managed::Ref<LowMemoryCallback>& value);
    static void add_focusChanged(const managed::Ref<System::Action<bool>>& value);
    static void remove_focusChanged(const managed::Ref<System::Action<bool>>& value);
    // A handler answering false keeps the player running.
    static void add_wantsToQuit(const managed::Ref<System::Func<bool>>& value);
    static void remove_wantsToQuit(const managed::Ref<System::Func<bool>>& value);
    static void add_quitting(const managed::Ref<System::Action<>>& value);
    static void remove_quitting(const managed::Ref<System::Action<>>& value);
    // Runs before each frame renders, lower orders first.
    static void add_onBeforeRender(const managed::Ref<Events::KelvoAction<>>& value);
    static void remove_onBeforeRender(const managed::Ref<Events::KelvoAction<>>& value);

    // ---- entries the engine calls by name
    static void CallLowMemory();
    // The main-thread slot only for messages raised on the main thread, then the threaded slot.
    static void CallLogCallback(managed::Ref<System::String> condition, managed::Ref<System::String> stackTrace, LogType type,
        bool invokedOnMainThread);
    // True unless a handler answers false (the walk ends there); a throwing handler is logged
    // and counts as yes.
    static bool Internal_ApplicationWantsToQuit();
    static void Internal_ApplicationQuit();
    static void InvokeFocusChanged(bool focus);
    static void InvokeOnBeforeRender();

private:
    static void SetLogCallbackDefined(bool defined);
};

// The before-render dispatcher: ordered blocks, each an order value and an optional callback.
// The block list is its own lock, held for the whole walk.
class BeforeRenderHelper : public System::Object
{
    KELVO_CLASS(BeforeRenderHelper, System::Object)
public:
    struct OrderBlock
    {
        KELVO_STRUCT(OrderBlock)

        int32_t order = 0;
        managed::Ref<Events::KelvoAction<>> callback;
    };

    // Joins the callback into the block of its order (a new block after the lower orders).
    static void RegisterCallback(int32_t order, const managed::Ref<Events::KelvoAction<>>& callback);
    // Takes the callback out of whichever block holds it; an emptied block stays.
    static void UnregisterCallback(const managed::Ref<Events::KelvoAction<>>& callback);
    // Index 0 up to the count, re-read on every step; a throwing callback ends the walk.
    static void Invoke();
};

// The main thread's work queue behind the class library's synchronization context. Work
// posted from any thread waits in the pending list (under its lock) until the main thread's
// once-per-frame ExecuteTasks moves it to the current frame's list and runs it there.
class KelvoSynchronizationContext : public System::Threading::SynchronizationContext
{
    KELVO_CLASS(KelvoSynchronizationContext, System::Threading::SynchronizationContext)
public:
    struct WorkRequest
    {
        KELVO_STRUCT(WorkRequest)

        managed::Ref<System::Threading::SendOrPostCallback> m_DelagateCallback;
        managed::Ref<System::Object> m_DelagateState;
        managed::Ref<System::Threading::ManualResetEvent> m_WaitHandle; // set for a waiting sender

        // The callback with its state; an exception is logged. The wait handle is signalled
        // either way.
        void Invoke();
    };

    static constexpr int32_t kAwqInitialCapacity = 20;

    // The two lists at capacity 20, the main thread's managed id.
    static managed::Ref<KelvoSynchronizationContext> Create(int32_t mainThreadID);

    // On the main thread the callback runs at once; from another thread the caller waits
    // until the main thread has run it.
    void Send(const managed::Ref<System::Threading::SendOrPostCallback>& d, const managed::Ref<System::Object>& state) override;
    // Queued for the next ExecuteTasks.
    void Post(const managed::Ref<System::Threading::SendOrPostCallback>& d, const managed::Ref<System::Object>& state) override;
    managed::Ref<System::Threading::SynchronizationContext> CreateCopy() override;

    // The queued items, in order; items queued meanwhile wait for the next call.
    void Exec();
    bool HasPendingTasks();

    // ---- entries the engine calls by name
    // Installs a new context as the current thread's when it has none.
    static void InitializeSynchronizationContext();
    // Runs the queue only when the current context is exactly this class.
    static void ExecuteTasks();

    managed::Ref<System::Collections::Generic::List<WorkRequest>> m_AsyncWorkQueue;
    managed::Ref<System::Collections::Generic::List<WorkRequest>> m_CurrentFrameWork;
    int32_t m_MainThreadID = 0;
};
}
