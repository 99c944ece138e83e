// The player's own update functions and RegisterPlayerCallbacks, which stores them into their
// slots of the player loop. Each function does its system's work with whatever exists now:
// the managers it drives may be missing (tests, start-up) and then it does nothing. Systems
// whose owner is another module are not stored here.

#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/SendMessageQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/AsyncTextureLoad.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/EndOfFrameCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceEventSender.h"
#include "Runtime/Misc/GfxDeviceEvents.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Streaming/TextureStreamingManager.h"
#include "Runtime/Threading/BackgroundJobQueue.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/Argv.h"

namespace PlayerCallbacksFile
{
// The text-field-input flag as CheckTexFieldInput saw it this frame.
bool g_TextFieldInputAtCheck = false;

void RunDelayedCalls(int32_t modeMask)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(modeMask);
}

bool PresentsBeforeNextUpdate()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr && device->GetPresentTiming() == GfxDevice::kPresentBeforeNextUpdate;
}

bool PresentsAfterDraw()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr && device->GetPresentTiming() == GfxDevice::kPresentAfterDraw;
}

void ResetDeviceFrameStats()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->ResetFrameStats();
}

// ---- Initialization
void PlayerUpdateTime()
{
    // Cameras that keep previous-frame matrices belong to the render manager, which copies
    // them itself once it exists.
    if (TimeManager* time = GetTimeManager())
        time->Update();
}

// The current quality level's three upload values drive the device's upload step.
void AsyncUploadTimeSlicedUpdate()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    // Without a loaded level a new level's values hold.
    int32_t timeSliceMs = 0;
    const AsyncUploadSettings settings = GetQualityUploadSettings(&timeSliceMs);
    device->ProcessAsyncTextureUploads(timeSliceMs, &settings);
}

// ---- EarlyUpdate
void NoWork()
{
}

void ExecuteMainThreadJobs()
{
    if (BackgroundJobQueue* queue = GetBackgroundJobQueuePointer())
        queue->ExecuteMainThreadJobs();
}

void ProcessMouseInWindow()
{
    InputManager* input = GetInputManager();
    if (IsBatchmode() || input == nullptr)
        return;
    PlayerFrameModules& modules = GetPlayerFrameModules();
    int32_t width = 0;
    int32_t height = 0;
    modules.GetScreenSize(width, height);
    const float* mouse = input->GetMousePosition();
    modules.SetMouseOnScreen(mouse[0] >= 0.0f && mouse[1] >= 0.0f && mouse[0] < static_cast<float>(width) &&
        mouse[1] < static_cast<float>(height));
}

void ResetFrameStatsAfterPresent()
{
    if (PresentsBeforeNextUpdate())
        ResetDeviceFrameStats();
}

void UpdateTextureStreamingManager()
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManagerPtr())
        streaming->Update();
}

void UpdatePreloading()
{
    GetPlayerFrameModules().UpdatePreloading();
}

// The renderer scene's visibility bookkeeping joins here with the renderer scene.
void RendererNotifyInvisible()
{
}

void PlayerCleanupCachedData()
{
    // Temporary render textures nobody asked for in 15 frames go back to the device.
    GetRenderBufferManager().GarbageCollect(15);
    if (void (*hook)(int32_t) = GetPlayerLoopModuleHooks().cachedDataCleanup)
        hook(0);
}

void UpdateInputManager()
{
    InputManager* input = GetInputManager();
    if (IsWorldPlayingThisFrame() && input != nullptr)
        input->Update();
}

void ScriptRunDelayedStartupFrame()
{
    RunDelayedCalls(kCallAtStartupFrame);
}

void DeliverIosPlatformEvents()
{
    GetPlayerFrameModules().DeliverPlatformEvents();
}

// ---- FixedUpdate
void ScriptRunBehaviourFixedUpdate()
{
    FixedBehaviourManager* manager = GetFixedBehaviourManagerPtr();
    if (IsWorldPlayingThisFrame() && manager != nullptr)
        manager->Update();
}

