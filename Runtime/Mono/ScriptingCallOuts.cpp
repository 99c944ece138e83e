#include "Runtime/Mono/ScriptingCallOuts.h"

#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"

namespace ScriptingCallOuts
{
namespace ScriptingCallOutsFile
{
// The exception rule of every call-out: the caller's slot without logging, else a local
// slot with logging.
void PrepareExceptionSlot(ScriptingInvocation& invocation, ScriptingExceptionPtr*& exception, ScriptingExceptionPtr& local)
{
    invocation.logException = exception == nullptr;
    if (exception == nullptr)
        exception = &local;
}

ScriptingObjectPtr RunObject(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local;
    PrepareExceptionSlot(invocation, exception, local);
    return invocation.Invoke(exception);
}

bool RunBool(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local;
    PrepareExceptionSlot(invocation, exception, local);
    return invocation.InvokeBool(exception);
}

int32_t RunInt(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local;
    PrepareExceptionSlot(invocation, exception, local);
    return invocation.InvokeInt(exception);
}
}

using ScriptingCallOutsFile::RunBool;
using ScriptingCallOutsFile::RunInt;
using ScriptingCallOutsFile::RunObject;

ScriptingObjectPtr TerrainUtility_AutoConnect(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetTerrainModuleScriptingClasses()->terrainUtility_AutoConnect;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr AudioSettings_InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetAudioModuleScriptingClasses()->audioSettings_InvokeOnAudioManagerUpdate;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr AudioSettings_InvokeOnAudioSourcePlay(const ScriptingObjectPtr& source, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetAudioModuleScriptingClasses()->audioSettings_InvokeOnAudioSourcePlay;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddObject(source);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr Event_Internal_MakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetIMGUIModuleScriptingClasses()->event_Internal_MakeMasterEventCurrent;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddInt(displayIndex);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr GUI_CallWindowDelegate(const ScriptingObjectPtr& function, int32_t id, int32_t instanceID, const ScriptingObjectPtr& skin,
    int32_t forceRect, float width, float height, const ScriptingObjectPtr& style, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetIMGUIModuleScriptingClasses()->gUI_CallWindowDelegate;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddObject(function);
    invocation.AddInt(id);
    invocation.AddInt(instanceID);
    invocation.AddObject(skin);
    invocation.AddInt(forceRect);
    invocation.AddFloat(width);
    invocation.AddFloat(height);
    invocation.AddObject(style);
    return RunObject(invocation, exception);
}

int32_t GUITargetAttribute_GetGUITargetAttrValue(const ScriptingObjectPtr& klass, const char* methodName, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetIMGUIModuleScriptingClasses()->gUITargetAttribute_GetGUITargetAttrValue;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddObject(klass);
    invocation.AddString(methodName);
    return RunInt(invocation, exception);
}

bool GUIUtility_EndGUIFromException(const ScriptingObjectPtr& exceptionObject, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetIMGUIModuleScriptingClasses()->gUIUtility_EndGUIFromException;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddObject(exceptionObject);
    return RunBool(invocation, exception);
}

ScriptingObjectPtr GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetIMGUIModuleScriptingClasses()->gUIUtility_BeginGUI;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddInt(skinMode);
    invocation.AddInt(instanceID);
    invocation.AddInt(useGUILayout);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr GUIUtility_EndGUI(int32_t layoutType, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetIMGUIModuleScriptingClasses()->gUIUtility_EndGUI;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddInt(layoutType);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr GUIUtility_MarkGUIChanged(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetIMGUIModuleScriptingClasses()->gUIUtility_MarkGUIChanged;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr GUIUtility_RemoveCapture(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetIMGUIModuleScriptingClasses()->gUIUtility_RemoveCapture;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr GUIUtility_TakeCapture(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetIMGUIModuleScriptingClasses()->gUIUtility_TakeCapture;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr VFXManager_RegisterPerCameraCallback(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetVFXModuleScriptingClasses()->vFXManager_RegisterPerCameraCallback;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

bool Application_Internal_ApplicationWantsToQuit(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->application_Internal_ApplicationWantsToQuit;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunBool(invocation, exception);
}

ScriptingObjectPtr Application_Internal_ApplicationQuit(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->application_Internal_ApplicationQuit;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr Application_InvokeFocusChanged(bool focus, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->application_InvokeFocusChanged;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddBoolean(focus ? 1 : 0);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr Display_RecreateDisplayList(const uint64_t* handles, int32_t count, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->display_RecreateDisplayList;
    if (method == nullptr)
        return {};
    const int32_t length = count > 0 ? count : 0;
    ScriptingArrayPtr pointers = Scripting::NewArray(GetCommonScriptingClasses().system_IntPtr, sizeof(void*), length);
    for (int32_t i = 0; i < length; ++i)
        *static_cast<void**>(Scripting::GetArrayElementPtr(pointers, i, sizeof(void*))) = reinterpret_cast<void*>(static_cast<uintptr_t>(handles[i]));
    ScriptingInvocation invocation(method);
    invocation.AddArray(pointers);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr Display_FireDisplaysUpdated(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->display_FireDisplaysUpdated;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr BuiltinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->builtinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr ScriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system(
    const ScriptingObjectPtr& system, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->scriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddObject(system);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr ScriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->scriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr ScriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(
    const ScriptingObjectPtr& target, void* result, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->scriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(target, method);
    invocation.AddIntPtr(result);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* isSupported, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddEnum(bakeType);
    invocation.AddIntPtr(isSupported);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr SendMouseEvents_SetMouseMoved(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->sendMouseEvents_SetMouseMoved;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr KelvoSynchronizationContext_ExecuteTasks(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->kelvoSynchronizationContext_ExecuteTasks;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr KelvoSynchronizationContext_InitializeSynchronizationContext(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->kelvoSynchronizationContext_InitializeSynchronizationContext;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr AnalyticsSessionInfo_CallSessionStateChanged(int32_t sessionState, int64_t sessionId, int64_t sessionElapsedTime,
    bool sessionChanged, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetKelvoAnalyticsModuleScriptingClasses()->analyticsSessionInfo_CallSessionStateChanged;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddEnum(sessionState);
    invocation.AddLong(sessionId);
    invocation.AddLong(sessionElapsedTime);
    invocation.AddBoolean(sessionChanged ? 1 : 0);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr RemoteSettings_RemoteSettingsBeforeFetchFromServer(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetKelvoAnalyticsModuleScriptingClasses()->remoteSettings_RemoteSettingsBeforeFetchFromServer;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr RemoteSettings_RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetKelvoAnalyticsModuleScriptingClasses()->remoteSettings_RemoteSettingsUpdateCompleted;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddBoolean(wasUpdatedFromServer ? 1 : 0);
    invocation.AddBoolean(settingsChanged ? 1 : 0);
    invocation.AddInt(serverResponse);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr RemoteSettings_RemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetKelvoAnalyticsModuleScriptingClasses()->remoteSettings_RemoteSettingsUpdated;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddBoolean(wasLastUpdatedFromServer ? 1 : 0);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr Internal_SubsystemDescriptors_Internal_ClearManagedDescriptors(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->internal_SubsystemDescriptors_Internal_ClearManagedDescriptors;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr Internal_SubsystemDescriptors_Internal_InitializeManagedDescriptor(void* pointer, const ScriptingObjectPtr& descriptor, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->internal_SubsystemDescriptors_Internal_InitializeManagedDescriptor;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddIntPtr(pointer);
    invocation.AddObject(descriptor);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr Internal_SubsystemInstances_Internal_ClearManagedInstances(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->internal_SubsystemInstances_Internal_ClearManagedInstances;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr Internal_SubsystemInstances_Internal_InitializeManagedInstance(void* pointer, const ScriptingObjectPtr& instance, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->internal_SubsystemInstances_Internal_InitializeManagedInstance;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(method);
    invocation.AddIntPtr(pointer);
    invocation.AddObject(instance);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr XRCameraSubsystem_InvokeFrameReceivedEvent(const ScriptingObjectPtr& target, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->xRCameraSubsystem_InvokeFrameReceivedEvent;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(target, method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr XRDepthSubsystem_InvokePointCloudUpdatedEvent(const ScriptingObjectPtr& target, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->xRDepthSubsystem_InvokePointCloudUpdatedEvent;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(target, method);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr XRPlaneSubsystem_InvokePlaneAddedEvent(const ScriptingObjectPtr& target, void* plane, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->xRPlaneSubsystem_InvokePlaneAddedEvent;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(target, method);
    invocation.AddStruct(plane);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr XRPlaneSubsystem_InvokePlaneRemovedEvent(const ScriptingObjectPtr& target, void* plane, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->xRPlaneSubsystem_InvokePlaneRemovedEvent;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(target, method);
    invocation.AddStruct(plane);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr XRPlaneSubsystem_InvokePlaneUpdatedEvent(const ScriptingObjectPtr& target, void* plane, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->xRPlaneSubsystem_InvokePlaneUpdatedEvent;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(target, method);
    invocation.AddStruct(plane);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr XRReferencePointSubsystem_InvokeReferencePointUpdatedEvent(const ScriptingObjectPtr& target, void* referencePoint,
    int32_t trackingState, void* pose, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->xRReferencePointSubsystem_InvokeReferencePointUpdatedEvent;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(target, method);
    invocation.AddStruct(referencePoint);
    invocation.AddEnum(trackingState);
    invocation.AddStruct(pose);
    return RunObject(invocation, exception);
}

ScriptingObjectPtr XRSessionSubsystem_InvokeTrackingStateChangedEvent(const ScriptingObjectPtr& target, int32_t trackingState, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetXRModuleScriptingClasses()->xRSessionSubsystem_InvokeTrackingStateChangedEvent;
    if (method == nullptr)
        return {};
    ScriptingInvocation invocation(target, method);
    invocation.AddEnum(trackingState);
    return RunObject(invocation, exception);
}

namespace ScriptingCallOutsFile
{
// A scene value crosses as its handle; the events log what they raise.
class SceneCallOuts final : public SceneScriptCallbacks
{
public:
    void SceneLoaded(int32_t handle, SceneLoadMode mode) const override
    {
        ScriptingMethodPtr method = Method(&CoreModuleScriptingClasses::sceneManager_Internal_SceneLoaded);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddStruct(&handle);
        invocation.AddEnum(static_cast<int32_t>(mode));
        invocation.Invoke();
    }
    void SceneUnloaded(int32_t handle) const override
    {
        ScriptingMethodPtr method = Method(&CoreModuleScriptingClasses::sceneManager_Internal_SceneUnloaded);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddStruct(&handle);
        invocation.Invoke();
    }
    void ActiveSceneChanged(int32_t previousHandle, int32_t newHandle) const override
    {
        ScriptingMethodPtr method = Method(&CoreModuleScriptingClasses::sceneManager_Internal_ActiveSceneChanged);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddStruct(&previousHandle);
        invocation.AddStruct(&newHandle);
        invocation.Invoke();
    }

private:
    static ScriptingMethodPtr Method(ScriptingMethodPtr CoreModuleScriptingClasses::*slot)
    {
        CoreModuleScriptingClasses* classes = GetBuiltCoreModuleScriptingClasses();
        return classes != nullptr ? classes->*slot : nullptr;
    }
};
}

const SceneScriptCallbacks& GetSceneScriptCallOuts()
{
    static const ScriptingCallOutsFile::SceneCallOuts s_CallOuts;
    return s_CallOuts;
}
}
