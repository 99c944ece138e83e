// The shell's web connections against the loopback test server: URLs and credentials, the
// request as sent, streamed uploads, the order and thread of the callbacks, redirects handed
// to the engine, cancel and release, authentication and server trust, and the assertions of
// misconfigured classes. The engine's transport is a recording double.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "Classes/Kelvo/WWWConnection.h"
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/Foundation/NSOperationQueue.h"
#include "Platform/iOS/Foundation/NSStream.h"
#include "Runtime/Testing/LoopbackWebServerTest.h"
#include "Runtime/Utilities/CoreString.h"

namespace WWWConnectionTestsDetail
{
// The engine's transport as the tests see it: every callback as one line, in order.
class RecordingTransport : public WebConnectionTransport
{
public:
    void OnWebResponseStatus(int32_t status) override { Add("status " + std::to_string(status)); }
    void OnWebResponseHeader(const char* name, const char* value) override { Add(std::string("header ") + name + ": " + value); }
    void OnWebResponseHeadersDone(uint32_t expectedLength) override { Add("headers-done " + std::to_string(expectedLength)); }
    void OnWebResponseData(const void* bytes, uint32_t length, uint32_t expectedLength) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        body.append(static_cast<const char*>(bytes), length);
        dataExpected = expectedLength;
        AddLocked("data");
        if (dataDelay.count() > 0)
            std::this_thread::sleep_for(dataDelay);
    }
    void OnWebRequestFailed(int64_t code) override { Add("failed " + std::to_string(code)); }
    void OnWebRequestFinished() override { Add("finished"); }
    void OnWebUploadProgress(uint32_t total) override { Add("progress " + std::to_string(total)); }
    int ValidateWebServerCertificate(const void* der, uint32_t length) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        certificate.assign(static_cast<const char*>(der), length);
        AddLocked("validate");
        return validateAnswer;
    }
    const void* GetWebUploadChunk(uint32_t& length) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        const size_t offered = std::min<size_t>(length, upload.size() - uploadOffset);
        length = static_cast<uint32_t>(offered);
        AddLocked("chunk? " + std::to_string(offered));
        return upload.data() + uploadOffset;
    }
    void OnWebUploadChunkSent(uint32_t count) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        uploadOffset += count;
        AddLocked("chunk-sent " + std::to_string(count));
    }

    std::vector<std::string> Events()
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        return m_Events;
    }
    // Events other than header lines and data pieces: the shape of the exchange.
    std::vector<std::string> Outline()
    {
        std::vector<std::string> outline;
        for (const std::string& event : Events())
            if (event.compare(0, 7, "header ") != 0 && (outline.empty() || event != "data" || outline.back() != "data"))
                outline.push_back(event);
        return outline;
    }

    std::string body;
    std::string certificate;
    std::string upload;
    size_t uploadOffset = 0;
    uint32_t dataExpected = 0;
    int validateAnswer = 1;
    std::chrono::milliseconds dataDelay{0};
    std::atomic<bool> starting{false};       // WebConnectionStart runs: the first upload piece is pulled there
    std::atomic<int> offQueueCallbacks{0};   // callbacks that ran anywhere but the web queue
    std::atomic<bool> released{false};
    std::atomic<int> callbacksAfterRelease{0};
    std::function<void(const std::string&)> onEvent; // runs on the callback's thread

private:
    void Add(const std::string& event)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        AddLocked(event);
    }
    void AddLocked(const std::string& event)
    {
        if (!starting.load() && NSOperationQueue::currentQueue() != &WebOperationQueue())
            ++offQueueCallbacks;
        if (released.load())
            ++callbacksAfterRelease;
        m_Events.push_back(event);
        if (onEvent)
            onEvent(event);
    }

    std::recursive_mutex m_Mutex;
    std::vector<std::string> m_Events;
};

struct Options
{
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    const void* body = nullptr;
    uint32_t length = 0;
    uint64_t timeout = ~0ull;
    int wantCertificate = 0;
};

