#include "Platform/ClassLibrary/Diagnostics.h"

#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Runtime.h"
#include "Platform/ScriptRuntime/StackTrace.h"
#include "Platform/ScriptRuntime/Static.h"

namespace System::Diagnostics
{
namespace DiagnosticsFile
{
// Splits at "::" outside template brackets.
std::vector<std::string> SplitScopes(const std::string& text)
{
    std::vector<std::string> parts(1);
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '<')
            ++depth;
        else if (text[i] == '>')
            --depth;
        if (depth == 0 && text.compare(i, 2, "::") == 0)
        {
            parts.emplace_back();
            ++i;
            continue;
        }
        parts.back().push_back(text[i]);
    }
    return parts;
}

// "managed::Ref<System::String> const&" -> "String"; C++ primitives by their managed names.
std::string SimpleTypeName(std::string type)
{
    for (const char* suffix : {"&", "*", " const", " "})
        while (type.size() >= std::strlen(suffix) && type.compare(type.size() - std::strlen(suffix), std::strlen(suffix), suffix) == 0)
            type.erase(type.size() - std::strlen(suffix));
    if (type.compare(0, 6, "const ") == 0)
        type.erase(0, 6);
    if (type.compare(0, 13, "managed::Ref<") == 0 && type.back() == '>')
        type = SimpleTypeName(type.substr(13, type.size() - 14));
    static const std::pair<const char*, const char*> kPrimitives[] = {{"int", "Int32"}, {"float", "Single"}, {"double", "Double"},
        {"bool", "Boolean"}, {"char16_t", "Char"}, {"long", "Int64"}, {"unsigned int", "UInt32"}, {"unsigned char", "Byte"},
        {"short", "Int16"}, {"unsigned short", "UInt16"}, {"unsigned long", "UInt64"}, {"signed char", "SByte"}};
    for (const auto& [cpp, name] : kPrimitives)
        if (type == cpp)
            return name;
    std::vector<std::string> scopes = SplitScopes(type);
    return scopes.back();
}

std::vector<std::string> SplitParameters(const std::string& list)
{
    std::vector<std::string> parameters;
    std::string current;
    int depth = 0;
    for (char c : list)
    {
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        if (c == ',' && depth == 0)
        {
            parameters.push_back(current);
            current.clear();
            continue;
        }
        if (!(current.empty() && c == ' '))
            current.push_back(c);
    }
    if (!current.empty())
        parameters.push_back(current);
    return parameters;
}

struct AppDomainStatics
{
    managed::Ref<AppDomain> domain = managed::New<AppDomain>();
};
managed::Static<AppDomainStatics> s_AppDomain;

void ReportToDomain(const managed::Ref<Exception>& exception)
{
    AppDomain::get_CurrentDomain()->RaiseUnhandledException(exception, false);
}
}

StackFrame::StackFrame(const managed::Ref<String>& typeNamespace, const managed::Ref<String>& typeName, const managed::Ref<String>& methodName,
    const managed::Ref<StringArray>& parameterTypeNames, const managed::Ref<String>& fileName, int32_t lineNumber)
    : _typeNamespace(typeNamespace), _typeName(typeName), _methodName(methodName), _parameterTypeNames(parameterTypeNames),
      _fileName(fileName), _lineNumber(lineNumber)
{
}

managed::Ref<StackFrame> StackTrace::FrameFromFunctionName(const std::string& name)
{
    using namespace DiagnosticsFile;
    const size_t open = managed::FindParameterListStart(name);
    const std::string function = open == std::string::npos ? name : name.substr(0, open);
    std::vector<std::string> parameters;
    if (open != std::string::npos)
    {
        const size_t close = name.rfind(')');
        if (close != std::string::npos && close > open)
            parameters = SplitParameters(name.substr(open + 1, close - open - 1));
    }
    std::vector<std::string> scopes = SplitScopes(function);
    const std::string method = scopes.back();
    scopes.pop_back();
    managed::Ref<String> typeName;
    std::string nameSpace;
    if (!scopes.empty())
    {
        typeName = managed::Str(scopes.back());
        scopes.pop_back();
        for (const std::string& scope : scopes)
        {
            if (scope == "game" && nameSpace.empty())
                continue;
            nameSpace += (nameSpace.empty() ? "" : ".") + scope;
        }
    }
    managed::Ref<StackFrame::StringArray> parameterNames = managed::NewArray<managed::Ref<String>>(static_cast<int32_t>(parameters.size()));
    for (size_t i = 0; i < parameters.size(); ++i)
        (*parameterNames)[static_cast<int32_t>(i)] = managed::Str(SimpleTypeName(parameters[i]));
    return managed::New<StackFrame>(managed::Str(nameSpace), typeName, managed::Str(method), parameterNames, managed::Ref<String>(), 0);
}

