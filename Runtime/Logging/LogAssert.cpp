#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

// The log works from the first static initialiser on (the memory manager reports
// through it before anything is set up): its state is constant-initialised, and the
// common path takes no memory from the memory manager, whose overflow and out-of-memory
// reports come back here.

namespace LogAssertDetail
{
constexpr int kPrintfConsoleChannel = 5;
constexpr int kMaxNestingDepth = 2;
constexpr int kDefaultLineWidth = 1023;
// Texts up to this size are built on the stack; longer ones take a short-lived block.
constexpr size_t kStackTextSize = 2048;

const char kNoStackTraceSupport[] = "Stacktrace is not supported on this platform.";

constinit std::atomic<int32_t> g_ConfiguredStackTrace[kLogTypeCount] = {-1, -1, -1, -1, -1, -1};
constinit std::atomic<int32_t> g_EffectiveStackTrace[kLogTypeCount] = {
    kStackTraceScriptOnly, kStackTraceScriptOnly, kStackTraceScriptOnly, kStackTraceNone, kStackTraceScriptOnly, kStackTraceScriptOnly};

constinit std::atomic<ConsoleHookFunc> g_ConsoleHook{nullptr};
constinit std::atomic<StackTraceProviderFunc> g_StackTraceProvider{nullptr};

// How many log dispatches are running on this thread (a listener that logs nests one).
constinit thread_local int32_t t_NestingDepth = 0;

inline bool IsValidLogType(int type)
{
    return type >= 0 && type < kLogTypeCount;
}

inline int32_t EffectiveStackTrace(LogType type)
{
    return g_EffectiveStackTrace[type].load(std::memory_order_relaxed);
}

inline const char* NonNull(const char* text)
{
    return text != nullptr ? text : "";
}

FILE* GetConsoleStream()
{
    // Fetched once and kept: whatever happens to the global later, console output
    // keeps going to the stream the process started with.
    static FILE* const stream = stdout;
    return stream;
}

void PrintfConsoleChannel(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintfConsoleChannel(int channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintToConsole(channel, format, args);
    va_end(args);
}

// A text buffer on the stack, or a short-lived block when the text does not fit. The
// block is asked for with the "null when out of memory" option: a failed request must
// not come back into the log with another report.
class TextBuffer
{
public:
    TextBuffer() : m_Data(m_Local), m_Capacity(kStackTextSize), m_Heap(false) { m_Local[0] = '\0'; }
    ~TextBuffer()
    {
        if (m_Heap)
            FreeLabelled(m_Data, kMemTempAlloc);
    }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    bool Reserve(size_t size)
    {
        if (size <= m_Capacity)
            return true;
        void* block = AllocateLabelledWithOptions(size, kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
        if (block == nullptr)
            return false;
        if (m_Heap)
            FreeLabelled(m_Data, kMemTempAlloc);
        m_Data = static_cast<char*>(block);
        m_Capacity = size;
        m_Heap = true;
        return true;
    }
    char* Data() { return m_Data; }
    size_t Capacity() const { return m_Capacity; }

private:
    char m_Local[kStackTextSize];
    char* m_Data;
    size_t m_Capacity;
    bool m_Heap;
};

struct NestingScope
{
    NestingScope() : depth(++t_NestingDepth) {}
    ~NestingScope() { --t_NestingDepth; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
    int32_t depth;
};

// The LogMessageOnce memory. Keys order by instance id, then mode, then message bytes.
struct LogOnceKey
{
    core::string message;
    uint32_t mode;
    int32_t instanceID;
};

struct LogOnceKeyView
{
    const char* message;
    size_t length;
    uint32_t mode;
    int32_t instanceID;
};

inline LogOnceKeyView ViewOf(const LogOnceKey& key)
{
    return LogOnceKeyView{key.message.data(), key.message.size(), key.mode, key.instanceID};
}
inline const LogOnceKeyView& ViewOf(const LogOnceKeyView& key)
{
    return key;
}

struct LogOnceKeyLess
{
    typedef void is_transparent;

    template<typename A, typename B>
    bool operator()(const A& a, const B& b) const
    {
        LogOnceKeyView x = ViewOf(a);
        LogOnceKeyView y = ViewOf(b);
        if (x.instanceID != y.instanceID)
            return x.instanceID < y.instanceID;
        if (x.mode != y.mode)
            return x.mode < y.mode;
        size_t common = x.length < y.length ? x.length : y.length;
        int c = common != 0 ? std::memcmp(x.message, y.message, common) : 0;
        if (c != 0)
            return c < 0;
        return x.length < y.length;
    }
};

template<typename T>
struct UtilityAllocator
{
    typedef T value_type;
    UtilityAllocator() = default;
    template<typename U>
    UtilityAllocator(const UtilityAllocator<U>&) {}
    T* allocate(size_t count)
    {
        return static_cast<T*>(AllocateLabelled(count * sizeof(T), kMemUtility, alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment, "", __LINE__));
    }
    void deallocate(T* ptr, size_t) { FreeLabelled(ptr, kMemUtility); }
    template<typename U>
    bool operator==(const UtilityAllocator<U>&) const { return true; }
    template<typename U>
    bool operator!=(const UtilityAllocator<U>&) const { return false; }
};

typedef std::set<LogOnceKey, LogOnceKeyLess, UtilityAllocator<LogOnceKey>> LogOnceSet;

// Created by the start-up registration list and destroyed at its clean-up; outside that
// window Get() is null and every call logs.
RuntimeStatic<LogOnceSet> g_LogOnceSet(kMemUtility, "Log System", "LogMessages", 16);

// For tests that run the static's start-up record by hand.
RuntimeStaticBase& GetLogMessagesOnceStatic()
{
    return g_LogOnceSet;
}

// Guards the set's contents (LogMessageOnce may come from any thread). Built on first use
// in static storage and never destroyed, so it works during static initialisation and
// static destruction alike.
Mutex& GetLogOnceMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* const mutex = new (storage) Mutex();
    return *mutex;
}

// ScriptOnly with a provider installed: the provider fills both traces and may move
// the reported file and line.
void DispatchWithScriptStackTrace(LogEntry& entry, StackTraceProviderFunc provider)
{
    core::string message(NonNull(entry.message), kMemTempAlloc);
    core::string nativeStackTrace(kMemTempAlloc);
    core::string stackTrace(kMemTempAlloc);
    core::string file(NonNull(entry.file), kMemTempAlloc);
    int line = entry.line;
    provider(message, nativeStackTrace, stackTrace, entry.errorNum, file, line, entry.mode, entry.instanceID);
    entry.file = file.c_str();
    entry.line = line;
    entry.nativeStackTrace = nativeStackTrace.c_str();
    entry.stackTrace = stackTrace.c_str();
    FormatAndDispatchLogEntry(entry);
}

void PrintLongForm(const LogEntry& entry, int channel)
{
    const char* message = NonNull(entry.message);
    TextBuffer textBuffer;
    const char* text = message;
    if (entry.stackTrace != nullptr)
    {
        size_t messageLength = std::strlen(message);
        size_t stackLength = std::strlen(entry.stackTrace);
        if (textBuffer.Reserve(messageLength + 1 + stackLength + 1))
        {
            char* out = textBuffer.Data();
            std::memcpy(out, message, messageLength);
            out[messageLength] = '\n';
            std::memcpy(out + messageLength + 1, entry.stackTrace, stackLength);
            out[messageLength + 1 + stackLength] = '\0';
            text = out;
        }
    }

    char errorText[32] = "";
    if (entry.errorNum != 0)
        std::snprintf(errorText, sizeof(errorText), "Error: %i ", entry.errorNum);

    bool multiline = entry.stackTrace != nullptr || std::strchr(text, '\n') != nullptr;
    PrintfConsoleChannel(channel, "%s %s(%sFilename: %s Line: %i)%s", text, multiline ? "\n" : "", errorText,
        NonNull(entry.file), entry.line, multiline ? "\n\n" : "\n");
}
}

LogType LogTypeFromMode(uint32_t mode)
{
    if (mode & kLogModeScriptingException)
        return kLogTypeException;
    if (mode & 0x2951u)
        return kLogTypeError;
    if (mode & 0x200002u)
        return kLogTypeAssert;
    if (mode & 0x1280u)
        return kLogTypeWarning;
    return kLogTypeLog;
}

int ConsoleChannelFromMode(uint32_t mode)
{
    if (mode & 0x404u)
        return 3;
    if (mode & 0x280u)
        return 2;
    if (mode & 0x200002u)
        return 1;
    return 0;
}

void WriteLogEntry(const LogEntry& entry)
{
    if (entry.mode & kLogModeStacktraceIsPostprocessed)
    {
        FormatAndDispatchLogEntry(entry);
        return;
    }

    LogEntry copy = entry;
    LogType type = LogTypeFromMode(copy.mode);
    copy.nativeStackTrace = "";
    copy.stackTrace = "";
    if ((copy.mode & kLogModeDontExtractStacktrace) == 0)
    {
        int32_t setting = LogAssertDetail::EffectiveStackTrace(type);
        if (setting == kStackTraceFull)
        {
            copy.nativeStackTrace = LogAssertDetail::kNoStackTraceSupport;
            copy.stackTrace = LogAssertDetail::kNoStackTraceSupport;
        }
        else if (setting == kStackTraceScriptOnly)
        {
            StackTraceProviderFunc provider = LogAssertDetail::g_StackTraceProvider.load(std::memory_order_acquire);
            if (provider != nullptr)
            {
                LogAssertDetail::DispatchWithScriptStackTrace(copy, provider);
                return;
            }
        }
    }
    FormatAndDispatchLogEntry(copy);
}

void FormatAndDispatchLogEntry(const LogEntry& entry)
{
    LogType type = LogTypeFromMode(entry.mode);
    LogAssertDetail::NestingScope nesting;
    // A log call made while two are already running on this thread is dropped: it
    // bounds the recursion of listeners that log.
    if (nesting.depth > LogAssertDetail::kMaxNestingDepth)
        return;

    if (entry.notifyListeners)
        GetGlobalCallbacks().log.Invoke(entry, type, IsMainThread());

    int channel = ConsoleChannelFromMode(entry.mode);
    if (LogAssertDetail::EffectiveStackTrace(type) != kStackTraceNone || (entry.mode & (kLogModeScriptingError | kLogModeScriptingWarning)) != 0)
        LogAssertDetail::PrintLongForm(entry, channel);
    else
        LogAssertDetail::PrintfConsoleChannel(channel, "%s\n", LogAssertDetail::NonNull(entry.message));
}

void PrintfConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintToConsole(LogAssertDetail::kPrintfConsoleChannel, format, args);
    va_end(args);
}

void PrintToConsole(int channel, const char* format, va_list args)
{
    if (format == nullptr)
        return;
    ConsoleHookFunc hook = LogAssertDetail::g_ConsoleHook.load(std::memory_order_acquire);
    if (hook != nullptr)
    {
        // The hook consumes its own copy: the same arguments may still go to the stream.
        va_list hookArgs;
        va_copy(hookArgs, args);
        bool passOn = hook(channel, format, hookArgs);
        va_end(hookArgs);
        if (!passOn)
            return;
    }
    FILE* stream = LogAssertDetail::GetConsoleStream();
    if (stream == nullptr)
        return;
    std::vfprintf(stream, format, args);
    std::fflush(stream);
}

void SetConsoleHook(ConsoleHookFunc hook)
{
    LogAssertDetail::g_ConsoleHook.store(hook, std::memory_order_release);
}

ConsoleHookFunc GetConsoleHook()
{
    return LogAssertDetail::g_ConsoleHook.load(std::memory_order_acquire);
}

void PrintfConsoleLines(const char* text, int width)
{
    if (text == nullptr)
        return;
    // Any width that could not make progress is taken as the default.
    size_t pieceWidth = width > 0 ? static_cast<size_t>(width) : static_cast<size_t>(LogAssertDetail::kDefaultLineWidth);

    LogAssertDetail::TextBuffer piece;
    if (!piece.Reserve(pieceWidth + 1))
        return;

    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    while (*p != '\0')
    {
        size_t length = 0;
        while (length < pieceWidth && p[length] != '\0' && p[length] != '\r' && p[length] != '\n')
            ++length;
        std::memcpy(piece.Data(), p, length);
        piece.Data()[length] = '\0';
        PrintfConsole("%s\n", piece.Data());
        p += length;
        while (*p == '\r' || *p == '\n')
            ++p;
    }
}

void SetStackTraceProvider(StackTraceProviderFunc provider)
{
    LogAssertDetail::g_StackTraceProvider.store(provider, std::memory_order_release);
}

StackTraceProviderFunc GetStackTraceProvider()
{
    return LogAssertDetail::g_StackTraceProvider.load(std::memory_order_acquire);
}

void SetDefaultStackTraceLogType(int32_t value)
{
    for (int type = 0; type < kLogTypeCount; ++type)
        SetDefaultStackTraceLogTypeFor(static_cast<LogType>(type), value);
}

void SetDefaultStackTraceLogTypeFor(LogType type, int32_t value)
{
    if (!LogAssertDetail::IsValidLogType(type))
        return;
    int32_t configured = LogAssertDetail::g_ConfiguredStackTrace[type].load(std::memory_order_relaxed);
    LogAssertDetail::g_EffectiveStackTrace[type].store(configured != -1 ? configured : value, std::memory_order_relaxed);
}

void ForceStackTraceLogType(LogType type, int32_t value)
{
    if (!LogAssertDetail::IsValidLogType(type))
        return;
    LogAssertDetail::g_ConfiguredStackTrace[type].store(value, std::memory_order_relaxed);
    if (value != -1)
        LogAssertDetail::g_EffectiveStackTrace[type].store(value, std::memory_order_relaxed);
}

int32_t GetStackTraceLogType(LogType type)
{
    if (!LogAssertDetail::IsValidLogType(type))
        return kStackTraceNone;
    return LogAssertDetail::EffectiveStackTrace(type);
}

int32_t GetConfiguredStackTraceLogType(LogType type)
{
    if (!LogAssertDetail::IsValidLogType(type))
        return -1;
    return LogAssertDetail::g_ConfiguredStackTrace[type].load(std::memory_order_relaxed);
}

void LogMessageOnce(const core::string& message, uint32_t mode, int32_t instanceID)
{
    {
        Mutex::AutoLock lock(LogAssertDetail::GetLogOnceMutex());
        LogAssertDetail::LogOnceSet* seen = LogAssertDetail::g_LogOnceSet.Get();
        if (seen != nullptr)
        {
            LogAssertDetail::LogOnceKeyView view{message.data(), message.size(), mode, instanceID};
            if (seen->find(view) != seen->end())
                return;
            seen->insert(LogAssertDetail::LogOnceKey{core::string(message.data(), message.size(), kMemUtility), mode, instanceID});
        }
    }
    // Written outside the lock: listeners may log once themselves.
    LogEntry entry;
    entry.message = message.c_str();
    entry.mode = mode;
    entry.instanceID = instanceID;
    WriteLogEntry(entry);
}

void ClearLogMessagesOnce()
{
    Mutex::AutoLock lock(LogAssertDetail::GetLogOnceMutex());
    if (LogAssertDetail::LogOnceSet* seen = LogAssertDetail::g_LogOnceSet.Get())
        seen->clear();
}

bool RegisterLogCallback(LogCallback callback)
{
    if (callback == nullptr)
        return false;
    CallbackArray<const LogEntry&, LogType, bool>& listeners = GetGlobalCallbacks().log;
    if (listeners.IsRegistered(callback))
        return true;
    return listeners.Register(callback);
}

bool RegisterLogCallbackWithUserData(LogCallbackWithUserData callback, const void* userData)
{
    if (callback == nullptr)
        return false;
    CallbackArray<const LogEntry&, LogType, bool>& listeners = GetGlobalCallbacks().log;
    if (listeners.IsRegistered(callback, userData))
        return true;
    return listeners.Register(callback, userData);
}

void UnregisterLogCallback(LogCallback callback)
{
    GetGlobalCallbacks().log.Unregister(callback);
}

void UnregisterLogCallbackWithUserData(LogCallbackWithUserData callback, const void* userData)
{
    GetGlobalCallbacks().log.Unregister(callback, userData);
}

void DebugStringToFile(const char* message, int line, uint32_t mode, int32_t instanceID)
{
    LogEntry entry;
    entry.message = LogAssertDetail::NonNull(message);
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    WriteLogEntry(entry);
}

void DebugStringToFileFormat(int line, uint32_t mode, int32_t instanceID, const char* format, ...)
{
    LogAssertDetail::TextBuffer text;
    va_list args;
    va_start(args, format);
    va_list retry;
    va_copy(retry, args);
    int length = std::vsnprintf(text.Data(), text.Capacity(), LogAssertDetail::NonNull(format), args);
    va_end(args);
    // Too long for the stack buffer: print again into a block of the right size (on
    // failure the message stays cut at the buffer's end).
    if (length > 0 && static_cast<size_t>(length) >= text.Capacity() && text.Reserve(static_cast<size_t>(length) + 1))
        std::vsnprintf(text.Data(), text.Capacity(), LogAssertDetail::NonNull(format), retry);
    va_end(retry);
    if (length < 0)
        text.Data()[0] = '\0';
    DebugStringToFile(text.Data(), line, mode, instanceID);
}
