// The managed stack-trace provider of the log and the text of managed exceptions, over the
// real core module's StackTraceUtility.

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/StackTrace.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingStackTraceTestsDetail
{
struct Traces
{
    core::string stripped{"untouched"};
    core::string full{"untouched"};
};

// Counted as script code (the fixture adds this namespace), so the script stack has a frame.
__attribute__((noinline)) Traces ProvideFromScript(uint32_t mode)
{
    Traces traces;
    core::string file("Game.cs");
    int line = 7;
    Scripting::ProvideManagedStackTrace(core::string("message"), traces.stripped, traces.full, 0, file, line, mode, 0);
    asm volatile("" ::: "memory"); // keeps the call from becoming a tail call
    return traces;
}
}

namespace
{
using ScriptingStackTraceTestsDetail::Traces;

class ScriptingStackTraceTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        managed::AddScriptNamespace("ScriptingStackTraceTestsDetail::");
    }

    // On a thread of its own that attaches to the runtime (the test thread may never have).
    template<class F>
    static Traces OnAttachedThread(F function)
    {
        Traces traces;
        std::thread worker([&] {
            ScriptingRuntime::AttachThread(ScriptingRuntime::GetRootDomain());
            traces = function();
        });
        worker.join();
        return traces;
    }

    static Traces Provide(uint32_t mode)
    {
        Traces traces;
        core::string file("Game.cs");
        int line = 7;
        Scripting::ProvideManagedStackTrace(core::string("message"), traces.stripped, traces.full, 0, file, line, mode, 0);
        return traces;
    }
};

TEST_F(ScriptingStackTraceTests, TheStartUpInstallsTheProvider)
{
    EXPECT_EQ(&Scripting::ProvideManagedStackTrace, GetStackTraceProvider());
}

TEST_F(ScriptingStackTraceTests, ScriptFramesGiveTracesWithTheLocationUnlessTheModeWaivesIt)
{
    Traces waived = OnAttachedThread([] { return ScriptingStackTraceTestsDetail::ProvideFromScript(kLogModeMayIgnoreLineNumber); });
    EXPECT_EQ("ScriptingStackTraceTestsDetail:ProvideFromScript(UInt32)\n", std::string(waived.full.c_str()));
    EXPECT_EQ("ScriptingStackTraceTestsDetail:ProvideFromScript(UInt32)\n", std::string(waived.stripped.c_str()));

    // The "[file line n]" line is added, and the post-processor drops it again.
    Traces located = OnAttachedThread([] { return ScriptingStackTraceTestsDetail::ProvideFromScript(kLogModeScriptingLog); });
    EXPECT_EQ("ScriptingStackTraceTestsDetail:ProvideFromScript(UInt32)\n\n[Game.cs line 7]", std::string(located.full.c_str()));
    EXPECT_EQ("ScriptingStackTraceTestsDetail:ProvideFromScript(UInt32)\n", std::string(located.stripped.c_str()));
}

TEST_F(ScriptingStackTraceTests, NoTraceWhenTheModeRefusesItOrTheThreadIsNotAttachedOrTheStackIsEmpty)
{
    Traces refused = OnAttachedThread([] { return Provide(kLogModeDontExtractStacktrace | kLogModeScriptingLog); });
    EXPECT_EQ("untouched", std::string(refused.full.c_str()));
    EXPECT_EQ("untouched", std::string(refused.stripped.c_str()));

    Traces detached;
    std::thread worker([&] { detached = Provide(kLogModeScriptingLog); });
    worker.join();
    EXPECT_EQ("untouched", std::string(detached.full.c_str()));
    EXPECT_EQ("untouched", std::string(detached.stripped.c_str()));

    // The test body is no script code: an empty script stack leaves the stripped trace alone.
    Traces empty = OnAttachedThread([] { return Provide(kLogModeScriptingLog); });
    EXPECT_EQ("", std::string(empty.full.c_str()));
    EXPECT_EQ("untouched", std::string(empty.stripped.c_str()));
}

TEST_F(ScriptingStackTraceTests, ExceptionTextOfANestedChain)
{
    managed::Ref<System::Exception> inner = managed::New<System::InvalidOperationException>("innermost");
    managed::Ref<System::Exception> outer =
        managed::New<System::ArgumentException>(managed::Str("outer"), managed::Ref<System::String>(), managed::New<System::Exception>(managed::Str("middle"), inner));
    Scripting::ExceptionText record;
    Scripting::ExtractExceptionText(outer, record);
    EXPECT_EQ("InvalidOperationException: innermost", std::string(record.message.c_str()));
    const std::string trace = record.stackTrace.c_str();
    const size_t middle = trace.find("Rethrow as Exception: middle");
    const size_t outerPart = trace.find("Rethrow as ArgumentException: outer");
    ASSERT_NE(std::string::npos, middle) << trace;
    ASSERT_NE(std::string::npos, outerPart) << trace;
    EXPECT_LT(middle, outerPart);
    EXPECT_EQ(0, record.errorNum);
    EXPECT_EQ(-1, record.line);
    EXPECT_EQ(Scripting::kExceptionSourceFileText, std::string(record.file.c_str()));
}

TEST_F(ScriptingStackTraceTests, AFailingExtractionLogsOnceAndKeepsTheInitialRecord)
{
    LogCapture capture;
    Scripting::ExceptionText record;
    record.message = "stale";
    // No exception: the script side refuses it with an exception of its own.
    Scripting::ExtractExceptionText(managed::New<System::Object>(), record);
    EXPECT_EQ("", std::string(record.message.c_str()));
    EXPECT_EQ("", std::string(record.stackTrace.c_str()));
    EXPECT_EQ("", std::string(record.strippedStackTrace.c_str()));
    EXPECT_EQ("", std::string(record.file.c_str()));
    EXPECT_EQ(0, record.errorNum);
    EXPECT_EQ(-1, record.line);
    EXPECT_EQ(1, capture.CountContaining("Couldn't extract exception string from exception (another exception of class 'ArgumentException' was "
                                         "thrown while processing the stack trace)"));
    // The helper's own exception was logged once, without extracting again.
    EXPECT_EQ(2u, capture.Messages().size());
}

TEST_F(ScriptingStackTraceTests, ALoggedScriptExceptionCarriesItsTextAndTraces)
{
    struct Capture
    {
        std::string message;
        std::string stackTrace;
        int line = 0;
        static void Listener(const void* self, const LogEntry& entry, LogType, bool)
        {
            Capture* capture = static_cast<Capture*>(const_cast<void*>(self));
            capture->message = entry.message;
            capture->stackTrace = entry.stackTrace;
            capture->line = entry.line;
        }
    } capture;
    RegisterLogCallbackWithUserData(&Capture::Listener, &capture);
    Scripting::LogException(managed::New<System::InvalidOperationException>("lost"), 5, "Prefix: ", true);
    UnregisterLogCallbackWithUserData(&Capture::Listener, &capture);
    EXPECT_EQ("Prefix: InvalidOperationException: lost", capture.message);
    EXPECT_EQ(-1, capture.line);
}
}
