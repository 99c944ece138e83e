#pragma once
// The engine's log: every message is a LogEntry handed to WriteLogEntry, which picks
// the log type from the mode bits, adds stack traces as configured, notifies the log
// listeners and prints the console line.

#include <cstdarg>
#include <cstdint>

namespace core { class string; }

struct LogEntry
{
    const char* message = "";
    const char* auxiliaryText = "";
    const char* nativeStackTrace = "";
    const char* stackTrace = "";
    int32_t errorNum = 0;
    const char* file = "";
    int32_t line = 0;
    uint32_t mode = 0;
    int32_t instanceID = 0;
    int32_t reserved32 = 0;
    int64_t reserved64 = 0;
    bool notifyListeners = true;
};

enum LogType : int32_t
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeDebug = 5, // only in the stack-trace settings
    kLogTypeCount = 6,
};

enum StackTraceLogType : int32_t
{
    kStackTraceNone = 0,
    kStackTraceScriptOnly = 1,
    kStackTraceFull = 2,
};

// Mode bits used across the engine.
enum LogMode : uint32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeAssetImportError = 0x40,
    kLogModeAssetImportWarning = 0x80,
    kLogModeScriptingError = 0x100,
    kLogModeScriptingWarning = 0x200,
    kLogModeScriptingLog = 0x400,
    kLogModeScriptCompileError = 0x800,
    kLogModeScriptCompileWarning = 0x1000,
    kLogModeStickyError = 0x2000,
    kLogModeMayIgnoreLineNumber = 0x4000,
    kLogModeReportBug = 0x8000,
    kLogModeScriptingException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000,
    kLogModeScriptingAssertion = 0x200000,
    kLogModeStacktraceIsPostprocessed = 0x400000,

    // The combinations the engine writes.
    kLogModeErrorPlain = 0x1,
    kLogModeErrorFatal = 0x11,
    kLogModeWarning = 0x200,
    kLogModeOutOfMemory = 0x8011,
    kLogModeWarningNoStack = 0x40200,
};

LogType LogTypeFromMode(uint32_t mode);
int ConsoleChannelFromMode(uint32_t mode);

void WriteLogEntry(const LogEntry& entry);
void FormatAndDispatchLogEntry(const LogEntry& entry);

// Console output (no log entry). PrintfConsole writes on channel 5. The console hook
// sees every text first; answering false keeps it off the standard output.
void PrintfConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintToConsole(int channel, const char* format, va_list args);
typedef bool (*ConsoleHookFunc)(int channel, const char* format, va_list args);
void SetConsoleHook(ConsoleHookFunc hook);
ConsoleHookFunc GetConsoleHook();
// Prints a long text one line at a time, lines cut after `width` characters (-1: 1023).
void PrintfConsoleLines(const char* text, int width);

// Script stack traces: installed by the scripting runtime while it runs.
typedef void (*StackTraceProviderFunc)(const core::string& message, core::string& nativeStackTrace, core::string& stackTrace,
    int errorNum, core::string& file, int& line, uint32_t mode, int instanceID);
void SetStackTraceProvider(StackTraceProviderFunc provider);
StackTraceProviderFunc GetStackTraceProvider();

void SetDefaultStackTraceLogType(int32_t value);
void SetDefaultStackTraceLogTypeFor(LogType type, int32_t value);
void ForceStackTraceLogType(LogType type, int32_t value);
// The setting in force for a type, and the forced value (-1 when not forced).
int32_t GetStackTraceLogType(LogType type);
int32_t GetConfiguredStackTraceLogType(LogType type);

void LogMessageOnce(const core::string& message, uint32_t mode, int32_t instanceID);
void ClearLogMessagesOnce();

// Log listeners (the log CallbackArray of the global callbacks). Registering a
// function (with the same user data) that is already registered changes nothing and
// answers true; false means the list is full. Listeners are called from whatever
// thread logs, may log themselves (one nested level is kept, deeper ones dropped) and
// may register or unregister listeners, themselves included.
typedef void (*LogCallback)(const LogEntry& entry, LogType type, bool isMainThread);
typedef void (*LogCallbackWithUserData)(const void* userData, const LogEntry& entry, LogType type, bool isMainThread);
bool RegisterLogCallback(LogCallback callback);
bool RegisterLogCallbackWithUserData(LogCallbackWithUserData callback, const void* userData);
void UnregisterLogCallback(LogCallback callback);
void UnregisterLogCallbackWithUserData(LogCallbackWithUserData callback, const void* userData);

// Writes one entry with the given message, mode, line and instance id (file empty).
void DebugStringToFile(const char* message, int line, uint32_t mode, int32_t instanceID = 0);
// printf-style variant.
void DebugStringToFileFormat(int line, uint32_t mode, int32_t instanceID, const char* format, ...) __attribute__((format(printf, 4, 5)));

#define ErrorString(msg) DebugStringToFile((msg), __LINE__, kLogModeErrorFatal)
#define ErrorStringObject(msg, instanceID) DebugStringToFile((msg), __LINE__, kLogModeErrorFatal, (instanceID))
#define WarningString(msg) DebugStringToFile((msg), __LINE__, kLogModeWarning)
#define WarningStringObject(msg, instanceID) DebugStringToFile((msg), __LINE__, kLogModeWarning, (instanceID))
#define LogString(msg) DebugStringToFile((msg), __LINE__, kLogModeLog)
#define ErrorStringMsg(...) DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0, __VA_ARGS__)
#define WarningStringMsg(...) DebugStringToFileFormat(__LINE__, kLogModeWarning, 0, __VA_ARGS__)
#define LogStringMsg(...) DebugStringToFileFormat(__LINE__, kLogModeLog, 0, __VA_ARGS__)
#define ErrorStringObjectMsg(instanceID, ...) DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, (instanceID), __VA_ARGS__)
#define WarningStringObjectMsg(instanceID, ...) DebugStringToFileFormat(__LINE__, kLogModeWarning, (instanceID), __VA_ARGS__)
