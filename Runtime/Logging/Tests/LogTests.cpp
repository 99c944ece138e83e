// The log core: console forms, stack-trace settings, listeners, nesting, log-once and
// long-text printing. Console text is captured through the console hook.

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

#include "Runtime/Memory/RuntimeStatic.h"

// The process-wide static that holds the log-once memory.
namespace LogAssertDetail
{
RuntimeStaticBase& GetLogMessagesOnceStatic();
}

namespace LogTestsDetail
{
struct CapturedText
{
    int channel;
    std::string format;
    std::string text;
};

std::mutex g_CaptureMutex;
std::vector<CapturedText> g_Captured;
bool g_PassToStdout = false;

bool CaptureHook(int channel, const char* format, va_list args)
{
    char buffer[8192];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    std::lock_guard<std::mutex> lock(g_CaptureMutex);
    g_Captured.push_back(CapturedText{channel, format, buffer});
    return g_PassToStdout;
}

std::string AllCaptured()
{
    std::lock_guard<std::mutex> lock(g_CaptureMutex);
    std::string all;
    for (const CapturedText& c : g_Captured)
        all += c.text;
    return all;
}

struct SeenEntry
{
    std::string message;
    std::string stackTrace;
    std::string nativeStackTrace;
    LogType type;
    bool isMainThread;
    int32_t instanceID;
};

std::mutex g_SeenMutex;
std::vector<SeenEntry> g_Seen;

// Entries dispatched as they are may carry null stack traces.
std::string TextOrNull(const char* text)
{
    return text != nullptr ? text : "(null)";
}

void RecordingListener(const LogEntry& entry, LogType type, bool isMainThread)
{
    std::lock_guard<std::mutex> lock(g_SeenMutex);
    g_Seen.push_back(SeenEntry{TextOrNull(entry.message), TextOrNull(entry.stackTrace), TextOrNull(entry.nativeStackTrace), type,
        isMainThread, entry.instanceID});
}

const int32_t kDefaultStackTrace[kLogTypeCount] = {1, 1, 1, 0, 1, 1};

// Captures console text, starts from the default stack-trace settings and no provider,
// and puts every global setting back afterwards (the tests share one process).
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedHook = GetConsoleHook();
        m_SavedProvider = GetStackTraceProvider();
        for (int t = 0; t < kLogTypeCount; ++t)
        {
            m_SavedConfigured[t] = GetConfiguredStackTraceLogType(static_cast<LogType>(t));
            m_SavedEffective[t] = GetStackTraceLogType(static_cast<LogType>(t));
            ForceStackTraceLogType(static_cast<LogType>(t), -1);
            SetDefaultStackTraceLogTypeFor(static_cast<LogType>(t), kDefaultStackTrace[t]);
        }
        SetStackTraceProvider(nullptr);
        {
            std::lock_guard<std::mutex> lock(g_CaptureMutex);
            g_Captured.clear();
            g_PassToStdout = false;
        }
        {
            std::lock_guard<std::mutex> lock(g_SeenMutex);
            g_Seen.clear();
        }
        SetConsoleHook(CaptureHook);
    }

    void TearDown() override
    {
        UnregisterLogCallback(RecordingListener);
        SetConsoleHook(m_SavedHook);
        SetStackTraceProvider(m_SavedProvider);
        for (int t = 0; t < kLogTypeCount; ++t)
        {
            ForceStackTraceLogType(static_cast<LogType>(t), m_SavedConfigured[t]);
            SetDefaultStackTraceLogTypeFor(static_cast<LogType>(t), m_SavedEffective[t]);
        }
    }

    static void Write(const char* message, uint32_t mode, int line = 0, int errorNum = 0)
    {
        LogEntry entry;
        entry.message = message;
        entry.mode = mode;
        entry.line = line;
        entry.errorNum = errorNum;
        WriteLogEntry(entry);
    }

    ConsoleHookFunc m_SavedHook = nullptr;
    StackTraceProviderFunc m_SavedProvider = nullptr;
    int32_t m_SavedConfigured[kLogTypeCount] = {};
    int32_t m_SavedEffective[kLogTypeCount] = {};
};
}

using LogTestsDetail::LogTest;
using LogTestsDetail::AllCaptured;

