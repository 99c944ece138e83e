#pragma once
// The default player loop's order, held once. Every system of the loop is one entry of
// kPlayerLoopSystems, in execution order, named "<phase>/<system>" as its script type is
// named (the script type of entry 67, the networking update, differs from the native
// system's own name). Everything else is derived from this table: a system's index
// (PlayerLoopSystemIndex, also the index of its update slot and of its script type), the
// phases with their first system and system count, and the FixedUpdate phase that repeats
// once per due fixed step.

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

inline constexpr const char* kPlayerLoopSystems[] = {
    // Initialization (0-4)
    "Initialization/PlayerUpdateTime", "Initialization/AsyncUploadTimeSlicedUpdate", "Initialization/SynchronizeInputs",
    "Initialization/SynchronizeState", "Initialization/XREarlyUpdate",
    // EarlyUpdate (5-36)
    "EarlyUpdate/PollPlayerConnection", "EarlyUpdate/ProfilerStartFrame", "EarlyUpdate/GpuTimestamp",
    "EarlyUpdate/AnalyticsCoreStatsUpdate", "EarlyUpdate/KelvoWebRequestUpdate", "EarlyUpdate/ExecuteMainThreadJobs",
    "EarlyUpdate/ProcessMouseInWindow", "EarlyUpdate/ClearIntermediateRenderers", "EarlyUpdate/ClearLines",
    "EarlyUpdate/PresentBeforeUpdate", "EarlyUpdate/ResetFrameStatsAfterPresent",
    "EarlyUpdate/UpdateAllKelvoWebStreams", "EarlyUpdate/UpdateAsyncReadbackManager",
    "EarlyUpdate/UpdateStreamingManager", "EarlyUpdate/UpdateTextureStreamingManager", "EarlyUpdate/UpdatePreloading",
    "EarlyUpdate/RendererNotifyInvisible", "EarlyUpdate/PlayerCleanupCachedData", "EarlyUpdate/UpdateMainGameViewRect",
    "EarlyUpdate/UpdateCanvasRectTransform", "EarlyUpdate/XRUpdate", "EarlyUpdate/UpdateInputManager",
    "EarlyUpdate/ProcessRemoteInput", "EarlyUpdate/ScriptRunDelayedStartupFrame", "EarlyUpdate/UpdateKinect",
    "EarlyUpdate/DeliverIosPlatformEvents", "EarlyUpdate/TangoUpdate", "EarlyUpdate/DispatchEventQueueEvents",
    "EarlyUpdate/DirectorSampleTime", "EarlyUpdate/PhysicsResetInterpolatedTransformPosition",
    "EarlyUpdate/SpriteAtlasManagerUpdate", "EarlyUpdate/PerformanceAnalyticsUpdate",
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
    "PostLateUpdate/BatchModeUpdate", "PostLateUpdate/PlayerSendFrameComplete",
    "PostLateUpdate/UpdateCaptureScreenshot", "PostLateUpdate/PresentAfterDraw",
    "PostLateUpdate/ClearImmediateRenderers", "PostLateUpdate/PlayerSendFramePostPresent",
    "PostLateUpdate/UpdateResolution", "PostLateUpdate/InputEndFrame", "PostLateUpdate/TriggerEndOfFrameCallbacks",
    "PostLateUpdate/GUIClearEvents", "PostLateUpdate/ShaderHandleErrors", "PostLateUpdate/ResetInputAxis",
    "PostLateUpdate/ThreadedLoadingDebug", "PostLateUpdate/ProfilerSynchronizeStats",
    "PostLateUpdate/MemoryFrameMaintenance", "PostLateUpdate/ExecuteGameCenterCallbacks",
    "PostLateUpdate/ProfilerEndFrame",
};

constexpr int32_t kPlayerLoopSystemCount = static_cast<int32_t>(std::size(kPlayerLoopSystems));

// The index of a system named "<phase>/<system>"; a name the table lacks does not compile.
consteval int32_t PlayerLoopSystemIndex(std::string_view name)
{
    for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
    {
        if (name == kPlayerLoopSystems[k])
            return k;
    }
    throw "not a system of the player loop";
}

struct PlayerLoopPhase
{
    std::string_view name;
    int32_t firstSystem;
    int32_t systemCount;
    bool repeatsPerFixedStep; // runs once per due fixed step instead of once per frame
};

namespace PlayerLoopSystemsDetail
{
constexpr std::string_view kPhaseNames[] = {
    "Initialization", "EarlyUpdate", "FixedUpdate", "PreUpdate", "Update", "PreLateUpdate", "PostLateUpdate"};

constexpr std::string_view PhaseOf(std::string_view system)
{
    return system.substr(0, system.find('/'));
}

// Each phase's systems are the run of entries that carry its name; the runs must follow
// one another in phase order and cover the whole table.
consteval std::array<PlayerLoopPhase, std::size(kPhaseNames)> MakePhases()
{
    std::array<PlayerLoopPhase, std::size(kPhaseNames)> phases{};
    int32_t k = 0;
    for (size_t p = 0; p < phases.size(); ++p)
    {
        phases[p] = {kPhaseNames[p], k, 0, kPhaseNames[p] == "FixedUpdate"};
        while (k < kPlayerLoopSystemCount && PhaseOf(kPlayerLoopSystems[k]) == kPhaseNames[p])
        {
            ++phases[p].systemCount;
            ++k;
        }
        if (phases[p].systemCount == 0)
            throw "a phase without systems, or phases out of order";
    }
    if (k != kPlayerLoopSystemCount)
        throw "a system outside the phases";
    return phases;
}
}

// The phases in execution order.
inline constexpr std::array<PlayerLoopPhase, std::size(PlayerLoopSystemsDetail::kPhaseNames)> kPlayerLoopPhases =
    PlayerLoopSystemsDetail::MakePhases();