KelvoWWWConnectionDelegate* Create(RecordingTransport& transport, const std::string& url, const Options& options)
{
    std::shared_ptr<NSMutableDictionary> headers = HeaderDictionaryNew(static_cast<uint32_t>(options.headers.size()));
    for (const auto& header : options.headers)
        HeaderDictionarySet(*headers, core::string(header.first.c_str()), core::string(header.second.c_str()));
    return WebConnectionCreate(&transport, options.method.c_str(), headers, url.c_str());
}

void Start(RecordingTransport& transport, KelvoWWWConnectionDelegate* connection, const Options& options)
{
    transport.starting = true;
    WebConnectionStart(connection, options.body, options.length, nullptr, options.timeout, options.wantCertificate);
    transport.starting = false;
}

// One whole transfer: create, start, wait for the queue to finish it, release.
void RunTransfer(RecordingTransport& transport, const std::string& url, const Options& options = Options())
{
    KelvoWWWConnectionDelegate* connection = Create(transport, url, options);
    Start(transport, connection, options);
    WebOperationQueue().waitUntilAllOperationsAreFinished();
    WebConnectionRelease(connection);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i & 0xFF);
    return bytes;
}

// A loopback port that nothing listens on.
int ClosedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

class WWWConnectionTest : public KelvoTesting::LoopbackWebServerTest
{
public:
    static void SetUpTestSuite()
    {
        LoopbackWebServerTest::SetUpTestSuite();
        IOSHost::SetTrustedCertificatesFile(Server().Certificate("ca.pem"));
    }
    static void TearDownTestSuite()
    {
        IOSHost::SetTrustedCertificatesFile("");
        LoopbackWebServerTest::TearDownTestSuite();
    }
};

// A substituted connection class whose hook answers HTTP challenges itself.
class HookedConnection : public KelvoWWWConnectionDelegate
{
public:
    bool connectionHandleAuthenticationChallenge(NSURLConnection&, NSURLAuthenticationChallenge& challenge) override
    {
        ++hooked;
        challenge.sender().performDefaultHandling();
        return true;
    }
    static std::atomic<int> hooked;
};
std::atomic<int> HookedConnection::hooked{0};

class HookedConnectionClass : public KelvoWWWConnectionDelegateClass
{
public:
    std::shared_ptr<KelvoWWWConnectionDelegate> alloc() const override { return std::make_shared<HookedConnection>(); }
};

// Puts the class names back when a test ends.
struct ClassNamesScope
{
    ~ClassNamesScope()
    {
        SetWWWConnectionClassName("KelvoWWWConnectionDelegate");
        SetWWWRequestProviderClassName("KelvoWWWRequestDefaultProvider");
    }
};
}

using namespace WWWConnectionTestsDetail;

TEST(WWWConnectionUrls, CredentialsLeaveTheUrlAndEverythingElseStays)
{
    struct Case
    {
        const char* given;
        const char* expected;
        const char* user;     // null: none stored
        const char* password;
    };
    const Case cases[] = {
        {"http://ann:secret@example.com:8080/a/b#part", "http://example.com:8080/a/b#part", "ann", "secret"},
        // The query is part of what is asked for: it stays when the credentials go.
        {"https://ann:secret@example.com/a?x=1&y=2#f", "https://example.com/a?x=1&y=2#f", "ann", "secret"},
        {"http://ann:secret@[::1]:81/p", "http://[::1]:81/p", "ann", "secret"},
        {"https://us%40er:p%3Aw@example.com/", "https://example.com/", "us@er", "p:w"},
        {"https://example.com/a?q=1#f", "https://example.com/a?q=1#f", nullptr, nullptr},
        {"HTTPS://Example.com:443/x", "HTTPS://Example.com:443/x", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.given);
        std::shared_ptr<KelvoWWWConnectionDelegate> connection = KelvoWWWConnectionDelegate::newDelegateWithCStringURL(c.given, nullptr);
        ASSERT_NE(nullptr, connection->url());
        EXPECT_EQ(c.expected, connection->url()->absoluteString());
        EXPECT_EQ(c.user != nullptr, connection->user().has_value());
        if (c.user != nullptr)
        {
            EXPECT_EQ(c.user, *connection->user());
            EXPECT_EQ(c.password, *connection->password());
        }
        EXPECT_EQ(0, connection->retryCount());
    }
}

