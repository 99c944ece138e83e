#include "scriptapi/core/PlayerPrefs.h"

#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
namespace PlayerPrefsScript
{
constexpr const char* kSetFailedMessage = "Could not store the preference.";
}

void PlayerPrefs::CheckSet(bool stored)
{
    if (!stored)
        managed::Raise<PlayerPrefsException>(managed::Str(PlayerPrefsScript::kSetFailedMessage));
}

void PlayerPrefs::SetInt(const managed::Ref<System::String>& key, int32_t value)
{
    CheckSet(KELVO_ICALL(bool(System::String*, int32_t), "KelvoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)")(key.Get(), value));
}

void PlayerPrefs::SetFloat(const managed::Ref<System::String>& key, float value)
{
    CheckSet(KELVO_ICALL(bool(System::String*, float), "KelvoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)")(key.Get(), value));
}

void PlayerPrefs::SetString(const managed::Ref<System::String>& key, const managed::Ref<System::String>& value)
{
    CheckSet(KELVO_ICALL(bool(System::String*, System::String*), "KelvoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)")(
        key.Get(), value.Get()));
}

int32_t PlayerPrefs::GetInt(const managed::Ref<System::String>& key, int32_t defaultValue)
{
    return KELVO_ICALL(int32_t(System::String*, int32_t), "KelvoEngine.PlayerPrefs::GetInt(System.String,System.Int32)")(key.Get(), defaultValue);
}

float PlayerPrefs::GetFloat(const managed::Ref<System::String>& key, float defaultValue)
{
    return KELVO_ICALL(float(System::String*, float), "KelvoEngine.PlayerPrefs::GetFloat(System.String,System.Single)")(key.Get(), defaultValue);
}

managed::Ref<System::String> PlayerPrefs::GetString(const managed::Ref<System::String>& key, const managed::Ref<System::String>& defaultValue)
{
    return KELVO_ICALL(managed::Ref<System::String>(System::String*, System::String*), "KelvoEngine.PlayerPrefs::GetString(System.String,System.String)")(
        key.Get(), defaultValue.Get());
}

managed::Ref<System::String> PlayerPrefs::GetString(const managed::Ref<System::String>& key)
{
    return GetString(key, System::String::Empty());
}

bool PlayerPrefs::HasKey(const managed::Ref<System::String>& key)
{
    return KELVO_ICALL(bool(System::String*), "KelvoEngine.PlayerPrefs::HasKey(System.String)")(key.Get());
}

void PlayerPrefs::DeleteKey(const managed::Ref<System::String>& key)
{
    KELVO_ICALL(void(System::String*), "KelvoEngine.PlayerPrefs::DeleteKey(System.String)")(key.Get());
}
}

KELVO_REFLECT(KelvoEngine::PlayerPrefsException) {}
KELVO_REFLECT(KelvoEngine::PlayerPrefs) {}
