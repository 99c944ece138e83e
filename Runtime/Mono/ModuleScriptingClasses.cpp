#include "Runtime/Mono/ModuleScriptingClasses.h"

#include "Runtime/Mono/ScriptingClassCache.h"

namespace ModuleScriptingClassesFile
{
constexpr uint8_t R = kScriptingCacheRequiredClass;
constexpr uint8_t O = kScriptingCacheOptionalClass;
constexpr uint8_t M = kScriptingCacheRequiredMethod;
constexpr uint8_t P = kScriptingCacheOptionalMethod;

void* g_TerrainModule = nullptr;
const ScriptingClassCacheEntry kTerrainModuleEntries[] = {
    {O, "KelvoEngine", "DetailPrototype", nullptr},
    {M, "KelvoEngine.Experimental.TerrainAPI", "TerrainUtility", "AutoConnect"},
    {O, "KelvoEngine", "PatchExtents", nullptr},
    {O, "KelvoEngine", "SplatPrototype", nullptr},
    {O, "KelvoEngine", "Terrain", nullptr},
    {P, "KelvoEngine", "Terrain", "CreateTerrainGameObject"},
    {O, "KelvoEngine", "TerrainData", nullptr},
    {M, "KelvoEngine", "TerrainData", "GetAlphamapResolutionInternal"},
    {O, "KelvoEngine", "TerrainLayer", nullptr},
    {O, "KelvoEngine", "TreeInstance", nullptr},
    {O, "KelvoEngine", "TreePrototype", nullptr},
};

void* g_AudioModule = nullptr;
const ScriptingClassCacheEntry kAudioModuleEntries[] = {
    {R, "KelvoEngine.Audio", "AudioClipPlayable", nullptr},
    {R, "KelvoEngine.Audio", "AudioMixerPlayable", nullptr},
    {R, "KelvoEngine.Audio", "AudioPlayableOutput", nullptr},
    {M, "KelvoEngine", "AudioClip", "InvokePCMReaderCallback_Internal"},
    {M, "KelvoEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal"},
    {M, "KelvoEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged"},
    {M, "KelvoEngine", "AudioSettings", "InvokeOnAudioManagerUpdate"},
    {M, "KelvoEngine", "AudioSettings", "InvokeOnAudioSourcePlay"},
    {M, "KelvoEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesAvailable"},
    {M, "KelvoEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesOverflow"},
    {O, "KelvoEngine", "WebCamDevice", nullptr},
};

void* g_DirectorModule = nullptr;
const ScriptingClassCacheEntry kDirectorModuleEntries[] = {
    {R, "KelvoEngine.Playables", "PlayableDirector", nullptr},
    {M, "KelvoEngine.Playables", "PlayableDirector", "SendOnPlayableDirectorPause"},
    {M, "KelvoEngine.Playables", "PlayableDirector", "SendOnPlayableDirectorPlay"},
    {M, "KelvoEngine.Playables", "PlayableDirector", "SendOnPlayableDirectorStop"},
};

void* g_TilemapModule = nullptr;
const ScriptingClassCacheEntry kTilemapModuleEntries[] = {
    {R, "KelvoEngine.Tilemaps", "ITilemap", nullptr},
    {M, "KelvoEngine.Tilemaps", "ITilemap", "CreateInstance"},
    {R, "KelvoEngine.Tilemaps", "Tile", nullptr},
    {R, "KelvoEngine.Tilemaps", "TileAnimationData", nullptr},
    {R, "KelvoEngine.Tilemaps", "TileBase", nullptr},
    {M, "KelvoEngine.Tilemaps", "TileBase", "GetTileAnimationData"},
    {M, "KelvoEngine.Tilemaps", "TileBase", "StartUp"},
    {M, "KelvoEngine.Tilemaps", "TileBase", "GetTileData"},
    {M, "KelvoEngine.Tilemaps", "TileBase", "RefreshTile"},
    {R, "KelvoEngine.Tilemaps", "TileData", nullptr},
};

void* g_UIModule = nullptr;
const ScriptingClassCacheEntry kUIModuleEntries[] = {
    {M, "KelvoEngine", "Canvas", "SendWillRenderCanvases"},
};

void* g_VRModule = nullptr;
const ScriptingClassCacheEntry kVRModuleEntries[] = {
    {M, "KelvoEngine.XR", "XRDevice", "InvokeDeviceLoaded"},
};

void* g_IMGUIModule = nullptr;
const ScriptingClassCacheEntry kIMGUIModuleEntries[] = {
    {M, "KelvoEngine", "Event", "Internal_MakeMasterEventCurrent"},
    {M, "KelvoEngine", "GUI", "CallWindowDelegate"},
    {O, "KelvoEngine", "GUIContent", nullptr},
    {R, "KelvoEngine", "GUISkin", nullptr},
    {R, "KelvoEngine", "GUIStyle", nullptr},
    {M, "KelvoEngine", "GUITargetAttribute", "GetGUITargetAttrValue"},
    {M, "KelvoEngine", "GUIUtility", "EndContainerGUIFromException"},
    {M, "KelvoEngine", "GUIUtility", "EndGUIFromException"},
    {M, "KelvoEngine", "GUIUtility", "ProcessEvent"},
    {M, "KelvoEngine", "GUIUtility", "BeginGUI"},
    {M, "KelvoEngine", "GUIUtility", "EndGUI"},
    {M, "KelvoEngine", "GUIUtility", "MarkGUIChanged"},
    {M, "KelvoEngine", "GUIUtility", "RemoveCapture"},
    {M, "KelvoEngine", "GUIUtility", "TakeCapture"},
};

void* g_PhysicsModule = nullptr;
const ScriptingClassCacheEntry kPhysicsModuleEntries[] = {
    {R, "KelvoEngine", "BoxCollider", nullptr},
    {R, "KelvoEngine", "CapsuleCollider", nullptr},
    {R, "KelvoEngine", "Collider", nullptr},
    {R, "KelvoEngine", "Collision", nullptr},
    {O, "KelvoEngine", "ContactPoint", nullptr},
    {R, "KelvoEngine", "ControllerColliderHit", nullptr},
    {R, "KelvoEngine", "MeshCollider", nullptr},
    {O, "KelvoEngine", "RaycastHit", nullptr},
    {R, "KelvoEngine", "SphereCollider", nullptr},
};

void* g_TextRenderingModule = nullptr;
const ScriptingClassCacheEntry kTextRenderingModuleEntries[] = {
    {O, "KelvoEngine", "CharacterInfo", nullptr},
    {M, "KelvoEngine", "Font", "InvokeTextureRebuilt_Internal"},
    {O, "KelvoEngine", "TextGenerator", nullptr},
    {O, "KelvoEngine", "UICharInfo", nullptr},
    {O, "KelvoEngine", "UILineInfo", nullptr},
    {O, "KelvoEngine", "UIVertex", nullptr},
};

void* g_KelvoWebRequestModule = nullptr;
const ScriptingClassCacheEntry kKelvoWebRequestModuleEntries[] = {
    {M, "KelvoEngine.Networking", "CertificateHandler", "ValidateCertificateNative"},
    {P, "KelvoEngine.Networking", "DownloadHandler", "ReceiveData"},
    {P, "KelvoEngine.Networking", "DownloadHandler", "GetProgress"},
    {P, "KelvoEngine.Networking", "DownloadHandler", "CompleteContent"},
    {P, "KelvoEngine.Networking", "DownloadHandler", "ReceiveContentLength"},
    {O, "KelvoEngine.Networking", "KelvoWebRequestAsyncOperation", nullptr},
    {M, "KelvoEngineInternal", "WebRequestUtils", "RedirectTo"},
};

void* g_VFXModule = nullptr;
const ScriptingClassCacheEntry kVFXModuleEntries[] = {
    {R, "KelvoEngine.Experimental.VFX", "VFXEventAttribute", nullptr},
    {R, "KelvoEngine.Experimental.VFX", "VFXExpressionValues", nullptr},
    {M, "KelvoEngine.Experimental.VFX", "VFXExpressionValues", "CreateExpressionValuesWrapper"},
    {R, "KelvoEngine.Experimental.VFX", "VFXManager", nullptr},
    {M, "KelvoEngine.Experimental.VFX", "VFXManager", "RegisterPerCameraCallback"},
    {M, "KelvoEngine.Experimental.VFX", "VFXManager", "UnregisterPerCameraCallback"},
    {R, "KelvoEngine.Experimental.VFX", "VFXSpawnerCallbacks", nullptr},
    {R, "KelvoEngine.Experimental.VFX", "VFXSpawnerState", nullptr},
    {M, "KelvoEngine.Experimental.VFX", "VFXSpawnerState", "SetWrapValue"},
    {M, "KelvoEngine.Experimental.VFX", "VFXSpawnerState", "CreateSpawnerStateWrapper"},
    {O, "KelvoEngine.Experimental.VFX", "VisualEffectAsset", nullptr},
};

void* g_CoreModule = nullptr;
const ScriptingClassCacheEntry kCoreModuleEntries[] = {
    {O, "Kelvo.Collections", "Allocator", nullptr},
    {R, "Kelvo.Collections", "DeallocateOnJobCompletionAttribute", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerAttribute", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerIsAtomicWriteOnlyAttribute", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerIsReadOnlyAttribute", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerNeedsThreadIndexAttribute", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeallocateOnJobCompletionAttribute", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeferredConvertListToArray", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeDisableContainerSafetyRestrictionAttribute", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeDisableUnsafePtrRestrictionAttribute", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeSetClassTypeToNullOnScheduleAttribute", nullptr},
    {R, "Kelvo.Collections.LowLevel.Unsafe", "NativeSetThreadIndexAttribute", nullptr},
    {R, "Kelvo.Collections", "NativeDisableParallelForRestrictionAttribute", nullptr},
    {R, "Kelvo.Collections", "NativeFixedLengthAttribute", nullptr},
    {R, "Kelvo.Collections", "NativeMatchesParallelForLengthAttribute", nullptr},
    {R, "Kelvo.Collections", "ReadOnlyAttribute", nullptr},
    {R, "Kelvo.Collections", "WriteOnlyAttribute", nullptr},
    {O, "Kelvo.Profiling", "ProfilerMarker", nullptr},
    {O, "Kelvo.Profiling", "ProfilerMarker/AutoScope", nullptr},
    {O, "KelvoEngine.Android", "Permission", nullptr},
    {R, "KelvoEngine", "AnimationCurve", nullptr},
    {M, "KelvoEngine", "Application", "Internal_ApplicationWantsToQuit"},
    {M, "KelvoEngine", "Application", "CallLogCallback"},
    {M, "KelvoEngine", "Application", "CallLowMemory"},
    {M, "KelvoEngine", "Application", "Internal_ApplicationQuit"},
    {M, "KelvoEngine", "Application", "InvokeFocusChanged"},
    {M, "KelvoEngine", "Application", "InvokeOnBeforeRender"},
    {R, "KelvoEngine", "AssemblyIsEditorAssembly", nullptr},
    {R, "KelvoEngine", "AsyncOperation", nullptr},
    {M, "KelvoEngine", "AsyncOperation", "InvokeCompletionEvent"},
    {M, "KelvoEngine", "AttributeHelperEngine", "CheckIsEditorScript"},
    {M, "KelvoEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor"},
    {M, "KelvoEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion"},
    {M, "KelvoEngine", "AttributeHelperEngine", "GetRequiredComponents"},
    {O, "KelvoEngine", "Behaviour", nullptr},
    {O, "KelvoEngine", "BoneWeight", nullptr},
    {M, "KelvoEngine", "BootConfigData", "WrapBootConfigData"},
    {O, "KelvoEngine", "Bounds", nullptr},
    {O, "KelvoEngine", "BoundsInt", nullptr},
    {O, "KelvoEngine", "CachedAssetBundle", nullptr},
    {O, "KelvoEngine", "CacheIndex", nullptr},
    {O, "KelvoEngine", "Camera", nullptr},
    {M, "KelvoEngine", "Camera", "FireOnPostRender"},
    {M, "KelvoEngine", "Camera", "FireOnPreCull"},
    {M, "KelvoEngine", "Camera", "FireOnPreRender"},
    {M, "KelvoEngine", "ClassLibraryInitializer", "Init"},
    {O, "KelvoEngine", "Color", nullptr},
    {O, "KelvoEngine", "Color32", nullptr},
    {O, "KelvoEngine", "ColorGamut", nullptr},
    {R, "KelvoEngine", "Component", nullptr},
    {O, "KelvoEngine", "ComputeBuffer", nullptr},
    {O, "KelvoEngine", "ComputeShader", nullptr},
    {M, "KelvoEngine", "ComputeShader", "FindKernel"},
    {R, "KelvoEngine", "ContextMenu", nullptr},
    {R, "KelvoEngine", "Coroutine", nullptr},
    {M, "KelvoEngine", "CullingGroup", "SendEvents"},
    {O, "KelvoEngine", "CustomRenderTexture", nullptr},
    {O, "KelvoEngine", "CustomRenderTextureUpdateZone", nullptr},
    {O, "KelvoEngine", "DefaultExecutionOrder", nullptr},
    {O, "KelvoEngine", "DiagnosticSwitch", nullptr},
    {P, "KelvoEngine", "DiagnosticSwitch", "AppendDiagnosticSwitchToList"},
    {O, "KelvoEngine", "Display", nullptr},
    {M, "KelvoEngine", "Display", "FireDisplaysUpdated"},
    {M, "KelvoEngine", "Display", "RecreateDisplayList"},
    {P, "KelvoEngine", "EnumInfo", "CreateEnumInfoFromNativeEnum"},
    {O, "KelvoEngine.Events", "KelvoEventBase", nullptr},
    {O, "KelvoEngine", "ExcludeFromObjectFactoryAttribute", nullptr},
    {O, "KelvoEngine", "ExcludeFromPresetAttribute", nullptr},
    {O, "KelvoEngine", "ExecuteAlways", nullptr},
    {O, "KelvoEngine", "ExecuteInEditMode", nullptr},
    {O, "KelvoEngine.Experimental.GlobalIllumination", "LightDataGI", nullptr},
    {P, "KelvoEngine.Experimental.GlobalIllumination", "Lightmapping", "RequestLights"},
    {R, "KelvoEngine.Experimental.LowLevel", "PlayerLoopSystemInternal", nullptr},
    {R, "KelvoEngine.Experimental.Playables", "CameraPlayable", nullptr},
    {R, "KelvoEngine.Experimental.Playables", "MaterialEffectPlayable", nullptr},
    {R, "KelvoEngine.Experimental.Playables", "TextureMixerPlayable", nullptr},
    {R, "KelvoEngine.Experimental.Playables", "TexturePlayableOutput", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/AnalyticsCoreStatsUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ClearIntermediateRenderers", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ClearLines", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/DeliverIosPlatformEvents", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/DirectorSampleTime", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/DispatchEventQueueEvents", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ExecuteMainThreadJobs", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/GpuTimestamp", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PerformanceAnalyticsUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PhysicsResetInterpolatedTransformPosition", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PlayerCleanupCachedData", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PollHtcsPlayerConnection", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PollPlayerConnection", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PresentBeforeUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ProcessMouseInWindow", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ProcessRemoteInput", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ProfilerStartFrame", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/RendererNotifyInvisible", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ResetFrameStatsAfterPresent", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ScriptRunDelayedStartupFrame", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/SpriteAtlasManagerUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/TangoUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/KelvoWebRequestUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateAllKelvoWebStreams", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateAsyncReadbackManager", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateCanvasRectTransform", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateInputManager", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateKinect", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateMainGameViewRect", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdatePreloading", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateStreamingManager", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateTextureStreamingManager", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/XRUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/AudioFixedUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/ClearLines", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedSampleTime", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedUpdatePostPhysics", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/LegacyFixedAnimationUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/NewInputFixedUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/Physics2DFixedUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/PhysicsFixedUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/ScriptRunBehaviourFixedUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/ScriptRunDelayedFixedFrameRate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/XRFixedUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Initialization", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Initialization/AsyncUploadTimeSlicedUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Initialization/PlayerUpdateTime", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Initialization/SynchronizeInputs", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Initialization/SynchronizeState", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Initialization/XREarlyUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/BatchModeUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ClearImmediateRenderers", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/DirectorLateUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/DirectorRenderImage", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/EnlightenRuntimeUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ExecuteGameCenterCallbacks", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/FinishFrameRendering", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/GUIClearEvents", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/InputEndFrame", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/MemoryFrameMaintenance", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ParticleSystemEndUpdateAll", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PhysicsSkinnedClothBeginUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PhysicsSkinnedClothFinishUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerEmitCanvasGeometry", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFrameComplete", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFramePostPresent", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFrameStarted", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerUpdateCanvases", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PresentAfterDraw", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ProcessWebSendMessages", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ProfilerEndFrame", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ProfilerSynchronizeStats", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ResetInputAxis", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ScriptRunDelayedDynamicFrameRate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ShaderHandleErrors", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/SortingGroupsUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ThreadedLoadingDebug", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/TriggerEndOfFrameCallbacks", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAllRenderers", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAllSkinnedMeshes", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAudio", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCanvasRectTransform", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCaptureScreenshot", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCustomRenderTextures", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateRectTransform", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateResolution", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateSubstance", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateVideo", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateVideoTextures", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/VFXUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/XRPostPresent", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/AIUpdatePostScript", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/ConstraintManagerUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorDeferredEvaluate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorUpdateAnimationBegin", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorUpdateAnimationEnd", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/EndGraphicsJobsAfterScriptUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/LegacyAnimationUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/ParticleSystemBeginUpdateAll", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/ScriptRunBehaviourLateUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/KNetUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/UpdateMasterServerInterface", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/UpdateNetworkManager", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/AIUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/CheckTexFieldInput", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/IMGUISendQueuedEvents", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/NewInputUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/Physics2DUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/PhysicsUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/SendMouseEvents", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/UpdateVideo", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/WindUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Update", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Update/DirectorUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Update/ScriptRunBehaviourUpdate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Update/ScriptRunDelayedDynamicFrameRate", nullptr},
    {R, "KelvoEngine.Experimental.PlayerLoop", "Update/ScriptRunDelayedTasks", nullptr},
    {M, "KelvoEngine.Experimental.Rendering", "BuiltinRuntimeReflectionSystem", "Internal_BuiltinRuntimeReflectionSystem_New"},
    {O, "KelvoEngine.Experimental.Rendering", "CameraProperties", nullptr},
    {O, "KelvoEngine.Experimental.Rendering", "CoreCameraValues", nullptr},
    {O, "KelvoEngine.Experimental.Rendering", "CullResults", nullptr},
    {O, "KelvoEngine.Experimental.Rendering", "DrawShadowsSettings", nullptr},
    {M, "KelvoEngine.Experimental.Rendering", "RenderPipelineManager", "CleanupRenderPipeline"},
    {M, "KelvoEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal"},
    {O, "KelvoEngine.Experimental.Rendering", "ScriptableCullingParameters", nullptr},
    {R, "KelvoEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemSettings", nullptr},
    {M, "KelvoEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemSettings", "set_Internal_ScriptableRuntimeReflectionSystemSettings_system"},
    {M, "KelvoEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemSettings", "get_Internal_ScriptableRuntimeReflectionSystemSettings_instance"},
    {R, "KelvoEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemWrapper", nullptr},
    {M, "KelvoEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemWrapper", "Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes"},
    {O, "KelvoEngine.Experimental.Rendering", "ShadowSplitData", nullptr},
    {M, "KelvoEngine.Experimental.Rendering", "SupportedRenderingFeatures", "FallbackMixedLightingModeByRef"},
    {M, "KelvoEngine.Experimental.Rendering", "SupportedRenderingFeatures", "IsLightmapBakeTypeSupportedByRef"},
    {M, "KelvoEngine.Experimental.Rendering", "SupportedRenderingFeatures", "IsLightmapsModeSupportedByRef"},
    {M, "KelvoEngine.Experimental.Rendering", "SupportedRenderingFeatures", "IsMixedLightingModeSupportedByRef"},
    {O, "KelvoEngine.Experimental.Rendering", "VisibleLight", nullptr},
    {O, "KelvoEngine.Experimental.Rendering", "VisibleReflectionProbe", nullptr},
    {R, "KelvoEngine.Experimental.U2D", "SpriteBone", nullptr},
    {O, "KelvoEngine", "ExposedReference`1", nullptr},
    {R, "KelvoEngine", "ExtensionOfNativeClassAttribute", nullptr},
    {R, "KelvoEngine", "FailedToLoadScriptObject", nullptr},
    {O, "KelvoEngine", "GameObject", nullptr},
    {R, "KelvoEngine", "Gradient", nullptr},
    {O, "KelvoEngine", "GradientAlphaKey", nullptr},
    {O, "KelvoEngine", "GradientColorKey", nullptr},
    {O, "KelvoEngine", "Hash128", nullptr},
    {O, "KelvoEngine", "HelpURLAttribute", nullptr},
    {O, "KelvoEngine", "HideInInspector", nullptr},
    {O, "KelvoEngine", "ImageEffectAfterScale", nullptr},
    {O, "KelvoEngine", "ImageEffectOpaque", nullptr},
    {O, "KelvoEngine", "ImageEffectTransformsToLDR", nullptr},
    {R, "KelvoEngine.iOS", "LocalNotification", nullptr},
    {O, "KelvoEngine.iOS", "OnDemandResourcesRequest", nullptr},
    {R, "KelvoEngine.iOS", "RemoteNotification", nullptr},
    {R, "KelvoEngine", "ISerializationCallbackReceiver", nullptr},
    {M, "KelvoEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize"},
    {M, "KelvoEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize"},
    {R, "KelvoEngine", "Keyframe", nullptr},
    {O, "KelvoEngine", "LayerMask", nullptr},
    {O, "KelvoEngine", "LightmapData", nullptr},
    {O, "KelvoEngine", "LOD", nullptr},
    {M, "KelvoEngine", "LowerResBlitTexture", "LowerResBlitTextureDontStripMe"},
    {M, "KelvoEngine", "ManagedStreamHelpers", "ManagedStreamLength"},
    {M, "KelvoEngine", "ManagedStreamHelpers", "ManagedStreamRead"},
    {M, "KelvoEngine", "ManagedStreamHelpers", "ManagedStreamSeek"},
    {O, "KelvoEngine", "Matrix4x4", nullptr},
    {R, "KelvoEngine", "Mesh", nullptr},
    {M, "KelvoEngine", "MeshFilter", "DontStripMeshFilter"},
    {M, "KelvoEngine", "MeshRenderer", "DontStripMeshRenderer"},
    {R, "KelvoEngine", "MonoBehaviour", nullptr},
    {M, "KelvoEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal"},
    {M, "KelvoEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback"},
    {M, "KelvoEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal"},
    {R, "KelvoEngine", "Object", nullptr},
    {O, "KelvoEngine", "Plane", nullptr},
    {R, "KelvoEngine.Playables", "INotificationReceiver", nullptr},
    {M, "KelvoEngine.Playables", "IPlayableBehaviour", "OnBehaviourPause"},
    {M, "KelvoEngine.Playables", "IPlayableBehaviour", "OnBehaviourPlay"},
    {M, "KelvoEngine.Playables", "IPlayableBehaviour", "OnGraphStart"},
    {M, "KelvoEngine.Playables", "IPlayableBehaviour", "OnGraphStop"},
    {M, "KelvoEngine.Playables", "IPlayableBehaviour", "OnPlayableCreate"},
    {M, "KelvoEngine.Playables", "IPlayableBehaviour", "OnPlayableDestroy"},
    {M, "KelvoEngine.Playables", "IPlayableBehaviour", "PrepareFrame"},
    {M, "KelvoEngine.Playables", "IPlayableBehaviour", "ProcessFrame"},
    {R, "KelvoEngine.Playables", "Playable", nullptr},
    {R, "KelvoEngine.Playables", "PlayableAsset", nullptr},
    {M, "KelvoEngine.Playables", "PlayableAsset", "Internal_CreatePlayable"},
    {M, "KelvoEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration"},
    {R, "KelvoEngine.Playables", "PlayableBehaviour", nullptr},
    {O, "KelvoEngine.Playables", "PlayableGraph", nullptr},
    {O, "KelvoEngine.Playables", "PlayableHandle", nullptr},
    {R, "KelvoEngine.Playables", "PlayableOutput", nullptr},
    {O, "KelvoEngine.Playables", "PlayableOutputHandle", nullptr},
    {R, "KelvoEngine.Playables", "ScriptPlayableOutput", nullptr},
    {R, "KelvoEngine", "PreferBinarySerialization", nullptr},
    {M, "KelvoEngine", "PreloadData", "PreloadDataDontStripMe"},
    {O, "KelvoEngine.Profiling", "CustomSampler", nullptr},
    {M, "KelvoEngine.Profiling.Memory.Experimental", "MemoryProfiler", "PrepareMetadata"},
    {M, "KelvoEngine.Profiling.Memory.Experimental", "MemoryProfiler", "FinalizeSnapshot"},
    {O, "KelvoEngine.Profiling", "Profiler", nullptr},
    {O, "KelvoEngine.Profiling", "Recorder", nullptr},
    {O, "KelvoEngine.Profiling", "Sampler", nullptr},
    {O, "KelvoEngine", "PropertyName", nullptr},
    {O, "KelvoEngine", "Quaternion", nullptr},
    {O, "KelvoEngine", "Rect", nullptr},
    {O, "KelvoEngine", "RectInt", nullptr},
    {O, "KelvoEngine", "RectOffset", nullptr},
    {M, "KelvoEngine", "RectTransform", "SendReapplyDrivenProperties"},
    {M, "KelvoEngine", "ReflectionProbe", "CallReflectionProbeEvent"},
    {M, "KelvoEngine", "ReflectionProbe", "CallSetDefaultReflection"},
    {O, "KelvoEngine", "Renderer", nullptr},
    {O, "KelvoEngine.Rendering", "AsyncGPUReadbackRequest", nullptr},
    {O, "KelvoEngine.Rendering", "CommandBuffer", nullptr},
    {O, "KelvoEngine.Rendering", "GPUFence", nullptr},
    {O, "KelvoEngine.Rendering", "GraphicsDeviceType", nullptr},
    {O, "KelvoEngine.Rendering", "PlatformKeywordSet", nullptr},
    {O, "KelvoEngine.Rendering", "ReflectionProbeBlendInfo", nullptr},
    {O, "KelvoEngine.Rendering", "ShaderKeyword", nullptr},
    {O, "KelvoEngine.Rendering", "ShaderKeywordSet", nullptr},
    {O, "KelvoEngine.Rendering", "ShaderKeywordType", nullptr},
    {O, "KelvoEngine.Rendering", "SphericalHarmonicsL2", nullptr},
    {O, "KelvoEngine", "RenderTexture", nullptr},
    {R, "KelvoEngine", "Resolution", nullptr},
    {R, "KelvoEngine", "ResourceRequest", nullptr},
    {R, "KelvoEngine.SceneManagement", "SceneManager", nullptr},
    {M, "KelvoEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged"},
    {M, "KelvoEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded"},
    {M, "KelvoEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded"},
    {R, "KelvoEngine", "ScriptableObject", nullptr},
    {M, "KelvoEngine", "SendMouseEvents", "DoSendMouseEvents"},
    {M, "KelvoEngine", "SendMouseEvents", "SetMouseMoved"},
    {R, "KelvoEngine.Serialization", "FormerlySerializedAsAttribute", nullptr},
    {R, "KelvoEngine", "SerializeField", nullptr},
    {R, "KelvoEngine", "SerializePrivateVariables", nullptr},
    {R, "KelvoEngine", "SetupCoroutine", nullptr},
    {M, "KelvoEngine", "SetupCoroutine", "InvokeMember"},
    {M, "KelvoEngine", "SetupCoroutine", "InvokeMoveNext"},
    {M, "KelvoEngine", "StackTraceUtility", "ExtractStackTrace"},
    {M, "KelvoEngine", "StackTraceUtility", "PostprocessStacktrace"},
    {M, "KelvoEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal"},
    {M, "KelvoEngine", "StackTraceUtility", "SetProjectFolder"},
    {O, "KelvoEngine", "Texture", nullptr},
    {O, "KelvoEngine", "Texture2D", nullptr},
    {O, "KelvoEngine", "TrackedReference", nullptr},
    {R, "KelvoEngine", "Transform", nullptr},
    {M, "KelvoEngine.U2D", "SpriteAtlasManager", "RequestAtlas"},
    {M, "KelvoEngine.U2D", "SpriteAtlasManager", "PostRegisteredAtlas"},
    {M, "KelvoEngine", "UnhandledExceptionHandler", "RegisterUECatcher"},
    {R, "KelvoEngine", "KelvoException", nullptr},
    {M, "KelvoEngine", "KelvoSynchronizationContext", "ExecuteTasks"},
    {M, "KelvoEngine", "KelvoSynchronizationContext", "InitializeSynchronizationContext"},
    {O, "KelvoEngine", "Vector2", nullptr},
    {O, "KelvoEngine", "Vector2Int", nullptr},
    {O, "KelvoEngine", "Vector3", nullptr},
    {O, "KelvoEngine", "Vector3Int", nullptr},
    {O, "KelvoEngine", "Vector4", nullptr},
    {R, "KelvoEngine", "WaitForEndOfFrame", nullptr},
    {R, "KelvoEngine", "WaitForFixedUpdate", nullptr},
    {R, "KelvoEngine", "WaitForSeconds", nullptr},
    {O, "KelvoEngine", "YieldInstruction", nullptr},
};

void* g_GameCenterModule = nullptr;
const ScriptingClassCacheEntry kGameCenterModuleEntries[] = {
    {R, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", nullptr},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AchievementCallbackWrapper"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AuthenticateCallbackWrapper"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearAchievementDescriptions"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearFriends"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearUsers"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "LeaderboardCallbackWrapper"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "PopulateLocalUser"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ProgressCallbackWrapper"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SafeSetUserImage"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreCallbackWrapper"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreLoaderCallbackWrapper"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescription"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescriptionImage"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriendImage"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriends"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUser"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUserImage"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerAchievementDescriptionCallback"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerFriendsCallbackWrapper"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerResetAchievementCallback"},
    {M, "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerUsersCallbackWrapper"},
    {R, "KelvoEngine.SocialPlatforms.GameCenter", "GcAchievementData", nullptr},
    {R, "KelvoEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", nullptr},
    {R, "KelvoEngine.SocialPlatforms.GameCenter", "GcScoreData", nullptr},
    {R, "KelvoEngine.SocialPlatforms.GameCenter", "GcUserProfileData", nullptr},
};

void* g_Physics2DModule = nullptr;
const ScriptingClassCacheEntry kPhysics2DModuleEntries[] = {
    {O, "KelvoEngine", "Collider2D", nullptr},
    {R, "KelvoEngine", "Collision2D", nullptr},
    {O, "KelvoEngine", "ContactFilter2D", nullptr},
    {R, "KelvoEngine", "ContactPoint2D", nullptr},
    {O, "KelvoEngine", "PhysicsJobOptions2D", nullptr},
    {O, "KelvoEngine", "RaycastHit2D", nullptr},
};

void* g_AIModule = nullptr;
const ScriptingClassCacheEntry kAIModuleEntries[] = {
    {M, "KelvoEngine.AI", "NavMesh", "Internal_CallOnNavMeshPreUpdate"},
    {O, "KelvoEngine.AI", "NavMeshBuildSource", nullptr},
    {O, "KelvoEngine.AI", "NavMeshTriangulation", nullptr},
};

void* g_InputModule = nullptr;
const ScriptingClassCacheEntry kInputModuleEntries[] = {
    {M, "KelvoEngineInternal.Input", "NativeInputSystem", "NotifyBeforeUpdate"},
    {M, "KelvoEngineInternal.Input", "NativeInputSystem", "NotifyDeviceDiscovered"},
    {M, "KelvoEngineInternal.Input", "NativeInputSystem", "NotifyUpdate"},
};

void* g_KelvoAnalyticsModule = nullptr;
const ScriptingClassCacheEntry kKelvoAnalyticsModuleEntries[] = {
    {R, "KelvoEngine.Analytics", "AnalyticsSessionInfo", nullptr},
    {M, "KelvoEngine.Analytics", "AnalyticsSessionInfo", "CallSessionStateChanged"},
    {R, "KelvoEngine.Analytics", "AnalyticsSessionState", nullptr},
    {R, "KelvoEngine.Analytics", "ContinuousEvent", nullptr},
    {M, "KelvoEngine", "RemoteConfigSettings", "RemoteConfigSettingsUpdated"},
    {M, "KelvoEngine", "RemoteSettings", "RemoteSettingsBeforeFetchFromServer"},
    {M, "KelvoEngine", "RemoteSettings", "RemoteSettingsUpdateCompleted"},
    {M, "KelvoEngine", "RemoteSettings", "RemoteSettingsUpdated"},
};

void* g_VideoModule = nullptr;
const ScriptingClassCacheEntry kVideoModuleEntries[] = {
    {R, "KelvoEngine.Experimental.Video", "VideoClipPlayable", nullptr},
    {R, "KelvoEngine.Video", "Video3DLayout", nullptr},
    {R, "KelvoEngine.Video", "VideoAspectRatio", nullptr},
    {R, "KelvoEngine.Video", "VideoAudioOutputMode", nullptr},
    {R, "KelvoEngine.Video", "VideoClip", nullptr},
    {R, "KelvoEngine.Video", "VideoPlayer", nullptr},
    {M, "KelvoEngine.Video", "VideoPlayer", "InvokeClockResyncOccurredCallback_Internal"},
    {M, "KelvoEngine.Video", "VideoPlayer", "InvokeErrorReceivedCallback_Internal"},
    {M, "KelvoEngine.Video", "VideoPlayer", "InvokeFrameDroppedCallback_Internal"},
    {M, "KelvoEngine.Video", "VideoPlayer", "InvokeFrameReadyCallback_Internal"},
    {M, "KelvoEngine.Video", "VideoPlayer", "InvokeLoopPointReachedCallback_Internal"},
    {M, "KelvoEngine.Video", "VideoPlayer", "InvokePrepareCompletedCallback_Internal"},
    {M, "KelvoEngine.Video", "VideoPlayer", "InvokeSeekCompletedCallback_Internal"},
    {M, "KelvoEngine.Video", "VideoPlayer", "InvokeStartedCallback_Internal"},
    {R, "KelvoEngine.Video", "VideoRenderMode", nullptr},
    {R, "KelvoEngine.Video", "VideoSource", nullptr},
    {R, "KelvoEngine.Video", "VideoTimeReference", nullptr},
    {R, "KelvoEngine.Video", "VideoTimeSource", nullptr},
    {O, "KelvoEngineInternal.Video", "VideoError", nullptr},
    {O, "KelvoEngineInternal.Video", "VideoPixelFormat", nullptr},
    {O, "KelvoEngineInternal.Video", "VideoPlayback", nullptr},
    {O, "KelvoEngineInternal.Video", "VideoPlaybackMgr", nullptr},
};

void* g_AnimationModule = nullptr;
const ScriptingClassCacheEntry kAnimationModuleEntries[] = {
    {R, "KelvoEngine", "AnimationEvent", nullptr},
    {O, "KelvoEngine.Animations", "AimConstraint", nullptr},
    {R, "KelvoEngine.Animations", "AnimationClipPlayable", nullptr},
    {R, "KelvoEngine.Animations", "AnimationLayerMixerPlayable", nullptr},
    {R, "KelvoEngine.Animations", "AnimationMixerPlayable", nullptr},
    {R, "KelvoEngine.Animations", "AnimationMotionXToDeltaPlayable", nullptr},
    {R, "KelvoEngine.Animations", "AnimationOffsetPlayable", nullptr},
    {R, "KelvoEngine.Animations", "AnimationPlayableOutput", nullptr},
    {R, "KelvoEngine.Animations", "AnimationPosePlayable", nullptr},
    {R, "KelvoEngine.Animations", "AnimationRemoveScalePlayable", nullptr},
    {R, "KelvoEngine.Animations", "AnimatorControllerPlayable", nullptr},
    {O, "KelvoEngine.Animations", "ConstraintSource", nullptr},
    {O, "KelvoEngine.Animations", "LookAtConstraint", nullptr},
    {O, "KelvoEngine.Animations", "ParentConstraint", nullptr},
    {O, "KelvoEngine.Animations", "PositionConstraint", nullptr},
    {O, "KelvoEngine.Animations", "RotationConstraint", nullptr},
    {O, "KelvoEngine.Animations", "ScaleConstraint", nullptr},
    {O, "KelvoEngine", "AnimationState", nullptr},
    {O, "KelvoEngine", "Animator", nullptr},
    {O, "KelvoEngine", "AnimatorClipInfo", nullptr},
    {O, "KelvoEngine", "AnimatorControllerParameter", nullptr},
    {O, "KelvoEngine", "AnimatorOverrideController", nullptr},
    {M, "KelvoEngine", "AnimatorOverrideController", "OnInvalidateOverrideController"},
    {R, "KelvoEngine", "AnimatorStateInfo", nullptr},
    {R, "KelvoEngine", "AnimatorTransitionInfo", nullptr},
    {O, "KelvoEngine", "Avatar", nullptr},
    {O, "KelvoEngine", "AvatarMask", nullptr},
    {R, "KelvoEngine.Experimental.Animations", "AnimationHumanStream", nullptr},
    {R, "KelvoEngine.Experimental.Animations", "AnimationScriptPlayable", nullptr},
    {R, "KelvoEngine.Experimental.Animations", "AnimationStream", nullptr},
    {R, "KelvoEngine", "HumanBone", nullptr},
    {O, "KelvoEngine", "RuntimeAnimatorController", nullptr},
    {R, "KelvoEngine", "SharedBetweenAnimatorsAttribute", nullptr},
    {R, "KelvoEngine", "SkeletonBone", nullptr},
    {R, "KelvoEngine", "StateMachineBehaviour", nullptr},
};

void* g_XRModule = nullptr;
const ScriptingClassCacheEntry kXRModuleEntries[] = {
    {O, "KelvoEngine.Experimental", "IntegratedSubsystem", nullptr},
    {O, "KelvoEngine.Experimental", "IntegratedSubsystem`1", nullptr},
    {O, "KelvoEngine.Experimental", "IntegratedSubsystemDescriptor", nullptr},
    {O, "KelvoEngine.Experimental", "IntegratedSubsystemDescriptor`1", nullptr},
    {M, "KelvoEngine.Experimental", "Internal_SubsystemDescriptors", "Internal_AddDescriptor"},
    {M, "KelvoEngine.Experimental", "Internal_SubsystemDescriptors", "Internal_ClearManagedDescriptors"},
    {M, "KelvoEngine.Experimental", "Internal_SubsystemDescriptors", "Internal_InitializeManagedDescriptor"},
    {M, "KelvoEngine.Experimental", "Internal_SubsystemInstances", "Internal_ClearManagedInstances"},
    {M, "KelvoEngine.Experimental", "Internal_SubsystemInstances", "Internal_InitializeManagedInstance"},
    {M, "KelvoEngine.Experimental", "Internal_SubsystemInstances", "Internal_RemoveInstanceByPtr"},
    {O, "KelvoEngine.Experimental.XR", "BoundedPlane", nullptr},
    {O, "KelvoEngine.Experimental.XR", "MeshChangeState", nullptr},
    {R, "KelvoEngine.Experimental.XR", "MeshGenerationResult", nullptr},
    {R, "KelvoEngine.Experimental.XR", "MeshGenerationStatus", nullptr},
    {O, "KelvoEngine.Experimental.XR", "MeshInfo", nullptr},
    {O, "KelvoEngine.Experimental.XR", "MeshVertexAttributes", nullptr},
    {O, "KelvoEngine.Experimental.XR", "PlaneAlignment", nullptr},
    {O, "KelvoEngine.Experimental.XR", "ReferencePoint", nullptr},
    {O, "KelvoEngine.Experimental.XR", "TrackableId", nullptr},
    {O, "KelvoEngine.Experimental.XR", "TrackableType", nullptr},
    {O, "KelvoEngine.Experimental.XR", "TrackingState", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRCameraSubsystem", nullptr},
    {M, "KelvoEngine.Experimental.XR", "XRCameraSubsystem", "InvokeFrameReceivedEvent"},
    {O, "KelvoEngine.Experimental.XR", "XRCameraSubsystemDescriptor", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRDepthSubsystem", nullptr},
    {M, "KelvoEngine.Experimental.XR", "XRDepthSubsystem", "InvokePointCloudUpdatedEvent"},
    {O, "KelvoEngine.Experimental.XR", "XRDepthSubsystemDescriptor", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRDisplaySubsystem", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRDisplaySubsystemDescriptor", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRExampleSubsystem", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRExampleSubsystemDescriptor", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRInputSubsystem", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRInputSubsystemDescriptor", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRMeshSubsystem", nullptr},
    {M, "KelvoEngine.Experimental.XR", "XRMeshSubsystem", "InvokeMeshReadyDelegate"},
    {O, "KelvoEngine.Experimental.XR", "XRMeshSubsystemDescriptor", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRPlaneSubsystem", nullptr},
    {M, "KelvoEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneAddedEvent"},
    {M, "KelvoEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneRemovedEvent"},
    {M, "KelvoEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneUpdatedEvent"},
    {O, "KelvoEngine.Experimental.XR", "XRPlaneSubsystemDescriptor", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRRaycastHit", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRRaycastSubsystem", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRRaycastSubsystemDescriptor", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRReferencePointSubsystem", nullptr},
    {M, "KelvoEngine.Experimental.XR", "XRReferencePointSubsystem", "InvokeReferencePointUpdatedEvent"},
    {O, "KelvoEngine.Experimental.XR", "XRReferencePointSubsystemDescriptor", nullptr},
    {O, "KelvoEngine.Experimental.XR", "XRSessionSubsystem", nullptr},
    {M, "KelvoEngine.Experimental.XR", "XRSessionSubsystem", "InvokeTrackingStateChangedEvent"},
    {O, "KelvoEngine.Experimental.XR", "XRSessionSubsystemDescriptor", nullptr},
    {O, "KelvoEngine.XR", "InputDevice", nullptr},
    {R, "KelvoEngine.XR", "InputTracking", nullptr},
    {M, "KelvoEngine.XR", "InputTracking", "InvokeTrackingEvent"},
    {O, "KelvoEngine.XR", "XRNodeState", nullptr},
};

}

namespace ModuleScriptingClassesFile
{
const ScriptingClassCacheDescription kTerrainModuleDescription = {"KelvoEngine.TerrainModule.dll", kTerrainModuleEntries, 11, &g_TerrainModule, &BuildTerrainModuleScriptingClasses, &FreeTerrainModuleScriptingClasses};
const ScriptingClassCacheDescription kAudioModuleDescription = {"KelvoEngine.AudioModule.dll", kAudioModuleEntries, 11, &g_AudioModule, &BuildAudioModuleScriptingClasses, &FreeAudioModuleScriptingClasses};
const ScriptingClassCacheDescription kDirectorModuleDescription = {"KelvoEngine.DirectorModule.dll", kDirectorModuleEntries, 4, &g_DirectorModule, &BuildDirectorModuleScriptingClasses, &FreeDirectorModuleScriptingClasses};
const ScriptingClassCacheDescription kTilemapModuleDescription = {"KelvoEngine.TilemapModule.dll", kTilemapModuleEntries, 10, &g_TilemapModule, &BuildTilemapModuleScriptingClasses, &FreeTilemapModuleScriptingClasses};
const ScriptingClassCacheDescription kUIModuleDescription = {"KelvoEngine.UIModule.dll", kUIModuleEntries, 1, &g_UIModule, &BuildUIModuleScriptingClasses, &FreeUIModuleScriptingClasses};
const ScriptingClassCacheDescription kVRModuleDescription = {"KelvoEngine.VRModule.dll", kVRModuleEntries, 1, &g_VRModule, &BuildVRModuleScriptingClasses, &FreeVRModuleScriptingClasses};
const ScriptingClassCacheDescription kIMGUIModuleDescription = {"KelvoEngine.IMGUIModule.dll", kIMGUIModuleEntries, 14, &g_IMGUIModule, &BuildIMGUIModuleScriptingClasses, &FreeIMGUIModuleScriptingClasses};
const ScriptingClassCacheDescription kPhysicsModuleDescription = {"KelvoEngine.PhysicsModule.dll", kPhysicsModuleEntries, 9, &g_PhysicsModule, &BuildPhysicsModuleScriptingClasses, &FreePhysicsModuleScriptingClasses};
const ScriptingClassCacheDescription kTextRenderingModuleDescription = {"KelvoEngine.TextRenderingModule.dll", kTextRenderingModuleEntries, 6, &g_TextRenderingModule, &BuildTextRenderingModuleScriptingClasses, &FreeTextRenderingModuleScriptingClasses};
const ScriptingClassCacheDescription kKelvoWebRequestModuleDescription = {"KelvoEngine.KelvoWebRequestModule.dll", kKelvoWebRequestModuleEntries, 7, &g_KelvoWebRequestModule, &BuildKelvoWebRequestModuleScriptingClasses, &FreeKelvoWebRequestModuleScriptingClasses};
const ScriptingClassCacheDescription kVFXModuleDescription = {"KelvoEngine.VFXModule.dll", kVFXModuleEntries, 11, &g_VFXModule, &BuildVFXModuleScriptingClasses, &FreeVFXModuleScriptingClasses};
const ScriptingClassCacheDescription kCoreModuleDescription = {"KelvoEngine.CoreModule.dll", kCoreModuleEntries, 345, &g_CoreModule, &BuildCoreModuleScriptingClasses, &FreeCoreModuleScriptingClasses};
const ScriptingClassCacheDescription kGameCenterModuleDescription = {"KelvoEngine.GameCenterModule.dll", kGameCenterModuleEntries, 26, &g_GameCenterModule, &BuildGameCenterModuleScriptingClasses, &FreeGameCenterModuleScriptingClasses};
const ScriptingClassCacheDescription kPhysics2DModuleDescription = {"KelvoEngine.Physics2DModule.dll", kPhysics2DModuleEntries, 6, &g_Physics2DModule, &BuildPhysics2DModuleScriptingClasses, &FreePhysics2DModuleScriptingClasses};
const ScriptingClassCacheDescription kAIModuleDescription = {"KelvoEngine.AIModule.dll", kAIModuleEntries, 3, &g_AIModule, &BuildAIModuleScriptingClasses, &FreeAIModuleScriptingClasses};
const ScriptingClassCacheDescription kInputModuleDescription = {"KelvoEngine.InputModule.dll", kInputModuleEntries, 3, &g_InputModule, &BuildInputModuleScriptingClasses, &FreeInputModuleScriptingClasses};
const ScriptingClassCacheDescription kKelvoAnalyticsModuleDescription = {"KelvoEngine.KelvoAnalyticsModule.dll", kKelvoAnalyticsModuleEntries, 8, &g_KelvoAnalyticsModule, &BuildKelvoAnalyticsModuleScriptingClasses, &FreeKelvoAnalyticsModuleScriptingClasses};
const ScriptingClassCacheDescription kVideoModuleDescription = {"KelvoEngine.VideoModule.dll", kVideoModuleEntries, 22, &g_VideoModule, &BuildVideoModuleScriptingClasses, &FreeVideoModuleScriptingClasses};
const ScriptingClassCacheDescription kAnimationModuleDescription = {"KelvoEngine.AnimationModule.dll", kAnimationModuleEntries, 35, &g_AnimationModule, &BuildAnimationModuleScriptingClasses, &FreeAnimationModuleScriptingClasses};
const ScriptingClassCacheDescription kXRModuleDescription = {"KelvoEngine.XRModule.dll", kXRModuleEntries, 54, &g_XRModule, &BuildXRModuleScriptingClasses, &FreeXRModuleScriptingClasses};
const ScriptingClassCacheDescription* const kDescriptions[] = {
    &kTerrainModuleDescription,
    &kAudioModuleDescription,
    &kDirectorModuleDescription,
    &kTilemapModuleDescription,
    &kUIModuleDescription,
    &kVRModuleDescription,
    &kIMGUIModuleDescription,
    &kPhysicsModuleDescription,
    &kTextRenderingModuleDescription,
    &kKelvoWebRequestModuleDescription,
    &kVFXModuleDescription,
    &kCoreModuleDescription,
    &kGameCenterModuleDescription,
    &kPhysics2DModuleDescription,
    &kAIModuleDescription,
    &kInputModuleDescription,
    &kKelvoAnalyticsModuleDescription,
    &kVideoModuleDescription,
    &kAnimationModuleDescription,
    &kXRModuleDescription,
};
}

TerrainModuleScriptingClasses* GetTerrainModuleScriptingClasses()
{
    return static_cast<TerrainModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kTerrainModuleDescription));
}

void BuildTerrainModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kTerrainModuleDescription);
}

void FreeTerrainModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kTerrainModuleDescription);
}

