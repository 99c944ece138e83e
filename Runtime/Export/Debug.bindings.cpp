// Internal-call bodies of script logging (KelvoEngine.DebugLogHandler, KelvoEngine.Debug,
// KelvoEngine.KelvoLogWriter) and of the unhandled-exception handler's native entry.
//
// A script log call becomes one log entry whose mode word follows the script log type; the
// log call adds the stack trace the type's settings ask for. The context object is read only
// on the main thread: an entry from another thread carries instance id 0.

#include "Platform/ScriptRuntime/Object.h"
#include "Platform/ScriptRuntime/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/UnhandledExceptionReport.h"
#include "Runtime/Threading/CurrentThread.h"

namespace DebugBindings
{
constexpr const char* kLogFile = "./Runtime/Export/Debug.bindings";
constexpr int32_t kLogLine = 45;

// The mode word of a script log type (0 error ... 4 exception; any other value is an assert).
uint32_t ModeForScriptLogType(int32_t logType)
{
    uint32_t mode = kLogModeScriptingAssertion;
    switch (logType)
    {
        case kLogTypeError: mode = kLogModeScriptingError; break;
        case kLogTypeAssert: mode = kLogModeScriptingAssertion; break;
        case kLogTypeWarning: mode = kLogModeScriptingWarning; break;
        case kLogTypeLog: mode = kLogModeScriptingLog; break;
        case kLogTypeException: mode = kLogModeScriptingException; break;
        default: break;
    }
    return mode | kLogModeMayIgnoreLineNumber;
}

// The context's instance id on the main thread; 0 elsewhere and without a native object.
int32_t ContextInstanceID(System::Object* context)
{
    if (context == nullptr || !IsMainThread())
        return 0;
    return Scripting::GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr(context));
}

void Internal_Log(int32_t logType, System::Object* message, System::Object* context)
{
    Scripting::ScriptingStringMarshaller text(message);
    LogEntry entry;
    entry.message = text.IsNull() ? "" : text.Get().c_str();
    entry.file = kLogFile;
    entry.line = kLogLine;
    entry.mode = ModeForScriptLogType(logType);
    entry.instanceID = ContextInstanceID(context);
    WriteLogEntry(entry);
}

void Internal_LogException(System::Object* exception, System::Object* context)
{
    Scripting::LogException(ScriptingExceptionPtr(exception), ContextInstanceID(context), nullptr, true);
}

bool GetIsDebugBuild()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->isDebugBuild;
}

void WriteStringToKelvoLogImpl(System::Object* text)
{
    Scripting::ScriptingStringMarshaller marshalled(text);
    if (marshalled.IsNull())
        return;
    PrintfConsole("%s", marshalled.Get().c_str());
}

void NativeUnhandledExceptionHandler(System::Object* typeName, System::Object* message, System::Object* stackTrace)
{
    Scripting::ScriptingStringMarshaller type(typeName);
    Scripting::ScriptingStringMarshaller text(message);
    Scripting::ScriptingStringMarshaller trace(stackTrace);
    Scripting::ReportNativeUnhandledException(type.GetCString(), text.GetCString(), trace.GetCString());
}
}

KELVO_BINDING("KelvoEngine.Debug", "get_isDebugBuild()", DebugBindings::GetIsDebugBuild);
KELVO_BINDING("KelvoEngine.DebugLogHandler", "Internal_Log(KelvoEngine.LogType,System.String,KelvoEngine.Object)", DebugBindings::Internal_Log);
KELVO_BINDING("KelvoEngine.DebugLogHandler", "Internal_LogException(System.Exception,KelvoEngine.Object)", DebugBindings::Internal_LogException);
KELVO_BINDING("KelvoEngine.KelvoLogWriter", "WriteStringToKelvoLogImpl(System.String)", DebugBindings::WriteStringToKelvoLogImpl);
KELVO_BINDING("KelvoEngine.UnhandledExceptionHandler", "iOSNativeUnhandledExceptionHandler(System.String,System.String,System.String)",
    DebugBindings::NativeUnhandledExceptionHandler);
