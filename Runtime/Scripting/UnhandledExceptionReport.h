#pragma once
// The native end of script exceptions that no script code caught: the unhandled-exception
// handler hands over the exception's type name, message and stack trace. The platform's crash
// path (installed by the shell) keeps the texts for the crash report and stops the process.
// Until one is installed the built-in reporter keeps the last report of the main thread and
// lets the process go on; reports from other threads are ignored, as on the device.

#include <cstdint>
#include <string>

namespace Scripting
{
class UnhandledExceptionReporter
{
public:
    virtual ~UnhandledExceptionReporter() = default;
    // Called on the reporting thread; any text may be null.
    virtual void Report(const char* typeName, const char* message, const char* stackTrace) = 0;
};

// What the built-in reporter keeps (empty texts for nulls).
struct UnhandledExceptionRecord
{
    int32_t count = 0; // reports kept since the last clear
    std::string typeName;
    std::string message;
    std::string stackTrace;
};

void ReportNativeUnhandledException(const char* typeName, const char* message, const char* stackTrace);
// Installs a reporter (null: the built-in one) and answers the one it replaces.
UnhandledExceptionReporter* SetUnhandledExceptionReporter(UnhandledExceptionReporter* reporter);
// The built-in reporter's record; ClearUnhandledExceptionRecord starts it again.
UnhandledExceptionRecord GetUnhandledExceptionRecord();
void ClearUnhandledExceptionRecord();
}
