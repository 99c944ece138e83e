#include "scriptapi/core/YieldInstruction.h"

#include "Platform/ScriptRuntime/Reflection.h"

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

void AsyncOperation::Finalize()
{
    void* operation = m_Ptr;
    m_Ptr = nullptr;
    InternalDestroy(operation);
}
}

KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::Coroutine, m_Ptr, 16);
KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::AsyncOperation, m_Ptr, 16);

KELVO_REFLECT(KelvoEngine::YieldInstruction) {}
KELVO_REFLECT(KelvoEngine::Coroutine) {}
KELVO_REFLECT(KelvoEngine::AsyncOperation)
{
    KELVO_FIELD(m_completeCallback);
    KELVO_METHOD(InvokeCompletionEvent).Private();
}
