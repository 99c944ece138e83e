#pragma once
// Stack traces as script code sees them (System.Diagnostics.StackTrace and StackFrame), the
// debugger query, and the application domain's unhandled-exception event.
//
// A frame is a plain record: the method's name, its declaring type's namespace and name, the
// simple names of its parameter types, and a file and line. The runtime names frames by
// function only, so frames of the current thread have no file (null) and line 0; frames can
// also be made directly, which is how formatters are tested. A frame without a method has a
// null method name; a method without a declaring type has a null type name.
//
// The unhandled-exception event is raised for every exception that the runtime reports as
// unhandled (managed::ReportUnhandledException) once the first handler is added; handlers run
// on the thread that reported the exception.

#include <cstdint>
#include "Platform/ScriptRuntime/Delegate.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace System::Diagnostics
{
class StackFrame : public Object
{
    KELVO_CLASS(StackFrame, Object)
public:
    using StringArray = managed::Array<managed::Ref<String>>;

    StackFrame() = default;
    StackFrame(const managed::Ref<String>& typeNamespace, const managed::Ref<String>& typeName, const managed::Ref<String>& methodName,
        const managed::Ref<StringArray>& parameterTypeNames, const managed::Ref<String>& fileName, int32_t lineNumber);

    bool HasMethod() const { return !_methodName.IsNull(); }
    bool HasDeclaringType() const { return !_typeName.IsNull(); }
    managed::Ref<String> GetMethodName() const { return _methodName; }
    managed::Ref<String> GetTypeNamespace() const { return _typeNamespace; }
    managed::Ref<String> GetTypeName() const { return _typeName; }
    // The parameter types' simple names; an element may be null (a broken parameter record).
    managed::Ref<StringArray> GetParameterTypeNames() const { return _parameterTypeNames; }
    managed::Ref<String> GetFileName() const { return _fileName; }
    int32_t GetFileLineNumber() const { return _lineNumber; }

private:
    managed::Ref<String> _typeNamespace;
    managed::Ref<String> _typeName;
    managed::Ref<String> _methodName;
    managed::Ref<StringArray> _parameterTypeNames;
    managed::Ref<String> _fileName;
    int32_t _lineNumber = 0;
};

class StackTrace : public Object
{
    KELVO_CLASS(StackTrace, Object)
public:
    using FrameArray = managed::Array<managed::Ref<StackFrame>>;

    // The script frames of the calling thread, innermost first, without the constructor's own
    // and without the first `skipFrames` script frames of its caller. `needFileInfo` is
    // accepted for the managed signature; the runtime has no file information.
    StackTrace(int32_t skipFrames, bool needFileInfo);
    // The given frames (null: none).
    explicit StackTrace(const managed::Ref<FrameArray>& frames);

    int32_t get_FrameCount() const { return _frames.IsNull() ? 0 : _frames->get_Length(); }
    // ArgumentOutOfRangeException outside 0 to FrameCount - 1.
    managed::Ref<StackFrame> GetFrame(int32_t index) const;

    // Public for tests: a frame from a demangled C++ function name such as
    // "KelvoEngine::Debug::Log(managed::Ref<System::Object> const&)"; the game's namespace
    // "game" is the empty namespace, as for classes.
    static managed::Ref<StackFrame> FrameFromFunctionName(const std::string& name);

private:
    managed::Ref<FrameArray> _frames;
};

class Debugger : public Object
{
    KELVO_CLASS(Debugger, Object)
public:
    // No managed debugger attaches to this runtime.
    static bool get_IsAttached() { return false; }
};
}

namespace System
{
class UnhandledExceptionEventArgs : public Object
{
    KELVO_CLASS(UnhandledExceptionEventArgs, Object)
public:
    UnhandledExceptionEventArgs(const managed::Ref<Object>& exception, bool isTerminating)
        : _exception(exception), _isTerminating(isTerminating)
    {
    }
    managed::Ref<Object> get_ExceptionObject() const { return _exception; }
    bool get_IsTerminating() const { return _isTerminating; }

private:
    managed::Ref<Object> _exception;
    bool _isTerminating = false;
};

class UnhandledExceptionEventHandler
    : public managed::Delegate<void(managed::Ref<Object>, managed::Ref<UnhandledExceptionEventArgs>)>
{
    KELVO_CLASS(UnhandledExceptionEventHandler, managed::Delegate<void(managed::Ref<Object>, managed::Ref<UnhandledExceptionEventArgs>)>)
};

class AppDomain : public Object
{
    KELVO_CLASS(AppDomain, Object)
public:
    // The one domain of the process.
    static managed::Ref<AppDomain> get_CurrentDomain();
    void add_UnhandledException(const managed::Ref<UnhandledExceptionEventHandler>& handler);
    void remove_UnhandledException(const managed::Ref<UnhandledExceptionEventHandler>& handler);
    // Calls the handlers (oldest first) with this domain as the sender; exceptions thrown by a
    // handler go to the caller.
    void RaiseUnhandledException(const managed::Ref<Object>& exception, bool isTerminating);

private:
    managed::Ref<UnhandledExceptionEventHandler> _unhandledException;
};
}