TEST_F(LogTest, OverflowErrorPrintsTheLongFormByteForByte)
{
    DebugStringToFile("Overflow in memory allocator.", 1263, kLogModeErrorFatal);
    ASSERT_EQ(LogTestsDetail::g_Captured.size(), 1u);
    EXPECT_EQ(LogTestsDetail::g_Captured[0].format, "%s %s(%sFilename: %s Line: %i)%s");
    EXPECT_EQ(LogTestsDetail::g_Captured[0].text, "Overflow in memory allocator.\n \n(Filename:  Line: 1263)\n\n");
    EXPECT_EQ(LogTestsDetail::g_Captured[0].channel, 0);
}

struct ModeCase
{
    uint32_t mode;
    int errorNum;
    LogType type;
    int channel;
    const char* expected; // for message "m" at line 7
};

class LogModeTest : public LogTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(LogModeTest, TypeChannelAndConsoleForm)
{
    const ModeCase& c = GetParam();
    EXPECT_EQ(LogTypeFromMode(c.mode), c.type);
    EXPECT_EQ(ConsoleChannelFromMode(c.mode), c.channel);

    ASSERT_TRUE(RegisterLogCallback(LogTestsDetail::RecordingListener));
    Write("m", c.mode, 7, c.errorNum);
    ASSERT_EQ(LogTestsDetail::g_Captured.size(), 1u);
    EXPECT_EQ(LogTestsDetail::g_Captured[0].text, c.expected);
    EXPECT_EQ(LogTestsDetail::g_Captured[0].channel, c.channel);
    ASSERT_EQ(LogTestsDetail::g_Seen.size(), 1u);
    EXPECT_EQ(LogTestsDetail::g_Seen[0].type, c.type);
    EXPECT_TRUE(LogTestsDetail::g_Seen[0].isMainThread);
}

INSTANTIATE_TEST_SUITE_P(Modes, LogModeTest,
    ::testing::Values(
        // Log type, setting None: the message alone.
        ModeCase{0x4, 0, kLogTypeLog, 3, "m\n"},
        ModeCase{0x400, 0, kLogTypeLog, 3, "m\n"},
        ModeCase{0x0, 0, kLogTypeLog, 0, "m\n"},
        // Warning without stack trace: still the long form (Warning is ScriptOnly), empty traces.
        ModeCase{0x40200, 0, kLogTypeWarning, 2, "m\n \n(Filename:  Line: 7)\n\n"},
        ModeCase{0x80, 0, kLogTypeWarning, 2, "m\n \n(Filename:  Line: 7)\n\n"},
        ModeCase{0x1000, 0, kLogTypeWarning, 0, "m\n \n(Filename:  Line: 7)\n\n"},
        ModeCase{0x1, 5, kLogTypeError, 0, "m\n \n(Error: 5 Filename:  Line: 7)\n\n"},
        ModeCase{0x11, -3, kLogTypeError, 0, "m\n \n(Error: -3 Filename:  Line: 7)\n\n"},
        ModeCase{0x8011, 0, kLogTypeError, 0, "m\n \n(Filename:  Line: 7)\n\n"},
        ModeCase{0x2, 0, kLogTypeAssert, 1, "m\n \n(Filename:  Line: 7)\n\n"},
        ModeCase{0x200000, 0, kLogTypeAssert, 1, "m\n \n(Filename:  Line: 7)\n\n"},
        // Exception is tested before Error, Error before Assert, Assert before Warning.
        ModeCase{0x20001, 0, kLogTypeException, 0, "m\n \n(Filename:  Line: 7)\n\n"},
        ModeCase{0x202, 0, kLogTypeAssert, 2, "m\n \n(Filename:  Line: 7)\n\n"},
        ModeCase{0x81, 0, kLogTypeError, 2, "m\n \n(Filename:  Line: 7)\n\n"},
        // Channel 3 wins over channel 2.
        ModeCase{0x284, 0, kLogTypeWarning, 3, "m\n \n(Filename:  Line: 7)\n\n"}));

TEST_F(LogTest, ScriptingErrorAndWarningAlwaysPrintTheLongForm)
{
    SetDefaultStackTraceLogType(kStackTraceNone);
    Write("plain", kLogModeErrorFatal, 1);
    Write("warn", kLogModeScriptingWarning, 2);
    Write("err", kLogModeScriptingError, 3);
    EXPECT_EQ(AllCaptured(), "plain\nwarn\n \n(Filename:  Line: 2)\n\nerr\n \n(Filename:  Line: 3)\n\n");
}

