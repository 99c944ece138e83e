#include "plugininterface/PluginRenderEvents.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace PluginRenderEventsFile
{
// Start-up order 0 creates the list, shutdown destroys it (RuntimeStatic's own record).
RuntimeStatic<dynamic_array<PluginRenderEventEntry>> g_Entries(kMemRenderer, "Rendering", "PluginRenderEvents");
}

void SendPluginRenderEvent(int32_t eventId, void* data)
{
    dynamic_array<PluginRenderEventEntry>* entries = PluginRenderEventsFile::g_Entries.Get();
    if (entries == nullptr)
        return;
    for (const PluginRenderEventEntry& entry : *entries)
    {
        if (entry.event != nullptr)
            entry.event(eventId, data);
    }
}

void IssuePluginRenderEvent(void* data)
{
    dynamic_array<PluginRenderEventEntry>* entries = PluginRenderEventsFile::g_Entries.Get();
    GfxDevice* device = GetGfxDevicePtr();
    if (entries == nullptr || device == nullptr)
        return;
    for (const PluginRenderEventEntry& entry : *entries)
    {
        if (entry.event != nullptr)
            device->IssuePluginExtensionEvent(entry.event, static_cast<const PluginExtensionParams*>(data));
    }
}

bool QueryPluginRenderFlags(int32_t queryId, int32_t queryKind)
{
    dynamic_array<PluginRenderEventEntry>* entries = PluginRenderEventsFile::g_Entries.Get();
    if (entries == nullptr || entries->empty())
        return false;
    if (queryKind != kPluginQueryNone && queryKind != kPluginQueryAny && queryKind != kPluginQueryNotify)
        return false;
    bool anyTrue = false;
    for (const PluginRenderEventEntry& entry : *entries)
    {
        if (entry.query == nullptr)
            continue;
        const bool answer = entry.query(queryId, queryKind);
        anyTrue = anyTrue || answer;
        if (answer && queryKind == kPluginQueryAny)
            return true;
    }
    if (queryKind == kPluginQueryNone)
        return !anyTrue;
    return false;
}

void AddPluginRenderEventEntry(const PluginRenderEventEntry& entry)
{
    if (dynamic_array<PluginRenderEventEntry>* entries = PluginRenderEventsFile::g_Entries.Create())
        entries->push_back(entry);
}

void ClearPluginRenderEventEntries()
{
    if (dynamic_array<PluginRenderEventEntry>* entries = PluginRenderEventsFile::g_Entries.Get())
        entries->clear_dealloc();
}

int32_t GetPluginRenderEventEntryCount()
{
    dynamic_array<PluginRenderEventEntry>* entries = PluginRenderEventsFile::g_Entries.Get();
    return entries != nullptr ? static_cast<int32_t>(entries->size()) : 0;
}
