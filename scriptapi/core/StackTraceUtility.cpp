#include "scriptapi/core/StackTraceUtility.h"

#include <string>
#include <string_view>
#include <vector>
#include "Platform/ClassLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/Debug.h"

namespace KelvoEngine
{
namespace StackTraceUtilityFile
{
using Text = std::u16string;
using View = std::u16string_view;

struct Statics
{
    managed::Ref<System::String> projectFolder = System::String::Empty();
    managed::Ref<System::UnhandledExceptionEventHandler> catcher;
};
managed::Static<Statics> s_Statics;

// The frames that only carry the logging machinery get no location.
struct SkipName
{
    const char16_t* method; // null: any method
    const char16_t* className;
    const char16_t* nameSpace;
};
constexpr SkipName kSkipNames[5] = {
    {nullptr, u"Debug", u"KelvoEngine"},
    {nullptr, u"ScriptLogger", u"KelvoEngine"},
    {nullptr, u"DebugLogHandler", u"KelvoEngine"},
    {nullptr, u"Assert", u"KelvoEngine.Assertions"},
    {u"ExtractStackTrace", u"StackTraceUtility", u"KelvoEngine"},
};

View ViewOf(const managed::Ref<System::String>& text)
{
    return text.IsNull() ? View() : text->View();
}

bool TextEquals(const managed::Ref<System::String>& text, const char16_t* expected)
{
    return !text.IsNull() && text->View() == View(expected);
}

bool StartsWith(View text, View prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

void ReplaceAll(Text& text, View from, View to)
{
    if (from.empty())
        return;
    for (size_t at = text.find(from); at != Text::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Trims the characters the class library's Trim treats as white space.
View Trimmed(View text)
{
    auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x2028 || c == 0x2029 || c == 0x3000; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool IsSystemLine(View line)
{
    for (const char16_t* prefix : StackTraceUtility::kSystemPrefixes)
        if (StartsWith(line, prefix))
            return true;
    return false;
}

managed::Ref<System::String> TypeNameOf(System::Object* object)
{
    return managed::Str(object->GetClass()->GetName());
}
}

void StackTraceUtility::SetProjectFolder(const managed::Ref<System::String>& folder)
{
    managed::Ref<System::String> stored = folder;
    if (!System::String::IsNullOrEmpty(folder))
        stored = folder->Replace(managed::Str(kBackslashPath), managed::Str(kSlashPath));
    StackTraceUtilityFile::s_Statics->projectFolder = stored;
}

managed::Ref<System::String> StackTraceUtility::GetProjectFolder()
{
    return StackTraceUtilityFile::s_Statics->projectFolder;
}

managed::Ref<System::String> StackTraceUtility::ExtractStackTrace()
{
    return ExtractFormattedStackTrace(managed::New<System::Diagnostics::StackTrace>(1, true));
}

bool StackTraceUtility::IsSkippedFrame(const managed::Ref<System::Diagnostics::StackFrame>& frame)
{
    using namespace StackTraceUtilityFile;
    for (const SkipName& skip : kSkipNames)
    {
        if (!TextEquals(frame->GetTypeName(), skip.className) || !TextEquals(frame->GetTypeNamespace(), skip.nameSpace))
            continue;
        if (skip.method == nullptr || TextEquals(frame->GetMethodName(), skip.method))
            return true;
    }
    return false;
}

managed::Ref<System::String> StackTraceUtility::ExtractFormattedStackTrace(const managed::Ref<System::Diagnostics::StackTrace>& trace)
{
    using namespace StackTraceUtilityFile;
    Text text;
    text.reserve(255);
    const View projectFolder = ViewOf(GetProjectFolder());
    for (int32_t i = 0; i < trace->get_FrameCount(); ++i)
    {
        managed::Ref<System::Diagnostics::StackFrame> frame = trace->GetFrame(i);
        if (!frame->HasMethod() || !frame->HasDeclaringType())
            continue;
        if (!System::String::IsNullOrEmpty(frame->GetTypeNamespace()))
            text.append(ViewOf(frame->GetTypeNamespace())).append(kNamespaceSeparator);
        text.append(ViewOf(frame->GetTypeName())).append(kMemberSeparator).append(ViewOf(frame->GetMethodName())).append(kParameterOpener);
        managed::Ref<System::Diagnostics::StackFrame::StringArray> parameters = frame->GetParameterTypeNames();
        const int32_t parameterCount = parameters.IsNull() ? 0 : parameters->get_Length();
        for (int32_t p = 0; p < parameterCount; ++p)
        {
            if (p != 0)
                text.append(kParameterSeparator);
            managed::Ref<System::String> parameter = (*parameters)[p];
            text.append(parameter->View()); // a null parameter record raises here
        }
        text.append(kCloser);
        managed::Ref<System::String> fileName = frame->GetFileName();
        if (!fileName.IsNull() && !IsSkippedFrame(frame))
        {
            Text file(ViewOf(fileName));
            Text normalised = file;
            ReplaceAll(normalised, kBackslashPath, kSlashPath);
            if (!projectFolder.empty() && StartsWith(normalised, projectFolder))
                file.erase(0, projectFolder.size());
            text.append(kLocationOpener).append(file).append(kMemberSeparator);
            const std::string line = std::to_string(frame->GetFileLineNumber());
            text.append(Text(line.begin(), line.end())).append(kCloser);
        }
        text.append(kLineTerminator);
    }
    return System::String::FromUtf16(text);
}

bool StackTraceUtility::IsSystemStacktraceType(const managed::Ref<System::Object>& name)
{
    managed::Ref<System::String> text = managed::Cast<System::String>(name);
    return StackTraceUtilityFile::IsSystemLine(StackTraceUtilityFile::ViewOf(text));
}

managed::Ref<System::String> StackTraceUtility::PostprocessLine(managed::Ref<System::String> lineText, bool strip)
{
    using namespace StackTraceUtilityFile;
    Text line(ViewOf(lineText));
    for (const char16_t* marker : kDropMarkers)
        if (line.find(marker) != Text::npos)
            return managed::Ref<System::String>();
    if (strip && StartsWith(line, kBracketedLineOpener) && line.size() >= View(kAddressTagCloser).size() &&
        View(line).substr(line.size() - View(kAddressTagCloser).size()) == View(kAddressTagCloser))
        return managed::Ref<System::String>();
    if (StartsWith(line, kRemovedPrefix))
        line.erase(0, View(kRemovedPrefix).size());
    const size_t open = line.find(kAddressTagOpener);
    if (open != Text::npos)
    {
        const size_t close = line.find(kAddressTagCloser, open);
        if (close != Text::npos && close > open)
            line.erase(open, close - open + 1);
    }
    ReplaceAll(line, kRemovedText, u"");
    ReplaceAll(line, kBackslashPath, kSlashPath);
    const View projectFolder = ViewOf(GetProjectFolder());
    ReplaceAll(line, projectFolder, u"");
    ReplaceAll(line, u"\\", u"/");
    const size_t location = line.rfind(kLocationMarker);
    if (location != Text::npos)
    {
        line.erase(location, 5);
        line.insert(location, kLocationOpener);
        line.append(kCloser);
    }
    return System::String::FromUtf16(line);
}

managed::Ref<System::String> StackTraceUtility::PostprocessStacktrace(const managed::Ref<System::String>& oldString, bool stripEngineInternalInformation)
{
    using namespace StackTraceUtilityFile;
    if (oldString.IsNull())
        return System::String::Empty();
    std::vector<Text> pieces;
    View raw = oldString->View();
    for (size_t start = 0;;)
    {
        const size_t end = raw.find(u'\n', start);
        pieces.emplace_back(Trimmed(raw.substr(start, end == View::npos ? View::npos : end - start)));
        if (end == View::npos)
            break;
        start = end + 1;
    }
    managed::Ref<System::Text::StringBuilder> builder = managed::New<System::Text::StringBuilder>(oldString->get_Length());
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        Text line = pieces[i];
        if (line.empty() || line[0] == u'\n' || StartsWith(line, kSkipPrefix))
            continue;
        if (stripEngineInternalInformation)
        {
            if (StartsWith(line, kEndPrefix))
                break;
            if (i + 1 < pieces.size() && IsSystemLine(line))
            {
                if (IsSystemLine(pieces[i + 1]))
                    continue;
                const size_t cut = line.find(kCutMarker);
                if (cut != Text::npos)
                    line.erase(cut);
            }
        }
        managed::Ref<System::String> processed = PostprocessLine(System::String::FromUtf16(line), stripEngineInternalInformation);
        if (processed.IsNull())
            continue;
        builder->Append(processed)->Append(managed::Str(kLineTerminator));
    }
    return builder->ToString();
}

void StackTraceUtility::ExtractStringFromExceptionInternal(const managed::Ref<System::Object>& exceptionObject, managed::Ref<System::String>& message,
    managed::Ref<System::String>& stackTrace)
{
    if (exceptionObject.IsNull())
        managed::Raise<System::ArgumentException>("ExtractStringFromExceptionInternal called with null exception");
    managed::Ref<System::Exception> exception = managed::As<System::Exception>(exceptionObject);
    if (exception.IsNull())
        managed::Raise<System::ArgumentException>("ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception");
    managed::Ref<System::String> ownTrace = exception->get_StackTrace();
    const int32_t capacity = ownTrace.IsNull() ? 512 : ownTrace->get_Length() * 2;
    managed::Ref<System::Text::StringBuilder> builder = managed::New<System::Text::StringBuilder>(capacity);
    managed::Ref<System::String> terminator = managed::Str(kLineTerminator);
    message = System::String::Empty();
    managed::Ref<System::String> trace = System::String::Empty();
    for (managed::Ref<System::Exception> current = exception; !current.IsNull(); current = current->get_InnerException())
    {
        managed::Ref<System::String> currentTrace = current->get_StackTrace();
        trace = trace->get_Length() == 0 ? currentTrace : System::String::Concat(currentTrace, terminator, trace);
        if (trace.IsNull())
            trace = System::String::Empty();
        managed::Ref<System::String> thisMessage = StackTraceUtilityFile::TypeNameOf(current.Get());
        managed::Ref<System::String> text = current->get_Message();
        if (!text.IsNull() && text->Trim()->get_Length() != 0)
            thisMessage = System::String::Concat(thisMessage, managed::Str(kMessageSeparator), text);
        message = thisMessage;
        if (!current->get_InnerException().IsNull())
            trace = System::String::Concat(managed::Str(kRethrowPrefix), thisMessage, terminator, trace);
    }
    builder->Append(System::String::Concat(trace, terminator));
    builder->Append(ExtractFormattedStackTrace(managed::New<System::Diagnostics::StackTrace>(1, true)));
    stackTrace = builder->ToString();
}

void UnhandledExceptionHandler::RegisterUECatcher()
{
    managed::Ref<System::UnhandledExceptionEventHandler>& catcher = StackTraceUtilityFile::s_Statics->catcher;
    if (catcher.IsNull())
        catcher = managed::Bind<System::UnhandledExceptionEventHandler>(&UnhandledExceptionHandler::HandleUnhandledException);
    // A second start-up must not report every exception twice.
    System::AppDomain::get_CurrentDomain()->remove_UnhandledException(catcher);
    System::AppDomain::get_CurrentDomain()->add_UnhandledException(catcher);
}

void UnhandledExceptionHandler::HandleUnhandledException(managed::Ref<System::Object>, managed::Ref<System::UnhandledExceptionEventArgs> args)
{
    using Native = void(System::String*, System::String*, System::String*);
    constexpr const char* kNativeHandler =
        "KelvoEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler(System.String,System.String,System.String)";
    managed::Ref<System::Exception> exception = managed::As<System::Exception>(args->get_ExceptionObject());
    if (exception.IsNull())
    {
        KELVO_ICALL(Native, kNativeHandler)(nullptr, nullptr, nullptr);
        return;
    }
    PrintException(exception);
    managed::Ref<System::String> typeName = StackTraceUtilityFile::TypeNameOf(exception.Get());
    managed::Ref<System::String> message = exception->get_Message();
    managed::Ref<System::String> trace = exception->get_StackTrace();
    KELVO_ICALL(Native, kNativeHandler)(typeName.Get(), message.Get(), trace.Get());
}

void UnhandledExceptionHandler::PrintException(const managed::Ref<System::Exception>& exception)
{
    for (managed::Ref<System::Exception> current = exception; !current.IsNull(); current = current->get_InnerException())
        Debug::LogException(current);
}
}

KELVO_REFLECT(KelvoEngine::StackTraceUtility)
{
    KELVO_METHOD(SetProjectFolder);
    KELVO_METHOD(ExtractStackTrace);
    KELVO_METHOD(PostprocessStacktrace);
    KELVO_METHOD(ExtractStringFromExceptionInternal);
    KELVO_METHOD(ExtractFormattedStackTrace);
    KELVO_METHOD(IsSystemStacktraceType);
}
KELVO_REFLECT(KelvoEngine::UnhandledExceptionHandler)
{
    KELVO_METHOD(RegisterUECatcher);
    KELVO_METHOD(HandleUnhandledException);
    KELVO_METHOD(PrintException);
}
