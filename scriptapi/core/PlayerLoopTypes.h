#pragma once
// The player-loop types of KelvoEngine.Experimental.PlayerLoop: seven phase types, each with
// its nested system types ("EarlyUpdate/ClearLines"). They are declared here so the class caches
// and the script-type proxies find them by name; the player loop itself gives them their use.

#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine::Experimental::PlayerLoop
{
struct EarlyUpdate
{
    KELVO_STRUCT(EarlyUpdate)
    struct AnalyticsCoreStatsUpdate
    {
        KELVO_STRUCT(AnalyticsCoreStatsUpdate)
    };
    struct ClearIntermediateRenderers
    {
        KELVO_STRUCT(ClearIntermediateRenderers)
    };
    struct ClearLines
    {
        KELVO_STRUCT(ClearLines)
    };
    struct DeliverIosPlatformEvents
    {
        KELVO_STRUCT(DeliverIosPlatformEvents)
    };
    struct DirectorSampleTime
    {
        KELVO_STRUCT(DirectorSampleTime)
    };
    struct DispatchEventQueueEvents
    {
        KELVO_STRUCT(DispatchEventQueueEvents)
    };
    struct ExecuteMainThreadJobs
    {
        KELVO_STRUCT(ExecuteMainThreadJobs)
    };
    struct GpuTimestamp
    {
        KELVO_STRUCT(GpuTimestamp)
    };
    struct PerformanceAnalyticsUpdate
    {
        KELVO_STRUCT(PerformanceAnalyticsUpdate)
    };
    struct PhysicsResetInterpolatedTransformPosition
    {
        KELVO_STRUCT(PhysicsResetInterpolatedTransformPosition)
    };
    struct PlayerCleanupCachedData
    {
        KELVO_STRUCT(PlayerCleanupCachedData)
    };
    struct PollHtcsPlayerConnection
    {
        KELVO_STRUCT(PollHtcsPlayerConnection)
    };
    struct PollPlayerConnection
    {
        KELVO_STRUCT(PollPlayerConnection)
    };
    struct PresentBeforeUpdate
    {
        KELVO_STRUCT(PresentBeforeUpdate)
    };
    struct ProcessMouseInWindow
    {
        KELVO_STRUCT(ProcessMouseInWindow)
    };
    struct ProcessRemoteInput
    {
        KELVO_STRUCT(ProcessRemoteInput)
    };
    struct ProfilerStartFrame
    {
        KELVO_STRUCT(ProfilerStartFrame)
    };
    struct RendererNotifyInvisible
    {
        KELVO_STRUCT(RendererNotifyInvisible)
    };
    struct ResetFrameStatsAfterPresent
    {
        KELVO_STRUCT(ResetFrameStatsAfterPresent)
    };
    struct ScriptRunDelayedStartupFrame
    {
        KELVO_STRUCT(ScriptRunDelayedStartupFrame)
    };
    struct SpriteAtlasManagerUpdate
    {
        KELVO_STRUCT(SpriteAtlasManagerUpdate)
    };
    struct TangoUpdate
    {
        KELVO_STRUCT(TangoUpdate)
    };
    struct KelvoWebRequestUpdate
    {
        KELVO_STRUCT(KelvoWebRequestUpdate)
    };
    struct UpdateAllKelvoWebStreams
    {
        KELVO_STRUCT(UpdateAllKelvoWebStreams)
    };
    struct UpdateAsyncReadbackManager
    {
        KELVO_STRUCT(UpdateAsyncReadbackManager)
    };
    struct UpdateCanvasRectTransform
    {
        KELVO_STRUCT(UpdateCanvasRectTransform)
    };
    struct UpdateInputManager
    {
        KELVO_STRUCT(UpdateInputManager)
    };
    struct UpdateKinect
    {
        KELVO_STRUCT(UpdateKinect)
    };
    struct UpdateMainGameViewRect
    {
        KELVO_STRUCT(UpdateMainGameViewRect)
    };
    struct UpdatePreloading
    {
        KELVO_STRUCT(UpdatePreloading)
    };
    struct UpdateStreamingManager
    {
        KELVO_STRUCT(UpdateStreamingManager)
    };
    struct UpdateTextureStreamingManager
    {
        KELVO_STRUCT(UpdateTextureStreamingManager)
    };
    struct XRUpdate
    {
        KELVO_STRUCT(XRUpdate)
    };
};
struct FixedUpdate
{
    KELVO_STRUCT(FixedUpdate)
    struct AudioFixedUpdate
    {
        KELVO_STRUCT(AudioFixedUpdate)
    };
    struct ClearLines
    {
        KELVO_STRUCT(ClearLines)
    };
    struct DirectorFixedSampleTime
    {
        KELVO_STRUCT(DirectorFixedSampleTime)
    };
    struct DirectorFixedUpdate
    {
        KELVO_STRUCT(DirectorFixedUpdate)
    };
    struct DirectorFixedUpdatePostPhysics
    {
        KELVO_STRUCT(DirectorFixedUpdatePostPhysics)
    };
    struct LegacyFixedAnimationUpdate
    {
        KELVO_STRUCT(LegacyFixedAnimationUpdate)
    };
    struct NewInputFixedUpdate
    {
        KELVO_STRUCT(NewInputFixedUpdate)
    };
    struct Physics2DFixedUpdate
    {
        KELVO_STRUCT(Physics2DFixedUpdate)
    };
    struct PhysicsFixedUpdate
    {
        KELVO_STRUCT(PhysicsFixedUpdate)
    };
    struct ScriptRunBehaviourFixedUpdate
    {
        KELVO_STRUCT(ScriptRunBehaviourFixedUpdate)
    };
    struct ScriptRunDelayedFixedFrameRate
    {
        KELVO_STRUCT(ScriptRunDelayedFixedFrameRate)
    };
    struct XRFixedUpdate
    {
        KELVO_STRUCT(XRFixedUpdate)
    };
};
struct Initialization
{
    KELVO_STRUCT(Initialization)
    struct AsyncUploadTimeSlicedUpdate
    {
        KELVO_STRUCT(AsyncUploadTimeSlicedUpdate)
    };
    struct PlayerUpdateTime
    {
        KELVO_STRUCT(PlayerUpdateTime)
    };
    struct SynchronizeInputs
    {
        KELVO_STRUCT(SynchronizeInputs)
    };
    struct SynchronizeState
    {
        KELVO_STRUCT(SynchronizeState)
    };
    struct XREarlyUpdate
    {
        KELVO_STRUCT(XREarlyUpdate)
    };
};
struct PostLateUpdate
{
    KELVO_STRUCT(PostLateUpdate)
    struct BatchModeUpdate
    {
        KELVO_STRUCT(BatchModeUpdate)
    };
    struct ClearImmediateRenderers
    {
        KELVO_STRUCT(ClearImmediateRenderers)
    };
    struct DirectorLateUpdate
    {
        KELVO_STRUCT(DirectorLateUpdate)
    };
    struct DirectorRenderImage
    {
        KELVO_STRUCT(DirectorRenderImage)
    };
    struct EndGraphicsJobsAfterScriptLateUpdate
    {
        KELVO_STRUCT(EndGraphicsJobsAfterScriptLateUpdate)
    };
    struct EnlightenRuntimeUpdate
    {
        KELVO_STRUCT(EnlightenRuntimeUpdate)
    };
    struct ExecuteGameCenterCallbacks
    {
        KELVO_STRUCT(ExecuteGameCenterCallbacks)
    };
    struct FinishFrameRendering
    {
        KELVO_STRUCT(FinishFrameRendering)
    };
    struct GUIClearEvents
    {
        KELVO_STRUCT(GUIClearEvents)
    };
    struct InputEndFrame
    {
        KELVO_STRUCT(InputEndFrame)
    };
    struct MemoryFrameMaintenance
    {
        KELVO_STRUCT(MemoryFrameMaintenance)
    };
    struct ParticleSystemEndUpdateAll
    {
        KELVO_STRUCT(ParticleSystemEndUpdateAll)
    };
    struct PhysicsSkinnedClothBeginUpdate
    {
        KELVO_STRUCT(PhysicsSkinnedClothBeginUpdate)
    };
    struct PhysicsSkinnedClothFinishUpdate
    {
        KELVO_STRUCT(PhysicsSkinnedClothFinishUpdate)
    };
    struct PlayerEmitCanvasGeometry
    {
        KELVO_STRUCT(PlayerEmitCanvasGeometry)
    };
    struct PlayerSendFrameComplete
    {
        KELVO_STRUCT(PlayerSendFrameComplete)
    };
    struct PlayerSendFramePostPresent
    {
        KELVO_STRUCT(PlayerSendFramePostPresent)
    };
    struct PlayerSendFrameStarted
    {
        KELVO_STRUCT(PlayerSendFrameStarted)
    };
    struct PlayerUpdateCanvases
    {
        KELVO_STRUCT(PlayerUpdateCanvases)
    };
    struct PresentAfterDraw
    {
        KELVO_STRUCT(PresentAfterDraw)
    };
    struct ProcessWebSendMessages
    {
        KELVO_STRUCT(ProcessWebSendMessages)
    };
    struct ProfilerEndFrame
    {
        KELVO_STRUCT(ProfilerEndFrame)
    };
    struct ProfilerSynchronizeStats
    {
        KELVO_STRUCT(ProfilerSynchronizeStats)
    };
    struct ResetInputAxis
    {
        KELVO_STRUCT(ResetInputAxis)
    };
    struct ScriptRunDelayedDynamicFrameRate
    {
        KELVO_STRUCT(ScriptRunDelayedDynamicFrameRate)
    };
    struct ShaderHandleErrors
    {
        KELVO_STRUCT(ShaderHandleErrors)
    };
    struct SortingGroupsUpdate
    {
        KELVO_STRUCT(SortingGroupsUpdate)
    };
    struct ThreadedLoadingDebug
    {
        KELVO_STRUCT(ThreadedLoadingDebug)
    };
    struct TriggerEndOfFrameCallbacks
    {
        KELVO_STRUCT(TriggerEndOfFrameCallbacks)
    };
    struct UpdateAllRenderers
    {
        KELVO_STRUCT(UpdateAllRenderers)
    };
    struct UpdateAllSkinnedMeshes
    {
        KELVO_STRUCT(UpdateAllSkinnedMeshes)
    };
    struct UpdateAudio
    {
        KELVO_STRUCT(UpdateAudio)
    };
    struct UpdateCanvasRectTransform
    {
        KELVO_STRUCT(UpdateCanvasRectTransform)
    };
    struct UpdateCaptureScreenshot
    {
        KELVO_STRUCT(UpdateCaptureScreenshot)
    };
    struct UpdateCustomRenderTextures
    {
        KELVO_STRUCT(UpdateCustomRenderTextures)
    };
    struct UpdateRectTransform
    {
        KELVO_STRUCT(UpdateRectTransform)
    };
    struct UpdateResolution
    {
        KELVO_STRUCT(UpdateResolution)
    };
    struct UpdateSubstance
    {
        KELVO_STRUCT(UpdateSubstance)
    };
    struct UpdateVideo
    {
        KELVO_STRUCT(UpdateVideo)
    };
    struct UpdateVideoTextures
    {
        KELVO_STRUCT(UpdateVideoTextures)
    };
    struct VFXUpdate
    {
        KELVO_STRUCT(VFXUpdate)
    };
    struct XRPostPresent
    {
        KELVO_STRUCT(XRPostPresent)
    };
};
struct PreLateUpdate
{
    KELVO_STRUCT(PreLateUpdate)
    struct AIUpdatePostScript
    {
        KELVO_STRUCT(AIUpdatePostScript)
    };
    struct ConstraintManagerUpdate
    {
        KELVO_STRUCT(ConstraintManagerUpdate)
    };
    struct DirectorDeferredEvaluate
    {
        KELVO_STRUCT(DirectorDeferredEvaluate)
    };
    struct DirectorUpdateAnimationBegin
    {
        KELVO_STRUCT(DirectorUpdateAnimationBegin)
    };
    struct DirectorUpdateAnimationEnd
    {
        KELVO_STRUCT(DirectorUpdateAnimationEnd)
    };
    struct EndGraphicsJobsAfterScriptUpdate
    {
        KELVO_STRUCT(EndGraphicsJobsAfterScriptUpdate)
    };
    struct LegacyAnimationUpdate
    {
        KELVO_STRUCT(LegacyAnimationUpdate)
    };
    struct ParticleSystemBeginUpdateAll
    {
        KELVO_STRUCT(ParticleSystemBeginUpdateAll)
    };
    struct ScriptRunBehaviourLateUpdate
    {
        KELVO_STRUCT(ScriptRunBehaviourLateUpdate)
    };
    struct KNetUpdate
    {
        KELVO_STRUCT(KNetUpdate)
    };
    struct UpdateMasterServerInterface
    {
        KELVO_STRUCT(UpdateMasterServerInterface)
    };
    struct UpdateNetworkManager
    {
        KELVO_STRUCT(UpdateNetworkManager)
    };
};
struct PreUpdate
{
    KELVO_STRUCT(PreUpdate)
    struct AIUpdate
    {
        KELVO_STRUCT(AIUpdate)
    };
    struct CheckTexFieldInput
    {
        KELVO_STRUCT(CheckTexFieldInput)
    };
    struct IMGUISendQueuedEvents
    {
        KELVO_STRUCT(IMGUISendQueuedEvents)
    };
    struct NewInputUpdate
    {
        KELVO_STRUCT(NewInputUpdate)
    };
    struct Physics2DUpdate
    {
        KELVO_STRUCT(Physics2DUpdate)
    };
    struct PhysicsUpdate
    {
        KELVO_STRUCT(PhysicsUpdate)
    };
    struct SendMouseEvents
    {
        KELVO_STRUCT(SendMouseEvents)
    };
    struct UpdateVideo
    {
        KELVO_STRUCT(UpdateVideo)
    };
    struct WindUpdate
    {
        KELVO_STRUCT(WindUpdate)
    };
};
struct Update
{
    KELVO_STRUCT(Update)
    struct DirectorUpdate
    {
        KELVO_STRUCT(DirectorUpdate)
    };
    struct ScriptRunBehaviourUpdate
    {
        KELVO_STRUCT(ScriptRunBehaviourUpdate)
    };
    struct ScriptRunDelayedDynamicFrameRate
    {
        KELVO_STRUCT(ScriptRunDelayedDynamicFrameRate)
    };
    struct ScriptRunDelayedTasks
    {
        KELVO_STRUCT(ScriptRunDelayedTasks)
    };
};
}
