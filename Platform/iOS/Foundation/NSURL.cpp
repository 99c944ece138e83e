#include "Platform/iOS/Foundation/NSURL.h"
#include <cstdlib>
#include <curl/curl.h>

// Reads the parts out of a parsed libcurl URL handle.
struct NSURLParser
{
    CURLU* handle = curl_url();
    ~NSURLParser() { curl_url_cleanup(handle); }

    std::optional<std::string> Part(CURLUPart part, unsigned flags = 0) const
    {
        char* text = nullptr;
        if (curl_url_get(handle, part, &text, flags) != CURLUE_OK || text == nullptr)
            return std::nullopt;
        std::string value(text);
        curl_free(text);
        return value;
    }

    NSURLRef Build(const std::string& text) const
    {
        std::optional<std::string> scheme = Part(CURLUPART_SCHEME);
        std::optional<std::string> host = Part(CURLUPART_HOST);
        if (!scheme || !host || host->empty())
            return nullptr;
        std::shared_ptr<NSURL> url(new NSURL());
        url->m_Text = text;
        url->m_Scheme = *scheme;
        url->m_Host = *host;
        url->m_User = Part(CURLUPART_USER, CURLU_URLDECODE);
        url->m_Password = Part(CURLUPART_PASSWORD, CURLU_URLDECODE);
        if (std::optional<std::string> port = Part(CURLUPART_PORT))
            url->m_Port = std::atoi(port->c_str());
        url->m_Path = Part(CURLUPART_PATH).value_or("/");
        url->m_Query = Part(CURLUPART_QUERY);
        url->m_Fragment = Part(CURLUPART_FRAGMENT);
        return url;
    }
};

namespace NSURLDetail
{
// Any scheme parses (the URL names it; whether it can be loaded is the connection's business);
// spaces and other bytes outside URL syntax are refused rather than guessed at.
const unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;
}

NSURLRef NSURL::URLWithString(const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        return nullptr;
    NSURLParser parser;
    if (parser.handle == nullptr || curl_url_set(parser.handle, CURLUPART_URL, text.c_str(), NSURLDetail::kParseFlags) != CURLUE_OK)
        return nullptr;
    return parser.Build(text);
}

NSURLRef NSURL::URLWithString(const std::string& reference, const NSURL& base)
{
    if (reference.find('\0') != std::string::npos)
        return nullptr;
    NSURLParser parser;
    if (parser.handle == nullptr || curl_url_set(parser.handle, CURLUPART_URL, base.m_Text.c_str(), NSURLDetail::kParseFlags) != CURLUE_OK)
        return nullptr;
    // Setting a URL on a handle that holds one resolves it against that one.
    if (curl_url_set(parser.handle, CURLUPART_URL, reference.c_str(), NSURLDetail::kParseFlags) != CURLUE_OK)
        return nullptr;
    std::optional<std::string> resolved = parser.Part(CURLUPART_URL);
    return resolved ? parser.Build(*resolved) : nullptr;
}