TEST_F(LogTest, ForcedFullStackTraceSurvivesALaterDefault)
{
    ASSERT_TRUE(RegisterLogCallback(LogTestsDetail::RecordingListener));
    ForceStackTraceLogType(kLogTypeLog, kStackTraceFull);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceFull);
    Write("hello", kLogModeLog, 9);
    EXPECT_EQ(AllCaptured(), "hello\nStacktrace is not supported on this platform. \n(Filename:  Line: 9)\n\n");
    ASSERT_EQ(LogTestsDetail::g_Seen.size(), 1u);
    EXPECT_EQ(LogTestsDetail::g_Seen[0].stackTrace, "Stacktrace is not supported on this platform.");
    EXPECT_EQ(LogTestsDetail::g_Seen[0].nativeStackTrace, "Stacktrace is not supported on this platform.");

    SetDefaultStackTraceLogType(kStackTraceNone);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceFull);
    for (int t : {kLogTypeError, kLogTypeAssert, kLogTypeWarning, kLogTypeException, kLogTypeDebug})
        EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(t)), kStackTraceNone) << t;

    LogTestsDetail::g_Captured.clear();
    Write("boom", kLogModeErrorFatal, 4);
    EXPECT_EQ(AllCaptured(), "boom\n");

    // Forcing -1 only forgets the forced value; the setting in force stays until a default comes.
    ForceStackTraceLogType(kLogTypeLog, -1);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceFull);
    SetDefaultStackTraceLogType(kStackTraceScriptOnly);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceScriptOnly);
}

TEST_F(LogTest, NoStackTraceModeIgnoresFullSetting)
{
    ForceStackTraceLogType(kLogTypeWarning, kStackTraceFull);
    Write("w", kLogModeWarningNoStack, 5);
    EXPECT_EQ(AllCaptured(), "w\n \n(Filename:  Line: 5)\n\n");
}

namespace LogTestsDetail
{
int g_ProviderCalls = 0;
void FakeProvider(const core::string& message, core::string& nativeStackTrace, core::string& stackTrace, int errorNum,
    core::string& file, int& line, uint32_t mode, int instanceID)
{
    ++g_ProviderCalls;
    EXPECT_STREQ(message.c_str(), "scripted");
    EXPECT_EQ(errorNum, 2);
    EXPECT_EQ(mode, 0x200u);
    EXPECT_EQ(instanceID, 77);
    EXPECT_EQ(line, 11);
    stackTrace = "Game.Update ()";
    nativeStackTrace = "native frames";
    file = "Assets/Game.cs";
    line = 42;
}
}

TEST_F(LogTest, ScriptOnlyAsksTheProviderForTracesFileAndLine)
{
    LogTestsDetail::g_ProviderCalls = 0;
    SetStackTraceProvider(LogTestsDetail::FakeProvider);
    ASSERT_TRUE(RegisterLogCallback(LogTestsDetail::RecordingListener));
    LogEntry entry;
    entry.message = "scripted";
    entry.mode = kLogModeWarning;
    entry.line = 11;
    entry.errorNum = 2;
    entry.instanceID = 77;
    WriteLogEntry(entry);
    EXPECT_EQ(LogTestsDetail::g_ProviderCalls, 1);
    EXPECT_EQ(AllCaptured(), "scripted\nGame.Update () \n(Error: 2 Filename: Assets/Game.cs Line: 42)\n\n");
    ASSERT_EQ(LogTestsDetail::g_Seen.size(), 1u);
    EXPECT_EQ(LogTestsDetail::g_Seen[0].nativeStackTrace, "native frames");
    EXPECT_EQ(LogTestsDetail::g_Seen[0].instanceID, 77);

    // Not asked for entries without stack trace, nor for types whose setting is not ScriptOnly.
    Write("quiet", kLogModeWarningNoStack);
    Write("log", kLogModeLog);
    EXPECT_EQ(LogTestsDetail::g_ProviderCalls, 1);
}

