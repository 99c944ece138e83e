// Script logging: the logger's filter, the default logger's path through its sink, assertions,
// the engine exception's result code, the stream callbacks and the stack-trace text.

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Platform/ClassLibrary/Diagnostics.h"
#include "Platform/ClassLibrary/IO.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Assert.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/KelvoLogWriter.h"
#include "scriptapi/core/Object.h"
#include "scriptapi/core/StackTraceUtility.h"

namespace LoggingTestsDetail
{
constexpr const char* kImage = "ScriptApiLogging.Tests.dll";
using KelvoEngine::LogType;
using managed::Ref;

// A sink that keeps every call as "type|context|text".
class RecordingSink : public System::Object, public KelvoEngine::ILogSink
{
    KELVO_CLASS(RecordingSink, System::Object)
public:
    void LogFormat(LogType logType, const Ref<KelvoEngine::EngineObject>& context, const Ref<System::String>& format,
        const Ref<KelvoEngine::ObjectArray>& args) override
    {
        calls.push_back(std::to_string(static_cast<int>(logType)) + "|" + (context.IsNull() ? "-" : "ctx") + "|" +
            System::String::Format(format, args)->ToUtf8());
    }
    void LogException(const Ref<System::Exception>& exception, const Ref<KelvoEngine::EngineObject>&) override
    {
        calls.push_back("exception|" + exception->get_Message()->ToUtf8());
    }
    std::vector<std::string> calls;
};

// Counts its text conversions: a rejected message must never be converted.
class CountingMessage : public System::Object
{
    KELVO_CLASS(CountingMessage, System::Object)
public:
    Ref<System::String> ToString() override
    {
        ++conversions;
        return managed::Str("counted");
    }
    int conversions = 0;
};

class FormattableMessage : public System::Object, public System::IFormattable
{
    KELVO_CLASS(FormattableMessage, System::Object)
public:
    using System::Object::ToString;
    Ref<System::String> ToString(const Ref<System::String>& format, const Ref<System::Object>& provider) override
    {
        return managed::Str(format.IsNull() && provider.IsNull() ? "invariant form" : "other form");
    }
};

// A stream that can only write.
class WriteOnlyStream : public System::IO::MemoryStream
{
    KELVO_CLASS(WriteOnlyStream, System::IO::MemoryStream)
public:
    bool get_CanRead() override { return false; }
};

// The default logger's sink replaced by a recording one for one test.
class DebugSinkScope
{
public:
    DebugSinkScope() : m_Previous(KelvoEngine::Debug::get_logger()->get_sink())
    {
        KelvoEngine::Debug::get_logger()->set_sink(Ref<KelvoEngine::ILogSink>(sink));
    }
    ~DebugSinkScope() { KelvoEngine::Debug::get_logger()->set_sink(m_Previous); }
    Ref<RecordingSink> sink = managed::New<RecordingSink>();

private:
    Ref<KelvoEngine::ILogSink> m_Previous;
};

Ref<KelvoEngine::ObjectArray> Args(const char* text)
{
    return managed::NewArray<Ref<System::Object>>({Ref<System::Object>(managed::Str(text))});
}
}

KELVO_REFLECT_IN(LoggingTestsDetail::RecordingSink, LoggingTestsDetail::kImage)
{
    c.Interface<KelvoEngine::ILogSink>();
}
KELVO_REFLECT_IN(LoggingTestsDetail::CountingMessage, LoggingTestsDetail::kImage) {}
KELVO_REFLECT_IN(LoggingTestsDetail::FormattableMessage, LoggingTestsDetail::kImage)
{
    c.Interface<System::IFormattable>();
}
KELVO_REFLECT_IN(LoggingTestsDetail::WriteOnlyStream, LoggingTestsDetail::kImage) {}

