#include "Runtime/GfxDevice/GfxDeviceEventSender.h"
#include <atomic>

namespace GfxDeviceEventSenderDetail
{
std::atomic<GfxDeviceEventSender> g_Sender{nullptr};
}

void SetGfxDeviceEventSender(GfxDeviceEventSender sender)
{
    GfxDeviceEventSenderDetail::g_Sender.store(sender, std::memory_order_release);
}

void NotifyGfxDeviceEvent(void* nativeDevice, int32_t rendererType, int32_t event)
{
    if (GfxDeviceEventSender sender = GfxDeviceEventSenderDetail::g_Sender.load(std::memory_order_acquire))
        sender(nativeDevice, rendererType, event);
}