void ScriptRunDelayedFixedFrameRate()
{
    if (IsWorldPlayingThisFrame())
        RunDelayedCalls(kCallInFixedStep);
}

// ---- PreUpdate
void CheckTexFieldInput()
{
    InputManager* input = GetInputManager();
    g_TextFieldInputAtCheck = input != nullptr && input->GetTextFieldInput();
}

void SendMouseEvents()
{
    constexpr int32_t kMouseEventsFromPlayerLoop = 1;
    if (IsWorldPlayingThisFrame() && GetPlayerFrameModules().UsesOnMouseEvents())
        GetPlayerScriptCalls().DoSendMouseEvents(kMouseEventsFromPlayerLoop);
}

// ---- Update and PreLateUpdate
void ScriptRunBehaviourUpdate()
{
    if (BehaviourManager* manager = GetBehaviourManagerPtr())
        manager->Update();
}

void ScriptRunDelayedDynamicFrameRate()
{
    RunDelayedCalls(kCallInFrame);
}

void ScriptRunDelayedTasks()
{
    GetPlayerScriptCalls().ExecuteTasks();
}

void ScriptRunBehaviourLateUpdate()
{
    if (LateBehaviourManager* manager = GetLateBehaviourManagerPtr())
        manager->Update();
}

// ---- PostLateUpdate
void PlayerSendFrameStarted()
{
    const PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
    if (hooks.frameStartedXR != nullptr)
        hooks.frameStartedXR();
    if (hooks.frameStartedInput != nullptr)
        hooks.frameStartedInput();
    if (hooks.beforeRender != nullptr)
        hooks.beforeRender();
}

void InvokeOnBeforeRender()
{
    GetPlayerScriptCalls().InvokeOnBeforeRender();
}

void PlayerUpdateCanvases()
{
    PlayerUpdateCanvasHooks();
}

void UpdateCustomRenderTextures()
{
    UpdateCustomRenderTextureManager();
}

void UpdateAllSkinnedMeshes()
{
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
}

// Renderer transforms and bounds join here with the render manager.
void UpdateAllRenderers()
{
}

void ProcessWebSendMessages()
{
    DeliverQueuedSendMessages();
}

void PlayerEmitCanvasGeometry()
{
    PlayerEmitCanvasGeometryHooks();
}

void FinishFrameRendering()
{
    if (ShouldRenderThisFrame() && !IsBatchmode())
        PlayerRenderFrame(false);
}

// The render side's batch-mode frame end joins here with the render manager; in batch mode
// this system ends the frame and nothing is drawn or presented.
void BatchModeUpdate()
{
}

void PlayerSendFrameComplete()
{
    if (!ShouldRenderThisFrame())
        return;
    RunDelayedCalls(kCallAtEndOfFrame);
    if (PlayerLoopUpdateFunction hook = GetPlayerLoopModuleHooks().frameCompleteXR)
        hook();
}

// Intermediate renderers join here with the renderer scene.
void ClearImmediateRenderers()
{
}

void PlayerSendFramePostPresent()
{
    if (!ShouldRenderThisFrame())
        return;
    if (void (*hook)(int32_t) = GetPlayerLoopModuleHooks().postPresentXR)
        hook(0);
}

// The screen manager's resolution update joins here with the screen manager.
void UpdateResolution()
{
}

void InputEndFrame()
{
    if (InputManager* input = GetInputManager())
        input->ClearFrameState();
}

void TriggerEndOfFrameCallbacks()
{
    RunEndOfFrameCallbacks();
}

void GUIClearEvents()
{
    if (InputEventQueue* events = GetInputEventQueue())
        events->Clear();
}

// Shaders whose passes failed on this device are pruned or switched to the error shader.
void ShaderHandleErrors()
{
    Shader::ProcessScheduled();
}

