#pragma once
// The values the URL-loading stand-in passes around: a dictionary of strings (header
// fields), errors, requests and responses. Text is UTF-8. Objects are shared; a request is
// handed to a connection and not changed after it starts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "Platform/iOS/Foundation/NSError.h"
#include "Platform/iOS/Foundation/NSURL.h"

class NSInputStream;

// NSMutableDictionary of string keys to string values. Keys compare exactly; setting a key
// again replaces its value where it stands, so enumeration keeps the order of first setting.
class NSMutableDictionary
{
public:
    static std::shared_ptr<NSMutableDictionary> dictionaryWithCapacity(size_t capacity);

    void setObjectForKey(const std::string& value, const std::string& key);
    const std::string* objectForKey(const std::string& key) const; // null when absent
    size_t count() const { return m_Entries.size(); }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return m_Entries; }

private:
    std::vector<std::pair<std::string, std::string>> m_Entries;
};

// The error domain of URL loading and its codes, as the platform numbers them.
extern const char* const NSURLErrorDomain;
enum NSURLErrorCode : int64_t
{
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorRequestBodyStreamExhausted = -1021,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateUntrusted = -1202,
};

enum NSURLRequestCachePolicy : uint64_t
{
    NSURLRequestUseProtocolCachePolicy = 0,
    NSURLRequestReloadIgnoringLocalCacheData = 1,
};

// NSMutableURLRequest. Header field names compare without regard to case, as HTTP's do.
class NSMutableURLRequest
{
public:
    explicit NSMutableURLRequest(NSURLRef url) : m_URL(std::move(url)) {}

    const NSURLRef& URL() const { return m_URL; }
    void setURL(NSURLRef url) { m_URL = std::move(url); }
    const std::string& HTTPMethod() const { return m_Method; }
    void setHTTPMethod(const std::string& method) { m_Method = method; }
    NSURLRequestCachePolicy cachePolicy() const { return m_CachePolicy; }
    void setCachePolicy(NSURLRequestCachePolicy policy) { m_CachePolicy = policy; }
    // Seconds of no progress after which the transfer fails with NSURLErrorTimedOut.
    double timeoutInterval() const { return m_Timeout; }
    void setTimeoutInterval(double seconds) { m_Timeout = seconds; }

    // ---- header fields
    const std::vector<std::pair<std::string, std::string>>& allHTTPHeaderFields() const { return m_Headers; }
    // Replaces every field: exactly the dictionary's names and values.
    void setAllHTTPHeaderFields(const NSMutableDictionary& fields) { m_Headers = fields.entries(); }
    void setValueForHTTPHeaderField(const std::string& value, const std::string& field);
    const std::string* valueForHTTPHeaderField(const std::string& field) const;
    void removeHTTPHeaderField(const std::string& field);

    // ---- the body: bytes or a stream, never both (setting one drops the other)
    const std::optional<std::vector<uint8_t>>& HTTPBody() const { return m_Body; }
    void setHTTPBody(std::vector<uint8_t> body);
    const std::shared_ptr<NSInputStream>& HTTPBodyStream() const { return m_BodyStream; }
    void setHTTPBodyStream(std::shared_ptr<NSInputStream> stream);

private:
    NSURLRef m_URL;
    std::string m_Method = "GET";
    NSURLRequestCachePolicy m_CachePolicy = NSURLRequestUseProtocolCachePolicy;
    double m_Timeout = 60.0;
    std::vector<std::pair<std::string, std::string>> m_Headers;
    std::optional<std::vector<uint8_t>> m_Body;
    std::shared_ptr<NSInputStream> m_BodyStream;
};

// NSURLResponse: the loaded URL and the expected body length (-1 when unknown).
class NSURLResponse
{
public:
    static constexpr int64_t kUnknownLength = -1;
    NSURLResponse(NSURLRef url, int64_t expectedLength) : m_URL(std::move(url)), m_ExpectedLength(expectedLength) {}
    virtual ~NSURLResponse() = default;
    const NSURLRef& URL() const { return m_URL; }
    int64_t expectedContentLength() const { return m_ExpectedLength; }

private:
    NSURLRef m_URL;
    int64_t m_ExpectedLength;
};

// NSHTTPURLResponse. Fields keep the order in which they arrived; a name received again
// (in any case) has ", " and the new value appended to the first one, as the platform merges.
// The expected length is the "Content-Length" field when it is a plain decimal number.
class NSHTTPURLResponse : public NSURLResponse
{
public:
    NSHTTPURLResponse(NSURLRef url, int64_t statusCode, std::vector<std::pair<std::string, std::string>> fields);

    int64_t statusCode() const { return m_Status; }
    const std::vector<std::pair<std::string, std::string>>& allHeaderFields() const { return m_Fields; }
    const std::string* valueForHTTPHeaderField(const std::string& field) const;

    // Adds a received field to a list, merging a repeated name.
    static void MergeField(std::vector<std::pair<std::string, std::string>>& fields, const std::string& name, const std::string& value);

private:
    int64_t m_Status;
    std::vector<std::pair<std::string, std::string>> m_Fields;
};
