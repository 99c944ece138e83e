#include "Classes/Kelvo/WWWConnection.h"
#include <algorithm>
#include <cstdio>
#include <limits>
#include <strings.h>
#include "Platform/iOS/Foundation/NSException.h"
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/Foundation/NSOperationQueue.h"
#include "Platform/iOS/Foundation/NSStream.h"
#include "Platform/iOS/Foundation/NSString.h"
#include "Runtime/Utilities/CoreString.h"

namespace WWWConnectionDetail
{
std::mutex g_NamesMutex;
std::string g_ConnectionClassName = "KelvoWWWConnectionDelegate";
std::string g_ProviderClassName = "KelvoWWWRequestDefaultProvider";

KelvoWWWConnectionDelegateClass g_ConnectionClass;
KelvoWWWRequestDefaultProvider g_ProviderClass;

// The shell's own classes are there by name from the start, as linked classes are.
struct RegisterClasses
{
    RegisterClasses()
    {
        IOSHost::RegisterObjCClass("KelvoWWWConnectionDelegate", &g_ConnectionClass);
        IOSHost::RegisterObjCClass("KelvoWWWRequestDefaultProvider", &g_ProviderClass);
    }
} g_RegisterClasses;

uint32_t Clamp32(uint64_t value)
{
    return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

uint32_t Clamp32(int64_t value)
{
    return value < 0 ? 0 : Clamp32(static_cast<uint64_t>(value));
}
}

// ---- class names and the queue

void SetWWWConnectionClassName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(WWWConnectionDetail::g_NamesMutex);
    WWWConnectionDetail::g_ConnectionClassName = name;
}

void SetWWWRequestProviderClassName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(WWWConnectionDetail::g_NamesMutex);
    WWWConnectionDetail::g_ProviderClassName = name;
}

std::string GetWWWConnectionClassName()
{
    std::lock_guard<std::mutex> lock(WWWConnectionDetail::g_NamesMutex);
    return WWWConnectionDetail::g_ConnectionClassName;
}

std::string GetWWWRequestProviderClassName()
{
    std::lock_guard<std::mutex> lock(WWWConnectionDetail::g_NamesMutex);
    return WWWConnectionDetail::g_ProviderClassName;
}

NSOperationQueue& WebOperationQueue()
{
    // Lives for the process: transfers may still be running while static objects go.
    static NSOperationQueue* s_Queue = [] {
        auto* queue = new NSOperationQueue();
        queue->setName("Kelvo web request queue");
        return queue;
    }();
    return *s_Queue;
}

// ---- class objects

bool KelvoWWWConnectionDelegateClass::respondsToSelector(const std::string& selector) const
{
    return selector == "newDelegateWithURL:udata:" || selector == "newDelegateWithCStringURL:udata:" || selector == "newRequestForHTTPMethod:url:headers:";
}

std::any KelvoWWWConnectionDelegateClass::performSelector(const std::string&, const std::vector<std::any>&)
{
    return {}; // the class methods are reached through the C++ interface
}

std::shared_ptr<NSMutableURLRequest> KelvoWWWRequestDefaultProvider::allocRequestForHTTPMethod(const std::string& method, const NSURLRef& url,
    const NSMutableDictionary& headers)
{
    auto request = std::make_shared<NSMutableURLRequest>(url);
    request->setHTTPMethod(method);
    request->setAllHTTPHeaderFields(headers);
    request->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    return request;
}

bool KelvoWWWRequestDefaultProvider::respondsToSelector(const std::string& selector) const
{
    return selector == "allocRequestForHTTPMethod:url:headers:";
}

std::any KelvoWWWRequestDefaultProvider::performSelector(const std::string&, const std::vector<std::any>&)
{
    return {};
}

// ---- KelvoWWWConnectionDelegate: class methods and set-up

KelvoWWWConnectionDelegate::~KelvoWWWConnectionDelegate() = default;

std::shared_ptr<KelvoWWWConnectionDelegate> KelvoWWWConnectionDelegate::newDelegateWithURL(NSURLRef url, WebConnectionTransport* udata)
{
    auto* objcClass = dynamic_cast<KelvoWWWConnectionDelegateClass*>(NSClassFromString(GetWWWConnectionClassName()));
    if (objcClass == nullptr)
        NSAssertionFailure(__FILE__, __LINE__, "You MUST subclass KelvoWWWConnectionDelegate");
    std::shared_ptr<KelvoWWWConnectionDelegate> connection = objcClass->alloc();
    connection->initWithURL(std::move(url), udata);
    return connection;
}

