#pragma once
// The list of native plug-ins that take render events and answer render queries (the camera,
// XR and stereo code ask them). Entries are three pointers; the second is the event function,
// the third the query function, the first is not read here. Nothing in the engine adds
// entries yet, so every query answers false and no event is sent.
//
// Created empty at start-up (order 0, label Renderer) and destroyed at shutdown; changed and
// read on the main thread.

#include <cstdint>

typedef void (*PluginRenderEventFunc)(int32_t eventId, void* data);
typedef bool (*PluginRenderQueryFunc)(int32_t queryId, int32_t queryKind);

struct PluginRenderEventEntry
{
    void* plugin; // not read here
    PluginRenderEventFunc event;
    PluginRenderQueryFunc query;
};

// How QueryPluginRenderFlags combines the answers.
enum PluginQueryKind : int32_t
{
    kPluginQueryNone = 0, // true when no plug-in answers true
    kPluginQueryAny = 1, // true when any plug-in answers true
    kPluginQueryNotify = 2, // every plug-in is asked; the answer is false
};

// Calls every set event function in order with (event id, data). The event functions return
// nothing, so there is no result to pass on.
void SendPluginRenderEvent(int32_t eventId, void* data);
// Asks the device to run every set event function on the rendering thread as an extension
// event (GfxDevice::IssuePluginExtensionEvent) with the data. Nothing without a device.
void IssuePluginRenderEvent(void* data);
// False for an empty list and for unknown kinds; see PluginQueryKind.
bool QueryPluginRenderFlags(int32_t queryId, int32_t queryKind);

// ---- the list (start-up, plug-in loaders and tests)
void AddPluginRenderEventEntry(const PluginRenderEventEntry& entry);
void ClearPluginRenderEventEntries();
int32_t GetPluginRenderEventEntryCount();
