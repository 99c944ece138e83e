#pragma once
// The engine's crash-report record: a managed exception or a native crash, the most recent
// log messages and the user's metadata. The crash reporting fills and sends it; the platform
// fills the native-crash part from the report its crash recorder left behind. Only the parts
// that are filled so far are here. All texts live under the crash-reporter label.

#include <cstdint>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

struct CrashReportStackFrame
{
    core::string imageUUID{kMemCrashReporter};
    core::string imageName{kMemCrashReporter};
    uint64_t imageBaseAddress = 0;
    core::string symbolFileName{kMemCrashReporter};
    bool isUserImage = false;
    uint64_t absolutePC = 0;
    uint64_t relativePC = 0;
    bool isManaged = false;
    core::string managedFrameDescription{kMemCrashReporter};
};

struct CrashReportThread
{
    static constexpr size_t kMaxFrames = 2048;

    uint32_t number = 0;
    core::string name{kMemCrashReporter};
    bool crashed = false;
    std::vector<CrashReportStackFrame> frames;

    // False (and nothing added) once the thread holds kMaxFrames.
    bool AddFrame(const CrashReportStackFrame& frame);
};

struct CrashReportNativeCrash
{
    static constexpr size_t kMaxThreads = 1024;

    core::string signalName{kMemCrashReporter};
    core::string signalCode{kMemCrashReporter};
    uint64_t signalAddress = 0;
    uint64_t signalPC = 0;
    std::vector<CrashReportThread> threads;

    // False (and nothing added) once the crash holds kMaxThreads.
    bool AddThread(const CrashReportThread& thread);
};

class CrashReportManagedException
{
public:
    static constexpr size_t kMaxMessageLength = 1024;
    static constexpr size_t kMaxStackTraceLength = 65535;

    const core::string& GetType() const { return m_Type; }
    const core::string& GetMessage() const { return m_Message; }
    const core::string& GetStackTrace() const { return m_StackTrace; }
    // Null is empty; the message and stack trace are cut to their limits.
    void SetType(const char* text);
    void SetMessage(const char* text);
    void SetStackTrace(const char* text);

private:
    core::string m_Type{kMemCrashReporter};
    core::string m_Message{kMemCrashReporter};
    core::string m_StackTrace{kMemCrashReporter};
};

struct CrashReportLogMessage
{
    static constexpr size_t kMaxMessageLength = 1024;

    core::string message{kMemCrashReporter};
    uint64_t timestamp = 0; // milliseconds since the Unix epoch
    uint32_t frame = 0;
    int16_t type = 0; // 0 error, 1 assert, 2 warning, 3 log, 4 exception
};

struct CrashReportUserMetadata
{
    core::string key{kMemCrashReporter};
    core::string value{kMemCrashReporter};
};

struct CrashReport
{
    bool hasManagedException = false;
    CrashReportManagedException managedException;
    bool hasNativeCrash = false;
    CrashReportNativeCrash nativeCrash;
    std::vector<CrashReportLogMessage> logMessages;
    std::vector<CrashReportUserMetadata> userMetadata;

    // A new record under the crash-reporter label; DestroyCrashReport releases it.
    static CrashReport* Create();
};

void DestroyCrashReport(CrashReport* report);