std::shared_ptr<KelvoWWWConnectionDelegate> KelvoWWWConnectionDelegate::newDelegateWithCStringURL(const char* url, WebConnectionTransport* udata)
{
    return newDelegateWithURL(url != nullptr ? NSURL::URLWithString(url) : nullptr, udata);
}

std::shared_ptr<NSMutableURLRequest> KelvoWWWConnectionDelegate::newRequestForHTTPMethod(const std::string& method, const NSURLRef& url,
    const NSMutableDictionary& headers)
{
    auto* provider = dynamic_cast<KelvoWWWRequestProvider*>(NSClassFromString(GetWWWRequestProviderClassName()));
    if (provider == nullptr)
        NSAssertionFailure(__FILE__, __LINE__, "You MUST implement KelvoWWWRequestProvider protocol");
    return provider->allocRequestForHTTPMethod(method, url, headers);
}

void KelvoWWWConnectionDelegate::initWithURL(NSURLRef url, WebConnectionTransport* udata)
{
    m_RetryCount = 0;
    m_URL = url != nullptr && url->user() ? extractUserPassFromUrl(*url) : url;
    m_Udata = udata;
    if (url != nullptr && strcasecmp(url->scheme().c_str(), "http") == 0)
        NSLog("You are using download over http. Currently Kelvo adds NSAllowsArbitraryLoads to Info.plist to simplify transition, but it will be removed soon. Please consider updating to https.");
}

NSURLRef KelvoWWWConnectionDelegate::extractUserPassFromUrl(const NSURL& url)
{
    m_User = url.user();
    m_Password = url.password();
    // The query stays: it is part of what is asked for. The host keeps an IPv6 address's brackets.
    std::string rebuilt = url.scheme() + "://" + url.host();
    if (url.port())
        rebuilt += ":" + std::to_string(*url.port());
    rebuilt += url.path();
    if (url.query())
        rebuilt += "?" + *url.query();
    if (url.fragment())
        rebuilt += "#" + *url.fragment();
    NSURLRef stripped = NSURL::URLWithString(rebuilt);
    return stripped != nullptr ? stripped : NSURL::URLWithString(url.absoluteString());
}

// ---- fields

WebConnectionTransport* KelvoWWWConnectionDelegate::udata() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Udata;
}

void KelvoWWWConnectionDelegate::setUdata(WebConnectionTransport* udata)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Udata = udata;
}

std::shared_ptr<NSMutableURLRequest> KelvoWWWConnectionDelegate::request() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Request;
}

void KelvoWWWConnectionDelegate::setRequest(std::shared_ptr<NSMutableURLRequest> request)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Request = std::move(request);
}

std::shared_ptr<NSURLConnection> KelvoWWWConnectionDelegate::connection() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Connection;
}

void KelvoWWWConnectionDelegate::setConnection(std::shared_ptr<NSURLConnection> connection)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Connection = std::move(connection);
}

int64_t KelvoWWWConnectionDelegate::status() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Status;
}

uint64_t KelvoWWWConnectionDelegate::estimatedLength() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_EstimatedLength;
}

int32_t KelvoWWWConnectionDelegate::retryCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_RetryCount;
}

std::shared_ptr<NSOutputStream> KelvoWWWConnectionDelegate::outputStream() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_OutputStream;
}

void KelvoWWWConnectionDelegate::setOutputStream(std::shared_ptr<NSOutputStream> stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_OutputStream = std::move(stream);
}

bool KelvoWWWConnectionDelegate::connectionStarted() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_ConnectionStarted;
}

bool KelvoWWWConnectionDelegate::connectionCancelled() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_ConnectionCancelled;
}

// ---- start, cancel, cleanup

void KelvoWWWConnectionDelegate::startConnection()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_ConnectionCancelled && m_Connection != nullptr)
        m_Connection->start();
    m_ConnectionStarted = true;
}

