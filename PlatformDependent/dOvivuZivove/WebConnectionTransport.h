#pragma once
// Where the engine's web-request transport meets the shell's URL-connection code. The engine
// calls the six entry points below (the shell defines them, Classes/Kelvo/WWWConnection) on
// its own thread; the shell calls back through WebConnectionTransport, whose address is the
// transport pointer given to WebConnectionCreate, from its web operation queue's threads.
// Lengths and counts are 32-bit: larger values arrive clamped to the largest 32-bit value.
// After WebConnectionRelease returns, no callback of that connection runs or starts.

#include <cstdint>
#include <memory>

class NSMutableDictionary;
class KelvoWWWConnectionDelegate;
namespace core { class string; }

class WebConnectionTransport
{
public:
    virtual ~WebConnectionTransport() = default;
    // A response (or a redirect) arrived: its status first.
    virtual void OnWebResponseStatus(int32_t status) = 0;
    // One per header field of that response.
    virtual void OnWebResponseHeader(const char* name, const char* value) = 0;
    // After the last field: the expected body length, 0 when unknown or for a 3xx status.
    virtual void OnWebResponseHeadersDone(uint32_t expectedLength) = 0;
    virtual void OnWebResponseData(const void* bytes, uint32_t length, uint32_t expectedLength) = 0;
    // The platform's error code (NSURLErrorDomain); OnWebRequestFinished follows at once.
    virtual void OnWebRequestFailed(int64_t platformErrorCode) = 0;
    virtual void OnWebRequestFinished() = 0;
    // Total body bytes sent so far.
    virtual void OnWebUploadProgress(uint32_t totalBytesSent) = 0;
    // The server's leaf certificate (DER) while its trust is decided; nonzero accepts it.
    virtual int ValidateWebServerCertificate(const void* der, uint32_t length) = 0;
    // The next piece of a streamed body: `length` is the most wanted on entry and the bytes
    // offered on return (0 at the end); the answer points at them.
    virtual const void* GetWebUploadChunk(uint32_t& length) = 0;
    // How many of the offered bytes the upload stream took.
    virtual void OnWebUploadChunkSent(uint32_t count) = 0;
};

// A connection the caller owns until WebConnectionRelease; never null.
KelvoWWWConnectionDelegate* WebConnectionCreate(WebConnectionTransport* transport, const char* method,
    const std::shared_ptr<NSMutableDictionary>& headers, const char* url);
// `body` null with a length streams the body through GetWebUploadChunk; `reserved` is not
// read; a timeout of all bits set means none; a nonzero flag asks for
// ValidateWebServerCertificate.
void WebConnectionStart(KelvoWWWConnectionDelegate* connection, const void* body, uint32_t length, const void* reserved,
    uint64_t timeoutSeconds, int wantCertificateCallback);
void WebConnectionCancel(KelvoWWWConnectionDelegate* connection);
void WebConnectionRelease(KelvoWWWConnectionDelegate* connection);
std::shared_ptr<NSMutableDictionary> HeaderDictionaryNew(uint32_t count);
// Both texts are UTF-8; a name set again keeps the later value. Text that is not UTF-8 is
// logged and not stored.
void HeaderDictionarySet(NSMutableDictionary& dictionary, const core::string& name, const core::string& value);
