#include "PlatformDependent/dOvivuZivove/PlayerPrefs.h"
#include <link.h>
#include <string>
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/NSUserDefaults.h"

namespace PlayerPrefsDetail
{
std::string Key(const core::string& key)
{
    return std::string(key.c_str(), key.size());
}
}

UserDefaultsSavedPreferences::UserDefaultsSavedPreferences(NSUserDefaults* defaults)
    : m_Defaults(defaults != nullptr ? *defaults : NSUserDefaults::standardUserDefaults())
{
}

void UserDefaultsSavedPreferences::Save()
{
    m_Defaults.synchronize();
}

bool UserDefaultsSavedPreferences::DoSetInt(const core::string& key, int32_t value)
{
    m_Defaults.setInteger(value, PlayerPrefsDetail::Key(key));
    return true;
}

bool UserDefaultsSavedPreferences::DoSetFloat(const core::string& key, float value)
{
    m_Defaults.setFloat(value, PlayerPrefsDetail::Key(key));
    return true;
}

bool UserDefaultsSavedPreferences::DoSetString(const core::string& key, const core::string& value)
{
    m_Defaults.setObject(EngineStringToNSString(value), PlayerPrefsDetail::Key(key));
    return true;
}

int32_t UserDefaultsSavedPreferences::DoGetInt(const core::string& key, int32_t defaultValue)
{
    const std::optional<NSUserDefaultsObject> object = m_Defaults.valueForKey(PlayerPrefsDetail::Key(key));
    return object && object->hasIntegerType() ? object->intValue() : defaultValue;
}

float UserDefaultsSavedPreferences::DoGetFloat(const core::string& key, float defaultValue)
{
    const std::optional<NSUserDefaultsObject> object = m_Defaults.valueForKey(PlayerPrefsDetail::Key(key));
    if (!object || !object->isNumber() || (object->objCType != 'f' && object->objCType != 'd'))
        return defaultValue;
    return object->floatValue();
}

core::string UserDefaultsSavedPreferences::DoGetString(const core::string& key, const core::string& defaultValue)
{
    const std::optional<NSUserDefaultsObject> object = m_Defaults.valueForKey(PlayerPrefsDetail::Key(key));
    if (!object || !object->isString())
        return defaultValue;
    return NSStringToEngineString(object->string);
}

bool UserDefaultsSavedPreferences::DoHasKey(const core::string& key)
{
    return m_Defaults.valueForKey(PlayerPrefsDetail::Key(key)).has_value();
}

void UserDefaultsSavedPreferences::DoDeleteKey(const core::string& key)
{
    m_Defaults.removeObjectForKey(PlayerPrefsDetail::Key(key));
}

NSStringRef MakeNSStringFromUTF8(const char* utf8)
{
    NSStringRef string = NSString::stringWithUTF8String(utf8);
    return string != nullptr ? string : NSString::stringWithUTF8String("");
}

NSStringRef EngineStringToNSString(const core::string& text)
{
    NSStringRef string = NSString::stringWithUTF8String(std::string_view(text.c_str(), text.size()));
    return string != nullptr ? string : NSString::stringWithUTF8String("");
}

core::string NSStringToEngineString(const NSStringRef& string)
{
    const char* utf8 = string != nullptr ? string->UTF8String() : nullptr;
    return utf8 != nullptr ? core::string(utf8) : core::string();
}

core::string GetExecutablePath()
{
    const std::string path = NSBundle::mainBundle().executablePath();
    return core::string(path.c_str(), path.size());
}

std::vector<core::string> GetLoadedImageNames()
{
    struct Collect
    {
        std::string executable;
        std::vector<core::string> names;
    } collect{NSBundle::mainBundle().executablePath(), {}};
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) -> int {
            Collect& out = *static_cast<Collect*>(data);
            // The loader names the executable with empty text.
            const char* name = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : out.executable.c_str();
            if (out.executable != name)
                out.names.push_back(core::string(name));
            return 0;
        },
        &collect);
    return collect.names;
}
