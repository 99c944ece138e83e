#pragma once
// Helpers shared by the file-system and file-utility tests: a scratch folder removed
// afterwards, host commands to check results against, a scope that gives the test a file
// system front end (and puts the current directory back), and a recorder of log entries
// and console lines.

#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace FileTestSupport
{
inline int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

// mkdtemp under $TMPDIR (else /tmp); everything below it is removed when the object
// goes away.
class TempDirectory
{
public:
    TempDirectory()
    {
        const char* root = getenv("TMPDIR");
        std::string pattern = std::string(root != nullptr && root[0] != '\0' ? root : "/tmp") + "/kelvo-files-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = mkdtemp(buffer.data());
        if (made != nullptr)
            m_Path = made;
    }
    ~TempDirectory()
    {
        // Depth first and without following links: a link to outside is removed, never
        // what it points to.
        if (!m_Path.empty())
            nftw(m_Path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    bool IsValid() const { return !m_Path.empty(); }
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

// The text in single quotes for /bin/sh.
inline std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command (a host tool the results are checked against) and gives its exit
// status, or -1 when it could not run; its standard output goes to out when given.
inline int RunCommand(const std::string& command, std::string* out = nullptr)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (out != nullptr)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command's output without its trailing newlines.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (RunCommand(command, &out) != 0)
        return "<failed: " + command + ">";
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

inline bool WriteRawFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline bool ReadRawFile(const std::string& path, std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    bytes.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return true;
}

inline bool PathExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

inline bool IsDirectoryOnDisk(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The process's front end for the test: made when none exists (and destroyed again),
// the current directory restored at the end.
class FileSystemScope
{
public:
    FileSystemScope()
    {
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_Created = true;
        }
        m_SavedCurrentDirectory = GetFileSystemCurrentDirectory().c_str();
    }
    ~FileSystemScope()
    {
        SetFileSystemCurrentDirectory(m_SavedCurrentDirectory.c_str());
        if (m_Created)
            DestroyFileSystem();
    }
    FileSystemScope(const FileSystemScope&) = delete;
    FileSystemScope& operator=(const FileSystemScope&) = delete;

private:
    bool m_Created = false;
    std::string m_SavedCurrentDirectory;
};

struct LoggedMessage
{
    std::string text;
    LogType type;
};

// Records log entries and console lines while it lives; console output is kept quiet.
class LogRecorder
{
public:
    LogRecorder()
    {
        RegisterLogCallbackWithUserData(&LogRecorder::OnLog, this);
        m_SavedHook = GetConsoleHook();
        Current() = this;
        SetConsoleHook(&LogRecorder::OnConsole);
    }
    ~LogRecorder()
    {
        SetConsoleHook(m_SavedHook);
        Current() = nullptr;
        UnregisterLogCallbackWithUserData(&LogRecorder::OnLog, this);
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<LoggedMessage> Messages()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Messages;
    }
    std::vector<std::string> ConsoleLines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Console;
    }
    // Every text seen, log messages and console lines alike.
    std::string Everything()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::string all;
        for (const LoggedMessage& m : m_Messages)
            all += m.text + "\n";
        for (const std::string& line : m_Console)
            all += line;
        return all;
    }
    bool Contains(const std::string& text) { return Everything().find(text) != std::string::npos; }
    size_t CountMessages(const std::string& text)
    {
        size_t count = 0;
        for (const LoggedMessage& m : Messages())
            count += m.text == text ? 1 : 0;
        return count;
    }

private:
    static LogRecorder*& Current()
    {
        static LogRecorder* s_Current = nullptr;
        return s_Current;
    }
    static void OnLog(const void* userData, const LogEntry& entry, LogType type, bool)
    {
        LogRecorder* self = const_cast<LogRecorder*>(static_cast<const LogRecorder*>(userData));
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Messages.push_back({entry.message != nullptr ? entry.message : "", type});
    }
    static bool OnConsole(int, const char* format, va_list args)
    {
        char buffer[8192];
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(buffer, sizeof(buffer), format, copy);
        va_end(copy);
        if (LogRecorder* self = Current())
        {
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            self->m_Console.push_back(buffer);
        }
        return false;
    }

    std::mutex m_Mutex;
    std::vector<LoggedMessage> m_Messages;
    std::vector<std::string> m_Console;
    ConsoleHookFunc m_SavedHook = nullptr;
};

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = getenv(name);
        m_HadValue = old != nullptr;
        if (m_HadValue)
            m_Old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_HadValue)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_Old;
    bool m_HadValue = false;
};
}
