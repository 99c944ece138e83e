#include "Platform/iOS/Foundation/NSLog.h"
#include <cctype>
#include <cstdio>
#include <mutex>

namespace NSLogDetail
{
std::mutex g_LogMutex;
std::vector<std::string> g_Kept;
std::function<void(const std::string&)> g_Sink;

void Keep(std::string line, FILE* stream)
{
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    std::lock_guard<std::mutex> lock(g_LogMutex);
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
    g_Kept.push_back(line);
    if (g_Sink)
        g_Sink(line);
}
}

void NSLogv(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    NSLogDetail::Keep(std::move(text), stderr);
}

void NSLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NSLogv(format, args);
    va_end(args);
}

int NSNumericCompare(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j])))
        {
            size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] == '0')
                ++ei;
            while (ej < b.size() && b[ej] == '0')
                ++ej;
            size_t di = ei, dj = ej;
            while (di < a.size() && std::isdigit(static_cast<unsigned char>(a[di])))
                ++di;
            while (dj < b.size() && std::isdigit(static_cast<unsigned char>(b[dj])))
                ++dj;
            // Without leading zeros, the longer run of digits is the larger number.
            if (di - ei != dj - ej)
                return di - ei < dj - ej ? -1 : 1;
            const int order = a.compare(ei, di - ei, b, ej, dj - ej);
            if (order != 0)
                return order < 0 ? -1 : 1;
            i = di;
            j = dj;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

namespace IOSHost
{
void ConsoleLine(const char* text)
{
    NSLogDetail::Keep(text != nullptr ? text : "", stdout);
}

std::vector<std::string> GetKeptLog()
{
    std::lock_guard<std::mutex> lock(NSLogDetail::g_LogMutex);
    return NSLogDetail::g_Kept;
}

void ClearKeptLog()
{
    std::lock_guard<std::mutex> lock(NSLogDetail::g_LogMutex);
    NSLogDetail::g_Kept.clear();
}

void SetLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> lock(NSLogDetail::g_LogMutex);
    NSLogDetail::g_Sink = std::move(sink);
}
}
