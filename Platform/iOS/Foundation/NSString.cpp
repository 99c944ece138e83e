#include "Platform/iOS/Foundation/NSString.h"
#include "Platform/ScriptRuntime/String.h"

namespace NSStringDetail
{
bool HasUnpairedSurrogate(std::u16string_view units)
{
    for (size_t i = 0; i < units.size(); ++i)
    {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return true;
            ++i;
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            return true;
    }
    return false;
}
}

NSString::NSString(std::u16string units)
    : m_Units(std::move(units))
{
    m_HasUtf8 = !NSStringDetail::HasUnpairedSurrogate(m_Units);
    if (m_HasUtf8)
        m_Utf8 = managed::Utf16ToUtf8(m_Units);
}

NSStringRef NSString::stringWithUTF8String(const char* utf8)
{
    if (utf8 == nullptr)
        return nullptr;
    return stringWithUTF8String(std::string_view(utf8));
}

NSStringRef NSString::stringWithUTF8String(std::string_view utf8)
{
    // The conversion puts U+FFFD in place of malformed bytes, so only UTF-8 comes back unchanged.
    std::u16string units = managed::Utf8ToUtf16(utf8);
    if (managed::Utf16ToUtf8(units) != utf8)
        return nullptr;
    return NSStringRef(new NSString(std::move(units)));
}

NSStringRef NSString::stringWithCharacters(std::u16string_view units)
{
    return NSStringRef(new NSString(std::u16string(units)));
}
