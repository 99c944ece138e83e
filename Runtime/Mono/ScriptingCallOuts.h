#pragma once
// Call-outs: the engine's calls of script methods that several engine places make, one
// native function per method. Each takes the method's cached slot from its module's class
// cache (building the cache when needed), adds the arguments in parameter order and runs
// the call.
//
// The last parameter of each is an optional exception out-parameter. Given, the script's
// exception is stored there and not logged; not given, it is logged once. After an
// exception the boolean call-outs answer false and the integer ones 0. A slot that the
// cache left null (the module's class or method is missing) is not called: the answer is
// the same failure result (null, false, 0).
//
// Call-outs take no lock; they run on their engine caller's thread.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class SceneScriptCallbacks;

namespace ScriptingCallOuts
{
// ---- "KelvoEngine.TerrainModule.dll"
ScriptingObjectPtr TerrainUtility_AutoConnect(ScriptingExceptionPtr* exception = nullptr);

// ---- "KelvoEngine.AudioModule.dll"
ScriptingObjectPtr AudioSettings_InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr AudioSettings_InvokeOnAudioSourcePlay(const ScriptingObjectPtr& source, ScriptingExceptionPtr* exception = nullptr);

// ---- "KelvoEngine.IMGUIModule.dll"
ScriptingObjectPtr Event_Internal_MakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUI_CallWindowDelegate(const ScriptingObjectPtr& function, int32_t id, int32_t instanceID, const ScriptingObjectPtr& skin,
    int32_t forceRect, float width, float height, const ScriptingObjectPtr& style, ScriptingExceptionPtr* exception = nullptr);
int32_t GUITargetAttribute_GetGUITargetAttrValue(const ScriptingObjectPtr& klass, const char* methodName, ScriptingExceptionPtr* exception = nullptr);
bool GUIUtility_EndGUIFromException(const ScriptingObjectPtr& exceptionObject, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUIUtility_EndGUI(int32_t layoutType, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUIUtility_MarkGUIChanged(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUIUtility_RemoveCapture(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr GUIUtility_TakeCapture(ScriptingExceptionPtr* exception = nullptr);

// ---- "KelvoEngine.VFXModule.dll"
ScriptingObjectPtr VFXManager_RegisterPerCameraCallback(ScriptingExceptionPtr* exception = nullptr);

// ---- "KelvoEngine.CoreModule.dll"
bool Application_Internal_ApplicationWantsToQuit(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr Application_Internal_ApplicationQuit(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr Application_InvokeFocusChanged(bool focus, ScriptingExceptionPtr* exception = nullptr);
// The native display handles in display-table order, as an array of native pointers.
ScriptingObjectPtr Display_RecreateDisplayList(const uint64_t* handles, int32_t count, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr Display_FireDisplaysUpdated(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr BuiltinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr ScriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system(
    const ScriptingObjectPtr& system, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr ScriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance(
    ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr ScriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(
    const ScriptingObjectPtr& target, void* result, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* isSupported,
    ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr SendMouseEvents_SetMouseMoved(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr KelvoSynchronizationContext_ExecuteTasks(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr KelvoSynchronizationContext_InitializeSynchronizationContext(ScriptingExceptionPtr* exception = nullptr);

// ---- "KelvoEngine.KelvoAnalyticsModule.dll"
ScriptingObjectPtr AnalyticsSessionInfo_CallSessionStateChanged(int32_t sessionState, int64_t sessionId, int64_t sessionElapsedTime,
    bool sessionChanged, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr RemoteSettings_RemoteSettingsBeforeFetchFromServer(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr RemoteSettings_RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse,
    ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr RemoteSettings_RemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingExceptionPtr* exception = nullptr);

// ---- "KelvoEngine.XRModule.dll"
ScriptingObjectPtr Internal_SubsystemDescriptors_Internal_ClearManagedDescriptors(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr Internal_SubsystemDescriptors_Internal_InitializeManagedDescriptor(void* pointer, const ScriptingObjectPtr& descriptor,
    ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr Internal_SubsystemInstances_Internal_ClearManagedInstances(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr Internal_SubsystemInstances_Internal_InitializeManagedInstance(void* pointer, const ScriptingObjectPtr& instance,
    ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr XRCameraSubsystem_InvokeFrameReceivedEvent(const ScriptingObjectPtr& target, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr XRDepthSubsystem_InvokePointCloudUpdatedEvent(const ScriptingObjectPtr& target, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr XRPlaneSubsystem_InvokePlaneAddedEvent(const ScriptingObjectPtr& target, void* plane, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr XRPlaneSubsystem_InvokePlaneRemovedEvent(const ScriptingObjectPtr& target, void* plane, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr XRPlaneSubsystem_InvokePlaneUpdatedEvent(const ScriptingObjectPtr& target, void* plane, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr XRReferencePointSubsystem_InvokeReferencePointUpdatedEvent(const ScriptingObjectPtr& target, void* referencePoint,
    int32_t trackingState, void* pose, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr XRSessionSubsystem_InvokeTrackingStateChangedEvent(const ScriptingObjectPtr& target, int32_t trackingState,
    ScriptingExceptionPtr* exception = nullptr);

// The scene manager's notifications of the script side: SceneManager's "Internal_SceneLoaded",
// "Internal_SceneUnloaded" and "Internal_ActiveSceneChanged" with scene values of the handles.
// Nothing is called before the core module's cache is built; an exception is logged.
const SceneScriptCallbacks& GetSceneScriptCallOuts();
}
