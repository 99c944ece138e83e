#include "Runtime/Scripting/ScriptingExceptions.h"

#include <cstdio>
#include <cstring>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/Utilities/CoreString.h"

namespace ScriptingExceptionsFile
{
// The message cut to the buffer (a longer text keeps its first 5119 bytes).
struct MessageBuffer
{
    char text[Scripting::kExceptionMessageBufferSize];
};

void Format(MessageBuffer& buffer, const char* format, va_list arguments)
{
    if (format == nullptr)
    {
        buffer.text[0] = '\0';
        return;
    }
    std::vsnprintf(buffer.text, sizeof(buffer.text), format, arguments);
}

ScriptingExceptionPtr CreateCorlib(const char* nameSpace, const char* className, const char* message)
{
    return ScriptingRuntime::CreateException(ScriptingRuntime::GetCorlibImage(), nameSpace, className, message);
}

ScriptingImagePtr FindCoreModuleImage()
{
    constexpr const char* kCoreModule = "KelvoEngine.CoreModule.dll";
    if (ScriptingManager* manager = GetScriptingManagerPtr())
    {
        for (int32_t i = 0; i < manager->GetAssemblyCount(); ++i)
        {
            if (std::strcmp(manager->GetAssemblyName(i).c_str(), kCoreModule) == 0)
                return manager->GetAssemblyImage(i);
        }
    }
    // Before the assemblies are loaded the compiled-in image still has the class.
    return ScriptingRuntime::GetAssemblyImage(ScriptingRuntime::OpenAssembly(ScriptingRuntime::GetRootDomain(), kCoreModule));
}

ScriptingExceptionPtr CreateKelvo(const char* message)
{
    return ScriptingRuntime::CreateException(FindCoreModuleImage(), "KelvoEngine", "KelvoException", message);
}


}

#define SCRIPTING_FORMAT_MESSAGE(buffer, format)          \
    ScriptingExceptionsFile::MessageBuffer buffer;       \
    {                                                     \
        va_list arguments;                                \
        va_start(arguments, format);                      \
        ScriptingExceptionsFile::Format(buffer, format, arguments); \
        va_end(arguments);                                \
    }

namespace Scripting
{
ScriptingExceptionPtr CreateManagedExceptionV(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    ScriptingExceptionsFile::MessageBuffer buffer;
    ScriptingExceptionsFile::Format(buffer, format, arguments);
    return ScriptingExceptionsFile::CreateCorlib(nameSpace, className, buffer.text);
}

ScriptingExceptionPtr CreateManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    SCRIPTING_FORMAT_MESSAGE(buffer, format)
    return ScriptingExceptionsFile::CreateCorlib(nameSpace, className, buffer.text);
}

ScriptingExceptionPtr CreateArgumentException(const char* format, ...)
{
    SCRIPTING_FORMAT_MESSAGE(buffer, format)
    return ScriptingExceptionsFile::CreateCorlib("System", "ArgumentException", buffer.text);
}

ScriptingExceptionPtr CreateNullReferenceException(const char* format, ...)
{
    SCRIPTING_FORMAT_MESSAGE(buffer, format)
    return ScriptingExceptionsFile::CreateCorlib("System", "NullReferenceException", buffer.text);
}

ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...)
{
    SCRIPTING_FORMAT_MESSAGE(buffer, format)
    return ScriptingExceptionsFile::CreateCorlib("System", "InvalidOperationException", buffer.text);
}

ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...)
{
    SCRIPTING_FORMAT_MESSAGE(buffer, format)
    return ScriptingExceptionsFile::CreateCorlib("System", "IndexOutOfRangeException", buffer.text);
}

ScriptingExceptionPtr CreateEmptyNullReferenceException()
{
    return ScriptingExceptionsFile::CreateCorlib("System", "NullReferenceException", "");
}

ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
{
    return ScriptingRuntime::CreateArgumentNullException(parameterName);
}

ScriptingExceptionPtr CreateKelvoException(const char* format, ...)
{
    SCRIPTING_FORMAT_MESSAGE(buffer, format)
    return ScriptingExceptionsFile::CreateKelvo(buffer.text);
}

void RaiseManagedException(const ScriptingExceptionPtr& exception)
{
    ScriptingRuntime::RaiseException(exception);
}

void RaiseException(const char* nameSpace, const char* className, const char* format, ...)
{
    ScriptingExceptionPtr exception;
    {
        SCRIPTING_FORMAT_MESSAGE(buffer, format)
        exception = ScriptingExceptionsFile::CreateCorlib(nameSpace, className, buffer.text);
    }
    RaiseManagedException(exception);
}

void RaiseSystemException(const char* className, const char* format, ...)
{
    ScriptingExceptionPtr exception;
    {
        SCRIPTING_FORMAT_MESSAGE(buffer, format)
        exception = ScriptingExceptionsFile::CreateCorlib("System", className, buffer.text);
    }
    RaiseManagedException(exception);
}

void RaiseNullReferenceException(const char* format, ...)
{
    ScriptingExceptionPtr exception;
    {
        SCRIPTING_FORMAT_MESSAGE(buffer, format)
        exception = ScriptingExceptionsFile::CreateCorlib("System", "NullReferenceException", buffer.text);
    }
    RaiseManagedException(exception);
}

void RaiseArgumentException(const char* format, ...)
{
    ScriptingExceptionPtr exception;
    {
        SCRIPTING_FORMAT_MESSAGE(buffer, format)
        exception = ScriptingExceptionsFile::CreateCorlib("System", "ArgumentException", buffer.text);
    }
    RaiseManagedException(exception);
}

void RaiseKelvoException(const char* format, ...)
{
    ScriptingExceptionPtr exception;
    {
        SCRIPTING_FORMAT_MESSAGE(buffer, format)
        exception = ScriptingExceptionsFile::CreateKelvo(buffer.text);
    }
    RaiseManagedException(exception);
}

void RaiseEmptyNullReferenceException()
{
    RaiseManagedException(CreateEmptyNullReferenceException());
}

void LogException(const ScriptingExceptionPtr& exception, int32_t instanceID, const char* prefix, bool logToConsole)
{
    if (exception.IsNull())
        return;
    ExceptionText record;
    ExtractExceptionText(exception, record);
    core::string message(kMemString);
    if (prefix != nullptr)
        message.append(prefix);
    message.append(record.message);
    ScriptingClassPtr klass = ScriptingRuntime::ObjectGetClass(exception);

    LogEntry entry;
    entry.message = message.c_str();
    entry.auxiliaryText = klass != nullptr ? ScriptingRuntime::ClassGetName(klass) : ""; // the exception type
    entry.nativeStackTrace = record.strippedStackTrace.c_str();
    entry.stackTrace = record.stackTrace.c_str();
    entry.errorNum = record.errorNum;
    entry.file = record.file.c_str();
    entry.line = record.line;
    entry.mode = kLogModeManagedException;
    entry.instanceID = instanceID;
    entry.reserved64 = 0;
    entry.notifyListeners = logToConsole;
    WriteLogEntry(entry);
}
}
#undef SCRIPTING_FORMAT_MESSAGE
