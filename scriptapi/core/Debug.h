#pragma once
// Script logging. KelvoEngine.Debug owns one default ScriptLogger over a DebugLogHandler, the
// only place where script log calls cross into the engine's log (two internal calls). The
// logger is the filtering front: an enabled switch and a type filter decide which calls reach
// its sink; a rejected message is never turned into text.
//
// Type filter: with the default 3 (log) every type passes; with 0 only errors and exceptions;
// with 4 only exceptions. Exceptions pass whenever the logger is enabled.
//
// Debug may be called from any thread: the default logger is made once by the class's static
// constructor and then only read; the logger takes no lock (its fields are read once per call).

#include <cstdint>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class Object;

enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};
}

KELVO_ENUM(KelvoEngine::LogType);

namespace KelvoEngine
{
// Inside script classes `Object` names System::Object: the engine object goes by this name.
using EngineObject = KelvoEngine::Object;
using ObjectArray = managed::Array<managed::Ref<System::Object>>;

// Where log calls end; slot order: LogFormat, LogException.
class ILogSink : public managed::Interface
{
    KELVO_INTERFACE(ILogSink)
public:
    virtual void LogFormat(LogType logType, const managed::Ref<EngineObject>& context, const managed::Ref<System::String>& format,
        const managed::Ref<ObjectArray>& args) = 0;
    virtual void LogException(const managed::Ref<System::Exception>& exception, const managed::Ref<EngineObject>& context) = 0;
};

// The logger's own members on top of the sink's.
class ILogChannel : public ILogSink
{
    KELVO_INTERFACE(ILogChannel)
public:
    using ILogSink::LogFormat;
    virtual managed::Ref<ILogSink> get_sink() = 0;
    virtual void set_sink(const managed::Ref<ILogSink>& value) = 0;
    virtual bool get_enabled() = 0;
    virtual void set_enabled(bool value) = 0;
    virtual LogType get_typeFilter() = 0;
    virtual void set_typeFilter(LogType value) = 0;
    virtual bool PassesFilter(LogType logType) = 0;
    virtual void Log(LogType logType, const managed::Ref<System::Object>& message) = 0;
    virtual void Log(LogType logType, const managed::Ref<System::Object>& message, const managed::Ref<EngineObject>& context) = 0;
    virtual void LogFormat(LogType logType, const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args) = 0;
};

class ScriptLogger : public System::Object, public ILogChannel
{
    KELVO_CLASS(ScriptLogger, System::Object)
public:
    // Stores the handler (null accepted: it fails at the first call that passes the filter);
    // enabled, filter 3 (log).
    explicit ScriptLogger(const managed::Ref<ILogSink>& handler) : sink(handler) {}

    managed::Ref<ILogSink> get_sink() override { return sink; }
    void set_sink(const managed::Ref<ILogSink>& value) override { sink = value; }
    bool get_enabled() override { return enabled; }
    void set_enabled(bool value) override { enabled = value; }
    LogType get_typeFilter() override { return typeFilter; }
    void set_typeFilter(LogType value) override { typeFilter = value; }

    // False when disabled; exceptions pass; otherwise the filter must not be 4 and the type
    // at most the filter (signed).
    bool PassesFilter(LogType logType) override;
    // When allowed: the sink's LogFormat with no context, the single-placeholder pattern and
    // the message's text (the fixed null text for null; IFormattable through its two-argument
    // form with no format and the invariant culture).
    void Log(LogType logType, const managed::Ref<System::Object>& message) override;
    void Log(LogType logType, const managed::Ref<System::Object>& message, const managed::Ref<EngineObject>& context) override;
    void LogFormat(LogType logType, const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args) override;
    void LogFormat(LogType logType, const managed::Ref<EngineObject>& context, const managed::Ref<System::String>& format,
        const managed::Ref<ObjectArray>& args) override;
    // When enabled (the filter is not consulted).
    void LogException(const managed::Ref<System::Exception>& exception, const managed::Ref<EngineObject>& context) override;

    // The text standing for a null message, and the pattern the message text goes through.
    static constexpr const char16_t* kNullText = u"Null";
    static constexpr const char16_t* kMessagePattern = u"{0}";

    managed::Ref<ILogSink> sink;
    bool enabled = true;
    LogType typeFilter = LogType::Log;

private:
    static managed::Ref<System::String> MessageText(const managed::Ref<System::Object>& message);
};

// The engine's side of script logging: two internal calls, no state.
class DebugLogHandler : public System::Object, public ILogSink
{
    KELVO_CLASS(DebugLogHandler, System::Object)
public:
    // The composite formatting of format and args (its FormatException unchanged), then
    // Internal_Log with the context.
    void LogFormat(LogType logType, const managed::Ref<EngineObject>& context, const managed::Ref<System::String>& format,
        const managed::Ref<ObjectArray>& args) override;
    // ArgumentNullException ("exception") for null; else Internal_LogException.
    void LogException(const managed::Ref<System::Exception>& exception, const managed::Ref<EngineObject>& context) override;

    static void Internal_Log(LogType logType, const managed::Ref<System::String>& message, const managed::Ref<EngineObject>& context);
    static void Internal_LogException(const managed::Ref<System::Exception>& exception, const managed::Ref<EngineObject>& context);
};

class Debug : public System::Object
{
    KELVO_CLASS(Debug, System::Object)
public:
    static managed::Ref<ILogChannel> get_logger();
    // The build settings' debug-build flag.
    static bool get_isDebugBuild();

    // ---- type 3 (log)
    static void Log(const managed::Ref<System::Object>& message);
    static void Log(const managed::Ref<System::Object>& message, const managed::Ref<EngineObject>& context);
    static void LogFormat(const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args);
    // ---- type 0 (error)
    static void LogError(const managed::Ref<System::Object>& message);
    static void LogError(const managed::Ref<System::Object>& message, const managed::Ref<EngineObject>& context);
    static void LogErrorFormat(const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args);
    static void LogErrorFormat(const managed::Ref<EngineObject>& context, const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args);
    // ---- type 2 (warning)
    static void LogWarning(const managed::Ref<System::Object>& message);
    static void LogWarning(const managed::Ref<System::Object>& message, const managed::Ref<EngineObject>& context);
    static void LogWarningFormat(const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args);
    static void LogWarningFormat(const managed::Ref<EngineObject>& context, const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args);
    // ---- type 1 (assert)
    static void LogAssertion(const managed::Ref<System::Object>& message);
    // ---- exceptions
    static void LogException(const managed::Ref<System::Exception>& exception);
    static void LogException(const managed::Ref<System::Exception>& exception, const managed::Ref<EngineObject>& context);
};
}
