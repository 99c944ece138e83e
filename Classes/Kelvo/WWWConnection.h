#pragma once
// The shell's half of the engine's web requests: one KelvoWWWConnectionDelegate per transfer,
// made through classes looked up by name (a configured connection class must derive from
// KelvoWWWConnectionDelegate, a configured request provider must adopt
// KelvoWWWRequestProvider), started on one web operation queue on which every callback runs.
// Everything the platform reports goes back to the engine's transport (`udata`); decisions
// about redirects, certificates and retries stay on the engine's side: redirects are reported,
// never followed. The entry points are declared in
// PlatformDependent/dOvivuZivove/WebConnectionTransport.h.
//
// Callbacks use `udata` under the connection's lock, which cancelConnection and cleanup take
// too: once either returns, no callback into the engine runs or starts. User names and
// passwords are never logged.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include "Platform/iOS/Foundation/NSURLConnection.h"
#include "Platform/iOS/Foundation/ObjCClasses.h"
#include "PlatformDependent/dOvivuZivove/WebConnectionTransport.h"

class NSOutputStream;
class NSOperationQueue;

class KelvoWWWConnectionDelegate : public NSURLConnectionDataDelegate, public std::enable_shared_from_this<KelvoWWWConnectionDelegate>
{
public:
    // The most bytes a streamed body is pulled and buffered in at once.
    static constexpr uint32_t kUploadChunkSize = 1024;

    KelvoWWWConnectionDelegate() = default;
    ~KelvoWWWConnectionDelegate() override;

    // ---- class methods
    // An instance of the configured connection class, made by initWithURL; asserts "You MUST
    // subclass KelvoWWWConnectionDelegate" when that class is not one.
    static std::shared_ptr<KelvoWWWConnectionDelegate> newDelegateWithURL(NSURLRef url, WebConnectionTransport* udata);
    static std::shared_ptr<KelvoWWWConnectionDelegate> newDelegateWithCStringURL(const char* url, WebConnectionTransport* udata);
    // The configured provider's request; asserts "You MUST implement KelvoWWWRequestProvider
    // protocol" when that class does not adopt it.
    static std::shared_ptr<NSMutableURLRequest> newRequestForHTTPMethod(const std::string& method, const NSURLRef& url, const NSMutableDictionary& headers);

    // ---- set-up and control
    // Keeps `udata`; takes user and password out of the URL; logs the plain-http warning.
    virtual void initWithURL(NSURLRef url, WebConnectionTransport* udata);
    // The URL without its user and password, which are stored.
    NSURLRef extractUserPassFromUrl(const NSURL& url);
    void startConnection();
    void cancelConnection();
    void abort() { cancelConnection(); }
    // Cancels, forgets `udata`, drops the platform connection and the request.
    void cleanup();
    // Reports a response's status, its fields and its expected length to the engine.
    void handleResponse(const std::shared_ptr<const NSURLResponse>& response);
    // A subclass answers a non-server-trust challenge itself by returning true.
    virtual bool connectionHandleAuthenticationChallenge(NSURLConnection& connection, NSURLAuthenticationChallenge& challenge);

    // ---- the fields
    WebConnectionTransport* udata() const;
    void setUdata(WebConnectionTransport* udata);
    std::shared_ptr<NSMutableURLRequest> request() const;
    void setRequest(std::shared_ptr<NSMutableURLRequest> request);
    std::shared_ptr<NSURLConnection> connection() const;
    void setConnection(std::shared_ptr<NSURLConnection> connection);
    const NSURLRef& url() const { return m_URL; }
    const std::optional<std::string>& user() const { return m_User; }
    const std::optional<std::string>& password() const { return m_Password; }
    int64_t status() const;
    uint64_t estimatedLength() const;
    int32_t retryCount() const;
    std::shared_ptr<NSOutputStream> outputStream() const;
    void setOutputStream(std::shared_ptr<NSOutputStream> stream);
    bool connectionStarted() const;
    bool connectionCancelled() const;
    bool manuallyHandleRedirect() const { return m_ManuallyHandleRedirect; }
    void setManuallyHandleRedirect(bool value) { m_ManuallyHandleRedirect = value; }
    bool wantCertificateCallback() const { return m_WantCertificateCallback; }
    void setWantCertificateCallback(bool value) { m_WantCertificateCallback = value; }

