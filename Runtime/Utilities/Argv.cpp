#include "Runtime/Utilities/Argv.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace ArgvDetail
{
// The vector as the process received it: main's argv lives as long as the process.
int g_Argc = 0;
const char* const* g_Argv = nullptr;

bool g_Batchmode = false;
bool g_Headless = false;
bool g_NoGraphics = false;
bool g_RunTests = false;
bool g_Automated = false;

// "-" + name, compared without regard to ASCII case.
bool IsOption(const char* argument, const char* name)
{
    return argument != nullptr && argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}

// Every argument is a value except an empty one and a '-' followed by something that
// is not a digit: "-", "-5" and "-0.5" are values (negative numbers), "-x" is not.
bool IsValue(const char* argument)
{
    if (argument == nullptr || argument[0] == '\0')
        return false;
    if (argument[0] != '-')
        return true;
    char next = argument[1];
    return next == '\0' || (next >= '0' && next <= '9');
}

int FindOption(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < g_Argc; ++i)
    {
        if (IsOption(g_Argv[i], name))
            return i;
    }
    return -1;
}

// Names accepted by "stackTraceLogType" and "forceFullStacktrace"; case-sensitive.
const char* const kStackTraceLogTypeNames[] = {"None", "ScriptOnly", "Full"};
const char* const kLogTypeNames[kLogTypeCount] = {"Error", "Assert", "Warning", "Log", "Exception", "Debug"};

void ApplyStackTraceArguments()
{
    core::string defaultSetting = GetFirstValueForARGV("stackTraceLogType");
    for (int32_t value = 0; value < 3; ++value)
    {
        if (std::strcmp(defaultSetting.c_str(), kStackTraceLogTypeNames[value]) == 0)
        {
            SetDefaultStackTraceLogType(value);
            break;
        }
    }

    std::vector<core::string> forced = GetValuesForARGV("forceFullStacktrace");
    for (const core::string& name : forced)
    {
        for (int type = 0; type < kLogTypeCount; ++type)
        {
            if (std::strcmp(name.c_str(), kLogTypeNames[type]) == 0)
                ForceStackTraceLogType(static_cast<LogType>(type), kStackTraceFull);
        }
    }
}
}

void SetupArgv(int argc, const char* const* argv)
{
    if (argc < 0 || argv == nullptr)
        argc = 0;
    ArgvDetail::g_Argc = argc;
    ArgvDetail::g_Argv = argv;

    ArgvDetail::g_Batchmode = HasARGV("batchmode");
    ArgvDetail::g_Headless = HasARGV("headless");
    ArgvDetail::g_NoGraphics = HasARGV("nographics");
    ArgvDetail::g_RunTests = HasARGV("runTests") || HasARGV("runEditorTests");
    ArgvDetail::g_Automated = HasARGV("automated");
    ArgvDetail::ApplyStackTraceArguments();
}

int GetArgc()
{
    return ArgvDetail::g_Argc;
}

const char* const* GetArgv()
{
    return ArgvDetail::g_Argv;
}

bool HasARGV(const char* name)
{
    return ArgvDetail::FindOption(name) >= 0;
}

std::vector<core::string> GetValuesForARGV(const char* name)
{
    std::vector<core::string> values;
    int option = ArgvDetail::FindOption(name);
    if (option < 0)
        return values;
    for (int i = option + 1; i < ArgvDetail::g_Argc && ArgvDetail::IsValue(ArgvDetail::g_Argv[i]); ++i)
        values.emplace_back(ArgvDetail::g_Argv[i]);
    return values;
}

core::string GetFirstValueForARGV(const char* name)
{
    int option = ArgvDetail::FindOption(name);
    if (option >= 0 && option + 1 < ArgvDetail::g_Argc && ArgvDetail::IsValue(ArgvDetail::g_Argv[option + 1]))
        return core::string(ArgvDetail::g_Argv[option + 1]);
    return core::string();
}

bool IsBatchmode()
{
    return ArgvDetail::g_Batchmode;
}

void SetBatchmode(bool value)
{
    ArgvDetail::g_Batchmode = value;
}

bool IsHeadless()
{
    return ArgvDetail::g_Headless;
}

bool IsNoGraphics()
{
    return ArgvDetail::g_NoGraphics;
}

bool IsRunningTests()
{
    return ArgvDetail::g_RunTests;
}

bool IsAutomated()
{
    return ArgvDetail::g_Automated;
}

bool IsHumanControllingUs()
{
    return !(ArgvDetail::g_Batchmode || ArgvDetail::g_Automated || ArgvDetail::g_RunTests);
}