void KelvoWWWConnectionDelegate::cancelConnection()
{
    // Under the lock: a callback running now finishes first, and none starts afterwards.
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_ConnectionStarted && m_Connection != nullptr)
        m_Connection->cancel();
    m_ConnectionCancelled = true;
}

void KelvoWWWConnectionDelegate::cleanup()
{
    cancelConnection();
    std::shared_ptr<NSURLConnection> connection;
    std::shared_ptr<NSMutableURLRequest> request;
    std::shared_ptr<NSOutputStream> stream;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_Udata = nullptr;
        connection = std::move(m_Connection);
        request = std::move(m_Request);
        stream = std::move(m_OutputStream);
    }
    // They go outside the lock: the connection's end may release this object's other holder.
    if (stream != nullptr)
        stream->close();
}

// ---- streamed bodies

bool KelvoWWWConnectionDelegate::BeginStreamedBody()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_Udata == nullptr || m_Request == nullptr)
        return false;
    uint32_t length = kUploadChunkSize;
    const void* bytes = m_Udata->GetWebUploadChunk(length);
    if (length == 0 || bytes == nullptr)
        return false;
    std::shared_ptr<NSInputStream> input;
    std::shared_ptr<NSOutputStream> output;
    NSStreamGetBoundStreams(kUploadChunkSize, input, output);
    m_Request->setHTTPBodyStream(input);
    m_Request->setValueForHTTPHeaderField("chunked", "Transfer-Encoding");
    output->open();
    input->open();
    m_OutputStream = output;
    length = std::min(length, kUploadChunkSize);
    const int64_t written = output->write(static_cast<const uint8_t*>(bytes), length);
    if (written < 0)
    {
        // A fresh pair takes a first piece; should it not, the transfer fails on the queue as any failure does.
        m_OutputStream = nullptr;
        m_ConnectionCancelled = true;
        std::shared_ptr<KelvoWWWConnectionDelegate> self = shared_from_this();
        WebOperationQueue().addOperationWithBlock([self] {
            std::lock_guard<std::recursive_mutex> lock(self->m_Mutex);
            if (self->m_Udata != nullptr)
                self->FailForUploadStream(*self->m_Udata);
        });
        return true;
    }
    m_Udata->OnWebUploadChunkSent(static_cast<uint32_t>(written));
    if (length < kUploadChunkSize && written == length)
    {
        output->close();
        m_OutputStream = nullptr;
    }
    return true;
}

bool KelvoWWWConnectionDelegate::RefillUploadStream(WebConnectionTransport& transport)
{
    uint32_t length = kUploadChunkSize;
    const void* bytes = transport.GetWebUploadChunk(length);
    if (bytes == nullptr)
        length = 0;
    length = std::min(length, kUploadChunkSize);
    int64_t written = 0;
    if (length > 0)
    {
        written = m_OutputStream->write(static_cast<const uint8_t*>(bytes), length);
        if (written < 0)
            return false;
        transport.OnWebUploadChunkSent(static_cast<uint32_t>(written));
    }
    if (length >= kUploadChunkSize || written < length)
        return true; // more may follow, or the rest of this piece does
    m_OutputStream->close();
    m_OutputStream = nullptr;
    return true;
}

void KelvoWWWConnectionDelegate::FailForUploadStream(WebConnectionTransport& transport)
{
    transport.OnWebRequestFailed(NSURLErrorRequestBodyStreamExhausted);
    transport.OnWebRequestFinished();
}

// ---- the platform's callbacks

void KelvoWWWConnectionDelegate::handleResponse(const std::shared_ptr<const NSURLResponse>& response)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    auto* http = dynamic_cast<const NSHTTPURLResponse*>(response.get());
    m_Status = http != nullptr ? http->statusCode() : 0;
    const bool redirect = m_Status >= 300 && m_Status <= 399;
    const int64_t expected = response->expectedContentLength();
    m_EstimatedLength = expected >= 1 && !redirect ? static_cast<uint64_t>(expected) : 0;
    if (m_Udata == nullptr || m_ConnectionCancelled)
        return;
    m_Udata->OnWebResponseStatus(static_cast<int32_t>(m_Status));
    if (http != nullptr)
        for (const auto& field : http->allHeaderFields())
            m_Udata->OnWebResponseHeader(field.first.c_str(), field.second.c_str());
    m_Udata->OnWebResponseHeadersDone(WWWConnectionDetail::Clamp32(m_EstimatedLength));
}