    // ---- the platform's callbacks
    std::shared_ptr<NSMutableURLRequest> connectionWillSendRequest(NSURLConnection& connection, std::shared_ptr<NSMutableURLRequest> request,
        const std::shared_ptr<const NSURLResponse>& redirectResponse) override;
    void connectionDidReceiveResponse(NSURLConnection& connection, const std::shared_ptr<const NSURLResponse>& response) override;
    void connectionDidReceiveData(NSURLConnection& connection, const uint8_t* bytes, size_t length) override;
    void connectionDidFailWithError(NSURLConnection& connection, const NSError& error) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;
    void connectionDidSendBodyData(NSURLConnection& connection, int64_t bytesWritten, int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) override;
    void connectionWillSendRequestForAuthenticationChallenge(NSURLConnection& connection, NSURLAuthenticationChallenge& challenge) override;

    // ---- what the entry points use
    // Pulls the first piece of a streamed body (on the caller's thread, before the start):
    // false when the engine offers none, so the request gets no body.
    bool BeginStreamedBody();

private:
    friend KelvoWWWConnectionDelegate* WebConnectionCreate(WebConnectionTransport*, const char*, const std::shared_ptr<NSMutableDictionary>&, const char*);
    friend void WebConnectionRelease(KelvoWWWConnectionDelegate*);

    // Writes the engine's next piece into the upload stream and keeps or closes the stream.
    // Runs under the lock with `udata` set; false when the write failed.
    bool RefillUploadStream(WebConnectionTransport& transport);
    // Fails the transfer for a stream that refused a write: failed, then finished.
    void FailForUploadStream(WebConnectionTransport& transport);

    mutable std::recursive_mutex m_Mutex; // guards the fields the engine's thread and the queue share
    WebConnectionTransport* m_Udata = nullptr; // not owned: the engine's transport
    std::shared_ptr<NSMutableURLRequest> m_Request;
    std::shared_ptr<NSURLConnection> m_Connection;
    NSURLRef m_URL;
    std::optional<std::string> m_User;
    std::optional<std::string> m_Password;
    int64_t m_Status = 0;
    uint64_t m_EstimatedLength = 0;
    int32_t m_RetryCount = 0;
    std::shared_ptr<NSOutputStream> m_OutputStream;
    bool m_ConnectionStarted = false;
    bool m_ConnectionCancelled = false;
    bool m_ManuallyHandleRedirect = false;
    bool m_WantCertificateCallback = false;
    // The engine's reference, from WebConnectionCreate to WebConnectionRelease.
    std::shared_ptr<KelvoWWWConnectionDelegate> m_CallerReference;
};

// The class object of KelvoWWWConnectionDelegate; a substituted connection class registers a
// subclass of it (under its own name) whose alloc makes its own instances.
class KelvoWWWConnectionDelegateClass : public ObjCClass
{
public:
    virtual std::shared_ptr<KelvoWWWConnectionDelegate> alloc() const { return std::make_shared<KelvoWWWConnectionDelegate>(); }
    bool respondsToSelector(const std::string& selector) const override;
    std::any performSelector(const std::string& selector, const std::vector<std::any>& arguments) override;
};

// The request factory's protocol: one class method.
class KelvoWWWRequestProvider
{
public:
    virtual ~KelvoWWWRequestProvider() = default;
    // A new request that the caller owns.
    virtual std::shared_ptr<NSMutableURLRequest> allocRequestForHTTPMethod(const std::string& method, const NSURLRef& url, const NSMutableDictionary& headers) = 0;
};

// The default factory: that URL and method, exactly the header dictionary, and cache policy
// "reload ignoring local cache data". Timeout and body are the start call's business.
class KelvoWWWRequestDefaultProvider : public ObjCClass, public KelvoWWWRequestProvider
{
public:
    std::shared_ptr<NSMutableURLRequest> allocRequestForHTTPMethod(const std::string& method, const NSURLRef& url, const NSMutableDictionary& headers) override;
    bool respondsToSelector(const std::string& selector) const override;
    std::any performSelector(const std::string& selector, const std::vector<std::any>& arguments) override;
};

// The class names looked up for each connection and request (defaults
// "KelvoWWWConnectionDelegate" and "KelvoWWWRequestDefaultProvider"). Any thread.
void SetWWWConnectionClassName(const std::string& name);
void SetWWWRequestProviderClassName(const std::string& name);
std::string GetWWWConnectionClassName();
std::string GetWWWRequestProviderClassName();
// The queue every connection delivers its callbacks on, made on first use.
NSOperationQueue& WebOperationQueue();
