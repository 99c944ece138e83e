// The URL-loading stand-in on its own: URLs parsed and resolved, libcurl results as platform
// codes, bound stream pairs, the operation queue, and connections whose delegate follows
// redirects (the platform's own following) against the loopback test server.
#include <gtest/gtest.h>
#include <atomic>
#include <curl/curl.h>
#include <mutex>
#include <thread>
#include "Platform/iOS/Foundation/NSOperationQueue.h"
#include "Platform/iOS/Foundation/NSStream.h"
#include "Platform/iOS/Foundation/NSURLConnection.h"
#include "Runtime/Testing/LoopbackWebServerTest.h"

namespace URLConnectionTestsDetail
{
// Follows redirects (the default answer) and keeps what arrives.
class KeepingDelegate : public NSURLConnectionDataDelegate
{
public:
    std::shared_ptr<NSMutableURLRequest> connectionWillSendRequest(NSURLConnection& connection, std::shared_ptr<NSMutableURLRequest> request,
        const std::shared_ptr<const NSURLResponse>& redirectResponse) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (redirectResponse != nullptr)
            redirects.push_back(request->HTTPMethod() + " " + request->URL()->absoluteString());
        return NSURLConnectionDataDelegate::connectionWillSendRequest(connection, request, redirectResponse);
    }
    void connectionDidReceiveResponse(NSURLConnection&, const std::shared_ptr<const NSURLResponse>& response) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        status = static_cast<const NSHTTPURLResponse&>(*response).statusCode();
    }
    void connectionDidReceiveData(NSURLConnection&, const uint8_t* bytes, size_t length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        body.append(reinterpret_cast<const char*>(bytes), length);
    }
    void connectionDidFailWithError(NSURLConnection&, const NSError& error) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        failure = error.code;
    }
    void connectionDidFinishLoading(NSURLConnection&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    void connectionWillSendRequestForAuthenticationChallenge(NSURLConnection&, NSURLAuthenticationChallenge& challenge) override
    {
        if (challenge.previousFailureCount() == 0 && challenge.protectionSpace().authenticationMethod == NSURLAuthenticationMethodHTTPBasic)
            challenge.sender().useCredential(NSURLCredential::credentialWithUser("ann", "secret", NSURLCredentialPersistenceNone));
        else
            challenge.sender().performDefaultHandling();
    }

    std::mutex mutex;
    std::vector<std::string> redirects;
    int64_t status = 0;
    std::string body;
    int64_t failure = 0;
    bool finished = false;
};
}

using namespace URLConnectionTestsDetail;

TEST(URLConnectionUrls, PartsAreReadAndReferencesResolved)
{
    NSURLRef url = NSURL::URLWithString("https://ann:p%40ss@[::1]:8443/a/b?x=1#frag");
    ASSERT_NE(nullptr, url);
    EXPECT_EQ("https", url->scheme());
    EXPECT_EQ("ann", url->user().value_or("-"));
    EXPECT_EQ("p@ss", url->password().value_or("-"));
    EXPECT_EQ("[::1]", url->host());
    EXPECT_EQ(8443, url->port().value_or(0));
    EXPECT_EQ("/a/b", url->path());
    EXPECT_EQ("x=1", url->query().value_or("-"));
    EXPECT_EQ("frag", url->fragment().value_or("-"));

    const std::pair<const char*, const char*> references[] = {
        {"/c?y=2", "http://h.example:81/c?y=2"},
        {"d", "http://h.example:81/a/d"},
        {"https://other.example/e", "https://other.example/e"},
    };
    NSURLRef base = NSURL::URLWithString("http://h.example:81/a/b?x=1");
    for (const auto& reference : references)
    {
        SCOPED_TRACE(reference.first);
        NSURLRef resolved = NSURL::URLWithString(reference.first, *base);
        ASSERT_NE(nullptr, resolved);
        EXPECT_EQ(reference.second, resolved->absoluteString());
    }
    for (const char* bad : {"", "no scheme", "http://", "http://exa mple.com/"})
        EXPECT_EQ(nullptr, NSURL::URLWithString(bad)) << bad;
}

