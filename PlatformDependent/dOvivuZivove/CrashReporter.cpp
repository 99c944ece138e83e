#include "PlatformDependent/dOvivuZivove/CrashReporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Runtime/CrashReporting/CrashReport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/UnhandledExceptionReport.h"
#include "Runtime/Threading/CurrentThread.h"

const char* const kPendingCrashReportFileName = "crash-pending.plcrash";

namespace CrashReporterDetail
{
ManagedExceptionNote g_Note;

class ManagedExceptionCrashReporter final : public Scripting::UnhandledExceptionReporter
{
public:
    void Report(const char* typeName, const char* message, const char* stackTrace) override
    {
        ReportManagedExceptionAndCrash(typeName, message, stackTrace);
    }
};

// The reader's checks: every member the report relies on has the right kind, or the report
// is damaged and the description names the first member that is not.
class Reader
{
public:
    bool Failed() const { return !error.empty(); }

    const rapidjson::Value* Member(const rapidjson::Value& object, const char* name, const char* where)
    {
        if (Failed())
            return nullptr;
        if (!object.IsObject())
        {
            error = std::string(where) + " is not an object";
            return nullptr;
        }
        const rapidjson::Value::ConstMemberIterator it = object.FindMember(name);
        if (it == object.MemberEnd())
        {
            error = std::string(where) + " has no \"" + name + "\"";
            return nullptr;
        }
        return &it->value;
    }

    std::string Text(const rapidjson::Value& object, const char* name, const char* where)
    {
        const rapidjson::Value* value = Member(object, name, where);
        if (value == nullptr)
            return std::string();
        if (!value->IsString())
        {
            Fail(name, where, "a text");
            return std::string();
        }
        return std::string(value->GetString(), value->GetStringLength());
    }

    uint64_t Unsigned(const rapidjson::Value& object, const char* name, const char* where)
    {
        const rapidjson::Value* value = Member(object, name, where);
        if (value == nullptr)
            return 0;
        if (!value->IsUint64())
        {
            Fail(name, where, "an unsigned integer");
            return 0;
        }
        return value->GetUint64();
    }

    uint32_t Unsigned32(const rapidjson::Value& object, const char* name, const char* where)
    {
        const rapidjson::Value* value = Member(object, name, where);
        if (value == nullptr)
            return 0;
        if (!value->IsUint())
        {
            Fail(name, where, "a 32-bit unsigned integer");
            return 0;
        }
        return value->GetUint();
    }

    bool Bool(const rapidjson::Value& object, const char* name, const char* where)
    {
        const rapidjson::Value* value = Member(object, name, where);
        if (value == nullptr)
            return false;
        if (!value->IsBool())
        {
            Fail(name, where, "true or false");
            return false;
        }
        return value->GetBool();
    }

    const rapidjson::Value* Array(const rapidjson::Value& object, const char* name, const char* where)
    {
        const rapidjson::Value* value = Member(object, name, where);
        if (value != nullptr && !value->IsArray())
        {
            Fail(name, where, "an array");
            return nullptr;
        }
        return value;
    }