TEST_F(LogTest, PostprocessedEntriesAreDispatchedUnchanged)
{
    ASSERT_TRUE(RegisterLogCallback(LogTestsDetail::RecordingListener));
    LogEntry entry;
    entry.message = "m";
    entry.stackTrace = "given trace";
    entry.mode = kLogModeStacktraceIsPostprocessed | kLogModeError;
    entry.line = 3;
    WriteLogEntry(entry);
    EXPECT_EQ(AllCaptured(), "m\ngiven trace \n(Filename:  Line: 3)\n\n");
    ASSERT_EQ(LogTestsDetail::g_Seen.size(), 1u);
    EXPECT_EQ(LogTestsDetail::g_Seen[0].stackTrace, "given trace");

    // Without any stack trace a one-line message stays on one line.
    LogTestsDetail::g_Captured.clear();
    entry.stackTrace = nullptr;
    entry.nativeStackTrace = nullptr;
    entry.message = "single";
    FormatAndDispatchLogEntry(entry);
    EXPECT_EQ(AllCaptured(), "single (Filename:  Line: 3)\n");

    LogTestsDetail::g_Captured.clear();
    entry.message = "two\nlines";
    FormatAndDispatchLogEntry(entry);
    EXPECT_EQ(AllCaptured(), "two\nlines \n(Filename:  Line: 3)\n\n");
}

TEST_F(LogTest, LongFormattedMessagesArePrintedWhole)
{
    std::string longText(5000, 'q');
    longText += "end";
    ErrorStringMsg("%s/%d", longText.c_str(), 12);
    std::string all = AllCaptured();
    EXPECT_EQ(all.substr(0, longText.size() + 4), longText + "/12\n");
}

TEST_F(LogTest, ListenersGetEveryEntryFromEveryThread)
{
    ASSERT_TRUE(RegisterLogCallback(LogTestsDetail::RecordingListener));
    // A second registration of the same function changes nothing.
    ASSERT_TRUE(RegisterLogCallback(LogTestsDetail::RecordingListener));
    LogString("one");
    WarningString("two");
    std::thread worker([] { ErrorString("three"); });
    worker.join();
    ASSERT_EQ(LogTestsDetail::g_Seen.size(), 3u);
    EXPECT_EQ(LogTestsDetail::g_Seen[0].message, "one");
    EXPECT_EQ(LogTestsDetail::g_Seen[0].type, kLogTypeLog);
    EXPECT_EQ(LogTestsDetail::g_Seen[1].type, kLogTypeWarning);
    EXPECT_EQ(LogTestsDetail::g_Seen[2].message, "three");
    EXPECT_EQ(LogTestsDetail::g_Seen[2].type, kLogTypeError);
    EXPECT_TRUE(LogTestsDetail::g_Seen[0].isMainThread);
    EXPECT_FALSE(LogTestsDetail::g_Seen[2].isMainThread);

    // notifyListeners false: console only.
    LogEntry entry;
    entry.message = "console only";
    entry.mode = kLogModeLog;
    entry.notifyListeners = false;
    WriteLogEntry(entry);
    EXPECT_EQ(LogTestsDetail::g_Seen.size(), 3u);
    EXPECT_NE(AllCaptured().find("console only\n"), std::string::npos);

    UnregisterLogCallback(LogTestsDetail::RecordingListener);
    LogString("four");
    EXPECT_EQ(LogTestsDetail::g_Seen.size(), 3u);
}

namespace LogTestsDetail
{
int g_NestedCalls = 0;
void LoggingListener(const LogEntry& entry, LogType, bool)
{
    ++g_NestedCalls;
    LogStringMsg("nested %d", g_NestedCalls);
}
}

TEST_F(LogTest, ListenerThatLogsNestsOnceAndTheThirdLevelIsDropped)
{
    LogTestsDetail::g_NestedCalls = 0;
    ASSERT_TRUE(RegisterLogCallback(LogTestsDetail::LoggingListener));
    LogString("top");
    UnregisterLogCallback(LogTestsDetail::LoggingListener);
    // Top level and one nested level reach the listener and the console; the listener's
    // log from the nested level is dropped without trace.
    EXPECT_EQ(LogTestsDetail::g_NestedCalls, 2);
    EXPECT_EQ(AllCaptured(), "nested 1\ntop\n");

    // The depth is back to zero: a new top-level entry prints.
    LogTestsDetail::g_Captured.clear();
    LogString("again");
    EXPECT_EQ(AllCaptured(), "again\n");
}