TEST(URLConnectionErrors, TransferResultsBecomePlatformCodes)
{
    const std::pair<int, int64_t> cases[] = {
        {CURLE_OPERATION_TIMEDOUT, -1001}, {CURLE_COULDNT_RESOLVE_HOST, -1003}, {CURLE_COULDNT_CONNECT, -1004},
        {CURLE_GOT_NOTHING, -1005}, {CURLE_RECV_ERROR, -1005}, {CURLE_PEER_FAILED_VERIFICATION, -1202},
        {CURLE_SSL_CONNECT_ERROR, -1200}, {CURLE_UNSUPPORTED_PROTOCOL, -1002}, {CURLE_URL_MALFORMAT, -1000},
        {CURLE_ABORTED_BY_CALLBACK, -999}, {CURLE_OUT_OF_MEMORY, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, IOSHost::URLErrorCodeForTransferResult(c.first)) << c.first;
}

TEST(URLConnectionStreams, ABoundPairPassesBytesThroughItsBuffer)
{
    std::shared_ptr<NSInputStream> input;
    std::shared_ptr<NSOutputStream> output;
    NSStreamGetBoundStreams(1024, input, output);
    std::vector<uint8_t> bytes(1500, 7);
    EXPECT_EQ(-1, output->write(bytes.data(), bytes.size())) << "not open yet";
    output->open();
    input->open();
    EXPECT_EQ(1024, output->write(bytes.data(), bytes.size())) << "what fits";
    EXPECT_EQ(0, output->write(bytes.data(), 1));
    uint8_t read[2000];
    EXPECT_EQ(1024, input->read(read, sizeof(read)));
    EXPECT_FALSE(input->atEnd());
    EXPECT_EQ(10, output->write(bytes.data(), 10));
    output->close();
    EXPECT_FALSE(input->atEnd());
    EXPECT_EQ(10, input->read(read, sizeof(read)));
    EXPECT_TRUE(input->atEnd());
    EXPECT_EQ(0, input->read(read, sizeof(read)));

    NSStreamGetBoundStreams(1024, input, output);
    output->open();
    input->open();
    input->close();
    EXPECT_EQ(-1, output->write(bytes.data(), 1)) << "nobody reads any more";
}

TEST(URLConnectionQueues, BlocksRunOnTheQueuesThreadsWithinItsLimit)
{
    NSOperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> elsewhere{0};
    for (int i = 0; i < 20; ++i)
    {
        queue.addOperationWithBlock([&, i] {
            int now = ++running;
            most = std::max(most.load(), now);
            if (NSOperationQueue::currentQueue() != &queue)
                ++elsewhere;
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
            }
            --running;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(1, most.load());
    EXPECT_EQ(0, elsewhere.load());
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[i] = i;
    EXPECT_EQ(expected, order);
    EXPECT_EQ(nullptr, NSOperationQueue::currentQueue());

    // The default concurrency lets blocks that wait on one another all run.
    NSOperationQueue wide;
    std::atomic<int> arrived{0};
    for (int i = 0; i < 4; ++i)
        wide.addOperationWithBlock([&] {
            ++arrived;
            while (arrived.load() < 4)
                std::this_thread::yield();
        });
    wide.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(4, arrived.load());
}

class URLConnectionServerTest : public KelvoTesting::LoopbackWebServerTest
{
protected:
    // Runs the request to its end on a queue of its own.
    std::shared_ptr<KeepingDelegate> Load(std::shared_ptr<NSMutableURLRequest> request)
    {
        auto delegate = std::make_shared<KeepingDelegate>();
        NSOperationQueue queue;
        std::shared_ptr<NSURLConnection> connection = NSURLConnection::connectionWithRequest(request, delegate, false);
        connection->setDelegateQueue(&queue);
        connection->start();
        queue.waitUntilAllOperationsAreFinished();
        return delegate;
    }
};

TEST_F(URLConnectionServerTest, ADelegateThatKeepsTheProposedRequestFollowsTheRedirect)
{
    struct Case
    {
        int code;
        std::string method;    // of the first request
        std::string following; // the method of the request that follows
    };
    const Case cases[] = {{302, "GET", "GET"}, {303, "POST", "GET"}, {307, "POST", "POST"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        Server().Reset();
        auto request = std::make_shared<NSMutableURLRequest>(
            NSURL::URLWithString(Server().Url("http", "/redirect?code=" + std::to_string(c.code) + "&to=/bytes%3Fn%3D4")));
        request->setHTTPMethod(c.method);
        if (c.method == "POST")
            request->setHTTPBody({'a', 'b'});
        std::shared_ptr<KeepingDelegate> delegate = Load(request);
        EXPECT_TRUE(delegate->finished);
        EXPECT_EQ(200, delegate->status);
        EXPECT_EQ(std::string("\x00\x01\x02\x03", 4), delegate->body);
        EXPECT_EQ((std::vector<std::string>{c.following + " " + Server().Url("http", "/bytes?n=4")}), delegate->redirects);
        std::vector<KelvoTesting::RecordedWebRequest> requests = Server().Requests();
        ASSERT_EQ(2u, requests.size());
        EXPECT_EQ(c.following, requests[1].method);
        EXPECT_EQ(c.following == "POST" ? "ab" : "", requests[1].body);
    }
}

TEST_F(URLConnectionServerTest, NothingIsAddedToTheRequestsOwnFields)
{
    auto request = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString(Server().Url("http", "/plain")));
    request->setHTTPMethod("POST");
    request->setHTTPBody(std::vector<uint8_t>(2 * 1024 * 1024, 'x')); // large enough for libcurl to want "Expect"
    std::shared_ptr<KeepingDelegate> delegate = Load(request);
    EXPECT_TRUE(delegate->finished);
    std::vector<KelvoTesting::RecordedWebRequest> requests = Server().Requests();
    ASSERT_EQ(1u, requests.size());
    std::vector<std::string> names;
    for (const auto& field : requests[0].headers)
        names.push_back(field.first);
    EXPECT_EQ((std::vector<std::string>{"Host", "Content-Length"}), names);
}

TEST_F(URLConnectionServerTest, AStreamedBodyThatNeverEndsTimesOut)
{
    std::shared_ptr<NSInputStream> input;
    std::shared_ptr<NSOutputStream> output;
    NSStreamGetBoundStreams(1024, input, output);
    input->open();
    output->open();
    auto request = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString(Server().Url("http", "/plain")));
    request->setHTTPMethod("POST");
    request->setHTTPBodyStream(input);
    request->setTimeoutInterval(1.0);
    std::shared_ptr<KeepingDelegate> delegate = Load(request);
    EXPECT_EQ(NSURLErrorTimedOut, delegate->failure);
    EXPECT_FALSE(delegate->finished);
}

TEST_F(URLConnectionServerTest, CredentialsFollowARedirectOnlyToTheSameServer)
{
    const std::string port = std::to_string(Server().Port("http"));
    const std::pair<std::string, bool> cases[] = {{"/plain", true}, {"http://localhost:" + port + "/plain", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        Server().Reset();
        std::string then = c.first;
        for (size_t at = 0; (at = then.find_first_of(":/", at)) != std::string::npos; at += 3)
            then.replace(at, 1, then[at] == ':' ? "%3A" : "%2F");
        auto request = std::make_shared<NSMutableURLRequest>(NSURL::URLWithString(Server().Url("http", "/auth?user=ann&password=secret&then=" + then)));
        std::shared_ptr<KeepingDelegate> delegate = Load(request);
        EXPECT_TRUE(delegate->finished);
        EXPECT_EQ(200, delegate->status);
        std::vector<KelvoTesting::RecordedWebRequest> requests = Server().Requests();
        ASSERT_EQ(3u, requests.size());
        EXPECT_NE(nullptr, requests[1].Header("Authorization"));
        EXPECT_EQ(c.second, requests[2].Header("Authorization") != nullptr);
    }
}
