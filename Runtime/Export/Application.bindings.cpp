// Internal-call bodies of KelvoEngine.Application: quitting, the folders, platform and
// language, the target frame rate, reachability and the forwarding of log entries to the
// script callback.

#include "PlatformDependent/dOvivuZivove/ApplicationInfo.h"
#include "Runtime/File/ApplicationPaths.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/PlayMode.h"

namespace ApplicationBindings
{
void Quit(int32_t exitCode)
{
    if (InputManager* input = GetInputManager())
        input->QuitApplication(exitCode);
}

void CancelQuit()
{
    if (InputManager* input = GetInputManager())
        input->CancelQuitApplication();
}

int32_t GetIsPlaying()
{
    return IsWorldPlaying() ? 1 : 0;
}

int32_t GetPlatform()
{
    return GetRuntimePlatform();
}

ScriptingStringPtr NewPathString(const core::string& path)
{
    return Scripting::NewStringWithLength(path.c_str(), path.size());
}

ScriptingStringPtr GetDataPathBody()
{
    return NewPathString(GetDataPath());
}

ScriptingStringPtr GetStreamingAssetsPathBody()
{
    return NewPathString(GetStreamingAssetsPath());
}

ScriptingStringPtr GetPersistentDataPathBody()
{
    return NewPathString(GetPersistentDataPath());
}

void SetTargetFrameRateBody(int32_t rate)
{
    SetTargetFrameRate(rate);
}

// The platform's preferred language, asked once per process.
int32_t GetSystemLanguageBody()
{
    static const int32_t s_Language = GetSystemLanguage();
    return s_Language;
}

int32_t GetInternetReachabilityBody()
{
    return static_cast<int32_t>(GetInternetReachability());
}

// Every log entry, while script code can hear it: to "Application"."CallLogCallback" with the
// text, the stack trace, the type and the main-thread flag. An exception of the callback is
// logged, never passed on.
void ForwardLogToScripts(const void*, const LogEntry& entry, LogType type, bool isMainThread)
{
    if (GetScriptingManagerPtr() == nullptr || !ScriptingRuntime::IsThreadAttached())
        return;
    CoreModuleScriptingClasses* classes = GetBuiltCoreModuleScriptingClasses();
    ScriptingMethodPtr method = classes != nullptr ? classes->application_CallLogCallback : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddString(entry.message);
    invocation.AddString(entry.stackTrace);
    invocation.AddInt(static_cast<int32_t>(type));
    invocation.AddBoolean(isMainThread ? 1 : 0);
    invocation.logException = false;
    ScriptingExceptionPtr exception;
    invocation.Invoke(&exception);
    if (!exception.IsNull())
        Scripting::LogException(exception, 0, nullptr, true);
}

// Registering the forwarder again changes nothing.
void SetLogCallbackDefined(int32_t defined)
{
    if (defined != 0)
        RegisterLogCallbackWithUserData(&ForwardLogToScripts, nullptr);
    else
        UnregisterLogCallbackWithUserData(&ForwardLogToScripts, nullptr);
}
}

KELVO_BINDING("KelvoEngine.Application", "Quit", ApplicationBindings::Quit);
KELVO_BINDING("KelvoEngine.Application", "CancelQuit", ApplicationBindings::CancelQuit);
KELVO_BINDING("KelvoEngine.Application", "get_isPlaying", ApplicationBindings::GetIsPlaying);
KELVO_BINDING("KelvoEngine.Application", "get_platform", ApplicationBindings::GetPlatform);
KELVO_BINDING("KelvoEngine.Application", "get_dataPath", ApplicationBindings::GetDataPathBody);
KELVO_BINDING("KelvoEngine.Application", "get_streamingAssetsPath", ApplicationBindings::GetStreamingAssetsPathBody);
KELVO_BINDING("KelvoEngine.Application", "get_persistentDataPath", ApplicationBindings::GetPersistentDataPathBody);
KELVO_BINDING("KelvoEngine.Application", "set_targetFrameRate", ApplicationBindings::SetTargetFrameRateBody);
KELVO_BINDING("KelvoEngine.Application", "get_systemLanguage", ApplicationBindings::GetSystemLanguageBody);
KELVO_BINDING("KelvoEngine.Application", "SetLogCallbackDefined", ApplicationBindings::SetLogCallbackDefined);
KELVO_BINDING("KelvoEngine.Application", "get_internetReachability", ApplicationBindings::GetInternetReachabilityBody);