TEST(WWWConnectionUrls, PlainHttpLogsTheWarningOnEveryCreation)
{
    const std::string warning = "You are using download over http. Currently Kelvo adds NSAllowsArbitraryLoads to Info.plist to simplify "
                                "transition, but it will be removed soon. Please consider updating to https.";
    const std::pair<const char*, int> cases[] = {{"http://example.com/", 1}, {"HTTP://example.com/", 1}, {"https://example.com/", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        IOSHost::ClearKeptLog();
        KelvoWWWConnectionDelegate::newDelegateWithCStringURL(c.first, nullptr);
        KelvoWWWConnectionDelegate::newDelegateWithCStringURL(c.first, nullptr);
        int count = 0;
        for (const std::string& line : IOSHost::GetKeptLog())
            count += line == warning;
        EXPECT_EQ(2 * c.second, count);
    }
}

TEST_F(WWWConnectionTest, TheRequestCarriesExactlyTheHeaderDictionary)
{
    RecordingTransport transport;
    Options options;
    options.headers = {{"X-First", "1"}, {"X-Twice", "old"}, {"X-Empty", ""}, {"X-Twice", "new"}};
    options.timeout = 7;
    KelvoWWWConnectionDelegate* connection = Create(transport, Server().Url("http", "/plain"), options);
    Start(transport, connection, options);
    WebOperationQueue().waitUntilAllOperationsAreFinished();
    ASSERT_NE(nullptr, connection->request());
    EXPECT_EQ(NSURLRequestReloadIgnoringLocalCacheData, connection->request()->cachePolicy());
    EXPECT_EQ(7.0, connection->request()->timeoutInterval());
    WebConnectionRelease(connection);

    std::vector<KelvoTesting::RecordedWebRequest> requests = Server().Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0].method);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Host", "127.0.0.1:" + std::to_string(Server().Port("http"))}, {"X-First", "1"}, {"X-Twice", "new"}, {"X-Empty", ""}};
    EXPECT_EQ(expected, requests[0].headers);
}

TEST_F(WWWConnectionTest, BodiesInMemoryGoOnceWithTheirLengthAndAnEmptyOneSendsNoFraming)
{
    struct Case
    {
        const char* method;
        std::string body;
    };
    const Case cases[] = {{"POST", "hello"}, {"PUT", Pattern(70000)}, {"POST", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " of " + std::to_string(c.body.size()));
        Server().Reset();
        RecordingTransport transport;
        Options options;
        options.method = c.method;
        options.body = c.body.empty() ? nullptr : c.body.data();
        options.length = static_cast<uint32_t>(c.body.size());
        RunTransfer(transport, Server().Url("http", "/upload"), options);
        std::vector<KelvoTesting::RecordedWebRequest> requests = Server().Requests();
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(c.method, requests[0].method);
        EXPECT_EQ(c.body, requests[0].body);
        EXPECT_FALSE(requests[0].chunked);
        EXPECT_EQ(nullptr, requests[0].Header("Transfer-Encoding"));
        const std::string* length = requests[0].Header("Content-Length");
        if (c.body.empty())
            EXPECT_EQ(nullptr, length);
        else
        {
            ASSERT_NE(nullptr, length);
            EXPECT_EQ(std::to_string(c.body.size()), *length);
            // Progress rises to the whole body before the response arrives.
            std::vector<std::string> outline = transport.Outline();
            auto status = std::find(outline.begin(), outline.end(), "status 200");
            ASSERT_NE(outline.begin(), status);
            EXPECT_EQ("progress " + std::to_string(c.body.size()), *(status - 1));
        }
        EXPECT_EQ("finished", transport.Outline().back());
    }
}

