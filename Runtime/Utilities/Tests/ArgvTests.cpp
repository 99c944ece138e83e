// Command-line arguments: option lookup, value rules, flags and the stack-trace options.
// Each test installs its own argument vector and puts the process's one back.

#include <gtest/gtest.h>
#include <strings.h>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/Word.h"

namespace ArgvTestsDetail
{
class ArgvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedArgc = GetArgc();
        m_SavedArgv = GetArgv();
        m_SavedBatchmode = IsBatchmode();
        for (int t = 0; t < kLogTypeCount; ++t)
        {
            m_SavedConfigured[t] = GetConfiguredStackTraceLogType(static_cast<LogType>(t));
            m_SavedEffective[t] = GetStackTraceLogType(static_cast<LogType>(t));
            ForceStackTraceLogType(static_cast<LogType>(t), -1);
            SetDefaultStackTraceLogTypeFor(static_cast<LogType>(t), t == kLogTypeLog ? 0 : 1);
        }
    }
    void TearDown() override
    {
        SetupArgv(m_SavedArgc, m_SavedArgv);
        SetBatchmode(m_SavedBatchmode);
        for (int t = 0; t < kLogTypeCount; ++t)
        {
            ForceStackTraceLogType(static_cast<LogType>(t), m_SavedConfigured[t]);
            SetDefaultStackTraceLogTypeFor(static_cast<LogType>(t), m_SavedEffective[t]);
        }
    }

    void Setup(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        m_Arguments.insert(m_Arguments.begin(), "player");
        SetupArgv(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }

    static std::vector<std::string> Values(const char* name)
    {
        std::vector<std::string> result;
        for (const core::string& value : GetValuesForARGV(name))
            result.push_back(value.c_str());
        return result;
    }

    std::vector<const char*> m_Arguments;
    int m_SavedArgc = 0;
    const char* const* m_SavedArgv = nullptr;
    bool m_SavedBatchmode = false;
    int32_t m_SavedConfigured[kLogTypeCount] = {};
    int32_t m_SavedEffective[kLogTypeCount] = {};
};

typedef std::vector<std::string> Strings;
}

using ArgvTestsDetail::ArgvTest;
using ArgvTestsDetail::Strings;

TEST_F(ArgvTest, OptionsMatchWithoutCaseAndCollectTheirValues)
{
    Setup({"-batchmode", "-logFile", "x", "-nographics"});
    EXPECT_EQ(GetArgc(), 5);
    EXPECT_TRUE(HasARGV("logfile"));
    EXPECT_TRUE(HasARGV("LOGFILE"));
    EXPECT_FALSE(HasARGV("logFil"));
    EXPECT_FALSE(HasARGV("x")); // a value is not an option
    EXPECT_EQ(Values("logFile"), Strings{"x"});
    EXPECT_STREQ(GetFirstValueForARGV("logfile").c_str(), "x");
    EXPECT_TRUE(Values("batchmode").empty());
    EXPECT_TRUE(Values("missing").empty());
    EXPECT_STREQ(GetFirstValueForARGV("nographics").c_str(), "");
    EXPECT_STREQ(GetFirstValueForARGV("missing").c_str(), "");

    EXPECT_TRUE(IsBatchmode());
    EXPECT_TRUE(IsNoGraphics());
    EXPECT_FALSE(IsHeadless());
    EXPECT_FALSE(IsHumanControllingUs());
}

struct ValueCase
{
    std::vector<const char*> arguments;
    const char* option;
    Strings values;
};

class ArgvValueTest : public ArgvTest, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(ArgvValueTest, ValuesRunUpToTheFirstNonValue)
{
    Setup(GetParam().arguments);
    EXPECT_EQ(Values(GetParam().option), GetParam().values);
    const char* first = GetParam().values.empty() ? "" : GetParam().values[0].c_str();
    EXPECT_STREQ(GetFirstValueForARGV(GetParam().option).c_str(), first);
}

