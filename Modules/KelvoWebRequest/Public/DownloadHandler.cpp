#include "Modules/KelvoWebRequest/Public/DownloadHandler.h"

#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"

DownloadHandler::DownloadHandler()
    : m_ReceivedBytes(0)
    , m_StartTime(-1.0)
    , m_Aborted(false)
{
}

DownloadHandler::~DownloadHandler() = default;

uint32_t DownloadHandler::ReceiveData(const void*, uint32_t length)
{
    AddReceivedBytes(length);
    return length;
}

int32_t DownloadHandler::OnStart()
{
    m_StartTime.store(GetTimeSinceStartup(), std::memory_order_release);
    return 0;
}

void DownloadHandler::OnAbort()
{
    m_Aborted.store(true, std::memory_order_release);
}

double DownloadHandler::GetDownloadSpeed()
{
    const double start = m_StartTime.load(std::memory_order_acquire);
    if (start < 0.0)
        return 0.0;
    const double elapsed = GetTimeSinceStartup() - start;
    return elapsed > 0.0 ? static_cast<double>(GetReceivedBytes()) / elapsed : 0.0;
}
