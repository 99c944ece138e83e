#include "Platform/iOS/Foundation/NSURLConnection.h"
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <strings.h>
#include "Platform/iOS/Foundation/NSOperationQueue.h"
#include "Platform/iOS/Foundation/NSStream.h"

namespace NSURLConnectionDetail
{
typedef std::chrono::steady_clock Clock;
// How often a wait inside a transfer looks at cancel and the timeout.
const std::chrono::milliseconds kWaitSlice(20);
const int kMaxRequests = 20; // redirects followed and credentials tried, together
const double kDefaultTimeout = 60.0;

std::mutex g_TrustMutex;
std::string g_TrustedFile;

void GlobalInit()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

NSOperationQueue& DefaultQueue()
{
    // Lives for the process: connections may still run when static objects go.
    static NSOperationQueue* s_Queue = [] {
        auto* queue = new NSOperationQueue();
        queue->setName("URL connection default queue");
        return queue;
    }();
    return *s_Queue;
}

bool IsTokenCharacter(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(const std::string& text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (c == 0 || !IsTokenCharacter(c))
            return false;
    return true;
}

bool HasLineBreakOrNul(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool IsRecoverableTrustError(int error)
{
    switch (error)
    {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return true;
        default:
            return false;
    }
}

std::vector<uint8_t> CertificateDER(X509* certificate)
{
    std::vector<uint8_t> der;
    int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        return der;
    der.resize(static_cast<size_t>(length));
    unsigned char* out = der.data();
    i2d_X509(certificate, &out);
    return der;
}

// The text after the status code's digits is not kept: the platform offers only the code.
bool ParseStatusLine(const std::string& line, int64_t& status)
{
    if (line.compare(0, 5, "HTTP/") != 0)
        return false;
    size_t space = line.find(' ');
    if (space == std::string::npos || space + 4 > line.size())
        return false;
    int64_t value = 0;
    for (size_t i = space + 1; i < space + 4; ++i)
    {
        if (line[i] < '0' || line[i] > '9')
            return false;
        value = value * 10 + (line[i] - '0');
    }
    status = value;
    return true;
}

std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool SameOrigin(const NSURL& a, const NSURL& b)
{
    return strcasecmp(a.scheme().c_str(), b.scheme().c_str()) == 0 && strcasecmp(a.host().c_str(), b.host().c_str()) == 0 && a.port() == b.port();
}

bool IsRedirectStatus(int64_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The realm of a "Basic realm=..." challenge, unquoted; empty when none.
std::string RealmOf(const std::string& challenge)
{
    size_t at = challenge.find("realm=");
    if (at == std::string::npos)
        return std::string();
    std::string rest = challenge.substr(at + 6);
    if (!rest.empty() && rest[0] == '"')
    {
        size_t close = rest.find('"', 1);
        return rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return rest.substr(0, rest.find_first_of(", "));
}
}

int64_t IOSHost::URLErrorCodeForTransferResult(int curlCode)
{
    switch (curlCode)
    {
        case CURLE_OPERATION_TIMEDOUT: return NSURLErrorTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return NSURLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT: return NSURLErrorCannotConnectToHost;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: return NSURLErrorNetworkConnectionLost;
        case CURLE_PEER_FAILED_VERIFICATION: return NSURLErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER: return NSURLErrorSecureConnectionFailed;
        case CURLE_UNSUPPORTED_PROTOCOL: return NSURLErrorUnsupportedURL;
        case CURLE_URL_MALFORMAT: return NSURLErrorBadURL;
        case CURLE_WEIRD_SERVER_REPLY: return NSURLErrorBadServerResponse;
        case CURLE_ABORTED_BY_CALLBACK: return NSURLErrorCancelled;
        case CURLE_TOO_MANY_REDIRECTS: return NSURLErrorHTTPTooManyRedirects;
        default: return NSURLErrorUnknown;
    }
}

void IOSHost::SetTrustedCertificatesFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(NSURLConnectionDetail::g_TrustMutex);
    NSURLConnectionDetail::g_TrustedFile = path;
}

std::string IOSHost::TrustedCertificatesFile()
{
    std::lock_guard<std::mutex> lock(NSURLConnectionDetail::g_TrustMutex);
    return NSURLConnectionDetail::g_TrustedFile;
}

std::shared_ptr<NSMutableURLRequest> NSURLConnectionDataDelegate::connectionWillSendRequest(NSURLConnection&,
    std::shared_ptr<NSMutableURLRequest> request, const std::shared_ptr<const NSURLResponse>&)
{
    return request;
}

void NSURLConnectionDataDelegate::connectionWillSendRequestForAuthenticationChallenge(NSURLConnection&, NSURLAuthenticationChallenge& challenge)
{
    challenge.sender().performDefaultHandling();
}

// ---- one request of a transfer: libcurl's callbacks and what they decided

// How one request ended.
enum class NSURLRequestEnd
{
    kFinished,   // the response was delivered whole
    kFailed,     // `error` says why
    kCancelled,  // the connection was cancelled: nothing more is said
    kFollow,     // the delegate took the redirect: `next` is the next request
    kRetryWithCredential,
};

struct NSURLConnectionTransfer
{
    typedef NSURLConnectionDetail::Clock Clock;

    NSURLConnection& connection;
    NSURLConnectionDataDelegate& delegate;
    std::shared_ptr<NSMutableURLRequest> request;
    int64_t& authFailures;
    const std::optional<NSURLCredential>& credential;

    double timeout = NSURLConnectionDetail::kDefaultTimeout;
    Clock::time_point lastProgress = Clock::now();

    // The response being read.
    int64_t status = 0;
    std::vector<std::pair<std::string, std::string>> fields;
    bool responseDelivered = false;

    // Upload: bytes handed to libcurl, and how many of them the delegate has been told about.
    size_t bodyOffset = 0;
    int64_t handedOver = 0;
    int64_t reported = 0;

    std::optional<NSURLRequestEnd> decided; // set by a callback that stopped the transfer
    int64_t error = 0;
    std::shared_ptr<NSMutableURLRequest> next;
    std::optional<NSURLCredential> nextCredential;

    bool Cancelled() const { return connection.m_Cancelled.load(); }
    void Progressed() { lastProgress = Clock::now(); }
    bool TimedOut() const
    {
        return std::chrono::duration<double>(Clock::now() - lastProgress).count() >= timeout;
    }
    void Fail(int64_t code)
    {
        decided = NSURLRequestEnd::kFailed;
        error = code;
    }

    void ReportBodySent()
    {
        if (handedOver <= reported || Cancelled())
            return;
        const int64_t sent = handedOver - reported;
        reported = handedOver;
        int64_t expected = request->HTTPBody() ? static_cast<int64_t>(request->HTTPBody()->size()) : NSURLResponse::kUnknownLength;
        delegate.connectionDidSendBodyData(connection, sent, handedOver, expected);
    }

    // Waits for the delegate's answer to a challenge; empty when cancelled or timed out.
    std::optional<NSURLChallengeAnswer> Ask(NSURLAuthenticationChallenge& challenge)
    {
        if (Cancelled())
            return std::nullopt;
        delegate.connectionWillSendRequestForAuthenticationChallenge(connection, challenge);
        for (;;)
        {
            if (std::optional<NSURLChallengeAnswer> answer = challenge.WaitForAnswer(NSURLConnectionDetail::kWaitSlice))
                return answer;
            if (Cancelled())
                return std::nullopt;
            if (TimedOut())
            {
                Fail(NSURLErrorTimedOut);
                return std::nullopt;
            }
        }
    }

    // Drives libcurl until the request ends, is stopped by a callback, is cancelled or times
    // out; cancel() wakes the wait. The answer is libcurl's result; `running` stays above 0
    // when the request was left unfinished.
    int RunToEnd(CURLM* multi, CURL* easy, int& running)
    {
        curl_multi_add_handle(multi, easy);
        {
            std::lock_guard<std::mutex> lock(connection.m_Mutex);
            connection.m_Multi = multi;
        }
        while (running > 0 && !Cancelled() && !decided)
        {
            if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0)
                break;
            if (TimedOut())
            {
                Fail(NSURLErrorTimedOut);
                break;
            }
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        {
            std::lock_guard<std::mutex> lock(connection.m_Mutex);
            connection.m_Multi = nullptr;
        }
        int result = CURLE_OK;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        return result;
    }

    // ---- server trust (OpenSSL's certificate check for the handshake)
    int DecideServerTrust(X509_STORE_CTX* store)
    {
        const NSURL& url = *request->URL();
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(store);
        std::string host = url.host();
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            X509_VERIFY_PARAM_set1_ip_asc(param, host.substr(1, host.size() - 2).c_str());
        else if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
            X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
        const bool verified = X509_verify_cert(store) > 0;
        const int verifyError = X509_STORE_CTX_get_error(store);
        SecTrustResultType result = verified ? kSecTrustResultUnspecified
            : NSURLConnectionDetail::IsRecoverableTrustError(verifyError) ? kSecTrustResultRecoverableTrustFailure
            : kSecTrustResultFatalTrustFailure;

        std::vector<std::vector<uint8_t>> chain;
        if (X509* leaf = X509_STORE_CTX_get0_cert(store))
            chain.push_back(NSURLConnectionDetail::CertificateDER(leaf));
        if (STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store))
        {
            for (int i = 0; i < sk_X509_num(sent); ++i)
            {
                X509* certificate = sk_X509_value(sent, i);
                if (certificate != X509_STORE_CTX_get0_cert(store))
                    chain.push_back(NSURLConnectionDetail::CertificateDER(certificate));
            }
        }
        NSURLProtectionSpace space;
        space.host = url.host();
        space.port = url.port().value_or(443);
        space.protocol = url.scheme();
        space.authenticationMethod = NSURLAuthenticationMethodServerTrust;
        space.serverTrust = std::make_shared<SecTrust>(result, std::move(chain));
        NSURLAuthenticationChallenge challenge(space, 0, nullptr);
        std::optional<NSURLChallengeAnswer> answer = Ask(challenge);
        if (!answer)
            return 0;
        switch (*answer)
        {
            case NSURLChallengeAnswer::kUseCredential:
                if (challenge.Credential().trust == nullptr)
                    break; // a user and password say nothing about the server: default handling
                X509_STORE_CTX_set_error(store, X509_V_OK);
                return 1;
            case NSURLChallengeAnswer::kCancel:
                Fail(NSURLErrorUserCancelledAuthentication);
                return 0;
            default:
                break;
        }
        if (verified)
            return 1;
        Fail(NSURLErrorServerCertificateUntrusted);
        return 0;
    }

    // ---- the response
    // False stops the transfer (the decision is in `decided`).
    bool HeadersComplete()
    {
        Progressed();
        ReportBodySent();
        if (Cancelled())
            return false;
        auto response = std::make_shared<NSHTTPURLResponse>(request->URL(), status, fields);
        const std::string* location = response->valueForHTTPHeaderField("Location");
        if (NSURLConnectionDetail::IsRedirectStatus(status) && location != nullptr)
        {
            if (NSURLRef target = NSURL::URLWithString(*location, *request->URL()))
                if (!OfferRedirect(response, target))
                    return false;
        }
        else if (status == 401 && response->valueForHTTPHeaderField("WWW-Authenticate") != nullptr)
        {
            if (!OfferAuthentication(response))
                return false;
        }
        if (Cancelled())
            return false;
        delegate.connectionDidReceiveResponse(connection, response);
        responseDelivered = true;
        return !Cancelled();
    }

    // False when the redirect is taken (or the connection cancelled); true delivers the response.
    bool OfferRedirect(const std::shared_ptr<NSHTTPURLResponse>& response, const NSURLRef& target)
    {
        auto proposed = std::make_shared<NSMutableURLRequest>(*request);
        proposed->setURL(target);
        const bool becomesGet = status == 303 || ((status == 301 || status == 302) && request->HTTPMethod() == "POST");
        if (becomesGet)
        {
            proposed->setHTTPMethod("GET");
            proposed->setHTTPBody({});
            proposed->setHTTPBodyStream(nullptr);
            proposed->removeHTTPHeaderField("Content-Length");
            proposed->removeHTTPHeaderField("Transfer-Encoding");
            proposed->removeHTTPHeaderField("Content-Type");
        }
        std::shared_ptr<NSMutableURLRequest> taken = delegate.connectionWillSendRequest(connection, proposed, response);
        if (Cancelled())
            return false;
        if (taken == nullptr)
            return true;
        if (!becomesGet && taken->HTTPBodyStream() != nullptr)
        {
            Fail(NSURLErrorRequestBodyStreamExhausted); // the stream was read once already
            return false;
        }
        decided = NSURLRequestEnd::kFollow;
        next = taken;
        return false;
    }

    bool OfferAuthentication(const std::shared_ptr<NSHTTPURLResponse>& response)
    {
        const NSURL& url = *request->URL();
        const std::string& scheme = *response->valueForHTTPHeaderField("WWW-Authenticate");
        NSURLProtectionSpace space;
        space.host = url.host();
        space.port = url.port().value_or(url.scheme() == "https" ? 443 : 80);
        space.protocol = url.scheme();
        space.realm = NSURLConnectionDetail::RealmOf(scheme);
        space.authenticationMethod = strncasecmp(scheme.c_str(), "Basic", 5) == 0 ? NSURLAuthenticationMethodHTTPBasic : NSURLAuthenticationMethodDefault;
        NSURLAuthenticationChallenge challenge(space, authFailures, response);
        std::optional<NSURLChallengeAnswer> answer = Ask(challenge);
        if (!answer)
            return false;
        if (*answer == NSURLChallengeAnswer::kCancel)
        {
            Fail(NSURLErrorUserCancelledAuthentication);
            return false;
        }
        if (*answer != NSURLChallengeAnswer::kUseCredential)
            return true;
        ++authFailures;
        if (request->HTTPBodyStream() != nullptr)
        {
            Fail(NSURLErrorRequestBodyStreamExhausted);
            return false;
        }
        decided = NSURLRequestEnd::kRetryWithCredential;
        nextCredential = challenge.Credential();
        return false;
    }

    size_t Header(const char* bytes, size_t length)
    {
        std::string line(bytes, length);
        int64_t parsed = 0;
        if (NSURLConnectionDetail::ParseStatusLine(line, parsed))
        {
            status = parsed;
            fields.clear();
            return length;
        }
        if (line == "\r\n" || line == "\n")
        {
            if (status >= 100 && status < 200)
                return length; // an interim response; the real one follows
            return HeadersComplete() ? length : 0;
        }
        size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0)
            NSHTTPURLResponse::MergeField(fields, line.substr(0, colon), NSURLConnectionDetail::Trim(line.substr(colon + 1)));
        return length;
    }

    size_t Body(const char* bytes, size_t length)
    {
        Progressed();
        if (!responseDelivered || Cancelled())
            return 0;
        delegate.connectionDidReceiveData(connection, reinterpret_cast<const uint8_t*>(bytes), length);
        return Cancelled() ? 0 : length;
    }

    size_t Read(char* bytes, size_t length)
    {
        ReportBodySent();
        if (Cancelled())
            return CURL_READFUNC_ABORT;
        Progressed();
        if (const std::optional<std::vector<uint8_t>>& body = request->HTTPBody())
        {
            size_t count = std::min(length, body->size() - bodyOffset);
            std::memcpy(bytes, body->data() + bodyOffset, count);
            bodyOffset += count;
            handedOver += static_cast<int64_t>(count);
            return count;
        }
        NSInputStream* stream = request->HTTPBodyStream().get();
        if (stream == nullptr)
            return 0;
        for (;;)
        {
            int64_t count = stream->read(reinterpret_cast<uint8_t*>(bytes), length);
            if (count > 0)
            {
                Progressed();
                handedOver += count;
                return static_cast<size_t>(count);
            }
            if (count < 0 || stream->atEnd())
                return 0;
            if (Cancelled())
                return CURL_READFUNC_ABORT;
            if (TimedOut())
            {
                Fail(NSURLErrorTimedOut);
                return CURL_READFUNC_ABORT;
            }
            stream->waitForBytes(NSURLConnectionDetail::kWaitSlice);
        }
    }
};

namespace NSURLConnectionDetail
{
size_t HeaderCallback(char* bytes, size_t size, size_t count, void* user)
{
    return static_cast<NSURLConnectionTransfer*>(user)->Header(bytes, size * count);
}

size_t WriteCallback(char* bytes, size_t size, size_t count, void* user)
{
    return static_cast<NSURLConnectionTransfer*>(user)->Body(bytes, size * count);
}

size_t ReadCallback(char* bytes, size_t size, size_t count, void* user)
{
    return static_cast<NSURLConnectionTransfer*>(user)->Read(bytes, size * count);
}

int VerifyCallback(X509_STORE_CTX* store, void* user)
{
    return static_cast<NSURLConnectionTransfer*>(user)->DecideServerTrust(store);
}

CURLcode SslContextCallback(CURL*, void* context, void* user)
{
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), &VerifyCallback, user);
    return CURLE_OK;
}

