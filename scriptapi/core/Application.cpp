#include "scriptapi/core/Application.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/SceneManagement.h"
#include "scriptapi/core/Screen.h"

namespace KelvoEngine
{
namespace ApplicationFile
{
struct Statics
{
    managed::Ref<Application::LowMemoryCallback> lowMemory;
    managed::Ref<Application::LogCallback> logCallback;
    managed::Ref<Application::LogCallback> logCallbackThreaded;
    managed::Ref<System::Action<bool>> focusChanged;
    managed::Ref<System::Func<bool>> wantsToQuit;
    managed::Ref<System::Action<>> quitting;
};
managed::Static<Statics> s_Application;

struct BeforeRenderStatics
{
    BeforeRenderStatics() { blocks = managed::New<System::Collections::Generic::List<BeforeRenderHelper::OrderBlock>>(); }
    managed::Ref<System::Collections::Generic::List<BeforeRenderHelper::OrderBlock>> blocks;
};
managed::Static<BeforeRenderStatics> s_BeforeRender;
}

void Application::Quit(int32_t exitCode)
{
    KELVO_ICALL(void(int32_t), "KelvoEngine.Application::Quit(System.Int32)")(exitCode);
}

void Application::CancelQuit()
{
    KELVO_ICALL(void(), "KelvoEngine.Application::CancelQuit()")();
}

bool Application::get_isPlaying()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Application::get_isPlaying()")() != 0;
}

int32_t Application::get_platform()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Application::get_platform()")();
}

bool Application::get_isMobilePlatform()
{
    const int32_t platform = get_platform();
    if (platform >= 18 && platform <= 20)
        return SystemInfo::get_deviceType() == 1;
    return platform == 8 || platform == 11;
}

managed::Ref<System::String> Application::get_dataPath()
{
    return KELVO_ICALL(managed::Ref<System::String>(), "KelvoEngine.Application::get_dataPath()")();
}

managed::Ref<System::String> Application::get_streamingAssetsPath()
{
    return KELVO_ICALL(managed::Ref<System::String>(), "KelvoEngine.Application::get_streamingAssetsPath()")();
}

managed::Ref<System::String> Application::get_persistentDataPath()
{
    return KELVO_ICALL(managed::Ref<System::String>(), "KelvoEngine.Application::get_persistentDataPath()")();
}

void Application::set_targetFrameRate(int32_t value)
{
    KELVO_ICALL(void(int32_t), "KelvoEngine.Application::set_targetFrameRate(System.Int32)")(value);
}

int32_t Application::get_systemLanguage()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Application::get_systemLanguage()")();
}

int32_t Application::get_internetReachability()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Application::get_internetReachability()")();
}

managed::Ref<System::String> Application::get_activeSceneName()
{
    return SceneManagement::SceneManager::GetActiveScene().get_name();
}

void Application::LoadSceneByName(const managed::Ref<System::String>& name)
{
    SceneManagement::SceneManager::LoadScene(name, SceneManagement::LoadSceneMode::Single);
}

void Application::SetLogCallbackDefined(bool defined)
{
    KELVO_ICALL(void(int32_t), "KelvoEngine.Application::SetLogCallbackDefined(System.Boolean)")(defined ? 1 : 0);
}