std::shared_ptr<NSMutableURLRequest> KelvoWWWConnectionDelegate::connectionWillSendRequest(NSURLConnection&, std::shared_ptr<NSMutableURLRequest> request,
    const std::shared_ptr<const NSURLResponse>& redirectResponse)
{
    if (redirectResponse == nullptr || !m_ManuallyHandleRedirect)
        return request;
    std::shared_ptr<const NSURLResponse> reported = redirectResponse;
    if (auto* http = dynamic_cast<const NSHTTPURLResponse*>(redirectResponse.get()))
    {
        std::vector<std::pair<std::string, std::string>> fields;
        bool replaced = false;
        const std::string target = request->URL() != nullptr ? request->URL()->absoluteString() : std::string();
        for (const auto& field : http->allHeaderFields())
        {
            const bool isLocation = strcasecmp(field.first.c_str(), "Location") == 0;
            fields.emplace_back(field.first, isLocation ? target : field.second);
            replaced |= isLocation;
        }
        if (!replaced)
            fields.emplace_back("Location", target);
        reported = std::make_shared<NSHTTPURLResponse>(http->URL(), http->statusCode(), std::move(fields));
    }
    handleResponse(reported);
    cancelConnection();
    return nullptr;
}

void KelvoWWWConnectionDelegate::connectionDidReceiveResponse(NSURLConnection&, const std::shared_ptr<const NSURLResponse>& response)
{
    handleResponse(response);
}

void KelvoWWWConnectionDelegate::connectionDidReceiveData(NSURLConnection&, const uint8_t* bytes, size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const uint32_t expected = WWWConnectionDetail::Clamp32(m_EstimatedLength);
    // Pieces are far below 4 GiB; a larger one still reaches the engine whole, in parts.
    while (length > 0 && m_Udata != nullptr && !m_ConnectionCancelled)
    {
        const uint32_t piece = WWWConnectionDetail::Clamp32(static_cast<uint64_t>(length));
        m_Udata->OnWebResponseData(bytes, piece, expected);
        bytes += piece;
        length -= piece;
    }
}

void KelvoWWWConnectionDelegate::connectionDidFailWithError(NSURLConnection&, const NSError& error)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_Udata == nullptr || m_ConnectionCancelled)
        return;
    m_Udata->OnWebRequestFailed(error.code);
    m_Udata->OnWebRequestFinished();
}

void KelvoWWWConnectionDelegate::connectionDidFinishLoading(NSURLConnection&)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_Udata == nullptr || m_ConnectionCancelled)
        return;
    m_Udata->OnWebRequestFinished();
}

void KelvoWWWConnectionDelegate::connectionDidSendBodyData(NSURLConnection&, int64_t, int64_t totalBytesWritten, int64_t)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_Udata == nullptr || m_ConnectionCancelled)
        return;
    m_Udata->OnWebUploadProgress(WWWConnectionDetail::Clamp32(totalBytesWritten));
    if (m_OutputStream == nullptr || RefillUploadStream(*m_Udata))
        return;
    // The stream refused the piece: the body cannot be completed, so the transfer ends here.
    m_OutputStream->close();
    m_OutputStream = nullptr;
    FailForUploadStream(*m_Udata);
    cancelConnection();
}

