#include "Runtime/Misc/GfxDeviceEvents.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "plugininterface/PluginInterfaceRegistry.h"

namespace GfxDeviceEventsFile
{
dynamic_array<NativePluginEntry>& GetPlugins()
{
    static dynamic_array<NativePluginEntry> s_Plugins(kMemManager);
    return s_Plugins;
}
}

void SendGfxDeviceEvent(void* device, int32_t rendererType, int32_t event)
{
    using namespace GfxDeviceEventsFile;
    if (event == kGfxDeviceEventInitialize)
        SetPluginRendererKind(rendererType);
    GetGlobalCallbacks().deviceEvent.Invoke(event);
    for (const NativePluginEntry& plugin : GetPlugins())
    {
        if (plugin.deviceEvent != nullptr)
            plugin.deviceEvent(device, rendererType, event);
    }
}

int32_t GetCurrentRendererType()
{
    return GetPluginRendererKind();
}

void SendPluginRenderEvent(int32_t eventID)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    for (const NativePluginEntry& plugin : GfxDeviceEventsFile::GetPlugins())
    {
        if (plugin.renderEvent == nullptr)
            continue;
        device->BeforePluginEvent();
        plugin.renderEvent(eventID);
        device->AfterPluginEvent();
    }
}

int32_t AddNativePlugin(const NativePluginEntry& entry)
{
    dynamic_array<NativePluginEntry>& plugins = GfxDeviceEventsFile::GetPlugins();
    plugins.push_back(entry);
    return static_cast<int32_t>(plugins.size()) - 1;
}

int32_t GetPluginCount()
{
    return static_cast<int32_t>(GfxDeviceEventsFile::GetPlugins().size());
}

int32_t CallPluginCallback(int32_t index, int32_t argument)
{
    dynamic_array<NativePluginEntry>& plugins = GfxDeviceEventsFile::GetPlugins();
    if (index < 0 || static_cast<size_t>(index) >= plugins.size() || plugins[index].callback == nullptr)
        return 0;
    return plugins[index].callback(argument);
}

void ClearNativePlugins()
{
    GfxDeviceEventsFile::GetPlugins().clear_dealloc();
}