// Owns the handles and the header list of one request.
struct CurlRequest
{
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = nullptr;
    ~CurlRequest()
    {
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle(multi, easy);
        curl_slist_free_all(headers);
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
    }
    void AddHeader(const std::string& line) { headers = curl_slist_append(headers, line.c_str()); }
};

bool HasField(const NSMutableURLRequest& request, const char* field)
{
    return request.valueForHTTPHeaderField(field) != nullptr;
}

// False when libcurl refused an option (the request is not sent then).
bool Configure(CurlRequest& curl, NSURLConnectionTransfer& transfer)
{
    const NSMutableURLRequest& request = *transfer.request;
    const NSURL& url = *request.URL();
    CURL* easy = curl.easy;
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.absoluteString().c_str()) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    ok &= curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L) == CURLE_OK;
    const long connectMs = transfer.timeout < 1e6 ? static_cast<long>(transfer.timeout * 1000.0) + 1 : 0L;
    ok &= curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs) == CURLE_OK;

    const std::string& method = request.HTTPMethod();
    const bool hasBody = (request.HTTPBody() && !request.HTTPBody()->empty()) || request.HTTPBodyStream() != nullptr;
    if (hasBody)
    {
        ok &= curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadCallback) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_READDATA, &transfer) == CURLE_OK;
        const curl_off_t size = request.HTTPBody() ? static_cast<curl_off_t>(request.HTTPBody()->size()) : -1;
        ok &= curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size) == CURLE_OK;
        if (method != "POST")
            ok &= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK;
        if (request.HTTPBodyStream() != nullptr)
            curl.AddHeader("Transfer-Encoding: chunked");
    }
    else if (method == "HEAD")
        ok &= curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
    else if (method == "GET")
        ok &= curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    else
        ok &= curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK;

    // The request carries its own fields and nothing libcurl would add by itself, except the
    // body's framing: that comes from the body alone, so a field that disagrees with it can
    // neither stall the server nor make it read a second request out of this one's body.
    for (const auto& field : request.allHTTPHeaderFields())
    {
        if (strcasecmp(field.first.c_str(), "Content-Length") == 0 || strcasecmp(field.first.c_str(), "Transfer-Encoding") == 0)
            continue;
        curl.AddHeader(field.second.empty() ? field.first + ";" : field.first + ": " + field.second);
    }
    for (const char* own : {"Accept", "Expect", "Content-Type"})
        if (!HasField(request, own))
            curl.AddHeader(std::string(own) + ":");
    ok &= curl_easy_setopt(easy, CURLOPT_HTTPHEADER, curl.headers) == CURLE_OK;

    if (transfer.credential)
    {
        ok &= curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_USERNAME, transfer.credential->user.c_str()) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_PASSWORD, transfer.credential->password.c_str()) == CURLE_OK;
    }

    if (strcasecmp(url.scheme().c_str(), "https") == 0)
    {
        // The verify callback checks the chain and the host name itself (and lets the delegate
        // decide); libcurl's own check of the name would overrule an accepted trust.
        std::string trusted = IOSHost::TrustedCertificatesFile();
        if (!trusted.empty())
            ok &= curl_easy_setopt(easy, CURLOPT_CAINFO, trusted.c_str()) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &SslContextCallback) == CURLE_OK;
        ok &= curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &transfer) == CURLE_OK;
    }
    return ok;
}

