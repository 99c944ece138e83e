#include "Runtime/Modules/ModuleRegistry.h"

#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace ModuleRegistryDetail
{
// ---- requirement tables (duplicates are part of the data and do no harm)

const ComponentRequirementPair kCoreRequirements[] = {
    {kClassIDBillboardRenderer, kClassIDTransform},
    {kClassIDCamera, kClassIDTransform},
    {kClassIDGUIElement, kClassIDTransform},
    {kClassIDGUITexture, kClassIDTransform},
    {kClassIDTrailRenderer, kClassIDTransform},
    {kClassIDLineRenderer, kClassIDTransform},
    {kClassIDRenderer, kClassIDTransform},
    {kClassIDLight, kClassIDTransform},
    {kClassIDLight, kClassIDTransform},
    {kClassIDMeshFilter, kClassIDTransform},
    {kClassIDHalo, kClassIDTransform},
    {kClassIDSkinnedMeshRenderer, kClassIDTransform},
    {kClassIDMeshRenderer, kClassIDTransform},
    {kClassIDSpriteRenderer, kClassIDTransform},
    {kClassIDSpriteRenderer, kClassIDTransform},
    {kClassIDSortingGroup, kClassIDTransform},
    {kClassIDFlareLayer, kClassIDCamera},
    {kClassIDGUILayer, kClassIDCamera},
};
const ComponentRequirementPair kParticleSystemRequirements[] = {
    {kClassIDParticleSystem, kClassIDTransform},
    {kClassIDParticleSystem, kClassIDTransform},
    {kClassIDParticleSystemRenderer, kClassIDTransform},
    {kClassIDParticleSystemRenderer, kClassIDTransform},
    {kClassIDParticleSystemRenderer, kClassIDTransform},
    {kClassIDParticleSystemForceField, kClassIDTransform},
};
const ComponentRequirementPair kPhysicsRequirements[] = {
    {kClassIDRigidbody, kClassIDTransform},
    {kClassIDCollider, kClassIDTransform},
    {kClassIDCharacterController, kClassIDTransform},
    {kClassIDMeshCollider, kClassIDTransform},
    {kClassIDCapsuleCollider, kClassIDTransform},
    {kClassIDBoxCollider, kClassIDTransform},
    {kClassIDSphereCollider, kClassIDTransform},
    {kClassIDConstantForce, kClassIDRigidbody},
    {kClassIDJoint, kClassIDRigidbody},
    {kClassIDHingeJoint, kClassIDRigidbody},
    {kClassIDSpringJoint, kClassIDRigidbody},
    {kClassIDFixedJoint, kClassIDRigidbody},
    {kClassIDCharacterJoint, kClassIDRigidbody},
    {kClassIDConfigurableJoint, kClassIDRigidbody},
};
const ComponentRequirementPair kVehiclesRequirements[] = {
    {kClassIDWheelCollider, kClassIDTransform},
};
const ComponentRequirementPair kClothRequirements[] = {
    {kClassIDCloth, kClassIDTransform},
    {kClassIDCloth, kClassIDSkinnedMeshRenderer},
};
const ComponentRequirementPair kAnimationRequirements[] = {
    {kClassIDAimConstraint, kClassIDTransform},
    {kClassIDPositionConstraint, kClassIDTransform},
    {kClassIDRotationConstraint, kClassIDTransform},
    {kClassIDScaleConstraint, kClassIDTransform},
    {kClassIDLookAtConstraint, kClassIDTransform},
    {kClassIDParentConstraint, kClassIDTransform},
};
const ComponentRequirementPair kUIRequirements[] = {
    {kClassIDCanvas, kClassIDRectTransform},
};
const ComponentRequirementPair kTerrainPhysicsRequirements[] = {
    {kClassIDTerrainCollider, kClassIDTransform},
};
const ComponentRequirementPair kAudioRequirements[] = {
    {kClassIDAudioListener, kClassIDTransform},
    {kClassIDAudioSource, kClassIDTransform},
    {kClassIDAudioReverbZone, kClassIDTransform},
    {kClassIDAudioLowPassFilter, kClassIDAudioBehaviour},
    {kClassIDAudioHighPassFilter, kClassIDAudioBehaviour},
    {kClassIDAudioDistortionFilter, kClassIDAudioBehaviour},
    {kClassIDAudioEchoFilter, kClassIDAudioBehaviour},
    {kClassIDAudioChorusFilter, kClassIDAudioBehaviour},
    {kClassIDAudioReverbFilter, kClassIDAudioBehaviour},
};
const ComponentRequirementPair kGridRequirements[] = {
    {kClassIDGrid, kClassIDTransform},
    {kClassIDGrid, kClassIDTransform},
    {kClassIDGridLayout, kClassIDTransform},
};
const ComponentRequirementPair kPhysics2DRequirements[] = {
    {kClassIDRigidbody2D, kClassIDTransform},
    {kClassIDCollider2D, kClassIDTransform},
    {kClassIDCircleCollider2D, kClassIDTransform},
    {kClassIDCapsuleCollider2D, kClassIDTransform},
    {kClassIDEdgeCollider2D, kClassIDTransform},
    {kClassIDBoxCollider2D, kClassIDTransform},
    {kClassIDPolygonCollider2D, kClassIDTransform},
    {kClassIDCompositeCollider2D, kClassIDRigidbody2D},
    {kClassIDCompositeCollider2D, kClassIDTransform},
    {kClassIDJoint2D, kClassIDTransform},
    {kClassIDJoint2D, kClassIDRigidbody2D},
    {kClassIDAnchoredJoint2D, kClassIDTransform},
    {kClassIDAnchoredJoint2D, kClassIDRigidbody2D},
    {kClassIDSpringJoint2D, kClassIDTransform},
    {kClassIDSpringJoint2D, kClassIDRigidbody2D},
    {kClassIDDistanceJoint2D, kClassIDTransform},
    {kClassIDDistanceJoint2D, kClassIDRigidbody2D},
    {kClassIDFrictionJoint2D, kClassIDTransform},
    {kClassIDFrictionJoint2D, kClassIDRigidbody2D},
    {kClassIDHingeJoint2D, kClassIDTransform},
    {kClassIDHingeJoint2D, kClassIDRigidbody2D},
    {kClassIDRelativeJoint2D, kClassIDTransform},
    {kClassIDRelativeJoint2D, kClassIDRigidbody2D},
    {kClassIDSliderJoint2D, kClassIDTransform},
    {kClassIDSliderJoint2D, kClassIDRigidbody2D},
    {kClassIDTargetJoint2D, kClassIDTransform},
    {kClassIDTargetJoint2D, kClassIDRigidbody2D},
    {kClassIDFixedJoint2D, kClassIDTransform},
    {kClassIDFixedJoint2D, kClassIDRigidbody2D},
    {kClassIDWheelJoint2D, kClassIDTransform},
    {kClassIDWheelJoint2D, kClassIDRigidbody2D},
    {kClassIDConstantForce2D, kClassIDRigidbody2D},
};
const ComponentRequirementPair kSpriteMaskRequirements[] = {
    {kClassIDSpriteMask, kClassIDTransform},
};
const ComponentRequirementPair kSpriteShapeRequirements[] = {
    {kClassIDSpriteShapeRenderer, kClassIDTransform},
};
const ComponentRequirementPair kStreamingRequirements[] = {
    {kClassIDStreamingController, kClassIDCamera},
};
const ComponentRequirementPair kTextRenderingRequirements[] = {
    {kClassIDGUIText, kClassIDTransform},
    {kClassIDTextMesh, kClassIDTransform},
    {kClassIDTextMesh, kClassIDMeshRenderer},
};
const ComponentRequirementPair kTilemapRequirements[] = {
    {kClassIDTilemap, kClassIDTransform},
    {kClassIDTilemap, kClassIDTransform},
    {kClassIDTilemapRenderer, kClassIDTilemap},
    {kClassIDTilemapRenderer, kClassIDTransform},
    {kClassIDTilemapCollider2D, kClassIDTilemap},
    {kClassIDTilemapCollider2D, kClassIDTransform},
};
const ComponentRequirementPair kVFXRequirements[] = {
    {kClassIDVisualEffect, kClassIDTransform},
    {kClassIDVFXRenderer, kClassIDTransform},
};
const ComponentRequirementPair kVideoRequirements[] = {
    {kClassIDVideoPlayer, kClassIDTransform},
};

#define KELVO_REQUIREMENT_TABLE(Name) const ComponentRequirementTable k##Name##Table = {k##Name##Requirements, sizeof(k##Name##Requirements) / sizeof(k##Name##Requirements[0])}
KELVO_REQUIREMENT_TABLE(Core);
KELVO_REQUIREMENT_TABLE(ParticleSystem);
KELVO_REQUIREMENT_TABLE(Physics);
KELVO_REQUIREMENT_TABLE(Vehicles);
KELVO_REQUIREMENT_TABLE(Cloth);
KELVO_REQUIREMENT_TABLE(Animation);
KELVO_REQUIREMENT_TABLE(UI);
KELVO_REQUIREMENT_TABLE(TerrainPhysics);
KELVO_REQUIREMENT_TABLE(Audio);
KELVO_REQUIREMENT_TABLE(Grid);
KELVO_REQUIREMENT_TABLE(Physics2D);
KELVO_REQUIREMENT_TABLE(SpriteMask);
KELVO_REQUIREMENT_TABLE(SpriteShape);
KELVO_REQUIREMENT_TABLE(Streaming);
KELVO_REQUIREMENT_TABLE(TextRendering);
KELVO_REQUIREMENT_TABLE(Tilemap);
KELVO_REQUIREMENT_TABLE(VFX);
KELVO_REQUIREMENT_TABLE(Video);
#undef KELVO_REQUIREMENT_TABLE
// Modules without requirements share one empty table.
const ComponentRequirementTable kEmptyTable = {nullptr, 0};

// ---- the classes each module stamps (its own registration first, then what its code
// registers beside it)

const int32_t kCoreClasses[] = {kClassIDBehaviour, kClassIDBillboardAsset, kClassIDBillboardRenderer, kClassIDCamera,
    kClassIDLowerResBlitTexture, kClassIDPreloadData, kClassIDComponent, kClassIDFlareLayer, kClassIDGUIElement,
    kClassIDGUITexture, kClassIDGUILayer, kClassIDGameObject, kClassIDLightmapSettings, kClassIDLightProbes,
    kClassIDQualitySettings, kClassIDTrailRenderer, kClassIDLineRenderer, kClassIDRenderer, kClassIDRenderSettings,
    kClassIDShader, kClassIDMaterial, kClassIDOcclusionPortal, kClassIDOcclusionArea, kClassIDFlare, kClassIDLensFlare,
    kClassIDProjector, kClassIDLight, kClassIDSkybox, kClassIDMeshFilter, kClassIDHalo, kClassIDLightProbeProxyVolume,
    kClassIDSkinnedMeshRenderer, kClassIDMeshRenderer, kClassIDGraphicsSettings, kClassIDLODGroup,
    kClassIDLightProbeGroup, kClassIDMesh, kClassIDMonoBehaviour, kClassIDReflectionProbe,
    kClassIDShaderVariantCollection, kClassIDComputeShader, kClassIDTextAsset, kClassIDTexture, kClassIDTexture2D,
    kClassIDCubemap, kClassIDTexture3D, kClassIDTexture2DArray, kClassIDCubemapArray, kClassIDSparseTexture,
    kClassIDRenderTexture, kClassIDCustomRenderTexture, kClassIDRenderPassAttachment, kClassIDRectTransform,
    kClassIDTransform, kClassIDSpriteRenderer, kClassIDSprite, kClassIDSortingGroup, kClassIDSpriteAtlas};
const int32_t kParticleSystemClasses[] = {kClassIDParticleSystem, kClassIDParticleSystemRenderer,
    kClassIDParticleSystemForceField};
const int32_t kPhysicsClasses[] = {kClassIDPhysicMaterial, kClassIDRigidbody, kClassIDCollider,
    kClassIDCharacterController, kClassIDMeshCollider, kClassIDCapsuleCollider, kClassIDBoxCollider,
    kClassIDSphereCollider, kClassIDConstantForce, kClassIDJoint, kClassIDHingeJoint, kClassIDSpringJoint,
    kClassIDFixedJoint, kClassIDCharacterJoint, kClassIDConfigurableJoint, kClassIDPhysicsManager};
const int32_t kVehiclesClasses[] = {kClassIDWheelCollider};
const int32_t kClothClasses[] = {kClassIDCloth};
const int32_t kAnimationClasses[] = {kClassIDAimConstraint, kClassIDAnimationClip, kClassIDAnimator,
    kClassIDAnimatorOverrideController, kClassIDAvatar, kClassIDAvatarMask, kClassIDPositionConstraint,
    kClassIDRotationConstraint, kClassIDScaleConstraint, kClassIDLookAtConstraint, kClassIDMotion,
    kClassIDParentConstraint, kClassIDRuntimeAnimatorController, kClassIDAnimation, kClassIDAnimatorController,
    kClassIDIConstraint};
const int32_t kUIClasses[] = {kClassIDCanvas, kClassIDCanvasGroup, kClassIDCanvasRenderer};
const int32_t kTerrainPhysicsClasses[] = {kClassIDTerrainCollider};
const int32_t kAIClasses[] = {kClassIDNavMeshAgent, kClassIDNavMeshObstacle, kClassIDOffMeshLink, kClassIDNavMeshData,
    kClassIDNavMeshSettings, kClassIDNavMeshProjectSettings};
const int32_t kAssetBundleClasses[] = {kClassIDAssetBundle, kClassIDAssetBundleManifest};
const int32_t kAudioClasses[] = {kClassIDWebCamTexture, kClassIDAudioClip, kClassIDAudioBehaviour,
    kClassIDAudioListener, kClassIDAudioSource, kClassIDAudioReverbZone, kClassIDAudioLowPassFilter,
    kClassIDAudioHighPassFilter, kClassIDAudioDistortionFilter, kClassIDAudioEchoFilter, kClassIDAudioChorusFilter,
    kClassIDAudioReverbFilter, kClassIDAudioMixer, kClassIDAudioMixerSnapshot, kClassIDAudioMixerGroup,
    kClassIDAudioManager, kClassIDSampleClip, kClassIDAudioFilter, kClassIDBaseVideoTexture};
const int32_t kDirectorClasses[] = {kClassIDPlayableDirector};
const int32_t kGridClasses[] = {kClassIDGrid, kClassIDGridLayout};
const int32_t kLocalizationClasses[] = {kClassIDLocalizationAsset};
const int32_t kPhysics2DClasses[] = {kClassIDRigidbody2D, kClassIDCollider2D, kClassIDCircleCollider2D,
    kClassIDCapsuleCollider2D, kClassIDEdgeCollider2D, kClassIDBoxCollider2D, kClassIDPolygonCollider2D,
    kClassIDCompositeCollider2D, kClassIDJoint2D, kClassIDAnchoredJoint2D, kClassIDSpringJoint2D,
    kClassIDDistanceJoint2D, kClassIDFrictionJoint2D, kClassIDHingeJoint2D, kClassIDRelativeJoint2D,
    kClassIDSliderJoint2D, kClassIDTargetJoint2D, kClassIDFixedJoint2D, kClassIDWheelJoint2D, kClassIDEffector2D,
    kClassIDAreaEffector2D, kClassIDBuoyancyEffector2D, kClassIDPointEffector2D, kClassIDPlatformEffector2D,
    kClassIDSurfaceEffector2D, kClassIDPhysicsUpdateBehaviour2D, kClassIDConstantForce2D, kClassIDPhysicsMaterial2D,
    kClassIDPhysics2DSettings};
const int32_t kSpriteMaskClasses[] = {kClassIDSpriteMask};
const int32_t kSpriteShapeClasses[] = {kClassIDSpriteShapeRenderer};
const int32_t kStreamingClasses[] = {kClassIDStreamingController, kClassIDStreamingManager};
const int32_t kSubstanceClasses[] = {kClassIDProceduralMaterial, kClassIDProceduralTexture, kClassIDSubstanceArchive};
const int32_t kTerrainClasses[] = {kClassIDTerrain, kClassIDTree, kClassIDSpeedTreeWindAsset, kClassIDTerrainData,
    kClassIDTerrainLayer};
const int32_t kTextRenderingClasses[] = {kClassIDGUIText, kClassIDTextMesh, kClassIDFont};
const int32_t kTilemapClasses[] = {kClassIDTilemap, kClassIDTilemapRenderer, kClassIDTilemapCollider2D};
const int32_t kUmbraClasses[] = {kClassIDOcclusionCullingSettings};
const int32_t kKelvoConnectClasses[] = {kClassIDKelvoConnectSettings};
const int32_t kVFXClasses[] = {kClassIDVisualEffectAsset, kClassIDVisualEffect, kClassIDVFXRenderer, kClassIDVFXManager};
const int32_t kVideoClasses[] = {kClassIDVideoClip, kClassIDVideoPlayer};
const int32_t kWindClasses[] = {kClassIDWindZone};

// ---- loaded flags and hooks: constant-initialised, so module code may attach its hooks
// from any static initialiser.

constexpr size_t kModuleCount = 57;
// The state slot of the scripting runtime's pseudo-module, after the modules.
constexpr size_t kScriptingRuntimeSlot = kModuleCount;

struct ModuleState
{
    bool loaded;
    uint32_t loadCount;
    ModuleCallback onInitialize;
    ModuleCallback onCleanup;
};
constinit ModuleState g_ModuleStates[kModuleCount + 1] = {};

void InitializeModuleAt(size_t slot)
{
    ModuleState& state = g_ModuleStates[slot];
    if (state.loaded)
        return;
    state.loaded = true;
    ++state.loadCount;
    if (state.onInitialize != nullptr)
        state.onInitialize();
}

void CleanupModuleAt(size_t slot)
{
    ModuleState& state = g_ModuleStates[slot];
    if (!state.loaded)
        return;
    state.loaded = false;
    if (state.onCleanup != nullptr)
        state.onCleanup();
}

void RegisterModuleAt(ModuleRegistry& registry, size_t slot);

// One distinct function per module and callback, so that each list entry names its module.
template<size_t Slot>
void InitializeModule()
{
    InitializeModuleAt(Slot);
}
template<size_t Slot>
void CleanupModule()
{
    CleanupModuleAt(Slot);
}
template<size_t Slot>
void ModulePlaceholder()
{
}
template<size_t Slot>
void RegisterModule(ModuleRegistry& registry)
{
    RegisterModuleAt(registry, Slot);
}

template<size_t Slot, size_t ClassCount>
constexpr ModuleDescription Describe(const char* name, const int32_t (&classes)[ClassCount], const ComponentRequirementTable& table)
{
    return ModuleDescription{name, classes, ClassCount, &table, &RegisterModule<Slot>, &InitializeModule<Slot>,
        &ModulePlaceholder<Slot>, &CleanupModule<Slot>};
}
template<size_t Slot>
constexpr ModuleDescription Describe(const char* name, const ComponentRequirementTable& table = kEmptyTable)
{
    return ModuleDescription{name, nullptr, 0, &table, &RegisterModule<Slot>, &InitializeModule<Slot>,
        &ModulePlaceholder<Slot>, &CleanupModule<Slot>};
}

// Module-registration order. The slot numbers are the positions (a test checks them).
constexpr ModuleDescription kModules[kModuleCount] = {
    Describe<0>("Core", kCoreClasses, kCoreTable),
    Describe<1>("AI", kAIClasses, kEmptyTable),
    Describe<2>("Accessibility"),
    Describe<3>("Analytics"),
    Describe<4>("Animation", kAnimationClasses, kAnimationTable),
    Describe<5>("AssetBundle", kAssetBundleClasses, kEmptyTable),
    Describe<6>("Audio", kAudioClasses, kAudioTable),
    Describe<7>("Clipboard"),
    Describe<8>("Cloth", kClothClasses, kClothTable),
    Describe<9>("TransportSecurity"),
    Describe<10>("Diagnostics"),
    Describe<11>("Director", kDirectorClasses, kEmptyTable),
    Describe<12>("Environment"),
    Describe<13>("GameCenter"),
    Describe<14>("Gizmos"),
    Describe<15>("Grid", kGridClasses, kGridTable),
    Describe<16>("IMGUI"),
    Describe<17>("ImageConversion"),
    Describe<18>("Input"),
    Describe<19>("JSONSerialize"),
    Describe<20>("Localization", kLocalizationClasses, kEmptyTable),
    Describe<21>("ParticleSystem", kParticleSystemClasses, kParticleSystemTable),
    Describe<22>("PerformanceReporting"),
    Describe<23>("Physics", kPhysicsClasses, kPhysicsTable),
    Describe<24>("Physics2D", kPhysics2DClasses, kPhysics2DTable),
    Describe<25>("Profiler"),
    Describe<26>("ScreenCapture"),
    Describe<27>("SharedInternals"),
    Describe<28>("SpriteMask", kSpriteMaskClasses, kSpriteMaskTable),
    Describe<29>("SpriteShape", kSpriteShapeClasses, kSpriteShapeTable),
    Describe<30>("Streaming", kStreamingClasses, kStreamingTable),
    Describe<31>("StyleSheets"),
    Describe<32>("Substance", kSubstanceClasses, kEmptyTable),
    Describe<33>("Terrain", kTerrainClasses, kEmptyTable),
    Describe<34>("TerrainPhysics", kTerrainPhysicsClasses, kTerrainPhysicsTable),
    Describe<35>("TextRendering", kTextRenderingClasses, kTextRenderingTable),
    Describe<36>("Threading"),
    Describe<37>("Tilemap", kTilemapClasses, kTilemapTable),
    Describe<38>("Timeline"),
    Describe<39>("UI", kUIClasses, kUITable),
    Describe<40>("UIElements"),
    Describe<41>("UIStyles"),
    Describe<42>("Umbra", kUmbraClasses, kEmptyTable),
    Describe<43>("KelvoConnect", kKelvoConnectClasses, kEmptyTable),
    Describe<44>("KelvoWebRequest"),
    Describe<45>("KelvoWebRequestAssetBundle"),
    Describe<46>("KelvoWebRequestAudio"),
    Describe<47>("KelvoWebRequestTexture"),
    Describe<48>("KelvoWebRequestWWW"),
    Describe<49>("Networking"),
    Describe<50>("TextCore"),
    Describe<51>("VFX", kVFXClasses, kVFXTable),
    Describe<52>("VR"),
    Describe<53>("Vehicles", kVehiclesClasses, kVehiclesTable),
    Describe<54>("Video", kVideoClasses, kVideoTable),
    Describe<55>("Wind", kWindClasses, kEmptyTable),
    Describe<56>("XR"),
};
constexpr size_t kTransportSecurityIndex = 9;

constexpr ModuleDescription kScriptingRuntimeModule = Describe<kScriptingRuntimeSlot>("ScriptingRuntime");

// Class-registration order: the modules with classes (a class-less module's function is
// empty), Core last.
const size_t kClassRegistrationOrder[] = {21, 23, 53, 8, 4, 39, 34, 1, 5, 6, 11, 15, 20, 24, 28, 29, 30, 32, 33, 35, 37,
    42, 43, 51, 54, 55, 0};

size_t SlotOf(const ModuleDescription& module)
{
    if (&module == &kScriptingRuntimeModule)
        return kScriptingRuntimeSlot;
    return static_cast<size_t>(&module - kModules);
}

void RegisterModuleAt(ModuleRegistry& registry, size_t slot)
{
    const ModuleDescription& module = slot == kScriptingRuntimeSlot ? kScriptingRuntimeModule : kModules[slot];
    registry.requirementTables.push_back(module.requirements);
    registry.placeholderCallbacks.Register(module.placeholder);
    registry.initializeCallbacks.Register(module.initialize);
    registry.cleanupCallbacks.Register(module.cleanup);
}

RuntimeStatic<ModuleRegistry> g_ModuleRegistry(kMemManager, "Modules", "ModuleRegistry");
}

