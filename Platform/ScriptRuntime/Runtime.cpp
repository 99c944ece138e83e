#include "Platform/ScriptRuntime/Runtime.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include "Platform/ScriptRuntime/Collector.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Static.h"

namespace managed
{
namespace RuntimeFile
{
struct State
{
    std::mutex mutex;
    bool started = false;
    RuntimeOptions options;
    Domain* domain = nullptr;
    ThreadLocalFunctions threadLocalFunctions;
    std::atomic<UnhandledExceptionHandler> handler{nullptr};
};

State& GetState()
{
    static State* state = new State();
    return *state;
}

thread_local bool t_Attached = false;

void DefaultReport(const Ref<System::Exception>& exception)
{
    std::string text = exception.IsNull() ? std::string("null") : ToUtf8(exception->ToString());
    std::fprintf(stderr, "Unhandled managed exception: %s\n", text.c_str());
}
}

Domain* GetRootDomain()
{
    RuntimeFile::State& state = RuntimeFile::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.domain == nullptr)
        state.domain = new Domain();
    return state.domain;
}

bool StartRuntime(const RuntimeOptions& options)
{
    Domain* domain = GetRootDomain();
    RuntimeFile::State& state = RuntimeFile::GetState();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.started)
            return true;
        state.started = true;
        state.options = options;
        domain->m_Name = options.rootDomainName;
    }
    RuntimeFile::t_Attached = true;
    return true;
}

void StopRuntime()
{
    RuntimeFile::State& state = RuntimeFile::GetState();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.started)
            return;
        state.started = false;
    }
    ResetStatics();
    Collect();
}

bool IsRuntimeStarted()
{
    RuntimeFile::State& state = RuntimeFile::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.started;
}

const RuntimeOptions& GetRuntimeOptions()
{
    return RuntimeFile::GetState().options;
}

bool IsThreadAttached()
{
    return RuntimeFile::t_Attached;
}

void AttachThread(Domain* domain)
{
    RuntimeFile::t_Attached = true;
}

void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler)
{
    RuntimeFile::GetState().handler.store(handler, std::memory_order_release);
}

void ReportUnhandledException(const Ref<System::Exception>& exception) noexcept
{
    UnhandledExceptionHandler handler = RuntimeFile::GetState().handler.load(std::memory_order_acquire);
    try
    {
        if (handler != nullptr)
            handler(exception);
        else
            RuntimeFile::DefaultReport(exception);
    }
    catch (...)
    {
        std::fprintf(stderr, "Unhandled managed exception (its report failed)\n");
    }
}

void SetThreadLocalFunctions(const ThreadLocalFunctions& functions)
{
    RuntimeFile::GetState().threadLocalFunctions = functions;
}

const ThreadLocalFunctions& GetThreadLocalFunctions()
{
    return RuntimeFile::GetState().threadLocalFunctions;
}
}
