#include "Runtime/Scripting/ScriptingStackTrace.h"

#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/Word.h"

namespace ScriptingStackTraceFile
{
// Script code run by the provider or the extraction may log or throw: a nested call on the
// same thread must not start the same work again.
thread_local bool t_InProvider = false;
thread_local bool t_InExtraction = false;

class FlagScope
{
public:
    explicit FlagScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~FlagScope() { m_Flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_Flag;
};

ScriptingMethodPtr FindUtilityMethod(const char* name, int32_t parameterCount)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    ScriptingClassPtr klass = manager->FindClassInAssembly("KelvoEngine.dll", "KelvoEngine", "StackTraceUtility");
    if (klass == nullptr)
        return nullptr;
    return Scripting::FindMethodInClass(klass, name, parameterCount, 0);
}

core::string ToCore(const managed::Ref<System::String>& text)
{
    if (text.IsNull())
        return core::string(kMemString);
    const std::string utf8 = text->ToUtf8();
    return core::string(utf8.c_str(), utf8.size(), kMemString);
}

// Without the script-side helper (or inside it) the exception still shows its own message and
// trace: nothing it says is lost.
void FillFromException(const ScriptingExceptionPtr& exception, Scripting::ExceptionText& record)
{
    managed::Ref<System::Exception> managedException = managed::As<System::Exception>(exception);
    if (!managedException.IsNull())
    {
        record.message = ToCore(managedException->get_Message());
        record.stackTrace = ToCore(managedException->get_StackTrace());
        record.strippedStackTrace = record.stackTrace;
    }
    record.errorNum = 0;
    record.file.assign(Scripting::kExceptionSourceFileText);
    record.line = -1;
}
}

namespace Scripting
{
void ProvideManagedStackTrace(const core::string&, core::string& strippedStackTrace, core::string& stackTrace, int, core::string& file,
    int& line, uint32_t mode, int)
{
    using namespace ScriptingStackTraceFile;
    if ((mode & kLogModeDontExtractStacktrace) != 0 || !ScriptingRuntime::IsThreadAttached() || t_InProvider)
        return;
    FlagScope scope(t_InProvider);
    ScriptingMethodPtr extract = FindUtilityMethod("ExtractStackTrace", 0);
    if (extract == nullptr)
        return;
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr result = ScriptingRuntime::Invoke(extract, nullptr, nullptr, &exception);
    if (!exception.IsNull())
    {
        PrintfConsole("%s", kStackTraceExtractionFailedText);
        return;
    }
    stackTrace = ScriptingStringToCore(result);
    if (stackTrace.empty())
        return;
    if ((mode & kLogModeMayIgnoreLineNumber) == 0)
        stackTrace = Format("%s\n[%s line %d]", stackTrace.c_str(), file.c_str(), line);
    PostprocessStackTrace(stackTrace.c_str(), strippedStackTrace);
}

void PostprocessStackTrace(const char* text, core::string& out)
{
    ScriptingMethodPtr postprocess = ScriptingStackTraceFile::FindUtilityMethod("PostprocessStacktrace", 2);
    if (postprocess == nullptr)
        return;
    ScriptingInvocation invocation(postprocess);
    invocation.AddString(text);
    invocation.AddBoolean(1);
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (!exception.IsNull())
    {
        PrintfConsole("%s", kPostprocessFailedText);
        return;
    }
    out = ScriptingStringToCore(result);
}

void ExtractExceptionText(const ScriptingExceptionPtr& exception, ExceptionText& record)
{
    using namespace ScriptingStackTraceFile;
    ScriptingMethodPtr extract = t_InExtraction ? nullptr : FindUtilityMethod("ExtractStringFromExceptionInternal", 3);
    if (extract == nullptr)
    {
        FillFromException(exception, record);
        return;
    }
    ScriptingObjectPtr message;
    ScriptingObjectPtr stackTrace;
    ScriptingExceptionPtr second;
    {
        FlagScope scope(t_InExtraction);
        ScriptingInvocation invocation(extract);
        invocation.AddObject(exception);
        invocation.AddOutReference(&message);
        invocation.AddOutReference(&stackTrace);
        invocation.Invoke(&second);
    }
    if (!second.IsNull())
    {
        ScriptingClassPtr klass = ScriptingRuntime::ObjectGetClass(second);
        DebugStringToFileFormat(490, kLogModeErrorFatal, 0,
            "Couldn't extract exception string from exception (another exception of class '%s' was thrown while processing the stack trace)",
            klass != nullptr ? ScriptingRuntime::ClassGetName(klass) : "");
        record = ExceptionText();
        return;
    }
    if (!message.IsNull())
        record.message = ScriptingStringToCore(message);
    core::string trace(kMemString);
    if (!stackTrace.IsNull())
        trace = ScriptingStringToCore(stackTrace);
    PostprocessStackTrace(trace.c_str(), record.strippedStackTrace);
    record.stackTrace = trace;
    record.errorNum = 0;
    record.file.assign(kExceptionSourceFileText);
    record.line = -1;
}

void InstallManagedStackTraceProvider()
{
    SetStackTraceProvider(&ProvideManagedStackTrace);
}

void RemoveManagedStackTraceProvider()
{
    SetStackTraceProvider(nullptr);
}
}