ModuleRegistry::ModuleRegistry()
    : requirementTables(kMemDynamicArray)
    , registered(false)
{
}

ModuleRegistry& GetModuleRegistry()
{
    ModuleRegistry* registry = ModuleRegistryDetail::g_ModuleRegistry.Get();
    if (registry == nullptr)
        registry = ModuleRegistryDetail::g_ModuleRegistry.Create();
    return *registry;
}

void EnsureModulesRegistered(ModuleRegistry& registry)
{
    using namespace ModuleRegistryDetail;
    if (registry.registered)
        return;
    // The transport-security module first: its initialise callback must run before any
    // module that opens connections.
    kModules[kTransportSecurityIndex].registerModule(registry);
    kScriptingRuntimeModule.registerModule(registry);
    for (const ModuleDescription& module : kModules)
        module.registerModule(registry);
    ExecuteInitializations();
    registry.afterRegistrationCallbacks.Invoke(registry);
    registry.registered = true;
}

void InitializeEngineModules()
{
    ModuleRegistry& registry = GetModuleRegistry();
    EnsureModulesRegistered(registry);
    registry.initializeCallbacks.Invoke();
}

void CleanupEngineModules()
{
    ModuleRegistry& registry = GetModuleRegistry();
    EnsureModulesRegistered(registry);
    registry.cleanupCallbacks.Invoke();
}

