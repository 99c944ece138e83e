#include "scriptapi/core/YieldInstruction.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Time.h"

namespace KelvoEngine
{
void Coroutine::Finalize()
{
    void* record = m_Ptr;
    m_Ptr = nullptr;
    KELVO_ICALL(void(void*), "KelvoEngine.Coroutine::ReleaseCoroutine(System.IntPtr)")(record);
}

bool AsyncOperation::get_isDone()
{
    return KELVO_ICALL(int32_t(AsyncOperation*), "KelvoEngine.AsyncOperation::get_isDone()")(this) != 0;
}

float AsyncOperation::get_progress()
{
    return KELVO_ICALL(float(AsyncOperation*), "KelvoEngine.AsyncOperation::get_progress()")(this);
}

void AsyncOperation::InternalDestroy(void* pointer)
{
    KELVO_ICALL(void(void*), "KelvoEngine.AsyncOperation::InternalDestroy(System.IntPtr)")(pointer);
}

void AsyncOperation::InvokeCompletionEvent()
{
    managed::Ref<System::Action<managed::Ref<AsyncOperation>>> callback = std::move(m_completeCallback);
    if (callback != nullptr)
        callback->Invoke(managed::Ref<AsyncOperation>(this));
}

managed::Ref<WaitForSeconds> WaitForSeconds::Create(float time)
{
    managed::Ref<WaitForSeconds> wait = managed::New<WaitForSeconds>();
    wait->seconds = time;
    return wait;
}

managed::Ref<WaitForRealSeconds> WaitForRealSeconds::Create(float time)
{
    managed::Ref<WaitForRealSeconds> wait = managed::New<WaitForRealSeconds>();
    wait->deadline = -1.0f;
    wait->duration = time;
    return wait;
}

bool WaitForRealSeconds::get_stillWaiting()
{
    // Ordered comparisons throughout: a NaN deadline neither starts a wait nor keeps one.
    if (deadline < 0.0f)
        deadline = Time::get_realtimeSinceStartup() + duration;
    const float now = Time::get_realtimeSinceStartup();
    const bool waiting = now < deadline;
    if (!waiting)
        deadline = -1.0f;
    return waiting;
}

void AsyncOperation::Finalize()
{
    void* operation = m_Ptr;
    m_Ptr = nullptr;
    InternalDestroy(operation);
}
}

KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::Coroutine, m_Ptr, 16);
KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::AsyncOperation, m_Ptr, 16);
KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::WaitForSeconds, seconds, 16);

KELVO_REFLECT(KelvoEngine::YieldInstruction) {}
KELVO_REFLECT(KelvoEngine::Coroutine) {}
KELVO_REFLECT(KelvoEngine::AsyncOperation)
{
    KELVO_FIELD(m_completeCallback);
    KELVO_METHOD(InvokeCompletionEvent).Private();
}
KELVO_REFLECT(KelvoEngine::WaitForSeconds)
{
    KELVO_FIELD(seconds);
}
KELVO_REFLECT(KelvoEngine::WaitForEndOfFrame) {}
KELVO_REFLECT(KelvoEngine::WaitForFixedUpdate) {}
KELVO_REFLECT(KelvoEngine::PollingYieldInstruction)
{
    c.Interface<System::Collections::IEnumerator>();
}
KELVO_REFLECT(KelvoEngine::WaitForRealSeconds)
{
    KELVO_FIELD(duration);
    KELVO_FIELD(deadline);
}
