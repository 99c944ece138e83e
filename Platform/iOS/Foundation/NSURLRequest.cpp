#include "Platform/iOS/Foundation/NSURLRequest.h"
#include <strings.h>
#include "Platform/iOS/Foundation/NSStream.h"

const char* const NSURLErrorDomain = "NSURLErrorDomain";

std::shared_ptr<NSMutableDictionary> NSMutableDictionary::dictionaryWithCapacity(size_t capacity)
{
    auto dictionary = std::make_shared<NSMutableDictionary>();
    // Capacity is a hint; header counts come from the engine, so it is not trusted beyond a page of fields.
    dictionary->m_Entries.reserve(capacity < 256 ? capacity : 256);
    return dictionary;
}

void NSMutableDictionary::setObjectForKey(const std::string& value, const std::string& key)
{
    for (auto& entry : m_Entries)
    {
        if (entry.first == key)
        {
            entry.second = value;
            return;
        }
    }
    m_Entries.emplace_back(key, value);
}

const std::string* NSMutableDictionary::objectForKey(const std::string& key) const
{
    for (const auto& entry : m_Entries)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

namespace NSURLRequestDetail
{
bool SameField(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

const std::string* FindField(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& field)
{
    for (const auto& entry : fields)
        if (SameField(entry.first, field))
            return &entry.second;
    return nullptr;
}
}

void NSMutableURLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& field)
{
    for (auto& entry : m_Headers)
    {
        if (NSURLRequestDetail::SameField(entry.first, field))
        {
            entry.second = value;
            return;
        }
    }
    m_Headers.emplace_back(field, value);
}

const std::string* NSMutableURLRequest::valueForHTTPHeaderField(const std::string& field) const
{
    return NSURLRequestDetail::FindField(m_Headers, field);
}

void NSMutableURLRequest::removeHTTPHeaderField(const std::string& field)
{
    std::erase_if(m_Headers, [&](const auto& entry) { return NSURLRequestDetail::SameField(entry.first, field); });
}

void NSMutableURLRequest::setHTTPBody(std::vector<uint8_t> body)
{
    m_Body = std::move(body);
    m_BodyStream = nullptr;
}

void NSMutableURLRequest::setHTTPBodyStream(std::shared_ptr<NSInputStream> stream)
{
    m_BodyStream = std::move(stream);
    m_Body.reset();
}

namespace NSURLRequestDetail
{
int64_t ContentLength(const std::vector<std::pair<std::string, std::string>>& fields)
{
    const std::string* text = FindField(fields, "Content-Length");
    if (text == nullptr || text->empty() || text->size() > 18)
        return NSURLResponse::kUnknownLength;
    int64_t value = 0;
    for (char c : *text)
    {
        if (c < '0' || c > '9')
            return NSURLResponse::kUnknownLength;
        value = value * 10 + (c - '0');
    }
    return value;
}
}

NSHTTPURLResponse::NSHTTPURLResponse(NSURLRef url, int64_t statusCode, std::vector<std::pair<std::string, std::string>> fields)
    : NSURLResponse(std::move(url), NSURLRequestDetail::ContentLength(fields))
    , m_Status(statusCode)
    , m_Fields(std::move(fields))
{
}

const std::string* NSHTTPURLResponse::valueForHTTPHeaderField(const std::string& field) const
{
    return NSURLRequestDetail::FindField(m_Fields, field);
}

void NSHTTPURLResponse::MergeField(std::vector<std::pair<std::string, std::string>>& fields, const std::string& name, const std::string& value)
{
    for (auto& entry : fields)
    {
        if (NSURLRequestDetail::SameField(entry.first, name))
        {
            entry.second += ", " + value;
            return;
        }
    }
    fields.emplace_back(name, value);
}