size_t GetModuleCount()
{
    return ModuleRegistryDetail::kModuleCount;
}

const ModuleDescription& GetModuleDescription(size_t index)
{
    return ModuleRegistryDetail::kModules[index < ModuleRegistryDetail::kModuleCount ? index : 0];
}

const ModuleDescription* FindModuleDescription(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const ModuleDescription& module : ModuleRegistryDetail::kModules)
    {
        if (std::strcmp(module.name, name) == 0)
            return &module;
    }
    if (std::strcmp(ModuleRegistryDetail::kScriptingRuntimeModule.name, name) == 0)
        return &ModuleRegistryDetail::kScriptingRuntimeModule;
    return nullptr;
}

const ModuleDescription& GetTransportSecurityModuleDescription()
{
    return ModuleRegistryDetail::kModules[ModuleRegistryDetail::kTransportSecurityIndex];
}

const ModuleDescription& GetScriptingRuntimeModuleDescription()
{
    return ModuleRegistryDetail::kScriptingRuntimeModule;
}

const ComponentRequirementTable& GetCoreComponentRequirements()
{
    return ModuleRegistryDetail::kCoreTable;
}

bool IsModuleLoaded(const ModuleDescription& module)
{
    return ModuleRegistryDetail::g_ModuleStates[ModuleRegistryDetail::SlotOf(module)].loaded;
}

