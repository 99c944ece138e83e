// Internal-call bodies of KelvoEngine.PlayerPrefs over the current saved-preferences store
// (which replaces "@" in keys and keeps the value kinds apart). A null script string is the
// empty text; the setters always answer true.

#include "Platform/ScriptRuntime/Object.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/SavedPreferences.h"

namespace PlayerPrefsBindings
{
core::string TextOf(System::Object* managedString)
{
    Scripting::ScriptingStringMarshaller text(managedString);
    return text.IsNull() ? core::string() : text.Get();
}

bool TrySetInt(System::Object* key, int32_t value)
{
    return GetSavedPreferences().SetInt(TextOf(key), value);
}

bool TrySetFloat(System::Object* key, float value)
{
    return GetSavedPreferences().SetFloat(TextOf(key), value);
}

bool TrySetSetString(System::Object* key, System::Object* value)
{
    return GetSavedPreferences().SetString(TextOf(key), TextOf(value));
}

int32_t GetInt(System::Object* key, int32_t defaultValue)
{
    return GetSavedPreferences().GetInt(TextOf(key), defaultValue);
}

float GetFloat(System::Object* key, float defaultValue)
{
    return GetSavedPreferences().GetFloat(TextOf(key), defaultValue);
}

ScriptingStringPtr GetString(System::Object* key, System::Object* defaultValue)
{
    const core::string value = GetSavedPreferences().GetString(TextOf(key), TextOf(defaultValue));
    return Scripting::NewStringWithLength(value.c_str(), value.size());
}

bool HasKey(System::Object* key)
{
    return GetSavedPreferences().HasKey(TextOf(key));
}

void DeleteKey(System::Object* key)
{
    GetSavedPreferences().DeleteKey(TextOf(key));
}
}

KELVO_BINDING("KelvoEngine.PlayerPrefs", "TrySetInt(System.String,System.Int32)", PlayerPrefsBindings::TrySetInt);
KELVO_BINDING("KelvoEngine.PlayerPrefs", "TrySetFloat(System.String,System.Single)", PlayerPrefsBindings::TrySetFloat);
KELVO_BINDING("KelvoEngine.PlayerPrefs", "TrySetSetString(System.String,System.String)", PlayerPrefsBindings::TrySetSetString);
KELVO_BINDING("KelvoEngine.PlayerPrefs", "GetInt(System.String,System.Int32)", PlayerPrefsBindings::GetInt);
KELVO_BINDING("KelvoEngine.PlayerPrefs", "GetFloat(System.String,System.Single)", PlayerPrefsBindings::GetFloat);
KELVO_BINDING("KelvoEngine.PlayerPrefs", "GetString(System.String,System.String)", PlayerPrefsBindings::GetString);
KELVO_BINDING("KelvoEngine.PlayerPrefs", "HasKey(System.String)", PlayerPrefsBindings::HasKey);
KELVO_BINDING("KelvoEngine.PlayerPrefs", "DeleteKey(System.String)", PlayerPrefsBindings::DeleteKey);