bool IsSendable(const NSMutableURLRequest& request)
{
    if (!IsToken(request.HTTPMethod()))
        return false;
    for (const auto& field : request.allHTTPHeaderFields())
        if (!IsToken(field.first) || HasLineBreakOrNul(field.second))
            return false;
    return true;
}

// Sends one request and reads its response; the delegate hears all but the ending.
NSURLRequestEnd Perform(NSURLConnectionTransfer& transfer)
{
    const NSMutableURLRequest& request = *transfer.request;
    if (request.URL() == nullptr || !IsSendable(request))
    {
        transfer.Fail(NSURLErrorBadURL);
        return NSURLRequestEnd::kFailed;
    }
    CurlRequest curl;
    if (curl.easy == nullptr || curl.multi == nullptr || !Configure(curl, transfer))
    {
        transfer.Fail(NSURLErrorUnknown);
        return NSURLRequestEnd::kFailed;
    }
    int running = 1;
    const int result = transfer.RunToEnd(curl.multi, curl.easy, running);
    if (transfer.decided)
        return *transfer.decided;
    if (transfer.Cancelled())
        return NSURLRequestEnd::kCancelled;
    if (running > 0 || result != CURLE_OK)
        transfer.Fail(running > 0 ? NSURLErrorUnknown : IOSHost::URLErrorCodeForTransferResult(result));
    else if (!transfer.responseDelivered)
        transfer.Fail(NSURLErrorBadServerResponse);
    else
    {
        transfer.ReportBodySent();
        return NSURLRequestEnd::kFinished;
    }
    return NSURLRequestEnd::kFailed;
}
}

