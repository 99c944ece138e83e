#pragma once
// NSURLConnection over libcurl (OpenSSL back end). One connection makes one transfer, run as
// one block on its delegate queue: every delegate message comes from that queue's thread, in
// the platform's order (willSendRequest before each request, challenges, the response, data,
// body-sent reports, then finished or failed). Redirects and HTTP authentication go through
// the delegate; libcurl never follows a redirect or answers a challenge itself.
//
// Server trust is decided before any request byte is sent: the TLS handshake's certificate
// check evaluates the chain against the device's trusted certificates (SetTrustedCertificates
// File) and the URL's host, then asks the delegate. Default handling accepts only a chain
// that verified; the connection then fails with NSURLErrorServerCertificateUntrusted. A
// trust the delegate accepts with a credential for it is the one way past a failed check;
// there is no switch that turns the check off.
//
// The body alone frames the request: "Content-Length" for bytes, chunked for a stream,
// neither without a body; the request's own fields of those names are not sent.
// A request whose method is not an HTTP token, or whose header names or values hold CR, LF or
// NUL, fails with NSURLErrorBadURL before anything is sent. The request's timeout is the
// longest stretch without progress. cancel() may come from any thread: no delegate message
// starts after it returns (one already running finishes).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include "Platform/iOS/Foundation/NSURLAuthenticationChallenge.h"
#include "Platform/iOS/Foundation/NSURLRequest.h"

class NSOperationQueue;
class NSURLConnection;

// NSURLConnectionDataDelegate: every message optional; the defaults are the platform's.
class NSURLConnectionDataDelegate
{
public:
    virtual ~NSURLConnectionDataDelegate() = default;
    // connection:willSendRequest:redirectResponse: — null stops a redirect from being
    // followed (the redirect response is then delivered as the response).
    virtual std::shared_ptr<NSMutableURLRequest> connectionWillSendRequest(NSURLConnection&, std::shared_ptr<NSMutableURLRequest> request,
        const std::shared_ptr<const NSURLResponse>& redirectResponse);
    virtual void connectionDidReceiveResponse(NSURLConnection&, const std::shared_ptr<const NSURLResponse>&) {}
    virtual void connectionDidReceiveData(NSURLConnection&, const uint8_t*, size_t) {}
    virtual void connectionDidFailWithError(NSURLConnection&, const NSError&) {}
    virtual void connectionDidFinishLoading(NSURLConnection&) {}
    virtual void connectionDidSendBodyData(NSURLConnection&, int64_t, int64_t, int64_t) {}
    // connection:willSendRequestForAuthenticationChallenge: — the default performs default handling.
    virtual void connectionWillSendRequestForAuthenticationChallenge(NSURLConnection&, NSURLAuthenticationChallenge& challenge);
};

class NSURLConnection : public std::enable_shared_from_this<NSURLConnection>
{
public:
    // initWithRequest:delegate:startImmediately: (the connection keeps the delegate until its
    // transfer ends). Starting immediately needs a delegate queue, so it runs on the
    // connection's default queue.
    static std::shared_ptr<NSURLConnection> connectionWithRequest(std::shared_ptr<NSMutableURLRequest> request,
        std::shared_ptr<NSURLConnectionDataDelegate> delegate, bool startImmediately);
    ~NSURLConnection();

    // The queue the transfer and every delegate message run on; set before start. Not owned:
    // it outlives the connection's transfer.
    void setDelegateQueue(NSOperationQueue* queue);
    // Starts the transfer once; later calls, and a call after cancel, do nothing.
    void start();
    void cancel();
    bool isCancelled() const { return m_Cancelled.load(); }
    const std::shared_ptr<NSMutableURLRequest>& originalRequest() const { return m_Request; }

private:
    friend struct NSURLConnectionTransfer;
    NSURLConnection(std::shared_ptr<NSMutableURLRequest> request, std::shared_ptr<NSURLConnectionDataDelegate> delegate);
    void Run();

    std::shared_ptr<NSMutableURLRequest> m_Request;
    std::mutex m_Mutex; // guards m_Delegate, m_Queue, m_Multi
    std::shared_ptr<NSURLConnectionDataDelegate> m_Delegate; // dropped when the transfer ends
    NSOperationQueue* m_Queue = nullptr;
    void* m_Multi = nullptr; // the running transfer's libcurl multi handle, woken by cancel
    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_Cancelled{false};
};

namespace IOSHost
{
// The device's trusted certificates: a PEM file of the authorities that server chains must
// lead to. Empty (the default) means the system's bundle. Any thread.
void SetTrustedCertificatesFile(const std::string& path);
std::string TrustedCertificatesFile();
// The platform error code of a libcurl transfer result (exposed for tests of the table).
int64_t URLErrorCodeForTransferResult(int curlCode);
}