TEST_F(WWWConnectionTest, FramingFieldsFromTheEngineGiveWayToTheBodys)
{
    struct Case
    {
        const char* method;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        const char* contentLength; // null: none sent
    };
    const Case cases[] = {
        {"GET", "", {{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}, nullptr},
        {"POST", "hello", {{"Transfer-Encoding", "chunked"}}, "5"},
        {"POST", "hello", {{"Content-Length", "999"}}, "5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + c.headers.front().first);
        Server().Reset();
        RecordingTransport transport;
        Options options;
        options.method = c.method;
        options.headers = c.headers;
        options.body = c.body.empty() ? nullptr : c.body.data();
        options.length = static_cast<uint32_t>(c.body.size());
        options.timeout = 5;
        RunTransfer(transport, Server().Url("http", "/upload"), options);
        EXPECT_EQ("finished", transport.Outline().back());
        std::vector<KelvoTesting::RecordedWebRequest> requests = Server().Requests();
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(c.body, requests[0].body);
        EXPECT_EQ(nullptr, requests[0].Header("Transfer-Encoding"));
        const std::string* length = requests[0].Header("Content-Length");
        EXPECT_EQ(c.contentLength != nullptr, length != nullptr);
        if (c.contentLength != nullptr && length != nullptr)
            EXPECT_EQ(c.contentLength, *length);
    }
}

TEST_F(WWWConnectionTest, StreamedUploadsKeepTheStreamOpenWhilePiecesAreFull)
{
    struct Case
    {
        size_t size;
        std::vector<std::string> start; // what WebConnectionStart pulls and reports
        bool endsWithEmptyRefill; // a full last piece: the refill after it finds nothing and closes
    };
    const Case cases[] = {
        {1000, {"chunk? 1000", "chunk-sent 1000"}, false},
        {1024, {"chunk? 1024", "chunk-sent 1024"}, true},
        {2500, {"chunk? 1024", "chunk-sent 1024"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        Server().Reset();
        RecordingTransport transport;
        transport.upload = Pattern(c.size);
        Options options;
        options.method = "POST";
        options.length = static_cast<uint32_t>(c.size);
        KelvoWWWConnectionDelegate* connection = Create(transport, Server().Url("http", "/upload"), options);
        transport.starting = true;
        WebConnectionStart(connection, nullptr, options.length, nullptr, options.timeout, 0);
        transport.starting = false;
        std::vector<std::string> events = transport.Events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(c.start, std::vector<std::string>(events.begin(), events.begin() + 2));
        WebOperationQueue().waitUntilAllOperationsAreFinished();
        EXPECT_EQ(nullptr, connection->outputStream());
        WebConnectionRelease(connection);

        std::vector<KelvoTesting::RecordedWebRequest> requests = Server().Requests();
        ASSERT_EQ(1u, requests.size());
        EXPECT_TRUE(requests[0].chunked);
        EXPECT_EQ(transport.upload, requests[0].body);
        ASSERT_NE(nullptr, requests[0].Header("Transfer-Encoding"));
        EXPECT_EQ(nullptr, requests[0].Header("Content-Length"));
        // Progress totals rise to the whole body; after a full piece, the next refill found no more and closed.
        std::vector<std::string> outline = transport.Outline();
        EXPECT_NE(outline.end(), std::find(outline.begin(), outline.end(), "progress " + std::to_string(c.size)));
        if (c.endsWithEmptyRefill)
            EXPECT_NE(outline.end(), std::find(outline.begin(), outline.end(), "chunk? 0"));
        else
            EXPECT_EQ(outline.end(), std::find(outline.begin(), outline.end(), "chunk? 0"));
        EXPECT_EQ("finished", outline.back());
        EXPECT_EQ(0, transport.offQueueCallbacks.load());
    }
}

TEST_F(WWWConnectionTest, ResponsesArriveAsStatusFieldsLengthBodyThenFinishedOnTheQueue)
{
    struct Case
    {
        std::string path;
        int status;
        uint32_t expected; // the length reported after the fields
        std::string body;
    };
    const Case cases[] = {
        {"/bytes?n=300000", 200, 300000, Pattern(300000)},
        {"/bytes?n=5000&chunked=1", 200, 0, Pattern(5000)}, // no length given
        {"/status?code=404", 404, 10, "status 404"},          // an HTTP error is a response, not a failure
        {"/status?code=304", 304, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        RecordingTransport transport;
        RunTransfer(transport, Server().Url("http", c.path));
        std::vector<std::string> outline = transport.Outline();
        ASSERT_GE(outline.size(), 3u);
        EXPECT_EQ("status " + std::to_string(c.status), outline[0]);
        EXPECT_EQ("headers-done " + std::to_string(c.expected), outline[1]);
        EXPECT_EQ("finished", outline.back());
        EXPECT_EQ(c.body, transport.body);
        if (!c.body.empty())
            EXPECT_EQ(c.expected, transport.dataExpected);
        EXPECT_EQ(0, transport.offQueueCallbacks.load());
    }
    RecordingTransport transport;
    RunTransfer(transport, Server().Url("http", "/bytes?n=3"));
    std::vector<std::string> events = transport.Events();
    auto one = std::find(events.begin(), events.end(), "header X-One: 1");
    auto two = std::find(events.begin(), events.end(), "header X-Two: 2");
    auto done = std::find(events.begin(), events.end(), "headers-done 3");
    EXPECT_TRUE(one < two && two < done) << "fields arrive in the order sent, before headers-done";
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "header Content-Length: 3"));
}

TEST_F(WWWConnectionTest, FailuresGiveThePlatformCodeThenFinished)
{
    struct Case
    {
        std::string url;
        uint64_t timeout;
        int64_t code;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", ~0ull, -1004},
        {Server().Url("http", "/close"), ~0ull, -1005},
        {Server().Url("http", "/slow?ms=2500"), 1, -1001},
        {"not a URL", ~0ull, -1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        RecordingTransport transport;
        Options options;
        options.timeout = c.timeout;
        RunTransfer(transport, c.url, options);
        EXPECT_EQ((std::vector<std::string>{"failed " + std::to_string(c.code), "finished"}), transport.Events());
        EXPECT_EQ(0, transport.offQueueCallbacks.load());
    }
}

TEST_F(WWWConnectionTest, RequestsThatCannotBeSentSafelyFailBeforeAnythingIsSent)
{
    struct Case
    {
        const char* what;
        std::string method;
        std::pair<std::string, std::string> header;
    };
    const Case cases[] = {
        {"line break in a value", "GET", {"X-Bad", "a\r\nX-Injected: 1"}},
        {"line feed in a name", "GET", {"X-Bad\nX-Injected", "1"}},
        {"space in the method", "GE T", {"X-Fine", "1"}},
        {"line break in the method", "GET /other HTTP/1.1\r\n", {"X-Fine", "1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingTransport transport;
        Options options;
        options.method = c.method;
        options.headers = {c.header};
        RunTransfer(transport, Server().Url("http", "/plain"), options);
        EXPECT_EQ((std::vector<std::string>{"failed -1000", "finished"}), transport.Events());
    }
    EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(WWWConnectionTest, ARedirectReachesTheEngineWithAnAbsoluteLocationAndEndsTheConnection)
{
    RecordingTransport transport;
    RunTransfer(transport, Server().Url("http", "/redirect?to=/bytes%3Fn%3D5&code=302"));
    std::vector<std::string> outline = transport.Outline();
    EXPECT_EQ((std::vector<std::string>{"status 302", "headers-done 0"}), outline) << "neither finished nor failed follows";
    std::vector<std::string> events = transport.Events();
    const std::string location = "header Location: " + Server().Url("http", "/bytes?n=5");
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), location));
    ASSERT_EQ(1u, Server().Requests().size()) << "the redirect is not followed";
}

TEST_F(WWWConnectionTest, CancelBeforeStartKeepsTheConnectionUnstarted)
{
    RecordingTransport transport;
    Options options;
    KelvoWWWConnectionDelegate* connection = Create(transport, Server().Url("http", "/plain"), options);
    WebConnectionCancel(connection);
    Start(transport, connection, options);
    WebOperationQueue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(connection->connectionStarted());
    EXPECT_TRUE(connection->connectionCancelled());
    WebConnectionRelease(connection);
    EXPECT_TRUE(transport.Events().empty());
    EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(WWWConnectionTest, ACancelledConnectionSendsNoFurtherCallbacks)
{
    RecordingTransport transport;
    KelvoWWWConnectionDelegate* connection = nullptr;
    transport.onEvent = [&](const std::string& event) {
        if (event.compare(0, 12, "headers-done") == 0)
            WebConnectionCancel(connection);
    };
    Options options;
    connection = Create(transport, Server().Url("http", "/bytes?n=100000"), options);
    Start(transport, connection, options);
    WebOperationQueue().waitUntilAllOperationsAreFinished();
    WebConnectionRelease(connection);
    EXPECT_EQ((std::vector<std::string>{"status 200", "headers-done 100000"}), transport.Outline());
}

// Pins the release race: a callback could still be using the transport after release returned.
TEST_F(WWWConnectionTest, NoCallbackRunsAfterReleaseReturns)
{
    RecordingTransport transport;
    transport.dataDelay = std::chrono::milliseconds(2);
    std::atomic<bool> dataSeen{false};
    transport.onEvent = [&](const std::string& event) {
        if (event == "data")
            dataSeen = true;
    };
    Options options;
    KelvoWWWConnectionDelegate* connection = Create(transport, Server().Url("http", "/bytes?n=4000000&chunked=1"), options);
    Start(transport, connection, options);
    while (!dataSeen.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WebConnectionRelease(connection);
    transport.released = true;
    WebOperationQueue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(0, transport.callbacksAfterRelease.load());
    EXPECT_NE("finished", transport.Outline().back());
}

TEST_F(WWWConnectionTest, TheFirstChallengeIsAnsweredWithTheUrlsCredentials)
{
    struct Case
    {
        const char* what;
        std::string credentials;
        std::vector<std::string> outline;
        size_t requests;
        int32_t retries;
    };
    const Case cases[] = {
        {"right credentials", "ann:secret@", {"status 200", "headers-done 7", "data", "finished"}, 2, 1},
        {"wrong password: the second challenge is cancelled", "ann:wrong@", {"failed -1012", "finished"}, 2, 2},
        {"empty password: cancelled at once", "ann:@", {"failed -1012", "finished"}, 1, 1},
        {"no credentials", "", {"failed -1012", "finished"}, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Server().Reset();
        RecordingTransport transport;
        const std::string url = "http://" + c.credentials + "127.0.0.1:" + std::to_string(Server().Port("http")) + "/auth?user=ann&password=secret";
        Options options;
        KelvoWWWConnectionDelegate* connection = Create(transport, url, options);
        Start(transport, connection, options);
        WebOperationQueue().waitUntilAllOperationsAreFinished();
        EXPECT_EQ(c.retries, connection->retryCount());
        WebConnectionRelease(connection);
        EXPECT_EQ(c.outline, transport.Outline());
        std::vector<KelvoTesting::RecordedWebRequest> requests = Server().Requests();
        EXPECT_EQ(c.requests, requests.size());
        EXPECT_EQ(nullptr, requests.front().Header("Authorization")) << "credentials are only sent when asked for";
    }
}

TEST_F(WWWConnectionTest, ASubstitutedConnectionClassWhoseHookAnswersDecidesItself)
{
    ClassNamesScope names;
    HookedConnectionClass hookedClass;
    IOSHost::RegisterObjCClass("HookedConnection", &hookedClass);
    SetWWWConnectionClassName("HookedConnection");
    HookedConnection::hooked = 0;
    RecordingTransport transport;
    Options options;
    KelvoWWWConnectionDelegate* connection = Create(transport, "http://ann:secret@127.0.0.1:" + std::to_string(Server().Port("http")) + "/auth", options);
    ASSERT_NE(nullptr, dynamic_cast<HookedConnection*>(connection));
    Start(transport, connection, options);
    WebOperationQueue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(0, connection->retryCount());
    WebConnectionRelease(connection);
    IOSHost::RegisterObjCClass("HookedConnection", nullptr);
    EXPECT_EQ(1, HookedConnection::hooked.load());
    // The hook's default handling lets the 401 through as the response.
    EXPECT_EQ((std::vector<std::string>{"status 401", "headers-done 11", "data", "finished"}), transport.Outline());
}

TEST_F(WWWConnectionTest, ServerTrustIsTheDevicesUnlessTheEngineIsAsked)
{
    struct Case
    {
        const char* listener;
        int wantCertificate;
        int answer;
        bool validated;      // ValidateWebServerCertificate was asked
        std::string outcome; // the last two events
    };
    const Case cases[] = {
        {"trusted", 0, 0, false, "finished"},
        {"self", 0, 1, false, "failed -1202"},
        {"wrongname", 0, 1, false, "failed -1202"},
        {"clientonly", 0, 1, false, "failed -1202"},
        {"trusted", 1, 1, true, "finished"},
        {"trusted", 1, 0, true, "failed -1012"},
        {"self", 1, 1, true, "finished"}, // a recoverable failure the engine accepts
        {"self", 1, 0, true, "failed -1012"},
        {"wrongname", 1, 1, true, "finished"},
        {"clientonly", 1, 1, false, "failed -1202"}, // a fatal failure never reaches the engine
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.listener) + (c.wantCertificate ? " asking the engine" : "") + " answer " + std::to_string(c.answer));
        RecordingTransport transport;
        transport.validateAnswer = c.answer;
        Options options;
        options.wantCertificate = c.wantCertificate;
        RunTransfer(transport, Server().Url(c.listener, "/bytes?n=10"), options);
        std::vector<std::string> outline = transport.Outline();
        ASSERT_FALSE(outline.empty());
        EXPECT_EQ(c.validated, outline.front() == "validate");
        if (c.outcome == "finished")
            EXPECT_EQ("finished", outline.back());
        else
            EXPECT_EQ((std::vector<std::string>{c.outcome, "finished"}), std::vector<std::string>(outline.end() - 2, outline.end()));
        if (c.validated)
            EXPECT_EQ(ReadFile(Server().Certificate(std::string(c.listener) + ".der")), transport.certificate);
        EXPECT_EQ(0, transport.offQueueCallbacks.load());
    }
}

TEST(WWWConnectionTrust, ResultsOtherThanProceedUnspecifiedOrRecoverableGetDefaultHandling)
{
    struct Case
    {
        SecTrustResultType result;
        bool reachesEngine;
    };
    const Case cases[] = {
        {kSecTrustResultProceed, true}, {kSecTrustResultDeny, false}, {kSecTrustResultUnspecified, true},
        {kSecTrustResultRecoverableTrustFailure, true}, {kSecTrustResultFatalTrustFailure, false}, {kSecTrustResultOtherError, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.result));
        RecordingTransport transport;
        std::shared_ptr<KelvoWWWConnectionDelegate> connection = KelvoWWWConnectionDelegate::newDelegateWithCStringURL("https://example.com/", &transport);
        connection->setWantCertificateCallback(true);
        NSURLProtectionSpace space;
        space.authenticationMethod = NSURLAuthenticationMethodServerTrust;
        space.serverTrust = std::make_shared<SecTrust>(c.result, std::vector<std::vector<uint8_t>>{{1, 2, 3}});
        NSURLAuthenticationChallenge challenge(space, 0, nullptr);
        auto platform = NSURLConnection::connectionWithRequest(nullptr, nullptr, false);
        connection->connectionWillSendRequestForAuthenticationChallenge(*platform, challenge);
        EXPECT_EQ(c.reachesEngine, !transport.Events().empty());
        EXPECT_EQ(c.reachesEngine ? NSURLChallengeAnswer::kUseCredential : NSURLChallengeAnswer::kPerformDefaultHandling,
            challenge.WaitForAnswer(std::chrono::milliseconds(0)));
    }
}

TEST(WWWConnectionUploads, AStreamThatRefusesAPieceFailsTheTransfer)
{
    RecordingTransport transport;
    transport.upload = Pattern(3000);
    std::shared_ptr<KelvoWWWConnectionDelegate> connection = KelvoWWWConnectionDelegate::newDelegateWithCStringURL("https://example.com/", &transport);
    std::shared_ptr<NSInputStream> input;
    std::shared_ptr<NSOutputStream> output;
    NSStreamGetBoundStreams(1024, input, output);
    output->open();
    input->close(); // the reading end has gone: writes fail
    connection->setOutputStream(output);
    auto platform = NSURLConnection::connectionWithRequest(nullptr, nullptr, false);
    connection->connectionDidSendBodyData(*platform, 1024, 1024, -1);
    EXPECT_EQ((std::vector<std::string>{"progress 1024", "chunk? 1024", "failed -1021", "finished"}), transport.Events())
        << "never a negative count";
    EXPECT_EQ(nullptr, connection->outputStream());
    EXPECT_TRUE(connection->connectionCancelled());
}

TEST(WWWConnectionClassesDeathTest, MisconfiguredClassNamesAssert)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ClassNamesScope names;
    EXPECT_DEATH(
        {
            SetWWWConnectionClassName("KelvoWWWRequestDefaultProvider");
            KelvoWWWConnectionDelegate::newDelegateWithCStringURL("https://example.com/", nullptr);
        },
        "You MUST subclass KelvoWWWConnectionDelegate");
    EXPECT_DEATH(
        {
            SetWWWRequestProviderClassName("KelvoWWWConnectionDelegate");
            NSMutableDictionary headers;
            KelvoWWWConnectionDelegate::newRequestForHTTPMethod("GET", NSURL::URLWithString("https://example.com/"), headers);
        },
        "You MUST implement KelvoWWWRequestProvider protocol");
}

TEST_F(WWWConnectionTest, ConnectionsRunSideBySideEachToItsOwnTransport)
{
    const int kCount = 8;
    std::vector<std::unique_ptr<RecordingTransport>> transports;
    std::vector<KelvoWWWConnectionDelegate*> connections;
    Options options;
    for (int i = 0; i < kCount; ++i)
    {
        transports.push_back(std::make_unique<RecordingTransport>());
        const std::string url = i % 2 == 0 ? Server().Url("http", "/bytes?n=" + std::to_string(1000 * (i + 1)))
                                           : Server().Url("trusted", "/bytes?n=" + std::to_string(1000 * (i + 1)));
        connections.push_back(Create(*transports.back(), url, options));
    }
    for (int i = 0; i < kCount; ++i)
        Start(*transports[i], connections[i], options);
    WebOperationQueue().waitUntilAllOperationsAreFinished();
    for (int i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(i);
        WebConnectionRelease(connections[i]);
        EXPECT_EQ(Pattern(1000 * (i + 1)), transports[i]->body);
        EXPECT_EQ("finished", transports[i]->Outline().back());
        EXPECT_EQ(0, transports[i]->offQueueCallbacks.load());
    }
}
