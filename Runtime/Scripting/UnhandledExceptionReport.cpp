#include "Runtime/Scripting/UnhandledExceptionReport.h"

#include <atomic>
#include <mutex>
#include "Runtime/Threading/CurrentThread.h"

namespace UnhandledExceptionReportFile
{
class BuiltInReporter final : public Scripting::UnhandledExceptionReporter
{
public:
    void Report(const char* typeName, const char* message, const char* stackTrace) override
    {
        if (!IsMainThread())
            return;
        std::lock_guard<std::mutex> lock(mutex);
        record.count += 1;
        record.typeName = typeName != nullptr ? typeName : "";
        record.message = message != nullptr ? message : "";
        record.stackTrace = stackTrace != nullptr ? stackTrace : "";
    }

    std::mutex mutex;
    Scripting::UnhandledExceptionRecord record;
};

BuiltInReporter& BuiltIn()
{
    static BuiltInReporter* const reporter = new BuiltInReporter();
    return *reporter;
}

std::atomic<Scripting::UnhandledExceptionReporter*> g_Reporter{nullptr};
}

namespace Scripting
{
void ReportNativeUnhandledException(const char* typeName, const char* message, const char* stackTrace)
{
    UnhandledExceptionReporter* reporter = UnhandledExceptionReportFile::g_Reporter.load(std::memory_order_acquire);
    (reporter != nullptr ? *reporter : UnhandledExceptionReportFile::BuiltIn()).Report(typeName, message, stackTrace);
}

UnhandledExceptionReporter* SetUnhandledExceptionReporter(UnhandledExceptionReporter* reporter)
{
    UnhandledExceptionReporter* previous = UnhandledExceptionReportFile::g_Reporter.exchange(reporter, std::memory_order_acq_rel);
    return previous != nullptr ? previous : &UnhandledExceptionReportFile::BuiltIn();
}

UnhandledExceptionRecord GetUnhandledExceptionRecord()
{
    UnhandledExceptionReportFile::BuiltInReporter& builtIn = UnhandledExceptionReportFile::BuiltIn();
    std::lock_guard<std::mutex> lock(builtIn.mutex);
    return builtIn.record;
}

void ClearUnhandledExceptionRecord()
{
    UnhandledExceptionReportFile::BuiltInReporter& builtIn = UnhandledExceptionReportFile::BuiltIn();
    std::lock_guard<std::mutex> lock(builtIn.mutex);
    builtIn.record = UnhandledExceptionRecord();
}
}