// ---- the connection

NSURLConnection::NSURLConnection(std::shared_ptr<NSMutableURLRequest> request, std::shared_ptr<NSURLConnectionDataDelegate> delegate)
    : m_Request(std::move(request))
    , m_Delegate(std::move(delegate))
{
    NSURLConnectionDetail::GlobalInit();
}

NSURLConnection::~NSURLConnection() = default;

std::shared_ptr<NSURLConnection> NSURLConnection::connectionWithRequest(std::shared_ptr<NSMutableURLRequest> request,
    std::shared_ptr<NSURLConnectionDataDelegate> delegate, bool startImmediately)
{
    std::shared_ptr<NSURLConnection> connection(new NSURLConnection(std::move(request), std::move(delegate)));
    if (startImmediately)
        connection->start();
    return connection;
}

void NSURLConnection::setDelegateQueue(NSOperationQueue* queue)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Queue = queue;
}

void NSURLConnection::start()
{
    if (m_Cancelled.load() || m_Started.exchange(true))
        return;
    NSOperationQueue* queue;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        queue = m_Queue != nullptr ? m_Queue : &NSURLConnectionDetail::DefaultQueue();
    }
    std::shared_ptr<NSURLConnection> self = shared_from_this();
    queue->addOperationWithBlock([self] { self->Run(); });
}