void ResetInputAxis()
{
    InputManager* input = GetInputManager();
    if (input != nullptr && input->GetTextFieldInput() && !g_TextFieldInputAtCheck)
        input->ResetInputAxes();
}

void MemoryFrameMaintenance()
{
    GetMemoryManager().FrameMaintenance(false);
}

void ProfilerEndFrame()
{
    if (PresentsAfterDraw())
        ResetDeviceFrameStats();
}

struct SlotFunction
{
    int32_t system;
    PlayerLoopUpdateFunction function;
};

constexpr SlotFunction kPlayerSlots[] = {
    {PlayerLoopSystemIndex("Initialization/PlayerUpdateTime"), &PlayerUpdateTime},
    {PlayerLoopSystemIndex("Initialization/AsyncUploadTimeSlicedUpdate"), &AsyncUploadTimeSlicedUpdate},
    {PlayerLoopSystemIndex("EarlyUpdate/GpuTimestamp"), &NoWork},
    {PlayerLoopSystemIndex("EarlyUpdate/ExecuteMainThreadJobs"), &ExecuteMainThreadJobs},
    {PlayerLoopSystemIndex("EarlyUpdate/ProcessMouseInWindow"), &ProcessMouseInWindow},
    {PlayerLoopSystemIndex("EarlyUpdate/ClearLines"), &NoWork},
    {PlayerLoopSystemIndex("EarlyUpdate/PresentBeforeUpdate"), &PresentBeforeUpdate},
    {PlayerLoopSystemIndex("EarlyUpdate/ResetFrameStatsAfterPresent"), &ResetFrameStatsAfterPresent},
    {PlayerLoopSystemIndex("EarlyUpdate/UpdateAsyncReadbackManager"), &UpdateAsyncReadbackManager},
    {PlayerLoopSystemIndex("EarlyUpdate/UpdateTextureStreamingManager"), &UpdateTextureStreamingManager},
    {PlayerLoopSystemIndex("EarlyUpdate/UpdatePreloading"), &UpdatePreloading},
    {PlayerLoopSystemIndex("EarlyUpdate/RendererNotifyInvisible"), &RendererNotifyInvisible},
    {PlayerLoopSystemIndex("EarlyUpdate/PlayerCleanupCachedData"), &PlayerCleanupCachedData},
    {PlayerLoopSystemIndex("EarlyUpdate/UpdateInputManager"), &UpdateInputManager},
    {PlayerLoopSystemIndex("EarlyUpdate/ScriptRunDelayedStartupFrame"), &ScriptRunDelayedStartupFrame},
    {PlayerLoopSystemIndex("EarlyUpdate/DeliverIosPlatformEvents"), &DeliverIosPlatformEvents},
    {PlayerLoopSystemIndex("FixedUpdate/ClearLines"), &NoWork},
    {PlayerLoopSystemIndex("FixedUpdate/ScriptRunBehaviourFixedUpdate"), &ScriptRunBehaviourFixedUpdate},
    {PlayerLoopSystemIndex("FixedUpdate/ScriptRunDelayedFixedFrameRate"), &ScriptRunDelayedFixedFrameRate},
    {PlayerLoopSystemIndex("PreUpdate/CheckTexFieldInput"), &CheckTexFieldInput},
    {PlayerLoopSystemIndex("PreUpdate/SendMouseEvents"), &SendMouseEvents},
    {PlayerLoopSystemIndex("Update/ScriptRunBehaviourUpdate"), &ScriptRunBehaviourUpdate},
    {PlayerLoopSystemIndex("Update/ScriptRunDelayedDynamicFrameRate"), &ScriptRunDelayedDynamicFrameRate},
    {PlayerLoopSystemIndex("Update/ScriptRunDelayedTasks"), &ScriptRunDelayedTasks},
    {PlayerLoopSystemIndex("PreLateUpdate/ScriptRunBehaviourLateUpdate"), &ScriptRunBehaviourLateUpdate},
    {PlayerLoopSystemIndex("PostLateUpdate/PlayerSendFrameStarted"), &PlayerSendFrameStarted},
    {PlayerLoopSystemIndex("PostLateUpdate/ScriptRunDelayedDynamicFrameRate"), &ScriptRunDelayedDynamicFrameRate},
    {PlayerLoopSystemIndex("PostLateUpdate/PlayerUpdateCanvases"), &PlayerUpdateCanvases},
    {PlayerLoopSystemIndex("PostLateUpdate/UpdateCustomRenderTextures"), &UpdateCustomRenderTextures},
    {PlayerLoopSystemIndex("PostLateUpdate/UpdateAllRenderers"), &UpdateAllRenderers},
    {PlayerLoopSystemIndex("PostLateUpdate/UpdateAllSkinnedMeshes"), &UpdateAllSkinnedMeshes},
    {PlayerLoopSystemIndex("PostLateUpdate/ProcessWebSendMessages"), &ProcessWebSendMessages},
    {PlayerLoopSystemIndex("PostLateUpdate/PlayerEmitCanvasGeometry"), &PlayerEmitCanvasGeometry},
    {PlayerLoopSystemIndex("PostLateUpdate/FinishFrameRendering"), &FinishFrameRendering},
    {PlayerLoopSystemIndex("PostLateUpdate/BatchModeUpdate"), &BatchModeUpdate},
    {PlayerLoopSystemIndex("PostLateUpdate/PlayerSendFrameComplete"), &PlayerSendFrameComplete},
    {PlayerLoopSystemIndex("PostLateUpdate/PresentAfterDraw"), &PresentAfterDraw},
    {PlayerLoopSystemIndex("PostLateUpdate/ClearImmediateRenderers"), &ClearImmediateRenderers},
    {PlayerLoopSystemIndex("PostLateUpdate/PlayerSendFramePostPresent"), &PlayerSendFramePostPresent},
    {PlayerLoopSystemIndex("PostLateUpdate/UpdateResolution"), &UpdateResolution},
    {PlayerLoopSystemIndex("PostLateUpdate/InputEndFrame"), &InputEndFrame},
    {PlayerLoopSystemIndex("PostLateUpdate/TriggerEndOfFrameCallbacks"), &TriggerEndOfFrameCallbacks},
    {PlayerLoopSystemIndex("PostLateUpdate/GUIClearEvents"), &GUIClearEvents},
    {PlayerLoopSystemIndex("PostLateUpdate/ShaderHandleErrors"), &ShaderHandleErrors},
    {PlayerLoopSystemIndex("PostLateUpdate/ResetInputAxis"), &ResetInputAxis},
    {PlayerLoopSystemIndex("PostLateUpdate/MemoryFrameMaintenance"), &MemoryFrameMaintenance},
    {PlayerLoopSystemIndex("PostLateUpdate/ProfilerEndFrame"), &ProfilerEndFrame},
};
static_assert(std::size(kPlayerSlots) == 47, "the player fills 47 slots");
}

void RegisterPlayerCallbacks()
{
    using namespace PlayerCallbacksFile;
    for (const SlotFunction& slot : kPlayerSlots)
        SetPlayerLoopUpdateFunction(slot.system, slot.function);
    // The rect transforms' folding: their class lies below the loop's table, so the player
    // fills its slot for it.
    SetPlayerLoopUpdateFunction(kPostLateUpdateUpdateRectTransform, &UI::RectTransform::ApplyAllPendingPositionChanges);
    GetPlayerLoopModuleHooks().beforeRender = &InvokeOnBeforeRender;
    // The device's plug-in events reach the native plug-ins' render callbacks.
    SetGfxPluginEventDispatcher(&SendPluginRenderEvent);
    // Devices report their creation and destruction to the native plug-ins.
    SetGfxDeviceEventSender(&SendGfxDeviceEvent);
}