INSTANTIATE_TEST_SUITE_P(ArgvRules, ArgvValueTest,
    ::testing::Values(
        // A minus sign followed by a digit, or alone, is a value; followed by a letter it is not.
        ValueCase{{"-flag", "-5", "-foo"}, "flag", {"-5"}},
        ValueCase{{"-flag", "-", "-0.25", "a b", "-x", "later"}, "flag", {"-", "-0.25", "a b"}},
        ValueCase{{"-flag", "one", "", "two"}, "flag", {"one"}},
        ValueCase{{"-flag", "--double"}, "flag", {}},
        ValueCase{{"-FLAG", "1", "-flag", "2"}, "Flag", {"1"}},
        ValueCase{{"flag", "1"}, "flag", {}},
        ValueCase{{"-flag"}, "flag", {}}));

struct FlagCase
{
    const char* argument;
    bool batchmode, headless, nographics, runTests, automated;
};

class ArgvFlagTest : public ArgvTest, public ::testing::WithParamInterface<FlagCase>
{
};

TEST_P(ArgvFlagTest, SetsItsFlag)
{
    const FlagCase& c = GetParam();
    Setup({c.argument});
    EXPECT_EQ(IsBatchmode(), c.batchmode);
    EXPECT_EQ(IsHeadless(), c.headless);
    EXPECT_EQ(IsNoGraphics(), c.nographics);
    EXPECT_EQ(IsRunningTests(), c.runTests);
    EXPECT_EQ(IsAutomated(), c.automated);
    EXPECT_EQ(IsHumanControllingUs(), !(c.batchmode || c.runTests || c.automated));
}

INSTANTIATE_TEST_SUITE_P(ArgvFlags, ArgvFlagTest,
    ::testing::Values(
        FlagCase{"-BatchMode", true, false, false, false, false},
        FlagCase{"-headless", false, true, false, false, false},
        FlagCase{"-nographics", false, false, true, false, false},
        FlagCase{"-runTests", false, false, false, true, false},
        FlagCase{"-runeditortests", false, false, false, true, false},
        FlagCase{"-automated", false, false, false, false, true},
        FlagCase{"-other", false, false, false, false, false}));

TEST_F(ArgvTest, SetBatchmodeOverridesTheArgument)
{
    Setup({});
    EXPECT_TRUE(IsHumanControllingUs());
    SetBatchmode(true);
    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsHumanControllingUs());
}

TEST_F(ArgvTest, StackTraceLogTypeSetsEveryUnforcedType)
{
    Setup({"-stackTraceLogType", "Full"});
    for (int t = 0; t < kLogTypeCount; ++t)
        EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(t)), kStackTraceFull) << t;

    // Values are case-sensitive; unknown ones change nothing.
    Setup({"-stackTraceLogType", "none"});
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceFull);
    Setup({"-stackTraceLogType", "None"});
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceNone);
    Setup({"-STACKTRACELOGTYPE", "ScriptOnly"});
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceScriptOnly);
}

TEST_F(ArgvTest, ForceFullStacktraceForcesTheNamedTypes)
{
    Setup({"-stackTraceLogType", "None", "-forceFullStacktrace", "Log", "warning", "Bogus", "Exception", "-other", "Error"});
    EXPECT_EQ(GetConfiguredStackTraceLogType(kLogTypeLog), kStackTraceFull);
    EXPECT_EQ(GetConfiguredStackTraceLogType(kLogTypeException), kStackTraceFull);
    EXPECT_EQ(GetConfiguredStackTraceLogType(kLogTypeWarning), -1); // wrong case
    EXPECT_EQ(GetConfiguredStackTraceLogType(kLogTypeError), -1);   // after another option
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceFull);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceNone);

    // A forced type keeps its setting when a default comes later.
    SetDefaultStackTraceLogType(kStackTraceScriptOnly);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceFull);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeWarning), kStackTraceScriptOnly);
}

namespace ArgvTestsDetail
{
// The stack trace of every log entry the listener sees, by log type.
struct StackTraceListener
{
    std::vector<std::pair<LogType, std::string>> seen;

