#include "scriptapi/core/iOS.h"

#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine::iOS
{
managed::Ref<System::String> Device::get_systemVersion()
{
    return KELVO_ICALL(managed::Ref<System::String>(), "KelvoEngine.iOS.Device::get_systemVersion()")();
}

managed::Ref<managed::Array<uint8_t>> NotificationServices::get_deviceToken()
{
    return KELVO_ICALL(managed::Ref<managed::Array<uint8_t>>(), "KelvoEngine.iOS.NotificationServices::get_deviceToken()")();
}

void LocalNotification::Finalize()
{
    void* held = m_Ptr;
    m_Ptr = nullptr;
    KELVO_ICALL(void(void*), "KelvoEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)")(held);
    Super::Finalize();
}

void RemoteNotification::Finalize()
{
    void* held = m_Ptr;
    m_Ptr = nullptr;
    KELVO_ICALL(void(void*), "KelvoEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)")(held);
    Super::Finalize();
}
}

KELVO_REFLECT(KelvoEngine::iOS::Device) {}
KELVO_REFLECT(KelvoEngine::iOS::NotificationServices) {}
KELVO_REFLECT(KelvoEngine::iOS::LocalNotification)
{
    KELVO_FIELD(m_Ptr).Private();
}
KELVO_REFLECT(KelvoEngine::iOS::RemoteNotification)
{
    KELVO_FIELD(m_Ptr).Private();
}
