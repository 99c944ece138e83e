#pragma once
// The iOS script classes (namespace KelvoEngine.iOS): the device's system version, the push
// token, and the holders of a local and a remote notification. Each notification holds a
// native record that its finaliser releases once, through the engine.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine::iOS
{
class Device : public System::Object
{
    KELVO_CLASS(Device, System::Object)
public:
    // Null when the platform names no version.
    static managed::Ref<System::String> get_systemVersion();
};

class NotificationServices : public System::Object
{
    KELVO_CLASS(NotificationServices, System::Object)
public:
    // Null until the platform delivered a token.
    static managed::Ref<managed::Array<uint8_t>> get_deviceToken();
};

class LocalNotification : public System::Object
{
    KELVO_CLASS(LocalNotification, System::Object)
public:
    // The date-time ticks of the platform's reference date, 2001-01-01 00:00 UTC.
    static constexpr int64_t m_NSReferenceDateTicks = 631139040000000000LL;
    static int64_t get_referenceDateTicks() { return m_NSReferenceDateTicks; }

    void Finalize() override;

    void* m_Ptr = nullptr; // the native notification; released by the finaliser
};

class RemoteNotification : public System::Object
{
    KELVO_CLASS(RemoteNotification, System::Object)
public:
    void Finalize() override;

    void* m_Ptr = nullptr; // the native notification; released by the finaliser
};
}
