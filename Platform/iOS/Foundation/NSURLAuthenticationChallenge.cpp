#include "Platform/iOS/Foundation/NSURLAuthenticationChallenge.h"

const char* const NSURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";
const char* const NSURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
const char* const NSURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";

bool SecTrust::evaluate(SecTrustResultType& result) const
{
    if (m_Certificates.empty())
        return false;
    result = m_Result;
    return true;
}

const std::vector<uint8_t>* SecTrust::certificateDataAtIndex(size_t index) const
{
    return index < m_Certificates.size() ? &m_Certificates[index] : nullptr;
}

NSURLCredential NSURLCredential::credentialWithUser(const std::string& user, const std::string& password, NSURLCredentialPersistence persistence)
{
    NSURLCredential credential;
    credential.user = user;
    credential.password = password;
    credential.persistence = persistence;
    return credential;
}

NSURLCredential NSURLCredential::credentialForTrust(SecTrustRef trust)
{
    NSURLCredential credential;
    credential.trust = std::move(trust);
    return credential;
}

void NSURLAuthenticationChallenge::Answer(NSURLChallengeAnswer answer, const NSURLCredential* credential)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Answer)
        return;
    m_Answer = answer;
    if (credential != nullptr)
        m_Credential = *credential;
    m_Answered.notify_all();
}

void NSURLAuthenticationChallenge::useCredential(const NSURLCredential& credential)
{
    Answer(NSURLChallengeAnswer::kUseCredential, &credential);
}

void NSURLAuthenticationChallenge::continueWithoutCredential()
{
    Answer(NSURLChallengeAnswer::kContinueWithoutCredential, nullptr);
}

void NSURLAuthenticationChallenge::cancelAuthenticationChallenge()
{
    Answer(NSURLChallengeAnswer::kCancel, nullptr);
}

void NSURLAuthenticationChallenge::performDefaultHandling()
{
    Answer(NSURLChallengeAnswer::kPerformDefaultHandling, nullptr);
}

void NSURLAuthenticationChallenge::rejectProtectionSpaceAndContinue()
{
    Answer(NSURLChallengeAnswer::kRejectProtectionSpace, nullptr);
}

std::optional<NSURLChallengeAnswer> NSURLAuthenticationChallenge::WaitForAnswer(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Answered.wait_for(lock, wait, [this] { return m_Answer.has_value(); });
    return m_Answer;
}

NSURLCredential NSURLAuthenticationChallenge::Credential() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Credential;
}