namespace LogTestsDetail
{
std::vector<std::string> g_Calls;
void AddedListener(const LogEntry&, LogType, bool)
{
    g_Calls.push_back("added");
}
void SelfRemovingListener(const LogEntry&, LogType, bool)
{
    g_Calls.push_back("self");
    UnregisterLogCallback(SelfRemovingListener);
    RegisterLogCallback(AddedListener);
}
void StayingListener(const LogEntry&, LogType, bool)
{
    g_Calls.push_back("staying");
}
}

TEST_F(LogTest, ListenerMayRemoveItselfAndAddAnotherDuringDispatch)
{
    LogTestsDetail::g_Calls.clear();
    ASSERT_TRUE(RegisterLogCallback(LogTestsDetail::SelfRemovingListener));
    ASSERT_TRUE(RegisterLogCallback(LogTestsDetail::StayingListener));
    LogString("first");
    EXPECT_EQ(LogTestsDetail::g_Calls, (std::vector<std::string>{"self", "staying", "added"}));

    LogTestsDetail::g_Calls.clear();
    LogString("second");
    EXPECT_EQ(LogTestsDetail::g_Calls, (std::vector<std::string>{"staying", "added"}));
    UnregisterLogCallback(LogTestsDetail::StayingListener);
    UnregisterLogCallback(LogTestsDetail::AddedListener);
}

namespace LogTestsDetail
{
struct UserDataCounter
{
    int calls = 0;
};
void CountingListener(const void* userData, const LogEntry&, LogType, bool)
{
    ++const_cast<UserDataCounter*>(static_cast<const UserDataCounter*>(userData))->calls;
}
}

TEST_F(LogTest, ListenersWithUserDataAreKeptApartByTheirData)
{
    LogTestsDetail::UserDataCounter a, b;
    ASSERT_TRUE(RegisterLogCallbackWithUserData(LogTestsDetail::CountingListener, &a));
    ASSERT_TRUE(RegisterLogCallbackWithUserData(LogTestsDetail::CountingListener, &b));
    ASSERT_TRUE(RegisterLogCallbackWithUserData(LogTestsDetail::CountingListener, &a));
    LogString("x");
    UnregisterLogCallbackWithUserData(LogTestsDetail::CountingListener, &a);
    LogString("y");
    UnregisterLogCallbackWithUserData(LogTestsDetail::CountingListener, &b);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 2);
}

namespace LogTestsDetail
{
std::atomic<int> g_ThreadedCalls{0};
void ThreadedListener(const LogEntry&, LogType, bool)
{
    g_ThreadedCalls.fetch_add(1, std::memory_order_relaxed);
}
}

TEST_F(LogTest, ListenersMayChangeWhileOtherThreadsLog)
{
    LogTestsDetail::g_ThreadedCalls = 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t)
        loggers.emplace_back([&stop] {
            for (int i = 0; i < 200 && !stop.load(); ++i)
                LogString("busy");
        });
    for (int i = 0; i < 100; ++i)
    {
        RegisterLogCallback(LogTestsDetail::ThreadedListener);
        RegisterLogCallback(LogTestsDetail::RecordingListener);
        UnregisterLogCallback(LogTestsDetail::ThreadedListener);
        UnregisterLogCallback(LogTestsDetail::RecordingListener);
    }
    stop = true;
    for (std::thread& t : loggers)
        t.join();
    int before = LogTestsDetail::g_ThreadedCalls.load();
    LogString("quiet");
    EXPECT_EQ(LogTestsDetail::g_ThreadedCalls.load(), before);
}

TEST_F(LogTest, LogMessageOnceLogsEachKeyOnceUntilCleared)
{
    ClearLogMessagesOnce();
    core::string message("shader fallback used");
    LogMessageOnce(message, kLogModeLog, 1);
    LogMessageOnce(message, kLogModeLog, 1);
    EXPECT_EQ(AllCaptured(), "shader fallback used\n");

    // Another instance id or another mode is another key.
    LogMessageOnce(message, kLogModeLog, 2);
    LogMessageOnce(message, kLogModeWarning, 1);
    LogMessageOnce(core::string("shader fallback used!"), kLogModeLog, 1);
    LogTestsDetail::g_Captured.clear();
    LogMessageOnce(message, kLogModeLog, 2);
    LogMessageOnce(message, kLogModeWarning, 1);
    LogMessageOnce(core::string("shader fallback used!"), kLogModeLog, 1);
    EXPECT_EQ(AllCaptured(), "");

    ClearLogMessagesOnce();
    LogMessageOnce(message, kLogModeLog, 1);
    EXPECT_EQ(AllCaptured(), "shader fallback used\n");
    ClearLogMessagesOnce();
}

