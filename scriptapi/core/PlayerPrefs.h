#pragma once
// KelvoEngine.PlayerPrefs: the engine's small persistent store of integers, floats and strings
// under string keys. A set is visible to the next get at once; a get of a missing key, or of a
// key stored as another kind, answers the default. A setter the store refuses raises
// PlayerPrefsException (this platform's store never refuses).

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class PlayerPrefsException : public System::Exception
{
    KELVO_CLASS(PlayerPrefsException, System::Exception)
public:
    PlayerPrefsException() = default;
    explicit PlayerPrefsException(const managed::Ref<System::String>& error) : System::Exception(error) {}
};

class PlayerPrefs : public System::Object
{
    KELVO_CLASS(PlayerPrefs, System::Object)
public:
    static void SetInt(const managed::Ref<System::String>& key, int32_t value);
    static void SetFloat(const managed::Ref<System::String>& key, float value);
    static void SetString(const managed::Ref<System::String>& key, const managed::Ref<System::String>& value);
    static int32_t GetInt(const managed::Ref<System::String>& key, int32_t defaultValue);
    static int32_t GetInt(const managed::Ref<System::String>& key) { return GetInt(key, 0); }
    static float GetFloat(const managed::Ref<System::String>& key, float defaultValue);
    static float GetFloat(const managed::Ref<System::String>& key) { return GetFloat(key, 0.0f); }
    static managed::Ref<System::String> GetString(const managed::Ref<System::String>& key, const managed::Ref<System::String>& defaultValue);
    // "" for a missing key, never null.
    static managed::Ref<System::String> GetString(const managed::Ref<System::String>& key);
    static bool HasKey(const managed::Ref<System::String>& key);
    static void DeleteKey(const managed::Ref<System::String>& key);

private:
    static void CheckSet(bool stored);
};
}
