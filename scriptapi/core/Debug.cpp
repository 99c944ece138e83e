#include "scriptapi/core/Debug.h"

#include "Platform/ClassLibrary/IO.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/Object.h"

namespace KelvoEngine
{
namespace DebugFile
{
struct Statics
{
    managed::Ref<ILogChannel> logger = managed::Ref<ILogChannel>(managed::New<ScriptLogger>(managed::Ref<ILogSink>(managed::New<DebugLogHandler>())));
};
managed::Static<Statics> s_Debug;
}

bool ScriptLogger::PassesFilter(LogType logType)
{
    if (!enabled)
        return false;
    if (logType == LogType::Exception)
        return true;
    return typeFilter != LogType::Exception && static_cast<int32_t>(logType) <= static_cast<int32_t>(typeFilter);
}

managed::Ref<System::String> ScriptLogger::MessageText(const managed::Ref<System::Object>& message)
{
    if (message.IsNull())
        return managed::Str(kNullText);
    if (managed::Ref<System::IFormattable> formattable = managed::As<System::IFormattable>(message); !formattable.IsNull())
        return formattable->ToString(managed::Ref<System::String>(), managed::Ref<System::Object>());
    return message->ToString();
}

void ScriptLogger::Log(LogType logType, const managed::Ref<System::Object>& message)
{
    Log(logType, message, managed::Ref<EngineObject>());
}

void ScriptLogger::Log(LogType logType, const managed::Ref<System::Object>& message, const managed::Ref<EngineObject>& context)
{
    if (!PassesFilter(logType))
        return;
    managed::Ref<ObjectArray> args = managed::NewArray<managed::Ref<System::Object>>({managed::Ref<System::Object>(MessageText(message))});
    sink->LogFormat(logType, context, managed::Str(kMessagePattern), args);
}

void ScriptLogger::LogFormat(LogType logType, const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args)
{
    LogFormat(logType, managed::Ref<EngineObject>(), format, args);
}

void ScriptLogger::LogFormat(LogType logType, const managed::Ref<EngineObject>& context, const managed::Ref<System::String>& format,
    const managed::Ref<ObjectArray>& args)
{
    if (!PassesFilter(logType))
        return;
    sink->LogFormat(logType, context, format, args);
}

void ScriptLogger::LogException(const managed::Ref<System::Exception>& exception, const managed::Ref<EngineObject>& context)
{
    if (!enabled)
        return;
    sink->LogException(exception, context);
}

void DebugLogHandler::LogFormat(LogType logType, const managed::Ref<EngineObject>& context, const managed::Ref<System::String>& format,
    const managed::Ref<ObjectArray>& args)
{
    Internal_Log(logType, System::String::Format(format, args), context);
}

void DebugLogHandler::LogException(const managed::Ref<System::Exception>& exception, const managed::Ref<EngineObject>& context)
{
    if (exception.IsNull())
        managed::Raise<System::ArgumentNullException>("exception");
    Internal_LogException(exception, context);
}

void DebugLogHandler::Internal_Log(LogType logType, const managed::Ref<System::String>& message, const managed::Ref<EngineObject>& context)
{
    KELVO_ICALL(void(LogType, System::String*, EngineObject*),
        "KelvoEngine.DebugLogHandler::Internal_Log(KelvoEngine.LogType,System.String,KelvoEngine.Object)")(logType, message.Get(), context.Get());
}

void DebugLogHandler::Internal_LogException(const managed::Ref<System::Exception>& exception, const managed::Ref<EngineObject>& context)
{
    KELVO_ICALL(void(System::Exception*, EngineObject*),
        "KelvoEngine.DebugLogHandler::Internal_LogException(System.Exception,KelvoEngine.Object)")(exception.Get(), context.Get());
}

managed::Ref<ILogChannel> Debug::get_logger()
{
    return DebugFile::s_Debug->logger;
}

bool Debug::get_isDebugBuild()
{
    return KELVO_ICALL(bool(), "KelvoEngine.Debug::get_isDebugBuild()")();
}

void Debug::Log(const managed::Ref<System::Object>& message)
{
    get_logger()->Log(LogType::Log, message);
}

void Debug::Log(const managed::Ref<System::Object>& message, const managed::Ref<EngineObject>& context)
{
    get_logger()->Log(LogType::Log, message, context);
}

void Debug::LogFormat(const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args)
{
    get_logger()->LogFormat(LogType::Log, format, args);
}

void Debug::LogError(const managed::Ref<System::Object>& message)
{
    get_logger()->Log(LogType::Error, message);
}

void Debug::LogError(const managed::Ref<System::Object>& message, const managed::Ref<EngineObject>& context)
{
    get_logger()->Log(LogType::Error, message, context);
}

void Debug::LogErrorFormat(const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args)
{
    get_logger()->LogFormat(LogType::Error, format, args);
}

void Debug::LogErrorFormat(const managed::Ref<EngineObject>& context, const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args)
{
    get_logger()->LogFormat(LogType::Error, context, format, args);
}

void Debug::LogWarning(const managed::Ref<System::Object>& message)
{
    get_logger()->Log(LogType::Warning, message);
}

void Debug::LogWarning(const managed::Ref<System::Object>& message, const managed::Ref<EngineObject>& context)
{
    get_logger()->Log(LogType::Warning, message, context);
}

void Debug::LogWarningFormat(const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args)
{
    get_logger()->LogFormat(LogType::Warning, format, args);
}

void Debug::LogWarningFormat(const managed::Ref<EngineObject>& context, const managed::Ref<System::String>& format, const managed::Ref<ObjectArray>& args)
{
    get_logger()->LogFormat(LogType::Warning, context, format, args);
}

void Debug::LogAssertion(const managed::Ref<System::Object>& message)
{
    get_logger()->Log(LogType::Assert, message);
}

void Debug::LogException(const managed::Ref<System::Exception>& exception)
{
    get_logger()->LogException(exception, managed::Ref<EngineObject>());
}

void Debug::LogException(const managed::Ref<System::Exception>& exception, const managed::Ref<EngineObject>& context)
{
    get_logger()->LogException(exception, context);
}
}

KELVO_REFLECT_ENUM_IN(KelvoEngine::LogType, KELVO_ASSEMBLY_NAME, {"Error", KelvoEngine::LogType::Error}, {"Assert", KelvoEngine::LogType::Assert},
    {"Warning", KelvoEngine::LogType::Warning}, {"Log", KelvoEngine::LogType::Log}, {"Exception", KelvoEngine::LogType::Exception});
KELVO_REFLECT(KelvoEngine::ILogSink)
{
    KELVO_METHOD(LogException);
}
KELVO_REFLECT(KelvoEngine::ILogChannel)
{
    c.Interface<KelvoEngine::ILogSink>();
}
KELVO_REFLECT(KelvoEngine::ScriptLogger)
{
    KELVO_FIELD(sink);
    KELVO_FIELD(enabled);
    KELVO_FIELD(typeFilter);
    c.Interface<KelvoEngine::ILogChannel>();
    c.Interface<KelvoEngine::ILogSink>();
}
KELVO_REFLECT(KelvoEngine::DebugLogHandler)
{
    c.Interface<KelvoEngine::ILogSink>();
}
KELVO_REFLECT(KelvoEngine::Debug) {}