void Application::add_logMessageReceived(const managed::Ref<LogCallback>& value)
{
    managed::AddHandler(ApplicationFile::s_Application->logCallback, value);
    SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceived(const managed::Ref<LogCallback>& value)
{
    managed::RemoveHandler(ApplicationFile::s_Application->logCallback, value);
}

void Application::add_logMessageReceivedThreaded(const managed::Ref<LogCallback>& value)
{
    managed::AddHandler(ApplicationFile::s_Application->logCallbackThreaded, value);
    SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceivedThreaded(const managed::Ref<LogCallback>& value)
{
    managed::RemoveHandler(ApplicationFile::s_Application->logCallbackThreaded, value);
}

void Application::add_lowMemory(const managed::Ref<LowMemoryCallback>& value)
{
    managed::AddHandler(ApplicationFile::s_Application->lowMemory, value);
}

void Application::remove_lowMemory(const managed::Ref<LowMemoryCallback>& value)
{
    managed::RemoveHandler(ApplicationFile::s_Application->lowMemory, value);
}

void Application::add_focusChanged(const managed::Ref<System::Action<bool>>& value)
{
    managed::AddHandler(ApplicationFile::s_Application->focusChanged, value);
}

void Application::remove_focusChanged(const managed::Ref<System::Action<bool>>& value)
{
    managed::RemoveHandler(ApplicationFile::s_Application->focusChanged, value);
}

void Application::add_wantsToQuit(const managed::Ref<System::Func<bool>>& value)
{
    managed::AddHandler(ApplicationFile::s_Application->wantsToQuit, value);
}

void Application::remove_wantsToQuit(const managed::Ref<System::Func<bool>>& value)
{
    managed::RemoveHandler(ApplicationFile::s_Application->wantsToQuit, value);
}

void Application::add_quitting(const managed::Ref<System::Action<>>& value)
{
    managed::AddHandler(ApplicationFile::s_Application->quitting, value);
}

void Application::remove_quitting(const managed::Ref<System::Action<>>& value)
{
    managed::RemoveHandler(ApplicationFile::s_Application->quitting, value);
}

void Application::add_onBeforeRender(const managed::Ref<Events::KelvoAction<>>& value)
{
    BeforeRenderHelper::RegisterCallback(0, value);
}

void Application::remove_onBeforeRender(const managed::Ref<Events::KelvoAction<>>& value)
{
    BeforeRenderHelper::UnregisterCallback(value);
}

void Application::CallLowMemory()
{
    managed::Ref<LowMemoryCallback> handler = ApplicationFile::s_Application->lowMemory;
    if (handler != nullptr)
        handler->Invoke();
}

void Application::CallLogCallback(managed::Ref<System::String> condition, managed::Ref<System::String> stackTrace, LogType type,
    bool invokedOnMainThread)
{
    if (invokedOnMainThread)
    {
        managed::Ref<LogCallback> handler = ApplicationFile::s_Application->logCallback;
        if (handler != nullptr)
            handler->Invoke(condition, stackTrace, type);
    }
    managed::Ref<LogCallback> threaded = ApplicationFile::s_Application->logCallbackThreaded;
    if (threaded != nullptr)
        threaded->Invoke(condition, stackTrace, type);
}

bool Application::Internal_ApplicationWantsToQuit()
{
    managed::Ref<System::Func<bool>> handlers = ApplicationFile::s_Application->wantsToQuit;
    if (handlers == nullptr)
        return true;
    const int32_t count = handlers->GetInvocationCount();
    for (int32_t i = 0; i < count; ++i)
    {
        managed::Ref<System::Func<bool>> handler = managed::Cast<System::Func<bool>>(handlers->GetInvocationEntry(i));
        try
        {
            if (!handler->Invoke())
                return false;
        }
        catch (managed::Catch<System::Exception> e)
        {
            Debug::LogException(e.Get());
        }
    }
    return true;
}

void Application::Internal_ApplicationQuit()
{
    managed::Ref<System::Action<>> handler = ApplicationFile::s_Application->quitting;
    if (handler != nullptr)
        handler->Invoke();
}

void Application::InvokeFocusChanged(bool focus)
{
    managed::Ref<System::Action<bool>> handler = ApplicationFile::s_Application->focusChanged;
    if (handler != nullptr)
        handler->Invoke(focus);
}

void Application::InvokeOnBeforeRender()
{
    BeforeRenderHelper::Invoke();
}

// ---------------------------------------------------------------------------------------

void BeforeRenderHelper::RegisterCallback(int32_t order, const managed::Ref<Events::KelvoAction<>>& callback)
{
    managed::Ref<System::Collections::Generic::List<OrderBlock>> blocks = ApplicationFile::s_BeforeRender->blocks;
    managed::LockScope lock(blocks);
    int32_t index = 0;
    const int32_t count = blocks->get_Count();
    while (index < count && blocks->get_Item(index).order < order)
        ++index;
    if (index < count && blocks->get_Item(index).order == order)
    {
        OrderBlock block = blocks->get_Item(index);
        managed::AddHandler(block.callback, callback);
        blocks->set_Item(index, block);
        return;
    }
    OrderBlock block;
    block.order = order;
    block.callback = callback;
    blocks->Insert(index, block);
}

void BeforeRenderHelper::UnregisterCallback(const managed::Ref<Events::KelvoAction<>>& callback)
{
    managed::Ref<System::Collections::Generic::List<OrderBlock>> blocks = ApplicationFile::s_BeforeRender->blocks;
    managed::LockScope lock(blocks);
    for (int32_t i = 0; i < blocks->get_Count(); ++i)
    {
        OrderBlock block = blocks->get_Item(i);
        managed::Ref<Events::KelvoAction<>> before = block.callback;
        managed::RemoveHandler(block.callback, callback);
        if (block.callback != before)
        {
            blocks->set_Item(i, block);
            return;
        }
    }
}

void BeforeRenderHelper::Invoke()
{
    managed::Ref<System::Collections::Generic::List<OrderBlock>> blocks = ApplicationFile::s_BeforeRender->blocks;
    managed::LockScope lock(blocks);
    for (int32_t i = 0; i < blocks->get_Count(); ++i)
    {
        managed::Ref<Events::KelvoAction<>> callback = blocks->get_Item(i).callback;
        if (callback != nullptr)
            callback->Invoke();
    }
}

// ---------------------------------------------------------------------------------------

void KelvoSynchronizationContext::WorkRequest::Invoke()
{
    try
    {
        m_DelagateCallback->Invoke(m_DelagateState);
    }
    catch (managed::Catch<System::Exception> e)
    {
        Debug::LogException(e.Get());
    }
    if (m_WaitHandle != nullptr)
        m_WaitHandle->Set();
}

managed::Ref<KelvoSynchronizationContext> KelvoSynchronizationContext::Create(int32_t mainThreadID)
{
    managed::Ref<KelvoSynchronizationContext> context = managed::New<KelvoSynchronizationContext>();
    context->m_AsyncWorkQueue = managed::New<System::Collections::Generic::List<WorkRequest>>(kAwqInitialCapacity);
    context->m_CurrentFrameWork = managed::New<System::Collections::Generic::List<WorkRequest>>(kAwqInitialCapacity);
    context->m_MainThreadID = mainThreadID;
    return context;
}

void KelvoSynchronizationContext::Send(const managed::Ref<System::Threading::SendOrPostCallback>& d, const managed::Ref<System::Object>& state)
{
    if (System::Threading::Thread::GetCurrentManagedThreadId() == m_MainThreadID)
    {
        d->Invoke(state);
        return;
    }
    managed::Ref<System::Threading::ManualResetEvent> waitHandle = System::Threading::ManualResetEvent::Create(false);
    {
        managed::LockScope lock(m_AsyncWorkQueue);
        WorkRequest request;
        request.m_DelagateCallback = d;
        request.m_DelagateState = state;
        request.m_WaitHandle = waitHandle;
        m_AsyncWorkQueue->Add(request);
    }
    waitHandle->WaitOne();
}

void KelvoSynchronizationContext::Post(const managed::Ref<System::Threading::SendOrPostCallback>& d, const managed::Ref<System::Object>& state)
{
    managed::LockScope lock(m_AsyncWorkQueue);
    WorkRequest request;
    request.m_DelagateCallback = d;
    request.m_DelagateState = state;
    m_AsyncWorkQueue->Add(request);
}

managed::Ref<System::Threading::SynchronizationContext> KelvoSynchronizationContext::CreateCopy()
{
    // A copy shares this context's queue, so work posted to it still runs on the main thread.
    managed::Ref<KelvoSynchronizationContext> copy = Create(m_MainThreadID);
    copy->m_AsyncWorkQueue = m_AsyncWorkQueue;
    return copy;
}

void KelvoSynchronizationContext::Exec()
{
    {
        managed::LockScope lock(m_AsyncWorkQueue);
        m_CurrentFrameWork->AddRange(m_AsyncWorkQueue);
        m_AsyncWorkQueue->Clear();
    }
    const int32_t count = m_CurrentFrameWork->get_Count();
    for (int32_t i = 0; i < count; ++i)
    {
        WorkRequest request = m_CurrentFrameWork->get_Item(i);
        request.Invoke();
    }
    m_CurrentFrameWork->Clear();
}

bool KelvoSynchronizationContext::HasPendingTasks()
{
    managed::LockScope lock(m_AsyncWorkQueue);
    return m_AsyncWorkQueue->get_Count() != 0 || m_CurrentFrameWork->get_Count() != 0;
}

void KelvoSynchronizationContext::InitializeSynchronizationContext()
{
    if (System::Threading::SynchronizationContext::get_Current() == nullptr)
        System::Threading::SynchronizationContext::SetSynchronizationContext(
            Create(System::Threading::Thread::GetCurrentManagedThreadId()));
}

void KelvoSynchronizationContext::ExecuteTasks()
{
    managed::Ref<System::Threading::SynchronizationContext> current = System::Threading::SynchronizationContext::get_Current();
    if (current == nullptr || current->GetClass() != StaticClass())
        return;
    static_cast<KelvoSynchronizationContext*>(current.Get())->Exec();
}
}

KELVO_REFLECT(KelvoEngine::Application)
{
    KELVO_METHOD(CallLowMemory).Private();
    KELVO_METHOD(CallLogCallback).Private();
    KELVO_METHOD(Internal_ApplicationWantsToQuit).Private();
    KELVO_METHOD(Internal_ApplicationQuit).Private();
    KELVO_METHOD(InvokeFocusChanged).Private();
    KELVO_METHOD(InvokeOnBeforeRender).Private();
}
KELVO_REFLECT_NESTED(KelvoEngine::Application, LowMemoryCallback) {}
KELVO_REFLECT_NESTED(KelvoEngine::Application, LogCallback) {}
KELVO_REFLECT(KelvoEngine::BeforeRenderHelper) {}
KELVO_REFLECT_NESTED(KelvoEngine::BeforeRenderHelper, OrderBlock)
{
    KELVO_FIELD(order);
    KELVO_FIELD(callback);
}
KELVO_REFLECT(KelvoEngine::KelvoSynchronizationContext)
{
    KELVO_FIELD(m_AsyncWorkQueue);
    KELVO_FIELD(m_CurrentFrameWork);
    KELVO_FIELD(m_MainThreadID);
    KELVO_METHOD(InitializeSynchronizationContext).Private();
    KELVO_METHOD(ExecuteTasks).Private();
}
KELVO_REFLECT_NESTED(KelvoEngine::KelvoSynchronizationContext, WorkRequest)
{
    KELVO_FIELD(m_DelagateCallback);
    KELVO_FIELD(m_DelagateState);
    KELVO_FIELD(m_WaitHandle);
}