TEST_F(LogTest, LogMessageOnceLogsEveryTimeOutsideTheEngineLifetime)
{
    InitializeAndCleanupRecord& record = LogAssertDetail::GetLogMessagesOnceStatic().GetRecord();
    ASSERT_TRUE(record.initialized);
    ASSERT_NE(record.initialize, nullptr);
    ASSERT_NE(record.cleanup, nullptr);
    EXPECT_EQ(record.order, 0);

    core::string message("before start-up");
    record.cleanup(record.userData);
    LogMessageOnce(message, kLogModeLog, 0);
    LogMessageOnce(message, kLogModeLog, 0);
    ClearLogMessagesOnce(); // nothing to clear: must not fail
    record.initialize(record.userData);
    LogMessageOnce(message, kLogModeLog, 0);
    LogMessageOnce(message, kLogModeLog, 0);
    EXPECT_EQ(AllCaptured(), "before start-up\nbefore start-up\nbefore start-up\n");
    ClearLogMessagesOnce();
}

TEST_F(LogTest, LogMessageOnceFromManyThreadsLogsOnce)
{
    ClearLogMessagesOnce();
    ASSERT_TRUE(RegisterLogCallback(LogTestsDetail::RecordingListener));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                LogMessageOnce(core::string(i % 2 == 0 ? "even" : "odd"), kLogModeLog, i % 5);
        });
    for (std::thread& t : threads)
        t.join();
    // Two messages, each with the instance ids its loop steps reach: even i gives 0..4, odd i gives 0..4.
    EXPECT_EQ(LogTestsDetail::g_Seen.size(), 10u);
    ClearLogMessagesOnce();
}

struct LinesCase
{
    std::string text;
    int width;
    std::vector<size_t> lengths;
    std::vector<std::string> pieces; // checked when not empty
};

class PrintfConsoleLinesTest : public LogTest, public ::testing::WithParamInterface<LinesCase>
{
};

TEST_P(PrintfConsoleLinesTest, SplitsAtLineBreaksAndWidth)
{
    const LinesCase& c = GetParam();
    PrintfConsoleLines(c.text.c_str(), c.width);
    ASSERT_EQ(LogTestsDetail::g_Captured.size(), c.lengths.size());
    for (size_t i = 0; i < c.lengths.size(); ++i)
    {
        const LogTestsDetail::CapturedText& piece = LogTestsDetail::g_Captured[i];
        EXPECT_EQ(piece.format, "%s\n");
        EXPECT_EQ(piece.channel, 5);
        ASSERT_EQ(piece.text.size(), c.lengths[i] + 1) << i;
        EXPECT_EQ(piece.text.back(), '\n');
        if (!c.pieces.empty())
        {
            EXPECT_EQ(piece.text, c.pieces[i] + "\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PrintfConsoleLinesTest,
    ::testing::Values(
        LinesCase{"a\r\n\r\nb", -1, {1, 1}, {"a", "b"}},
        LinesCase{std::string(2500, 'x'), -1, {1023, 1023, 454}, {}},
        LinesCase{"\r\n\nfirst\nsecond\n\n", -1, {5, 6}, {"first", "second"}},
        LinesCase{"abcdefg\nhi", 3, {3, 3, 1, 2}, {"abc", "def", "g", "hi"}},
        LinesCase{"abc\ndef", 3, {3, 3}, {"abc", "def"}},
        LinesCase{"", -1, {}, {}},
        LinesCase{"\n\r\n", -1, {}, {}},
        // A width that cannot make progress is taken as the default.
        LinesCase{"zero width", 0, {10}, {"zero width"}}));

TEST_F(LogTest, ConsoleHookDecidesWhetherTextReachesStandardOutput)
{
    ::testing::internal::CaptureStdout();
    PrintfConsole("hidden %d\n", 1);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(AllCaptured(), "hidden 1\n");

    LogTestsDetail::g_PassToStdout = true;
    ::testing::internal::CaptureStdout();
    PrintfConsole("shown %s\n", "too");
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "shown too\n");
    EXPECT_EQ(AllCaptured(), "hidden 1\nshown too\n");

    SetConsoleHook(nullptr);
    ::testing::internal::CaptureStdout();
    LogString("no hook");
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "no hook\n");
}
