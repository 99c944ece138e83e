#include "Runtime/Scripting/ScriptingProxyRegistry.h"

#include <cstring>
#include <utility>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace ScriptingProxyRegistryFile
{
ScriptingProxyRegistry* g_Registry = nullptr;

void CreateScriptingProxyRegistry(void*)
{
    g_Registry = KELVO_NEW(ScriptingProxyRegistry, kMemScriptingNativeRuntime)();
}

void DestroyScriptingProxyRegistry(void*)
{
    KELVO_DELETE(g_Registry, kMemScriptingNativeRuntime);
    g_Registry = nullptr;
}
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(ScriptingProxyRegistry, ScriptingProxyRegistryFile::CreateScriptingProxyRegistry,
    ScriptingProxyRegistryFile::DestroyScriptingProxyRegistry, -1);

ScriptingProxyRegistry* GetScriptingProxyRegistry()
{
    return ScriptingProxyRegistryFile::g_Registry;
}

ScriptingProxyRegistry::ScriptingProxyRegistry() : m_Entries(kMemDynamicArray)
{
    m_Entries.reserve(kInitialCapacity);
}

void ScriptingProxyRegistry::Register(const char* name, ScriptingProxyFunction initialize, ScriptingProxyFunction cleanup)
{
    m_Entries.push_back(ScriptingProxyEntry{name, initialize, cleanup});
}

void ScriptingProxyRegistry::InitializeAll()
{
    for (const ScriptingProxyEntry& entry : m_Entries)
        if (entry.initialize != nullptr)
            entry.initialize();
}

void ScriptingProxyRegistry::CleanupAll()
{
    for (const ScriptingProxyEntry& entry : m_Entries)
        if (entry.cleanup != nullptr)
            entry.cleanup();
}

// ---- the proxies, from one table

namespace ScriptingProxiesFile
{
// One row per bound type, grouped by assembly in the registry's order.
const ScriptingProxyType kProxyTypes[] = {
    {"KelvoEngine.TerrainModule.dll", "KelvoEngine", "DetailPrototype", "::Scripting::KelvoEngine::DetailPrototypeProxy"},
    {"KelvoEngine.TerrainModule.dll", "KelvoEngine", "PatchExtents", "::Scripting::KelvoEngine::PatchExtentsProxy"},
    {"KelvoEngine.TerrainModule.dll", "KelvoEngine", "SplatPrototype", "::Scripting::KelvoEngine::SplatPrototypeProxy"},
    {"KelvoEngine.TerrainModule.dll", "KelvoEngine", "Terrain", "::Scripting::KelvoEngine::TerrainProxy"},
    {"KelvoEngine.TerrainModule.dll", "KelvoEngine", "TerrainData", "::Scripting::KelvoEngine::TerrainDataProxy"},
    {"KelvoEngine.TerrainModule.dll", "KelvoEngine", "TerrainLayer", "::Scripting::KelvoEngine::TerrainLayerProxy"},
    {"KelvoEngine.TerrainModule.dll", "KelvoEngine", "TreeInstance", "::Scripting::KelvoEngine::TreeInstanceProxy"},
    {"KelvoEngine.TerrainModule.dll", "KelvoEngine", "TreePrototype", "::Scripting::KelvoEngine::TreePrototypeProxy"},
    {"KelvoEngine.TerrainModule.dll", "KelvoEngine.Experimental.TerrainAPI", "TerrainUtility", "::Scripting::KelvoEngine::Experimental::TerrainAPI::TerrainUtilityProxy"},
    {"KelvoEngine.UIElementsModule.dll", "KelvoEngine.Yoga", "Native", "::Scripting::KelvoEngine::Yoga::NativeProxy"},
    {"KelvoEngine.AccessibilityModule.dll", "KelvoEngine.Accessibility", "VisionUtility", "::Scripting::KelvoEngine::Accessibility::VisionUtilityProxy"},
    {"KelvoEngine.AudioModule.dll", "KelvoEngine.Audio", "AudioClipPlayable", "::Scripting::KelvoEngine::Audio::AudioClipPlayableProxy"},
    {"KelvoEngine.AudioModule.dll", "KelvoEngine.Audio", "AudioMixerPlayable", "::Scripting::KelvoEngine::Audio::AudioMixerPlayableProxy"},
    {"KelvoEngine.AudioModule.dll", "KelvoEngine.Audio", "AudioPlayableOutput", "::Scripting::KelvoEngine::Audio::AudioPlayableOutputProxy"},
    {"KelvoEngine.AudioModule.dll", "KelvoEngine", "AudioClip", "::Scripting::KelvoEngine::AudioClipProxy"},
    {"KelvoEngine.AudioModule.dll", "KelvoEngine", "AudioSettings", "::Scripting::KelvoEngine::AudioSettingsProxy"},
    {"KelvoEngine.AudioModule.dll", "KelvoEngine", "WebCamDevice", "::Scripting::KelvoEngine::WebCamDeviceProxy"},
    {"KelvoEngine.AudioModule.dll", "KelvoEngine.Experimental.Audio", "AudioSampleProvider", "::Scripting::KelvoEngine::Experimental::Audio::AudioSampleProviderProxy"},
    {"KelvoEngine.DirectorModule.dll", "KelvoEngine.Playables", "PlayableDirector", "::Scripting::KelvoEngine::Playables::PlayableDirectorProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore", "FaceInfo", "::Scripting::KelvoEngine::TextCore::FaceInfoProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore", "Glyph", "::Scripting::KelvoEngine::TextCore::GlyphProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore", "GlyphMetrics", "::Scripting::KelvoEngine::TextCore::GlyphMetricsProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore", "GlyphRect", "::Scripting::KelvoEngine::TextCore::GlyphRectProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore.LowLevel", "GlyphAdjustmentRecord", "::Scripting::KelvoEngine::TextCore::LowLevel::GlyphAdjustmentRecordProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore.LowLevel", "GlyphLoadFlags", "::Scripting::KelvoEngine::TextCore::LowLevel::GlyphLoadFlagsProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore.LowLevel", "GlyphMarshallingStruct", "::Scripting::KelvoEngine::TextCore::LowLevel::GlyphMarshallingStructProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore.LowLevel", "GlyphPackingMode", "::Scripting::KelvoEngine::TextCore::LowLevel::GlyphPackingModeProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore.LowLevel", "GlyphPairAdjustmentRecord", "::Scripting::KelvoEngine::TextCore::LowLevel::GlyphPairAdjustmentRecordProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore.LowLevel", "GlyphRenderMode", "::Scripting::KelvoEngine::TextCore::LowLevel::GlyphRenderModeProxy"},
    {"KelvoEngine.TextCoreModule.dll", "KelvoEngine.TextCore.LowLevel", "GlyphValueRecord", "::Scripting::KelvoEngine::TextCore::LowLevel::GlyphValueRecordProxy"},
    {"KelvoEngine.TilemapModule.dll", "KelvoEngine.Tilemaps", "ITilemap", "::Scripting::KelvoEngine::Tilemaps::ITilemapProxy"},
    {"KelvoEngine.TilemapModule.dll", "KelvoEngine.Tilemaps", "TileBase", "::Scripting::KelvoEngine::Tilemaps::TileBaseProxy"},
    {"KelvoEngine.TilemapModule.dll", "KelvoEngine.Tilemaps", "Tile", "::Scripting::KelvoEngine::Tilemaps::TileProxy"},
    {"KelvoEngine.TilemapModule.dll", "KelvoEngine.Tilemaps", "TileAnimationData", "::Scripting::KelvoEngine::Tilemaps::TileAnimationDataProxy"},
    {"KelvoEngine.TilemapModule.dll", "KelvoEngine.Tilemaps", "TileData", "::Scripting::KelvoEngine::Tilemaps::TileDataProxy"},
    {"KelvoEngine.UIModule.dll", "KelvoEngine", "Canvas", "::Scripting::KelvoEngine::CanvasProxy"},
    {"KelvoEngine.VRModule.dll", "KelvoEngine.XR", "XRDevice", "::Scripting::KelvoEngine::XR::XRDeviceProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "Event", "::Scripting::KelvoEngine::EventProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "GUI", "::Scripting::KelvoEngine::GUIProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "GUIContent", "::Scripting::KelvoEngine::GUIContentProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "GUILayoutEntry", "::Scripting::KelvoEngine::GUILayoutEntryProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "GUILayoutGroup", "::Scripting::KelvoEngine::GUILayoutGroupProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "GUIScrollGroup", "::Scripting::KelvoEngine::GUIScrollGroupProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "GUISkin", "::Scripting::KelvoEngine::GUISkinProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "GUIStyle", "::Scripting::KelvoEngine::GUIStyleProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "GUITargetAttribute", "::Scripting::KelvoEngine::GUITargetAttributeProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "GUIUtility", "::Scripting::KelvoEngine::GUIUtilityProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "ScrollViewState", "::Scripting::KelvoEngine::ScrollViewStateProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "SliderState", "::Scripting::KelvoEngine::SliderStateProxy"},
    {"KelvoEngine.IMGUIModule.dll", "KelvoEngine", "TextEditor", "::Scripting::KelvoEngine::TextEditorProxy"},
    {"KelvoEngine.ParticleSystemModule.dll", "KelvoEngine", "ParticleCollisionEvent", "::Scripting::KelvoEngine::ParticleCollisionEventProxy"},
    {"KelvoEngine.ParticleSystemModule.dll", "KelvoEngine", "ParticleSystem", "::Scripting::KelvoEngine::ParticleSystemProxy"},
    {"KelvoEngine.ParticleSystemModule.dll", "KelvoEngine", "ParticleSystem/Particle", "::Scripting::KelvoEngine::ParticleSystem::ParticleProxy"},
    {"KelvoEngine.ParticleSystemModule.dll", "KelvoEngine", "ParticleSystemRenderer", "::Scripting::KelvoEngine::ParticleSystemRendererProxy"},
    {"KelvoEngine.ParticleSystemModule.dll", "KelvoEngine", "ParticleSystemVertexStream", "::Scripting::KelvoEngine::ParticleSystemVertexStreamProxy"},
    {"KelvoEngine.PhysicsModule.dll", "KelvoEngine", "Collider", "::Scripting::KelvoEngine::ColliderProxy"},
    {"KelvoEngine.PhysicsModule.dll", "KelvoEngine", "BoxCollider", "::Scripting::KelvoEngine::BoxColliderProxy"},
    {"KelvoEngine.PhysicsModule.dll", "KelvoEngine", "CapsuleCollider", "::Scripting::KelvoEngine::CapsuleColliderProxy"},
    {"KelvoEngine.PhysicsModule.dll", "KelvoEngine", "Collision", "::Scripting::KelvoEngine::CollisionProxy"},
    {"KelvoEngine.PhysicsModule.dll", "KelvoEngine", "ContactPoint", "::Scripting::KelvoEngine::ContactPointProxy"},
    {"KelvoEngine.PhysicsModule.dll", "KelvoEngine", "ControllerColliderHit", "::Scripting::KelvoEngine::ControllerColliderHitProxy"},
    {"KelvoEngine.PhysicsModule.dll", "KelvoEngine", "MeshCollider", "::Scripting::KelvoEngine::MeshColliderProxy"},
    {"KelvoEngine.PhysicsModule.dll", "KelvoEngine", "Physics", "::Scripting::KelvoEngine::PhysicsProxy"},
    {"KelvoEngine.PhysicsModule.dll", "KelvoEngine", "RaycastHit", "::Scripting::KelvoEngine::RaycastHitProxy"},
    {"KelvoEngine.PhysicsModule.dll", "KelvoEngine", "SphereCollider", "::Scripting::KelvoEngine::SphereColliderProxy"},
    {"KelvoEngine.TextRenderingModule.dll", "KelvoEngine", "CharacterInfo", "::Scripting::KelvoEngine::CharacterInfoProxy"},
    {"KelvoEngine.TextRenderingModule.dll", "KelvoEngine", "Font", "::Scripting::KelvoEngine::FontProxy"},
    {"KelvoEngine.TextRenderingModule.dll", "KelvoEngine", "TextGenerator", "::Scripting::KelvoEngine::TextGeneratorProxy"},
    {"KelvoEngine.TextRenderingModule.dll", "KelvoEngine", "UICharInfo", "::Scripting::KelvoEngine::UICharInfoProxy"},
    {"KelvoEngine.TextRenderingModule.dll", "KelvoEngine", "UILineInfo", "::Scripting::KelvoEngine::UILineInfoProxy"},
    {"KelvoEngine.TextRenderingModule.dll", "KelvoEngine", "UIVertex", "::Scripting::KelvoEngine::UIVertexProxy"},
    {"KelvoEngine.GridModule.dll", "KelvoEngine", "GridLayout", "::Scripting::KelvoEngine::GridLayoutProxy"},
    {"KelvoEngine.KelvoWebRequestModule.dll", "KelvoEngine.Networking", "CertificateHandler", "::Scripting::KelvoEngine::Networking::CertificateHandlerProxy"},
    {"KelvoEngine.KelvoWebRequestModule.dll", "KelvoEngine.Networking", "DownloadHandler", "::Scripting::KelvoEngine::Networking::DownloadHandlerProxy"},
    {"KelvoEngine.KelvoWebRequestModule.dll", "KelvoEngine.Networking", "KelvoWebRequestAsyncOperation", "::Scripting::KelvoEngine::Networking::KelvoWebRequestAsyncOperationProxy"},
    {"KelvoEngine.KelvoWebRequestModule.dll", "KelvoEngineInternal", "WebRequestUtils", "::Scripting::KelvoEngineInternal::WebRequestUtilsProxy"},
    {"KelvoEngine.VFXModule.dll", "KelvoEngine.Experimental.VFX", "VFXEventAttribute", "::Scripting::KelvoEngine::Experimental::VFX::VFXEventAttributeProxy"},
    {"KelvoEngine.VFXModule.dll", "KelvoEngine.Experimental.VFX", "VFXExpressionValues", "::Scripting::KelvoEngine::Experimental::VFX::VFXExpressionValuesProxy"},
    {"KelvoEngine.VFXModule.dll", "KelvoEngine.Experimental.VFX", "VFXManager", "::Scripting::KelvoEngine::Experimental::VFX::VFXManagerProxy"},
    {"KelvoEngine.VFXModule.dll", "KelvoEngine.Experimental.VFX", "VFXSpawnerCallbacks", "::Scripting::KelvoEngine::Experimental::VFX::VFXSpawnerCallbacksProxy"},
    {"KelvoEngine.VFXModule.dll", "KelvoEngine.Experimental.VFX", "VFXSpawnerState", "::Scripting::KelvoEngine::Experimental::VFX::VFXSpawnerStateProxy"},
    {"KelvoEngine.VFXModule.dll", "KelvoEngine.Experimental.VFX", "VisualEffectAsset", "::Scripting::KelvoEngine::Experimental::VFX::VisualEffectAssetProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/AnalyticsCoreStatsUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::AnalyticsCoreStatsUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ClearIntermediateRenderers", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::ClearIntermediateRenderersProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ClearLines", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::ClearLinesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/DeliverIosPlatformEvents", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::DeliverIosPlatformEventsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/DirectorSampleTime", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::DirectorSampleTimeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/DispatchEventQueueEvents", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::DispatchEventQueueEventsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ExecuteMainThreadJobs", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::ExecuteMainThreadJobsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/GpuTimestamp", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::GpuTimestampProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PerformanceAnalyticsUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::PerformanceAnalyticsUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PhysicsResetInterpolatedTransformPosition", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::PhysicsResetInterpolatedTransformPositionProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PlayerCleanupCachedData", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::PlayerCleanupCachedDataProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PollHtcsPlayerConnection", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::PollHtcsPlayerConnectionProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PollPlayerConnection", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::PollPlayerConnectionProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/PresentBeforeUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::PresentBeforeUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ProcessMouseInWindow", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::ProcessMouseInWindowProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ProcessRemoteInput", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::ProcessRemoteInputProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ProfilerStartFrame", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::ProfilerStartFrameProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/RendererNotifyInvisible", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::RendererNotifyInvisibleProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ResetFrameStatsAfterPresent", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::ResetFrameStatsAfterPresentProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/ScriptRunDelayedStartupFrame", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::ScriptRunDelayedStartupFrameProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/SpriteAtlasManagerUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::SpriteAtlasManagerUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/TangoUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::TangoUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/KelvoWebRequestUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::KelvoWebRequestUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateAllKelvoWebStreams", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateAllKelvoWebStreamsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateAsyncReadbackManager", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateAsyncReadbackManagerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateCanvasRectTransform", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateCanvasRectTransformProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateInputManager", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateInputManagerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateKinect", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateKinectProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateMainGameViewRect", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateMainGameViewRectProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdatePreloading", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::UpdatePreloadingProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateStreamingManager", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateStreamingManagerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateTextureStreamingManager", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateTextureStreamingManagerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "EarlyUpdate/XRUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::XRUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/AudioFixedUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::AudioFixedUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/ClearLines", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::ClearLinesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedSampleTime", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::DirectorFixedSampleTimeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::DirectorFixedUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedUpdatePostPhysics", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::DirectorFixedUpdatePostPhysicsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/LegacyFixedAnimationUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::LegacyFixedAnimationUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/NewInputFixedUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::NewInputFixedUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/Physics2DFixedUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::Physics2DFixedUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/PhysicsFixedUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::PhysicsFixedUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/ScriptRunBehaviourFixedUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::ScriptRunBehaviourFixedUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/ScriptRunDelayedFixedFrameRate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::ScriptRunDelayedFixedFrameRateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "FixedUpdate/XRFixedUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::FixedUpdate::XRFixedUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Initialization", "::Scripting::KelvoEngine::Experimental::PlayerLoop::InitializationProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Initialization/AsyncUploadTimeSlicedUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::Initialization::AsyncUploadTimeSlicedUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Initialization/PlayerUpdateTime", "::Scripting::KelvoEngine::Experimental::PlayerLoop::Initialization::PlayerUpdateTimeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Initialization/SynchronizeInputs", "::Scripting::KelvoEngine::Experimental::PlayerLoop::Initialization::SynchronizeInputsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Initialization/SynchronizeState", "::Scripting::KelvoEngine::Experimental::PlayerLoop::Initialization::SynchronizeStateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Initialization/XREarlyUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::Initialization::XREarlyUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/BatchModeUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::BatchModeUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ClearImmediateRenderers", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::ClearImmediateRenderersProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/DirectorLateUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::DirectorLateUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/DirectorRenderImage", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::DirectorRenderImageProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::EndGraphicsJobsAfterScriptLateUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/EnlightenRuntimeUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::EnlightenRuntimeUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ExecuteGameCenterCallbacks", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::ExecuteGameCenterCallbacksProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/FinishFrameRendering", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::FinishFrameRenderingProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/GUIClearEvents", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::GUIClearEventsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/InputEndFrame", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::InputEndFrameProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/MemoryFrameMaintenance", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::MemoryFrameMaintenanceProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ParticleSystemEndUpdateAll", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::ParticleSystemEndUpdateAllProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PhysicsSkinnedClothBeginUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::PhysicsSkinnedClothBeginUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PhysicsSkinnedClothFinishUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::PhysicsSkinnedClothFinishUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerEmitCanvasGeometry", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerEmitCanvasGeometryProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFrameComplete", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerSendFrameCompleteProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFramePostPresent", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerSendFramePostPresentProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFrameStarted", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerSendFrameStartedProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerUpdateCanvases", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerUpdateCanvasesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/PresentAfterDraw", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::PresentAfterDrawProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ProcessWebSendMessages", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::ProcessWebSendMessagesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ProfilerEndFrame", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::ProfilerEndFrameProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ProfilerSynchronizeStats", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::ProfilerSynchronizeStatsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ResetInputAxis", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::ResetInputAxisProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ScriptRunDelayedDynamicFrameRate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::ScriptRunDelayedDynamicFrameRateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ShaderHandleErrors", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::ShaderHandleErrorsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/SortingGroupsUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::SortingGroupsUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/ThreadedLoadingDebug", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::ThreadedLoadingDebugProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/TriggerEndOfFrameCallbacks", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::TriggerEndOfFrameCallbacksProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAllRenderers", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateAllRenderersProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAllSkinnedMeshes", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateAllSkinnedMeshesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAudio", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateAudioProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCanvasRectTransform", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateCanvasRectTransformProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCaptureScreenshot", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateCaptureScreenshotProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCustomRenderTextures", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateCustomRenderTexturesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateRectTransform", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateRectTransformProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateResolution", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateResolutionProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateSubstance", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateSubstanceProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateVideo", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateVideoProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateVideoTextures", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateVideoTexturesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/VFXUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::VFXUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PostLateUpdate/XRPostPresent", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PostLateUpdate::XRPostPresentProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/AIUpdatePostScript", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::AIUpdatePostScriptProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/ConstraintManagerUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::ConstraintManagerUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorDeferredEvaluate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::DirectorDeferredEvaluateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorUpdateAnimationBegin", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::DirectorUpdateAnimationBeginProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorUpdateAnimationEnd", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::DirectorUpdateAnimationEndProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/EndGraphicsJobsAfterScriptUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::EndGraphicsJobsAfterScriptUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/LegacyAnimationUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::LegacyAnimationUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/ParticleSystemBeginUpdateAll", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::ParticleSystemBeginUpdateAllProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/ScriptRunBehaviourLateUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::ScriptRunBehaviourLateUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/KNetUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::KNetUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/UpdateMasterServerInterface", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::UpdateMasterServerInterfaceProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreLateUpdate/UpdateNetworkManager", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreLateUpdate::UpdateNetworkManagerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/AIUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreUpdate::AIUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/CheckTexFieldInput", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreUpdate::CheckTexFieldInputProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/IMGUISendQueuedEvents", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreUpdate::IMGUISendQueuedEventsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/NewInputUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreUpdate::NewInputUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/Physics2DUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreUpdate::Physics2DUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/PhysicsUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreUpdate::PhysicsUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/SendMouseEvents", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreUpdate::SendMouseEventsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/UpdateVideo", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreUpdate::UpdateVideoProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "PreUpdate/WindUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::PreUpdate::WindUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Update", "::Scripting::KelvoEngine::Experimental::PlayerLoop::UpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Update/DirectorUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::Update::DirectorUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Update/ScriptRunBehaviourUpdate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::Update::ScriptRunBehaviourUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Update/ScriptRunDelayedDynamicFrameRate", "::Scripting::KelvoEngine::Experimental::PlayerLoop::Update::ScriptRunDelayedDynamicFrameRateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.PlayerLoop", "Update/ScriptRunDelayedTasks", "::Scripting::KelvoEngine::Experimental::PlayerLoop::Update::ScriptRunDelayedTasksProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections", "Allocator", "::Scripting::Kelvo::Collections::AllocatorProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections", "DeallocateOnJobCompletionAttribute", "::Scripting::Kelvo::Collections::DeallocateOnJobCompletionAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections", "NativeDisableParallelForRestrictionAttribute", "::Scripting::Kelvo::Collections::NativeDisableParallelForRestrictionAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections", "NativeFixedLengthAttribute", "::Scripting::Kelvo::Collections::NativeFixedLengthAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections", "NativeMatchesParallelForLengthAttribute", "::Scripting::Kelvo::Collections::NativeMatchesParallelForLengthAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections", "ReadOnlyAttribute", "::Scripting::Kelvo::Collections::ReadOnlyAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections", "WriteOnlyAttribute", "::Scripting::Kelvo::Collections::WriteOnlyAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerAttribute", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeContainerAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerIsAtomicWriteOnlyAttribute", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeContainerIsAtomicWriteOnlyAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerIsReadOnlyAttribute", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeContainerIsReadOnlyAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerNeedsThreadIndexAttribute", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeContainerNeedsThreadIndexAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeallocateOnJobCompletionAttribute", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeContainerSupportsDeallocateOnJobCompletionAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeferredConvertListToArray", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeContainerSupportsDeferredConvertListToArrayProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeContainerSupportsMinMaxWriteRestrictionAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeDisableContainerSafetyRestrictionAttribute", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeDisableContainerSafetyRestrictionAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeDisableUnsafePtrRestrictionAttribute", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeDisableUnsafePtrRestrictionAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeSetClassTypeToNullOnScheduleAttribute", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeSetClassTypeToNullOnScheduleAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Collections.LowLevel.Unsafe", "NativeSetThreadIndexAttribute", "::Scripting::Kelvo::Collections::LowLevel::Unsafe::NativeSetThreadIndexAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Profiling", "ProfilerMarker", "::Scripting::Kelvo::Profiling::ProfilerMarkerProxy"},
    {"KelvoEngine.CoreModule.dll", "Kelvo.Profiling", "ProfilerMarker/AutoScope", "::Scripting::Kelvo::Profiling::ProfilerMarker::AutoScopeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Android", "Permission", "::Scripting::KelvoEngine::Android::PermissionProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "AnimationCurve", "::Scripting::KelvoEngine::AnimationCurveProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Application", "::Scripting::KelvoEngine::ApplicationProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "AssemblyIsEditorAssembly", "::Scripting::KelvoEngine::AssemblyIsEditorAssemblyProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "YieldInstruction", "::Scripting::KelvoEngine::YieldInstructionProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "AsyncOperation", "::Scripting::KelvoEngine::AsyncOperationProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "AttributeHelperEngine", "::Scripting::KelvoEngine::AttributeHelperEngineProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Object", "::Scripting::KelvoEngine::ObjectProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Component", "::Scripting::KelvoEngine::ComponentProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Behaviour", "::Scripting::KelvoEngine::BehaviourProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "BoneWeight", "::Scripting::KelvoEngine::BoneWeightProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "BootConfigData", "::Scripting::KelvoEngine::BootConfigDataProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Vector3", "::Scripting::KelvoEngine::Vector3Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Bounds", "::Scripting::KelvoEngine::BoundsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "BoundsInt", "::Scripting::KelvoEngine::BoundsIntProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "CachedAssetBundle", "::Scripting::KelvoEngine::CachedAssetBundleProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "CacheIndex", "::Scripting::KelvoEngine::CacheIndexProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Camera", "::Scripting::KelvoEngine::CameraProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ClassLibraryInitializer", "::Scripting::KelvoEngine::ClassLibraryInitializerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Color", "::Scripting::KelvoEngine::ColorProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Color32", "::Scripting::KelvoEngine::Color32Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ColorGamut", "::Scripting::KelvoEngine::ColorGamutProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ComputeBuffer", "::Scripting::KelvoEngine::ComputeBufferProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ComputeShader", "::Scripting::KelvoEngine::ComputeShaderProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ContextMenu", "::Scripting::KelvoEngine::ContextMenuProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Coroutine", "::Scripting::KelvoEngine::CoroutineProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Texture", "::Scripting::KelvoEngine::TextureProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Cubemap", "::Scripting::KelvoEngine::CubemapProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "CubemapArray", "::Scripting::KelvoEngine::CubemapArrayProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "CullingGroup", "::Scripting::KelvoEngine::CullingGroupProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "RenderTexture", "::Scripting::KelvoEngine::RenderTextureProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "CustomRenderTexture", "::Scripting::KelvoEngine::CustomRenderTextureProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "CustomRenderTextureUpdateZone", "::Scripting::KelvoEngine::CustomRenderTextureUpdateZoneProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "DefaultExecutionOrder", "::Scripting::KelvoEngine::DefaultExecutionOrderProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "DiagnosticSwitch", "::Scripting::KelvoEngine::DiagnosticSwitchProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Display", "::Scripting::KelvoEngine::DisplayProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "EnumInfo", "::Scripting::KelvoEngine::EnumInfoProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ExcludeFromObjectFactoryAttribute", "::Scripting::KelvoEngine::ExcludeFromObjectFactoryAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ExcludeFromPresetAttribute", "::Scripting::KelvoEngine::ExcludeFromPresetAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ExecuteAlways", "::Scripting::KelvoEngine::ExecuteAlwaysProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ExecuteInEditMode", "::Scripting::KelvoEngine::ExecuteInEditModeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ExposedReference`1", "::Scripting::KelvoEngine::ExposedReference_1Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ExtensionOfNativeClassAttribute", "::Scripting::KelvoEngine::ExtensionOfNativeClassAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "FailedToLoadScriptObject", "::Scripting::KelvoEngine::FailedToLoadScriptObjectProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "GameObject", "::Scripting::KelvoEngine::GameObjectProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Gradient", "::Scripting::KelvoEngine::GradientProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "GradientAlphaKey", "::Scripting::KelvoEngine::GradientAlphaKeyProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "GradientColorKey", "::Scripting::KelvoEngine::GradientColorKeyProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Hash128", "::Scripting::KelvoEngine::Hash128Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "HelpURLAttribute", "::Scripting::KelvoEngine::HelpURLAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "HideInInspector", "::Scripting::KelvoEngine::HideInInspectorProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ImageEffectAfterScale", "::Scripting::KelvoEngine::ImageEffectAfterScaleProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ImageEffectOpaque", "::Scripting::KelvoEngine::ImageEffectOpaqueProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ImageEffectTransformsToLDR", "::Scripting::KelvoEngine::ImageEffectTransformsToLDRProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Keyframe", "::Scripting::KelvoEngine::KeyframeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "LayerMask", "::Scripting::KelvoEngine::LayerMaskProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "LightmapData", "::Scripting::KelvoEngine::LightmapDataProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "LOD", "::Scripting::KelvoEngine::LODProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "LowerResBlitTexture", "::Scripting::KelvoEngine::LowerResBlitTextureProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ManagedStreamHelpers", "::Scripting::KelvoEngine::ManagedStreamHelpersProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Material", "::Scripting::KelvoEngine::MaterialProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Matrix4x4", "::Scripting::KelvoEngine::Matrix4x4Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Mesh", "::Scripting::KelvoEngine::MeshProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "MeshFilter", "::Scripting::KelvoEngine::MeshFilterProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Renderer", "::Scripting::KelvoEngine::RendererProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "MeshRenderer", "::Scripting::KelvoEngine::MeshRendererProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "MonoBehaviour", "::Scripting::KelvoEngine::MonoBehaviourProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ScriptableObject", "::Scripting::KelvoEngine::ScriptableObjectProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Plane", "::Scripting::KelvoEngine::PlaneProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "PreferBinarySerialization", "::Scripting::KelvoEngine::PreferBinarySerializationProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "PreloadData", "::Scripting::KelvoEngine::PreloadDataProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "PropertyName", "::Scripting::KelvoEngine::PropertyNameProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Quaternion", "::Scripting::KelvoEngine::QuaternionProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Rect", "::Scripting::KelvoEngine::RectProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "RectInt", "::Scripting::KelvoEngine::RectIntProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "RectOffset", "::Scripting::KelvoEngine::RectOffsetProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Transform", "::Scripting::KelvoEngine::TransformProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "RectTransform", "::Scripting::KelvoEngine::RectTransformProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ReflectionProbe", "::Scripting::KelvoEngine::ReflectionProbeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Resolution", "::Scripting::KelvoEngine::ResolutionProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "ResourceRequest", "::Scripting::KelvoEngine::ResourceRequestProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "SendMouseEvents", "::Scripting::KelvoEngine::SendMouseEventsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "SerializeField", "::Scripting::KelvoEngine::SerializeFieldProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "SerializePrivateVariables", "::Scripting::KelvoEngine::SerializePrivateVariablesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "SetupCoroutine", "::Scripting::KelvoEngine::SetupCoroutineProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Sprite", "::Scripting::KelvoEngine::SpriteProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "StackTraceUtility", "::Scripting::KelvoEngine::StackTraceUtilityProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Texture2D", "::Scripting::KelvoEngine::Texture2DProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Texture2DArray", "::Scripting::KelvoEngine::Texture2DArrayProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Texture3D", "::Scripting::KelvoEngine::Texture3DProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "TrackedReference", "::Scripting::KelvoEngine::TrackedReferenceProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "UnhandledExceptionHandler", "::Scripting::KelvoEngine::UnhandledExceptionHandlerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "KelvoException", "::Scripting::KelvoEngine::KelvoExceptionProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "KelvoSynchronizationContext", "::Scripting::KelvoEngine::KelvoSynchronizationContextProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Vector2", "::Scripting::KelvoEngine::Vector2Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Vector2Int", "::Scripting::KelvoEngine::Vector2IntProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Vector3Int", "::Scripting::KelvoEngine::Vector3IntProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "Vector4", "::Scripting::KelvoEngine::Vector4Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "WaitForEndOfFrame", "::Scripting::KelvoEngine::WaitForEndOfFrameProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "WaitForFixedUpdate", "::Scripting::KelvoEngine::WaitForFixedUpdateProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine", "WaitForSeconds", "::Scripting::KelvoEngine::WaitForSecondsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Events", "KelvoEventBase", "::Scripting::KelvoEngine::Events::KelvoEventBaseProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Events", "KelvoEvent", "::Scripting::KelvoEngine::Events::KelvoEventProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Events", "KelvoEvent`1", "::Scripting::KelvoEngine::Events::KelvoEvent_1Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Events", "KelvoEvent`2", "::Scripting::KelvoEngine::Events::KelvoEvent_2Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Events", "KelvoEvent`3", "::Scripting::KelvoEngine::Events::KelvoEvent_3Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Events", "KelvoEvent`4", "::Scripting::KelvoEngine::Events::KelvoEvent_4Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.GlobalIllumination", "LightDataGI", "::Scripting::KelvoEngine::Experimental::GlobalIllumination::LightDataGIProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.GlobalIllumination", "Lightmapping", "::Scripting::KelvoEngine::Experimental::GlobalIllumination::LightmappingProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.LowLevel", "PlayerLoopSystemInternal", "::Scripting::KelvoEngine::Experimental::LowLevel::PlayerLoopSystemInternalProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Playables", "CameraPlayable", "::Scripting::KelvoEngine::Experimental::Playables::CameraPlayableProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Playables", "MaterialEffectPlayable", "::Scripting::KelvoEngine::Experimental::Playables::MaterialEffectPlayableProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Playables", "TextureMixerPlayable", "::Scripting::KelvoEngine::Experimental::Playables::TextureMixerPlayableProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Playables", "TexturePlayableOutput", "::Scripting::KelvoEngine::Experimental::Playables::TexturePlayableOutputProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "BuiltinRuntimeReflectionSystem", "::Scripting::KelvoEngine::Experimental::Rendering::BuiltinRuntimeReflectionSystemProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "CameraProperties", "::Scripting::KelvoEngine::Experimental::Rendering::CameraPropertiesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "CoreCameraValues", "::Scripting::KelvoEngine::Experimental::Rendering::CoreCameraValuesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "CullResults", "::Scripting::KelvoEngine::Experimental::Rendering::CullResultsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "DrawShadowsSettings", "::Scripting::KelvoEngine::Experimental::Rendering::DrawShadowsSettingsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "RenderPipelineManager", "::Scripting::KelvoEngine::Experimental::Rendering::RenderPipelineManagerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "ScriptableCullingParameters", "::Scripting::KelvoEngine::Experimental::Rendering::ScriptableCullingParametersProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemSettings", "::Scripting::KelvoEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemSettingsProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemWrapper", "::Scripting::KelvoEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemWrapperProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "ShadowSplitData", "::Scripting::KelvoEngine::Experimental::Rendering::ShadowSplitDataProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "SupportedRenderingFeatures", "::Scripting::KelvoEngine::Experimental::Rendering::SupportedRenderingFeaturesProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "VisibleLight", "::Scripting::KelvoEngine::Experimental::Rendering::VisibleLightProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.Rendering", "VisibleReflectionProbe", "::Scripting::KelvoEngine::Experimental::Rendering::VisibleReflectionProbeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Experimental.U2D", "SpriteBone", "::Scripting::KelvoEngine::Experimental::U2D::SpriteBoneProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.iOS", "LocalNotification", "::Scripting::KelvoEngine::iOS::LocalNotificationProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.iOS", "OnDemandResourcesRequest", "::Scripting::KelvoEngine::iOS::OnDemandResourcesRequestProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.iOS", "RemoteNotification", "::Scripting::KelvoEngine::iOS::RemoteNotificationProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Networking.PlayerConnection", "PlayerConnection", "::Scripting::KelvoEngine::Networking::PlayerConnection::PlayerConnectionProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Playables", "Playable", "::Scripting::KelvoEngine::Playables::PlayableProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Playables", "PlayableAsset", "::Scripting::KelvoEngine::Playables::PlayableAssetProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Playables", "PlayableBehaviour", "::Scripting::KelvoEngine::Playables::PlayableBehaviourProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Playables", "PlayableGraph", "::Scripting::KelvoEngine::Playables::PlayableGraphProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Playables", "PlayableHandle", "::Scripting::KelvoEngine::Playables::PlayableHandleProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Playables", "PlayableOutput", "::Scripting::KelvoEngine::Playables::PlayableOutputProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Playables", "PlayableOutputHandle", "::Scripting::KelvoEngine::Playables::PlayableOutputHandleProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Playables", "ScriptPlayableOutput", "::Scripting::KelvoEngine::Playables::ScriptPlayableOutputProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Profiling", "Sampler", "::Scripting::KelvoEngine::Profiling::SamplerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Profiling", "CustomSampler", "::Scripting::KelvoEngine::Profiling::CustomSamplerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Profiling", "Profiler", "::Scripting::KelvoEngine::Profiling::ProfilerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Profiling", "Recorder", "::Scripting::KelvoEngine::Profiling::RecorderProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Profiling.Memory.Experimental", "MemoryProfiler", "::Scripting::KelvoEngine::Profiling::Memory::Experimental::MemoryProfilerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Rendering", "AsyncGPUReadbackRequest", "::Scripting::KelvoEngine::Rendering::AsyncGPUReadbackRequestProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Rendering", "CommandBuffer", "::Scripting::KelvoEngine::Rendering::CommandBufferProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Rendering", "GPUFence", "::Scripting::KelvoEngine::Rendering::GPUFenceProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Rendering", "GraphicsDeviceType", "::Scripting::KelvoEngine::Rendering::GraphicsDeviceTypeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Rendering", "PlatformKeywordSet", "::Scripting::KelvoEngine::Rendering::PlatformKeywordSetProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Rendering", "ReflectionProbeBlendInfo", "::Scripting::KelvoEngine::Rendering::ReflectionProbeBlendInfoProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Rendering", "ShaderKeyword", "::Scripting::KelvoEngine::Rendering::ShaderKeywordProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Rendering", "ShaderKeywordSet", "::Scripting::KelvoEngine::Rendering::ShaderKeywordSetProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Rendering", "ShaderKeywordType", "::Scripting::KelvoEngine::Rendering::ShaderKeywordTypeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Rendering", "SphericalHarmonicsL2", "::Scripting::KelvoEngine::Rendering::SphericalHarmonicsL2Proxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.SceneManagement", "SceneManager", "::Scripting::KelvoEngine::SceneManagement::SceneManagerProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.Serialization", "FormerlySerializedAsAttribute", "::Scripting::KelvoEngine::Serialization::FormerlySerializedAsAttributeProxy"},
    {"KelvoEngine.CoreModule.dll", "KelvoEngine.U2D", "SpriteAtlasManager", "::Scripting::KelvoEngine::U2D::SpriteAtlasManagerProxy"},
    {"KelvoEngine.GameCenterModule.dll", "KelvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "::Scripting::KelvoEngine::SocialPlatforms::GameCenter::GameCenterPlatformProxy"},
    {"KelvoEngine.GameCenterModule.dll", "KelvoEngine.SocialPlatforms.GameCenter", "GcAchievementData", "::Scripting::KelvoEngine::SocialPlatforms::GameCenter::GcAchievementDataProxy"},
    {"KelvoEngine.GameCenterModule.dll", "KelvoEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", "::Scripting::KelvoEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionDataProxy"},
    {"KelvoEngine.GameCenterModule.dll", "KelvoEngine.SocialPlatforms.GameCenter", "GcScoreData", "::Scripting::KelvoEngine::SocialPlatforms::GameCenter::GcScoreDataProxy"},
    {"KelvoEngine.GameCenterModule.dll", "KelvoEngine.SocialPlatforms.GameCenter", "GcUserProfileData", "::Scripting::KelvoEngine::SocialPlatforms::GameCenter::GcUserProfileDataProxy"},
    {"KelvoEngine.Physics2DModule.dll", "KelvoEngine", "Collider2D", "::Scripting::KelvoEngine::Collider2DProxy"},
    {"KelvoEngine.Physics2DModule.dll", "KelvoEngine", "Collision2D", "::Scripting::KelvoEngine::Collision2DProxy"},
    {"KelvoEngine.Physics2DModule.dll", "KelvoEngine", "ContactFilter2D", "::Scripting::KelvoEngine::ContactFilter2DProxy"},
    {"KelvoEngine.Physics2DModule.dll", "KelvoEngine", "ContactPoint2D", "::Scripting::KelvoEngine::ContactPoint2DProxy"},
    {"KelvoEngine.Physics2DModule.dll", "KelvoEngine", "Physics2D", "::Scripting::KelvoEngine::Physics2DProxy"},
    {"KelvoEngine.Physics2DModule.dll", "KelvoEngine", "PhysicsJobOptions2D", "::Scripting::KelvoEngine::PhysicsJobOptions2DProxy"},
    {"KelvoEngine.Physics2DModule.dll", "KelvoEngine", "RaycastHit2D", "::Scripting::KelvoEngine::RaycastHit2DProxy"},
    {"KelvoEngine.AIModule.dll", "KelvoEngine.AI", "NavMesh", "::Scripting::KelvoEngine::AI::NavMeshProxy"},
    {"KelvoEngine.AIModule.dll", "KelvoEngine.AI", "NavMeshBuildSource", "::Scripting::KelvoEngine::AI::NavMeshBuildSourceProxy"},
    {"KelvoEngine.AIModule.dll", "KelvoEngine.AI", "NavMeshTriangulation", "::Scripting::KelvoEngine::AI::NavMeshTriangulationProxy"},
    {"KelvoEngine.AssetBundleModule.dll", "KelvoEngine", "AssetBundleCreateRequest", "::Scripting::KelvoEngine::AssetBundleCreateRequestProxy"},
    {"KelvoEngine.AssetBundleModule.dll", "KelvoEngine", "AssetBundleRecompressOperation", "::Scripting::KelvoEngine::AssetBundleRecompressOperationProxy"},
    {"KelvoEngine.AssetBundleModule.dll", "KelvoEngine", "AssetBundleRequest", "::Scripting::KelvoEngine::AssetBundleRequestProxy"},
    {"KelvoEngine.AssetBundleModule.dll", "KelvoEngine", "BuildCompression", "::Scripting::KelvoEngine::BuildCompressionProxy"},
    {"KelvoEngine.ClothModule.dll", "KelvoEngine", "ClothSkinningCoefficient", "::Scripting::KelvoEngine::ClothSkinningCoefficientProxy"},
    {"KelvoEngine.ClothModule.dll", "KelvoEngine", "ClothSphereColliderPair", "::Scripting::KelvoEngine::ClothSphereColliderPairProxy"},
    {"KelvoEngine.InputModule.dll", "KelvoEngineInternal.Input", "NativeInputSystem", "::Scripting::KelvoEngineInternal::Input::NativeInputSystemProxy"},
    {"KelvoEngine.ARModule.dll", "KelvoEngine.XR.Tango", "PoseData", "::Scripting::KelvoEngine::XR::Tango::PoseDataProxy"},
    {"KelvoEngine.KelvoAnalyticsModule.dll", "KelvoEngine.Analytics", "AnalyticsSessionInfo", "::Scripting::KelvoEngine::Analytics::AnalyticsSessionInfoProxy"},
    {"KelvoEngine.KelvoAnalyticsModule.dll", "KelvoEngine.Analytics", "AnalyticsSessionState", "::Scripting::KelvoEngine::Analytics::AnalyticsSessionStateProxy"},
    {"KelvoEngine.KelvoAnalyticsModule.dll", "KelvoEngine.Analytics", "ContinuousEvent", "::Scripting::KelvoEngine::Analytics::ContinuousEventProxy"},
    {"KelvoEngine.KelvoAnalyticsModule.dll", "KelvoEngine", "RemoteConfigSettings", "::Scripting::KelvoEngine::RemoteConfigSettingsProxy"},
    {"KelvoEngine.KelvoAnalyticsModule.dll", "KelvoEngine", "RemoteSettings", "::Scripting::KelvoEngine::RemoteSettingsProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngine.Experimental.Video", "VideoClipPlayable", "::Scripting::KelvoEngine::Experimental::Video::VideoClipPlayableProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngine.Video", "Video3DLayout", "::Scripting::KelvoEngine::Video::Video3DLayoutProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngine.Video", "VideoAspectRatio", "::Scripting::KelvoEngine::Video::VideoAspectRatioProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngine.Video", "VideoAudioOutputMode", "::Scripting::KelvoEngine::Video::VideoAudioOutputModeProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngine.Video", "VideoClip", "::Scripting::KelvoEngine::Video::VideoClipProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngine.Video", "VideoPlayer", "::Scripting::KelvoEngine::Video::VideoPlayerProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngine.Video", "VideoRenderMode", "::Scripting::KelvoEngine::Video::VideoRenderModeProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngine.Video", "VideoSource", "::Scripting::KelvoEngine::Video::VideoSourceProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngine.Video", "VideoTimeReference", "::Scripting::KelvoEngine::Video::VideoTimeReferenceProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngine.Video", "VideoTimeSource", "::Scripting::KelvoEngine::Video::VideoTimeSourceProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngineInternal.Video", "VideoError", "::Scripting::KelvoEngineInternal::Video::VideoErrorProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngineInternal.Video", "VideoPixelFormat", "::Scripting::KelvoEngineInternal::Video::VideoPixelFormatProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngineInternal.Video", "VideoPlayback", "::Scripting::KelvoEngineInternal::Video::VideoPlaybackProxy"},
    {"KelvoEngine.VideoModule.dll", "KelvoEngineInternal.Video", "VideoPlaybackMgr", "::Scripting::KelvoEngineInternal::Video::VideoPlaybackMgrProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "AnimationEvent", "::Scripting::KelvoEngine::AnimationEventProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "AnimationState", "::Scripting::KelvoEngine::AnimationStateProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "Animator", "::Scripting::KelvoEngine::AnimatorProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "AnimatorClipInfo", "::Scripting::KelvoEngine::AnimatorClipInfoProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "AnimatorControllerParameter", "::Scripting::KelvoEngine::AnimatorControllerParameterProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "RuntimeAnimatorController", "::Scripting::KelvoEngine::RuntimeAnimatorControllerProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "AnimatorOverrideController", "::Scripting::KelvoEngine::AnimatorOverrideControllerProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "AnimatorStateInfo", "::Scripting::KelvoEngine::AnimatorStateInfoProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "AnimatorTransitionInfo", "::Scripting::KelvoEngine::AnimatorTransitionInfoProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "Avatar", "::Scripting::KelvoEngine::AvatarProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "AvatarMask", "::Scripting::KelvoEngine::AvatarMaskProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "HumanBone", "::Scripting::KelvoEngine::HumanBoneProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "SharedBetweenAnimatorsAttribute", "::Scripting::KelvoEngine::SharedBetweenAnimatorsAttributeProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "SkeletonBone", "::Scripting::KelvoEngine::SkeletonBoneProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine", "StateMachineBehaviour", "::Scripting::KelvoEngine::StateMachineBehaviourProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "AimConstraint", "::Scripting::KelvoEngine::Animations::AimConstraintProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "AnimationClipPlayable", "::Scripting::KelvoEngine::Animations::AnimationClipPlayableProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "AnimationLayerMixerPlayable", "::Scripting::KelvoEngine::Animations::AnimationLayerMixerPlayableProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "AnimationMixerPlayable", "::Scripting::KelvoEngine::Animations::AnimationMixerPlayableProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "AnimationMotionXToDeltaPlayable", "::Scripting::KelvoEngine::Animations::AnimationMotionXToDeltaPlayableProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "AnimationOffsetPlayable", "::Scripting::KelvoEngine::Animations::AnimationOffsetPlayableProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "AnimationPlayableOutput", "::Scripting::KelvoEngine::Animations::AnimationPlayableOutputProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "AnimationPosePlayable", "::Scripting::KelvoEngine::Animations::AnimationPosePlayableProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "AnimationRemoveScalePlayable", "::Scripting::KelvoEngine::Animations::AnimationRemoveScalePlayableProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "AnimatorControllerPlayable", "::Scripting::KelvoEngine::Animations::AnimatorControllerPlayableProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "ConstraintSource", "::Scripting::KelvoEngine::Animations::ConstraintSourceProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "LookAtConstraint", "::Scripting::KelvoEngine::Animations::LookAtConstraintProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "ParentConstraint", "::Scripting::KelvoEngine::Animations::ParentConstraintProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "PositionConstraint", "::Scripting::KelvoEngine::Animations::PositionConstraintProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "RotationConstraint", "::Scripting::KelvoEngine::Animations::RotationConstraintProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Animations", "ScaleConstraint", "::Scripting::KelvoEngine::Animations::ScaleConstraintProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Experimental.Animations", "AnimationHumanStream", "::Scripting::KelvoEngine::Experimental::Animations::AnimationHumanStreamProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Experimental.Animations", "AnimationScriptPlayable", "::Scripting::KelvoEngine::Experimental::Animations::AnimationScriptPlayableProxy"},
    {"KelvoEngine.AnimationModule.dll", "KelvoEngine.Experimental.Animations", "AnimationStream", "::Scripting::KelvoEngine::Experimental::Animations::AnimationStreamProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental", "IntegratedSubsystem", "::Scripting::KelvoEngine::Experimental::IntegratedSubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental", "IntegratedSubsystem`1", "::Scripting::KelvoEngine::Experimental::IntegratedSubsystem_1Proxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental", "IntegratedSubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::IntegratedSubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental", "IntegratedSubsystemDescriptor`1", "::Scripting::KelvoEngine::Experimental::IntegratedSubsystemDescriptor_1Proxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental", "Internal_SubsystemDescriptors", "::Scripting::KelvoEngine::Experimental::Internal_SubsystemDescriptorsProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental", "Internal_SubsystemInstances", "::Scripting::KelvoEngine::Experimental::Internal_SubsystemInstancesProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "BoundedPlane", "::Scripting::KelvoEngine::Experimental::XR::BoundedPlaneProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "MeshChangeState", "::Scripting::KelvoEngine::Experimental::XR::MeshChangeStateProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "MeshGenerationResult", "::Scripting::KelvoEngine::Experimental::XR::MeshGenerationResultProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "MeshGenerationStatus", "::Scripting::KelvoEngine::Experimental::XR::MeshGenerationStatusProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "MeshInfo", "::Scripting::KelvoEngine::Experimental::XR::MeshInfoProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "MeshVertexAttributes", "::Scripting::KelvoEngine::Experimental::XR::MeshVertexAttributesProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "PlaneAlignment", "::Scripting::KelvoEngine::Experimental::XR::PlaneAlignmentProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "ReferencePoint", "::Scripting::KelvoEngine::Experimental::XR::ReferencePointProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "TrackableId", "::Scripting::KelvoEngine::Experimental::XR::TrackableIdProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "TrackableType", "::Scripting::KelvoEngine::Experimental::XR::TrackableTypeProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "TrackingState", "::Scripting::KelvoEngine::Experimental::XR::TrackingStateProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRCameraSubsystem", "::Scripting::KelvoEngine::Experimental::XR::XRCameraSubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRCameraSubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::XR::XRCameraSubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRDepthSubsystem", "::Scripting::KelvoEngine::Experimental::XR::XRDepthSubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRDepthSubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::XR::XRDepthSubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRDisplaySubsystem", "::Scripting::KelvoEngine::Experimental::XR::XRDisplaySubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRDisplaySubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::XR::XRDisplaySubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRExampleSubsystem", "::Scripting::KelvoEngine::Experimental::XR::XRExampleSubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRExampleSubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::XR::XRExampleSubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRInputSubsystem", "::Scripting::KelvoEngine::Experimental::XR::XRInputSubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRInputSubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::XR::XRInputSubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRMeshSubsystem", "::Scripting::KelvoEngine::Experimental::XR::XRMeshSubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRMeshSubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::XR::XRMeshSubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRPlaneSubsystem", "::Scripting::KelvoEngine::Experimental::XR::XRPlaneSubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRPlaneSubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::XR::XRPlaneSubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRRaycastHit", "::Scripting::KelvoEngine::Experimental::XR::XRRaycastHitProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRRaycastSubsystem", "::Scripting::KelvoEngine::Experimental::XR::XRRaycastSubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRRaycastSubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::XR::XRRaycastSubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRReferencePointSubsystem", "::Scripting::KelvoEngine::Experimental::XR::XRReferencePointSubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRReferencePointSubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::XR::XRReferencePointSubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRSessionSubsystem", "::Scripting::KelvoEngine::Experimental::XR::XRSessionSubsystemProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.Experimental.XR", "XRSessionSubsystemDescriptor", "::Scripting::KelvoEngine::Experimental::XR::XRSessionSubsystemDescriptorProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.XR", "InputDevice", "::Scripting::KelvoEngine::XR::InputDeviceProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.XR", "InputTracking", "::Scripting::KelvoEngine::XR::InputTrackingProxy"},
    {"KelvoEngine.XRModule.dll", "KelvoEngine.XR", "XRNodeState", "::Scripting::KelvoEngine::XR::XRNodeStateProxy"},
};
constexpr size_t kProxyCount = sizeof(kProxyTypes) / sizeof(kProxyTypes[0]);

ScriptingProxy g_Proxies[kProxyCount];

ScriptingFieldProxy g_GUIContentFields[] = {{-1, "Text", nullptr}, {-1, "Image", nullptr}, {-1, "Tooltip", nullptr}};
ScriptingFieldProxy g_ObjectFields[] = {{-1, "CachedPtr", nullptr}};

size_t IndexOf(const char* proxyName)
{
    for (size_t i = 0; i < kProxyCount; ++i)
        if (std::strcmp(kProxyTypes[i].proxyName, proxyName) == 0)
            return i;
    return kProxyCount;
}

// Attaches the field records to the two field proxies during static initialisation.
template<size_t N>
bool AttachFields(const char* proxyName, ScriptingFieldProxy (&fields)[N])
{
    const size_t index = IndexOf(proxyName);
    if (index == kProxyCount)
        return false;
    g_Proxies[index].fields = fields;
    g_Proxies[index].fieldCount = static_cast<int32_t>(N);
    return true;
}
const bool kFieldsAttached = AttachFields("::Scripting::KelvoEngine::GUIContentProxy", g_GUIContentFields) &&
    AttachFields("::Scripting::KelvoEngine::ObjectProxy", g_ObjectFields);

// A missing type leaves the proxy unresolved without a message. A field the class lacks keeps
// offset -1 and a null field; the rest of the proxy is still usable.
void InitializeProxy(size_t index)
{
    const ScriptingProxyType& type = kProxyTypes[index];
    ScriptingProxy& proxy = g_Proxies[index];
    proxy.klass = Scripting::FindClass(type.assembly, type.nameSpace, type.name);
    if (proxy.klass == nullptr)
        return;
    proxy.emptyArray.AcquireStrong(ScriptingRuntime::NewArray(proxy.klass, 0));
    for (int32_t i = 0; i < proxy.fieldCount; ++i)
    {
        ScriptingFieldProxy& record = proxy.fields[i];
        char fieldName[64] = "m_";
        std::strncat(fieldName, record.name, sizeof(fieldName) - 3);
        record.field = proxy.klass->FindField(fieldName);
        record.offset = record.field != nullptr ? ScriptingRuntime::FieldGetOffset(record.field) : -1;
    }
}

void CleanupProxy(size_t index)
{
    ScriptingProxy& proxy = g_Proxies[index];
    proxy.klass = nullptr;
    proxy.emptyArray.Release();
    for (int32_t i = 0; i < proxy.fieldCount; ++i)
    {
        proxy.fields[i].field = nullptr;
        proxy.fields[i].offset = -1;
    }
}

// The registry's entries take functions without arguments: one pair per proxy.
template<size_t I>
void InitializeProxyAt()
{
    InitializeProxy(I);
}
template<size_t I>
void CleanupProxyAt()
{
    CleanupProxy(I);
}
template<size_t... I>
constexpr auto MakeFunctionTables(std::index_sequence<I...>)
{
    struct Tables
    {
        ScriptingProxyFunction initialize[sizeof...(I)];
        ScriptingProxyFunction cleanup[sizeof...(I)];
    };
    return Tables{{&InitializeProxyAt<I>...}, {&CleanupProxyAt<I>...}};
}
constexpr auto kFunctions = MakeFunctionTables(std::make_index_sequence<kProxyCount>());

void RegisterProxy(void* userData)
{
    const size_t index = reinterpret_cast<size_t>(userData);
    GetScriptingProxyRegistry()->Register(kProxyTypes[index].proxyName, kFunctions.initialize[index], kFunctions.cleanup[index]);
}

// Each proxy's registrar sits in the start-up list at order 0, after the registry, and leaves
// it again at process exit.
struct ProxyRegistrars
{
    ProxyRegistrars()
    {
        for (size_t i = 0; i < kProxyCount; ++i)
            RegisterInitializeAndCleanup(records[i], &RegisterProxy, nullptr, 0, reinterpret_cast<void*>(i));
    }
    ~ProxyRegistrars()
    {
        for (size_t i = 0; i < kProxyCount; ++i)
            UnregisterInitializeAndCleanup(records[i]);
    }
    InitializeAndCleanupRecord records[kProxyCount] = {};
};
ProxyRegistrars g_Registrars;
}

size_t GetScriptingProxyCount()
{
    return ScriptingProxiesFile::kProxyCount;
}

const ScriptingProxyType& GetScriptingProxyType(size_t index)
{
    return ScriptingProxiesFile::kProxyTypes[index];
}

const ScriptingProxy& GetScriptingProxy(size_t index)
{
    return ScriptingProxiesFile::g_Proxies[index];
}

const ScriptingProxy* FindScriptingProxy(const char* proxyName)
{
    const size_t index = ScriptingProxiesFile::IndexOf(proxyName);
    return index < ScriptingProxiesFile::kProxyCount ? &ScriptingProxiesFile::g_Proxies[index] : nullptr;
}
