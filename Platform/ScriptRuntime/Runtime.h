#pragma once
// The runtime as a whole: start and stop, the root domain, thread attachment, reports of
// exceptions that nobody can catch (finalisers, destructors), and the entry points from
// native code into script code that catch every exception.

#include <cstdint>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Ref.h"

namespace System
{
class Exception;
}

namespace managed
{
class Method;

struct RuntimeOptions
{
    std::string rootDomainName = "Kelvo Root Domain";
    int32_t unhandledExceptionPolicy = 0;
    std::vector<std::string> arguments;
    std::string assembliesFolder;
    std::string configurationFolder;
    std::string configurationName;
};

// The one application domain there is.
class Domain
{
public:
    const char* GetName() const { return m_Name.c_str(); }

private:
    friend Domain* GetRootDomain();
    friend bool StartRuntime(const RuntimeOptions&);
    std::string m_Name = "Kelvo Root Domain";
};

// Starts the runtime (the calling thread becomes the main, attached thread). A second start
// before a stop changes nothing and answers true.
bool StartRuntime(const RuntimeOptions& options);
// Stops it: resets the statics and collects cycles. Script objects held elsewhere stay valid.
void StopRuntime();
bool IsRuntimeStarted();
const RuntimeOptions& GetRuntimeOptions();
Domain* GetRootDomain();

// Thread attachment. Threads that run script code attach once; the runtime never detaches them.
// Objects still belong to the main thread: another thread's count changes are queued for it
// and its objects die there (Object.h).
bool IsThreadAttached();
void AttachThread(Domain* domain);

// Where exceptions go that no script code can catch (finalisers, coroutine clean-up). The
// default prints to stderr.
using UnhandledExceptionHandler = void (*)(const Ref<System::Exception>& exception);
void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);
void ReportUnhandledException(const Ref<System::Exception>& exception) noexcept;

// The engine's thread-local-storage functions, handed over at start (kept for the engine;
// the runtime uses C++ thread_local storage itself).
struct ThreadLocalFunctions
{
    void* (*get)(void* key) = nullptr;
    void (*set)(void* key, void* value) = nullptr;
};
void SetThreadLocalFunctions(const ThreadLocalFunctions& functions);
const ThreadLocalFunctions& GetThreadLocalFunctions();
}
