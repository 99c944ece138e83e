#pragma once
// Two process-wide objects of the analytics core: the holder that answers requests for the
// device's advertising identifier and whether advertising tracking is enabled, and the
// four texts of the analytics session. Both live from the start-up run to its clean-up
// (null outside it).
//
// Every request asks the system again unless a fetch is marked fresh and younger than two
// minutes. The mutex guards the listener lists and the stored answer; listeners are called
// after it is released, each once, so a listener may request again from its callback.

#include <cstdint>
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class AdvertisingIdentifierRequest;

// What the engine asks the platform. The default object means "no advertising service":
// no identifier and tracking off. The application shell installs the real one.
class AdvertisingIdentifierQuery
{
public:
    virtual ~AdvertisingIdentifierQuery() = default;
    // The system's advertising identifier (empty when it has none) and whether tracking
    // is enabled.
    virtual void Query(core::string& identifier, bool& trackingEnabled) const
    {
        identifier.clear();
        trackingEnabled = false;
    }
};

// Installs the query every request asks (not owned; it must outlive its use). Null puts
// the default "no advertising service" object back.
void SetAdvertisingIdentifierQuery(const AdvertisingIdentifierQuery* query);

class AdvertisingIdListener
{
public:
    virtual ~AdvertisingIdListener() = default;
    virtual void OnAdvertisingId(AdvertisingIdentifierRequest& holder, bool trackingEnabled, const core::string& errorText) = 0;
};

class AdvertisingIdentifierRequest
{
public:
    // A fresh fetch answers requests for this long without asking the system.
    static constexpr double kFreshSeconds = 120.0;

    explicit AdvertisingIdentifierRequest(MemLabelId label);
    AdvertisingIdentifierRequest(const AdvertisingIdentifierRequest&) = delete;
    AdvertisingIdentifierRequest& operator=(const AdvertisingIdentifierRequest&) = delete;

    // Adds the listener, asks the system (unless the stored answer is fresh) and calls
    // every listener pending then, in the order they were added, with the tracking flag
    // and the error text. Returns whether the state is not 1.
    bool Request(AdvertisingIdListener* listener);

    core::string GetAdvertisingId() const;
    bool GetTrackingEnabled() const;
    int32_t GetState() const { return m_State; }
    size_t GetPendingListenerCount() const;

    // Tests: marks the stored answer as fetched at `fetchTime` seconds since start-up.
    void MarkFetchFreshForTests(float fetchTime, const core::string& identifier, bool trackingEnabled);

private:
    void Refresh();

    mutable Mutex m_Mutex;
    core::string m_AdvertisingId;
    bool m_TrackingEnabled = false;
    core::string m_ErrorText;  // empty; handed to listeners
    float m_FetchTime = 0.0f;  // seconds since start-up
    bool m_FetchFresh = false; // never set by the engine itself
    int32_t m_State = 0;
    dynamic_array<AdvertisingIdListener*> m_PendingListeners;
    dynamic_array<AdvertisingIdListener*> m_OtherListeners; // only emptied at destruction
};

// The four texts of the analytics session, written and read by the analytics core.
struct AnalyticsSessionTexts
{
    static constexpr int kTextCount = 4;

    explicit AnalyticsSessionTexts(MemLabelId)
        : texts{core::string(kMemString), core::string(kMemString), core::string(kMemString), core::string(kMemString)}
    {
    }

    core::string texts[kTextCount];
};

// The process-wide objects; null outside the start-up window.
AdvertisingIdentifierRequest* GetAdvertisingIdHolder();
AnalyticsSessionTexts* GetSessionTexts();
bool RequestAdvertisingId(AdvertisingIdentifierRequest& holder, AdvertisingIdListener* listener);

// Tests: destroys both objects (as the clean-up run does) or creates them (as start-up does).
void DestroyAdvertisingObjectsForTests();
void CreateAdvertisingObjectsForTests();
