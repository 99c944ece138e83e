#include "Runtime/CrashReporting/CrashReport.h"

#include <cstring>
#include "Runtime/Memory/MemoryManager.h"

namespace CrashReportDetail
{
void AssignCut(core::string& target, const char* text, size_t limit)
{
    const size_t length = text != nullptr ? strnlen(text, limit) : 0;
    target.assign(text != nullptr ? text : "", length);
}
}

bool CrashReportThread::AddFrame(const CrashReportStackFrame& frame)
{
    if (frames.size() >= kMaxFrames)
        return false;
    frames.push_back(frame);
    return true;
}

bool CrashReportNativeCrash::AddThread(const CrashReportThread& thread)
{
    if (threads.size() >= kMaxThreads)
        return false;
    threads.push_back(thread);
    return true;
}

void CrashReportManagedException::SetType(const char* text)
{
    CrashReportDetail::AssignCut(m_Type, text, SIZE_MAX);
}

void CrashReportManagedException::SetMessage(const char* text)
{
    CrashReportDetail::AssignCut(m_Message, text, kMaxMessageLength);
}

void CrashReportManagedException::SetStackTrace(const char* text)
{
    CrashReportDetail::AssignCut(m_StackTrace, text, kMaxStackTraceLength);
}

CrashReport* CrashReport::Create()
{
    return KELVO_NEW(CrashReport, kMemCrashReporter)();
}

void DestroyCrashReport(CrashReport* report)
{
    if (report != nullptr)
        KELVO_DELETE(report, kMemCrashReporter);
}
