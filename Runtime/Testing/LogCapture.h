#pragma once
// Test helper: collects every log message written while it is alive. Listeners may be
// called from any thread, so the list is guarded.

#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"

class LogCapture
{
public:
    LogCapture() { RegisterLogCallbackWithUserData(&LogCapture::Listener, this); }
    ~LogCapture() { UnregisterLogCallbackWithUserData(&LogCapture::Listener, this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Messages;
    }

    std::vector<LogType> Types()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Types;
    }

    int CountContaining(const std::string& text)
    {
        int count = 0;
        for (const std::string& message : Messages())
            count += message.find(text) != std::string::npos;
        return count;
    }

    bool Contains(const std::string& text) { return CountContaining(text) > 0; }

private:
    static void Listener(const void* userData, const LogEntry& entry, LogType type, bool)
    {
        LogCapture* self = static_cast<LogCapture*>(const_cast<void*>(userData));
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Messages.push_back(entry.message);
        self->m_Types.push_back(type);
    }

    std::mutex m_Mutex;
    std::vector<std::string> m_Messages;
    std::vector<LogType> m_Types;
};