void NSURLConnection::cancel()
{
    m_Cancelled.store(true);
    std::shared_ptr<NSURLConnectionDataDelegate> unused;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Multi != nullptr)
        curl_multi_wakeup(static_cast<CURLM*>(m_Multi));
    // A transfer that never started will not run: the delegate goes now (after the lock: its
    // end may end this connection's last other holder).
    if (!m_Started.load())
        unused = std::move(m_Delegate);
}

void NSURLConnection::Run()
{
    std::shared_ptr<NSURLConnectionDataDelegate> delegate;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        delegate = m_Delegate;
    }
    std::shared_ptr<NSMutableURLRequest> request = m_Request;
    if (delegate != nullptr && !m_Cancelled.load())
        request = delegate->connectionWillSendRequest(*this, request, nullptr);
    int64_t authFailures = 0;
    std::optional<NSURLCredential> credential;
    for (int attempt = 0; delegate != nullptr && request != nullptr && !m_Cancelled.load(); ++attempt)
    {
        if (attempt == NSURLConnectionDetail::kMaxRequests)
        {
            delegate->connectionDidFailWithError(*this, NSError{NSURLErrorDomain, NSURLErrorHTTPTooManyRedirects, "too many redirects"});
            break;
        }
        NSURLConnectionTransfer transfer{*this, *delegate, request, authFailures, credential};
        const double timeout = request->timeoutInterval();
        transfer.timeout = timeout > 0.0 ? timeout : NSURLConnectionDetail::kDefaultTimeout;

        NSURLRequestEnd end = NSURLConnectionDetail::Perform(transfer);
        if (m_Cancelled.load())
            break;
        if (end == NSURLRequestEnd::kFollow)
        {
            // Credentials given for one server are not handed to another that a redirect names.
            if (credential && (transfer.next->URL() == nullptr || !NSURLConnectionDetail::SameOrigin(*request->URL(), *transfer.next->URL())))
                credential.reset();
            request = transfer.next;
            continue;
        }
        if (end == NSURLRequestEnd::kRetryWithCredential)
        {
            credential = transfer.nextCredential;
            continue;
        }
        if (end == NSURLRequestEnd::kFinished)
            delegate->connectionDidFinishLoading(*this);
        else if (end == NSURLRequestEnd::kFailed)
            delegate->connectionDidFailWithError(*this, NSError{NSURLErrorDomain, transfer.error, "the URL could not be loaded"});
        break;
    }
    delegate.reset();
    std::shared_ptr<NSURLConnectionDataDelegate> unused;
    std::lock_guard<std::mutex> lock(m_Mutex);
    unused = std::move(m_Delegate);
}
