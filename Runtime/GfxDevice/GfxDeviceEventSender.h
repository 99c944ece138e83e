#pragma once
// Where a concrete device reports its creation (kGfxDeviceCreatedEvent, with its native
// device) and its destruction (kGfxDeviceDestroyedEvent, no device): the native plug-in
// registry's device events, which sit above the device and are installed by the player.
// Without a sender the events go nowhere. Set on the main thread before a device exists.

#include <cstdint>

typedef void (*GfxDeviceEventSender)(void* nativeDevice, int32_t rendererType, int32_t event);
// The two events a device sends (the registry's GfxDeviceEventType values).
constexpr int32_t kGfxDeviceCreatedEvent = 0;
constexpr int32_t kGfxDeviceDestroyedEvent = 1;

// Installs the sender (null: none).
void SetGfxDeviceEventSender(GfxDeviceEventSender sender);
// Hands the event to the installed sender, if any.
void NotifyGfxDeviceEvent(void* nativeDevice, int32_t rendererType, int32_t event);
