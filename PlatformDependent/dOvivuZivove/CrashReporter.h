#pragma once
// The shell's side of crashes. An unhandled script exception handed to the native side ends
// the process with a trap after noting the exception for the crash recorder. At the next
// start the engine's crash reporting asks for the report the crash recorder left behind: it
// is read, turned into the engine's crash-report record and deleted.
//
// The crash recorder's pending report is a JSON document in the "CrashReports" folder of the
// caches, named kPendingCrashReportFileName:
//   { "signal": { "name": text, "code": text, "address": unsigned },
//     "images": [ { "uuid": text, "name": text, "base": unsigned, "size": unsigned } ... ],
//     "threads": [ { "number": unsigned, "crashed": bool, "frames": [ { "ip": unsigned } ... ] } ... ],
//     "managed_exception": { "type": text, "message": text, "stack_trace": text },   (optional)
//     "log_messages": [ { "message": text, "ts": unsigned, "frame": unsigned, "type": int } ... ],
//     "user_metadata": [ { "key": text, "value": text } ... ] }
// Addresses are 64-bit unsigned integers. Anything else in that shape is a damaged report.

#include <cstdint>
#include <string>
#include <vector>

struct CrashReport;

namespace Scripting
{
class UnhandledExceptionReporter;
}

extern const char* const kPendingCrashReportFileName;

// ---- the managed-exception crash path
// What the crash recorder finds after a managed exception stopped the process.
struct ManagedExceptionNote
{
    bool set = false;
    const char* typeName = nullptr;
    const char* message = nullptr;
    const char* stackTrace = nullptr;
};
const ManagedExceptionNote& GetManagedExceptionNote();

// On the main thread: notes the three texts (null is empty) and stops the process with a trap.
// On any other thread it does nothing and returns.
void ReportManagedExceptionAndCrash(const char* typeName, const char* message, const char* stackTrace);
// The reporter that hands script exceptions to ReportManagedExceptionAndCrash; the shell
// installs it at process entry.
Scripting::UnhandledExceptionReporter& GetManagedExceptionCrashReporter();

// Answers false: script exceptions are logged, never fatal, in this program.
bool ShouldAbortOnScriptException();

// ---- the pending report
struct CrashRecorderImage
{
    std::string uuid;
    std::string name;
    uint64_t base = 0;
    uint64_t size = 0;
};

struct CrashRecorderThread
{
    uint32_t number = 0;
    bool crashed = false;
    std::vector<uint64_t> instructionPointers;
};

struct CrashRecorderLogMessage
{
    std::string message;
    uint64_t timestamp = 0;
    uint32_t frame = 0;
    int16_t type = 0;
};

struct CrashRecorderReport
{
    std::string signalName;
    std::string signalCode;
    uint64_t signalAddress = 0;
    std::vector<CrashRecorderImage> images;
    std::vector<CrashRecorderThread> threads;
    bool hasManagedException = false;
    std::string exceptionType;
    std::string exceptionMessage;
    std::string exceptionStackTrace;
    std::vector<CrashRecorderLogMessage> logMessages;
    std::vector<std::pair<std::string, std::string>> userMetadata;
};

// The crash recorder's report reader: false with a description when the text is damaged.
bool ParseCrashRecorderReport(const std::string& text, CrashRecorderReport& report, std::string& error);

// The caches folder joined with "CrashReports".
std::string GetCrashReportsFolder();
// A new record (release it with DestroyCrashReport) filled from the pending report, which is
// then deleted; null, after one console line, when there is none or it cannot be read.
CrashReport* LoadPendingCrashReport();
// The report's image that holds the address (its low 36 bits), or null; isMainImage tells
// whether it is the first image, the application's own executable.
const CrashRecorderImage* FindImageForAddress(const CrashRecorderReport& report, uint64_t address, bool& isMainImage);
