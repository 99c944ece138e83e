#pragma once
// Helpers of the memory tests: capturing log entries and console output, and running one
// test of this executable in a fresh process (for what needs a manager that was never
// installed, or one installed with other arguments).

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/ChildTest.h"

namespace MemoryTestSupport
{
struct CapturedLogEntry
{
    std::string message;
    uint32_t mode;
};

// Collects every log entry written while it lives.
class LogCapture
{
public:
    LogCapture() { RegisterLogCallbackWithUserData(&LogCapture::OnLog, this); }
    ~LogCapture() { UnregisterLogCallbackWithUserData(&LogCapture::OnLog, this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedLogEntry> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }
    size_t Count() const { return Entries().size(); }
    int CountContaining(const std::string& text) const
    {
        int count = 0;
        for (const CapturedLogEntry& entry : Entries())
            if (entry.message.find(text) != std::string::npos)
                ++count;
        return count;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.clear();
    }

private:
    static void OnLog(const void* userData, const LogEntry& entry, LogType, bool)
    {
        LogCapture* self = const_cast<LogCapture*>(static_cast<const LogCapture*>(userData));
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Entries.push_back(CapturedLogEntry{entry.message != nullptr ? entry.message : "", entry.mode});
    }

    mutable std::mutex m_Mutex;
    std::vector<CapturedLogEntry> m_Entries;
};

// Takes the console output (nothing reaches stdout) while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture() { SetConsoleHook(&ConsoleCapture::Hook); }
    ~ConsoleCapture()
    {
        SetConsoleHook(nullptr);
        Text().clear();
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    static std::string& Text()
    {
        static std::string* text = new std::string();
        return *text;
    }

private:
    static bool Hook(int, const char* format, va_list args)
    {
        va_list copy;
        va_copy(copy, args);
        char buffer[65536];
        int length = std::vsnprintf(buffer, sizeof(buffer), format, copy);
        va_end(copy);
        if (length > 0)
            Text().append(buffer, static_cast<size_t>(length) < sizeof(buffer) ? static_cast<size_t>(length) : sizeof(buffer) - 1);
        return false;
    }
};

// Running one test in a fresh process is shared test support.
using KelvoTesting::ChildResult;
using KelvoTesting::RunTestInChild;
}
