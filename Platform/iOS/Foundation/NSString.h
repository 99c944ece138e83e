#pragma once
// NSString as the shell and the engine's iOS glue meet it: immutable text held as UTF-16
// units, like the device's. A string may hold an unpaired surrogate (text that came from
// elsewhere as units); such a string has no UTF-8 form and UTF8String answers null. Strings
// are shared and immutable, so any thread may read them. "nil" is a null pointer.

#include <memory>
#include <string>
#include <string_view>

class NSString;
typedef std::shared_ptr<const NSString> NSStringRef;

class NSString
{
public:
    // The string of the UTF-8 text; null (nil) for null text or bytes that are not UTF-8.
    static NSStringRef stringWithUTF8String(const char* utf8);
    static NSStringRef stringWithUTF8String(std::string_view utf8);
    // The string of the UTF-16 units as given, unpaired surrogates included.
    static NSStringRef stringWithCharacters(std::u16string_view units);

    // The UTF-8 text, owned by the string; null when the units have no UTF-8 form.
    const char* UTF8String() const { return m_HasUtf8 ? m_Utf8.c_str() : nullptr; }
    size_t length() const { return m_Units.size(); }
    const std::u16string& characters() const { return m_Units; }
    bool isEqualToString(const NSString& other) const { return m_Units == other.m_Units; }

private:
    explicit NSString(std::u16string units);

    std::u16string m_Units;
    std::string m_Utf8;
    bool m_HasUtf8 = false;
};