namespace
{
using namespace LoggingTestsDetail;
using KelvoEngine::ScriptLogger;

TEST(ScriptLoggerTests, TheTypeFilterPassesTypesUpToItAndExceptionsAlways)
{
    struct Case
    {
        LogType filter;
        std::vector<LogType> passing;
    };
    const Case cases[] = {
        {LogType::Log, {LogType::Error, LogType::Assert, LogType::Warning, LogType::Log, LogType::Exception}},
        {LogType::Warning, {LogType::Error, LogType::Assert, LogType::Warning, LogType::Exception}},
        {LogType::Error, {LogType::Error, LogType::Exception}},
        {LogType::Exception, {LogType::Exception}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.filter));
        Ref<RecordingSink> sink = managed::New<RecordingSink>();
        Ref<ScriptLogger> logger = managed::New<ScriptLogger>(Ref<KelvoEngine::ILogSink>(sink));
        logger->typeFilter = c.filter;
        std::vector<std::string> expected;
        for (int type = 0; type <= 4; ++type)
        {
            logger->Log(static_cast<LogType>(type), Ref<System::Object>(managed::Str("m")));
            for (LogType passing : c.passing)
                if (static_cast<int>(passing) == type)
                    expected.push_back(std::to_string(type) + "|-|m");
        }
        EXPECT_EQ(expected, sink->calls);
    }
}

TEST(ScriptLoggerTests, AFreshLoggerIsEnabledWithFilterLogAndDisablingDropsEverything)
{
    Ref<RecordingSink> sink = managed::New<RecordingSink>();
    Ref<ScriptLogger> logger = managed::New<ScriptLogger>(Ref<KelvoEngine::ILogSink>(sink));
    EXPECT_TRUE(logger->get_enabled());
    EXPECT_EQ(LogType::Log, logger->get_typeFilter());
    logger->set_enabled(false);
    Ref<CountingMessage> message = managed::New<CountingMessage>();
    logger->Log(LogType::Error, Ref<System::Object>(message));
    logger->LogFormat(LogType::Error, managed::Str("{0}"), Args("x"));
    logger->LogException(managed::New<System::Exception>("boom"), Ref<KelvoEngine::EngineObject>());
    EXPECT_TRUE(sink->calls.empty());
    EXPECT_EQ(0, message->conversions);

    // Enabled again, the exception passes whatever the filter says.
    logger->set_enabled(true);
    logger->set_typeFilter(LogType::Error);
    logger->LogException(managed::New<System::Exception>("boom"), Ref<KelvoEngine::EngineObject>());
    logger->Log(LogType::Log, Ref<System::Object>(message));
    EXPECT_EQ(std::vector<std::string>{"exception|boom"}, sink->calls);
    EXPECT_EQ(0, message->conversions);
}

TEST(ScriptLoggerTests, MessagesBecomeTextNullAndFormattableIncluded)
{
    Ref<RecordingSink> sink = managed::New<RecordingSink>();
    Ref<ScriptLogger> logger = managed::New<ScriptLogger>(Ref<KelvoEngine::ILogSink>(sink));
    logger->Log(LogType::Log, Ref<System::Object>());
    logger->Log(LogType::Log, Ref<System::Object>(managed::New<FormattableMessage>()));
    Ref<CountingMessage> counted = managed::New<CountingMessage>();
    logger->Log(LogType::Warning, Ref<System::Object>(counted), managed::New<KelvoEngine::Object>());
    EXPECT_EQ((std::vector<std::string>{"3|-|Null", "3|-|invariant form", "2|ctx|counted"}), sink->calls);
    EXPECT_EQ(1, counted->conversions);
}

TEST(ScriptLoggerTests, ANullSinkFailsOnlyWhenACallPasses)
{
    Ref<ScriptLogger> logger = managed::New<ScriptLogger>(Ref<KelvoEngine::ILogSink>());
    logger->typeFilter = LogType::Error;
    logger->Log(LogType::Log, Ref<System::Object>(managed::Str("dropped")));
    EXPECT_THROW(logger->Log(LogType::Error, Ref<System::Object>(managed::Str("kept"))), managed::Catch<System::NullReferenceException>);
}