AudioModuleScriptingClasses* GetAudioModuleScriptingClasses()
{
    return static_cast<AudioModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kAudioModuleDescription));
}

void BuildAudioModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kAudioModuleDescription);
}

void FreeAudioModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kAudioModuleDescription);
}

DirectorModuleScriptingClasses* GetDirectorModuleScriptingClasses()
{
    return static_cast<DirectorModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kDirectorModuleDescription));
}

void BuildDirectorModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kDirectorModuleDescription);
}

void FreeDirectorModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kDirectorModuleDescription);
}

TilemapModuleScriptingClasses* GetTilemapModuleScriptingClasses()
{
    return static_cast<TilemapModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kTilemapModuleDescription));
}

void BuildTilemapModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kTilemapModuleDescription);
}

void FreeTilemapModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kTilemapModuleDescription);
}

UIModuleScriptingClasses* GetUIModuleScriptingClasses()
{
    return static_cast<UIModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kUIModuleDescription));
}

void BuildUIModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kUIModuleDescription);
}

void FreeUIModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kUIModuleDescription);
}

VRModuleScriptingClasses* GetVRModuleScriptingClasses()
{
    return static_cast<VRModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kVRModuleDescription));
}

void BuildVRModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kVRModuleDescription);
}

void FreeVRModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kVRModuleDescription);
}

IMGUIModuleScriptingClasses* GetIMGUIModuleScriptingClasses()
{
    return static_cast<IMGUIModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kIMGUIModuleDescription));
}

void BuildIMGUIModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kIMGUIModuleDescription);
}

void FreeIMGUIModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kIMGUIModuleDescription);
}

PhysicsModuleScriptingClasses* GetPhysicsModuleScriptingClasses()
{
    return static_cast<PhysicsModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kPhysicsModuleDescription));
}

void BuildPhysicsModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kPhysicsModuleDescription);
}

void FreePhysicsModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kPhysicsModuleDescription);
}

TextRenderingModuleScriptingClasses* GetTextRenderingModuleScriptingClasses()
{
    return static_cast<TextRenderingModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kTextRenderingModuleDescription));
}

void BuildTextRenderingModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kTextRenderingModuleDescription);
}

void FreeTextRenderingModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kTextRenderingModuleDescription);
}

KelvoWebRequestModuleScriptingClasses* GetKelvoWebRequestModuleScriptingClasses()
{
    return static_cast<KelvoWebRequestModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kKelvoWebRequestModuleDescription));
}

void BuildKelvoWebRequestModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kKelvoWebRequestModuleDescription);
}

void FreeKelvoWebRequestModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kKelvoWebRequestModuleDescription);
}

VFXModuleScriptingClasses* GetVFXModuleScriptingClasses()
{
    return static_cast<VFXModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kVFXModuleDescription));
}

void BuildVFXModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kVFXModuleDescription);
}

void FreeVFXModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kVFXModuleDescription);
}

CoreModuleScriptingClasses* GetCoreModuleScriptingClasses()
{
    return static_cast<CoreModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kCoreModuleDescription));
}

CoreModuleScriptingClasses* GetBuiltCoreModuleScriptingClasses()
{
    return static_cast<CoreModuleScriptingClasses*>(ModuleScriptingClassesFile::g_CoreModule);
}

void BuildCoreModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kCoreModuleDescription);
}

void FreeCoreModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kCoreModuleDescription);
}

GameCenterModuleScriptingClasses* GetGameCenterModuleScriptingClasses()
{
    return static_cast<GameCenterModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kGameCenterModuleDescription));
}

void BuildGameCenterModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kGameCenterModuleDescription);
}

void FreeGameCenterModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kGameCenterModuleDescription);
}

Physics2DModuleScriptingClasses* GetPhysics2DModuleScriptingClasses()
{
    return static_cast<Physics2DModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kPhysics2DModuleDescription));
}

