#pragma once
// The platform's system log and the process's console lines, as the host keeps them.
// NSLog/NSLogv write one line to the system log; on the host that is standard error, and
// every line is also kept so that the host player and tests can match what was logged.
// IOSHost::ConsoleLine is what the shell's `puts` lines go through: standard output, kept
// the same way. Any thread.

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

// Formats with printf rules and appends one line (a trailing newline is not doubled).
void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NSLogv(const char* format, va_list args);

// The platform's numeric compare of two version texts ("9.1" against "11.0"): -1 when a
// comes first, 0 when equal, 1 when later. Runs of digits compare as numbers.
int NSNumericCompare(const std::string& a, const std::string& b);

namespace IOSHost
{
// Writes a console line to standard output (a newline is added) and keeps it.
void ConsoleLine(const char* text);
// Every line kept since the last ClearKeptLog, system log and console lines in order.
std::vector<std::string> GetKeptLog();
void ClearKeptLog();
// Lines also go to the sink (tests); null: none.
void SetLogSink(std::function<void(const std::string&)> sink);
}
