#include "Runtime/Logging/DebugAssert.h"

#include <cstdio>
#include <cstdlib>
#include "Runtime/Logging/LogAssert.h"

void ReportFailedAssertion(const char* condition, const char* file, int line)
{
    char text[1024];
    std::snprintf(text, sizeof(text), "Assertion failed: %s (%s:%d)", condition, file, line);
    // The standard error first: the log's listeners may be what is broken.
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    LogEntry entry;
    entry.message = text;
    entry.file = file;
    entry.line = line;
    entry.mode = kLogModeAssert;
    WriteLogEntry(entry);
    std::abort();
}
