#include "Runtime/Misc/PlayerLoopSystemTypes.h"

#include "Runtime/Scripting/ScriptingRuntime.h"

namespace PlayerLoopSystemTypesFile
{
const char* const kNamespace = "KelvoEngine.Experimental.PlayerLoop";

const char* const kTypeNames[kPlayerLoopSystemTypeCount] = {
    // Initialization (0-4)
    "Initialization/PlayerUpdateTime", "Initialization/AsyncUploadTimeSlicedUpdate", "Initialization/SynchronizeInputs",
    "Initialization/SynchronizeState", "Initialization/XREarlyUpdate",
    // EarlyUpdate (5-36)
    "EarlyUpdate/PollPlayerConnection", "EarlyUpdate/ProfilerStartFrame", "EarlyUpdate/GpuTimestamp",
    "EarlyUpdate/AnalyticsCoreStatsUpdate", "EarlyUpdate/KelvoWebRequestUpdate", "EarlyUpdate/ExecuteMainThreadJobs",
    "EarlyUpdate/ProcessMouseInWindow", "EarlyUpdate/ClearIntermediateRenderers", "EarlyUpdate/ClearLines",
    "EarlyUpdate/PresentBeforeUpdate", "EarlyUpdate/ResetFrameStatsAfterPresent", "EarlyUpdate/UpdateAllKelvoWebStreams",
    "EarlyUpdate/UpdateAsyncReadbackManager", "EarlyUpdate/UpdateStreamingManager",
    "EarlyUpdate/UpdateTextureStreamingManager", "EarlyUpdate/UpdatePreloading", "EarlyUpdate/RendererNotifyInvisible",
    "EarlyUpdate/PlayerCleanupCachedData", "EarlyUpdate/UpdateMainGameViewRect", "EarlyUpdate/UpdateCanvasRectTransform",
    "EarlyUpdate/XRUpdate", "EarlyUpdate/UpdateInputManager", "EarlyUpdate/ProcessRemoteInput",
    "EarlyUpdate/ScriptRunDelayedStartupFrame", "EarlyUpdate/UpdateKinect", "EarlyUpdate/DeliverIosPlatformEvents",
    "EarlyUpdate/TangoUpdate", "EarlyUpdate/DispatchEventQueueEvents", "EarlyUpdate/DirectorSampleTime",
    "EarlyUpdate/PhysicsResetInterpolatedTransformPosition", "EarlyUpdate/SpriteAtlasManagerUpdate",
    "EarlyUpdate/PerformanceAnalyticsUpdate",
    // FixedUpdate (37-48)
    "FixedUpdate/ClearLines", "FixedUpdate/NewInputFixedUpdate", "FixedUpdate/DirectorFixedSampleTime",
    "FixedUpdate/AudioFixedUpdate", "FixedUpdate/ScriptRunBehaviourFixedUpdate", "FixedUpdate/DirectorFixedUpdate",
    "FixedUpdate/LegacyFixedAnimationUpdate", "FixedUpdate/XRFixedUpdate", "FixedUpdate/PhysicsFixedUpdate",
    "FixedUpdate/Physics2DFixedUpdate", "FixedUpdate/DirectorFixedUpdatePostPhysics",
    "FixedUpdate/ScriptRunDelayedFixedFrameRate",
    // PreUpdate (49-57)
    "PreUpdate/PhysicsUpdate", "PreUpdate/Physics2DUpdate", "PreUpdate/CheckTexFieldInput",
    "PreUpdate/IMGUISendQueuedEvents", "PreUpdate/NewInputUpdate", "PreUpdate/SendMouseEvents", "PreUpdate/AIUpdate",
    "PreUpdate/WindUpdate", "PreUpdate/UpdateVideo",
    // Update (58-61)
    "Update/ScriptRunBehaviourUpdate", "Update/ScriptRunDelayedDynamicFrameRate", "Update/ScriptRunDelayedTasks",
    "Update/DirectorUpdate",
    // PreLateUpdate (62-71)
    "PreLateUpdate/AIUpdatePostScript", "PreLateUpdate/DirectorUpdateAnimationBegin",
    "PreLateUpdate/LegacyAnimationUpdate", "PreLateUpdate/DirectorUpdateAnimationEnd",
    "PreLateUpdate/DirectorDeferredEvaluate", "PreLateUpdate/KNetUpdate",
    "PreLateUpdate/EndGraphicsJobsAfterScriptUpdate", "PreLateUpdate/ParticleSystemBeginUpdateAll",
    "PreLateUpdate/ScriptRunBehaviourLateUpdate", "PreLateUpdate/ConstraintManagerUpdate",
    // PostLateUpdate (72-111)
    "PostLateUpdate/PlayerSendFrameStarted", "PostLateUpdate/DirectorLateUpdate",
    "PostLateUpdate/ScriptRunDelayedDynamicFrameRate", "PostLateUpdate/PhysicsSkinnedClothBeginUpdate",
    "PostLateUpdate/UpdateRectTransform", "PostLateUpdate/UpdateCanvasRectTransform",
    "PostLateUpdate/PlayerUpdateCanvases", "PostLateUpdate/UpdateAudio", "PostLateUpdate/VFXUpdate",
    "PostLateUpdate/ParticleSystemEndUpdateAll", "PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate",
    "PostLateUpdate/UpdateCustomRenderTextures", "PostLateUpdate/UpdateAllRenderers",
    "PostLateUpdate/EnlightenRuntimeUpdate", "PostLateUpdate/UpdateAllSkinnedMeshes",
    "PostLateUpdate/ProcessWebSendMessages", "PostLateUpdate/SortingGroupsUpdate", "PostLateUpdate/UpdateVideoTextures",
    "PostLateUpdate/UpdateVideo", "PostLateUpdate/DirectorRenderImage", "PostLateUpdate/PlayerEmitCanvasGeometry",
    "PostLateUpdate/PhysicsSkinnedClothFinishUpdate", "PostLateUpdate/FinishFrameRendering",
    "PostLateUpdate/BatchModeUpdate", "PostLateUpdate/PlayerSendFrameComplete", "PostLateUpdate/UpdateCaptureScreenshot",
    "PostLateUpdate/PresentAfterDraw", "PostLateUpdate/ClearImmediateRenderers",
    "PostLateUpdate/PlayerSendFramePostPresent", "PostLateUpdate/UpdateResolution", "PostLateUpdate/InputEndFrame",
    "PostLateUpdate/TriggerEndOfFrameCallbacks", "PostLateUpdate/GUIClearEvents", "PostLateUpdate/ShaderHandleErrors",
    "PostLateUpdate/ResetInputAxis", "PostLateUpdate/ThreadedLoadingDebug", "PostLateUpdate/ProfilerSynchronizeStats",
    "PostLateUpdate/MemoryFrameMaintenance", "PostLateUpdate/ExecuteGameCenterCallbacks",
    "PostLateUpdate/ProfilerEndFrame",
};

ScriptingClassPtr ResolveInCoreModule(const char* classNamespace, const char* name)
{
    // Before the runtime runs there is no assembly to look in.
    if (!ScriptingRuntime::IsRuntimeStarted())
        return nullptr;
    ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly(ScriptingRuntime::GetRootDomain(), "KelvoEngine.CoreModule.dll");
    if (assembly == nullptr)
        return nullptr;
    return ScriptingRuntime::ClassFromName(ScriptingRuntime::GetAssemblyImage(assembly), classNamespace, name);
}

constinit PlayerLoopSystemTypeResolver g_Resolver = nullptr;
}

const char* GetPlayerLoopSystemTypeName(int32_t index)
{
    if (index < 0 || index >= kPlayerLoopSystemTypeCount)
        return nullptr;
    return PlayerLoopSystemTypesFile::kTypeNames[index];
}

PlayerLoopSystemTypeResolver SetPlayerLoopSystemTypeResolver(PlayerLoopSystemTypeResolver resolver)
{
    PlayerLoopSystemTypeResolver previous = PlayerLoopSystemTypesFile::g_Resolver;
    PlayerLoopSystemTypesFile::g_Resolver = resolver;
    return previous;
}

void FillPlayerLoopSystemTypes(ScriptingClassPtr* table)
{
    using namespace PlayerLoopSystemTypesFile;
    if (table == nullptr)
        return;
    PlayerLoopSystemTypeResolver resolve = g_Resolver != nullptr ? g_Resolver : &ResolveInCoreModule;
    for (int32_t k = 0; k < kPlayerLoopSystemTypeCount; ++k)
        table[k] = resolve(kNamespace, kTypeNames[k]);
}
