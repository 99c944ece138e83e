#pragma once
// KelvoEngine.StackTraceUtility turns script call stacks and script exceptions into the text
// the engine's log shows; KelvoEngine.UnhandledExceptionHandler routes exceptions no script
// code caught to the log and to the native crash path. The engine finds these members by name.
//
// Text shapes. A frame line is
//     Namespace.Class:Method(Param, Param) (at file:line)\n
// with the location only when the frame has a file and is not one of the logging classes'
// own frames. The post-processor rewrites a raw location "frame --> file:line" into that same
// " (at file:line)" form, which is why both use one set of fixed texts (kLocationOpener,
// kCloser). The project folder, when set, is cut from file names.
//
// State: the project folder (starts empty) and the cached unhandled-exception delegate. All
// members may run on any thread that logs or reports an exception.

#include <cstdint>
#include "Platform/ClassLibrary/Diagnostics.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class StackTraceUtility : public System::Object
{
    KELVO_CLASS(StackTraceUtility, System::Object)
public:
    // ---- fixed texts (one writes what another recognises)
    static constexpr const char16_t* kNamespaceSeparator = u".";
    static constexpr const char16_t* kMemberSeparator = u":";
    static constexpr const char16_t* kParameterOpener = u"(";
    static constexpr const char16_t* kParameterSeparator = u", ";
    static constexpr const char16_t* kCloser = u")";
    static constexpr const char16_t* kLocationOpener = u" (at ";
    static constexpr const char16_t* kLineTerminator = u"\n";
    static constexpr const char16_t* kBackslashPath = u"\\";
    static constexpr const char16_t* kSlashPath = u"/";
    static constexpr const char16_t* kSkipPrefix = u"(wrapper ";
    static constexpr const char16_t* kEndPrefix = u"--- End of script frames";
    static constexpr const char16_t* kCutMarker = u" <0x";
    static constexpr const char16_t* kDropMarkers[3] = {u"KelvoEngine.StackTraceUtility:", u"KelvoEngine.DebugLogHandler:",
        u"KelvoEngine.ScriptLogger:"};
    static constexpr const char16_t* kBracketedLineOpener = u"[";
    static constexpr const char16_t* kAddressTagOpener = u"[0x";
    static constexpr const char16_t* kAddressTagCloser = u"]";
    static constexpr const char16_t* kRemovedPrefix = u"at ";
    static constexpr const char16_t* kRemovedText = u"(wrapper dynamic-method) ";
    // Five characters: removed whole where the post-processor rewrites a location.
    static constexpr const char16_t* kLocationMarker = u" --> ";
    static constexpr const char16_t* kRethrowPrefix = u"Rethrow as ";
    static constexpr const char16_t* kMessageSeparator = u": ";
    static constexpr const char16_t* kSystemPrefixes[5] = {u"System.", u"Mono.", u"Microsoft.", u"Internal.", u"Interop."};

    // ---- members the engine calls by name
    // Stores the folder; a non-empty one with backslashes turned into slashes.
    static void SetProjectFolder(const managed::Ref<System::String>& folder);
    static managed::Ref<System::String> GetProjectFolder();
    // The text of the calling thread's script stack, without this method's own frame.
    static managed::Ref<System::String> ExtractStackTrace();
    // The cleaned trace (see the header comment); "" for null.
    static managed::Ref<System::String> PostprocessStacktrace(const managed::Ref<System::String>& oldString, bool stripEngineInternalInformation);
    // The innermost exception's "Type: message" and the chain's traces, innermost first, each
    // outer part after the rethrow prefix and its message, then the current stack.
    // ArgumentException for a null object or one that is no exception.
    static void ExtractStringFromExceptionInternal(const managed::Ref<System::Object>& exceptionObject, managed::Ref<System::String>& message,
        managed::Ref<System::String>& stackTrace);

    // ---- used by the members above
    // The text of the trace's frames; NullReferenceException for a frame whose parameter list
    // holds a null entry.
    static managed::Ref<System::String> ExtractFormattedStackTrace(const managed::Ref<System::Diagnostics::StackTrace>& trace);
    // The line starts with one of the five system prefixes; InvalidCastException when the
    // argument is no string.
    static bool IsSystemStacktraceType(const managed::Ref<System::Object>& name);

private:
    static bool IsSkippedFrame(const managed::Ref<System::Diagnostics::StackFrame>& frame);
    static managed::Ref<System::String> PostprocessLine(managed::Ref<System::String> line, bool strip);
};

class UnhandledExceptionHandler : public System::Object
{
    KELVO_CLASS(UnhandledExceptionHandler, System::Object)
public:
    // Subscribes HandleUnhandledException (one delegate, made once) to the current domain's
    // unhandled-exception event, once however often it is called.
    static void RegisterUECatcher();
    // Logs the chain (PrintException), then hands type name, message and trace to the native
    // crash path; three nulls for an object that is no exception.
    static void HandleUnhandledException(managed::Ref<System::Object> sender, managed::Ref<System::UnhandledExceptionEventArgs> args);
    // Logs the exception and each inner one, outermost first.
    static void PrintException(const managed::Ref<System::Exception>& exception);
};
}
