#include "Platform/ScriptRuntime/Coroutine.h"

#include "Platform/ScriptRuntime/Collector.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Runtime.h"

namespace managed
{
Ref<System::Collections::IEnumerator> CoroutinePromise::get_return_object()
{
    Ref<CoroutineEnumerator> enumerator = New<CoroutineEnumerator>();
    enumerator->m_Handle = std::coroutine_handle<CoroutinePromise>::from_promise(*this);
    return enumerator;
}

CoroutineEnumerator::~CoroutineEnumerator()
{
    DestroyFrame();
}

void CoroutineEnumerator::DestroyFrame() noexcept
{
    if (!m_Handle)
        return;
    std::coroutine_handle<CoroutinePromise> handle = m_Handle;
    m_Handle = nullptr;
    m_Finished = true;
    // The frame's locals may hold the last references to other objects; a destructor that
    // throws has nowhere to go but the report.
    try
    {
        handle.destroy();
    }
    catch (...)
    {
        ReportUnhandledException(detail::CurrentExceptionAsManaged());
    }
}

bool CoroutineEnumerator::MoveNext()
{
    if (m_Finished || !m_Handle)
        return false;
    if (m_Running)
        Raise<System::InvalidOperationException>("The coroutine is already running.");
    ScriptCallScope scope; // a step is script code, also when the engine calls it directly
    Ref<CoroutineEnumerator> keep(this);
    m_Running = true;
    m_Handle.resume();
    m_Running = false;
    CoroutinePromise& promise = m_Handle.promise();
    if (promise.m_Exception)
    {
        std::exception_ptr exception = promise.m_Exception;
        promise.m_Exception = nullptr;
        promise.m_Current.Reset();
        m_Finished = true;
        std::rethrow_exception(exception);
    }
    if (m_Handle.done())
    {
        promise.m_Current.Reset();
        m_Finished = true;
        return false;
    }
    return true;
}

Ref<System::Object> CoroutineEnumerator::get_Current()
{
    if (!m_Handle)
        return Ref<System::Object>();
    return m_Handle.promise().m_Current;
}

void CoroutineEnumerator::Reset()
{
    Raise<System::NotSupportedException>();
}

void CoroutineEnumerator::Dispose()
{
    if (m_Running)
        Raise<System::InvalidOperationException>("A running coroutine cannot be disposed.");
    DestroyFrame();
}

void CoroutineEnumerator::VisitHiddenReferences(ReferenceVisitor& visitor)
{
    if (!m_Handle)
        return;
    CoroutinePromise& promise = m_Handle.promise();
    if (!promise.m_Owner.IsNull())
        visitor.Visit(promise.m_Owner.GetObject());
    if (!promise.m_Current.IsNull())
        visitor.Visit(promise.m_Current.GetObject());
}

void CoroutineEnumerator::ClearHiddenReferences()
{
    if (!m_Handle)
        return;
    CoroutinePromise& promise = m_Handle.promise();
    promise.m_Owner.Reset();
    promise.m_Current.Reset();
}
}

KELVO_REFLECT_IN(System::IDisposable, managed::kCorlibName)
{
    KELVO_METHOD(Dispose);
}

KELVO_REFLECT_IN(System::Collections::IEnumerator, managed::kCorlibName)
{
    KELVO_METHOD(MoveNext);
    KELVO_METHOD(get_Current);
    KELVO_METHOD(Reset);
}

KELVO_REFLECT_IN(System::Collections::IEnumerable, managed::kCorlibName)
{
    KELVO_METHOD(GetEnumerator);
}

KELVO_REFLECT_IN(managed::CoroutineEnumerator, managed::kCorlibName)
{
    c.Interface<System::Collections::IEnumerator>();
    c.Interface<System::IDisposable>();
    c.HiddenReferences();
    c.Sealed();
}
