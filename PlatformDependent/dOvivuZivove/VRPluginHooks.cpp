#include "PlatformDependent/dOvivuZivove/VRPluginHooks.h"
#include "Platform/iOS/Foundation/ObjCClasses.h"

const char* const kCardboardIntegrationClass = "KelvoGoogleVRCardboardIntegration";
const char* const kVuforiaIntegrationClass = "KelvoVuforiaVRIntegration";

namespace VRPluginHooksDetail
{
// The class when it answers the message, else null.
ObjCClass* Answering(const char* className, const char* selector)
{
    ObjCClass* objcClass = NSClassFromString(className != nullptr ? className : "");
    return objcClass != nullptr && objcClass->respondsToSelector(selector) ? objcClass : nullptr;
}

bool BoolAnswer(const std::any& answer)
{
    if (const NSNumber* number = std::any_cast<NSNumber>(&answer))
        return number->boolValue;
    if (const bool* flag = std::any_cast<bool>(&answer))
        return *flag;
    return false;
}

bool LoadPlugin(const char* className, void* entryPointSlot, const char* pluginName)
{
    ObjCClass* plugin = Answering(className, "loadPlugin:withName:");
    if (plugin == nullptr)
        return false;
    return BoolAnswer(plugin->performSelector("loadPlugin:withName:", {NSValue{entryPointSlot}, NSValue{pluginName}}));
}

void SendFlag(const char* selector, bool flag)
{
    if (ObjCClass* plugin = Answering(kCardboardIntegrationClass, selector))
        plugin->performSelector(selector, {NSNumber{flag}});
}
}

int32_t LoadPluginByClassName(const char* className)
{
    ObjCClass* plugin = VRPluginHooksDetail::Answering(className, "loadPlugin");
    if (plugin == nullptr)
        return 0;
    plugin->performSelector("loadPlugin", {});
    return 1;
}

bool CardboardLoadPlugin(void* entryPointSlot, const char* pluginName)
{
    return VRPluginHooksDetail::LoadPlugin(kCardboardIntegrationClass, entryPointSlot, pluginName);
}

bool VuforiaLoadPlugin(void* entryPointSlot, const char* pluginName)
{
    return VRPluginHooksDetail::LoadPlugin(kVuforiaIntegrationClass, entryPointSlot, pluginName);
}

void CardboardSetEnableTransitionView(bool enabled)
{
    VRPluginHooksDetail::SendFlag("setEnableTransitionView:", enabled);
}

void CardboardVREnableStatusChanged(bool enabled)
{
    VRPluginHooksDetail::SendFlag("onVRChangedEnableStatus:", enabled);
}