StackTrace::StackTrace(int32_t skipFrames, bool)
{
    std::vector<managed::Ref<StackFrame>> frames;
    for (void* address : managed::CaptureStackFrames(0))
    {
        const std::string name = managed::DescribeFrame(address);
        if (name.empty() || !managed::IsScriptFunctionName(name))
            continue;
        // This class's own frames are never part of the trace.
        if (name.compare(0, 31, "System::Diagnostics::StackTrace") == 0)
            continue;
        if (skipFrames > 0)
        {
            --skipFrames;
            continue;
        }
        frames.push_back(FrameFromFunctionName(name));
    }
    _frames = managed::NewArray<managed::Ref<StackFrame>>(static_cast<int32_t>(frames.size()));
    for (size_t i = 0; i < frames.size(); ++i)
        (*_frames)[static_cast<int32_t>(i)] = frames[i];
}

StackTrace::StackTrace(const managed::Ref<FrameArray>& frames) : _frames(frames)
{
}

managed::Ref<StackFrame> StackTrace::GetFrame(int32_t index) const
{
    if (index < 0 || index >= get_FrameCount())
        managed::Raise<ArgumentOutOfRangeException>("index");
    return (*_frames)[index];
}
}

namespace System
{
managed::Ref<AppDomain> AppDomain::get_CurrentDomain()
{
    return Diagnostics::DiagnosticsFile::s_AppDomain->domain;
}

void AppDomain::add_UnhandledException(const managed::Ref<UnhandledExceptionEventHandler>& handler)
{
    managed::AddHandler(_unhandledException, handler);
    managed::SetUnhandledExceptionHandler(&Diagnostics::DiagnosticsFile::ReportToDomain);
}

void AppDomain::remove_UnhandledException(const managed::Ref<UnhandledExceptionEventHandler>& handler)
{
    managed::RemoveHandler(_unhandledException, handler);
}

void AppDomain::RaiseUnhandledException(const managed::Ref<Object>& exception, bool isTerminating)
{
    managed::Ref<UnhandledExceptionEventHandler> handlers = _unhandledException;
    if (handlers.IsNull())
        return;
    handlers->Invoke(managed::Ref<Object>(this), managed::New<UnhandledExceptionEventArgs>(exception, isTerminating));
}
}

KELVO_REFLECT_IN(System::Diagnostics::StackFrame, managed::kCorlibName)
{
    KELVO_FIELD(_typeNamespace).Private();
    KELVO_FIELD(_typeName).Private();
    KELVO_FIELD(_methodName).Private();
    KELVO_FIELD(_parameterTypeNames).Private();
    KELVO_FIELD(_fileName).Private();
    KELVO_FIELD(_lineNumber).Private();
}
KELVO_REFLECT_IN(System::Diagnostics::StackTrace, managed::kCorlibName)
{
    KELVO_FIELD(_frames).Private();
}
KELVO_REFLECT_IN(System::Diagnostics::Debugger, managed::kCorlibName) {}
KELVO_REFLECT_IN(System::UnhandledExceptionEventArgs, managed::kCorlibName)
{
    KELVO_FIELD(_exception).Private();
    KELVO_FIELD(_isTerminating).Private();
}
KELVO_REFLECT_IN(System::UnhandledExceptionEventHandler, managed::kCorlibName) {}
KELVO_REFLECT_IN(System::AppDomain, managed::kCorlibName)
{
    KELVO_FIELD(_unhandledException).Private();
}
