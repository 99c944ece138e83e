#pragma once
// Managed stack traces for the engine's log and the text of managed exceptions. The engine
// does not walk managed stacks: it asks the core module's StackTraceUtility (found by name in
// "KelvoEngine.dll", which forwards to the module assemblies) for the current stack and for an
// exception's text, and lets it strip engine-internal frames.
//
// The scripting manager installs ProvideManagedStackTrace in the log system while it runs
// (SetStackTraceProvider). Both the provider and ExtractExceptionText run script code that
// may log or throw; each is guarded per thread, so a log made inside them gets no managed
// trace and an exception logged inside the extraction is logged without extracting again.
// No failure of the script-side helpers reaches the caller.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

namespace Scripting
{
// The text of a managed exception, as the log shows it.
struct ExceptionText
{
    core::string message;
    core::string strippedStackTrace; // after PostprocessStackTrace
    core::string stackTrace; // as the script side gave it
    int32_t errorNum = 0;
    core::string file;
    int32_t line = -1;
};

// The file of every exception record: the runtime has no source positions.
constexpr const char* kExceptionSourceFileText = "The source file of a managed exception is not available on this runtime.";
// The console line of a failed stack-trace extraction (no log entry).
constexpr const char* kStackTraceExtractionFailedText = "Extracting the stack trace from the log message failed\n";
constexpr const char* kPostprocessFailedText = "Failed to postprocess stacktrace\n";

// The log system's provider: nothing for a mode with kLogModeDontExtractStacktrace, on a
// thread never attached to the runtime, or inside another provider call on this thread.
// Otherwise the script stack into `stackTrace` (with "%s\n[%s line %d]" of file and line
// appended unless the mode has kLogModeMayIgnoreLineNumber) and its post-processed form into
// `strippedStackTrace`; an empty script stack leaves both as they were. A throwing
// ExtractStackTrace prints kStackTraceExtractionFailedText to the console.
void ProvideManagedStackTrace(const core::string& message, core::string& strippedStackTrace, core::string& stackTrace, int errorNum,
    core::string& file, int& line, uint32_t mode, int instanceID);
// The script side's cleaning of a trace into `out`; `out` unchanged when the helper is missing
// or throws (then kPostprocessFailedText goes to the console).
void PostprocessStackTrace(const char* text, core::string& out);
// Fills the record. A throwing extraction logs "Couldn't extract exception string from
// exception (another exception of class '<class>' was thrown while processing the stack
// trace)" and leaves the record in its initial state (empty texts, error 0, line -1).
void ExtractExceptionText(const ScriptingExceptionPtr& exception, ExceptionText& record);

// Installs / removes the provider in the log system.
void InstallManagedStackTraceProvider();
void RemoveManagedStackTraceProvider();
}
