#pragma once
// The device's saved-preferences store: the engine's SavedPreferences kept in the standard
// user defaults (Platform/iOS/Foundation/NSUserDefaults), and the conversions between the
// engine string and NSString the iOS glue uses, with the process's executable path and the
// list of its loaded images.
//
// The store keeps no state of its own: every call goes to the user defaults, which lock for
// themselves, so any thread may call it. Integers are stored as integer numbers, floats as
// float numbers and strings as string objects; a read takes only its own kind (an integer
// read accepts every integer type code "cCiIsSlLqQ", a float read "f" and "d"). Writes do not
// reach the file; Save does (the shell saves when the application pauses).

#include <vector>
#include "Platform/iOS/Foundation/NSString.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/SavedPreferences.h"

class NSUserDefaults;

class UserDefaultsSavedPreferences final : public SavedPreferences
{
public:
    // Over the given user defaults (the standard ones when none are given); they outlive the store.
    explicit UserDefaultsSavedPreferences(NSUserDefaults* defaults = nullptr);

    // Synchronises the user defaults.
    void Save() override;

protected:
    bool DoSetInt(const core::string& key, int32_t value) override;
    bool DoSetFloat(const core::string& key, float value) override;
    bool DoSetString(const core::string& key, const core::string& value) override;
    int32_t DoGetInt(const core::string& key, int32_t defaultValue) override;
    float DoGetFloat(const core::string& key, float defaultValue) override;
    core::string DoGetString(const core::string& key, const core::string& defaultValue) override;
    bool DoHasKey(const core::string& key) override;
    void DoDeleteKey(const core::string& key) override;

private:
    NSUserDefaults& m_Defaults;
};

// ---- string bridges
// The string of the UTF-8 text; the empty string "" for null text or bytes that are not UTF-8.
NSStringRef MakeNSStringFromUTF8(const char* utf8);
NSStringRef EngineStringToNSString(const core::string& text);
// The UTF-8 text of the string; empty for nil or a string without a UTF-8 form.
core::string NSStringToEngineString(const NSStringRef& string);

// ---- the process
// The main bundle's executable path.
core::string GetExecutablePath();
// The names of the images loaded into the process, in loader order, without the executable.
std::vector<core::string> GetLoadedImageNames();