    static void OnLog(const void* userData, const LogEntry& entry, LogType type, bool)
    {
        StackTraceListener* self = const_cast<StackTraceListener*>(static_cast<const StackTraceListener*>(userData));
        self->seen.emplace_back(type, entry.stackTrace != nullptr ? entry.stackTrace : "");
    }
    static bool Quiet(int, const char*, va_list) { return false; }
};
}

TEST_F(ArgvTest, StackTraceArgumentsReachTheLoggedEntries)
{
    // Full attaches the native trace text (no unwinder here); None attaches nothing.
    Setup({"-stackTraceLogType", "None", "-forceFullStacktrace", "Warning"});
    ArgvTestsDetail::StackTraceListener listener;
    ConsoleHookFunc savedHook = GetConsoleHook();
    SetConsoleHook(&ArgvTestsDetail::StackTraceListener::Quiet);
    ASSERT_TRUE(RegisterLogCallbackWithUserData(&ArgvTestsDetail::StackTraceListener::OnLog, &listener));
    DebugStringToFile("an error", __LINE__, kLogModeErrorFatal);
    DebugStringToFile("a warning", __LINE__, kLogModeWarning);
    UnregisterLogCallbackWithUserData(&ArgvTestsDetail::StackTraceListener::OnLog, &listener);
    SetConsoleHook(savedHook);

    ASSERT_EQ(listener.seen.size(), 2u);
    EXPECT_EQ(listener.seen[0].first, kLogTypeError);
    EXPECT_EQ(listener.seen[0].second, "");
    EXPECT_EQ(listener.seen[1].first, kLogTypeWarning);
    EXPECT_NE(listener.seen[1].second, "");
}

struct CompareCase
{
    const char* a;
    const char* b;
    int sign;
};

class StrICmpTest : public ::testing::TestWithParam<CompareCase>
{
};

inline int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST_P(StrICmpTest, AgreesWithTheCLibraryOnAscii)
{
    const CompareCase& c = GetParam();
    EXPECT_EQ(Sign(StrICmp(c.a, c.b)), c.sign);
    EXPECT_EQ(Sign(StrICmp(c.b, c.a)), -c.sign);
    // strcasecmp in the C locale folds ASCII only, as StrICmp does.
    EXPECT_EQ(Sign(strcasecmp(c.a, c.b)), c.sign);
}

INSTANTIATE_TEST_SUITE_P(Cases, StrICmpTest,
    ::testing::Values(
        CompareCase{"abc", "ABD", -1},
        CompareCase{"Batchmode", "batchMODE", 0},
        CompareCase{"", "", 0},
        CompareCase{"a", "", 1},
        CompareCase{"[", "a", -1},  // '[' sits between 'Z' and 'a': compared lowered
        CompareCase{"_x", "AX", -1})); // lowered, not raised: 0x5F < 0x61

TEST(StrICmp, BytesAboveAsciiAreNotFolded)
{
    EXPECT_NE(StrICmp("\xc3\x89", "\xc3\xa9"), 0);
    // Unsigned: a byte above 127 sorts after every ASCII byte.
    EXPECT_GT(StrICmp("\xc3", "z"), 0);
    EXPECT_EQ(StrICmp("abc", "ABD"), 'c' - 'd');
}

TEST(StrNICmp, ComparesAtMostNBytes)
{
    EXPECT_EQ(StrNICmp("LOGfile", "logFILE2", 7), 0);
    EXPECT_LT(StrNICmp("LOGfile", "logFILE2", 8), 0);
    EXPECT_EQ(StrNICmp("abc", "xyz", 0), 0);
    EXPECT_EQ(StrNICmp("ab", "ab", 10), 0);
    EXPECT_EQ(ToLower('Q'), 'q');
    EXPECT_EQ(ToUpper('q'), 'Q');
    EXPECT_EQ(ToLower('\xc9'), '\xc9');
}