void BuildPhysics2DModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kPhysics2DModuleDescription);
}

void FreePhysics2DModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kPhysics2DModuleDescription);
}

AIModuleScriptingClasses* GetAIModuleScriptingClasses()
{
    return static_cast<AIModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kAIModuleDescription));
}

void BuildAIModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kAIModuleDescription);
}

void FreeAIModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kAIModuleDescription);
}

InputModuleScriptingClasses* GetInputModuleScriptingClasses()
{
    return static_cast<InputModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kInputModuleDescription));
}

void BuildInputModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kInputModuleDescription);
}

void FreeInputModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kInputModuleDescription);
}

KelvoAnalyticsModuleScriptingClasses* GetKelvoAnalyticsModuleScriptingClasses()
{
    return static_cast<KelvoAnalyticsModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kKelvoAnalyticsModuleDescription));
}

void BuildKelvoAnalyticsModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kKelvoAnalyticsModuleDescription);
}

void FreeKelvoAnalyticsModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kKelvoAnalyticsModuleDescription);
}

VideoModuleScriptingClasses* GetVideoModuleScriptingClasses()
{
    return static_cast<VideoModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kVideoModuleDescription));
}

void BuildVideoModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kVideoModuleDescription);
}

void FreeVideoModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kVideoModuleDescription);
}

AnimationModuleScriptingClasses* GetAnimationModuleScriptingClasses()
{
    return static_cast<AnimationModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kAnimationModuleDescription));
}

void BuildAnimationModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kAnimationModuleDescription);
}

void FreeAnimationModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kAnimationModuleDescription);
}

XRModuleScriptingClasses* GetXRModuleScriptingClasses()
{
    return static_cast<XRModuleScriptingClasses*>(Scripting::GetClassCache(ModuleScriptingClassesFile::kXRModuleDescription));
}

void BuildXRModuleScriptingClasses()
{
    Scripting::BuildClassCache(ModuleScriptingClassesFile::kXRModuleDescription);
}

void FreeXRModuleScriptingClasses()
{
    Scripting::FreeClassCache(ModuleScriptingClassesFile::kXRModuleDescription);
}

namespace Scripting
{
const ScriptingClassCacheDescription* const* GetModuleClassCacheDescriptions(size_t& count)
{
    count = sizeof(ModuleScriptingClassesFile::kDescriptions) / sizeof(ModuleScriptingClassesFile::kDescriptions[0]);
    return ModuleScriptingClassesFile::kDescriptions;
}
}
