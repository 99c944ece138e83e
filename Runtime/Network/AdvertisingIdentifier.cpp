#include "Runtime/Network/AdvertisingIdentifier.h"

#include <atomic>
#include <utility>
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"
#include "Runtime/Memory/RuntimeStatic.h"

namespace AdvertisingIdentifierFile
{
RuntimeStatic<AdvertisingIdentifierRequest> g_Holder(kMemManager);
RuntimeStatic<AnalyticsSessionTexts> g_SessionTexts(kMemManager);

const AdvertisingIdentifierQuery g_NoAdvertisingService;
std::atomic<const AdvertisingIdentifierQuery*> g_Query{&g_NoAdvertisingService};
}

void SetAdvertisingIdentifierQuery(const AdvertisingIdentifierQuery* query)
{
    AdvertisingIdentifierFile::g_Query.store(query != nullptr ? query : &AdvertisingIdentifierFile::g_NoAdvertisingService);
}

AdvertisingIdentifierRequest* GetAdvertisingIdHolder()
{
    return AdvertisingIdentifierFile::g_Holder.Get();
}

AnalyticsSessionTexts* GetSessionTexts()
{
    return AdvertisingIdentifierFile::g_SessionTexts.Get();
}

bool RequestAdvertisingId(AdvertisingIdentifierRequest& holder, AdvertisingIdListener* listener)
{
    return holder.Request(listener);
}

void DestroyAdvertisingObjectsForTests()
{
    AdvertisingIdentifierFile::g_Holder.Destroy();
    AdvertisingIdentifierFile::g_SessionTexts.Destroy();
}

void CreateAdvertisingObjectsForTests()
{
    AdvertisingIdentifierFile::g_Holder.Create();
    AdvertisingIdentifierFile::g_SessionTexts.Create();
}

AdvertisingIdentifierRequest::AdvertisingIdentifierRequest(MemLabelId)
    : m_AdvertisingId(kMemString), m_ErrorText(kMemString), m_PendingListeners(kMemDefault), m_OtherListeners(kMemDefault)
{
}

bool AdvertisingIdentifierRequest::Request(AdvertisingIdListener* listener)
{
    dynamic_array<AdvertisingIdListener*> listeners(kMemDefault);
    bool trackingEnabled;
    core::string errorText(kMemString);
    {
        Mutex::AutoLock lock(m_Mutex);
        m_PendingListeners.push_back(listener);
        Refresh();
        // The listeners pending now are taken out: one that requests again from its
        // callback adds to a fresh list and is answered by that request.
        listeners.swap(m_PendingListeners);
        trackingEnabled = m_TrackingEnabled;
        errorText = m_ErrorText;
    }
    for (AdvertisingIdListener* pending : listeners)
        pending->OnAdvertisingId(*this, trackingEnabled, errorText);
    return m_State != 1;
}

void AdvertisingIdentifierRequest::Refresh()
{
    if (m_FetchFresh)
    {
        if (GetTimeSinceStartup() - double(m_FetchTime) <= kFreshSeconds)
            return;
        m_FetchFresh = false;
    }
    AdvertisingIdentifierFile::g_Query.load()->Query(m_AdvertisingId, m_TrackingEnabled);
}

core::string AdvertisingIdentifierRequest::GetAdvertisingId() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_AdvertisingId;
}

bool AdvertisingIdentifierRequest::GetTrackingEnabled() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_TrackingEnabled;
}

size_t AdvertisingIdentifierRequest::GetPendingListenerCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_PendingListeners.size();
}

void AdvertisingIdentifierRequest::MarkFetchFreshForTests(float fetchTime, const core::string& identifier, bool trackingEnabled)
{
    Mutex::AutoLock lock(m_Mutex);
    m_FetchTime = fetchTime;
    m_FetchFresh = true;
    m_AdvertisingId = identifier;
    m_TrackingEnabled = trackingEnabled;
}
