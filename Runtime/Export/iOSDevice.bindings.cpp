// Internal-call bodies of the iOS-only script members: vibration, the system version, the
// notification holders and the push token. The shell's stores are reached through
// ScriptShellServices. (The native end of an unhandled script exception is with the log
// bodies: it reaches the crash hand-over through the installed reporter.)

#include <vector>
#include "Platform/ScriptRuntime/Array.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "PlatformDependent/dOvivuZivove/ScriptShellServices.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"

namespace iOSDeviceBindings
{
// Plays the vibration system sound.
void HandheldVibrate()
{
    Vibrate();
}

// Null when the platform names no version.
ScriptingStringPtr GetSystemVersionBody()
{
    const char* version = GetSystemVersion();
    return version != nullptr ? Scripting::NewString(version) : ScriptingStringPtr();
}

// A zero address releases nothing.
void DestroyLocal(void* holder)
{
    if (holder != nullptr)
        GetScriptShellServices().ReleaseLocalNotification(holder);
}

void DestroyRemote(void* holder)
{
    if (holder != nullptr)
        GetScriptShellServices().ReleaseRemoteNotification(holder);
}

// Null until the platform delivered a token; then a new array with a copy of its bytes.
managed::Ref<managed::Array<uint8_t>> GetDeviceToken()
{
    std::vector<uint8_t> token;
    if (!GetScriptShellServices().GetDeviceToken(token))
        return managed::Ref<managed::Array<uint8_t>>();
    managed::Ref<managed::Array<uint8_t>> bytes = managed::NewArray<uint8_t>(static_cast<int32_t>(token.size()));
    for (size_t i = 0; i < token.size(); ++i)
        bytes.Get()->Data()[i] = token[i];
    return bytes;
}
}

KELVO_BINDING("KelvoEngine.Handheld", "Vibrate", iOSDeviceBindings::HandheldVibrate);
KELVO_BINDING("KelvoEngine.iOS.Device", "get_systemVersion", iOSDeviceBindings::GetSystemVersionBody);
KELVO_BINDING("KelvoEngine.iOS.NotificationHelper", "DestroyLocal", iOSDeviceBindings::DestroyLocal);
KELVO_BINDING("KelvoEngine.iOS.NotificationHelper", "DestroyRemote", iOSDeviceBindings::DestroyRemote);
KELVO_BINDING("KelvoEngine.iOS.NotificationServices", "get_deviceToken", iOSDeviceBindings::GetDeviceToken);