void KelvoWWWConnectionDelegate::connectionWillSendRequestForAuthenticationChallenge(NSURLConnection& connection, NSURLAuthenticationChallenge& challenge)
{
    const NSURLProtectionSpace& space = challenge.protectionSpace();
    if (space.authenticationMethod == NSURLAuthenticationMethodServerTrust)
    {
        if (!m_WantCertificateCallback)
        {
            challenge.sender().performDefaultHandling();
            return;
        }
        SecTrustResultType result = kSecTrustResultOtherError;
        if (space.serverTrust == nullptr || !space.serverTrust->evaluate(result))
            result = kSecTrustResultOtherError;
        if (result != kSecTrustResultProceed && result != kSecTrustResultUnspecified && result != kSecTrustResultRecoverableTrustFailure)
        {
            challenge.sender().performDefaultHandling();
            return;
        }
        const std::vector<uint8_t>* leaf = space.serverTrust->certificateDataAtIndex(0);
        int accepted = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_Mutex);
            if (leaf != nullptr && m_Udata != nullptr && !m_ConnectionCancelled)
                accepted = m_Udata->ValidateWebServerCertificate(leaf->data(), WWWConnectionDetail::Clamp32(static_cast<uint64_t>(leaf->size())));
        }
        if (accepted != 0)
            challenge.sender().useCredential(NSURLCredential::credentialForTrust(space.serverTrust));
        else
            challenge.sender().cancelAuthenticationChallenge();
        return;
    }
    if (connectionHandleAuthenticationChallenge(connection, challenge))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    ++m_RetryCount;
    if (m_RetryCount == 1 && m_User && m_Password && !m_User->empty() && !m_Password->empty())
        challenge.sender().useCredential(NSURLCredential::credentialWithUser(*m_User, *m_Password, NSURLCredentialPersistenceNone));
    else
        challenge.sender().cancelAuthenticationChallenge();
}

bool KelvoWWWConnectionDelegate::connectionHandleAuthenticationChallenge(NSURLConnection&, NSURLAuthenticationChallenge&)
{
    return false;
}

// ---- the entry points

KelvoWWWConnectionDelegate* WebConnectionCreate(WebConnectionTransport* transport, const char* method,
    const std::shared_ptr<NSMutableDictionary>& headers, const char* url)
{
    std::shared_ptr<KelvoWWWConnectionDelegate> connection = KelvoWWWConnectionDelegate::newDelegateWithCStringURL(url, transport);
    NSMutableDictionary none;
    connection->setRequest(KelvoWWWConnectionDelegate::newRequestForHTTPMethod(method != nullptr ? method : "", connection->url(),
        headers != nullptr ? *headers : none));
    connection->m_CallerReference = connection;
    return connection.get();
}

void WebConnectionStart(KelvoWWWConnectionDelegate* connection, const void* body, uint32_t length, const void*, uint64_t timeoutSeconds,
    int wantCertificateCallback)
{
    std::shared_ptr<NSMutableURLRequest> request = connection->request();
    if (request == nullptr)
        return; // released already
    if (length > 0 && body != nullptr)
    {
        const auto* bytes = static_cast<const uint8_t*>(body);
        request->setHTTPBody(std::vector<uint8_t>(bytes, bytes + length));
        char text[16];
        std::snprintf(text, sizeof(text), "%u", length);
        request->setValueForHTTPHeaderField(text, "Content-Length");
    }
    else if (length > 0)
        connection->BeginStreamedBody();
    request->setTimeoutInterval(static_cast<double>(timeoutSeconds));
    NSOperationQueue& queue = WebOperationQueue();
    if (wantCertificateCallback != 0)
        connection->setWantCertificateCallback(true);
    std::shared_ptr<NSURLConnection> platform = NSURLConnection::connectionWithRequest(request, connection->shared_from_this(), false);
    connection->setConnection(platform);
    connection->setManuallyHandleRedirect(true);
    platform->setDelegateQueue(&queue);
    connection->startConnection();
}

void WebConnectionCancel(KelvoWWWConnectionDelegate* connection)
{
    connection->cancelConnection();
}

void WebConnectionRelease(KelvoWWWConnectionDelegate* connection)
{
    connection->cleanup();
    std::shared_ptr<KelvoWWWConnectionDelegate> reference = std::move(connection->m_CallerReference);
}

std::shared_ptr<NSMutableDictionary> HeaderDictionaryNew(uint32_t count)
{
    return NSMutableDictionary::dictionaryWithCapacity(count);
}

void HeaderDictionarySet(NSMutableDictionary& dictionary, const core::string& name, const core::string& value)
{
    NSStringRef key = NSString::stringWithUTF8String(std::string_view(name.c_str(), name.size()));
    NSStringRef text = NSString::stringWithUTF8String(std::string_view(value.c_str(), value.size()));
    if (key == nullptr || text == nullptr)
    {
        NSLog("A web request header that is not UTF-8 text was left out");
        return;
    }
    dictionary.setObjectForKey(text->UTF8String(), key->UTF8String());
}
