#pragma once
// Graphics-device events: tell the engine's modules and any registered native rendering
// plug-in when the graphics device is created or destroyed, and forward plug-in render events.
//
// The plug-in table (memory label Manager) is empty unless a plug-in is added with
// AddNativePlugin; its entries hold three optional functions. Device events come from the
// thread that creates or destroys the device; the table is changed and read on the main thread.

#include <cstdint>

enum GfxDeviceEventType : int32_t
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

struct NativePluginEntry
{
    // The general callback: (argument) -> result.
    int32_t (*callback)(int32_t argument);
    // (native device or null, renderer type, event)
    void (*deviceEvent)(void* device, int32_t rendererType, int32_t event);
    // (event id)
    void (*renderEvent)(int32_t eventID);
};

// On kGfxDeviceEventInitialize stores the renderer type; invokes the device-event list of
// GetGlobalCallbacks with the event; then every plug-in's device-event callback with (device,
// renderer type, event).
void SendGfxDeviceEvent(void* device, int32_t rendererType, int32_t event);
// The renderer type of the last initialise event (kGfxRendererNull, 4, before any): the kind
// native plug-ins query.
int32_t GetCurrentRendererType();
// Only when a graphics device exists: for every plug-in with a render-event callback, the
// device saves its state, the callback runs with the id, and the device restores its state.
void SendPluginRenderEvent(int32_t eventID);

// Appends a plug-in; returns its index.
int32_t AddNativePlugin(const NativePluginEntry& entry);
int32_t GetPluginCount();
// Calls plug-in `index`'s general callback and answers its result; 0 when the index is out of
// range or the plug-in has no general callback.
int32_t CallPluginCallback(int32_t index, int32_t argument);
// Empties the table (shutdown, tests).
void ClearNativePlugins();
