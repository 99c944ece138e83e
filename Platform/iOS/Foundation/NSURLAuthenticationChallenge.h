#pragma once
// Authentication challenges of the URL-loading stand-in: the server's trust (its certificate
// chain and how the device's own evaluation judged it), credentials, the protection space and
// the challenge itself. The challenge is its own sender: the delegate answers through
// sender(), once, from any thread; the connection waits for that answer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class NSHTTPURLResponse;

// The trust evaluation's results, numbered as the platform numbers them.
enum SecTrustResultType : uint32_t
{
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4,
    kSecTrustResultRecoverableTrustFailure = 5,
    kSecTrustResultFatalTrustFailure = 6,
    kSecTrustResultOtherError = 7,
};

// A server's trust: the certificates it presented (DER, the leaf first) and the result of
// evaluating them against the device's trusted certificates and the host name.
class SecTrust
{
public:
    SecTrust(SecTrustResultType result, std::vector<std::vector<uint8_t>> certificates)
        : m_Result(result), m_Certificates(std::move(certificates)) {}

    // SecTrustEvaluate: false when there is nothing to evaluate.
    bool evaluate(SecTrustResultType& result) const;
    size_t certificateCount() const { return m_Certificates.size(); }
    // SecCertificateCopyData of the certificate at the index; null past the end.
    const std::vector<uint8_t>* certificateDataAtIndex(size_t index) const;

private:
    SecTrustResultType m_Result;
    std::vector<std::vector<uint8_t>> m_Certificates;
};
typedef std::shared_ptr<const SecTrust> SecTrustRef;

extern const char* const NSURLAuthenticationMethodServerTrust;
extern const char* const NSURLAuthenticationMethodHTTPBasic;
extern const char* const NSURLAuthenticationMethodDefault;

struct NSURLProtectionSpace
{
    std::string host;
    int port = 0;
    std::string protocol; // the URL scheme
    std::string realm;
    std::string authenticationMethod;
    SecTrustRef serverTrust; // server-trust challenges only
};

enum NSURLCredentialPersistence : uint32_t
{
    NSURLCredentialPersistenceNone = 0,
    NSURLCredentialPersistenceForSession = 1,
    NSURLCredentialPersistencePermanent = 2,
};

struct NSURLCredential
{
    static NSURLCredential credentialWithUser(const std::string& user, const std::string& password, NSURLCredentialPersistence persistence);
    static NSURLCredential credentialForTrust(SecTrustRef trust);

    std::string user;
    std::string password;
    NSURLCredentialPersistence persistence = NSURLCredentialPersistenceNone;
    SecTrustRef trust;
};

// How the delegate answered.
enum class NSURLChallengeAnswer
{
    kUseCredential,
    kContinueWithoutCredential,
    kCancel,
    kPerformDefaultHandling,
    kRejectProtectionSpace,
};

class NSURLAuthenticationChallenge
{
public:
    NSURLAuthenticationChallenge(NSURLProtectionSpace space, int64_t previousFailureCount, std::shared_ptr<const NSHTTPURLResponse> failureResponse)
        : m_Space(std::move(space)), m_PreviousFailures(previousFailureCount), m_FailureResponse(std::move(failureResponse)) {}

    const NSURLProtectionSpace& protectionSpace() const { return m_Space; }
    int64_t previousFailureCount() const { return m_PreviousFailures; }
    // The response that raised an HTTP challenge; null for server trust.
    const std::shared_ptr<const NSHTTPURLResponse>& failureResponse() const { return m_FailureResponse; }

    // ---- the sender's messages: the first answer counts, later ones are ignored
    void useCredential(const NSURLCredential& credential);
    void continueWithoutCredential();
    void cancelAuthenticationChallenge();
    void performDefaultHandling();
    void rejectProtectionSpaceAndContinue();
    NSURLAuthenticationChallenge& sender() { return *this; }

    // ---- the connection's side
    // The answer, waiting up to `wait` for one; empty while there is none.
    std::optional<NSURLChallengeAnswer> WaitForAnswer(std::chrono::milliseconds wait);
    NSURLCredential Credential() const;

private:
    void Answer(NSURLChallengeAnswer answer, const NSURLCredential* credential);

    NSURLProtectionSpace m_Space;
    int64_t m_PreviousFailures;
    std::shared_ptr<const NSHTTPURLResponse> m_FailureResponse;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Answered;
    std::optional<NSURLChallengeAnswer> m_Answer;
    NSURLCredential m_Credential;
};
