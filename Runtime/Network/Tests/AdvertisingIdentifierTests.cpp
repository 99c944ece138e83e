#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Clock.h"
#include "Runtime/Network/AdvertisingIdentifier.h"

namespace AdvertisingIdentifierTestsDetail
{
struct CountingQuery : AdvertisingIdentifierQuery
{
    void Query(core::string& identifier, bool& trackingEnabled) const override
    {
        ++asked;
        identifier = id;
        trackingEnabled = tracking;
    }
    mutable int asked = 0;
    const char* id = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    bool tracking = true;
};

struct RecordingListener : AdvertisingIdListener
{
    void OnAdvertisingId(AdvertisingIdentifierRequest& holder, bool trackingEnabled, const core::string& errorText) override
    {
        calls.push_back(trackingEnabled);
        identifiers.push_back(holder.GetAdvertisingId().c_str());
        errors.push_back(errorText.c_str());
        if (requestAgainWith != nullptr)
        {
            AdvertisingIdListener* next = requestAgainWith;
            requestAgainWith = nullptr;
            RequestAdvertisingId(holder, next);
        }
    }
    std::vector<bool> calls;
    std::vector<std::string> identifiers;
    std::vector<std::string> errors;
    AdvertisingIdListener* requestAgainWith = nullptr;
};

class AdvertisingIdentifierTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts with the objects a start-up run makes.
        DestroyAdvertisingObjectsForTests();
        CreateAdvertisingObjectsForTests();
        SetAdvertisingIdentifierQuery(&m_Query);
    }
    void TearDown() override { SetAdvertisingIdentifierQuery(nullptr); }

    CountingQuery m_Query;
    managed::VirtualClock m_Clock{1000.0};
    managed::ScopedClock m_InstalledClock{m_Clock};
};

TEST_F(AdvertisingIdentifierTests, EachRequestAsksTheSystemAndCallsOnlyTheListenerPendingThen)
{
    AdvertisingIdentifierRequest& holder = *GetAdvertisingIdHolder();
    RecordingListener first, second;
    EXPECT_TRUE(RequestAdvertisingId(holder, &first));
    EXPECT_TRUE(RequestAdvertisingId(holder, &second));
    EXPECT_EQ(2, m_Query.asked);
    EXPECT_EQ(1u, first.calls.size());
    EXPECT_EQ(1u, second.calls.size());
    EXPECT_EQ(std::vector<std::string>{m_Query.id}, first.identifiers);
    EXPECT_EQ(std::vector<std::string>{""}, first.errors);
    EXPECT_EQ(0u, holder.GetPendingListenerCount());
}

TEST_F(AdvertisingIdentifierTests, WithTrackingOffTheListenerGetsFalseAndTheReportedIdentifier)
{
    m_Query.tracking = false;
    m_Query.id = "00000000-0000-0000-0000-000000000000";
    RecordingListener listener;
    RequestAdvertisingId(*GetAdvertisingIdHolder(), &listener);
    EXPECT_EQ(std::vector<bool>{false}, listener.calls);
    EXPECT_EQ(std::vector<std::string>{"00000000-0000-0000-0000-000000000000"}, listener.identifiers);

    // Without an installed query there is no advertising service: empty and off.
    SetAdvertisingIdentifierQuery(nullptr);
    RecordingListener none;
    RequestAdvertisingId(*GetAdvertisingIdHolder(), &none);
    EXPECT_EQ(std::vector<bool>{false}, none.calls);
    EXPECT_EQ(std::vector<std::string>{""}, none.identifiers);
}

TEST_F(AdvertisingIdentifierTests, AFreshFetchAnswersFromTheStoredValuesForTwoMinutes)
{
    AdvertisingIdentifierRequest& holder = *GetAdvertisingIdHolder();
    holder.MarkFetchFreshForTests(float(m_Clock.now) - 100.0f, core::string("stored"), false);
    RecordingListener young;
    RequestAdvertisingId(holder, &young);
    EXPECT_EQ(0, m_Query.asked);
    EXPECT_EQ(std::vector<bool>{false}, young.calls);
    EXPECT_EQ(std::vector<std::string>{"stored"}, young.identifiers);

    m_Clock.now += 30.0; // now 130 s after the fetch
    RecordingListener old;
    RequestAdvertisingId(holder, &old);
    EXPECT_EQ(1, m_Query.asked);
    EXPECT_EQ(std::vector<std::string>{m_Query.id}, old.identifiers);
    // The stale mark is gone: the next request asks again.
    RequestAdvertisingId(holder, &old);
    EXPECT_EQ(2, m_Query.asked);
}

// A listener that requested again from its callback used to walk a list its own request
// had just changed.
TEST_F(AdvertisingIdentifierTests, AListenerMayRequestAgainFromItsCallback)
{
    AdvertisingIdentifierRequest& holder = *GetAdvertisingIdHolder();
    RecordingListener outer, inner;
    outer.requestAgainWith = &inner;
    RequestAdvertisingId(holder, &outer);
    EXPECT_EQ(1u, outer.calls.size());
    EXPECT_EQ(1u, inner.calls.size());
    EXPECT_EQ(2, m_Query.asked);
    EXPECT_EQ(0u, holder.GetPendingListenerCount());
}

TEST_F(AdvertisingIdentifierTests, BothObjectsExistOnlyInTheStartUpWindowAndTextsStartEmpty)
{
    DestroyAdvertisingObjectsForTests();
    EXPECT_EQ(nullptr, GetAdvertisingIdHolder());
    EXPECT_EQ(nullptr, GetSessionTexts());
    CreateAdvertisingObjectsForTests();
    ASSERT_NE(nullptr, GetAdvertisingIdHolder());
    ASSERT_NE(nullptr, GetSessionTexts());
    for (const core::string& text : GetSessionTexts()->texts)
        EXPECT_TRUE(text.empty());
    EXPECT_EQ(0, GetAdvertisingIdHolder()->GetState());
    EXPECT_EQ(0u, GetAdvertisingIdHolder()->GetPendingListenerCount());
}
}