    std::string error;

private:
    void Fail(const char* name, const char* where, const char* kind)
    {
        error = std::string("\"") + name + "\" of " + where + " is not " + kind;
    }
};

bool ReadWholeFile(const std::string& path, std::string& data, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    data.clear();
    char buffer[16384];
    for (;;)
    {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        data.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

CrashReportStackFrame MakeFrame(const CrashRecorderReport& report, uint64_t instructionPointer)
{
    CrashReportStackFrame frame;
    frame.absolutePC = instructionPointer;
    bool isMainImage = false;
    const CrashRecorderImage* image = FindImageForAddress(report, instructionPointer, isMainImage);
    if (image == nullptr)
    {
        frame.imageName = "Unknown";
        return frame;
    }
    frame.imageUUID.assign(image->uuid.c_str(), image->uuid.size());
    frame.imageName.assign(image->name.c_str(), image->name.size());
    frame.imageBaseAddress = image->base;
    frame.isUserImage = isMainImage;
    // The image was found by the masked address; the raw pointer may carry high tag bits.
    frame.relativePC = instructionPointer - image->base;
    return frame;
}
}

const ManagedExceptionNote& GetManagedExceptionNote()
{
    return CrashReporterDetail::g_Note;
}

void ReportManagedExceptionAndCrash(const char* typeName, const char* message, const char* stackTrace)
{
    if (!IsMainThread())
        return;
    ManagedExceptionNote& note = CrashReporterDetail::g_Note;
    note.set = true;
    note.typeName = strdup(typeName != nullptr ? typeName : "");
    note.message = strdup(message != nullptr ? message : "");
    note.stackTrace = strdup(stackTrace != nullptr ? stackTrace : "");
    __builtin_trap();
}

Scripting::UnhandledExceptionReporter& GetManagedExceptionCrashReporter()
{
    static CrashReporterDetail::ManagedExceptionCrashReporter reporter;
    return reporter;
}

bool ShouldAbortOnScriptException()
{
    return false;
}

bool ParseCrashRecorderReport(const std::string& text, CrashRecorderReport& report, std::string& error)
{
    report = CrashRecorderReport();
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError())
    {
        error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " (at byte " +
            std::to_string(document.GetErrorOffset()) + ")";
        return false;
    }
    CrashReporterDetail::Reader reader;
    if (!document.IsObject())
        reader.error = "the report is not an object";

    if (const rapidjson::Value* signal = reader.Member(document, "signal", "the report"))
    {
        report.signalName = reader.Text(*signal, "name", "\"signal\"");
        report.signalCode = reader.Text(*signal, "code", "\"signal\"");
        report.signalAddress = reader.Unsigned(*signal, "address", "\"signal\"");
    }
    if (const rapidjson::Value* images = reader.Array(document, "images", "the report"))
    {
        for (const rapidjson::Value& entry : images->GetArray())
        {
            CrashRecorderImage image;
            image.uuid = reader.Text(entry, "uuid", "an image");
            image.name = reader.Text(entry, "name", "an image");
            image.base = reader.Unsigned(entry, "base", "an image");
            image.size = reader.Unsigned(entry, "size", "an image");
            if (reader.Failed())
                break;
            report.images.push_back(std::move(image));
        }
    }
    if (const rapidjson::Value* threads = reader.Array(document, "threads", "the report"))
    {
        for (const rapidjson::Value& entry : threads->GetArray())
        {
            CrashRecorderThread thread;
            thread.number = reader.Unsigned32(entry, "number", "a thread");
            thread.crashed = reader.Bool(entry, "crashed", "a thread");
            if (const rapidjson::Value* frames = reader.Array(entry, "frames", "a thread"))
            {
                for (const rapidjson::Value& frame : frames->GetArray())
                {
                    const uint64_t ip = reader.Unsigned(frame, "ip", "a frame");
                    if (reader.Failed())
                        break;
                    thread.instructionPointers.push_back(ip);
                }
            }
            if (reader.Failed())
                break;
            report.threads.push_back(std::move(thread));
        }
    }
    if (!reader.Failed() && document.HasMember("managed_exception"))
    {
        const rapidjson::Value& exception = document["managed_exception"];
        report.hasManagedException = true;
        report.exceptionType = reader.Text(exception, "type", "\"managed_exception\"");
        report.exceptionMessage = reader.Text(exception, "message", "\"managed_exception\"");
        report.exceptionStackTrace = reader.Text(exception, "stack_trace", "\"managed_exception\"");
    }
    if (const rapidjson::Value* messages = reader.Array(document, "log_messages", "the report"))
    {
        for (const rapidjson::Value& entry : messages->GetArray())
        {
            CrashRecorderLogMessage message;
            message.message = reader.Text(entry, "message", "a log message");
            message.timestamp = reader.Unsigned(entry, "ts", "a log message");
            message.frame = reader.Unsigned32(entry, "frame", "a log message");
            const rapidjson::Value* type = reader.Member(entry, "type", "a log message");
            if (type != nullptr && !(type->IsInt() && type->GetInt() >= std::numeric_limits<int16_t>::min() &&
                                     type->GetInt() <= std::numeric_limits<int16_t>::max()))
                reader.error = "\"type\" of a log message is not a 16-bit integer";
            if (reader.Failed())
                break;
            message.type = static_cast<int16_t>(type->GetInt());
            report.logMessages.push_back(std::move(message));
        }
    }
    if (const rapidjson::Value* metadata = reader.Array(document, "user_metadata", "the report"))
    {
        for (const rapidjson::Value& entry : metadata->GetArray())
        {
            std::string key = reader.Text(entry, "key", "a metadata pair");
            std::string value = reader.Text(entry, "value", "a metadata pair");
            if (reader.Failed())
                break;
            report.userMetadata.emplace_back(std::move(key), std::move(value));
        }
    }
    if (reader.Failed())
    {
        error = reader.error;
        report = CrashRecorderReport();
        return false;
    }
    return true;
}

std::string GetCrashReportsFolder()
{
    return GetUserCachesDirectory() + "/CrashReports";
}

const CrashRecorderImage* FindImageForAddress(const CrashRecorderReport& report, uint64_t address, bool& isMainImage)
{
    isMainImage = false;
    const uint64_t masked = address & 0xFFFFFFFFFull;
    for (size_t i = 0; i < report.images.size(); ++i)
    {
        const CrashRecorderImage& image = report.images[i];
        // Written as a difference so that an image reaching the top of the address space
        // cannot wrap around.
        if (image.base <= masked && masked - image.base < image.size)
        {
            isMainImage = i == 0;
            return &image;
        }
    }
    return nullptr;
}

CrashReport* LoadPendingCrashReport()
{
    const std::string path = GetCrashReportsFolder() + "/" + kPendingCrashReportFileName;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
    {
        PrintfConsole("CrashReporter: No pending report exists at %s\n", path.c_str());
        return nullptr;
    }
    std::string data;
    std::string error;
    if (!CrashReporterDetail::ReadWholeFile(path, data, error))
    {
        PrintfConsole("CrashReporter: failed to load crash report data: %s\n", error.c_str());
        return nullptr;
    }
    CrashRecorderReport pending;
    if (!ParseCrashRecorderReport(data, pending, error))
    {
        PrintfConsole("CrashReporter: Could not parse crash report: %s\n", error.c_str());
        return nullptr;
    }

    CrashReport* report = CrashReport::Create();
    report->hasNativeCrash = true;
    CrashReportNativeCrash& crash = report->nativeCrash;
    crash.signalName.assign(pending.signalName.c_str(), pending.signalName.size());
    crash.signalCode.assign(pending.signalCode.c_str(), pending.signalCode.size());
    crash.signalAddress = pending.signalAddress;
    for (const CrashRecorderThread& recorded : pending.threads)
    {
        CrashReportThread thread;
        thread.number = recorded.number;
        thread.crashed = recorded.crashed;
        for (uint64_t ip : recorded.instructionPointers)
            thread.AddFrame(CrashReporterDetail::MakeFrame(pending, ip));
        crash.AddThread(thread);
    }
    if (pending.hasManagedException)
    {
        report->hasManagedException = true;
        report->managedException.SetType(pending.exceptionType.c_str());
        report->managedException.SetMessage(pending.exceptionMessage.c_str());
        report->managedException.SetStackTrace(pending.exceptionStackTrace.c_str());
    }
    report->logMessages.clear();
    for (const CrashRecorderLogMessage& recorded : pending.logMessages)
    {
        CrashReportLogMessage message;
        message.message.assign(recorded.message.c_str(), strnlen(recorded.message.c_str(), CrashReportLogMessage::kMaxMessageLength));
        message.timestamp = recorded.timestamp;
        message.frame = recorded.frame;
        message.type = recorded.type;
        report->logMessages.push_back(std::move(message));
    }
    report->userMetadata.clear();
    for (const std::pair<std::string, std::string>& pair : pending.userMetadata)
    {
        CrashReportUserMetadata entry;
        entry.key.assign(pair.first.c_str(), pair.first.size());
        entry.value.assign(pair.second.c_str(), pair.second.size());
        report->userMetadata.push_back(std::move(entry));
    }

    if (unlink(path.c_str()) == 0)
        PrintfConsole("CrashReporter: Successfully deleted pending crash report after sending it: %s\n", path.c_str());
    else
        PrintfConsole("CrashReporter: Failed to delete pending crash report after sending it: %s - Error: %s\n", path.c_str(),
                      std::strerror(errno));
    return report;
}
