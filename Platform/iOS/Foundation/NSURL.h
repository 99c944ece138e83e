#pragma once
// NSURL as the URL-loading stand-in needs it: an absolute URL parsed once (libcurl's URL
// parser) into scheme, user, password, host, port, path, query and fragment. The text given
// is kept as absoluteString unchanged; the parts are read from it. User and password come
// percent-decoded (they are credentials, not URL text); the other parts stay as written, and
// an IPv6 host keeps its brackets so that it can be put back into a URL. Immutable, so any
// thread may read it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class NSURL;
typedef std::shared_ptr<const NSURL> NSURLRef;

class NSURL
{
public:
    // The URL of the text, or null when it is not an absolute URL with a scheme and host.
    static NSURLRef URLWithString(const std::string& text);
    // The absolute URL of `reference` (absolute, or relative to `base`), or null.
    static NSURLRef URLWithString(const std::string& reference, const NSURL& base);

    const std::string& absoluteString() const { return m_Text; }
    const std::string& scheme() const { return m_Scheme; }
    // Null when the URL has no user part; the password may be absent while the user is set.
    const std::optional<std::string>& user() const { return m_User; }
    const std::optional<std::string>& password() const { return m_Password; }
    const std::string& host() const { return m_Host; }
    std::optional<int> port() const { return m_Port; }
    // "/" at least for http and https; the path as written (percent-encoded).
    const std::string& path() const { return m_Path; }
    const std::optional<std::string>& query() const { return m_Query; }
    const std::optional<std::string>& fragment() const { return m_Fragment; }

private:
    friend struct NSURLParser;
    NSURL() = default;

    std::string m_Text;
    std::string m_Scheme;
    std::optional<std::string> m_User;
    std::optional<std::string> m_Password;
    std::string m_Host;
    std::optional<int> m_Port;
    std::string m_Path;
    std::optional<std::string> m_Query;
    std::optional<std::string> m_Fragment;
};