uint32_t GetModuleLoadCount(const ModuleDescription& module)
{
    return ModuleRegistryDetail::g_ModuleStates[ModuleRegistryDetail::SlotOf(module)].loadCount;
}

bool SetModuleLifecycleHooks(const char* moduleName, ModuleCallback onInitialize, ModuleCallback onCleanup)
{
    const ModuleDescription* module = FindModuleDescription(moduleName);
    if (module == nullptr)
    {
        ErrorStringMsg("Unknown engine module '%s'.", moduleName != nullptr ? moduleName : "");
        return false;
    }
    ModuleRegistryDetail::ModuleState& state = ModuleRegistryDetail::g_ModuleStates[ModuleRegistryDetail::SlotOf(*module)];
    state.onInitialize = onInitialize;
    state.onCleanup = onCleanup;
    return true;
}

bool RegisterAllClasses()
{
    using namespace ModuleRegistryDetail;
    if (!InitializeRuntimeTypes())
        return false;
    for (size_t slot : kClassRegistrationOrder)
    {
        const ModuleDescription& module = kModules[slot];
        for (size_t i = 0; i < module.classCount; ++i)
        {
            RTTI* record = FindEngineTypeRecord(module.classIDs[i]);
            // A class whose code is built carries the module name it registered with.
            if (record != nullptr && std::strcmp(record->module, "undefined") == 0)
                record->module = module.name;
        }
    }
    return true;
}
