#pragma once
// Test helper: collects the console output (PrintfConsole and friends) written while it is
// alive and keeps it off the standard output. Any thread may print, so the text is guarded.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include "Runtime/Logging/LogAssert.h"

namespace KelvoTesting
{
class ConsoleCapture
{
public:
    ConsoleCapture() : m_Previous(GetConsoleHook())
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Text_().clear();
        SetConsoleHook(&ConsoleCapture::Hook);
    }
    ~ConsoleCapture() { SetConsoleHook(m_Previous); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Text_();
    }

private:
    static bool Hook(int, const char* format, va_list args)
    {
        char buffer[1024];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(Mutex());
        Text_() += buffer;
        return false;
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::string& Text_()
    {
        static std::string text;
        return text;
    }

    ConsoleHookFunc m_Previous;
};
}