TEST(DebugTests, EveryMemberReachesTheDefaultLoggersSinkWithItsType)
{
    DebugSinkScope scope;
    using KelvoEngine::Debug;
    Ref<KelvoEngine::Object> context = managed::New<KelvoEngine::Object>();
    Debug::Log(Ref<System::Object>(managed::Str("a")));
    Debug::LogError(Ref<System::Object>(managed::Str("b")), context);
    Debug::LogWarningFormat(managed::Str("c{0}"), Args("!"));
    Debug::LogErrorFormat(context, managed::Str("d{0}"), Args("?"));
    Debug::LogAssertion(Ref<System::Object>(managed::Str("e")));
    Debug::LogException(managed::New<System::Exception>("f"));
    EXPECT_EQ((std::vector<std::string>{"3|-|a", "0|ctx|b", "2|-|c!", "0|ctx|d?", "1|-|e", "exception|f"}), scope.sink->calls);
    // A bad pattern is the class library's FormatException, unchanged.
    EXPECT_THROW(Debug::LogFormat(managed::Str("{1}"), Args("only one")), managed::Catch<System::FormatException>);
}

TEST(DebugTests, TheLogHandlerRefusesANullException)
{
    Ref<KelvoEngine::DebugLogHandler> handler = managed::New<KelvoEngine::DebugLogHandler>();
    try
    {
        handler->LogException(Ref<System::Exception>(), Ref<KelvoEngine::EngineObject>());
        ADD_FAILURE() << "no exception";
    }
    catch (managed::Catch<System::ArgumentNullException> e)
    {
        EXPECT_EQ("exception", e->get_ParamName()->ToUtf8());
    }
}

TEST(AssertTests, FailLogsUnlessExceptionsAreAsked)
{
    using KelvoEngine::Assertions::Assert;
    DebugSinkScope scope;
    ASSERT_FALSE(Assert::get_raiseExceptions());
    Assert::Fail(Ref<System::String>(), managed::Str("u"));
    Assert::Fail(managed::Str("m"), Ref<System::String>());
    Assert::Fail(managed::Str("m"), managed::Str("u"));
    EXPECT_EQ((std::vector<std::string>{"1|-|u\n", "1|-|m", "1|-|u\nm"}), scope.sink->calls);

    Assert::set_raiseExceptions(true);
    EXPECT_THROW(Assert::Fail(managed::Str("m"), managed::Str("u")), managed::Catch<KelvoEngine::Assertions::AssertionException>);
    Assert::set_raiseExceptions(false);
    EXPECT_EQ(3u, scope.sink->calls.size());
}

TEST(AssertTests, EqualityAssertionsFailOnlyOnDifferentValues)
{
    using KelvoEngine::Assertions::Assert;
    DebugSinkScope scope;
    Assert::AreEqual(3, 3);
    // A destroyed engine object equals null.
    Assert::AreEqual(managed::New<KelvoEngine::Object>(), Ref<KelvoEngine::Object>(), managed::Str("gone"));
    EXPECT_TRUE(scope.sink->calls.empty());

    Assert::AreEqual(3, 4);
    ASSERT_EQ(1u, scope.sink->calls.size());
    EXPECT_EQ("1|-|Assertion failure. Values are not equal.\nExpected: 4 == 3", scope.sink->calls[0]);
}

TEST(AssertTests, TheGenericEqualityLetsEngineObjectsDecideAndBoxesOtherValues)
{
    using KelvoEngine::Assertions::Assert;
    DebugSinkScope scope;
    // Over an engine-object class: a destroyed object equals null.
    Ref<KelvoEngine::GameObject> destroyed = managed::Cast<KelvoEngine::GameObject>(KelvoEngine::GameObject::StaticClass()->CreateUninitialized());
    Assert::AreEqual<Ref<KelvoEngine::GameObject>>(destroyed, Ref<KelvoEngine::GameObject>(), managed::Str("gone"));
    EXPECT_TRUE(scope.sink->calls.empty());

    Assert::AreEqual<int32_t>(5, 6, managed::Str("user"));
    ASSERT_EQ(1u, scope.sink->calls.size());
    EXPECT_EQ("1|-|user\nAssertion failure. Values are not equal.\nExpected: 6 == 5", scope.sink->calls[0]);
    Assert::AreEqual<int32_t>(7, 7, managed::Str("user"));
    EXPECT_EQ(1u, scope.sink->calls.size());
}

