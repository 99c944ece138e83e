#pragma once
// Managed exceptions made and raised by native code (internal-call bodies and engine
// routines), and writing a managed exception to the log. Messages are printf-style and cut
// to 5119 bytes.
//
// The Raise forms throw into the calling script code and never return: release native
// temporaries before calling them, and call them only from code that script code called.

#include <cstdarg>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

namespace Scripting
{
constexpr size_t kExceptionMessageBufferSize = 5120;
// The mode of a logged managed exception (it contains the exception bit 0x20000).
constexpr uint32_t kLogModeManagedException = 0x420100;

// An exception of a class of the class library's image.
ScriptingExceptionPtr CreateManagedException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
ScriptingExceptionPtr CreateManagedExceptionV(const char* nameSpace, const char* className, const char* format, va_list arguments);
ScriptingExceptionPtr CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateEmptyNullReferenceException();
ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);
// KelvoEngine.KelvoException of the assembly named exactly "KelvoEngine.CoreModule.dll".
ScriptingExceptionPtr CreateKelvoException(const char* format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void RaiseManagedException(const ScriptingExceptionPtr& exception);
[[noreturn]] void RaiseException(const char* nameSpace, const char* className, const char* format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseSystemException(const char* className, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseKelvoException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseEmptyNullReferenceException();

// One log entry of mode kLogModeManagedException: the message (after the prefix, when one is
// given), the exception's class name, its stack traces, against the context instance id.
void LogException(const ScriptingExceptionPtr& exception, int32_t instanceID, const char* prefix, bool logToConsole);
}
