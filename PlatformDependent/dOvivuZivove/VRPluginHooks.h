#pragma once
// The hooks through which the engine's VR device layer reaches optional native plug-ins. The
// shell does not link them: each is a class looked up by name and spoken to only through
// class messages it answers. Without the plug-in every hook answers false (0) or does
// nothing, the normal case for an application without VR. Main thread.

#include <cstdint>

extern const char* const kCardboardIntegrationClass; // "KelvoGoogleVRCardboardIntegration"
extern const char* const kVuforiaIntegrationClass; // "KelvoVuforiaVRIntegration"

// 1 when the class exists and answers the class message "loadPlugin" (which is then sent),
// else 0. Null names the empty class name.
int32_t LoadPluginByClassName(const char* className);
// Sends "loadPlugin:withName:" with both pointers boxed and answers the plug-in's answer;
// false when the class is missing or does not answer the message.
bool CardboardLoadPlugin(void* entryPointSlot, const char* pluginName);
bool VuforiaLoadPlugin(void* entryPointSlot, const char* pluginName);
// Send "setEnableTransitionView:" and "onVRChangedEnableStatus:" with the boxed flag when answered.
void CardboardSetEnableTransitionView(bool enabled);
void CardboardVREnableStatusChanged(bool enabled);