TEST(AssertTests, AssertionExceptionAddsTheUserMessageOnlyWhenThereIsOne)
{
    using KelvoEngine::Assertions::AssertionException;
    EXPECT_EQ("base", managed::New<AssertionException>(managed::Str("base"), Ref<System::String>())->get_Message()->ToUtf8());
    EXPECT_EQ("base\nuser", managed::New<AssertionException>(managed::Str("base"), managed::Str("user"))->get_Message()->ToUtf8());
}

TEST(AssertTests, TheEngineExceptionCarriesItsResultCode)
{
    EXPECT_EQ(static_cast<int32_t>(0x80004003u), managed::New<KelvoEngine::KelvoException>()->get_HResult());
    EXPECT_EQ(static_cast<int32_t>(0x80004003u), managed::New<KelvoEngine::KelvoException>("text")->get_HResult());
    EXPECT_EQ(static_cast<int32_t>(0x80131500u), managed::New<System::Exception>("text")->get_HResult());
}

TEST(ManagedStreamHelpersTests, CallbacksCheckTheAddressThenTheStream)
{
    using KelvoEngine::ManagedStreamHelpers;
    using Stream = System::IO::Stream;
    Ref<managed::Array<uint8_t>> ten = managed::NewArray<uint8_t>(10);
    Ref<System::IO::MemoryStream> nonSeekable = managed::New<System::IO::MemoryStream>(ten, true);
    nonSeekable->MakeNonSeekable();
    struct Case
    {
        const char* name;
        Ref<Stream> stream;
        bool zeroAddress;
        const char* expectedClass;
        const char* expectedMessage;
    };
    const Case cases[] = {
        {"zero address before a null stream", Ref<Stream>(), true, "ArgumentException", "Return value address cannot be 0."},
        {"null stream", Ref<Stream>(), false, "ArgumentNullException", "Stream reference cannot be null."},
        {"write-only stream", Ref<Stream>(managed::New<WriteOnlyStream>()), false, "ArgumentException", "Stream does not support reading."},
        {"non-seekable stream", Ref<Stream>(nonSeekable), false, "ArgumentException", "Stream does not support seeking."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int64_t result = -7;
        void* address = c.zeroAddress ? nullptr : &result;
        try
        {
            ManagedStreamHelpers::ManagedStreamSeek(0, 0, c.stream, address);
            ADD_FAILURE() << "no exception";
        }
        catch (managed::Catch<System::Exception> e)
        {
            EXPECT_STREQ(c.expectedClass, e->GetClass()->GetName());
            EXPECT_EQ(0u, e->get_Message()->ToUtf8().rfind(c.expectedMessage, 0)) << e->get_Message()->ToUtf8();
        }
        EXPECT_EQ(-7, result);
    }
}

TEST(ManagedStreamHelpersTests, ResultsAreWrittenWithTheirWidths)
{
    using KelvoEngine::ManagedStreamHelpers;
    Ref<managed::Array<uint8_t>> bytes = managed::NewArray<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Ref<System::IO::Stream> stream = managed::New<System::IO::MemoryStream>(bytes, false);
    int64_t length = 0;
    ManagedStreamHelpers::ManagedStreamLength(stream, &length);
    EXPECT_EQ(10, length);
    int64_t position = 0;
    ManagedStreamHelpers::ManagedStreamSeek(-3, 2, stream, &position);
    EXPECT_EQ(7, position);
    Ref<managed::Array<uint8_t>> buffer = managed::NewArray<uint8_t>(8);
    int32_t read[2] = {0, 0x5555};
    ManagedStreamHelpers::ManagedStreamRead(buffer, 1, 5, stream, &read[0]);
    EXPECT_EQ(3, read[0]);
    EXPECT_EQ(0x5555, read[1]); // 32 bits written, no more
    EXPECT_EQ(8, (*buffer)[1]);
    EXPECT_EQ(10, (*buffer)[3]);
}

// Synthetic frames through the formatter.
TEST(StackTraceUtilityTests, FramesAreFormattedWithLocationsWhereTheyHaveAFile)
{
    using KelvoEngine::StackTraceUtility;
    using System::Diagnostics::StackFrame;
    auto names = [](std::initializer_list<const char*> list) {
        Ref<StackFrame::StringArray> array = managed::NewArray<Ref<System::String>>(static_cast<int32_t>(list.size()));
        int32_t i = 0;
        for (const char* name : list)
            (*array)[i++] = managed::Str(name);
        return array;
    };
    Ref<managed::Array<Ref<StackFrame>>> frames = managed::NewArray<Ref<StackFrame>>({
        managed::New<StackFrame>(managed::Str("Game"), managed::Str("Team"), managed::Str("Score"), names({"Int32", "String"}),
            managed::Str("C:\\Project\\Assets\\Team.cs"), 12),
        managed::New<StackFrame>(managed::Str(""), managed::Str("Ball"), managed::Str("Roll"), names({}), Ref<System::String>(), 0),
        managed::New<StackFrame>(managed::Str("KelvoEngine"), managed::Str("Debug"), managed::Str("Log"), names({"Object"}),
            managed::Str("Debug.cs"), 5),
        managed::New<StackFrame>(managed::Str("KelvoEngine"), Ref<System::String>(), managed::Str("Loose"), names({}), Ref<System::String>(), 0),
        managed::New<StackFrame>(),
    });
    Ref<System::Diagnostics::StackTrace> trace = managed::New<System::Diagnostics::StackTrace>(frames);
    StackTraceUtility::SetProjectFolder(managed::Str("C:\\Project\\"));
    EXPECT_EQ("C:/Project/", StackTraceUtility::GetProjectFolder()->ToUtf8());
    EXPECT_EQ("Game.Team:Score(Int32, String) (at Assets\\Team.cs:12)\nBall:Roll()\nKelvoEngine.Debug:Log(Object)\n",
        StackTraceUtility::ExtractFormattedStackTrace(trace)->ToUtf8());
    StackTraceUtility::SetProjectFolder(System::String::Empty());
    EXPECT_EQ(0u, StackTraceUtility::ExtractFormattedStackTrace(trace)->ToUtf8().find("Game.Team:Score(Int32, String) (at C:\\Project\\Assets\\Team.cs:12)\n"));

    // A null parameter record is the formatter's null-reference exception.
    Ref<StackFrame::StringArray> broken = managed::NewArray<Ref<System::String>>(1);
    Ref<System::Diagnostics::StackTrace> brokenTrace = managed::New<System::Diagnostics::StackTrace>(managed::NewArray<Ref<StackFrame>>(
        {managed::New<StackFrame>(managed::Str("N"), managed::Str("C"), managed::Str("M"), broken, Ref<System::String>(), 0)}));
    EXPECT_THROW(StackTraceUtility::ExtractFormattedStackTrace(brokenTrace), managed::Catch<System::NullReferenceException>);
}

TEST(StackTraceUtilityTests, PostprocessingCleansRawTraces)
{
    using KelvoEngine::StackTraceUtility;
    struct Case
    {
        const char* name;
        const char* raw;
        const char* cleaned;
    };
    const Case cases[] = {
        {"blank and space-only lines dropped", "A:B()\n\n   \nC:D()", "A:B()\nC:D()\n"},
        {"the end prefix stops the output", "A:B()\n--- End of script frames ---\nC:D()", "A:B()\n"},
        {"of two system lines the first goes", "System.X:Y()\nSystem.Z:W()\nGame:Run()", "System.Z:W()\nGame:Run()\n"},
        {"a system line before another is cut at the marker", "System.Z:W() <0x12>\nGame:Run()", "System.Z:W()\nGame:Run()\n"},
        {"the last line is never compared with a successor", "Game:Run()\nSystem.X:Y()", "Game:Run()\nSystem.X:Y()\n"},
        {"skip prefix and drop markers", "(wrapper native)\nKelvoEngine.DebugLogHandler:Internal_Log()\nA:B()", "A:B()\n"},
        {"bracketed lines dropped", "[0x1 in here]\nA:B()", "A:B()\n"},
        {"leading at and address tags removed", "at A:B() [0x00012] more", "A:B()  more\n"},
        {"locations rewritten with the formatter's texts", "A:B() --> C:\\Proj\\x.cs:4", "A:B() (at C:/Proj/x.cs:4)\n"},
        {"a null text", nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ref<System::String> raw = c.raw != nullptr ? managed::Str(c.raw) : Ref<System::String>();
        EXPECT_EQ(c.cleaned, StackTraceUtility::PostprocessStacktrace(raw, true)->ToUtf8());
    }
    // The project folder is cut from file names.
    StackTraceUtility::SetProjectFolder(managed::Str("/home/p/"));
    EXPECT_EQ("A:B() (at Assets/x.cs:4)\n", StackTraceUtility::PostprocessStacktrace(managed::Str("A:B() --> /home/p/Assets/x.cs:4"), true)->ToUtf8());
    StackTraceUtility::SetProjectFolder(System::String::Empty());
    // Without stripping, the end prefix is an ordinary line.
    EXPECT_EQ("A:B()\n--- End of script frames\n", StackTraceUtility::PostprocessStacktrace(managed::Str("A:B()\n--- End of script frames"), false)->ToUtf8());
    EXPECT_THROW(StackTraceUtility::IsSystemStacktraceType(managed::New<System::Object>()), managed::Catch<System::InvalidCastException>);
}

TEST(StackTraceUtilityTests, ExceptionTextGivesTheInnermostMessageAndTracesInnermostFirst)
{
    using KelvoEngine::StackTraceUtility;
    Ref<System::Exception> inner = managed::New<System::InvalidOperationException>("inner");
    Ref<System::Exception> middle = managed::New<System::ArgumentException>(managed::Str("middle"), Ref<System::String>(), inner);
    Ref<System::Exception> outer = managed::New<System::Exception>(managed::Str("  "), middle);
    Ref<System::String> message;
    Ref<System::String> trace;
    StackTraceUtility::ExtractStringFromExceptionInternal(Ref<System::Object>(outer), message, trace);
    EXPECT_EQ("InvalidOperationException: inner", message->ToUtf8());
    // No frames were captured: each part is empty, the rethrow lines stay in order.
    EXPECT_EQ(0u, trace->ToUtf8().find("\nRethrow as ArgumentException: middle\n\nRethrow as Exception\n\n")) << trace->ToUtf8();

    EXPECT_THROW(StackTraceUtility::ExtractStringFromExceptionInternal(Ref<System::Object>(), message, trace),
        managed::Catch<System::ArgumentException>);
    EXPECT_THROW(StackTraceUtility::ExtractStringFromExceptionInternal(managed::New<System::Object>(), message, trace),
        managed::Catch<System::ArgumentException>);
}

TEST(UnhandledExceptionHandlerTests, PrintExceptionLogsTheChainOutermostFirst)
{
    DebugSinkScope scope;
    Ref<System::Exception> inner = managed::New<System::Exception>("inner");
    KelvoEngine::UnhandledExceptionHandler::PrintException(managed::New<System::Exception>(managed::Str("outer"), inner));
    EXPECT_EQ((std::vector<std::string>{"exception|outer", "exception|inner"}), scope.sink->calls);
}
}
