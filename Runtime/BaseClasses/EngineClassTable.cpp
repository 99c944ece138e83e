#include "Runtime/BaseClasses/EngineClassTable.h"

#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"

namespace EngineClassTableDetail
{
const EngineClassRow kEngineClassRows[kEngineClassCount] = {
    // id, class name, namespace, base class id (-1: root), abstract
    {kClassIDObject, "Object", "", -1, true},
    {kClassIDGameObject, "GameObject", "", kClassIDEditorExtension, false},
    {kClassIDComponent, "Component", "Kelvo", kClassIDEditorExtension, false},
    {kClassIDLevelGameManager, "LevelGameManager", "", kClassIDGameManager, true},
    {kClassIDTransform, "Transform", "", kClassIDComponent, false},
    {kClassIDTimeManager, "TimeManager", "", kClassIDGlobalGameManager, false},
    {kClassIDGlobalGameManager, "GlobalGameManager", "", kClassIDGameManager, true},
    {kClassIDBehaviour, "Behaviour", "", kClassIDComponent, true},
    {kClassIDGameManager, "GameManager", "", kClassIDObject, true},
    {kClassIDAudioManager, "AudioManager", "", kClassIDGlobalGameManager, false},
    {kClassIDInputManager, "InputManager", "", kClassIDGlobalGameManager, false},
    {kClassIDEditorExtension, "EditorExtension", "", kClassIDObject, true},
    {kClassIDPhysics2DSettings, "Physics2DSettings", "", kClassIDGlobalGameManager, false},
    {kClassIDCamera, "Camera", "", kClassIDBehaviour, false},
    {kClassIDMaterial, "Material", "", kClassIDNamedObject, false},
    {kClassIDMeshRenderer, "MeshRenderer", "", kClassIDRenderer, false},
    {kClassIDRenderer, "Renderer", "", kClassIDComponent, true},
    {kClassIDTexture, "Texture", "", kClassIDNamedObject, true},
    {kClassIDTexture2D, "Texture2D", "", kClassIDTexture, false},
    {kClassIDOcclusionCullingSettings, "OcclusionCullingSettings", "", kClassIDLevelGameManager, false},
    {kClassIDGraphicsSettings, "GraphicsSettings", "", kClassIDGlobalGameManager, false},
    {kClassIDMeshFilter, "MeshFilter", "", kClassIDComponent, false},
    {kClassIDOcclusionPortal, "OcclusionPortal", "", kClassIDComponent, false},
    {kClassIDMesh, "Mesh", "", kClassIDNamedObject, false},
    {kClassIDSkybox, "Skybox", "", kClassIDBehaviour, false},
    {kClassIDQualitySettings, "QualitySettings", "", kClassIDGlobalGameManager, false},
    {kClassIDShader, "Shader", "", kClassIDNamedObject, false},
    {kClassIDTextAsset, "TextAsset", "", kClassIDNamedObject, false},
    {kClassIDRigidbody2D, "Rigidbody2D", "", kClassIDComponent, false},
    {kClassIDCollider2D, "Collider2D", "", kClassIDBehaviour, true},
    {kClassIDRigidbody, "Rigidbody", "", kClassIDComponent, false},
    {kClassIDPhysicsManager, "PhysicsManager", "", kClassIDGlobalGameManager, false},
    {kClassIDCollider, "Collider", "", kClassIDComponent, true},
    {kClassIDJoint, "Joint", "Kelvo", kClassIDComponent, true},
    {kClassIDCircleCollider2D, "CircleCollider2D", "", kClassIDCollider2D, false},
    {kClassIDHingeJoint, "HingeJoint", "Kelvo", kClassIDJoint, false},
    {kClassIDPolygonCollider2D, "PolygonCollider2D", "", kClassIDCollider2D, false},
    {kClassIDBoxCollider2D, "BoxCollider2D", "", kClassIDCollider2D, false},
    {kClassIDPhysicsMaterial2D, "PhysicsMaterial2D", "", kClassIDNamedObject, false},
    {kClassIDMeshCollider, "MeshCollider", "", kClassIDCollider, false},
    {kClassIDBoxCollider, "BoxCollider", "", kClassIDCollider, false},
    {kClassIDCompositeCollider2D, "CompositeCollider2D", "", kClassIDCollider2D, false},
    {kClassIDEdgeCollider2D, "EdgeCollider2D", "", kClassIDCollider2D, false},
    {kClassIDCapsuleCollider2D, "CapsuleCollider2D", "", kClassIDCollider2D, false},
    {kClassIDComputeShader, "ComputeShader", "", kClassIDNamedObject, false},
    {kClassIDAnimationClip, "AnimationClip", "", kClassIDMotion, false},
    {kClassIDConstantForce, "ConstantForce", "", kClassIDBehaviour, false},
    {kClassIDTagManager, "TagManager", "", kClassIDGlobalGameManager, false},
    {kClassIDAudioListener, "AudioListener", "", kClassIDAudioBehaviour, false},
    {kClassIDAudioSource, "AudioSource", "", kClassIDAudioBehaviour, false},
    {kClassIDAudioClip, "AudioClip", "", kClassIDSampleClip, false},
    {kClassIDRenderTexture, "RenderTexture", "", kClassIDTexture, false},
    {kClassIDCustomRenderTexture, "CustomRenderTexture", "", kClassIDRenderTexture, false},
    {kClassIDCubemap, "Cubemap", "", kClassIDTexture2D, false},
    {kClassIDAvatar, "Avatar", "", kClassIDNamedObject, false},
    {kClassIDAnimatorController, "AnimatorController", "", kClassIDRuntimeAnimatorController, false},
    {kClassIDGUILayer, "GUILayer", "", kClassIDBehaviour, false},
    {kClassIDRuntimeAnimatorController, "RuntimeAnimatorController", "", kClassIDNamedObject, true},
    {kClassIDScriptMapper, "ScriptMapper", "", kClassIDGlobalGameManager, false},
    {kClassIDAnimator, "Animator", "", kClassIDBehaviour, false},
    {kClassIDTrailRenderer, "TrailRenderer", "", kClassIDRenderer, false},
    {kClassIDDelayedCallManager, "DelayedCallManager", "", kClassIDGlobalGameManager, false},
    {kClassIDTextMesh, "TextMesh", "TextRenderingPrivate", kClassIDComponent, false},
    {kClassIDRenderSettings, "RenderSettings", "", kClassIDLevelGameManager, false},
    {kClassIDLight, "Light", "", kClassIDBehaviour, false},
    {kClassIDCGProgram, "CGProgram", "", kClassIDTextAsset, false},
    {kClassIDAnimation, "Animation", "", kClassIDBehaviour, false},
    {kClassIDMonoBehaviour, "MonoBehaviour", "", kClassIDBehaviour, false},
    {kClassIDMonoScript, "MonoScript", "", kClassIDTextAsset, false},
    {kClassIDMonoManager, "MonoManager", "", kClassIDGlobalGameManager, false},
    {kClassIDTexture3D, "Texture3D", "", kClassIDTexture, false},
    {kClassIDProjector, "Projector", "", kClassIDBehaviour, false},
    {kClassIDLineRenderer, "LineRenderer", "", kClassIDRenderer, false},
    {kClassIDFlare, "Flare", "", kClassIDNamedObject, false},
    {kClassIDHalo, "Halo", "", kClassIDBehaviour, false},
    {kClassIDLensFlare, "LensFlare", "", kClassIDBehaviour, false},
    {kClassIDFlareLayer, "FlareLayer", "", kClassIDBehaviour, false},
    {kClassIDHaloLayer, "HaloLayer", "", kClassIDBehaviour, false},
    {kClassIDNavMeshProjectSettings, "NavMeshProjectSettings", "", kClassIDGlobalGameManager, false},
    {kClassIDFont, "Font", "TextRendering", kClassIDNamedObject, false},
    {kClassIDPlayerSettings, "PlayerSettings", "", kClassIDGlobalGameManager, false},
    {kClassIDNamedObject, "NamedObject", "", kClassIDEditorExtension, true},
    {kClassIDGUITexture, "GUITexture", "", kClassIDGUIElement, false},
    {kClassIDGUIText, "GUIText", "TextRenderingPrivate", kClassIDGUIElement, false},
    {kClassIDGUIElement, "GUIElement", "", kClassIDBehaviour, true},
    {kClassIDPhysicMaterial, "PhysicMaterial", "", kClassIDNamedObject, false},
    {kClassIDSphereCollider, "SphereCollider", "", kClassIDCollider, false},
    {kClassIDCapsuleCollider, "CapsuleCollider", "", kClassIDCollider, false},
    {kClassIDSkinnedMeshRenderer, "SkinnedMeshRenderer", "", kClassIDRenderer, false},
    {kClassIDFixedJoint, "FixedJoint", "Kelvo", kClassIDJoint, false},
    {kClassIDBuildSettings, "BuildSettings", "", kClassIDGlobalGameManager, false},
    {kClassIDAssetBundle, "AssetBundle", "", kClassIDNamedObject, false},
    {kClassIDCharacterController, "CharacterController", "", kClassIDCollider, false},
    {kClassIDCharacterJoint, "CharacterJoint", "Kelvo", kClassIDJoint, false},
    {kClassIDSpringJoint, "SpringJoint", "Kelvo", kClassIDJoint, false},
    {kClassIDWheelCollider, "WheelCollider", "", kClassIDCollider, false},
    {kClassIDResourceManager, "ResourceManager", "", kClassIDGlobalGameManager, false},
    {kClassIDPreloadData, "PreloadData", "", kClassIDNamedObject, false},
    {kClassIDConfigurableJoint, "ConfigurableJoint", "Kelvo", kClassIDJoint, false},
    {kClassIDTerrainCollider, "TerrainCollider", "", kClassIDCollider, false},
    {kClassIDTerrainData, "TerrainData", "", kClassIDNamedObject, false},
    {kClassIDLightmapSettings, "LightmapSettings", "", kClassIDLevelGameManager, false},
    {kClassIDWebCamTexture, "WebCamTexture", "", kClassIDBaseVideoTexture, false},
    {kClassIDAudioReverbFilter, "AudioReverbFilter", "", kClassIDAudioFilter, false},
    {kClassIDAudioHighPassFilter, "AudioHighPassFilter", "", kClassIDAudioFilter, false},
    {kClassIDAudioChorusFilter, "AudioChorusFilter", "", kClassIDAudioFilter, false},
    {kClassIDAudioReverbZone, "AudioReverbZone", "", kClassIDBehaviour, false},
    {kClassIDAudioEchoFilter, "AudioEchoFilter", "", kClassIDAudioFilter, false},
    {kClassIDAudioLowPassFilter, "AudioLowPassFilter", "", kClassIDAudioFilter, false},
    {kClassIDAudioDistortionFilter, "AudioDistortionFilter", "", kClassIDAudioFilter, false},
    {kClassIDSparseTexture, "SparseTexture", "", kClassIDTexture, false},
    {kClassIDAudioBehaviour, "AudioBehaviour", "", kClassIDBehaviour, true},
    {kClassIDAudioFilter, "AudioFilter", "", kClassIDBehaviour, true},
    {kClassIDWindZone, "WindZone", "", kClassIDBehaviour, false},
    {kClassIDCloth, "Cloth", "Kelvo", kClassIDBehaviour, false},
    {kClassIDSubstanceArchive, "SubstanceArchive", "", kClassIDNamedObject, false},
    {kClassIDProceduralMaterial, "ProceduralMaterial", "", kClassIDMaterial, false},
    {kClassIDProceduralTexture, "ProceduralTexture", "", kClassIDTexture, false},
    {kClassIDTexture2DArray, "Texture2DArray", "", kClassIDTexture, false},
    {kClassIDCubemapArray, "CubemapArray", "", kClassIDTexture, false},
    {kClassIDOffMeshLink, "OffMeshLink", "", kClassIDBehaviour, false},
    {kClassIDOcclusionArea, "OcclusionArea", "", kClassIDComponent, false},
    {kClassIDTree, "Tree", "", kClassIDComponent, false},
    {kClassIDNavMeshAgent, "NavMeshAgent", "", kClassIDBehaviour, false},
    {kClassIDNavMeshSettings, "NavMeshSettings", "", kClassIDLevelGameManager, false},
    {kClassIDParticleSystem, "ParticleSystem", "", kClassIDComponent, false},
    {kClassIDParticleSystemRenderer, "ParticleSystemRenderer", "", kClassIDRenderer, false},
    {kClassIDShaderVariantCollection, "ShaderVariantCollection", "", kClassIDNamedObject, false},
    {kClassIDLODGroup, "LODGroup", "", kClassIDComponent, false},
    {kClassIDMotion, "Motion", "", kClassIDNamedObject, true},
    {kClassIDNavMeshObstacle, "NavMeshObstacle", "", kClassIDBehaviour, false},
    {kClassIDSortingGroup, "SortingGroup", "", kClassIDBehaviour, false},
    {kClassIDSpriteRenderer, "SpriteRenderer", "", kClassIDRenderer, false},
    {kClassIDSprite, "Sprite", "", kClassIDNamedObject, false},
    {kClassIDReflectionProbe, "ReflectionProbe", "", kClassIDBehaviour, false},
    {kClassIDTerrain, "Terrain", "", kClassIDBehaviour, false},
    {kClassIDLightProbeGroup, "LightProbeGroup", "", kClassIDBehaviour, false},
    {kClassIDAnimatorOverrideController, "AnimatorOverrideController", "", kClassIDRuntimeAnimatorController, false},
    {kClassIDCanvasRenderer, "CanvasRenderer", "UI", kClassIDComponent, false},
    {kClassIDCanvas, "Canvas", "UI", kClassIDBehaviour, false},
    {kClassIDRectTransform, "RectTransform", "UI", kClassIDTransform, false},
    {kClassIDCanvasGroup, "CanvasGroup", "UI", kClassIDBehaviour, false},
    {kClassIDBillboardAsset, "BillboardAsset", "", kClassIDNamedObject, false},
    {kClassIDBillboardRenderer, "BillboardRenderer", "", kClassIDRenderer, false},
    {kClassIDSpeedTreeWindAsset, "SpeedTreeWindAsset", "", kClassIDNamedObject, false},
    {kClassIDAnchoredJoint2D, "AnchoredJoint2D", "", kClassIDJoint2D, true},
    {kClassIDJoint2D, "Joint2D", "", kClassIDBehaviour, true},
    {kClassIDSpringJoint2D, "SpringJoint2D", "", kClassIDAnchoredJoint2D, false},
    {kClassIDDistanceJoint2D, "DistanceJoint2D", "", kClassIDAnchoredJoint2D, false},
    {kClassIDHingeJoint2D, "HingeJoint2D", "", kClassIDAnchoredJoint2D, false},
    {kClassIDSliderJoint2D, "SliderJoint2D", "", kClassIDAnchoredJoint2D, false},
    {kClassIDWheelJoint2D, "WheelJoint2D", "", kClassIDAnchoredJoint2D, false},
    {kClassIDBaseVideoTexture, "BaseVideoTexture", "", kClassIDTexture, true},
    {kClassIDNavMeshData, "NavMeshData", "", kClassIDNamedObject, false},
    {kClassIDAudioMixer, "AudioMixer", "", kClassIDNamedObject, false},
    {kClassIDPhysicsUpdateBehaviour2D, "PhysicsUpdateBehaviour2D", "", kClassIDBehaviour, true},
    {kClassIDConstantForce2D, "ConstantForce2D", "", kClassIDPhysicsUpdateBehaviour2D, false},
    {kClassIDEffector2D, "Effector2D", "", kClassIDBehaviour, true},
    {kClassIDAreaEffector2D, "AreaEffector2D", "", kClassIDEffector2D, false},
    {kClassIDPointEffector2D, "PointEffector2D", "", kClassIDEffector2D, false},
    {kClassIDPlatformEffector2D, "PlatformEffector2D", "", kClassIDEffector2D, false},
    {kClassIDSurfaceEffector2D, "SurfaceEffector2D", "", kClassIDEffector2D, false},
    {kClassIDBuoyancyEffector2D, "BuoyancyEffector2D", "", kClassIDEffector2D, false},
    {kClassIDRelativeJoint2D, "RelativeJoint2D", "", kClassIDJoint2D, false},
    {kClassIDFixedJoint2D, "FixedJoint2D", "", kClassIDAnchoredJoint2D, false},
    {kClassIDFrictionJoint2D, "FrictionJoint2D", "", kClassIDAnchoredJoint2D, false},
    {kClassIDTargetJoint2D, "TargetJoint2D", "", kClassIDJoint2D, false},
    {kClassIDLightProbes, "LightProbes", "", kClassIDNamedObject, false},
    {kClassIDLightProbeProxyVolume, "LightProbeProxyVolume", "", kClassIDBehaviour, false},
    {kClassIDSampleClip, "SampleClip", "", kClassIDNamedObject, false},
    {kClassIDAudioMixerSnapshot, "AudioMixerSnapshot", "", kClassIDNamedObject, false},
    {kClassIDAudioMixerGroup, "AudioMixerGroup", "", kClassIDNamedObject, false},
    {kClassIDAssetBundleManifest, "AssetBundleManifest", "", kClassIDNamedObject, false},
    {kClassIDRuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager", "", kClassIDGlobalGameManager, false},
    {kClassIDKelvoConnectSettings, "KelvoConnectSettings", "", kClassIDGlobalGameManager, false},
    {kClassIDAvatarMask, "AvatarMask", "", kClassIDNamedObject, false},
    {kClassIDPlayableDirector, "PlayableDirector", "", kClassIDBehaviour, false},
    {kClassIDVideoPlayer, "VideoPlayer", "", kClassIDBehaviour, false},
    {kClassIDVideoClip, "VideoClip", "", kClassIDNamedObject, false},
    {kClassIDParticleSystemForceField, "ParticleSystemForceField", "", kClassIDBehaviour, false},
    {kClassIDSpriteMask, "SpriteMask", "", kClassIDRenderer, false},
    {kClassIDOcclusionCullingData, "OcclusionCullingData", "", kClassIDNamedObject, false},
    {kClassIDTilemapCollider2D, "TilemapCollider2D", "", kClassIDCollider2D, false},
    {kClassIDVFXRenderer, "VFXRenderer", "", kClassIDRenderer, false},
    {kClassIDGrid, "Grid", "", kClassIDGridLayout, false},
    {kClassIDIConstraint, "IConstraint", "", kClassIDBehaviour, true},
    {kClassIDTilemapRenderer, "TilemapRenderer", "", kClassIDRenderer, false},
    {kClassIDSpriteAtlas, "SpriteAtlas", "", kClassIDNamedObject, false},
    {kClassIDAimConstraint, "AimConstraint", "", kClassIDIConstraint, false},
    {kClassIDVFXManager, "VFXManager", "", kClassIDGlobalGameManager, false},
    {kClassIDLookAtConstraint, "LookAtConstraint", "", kClassIDIConstraint, false},
    {kClassIDStreamingManager, "StreamingManager", "", kClassIDGlobalGameManager, false},
    {kClassIDLowerResBlitTexture, "LowerResBlitTexture", "", kClassIDTexture, false},
    {kClassIDStreamingController, "StreamingController", "", kClassIDBehaviour, false},
    {kClassIDRenderPassAttachment, "RenderPassAttachment", "", kClassIDObject, false},
    {kClassIDGridLayout, "GridLayout", "", kClassIDBehaviour, true},
    {kClassIDParentConstraint, "ParentConstraint", "", kClassIDIConstraint, false},
    {kClassIDPositionConstraint, "PositionConstraint", "", kClassIDIConstraint, false},
    {kClassIDRotationConstraint, "RotationConstraint", "", kClassIDIConstraint, false},
    {kClassIDScaleConstraint, "ScaleConstraint", "", kClassIDIConstraint, false},
    {kClassIDTilemap, "Tilemap", "", kClassIDGridLayout, false},
    {kClassIDTerrainLayer, "TerrainLayer", "", kClassIDNamedObject, false},
    {kClassIDSpriteShapeRenderer, "SpriteShapeRenderer", "", kClassIDRenderer, false},
    {kClassIDVisualEffectAsset, "VisualEffectAsset", "", kClassIDNamedObject, false},
    {kClassIDVisualEffect, "VisualEffect", "", kClassIDBehaviour, false},
    {kClassIDLocalizationAsset, "LocalizationAsset", "", kClassIDNamedObject, false},
};

const EngineClassRow kPseudoTypeRows[kPseudoTypeCount] = {
    {kClassIDPseudoInt, "int", "", -1, false},
    {kClassIDPseudoBool, "bool", "", -1, false},
    {kClassIDPseudoFloat, "float", "", -1, false},
    {kClassIDPseudoMonoObject, "MonoObject", "", -1, false},
    {kClassIDPseudoCollision, "Collision", "", -1, false},
    {kClassIDPseudoVector3f, "Vector3f", "", -1, false},
    {kClassIDPseudoRootMotionData, "RootMotionData", "", -1, false},
    {kClassIDPseudoCollision2D, "Collision2D", "", -1, false},
    {kClassIDPseudoAudioMixerLiveUpdateFloat, "AudioMixerLiveUpdateFloat", "", -1, false},
    {kClassIDPseudoAudioMixerLiveUpdateBool, "AudioMixerLiveUpdateBool", "", -1, false},
    {kClassIDPseudoPolygon2D, "Polygon2D", "", -1, false},
    {kClassIDPseudoVoid, "void", "", -1, false},
};

// Constant-initialised: classes may ask for their records from static initialisers.
constinit EngineTypeRecords g_EngineTypeRecords;
constinit ClassRegistration* g_FirstRegistration = nullptr;

int32_t FindPseudoTypeRow(int32_t persistentClassID)
{
    const int32_t index = persistentClassID - kClassIDPseudoInt;
    return index >= 0 && index < kPseudoTypeCount ? index : -1;
}

// The first registration attached to a row; a second one is a programming error.
const ClassRegistration* FindRowRegistration(int32_t persistentClassID)
{
    const ClassRegistration* found = nullptr;
    for (const ClassRegistration* r = g_FirstRegistration; r != nullptr; r = r->next)
    {
        if (!r->inEngineTable || r->persistentClassID != persistentClassID)
            continue;
        if (found == nullptr)
            found = r;
        else
            ErrorStringMsg("Class id %d is implemented twice (modules %s and %s); the first is used.",
                persistentClassID, found->moduleName, r->moduleName);
    }
    return found;
}

void RegisterRow(RuntimeTypeRegistry& registry, EngineTypeRecords& records, int32_t row, const ClassRegistration* registration)
{
    const EngineClassRow& r = kEngineClassRows[row];
    TypeRegistrationInfo info;
    info.destination = &records.classes[row];
    RTTI& t = info.record;
    const int32_t baseRow = r.baseClassID >= 0 ? FindEngineClassRow(r.baseClassID) : -1;
    t.base = baseRow >= 0 ? &records.classes[baseRow] : nullptr;
    t.className = r.className;
    t.classNamespace = r.classNamespace;
    t.persistentClassID = r.persistentClassID;
    t.isAbstract = r.isAbstract;
    t.runtimeTypeIndex = RTTI::kUndefinedRuntimeTypeIndex;
    t.descendantCount = 0;
    if (registration != nullptr)
    {
        const RTTI* codeBase = registration->getSuperType != nullptr ? registration->getSuperType() : nullptr;
        if (&records == &g_EngineTypeRecords && codeBase != t.base)
            ErrorStringMsg("Class %s derives from %s in code but from %s in the class table.", r.className,
                codeBase != nullptr ? codeBase->className : "nothing", t.base != nullptr ? t.base->className : "nothing");
        t.factory = registration->factory;
        t.module = registration->moduleName;
        t.size = registration->size;
        t.isSealed = registration->isSealed;
        t.isEditorOnly = registration->isEditorOnly;
        t.isStripped = registration->isStripped;
        t.attributes = registration->attributes;
        t.attributeCount = registration->attributeCount;
        info.initialize = registration->initialize;
        info.postInitialize = registration->postInitialize;
        info.cleanup = registration->cleanup;
    }
    else
    {
        t.factory = r.isAbstract ? &ProduceNoObject : nullptr;
        t.module = r.persistentClassID == kClassIDObject ? "Core" : "undefined";
        t.size = 0;
    }
    if (r.persistentClassID == kClassIDObject)
    {
        // Object: abstract, module "Core", no factory.
        t.factory = nullptr;
        t.module = "Core";
    }
    registry.RegisterType(info);
}

void RegisterOutsideClass(RuntimeTypeRegistry& registry, const ClassRegistration& registration)
{
    TypeRegistrationInfo info;
    info.destination = registration.destination;
    RTTI& t = info.record;
    t.base = registration.getSuperType != nullptr ? registration.getSuperType() : nullptr;
    t.factory = registration.factory;
    t.className = registration.className != nullptr ? registration.className : "[UNREGISTERED]";
    t.classNamespace = registration.classNamespace != nullptr ? registration.classNamespace : "";
    t.module = registration.moduleName;
    t.persistentClassID = registration.persistentClassID;
    t.size = registration.size;
    t.isAbstract = registration.isAbstract;
    t.isSealed = registration.isSealed;
    t.isEditorOnly = registration.isEditorOnly;
    t.isStripped = registration.isStripped;
    t.attributes = registration.attributes;
    t.attributeCount = registration.attributeCount;
    info.initialize = registration.initialize;
    info.postInitialize = registration.postInitialize;
    info.cleanup = registration.cleanup;
    registry.RegisterType(info);
}
}

const EngineClassRow* GetEngineClassRows()
{
    return EngineClassTableDetail::kEngineClassRows;
}

const EngineClassRow* GetPseudoTypeRows()
{
    return EngineClassTableDetail::kPseudoTypeRows;
}

int32_t FindEngineClassRow(int32_t persistentClassID)
{
    int32_t lo = 0;
    int32_t hi = kEngineClassCount - 1;
    while (lo <= hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t id = EngineClassTableDetail::kEngineClassRows[mid].persistentClassID;
        if (id == persistentClassID)
            return mid;
        if (id < persistentClassID)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

EngineTypeRecords& GetEngineTypeRecords()
{
    return EngineClassTableDetail::g_EngineTypeRecords;
}

RTTI* FindEngineTypeRecord(int32_t persistentClassID)
{
    const int32_t row = FindEngineClassRow(persistentClassID);
    if (row >= 0)
        return &EngineClassTableDetail::g_EngineTypeRecords.classes[row];
    const int32_t pseudo = EngineClassTableDetail::FindPseudoTypeRow(persistentClassID);
    if (pseudo >= 0)
        return &EngineClassTableDetail::g_EngineTypeRecords.pseudoTypes[pseudo];
    return nullptr;
}

const RTTI& GetEngineClassType(int32_t persistentClassID)
{
    if (RTTI* record = FindEngineTypeRecord(persistentClassID))
        return *record;
    ErrorStringMsg("Class id %d is not in the engine class table.", persistentClassID);
    return EngineClassTableDetail::g_EngineTypeRecords.classes[0];
}

void AddClassRegistration(ClassRegistration& registration)
{
    registration.next = EngineClassTableDetail::g_FirstRegistration;
    EngineClassTableDetail::g_FirstRegistration = &registration;
}

void RemoveClassRegistration(ClassRegistration& registration)
{
    ClassRegistration** link = &EngineClassTableDetail::g_FirstRegistration;
    while (*link != nullptr && *link != &registration)
        link = &(*link)->next;
    if (*link == &registration)
        *link = registration.next;
    registration.next = nullptr;
}

ClassRegistration* GetClassRegistrations()
{
    return EngineClassTableDetail::g_FirstRegistration;
}

Object* ProduceNoObject(MemLabelId, CreationMode)
{
    return nullptr;
}

void RegisterObjectType(RuntimeTypeRegistry& registry, EngineTypeRecords& records)
{
    EngineClassTableDetail::RegisterRow(registry, records, 0, nullptr);
}

void RegisterEngineClasses(RuntimeTypeRegistry& registry, EngineTypeRecords& records, bool withModuleRegistrations)
{
    using namespace EngineClassTableDetail;
    // The Core module registers the pseudo types first.
    for (int32_t i = 0; i < kPseudoTypeCount; ++i)
    {
        TypeRegistrationInfo info;
        info.destination = &records.pseudoTypes[i];
        info.record.className = kPseudoTypeRows[i].className;
        info.record.classNamespace = "";
        info.record.module = "undefined";
        info.record.persistentClassID = kPseudoTypeRows[i].persistentClassID;
        info.record.size = 0;
        registry.RegisterType(info);
    }
    for (int32_t row = 0; row < kEngineClassCount; ++row)
    {
        if (row == 0 && registry.FindTypeByPersistentClassId(kClassIDObject) == &records.classes[0])
            continue;
        const ClassRegistration* registration =
            withModuleRegistrations ? FindRowRegistration(kEngineClassRows[row].persistentClassID) : nullptr;
        RegisterRow(registry, records, row, registration);
    }
    if (!withModuleRegistrations)
        return;
    // Registrations were linked at the head, so walk them in reverse to keep link order.
    size_t count = 0;
    for (const ClassRegistration* r = g_FirstRegistration; r != nullptr; r = r->next)
        ++count;
    for (size_t k = count; k > 0; --k)
    {
        const ClassRegistration* r = g_FirstRegistration;
        for (size_t i = 1; i < k; ++i)
            r = r->next;
        if (!r->inEngineTable)
            RegisterOutsideClass(registry, *r);
    }
}

bool InitializeRuntimeTypes()
{
    RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr();
    if (registry == nullptr)
    {
        ErrorString("The runtime type registry does not exist yet: the object system has not started.");
        return false;
    }
    if (registry->IsInitialized())
        return true;
    RegisterEngineClasses(*registry, GetEngineTypeRecords(), true);
    return registry->Initialize();
}
