#pragma once
// Light: the component that puts a light source into a scene. The component is thin: what
// culling, shadows, renderers and the GI runtime read lives in SharedLightData, a
// reference-counted record. Every write first replaces a record that someone else still
// holds by a private copy (copy on write), so render work on job threads that took a
// reference keeps a consistent snapshot without locks.
//
// While active and enabled the light is linked into the light manager (LightManager.h), and
// keeps its halo and its flare registered with their managers (LightHaloFlareManagers).
// Its cached transform matrices are refreshed lazily: the manager's transform-change system
// flags moved lights and EnsureTransformCurrent updates them when a reader needs them.
//
// Main thread only, except the counted reference of SharedLightData.
//
// Stored form (version 8), after the Behaviour fields:
//   m_Type int, m_Color ColorRGBA, m_Intensity, m_Range, m_SpotAngle, m_CookieSize float,
//   m_Shadows ShadowSettings {m_Type, m_Resolution, m_CustomResolution int; m_Strength,
//   m_Bias, m_NormalBias, m_NearPlane float}, m_Cookie PPtr<Texture>, m_DrawHalo bool
//   [align], m_BakingOutput LightBakingOutput (version 2) {probeOcclusionLightIndex,
//   occlusionMaskChannel int, lightmapBakeMode LightmapBakeMode {lightmapBakeType,
//   mixedLightingMode int}, isBaked bool [align]}, m_Flare PPtr<Flare>, m_RenderMode int,
//   m_CullingMask BitField, m_Lightmapping, m_LightShadowCasterMode int, m_AreaSize
//   Vector2f (compact), m_BounceIntensity, m_ColorTemperature float,
//   m_UseColorTemperature bool [align].
// Older stored versions (type-tree reads): 2 and older have no cookie size (twice the spot
// angle); 5 and older stored half the intensity (doubled, moved to gamma space in linear
// colour space); 6 and older stored "m_ActuallyLightmapped" instead of the baking output;
// 7 and older had no colour temperature. A baking output of version 1 stored
// "lightmapBakeMask". The stored name "m_IndirectIntensity" reads as "m_BounceIntensity".

#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightingTransfer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/IntegerVectors.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/SharedObject.h"

class Flare;
class Light;
class Texture;
class Transform;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightRectangleArea = 3,
    kLightDiscArea = 4,
    kLightTypeLast = kLightDiscArea,
};

// Bake types of m_Lightmapping and of LightmapBakeMode::lightmapBakeType.
enum LightmapBakeType : int32_t
{
    kLightBakeMixed = 1,
    kLightBakeBaked = 2,
    kLightBakeRealtime = 4,
};

enum MixedLightingMode : int32_t
{
    kMixedIndirectOnly = 0,
    kMixedShadowmask = 1,
    kMixedSubtractive = 2,
};

struct ShadowSettings
{
    int32_t m_Type = 0; // 0 none, 1 hard, 2 soft
    int32_t m_Resolution = -1; // -1: the quality level's
    int32_t m_CustomResolution = -1; // texels; 0 or less: none
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
// Writes the defaults above.
void InitShadowSettings(ShadowSettings& settings);

struct LightmapBakeMode
{
    int32_t lightmapBakeType = kLightBakeRealtime;
    int32_t mixedLightingMode = kMixedSubtractive;

    static const char* GetTypeString() { return "LightmapBakeMode"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LightBakingOutput
{
    static constexpr int32_t kVersion = 2;
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    LightmapBakeMode lightmapBakeMode;
    bool isBaked = false;

    // The old "lightmapBakeMask": realtime GI (with indirect-only: mixed, indirect only),
    // else baked, else shadow mask, else subtractive, each baked; no bit: not baked.
    void ApplyOldBakeMask(int32_t mask);

    static const char* GetTypeString() { return "LightBakingOutput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The record the vertex-lit and SH paths and the render loops read.
struct VertexLightRecord
{
    Vector4f position; // (position, 1) for spot and point, (forward axis, 0) for directional
    Vector4f spotDirection; // (forward axis, 0) for spot, (1, 0, 0, 0) otherwise
    Vector4f color; // linear colour, in gamma space outside linear colour space
    float range = 0.0f; // area shapes: the area range
    float attenuation = 0.0f; // 25 / range² for spot and point, 0 for directional
    float spotAngle = -1.0f; // degrees for spot lights, -1 otherwise
    int32_t type = kLightPoint;
};

// The GI runtime's shared 16-value light falloff table.
class KelvoInputLightFalloffTable : public ThreadSharedObject<KelvoInputLightFalloffTable>
{
public:
    static constexpr int kValueCount = 16;
    explicit KelvoInputLightFalloffTable(MemLabelId label) : ThreadSharedObject(label) {}
    float values[kValueCount] = {};
};

// What lights need of the real-time GI runtime. The default object means "no GI runtime".
class LightGIRuntimeLink
{
public:
    virtual ~LightGIRuntimeLink() = default;
    // The runtime's falloff table (not retained), or null without a runtime.
    virtual KelvoInputLightFalloffTable* GetInputLightFalloffTable() { return nullptr; }
};
LightGIRuntimeLink& GetLightGIRuntimeLink();
// Installs the link (null: the default) and returns the previous one (null for the default).
LightGIRuntimeLink* SetLightGIRuntimeLink(LightGIRuntimeLink* link);

// A counted reference to the falloff table; empty without a GI runtime.
class FalloffTableRef
{
public:
    FalloffTableRef() = default;
    FalloffTableRef(const FalloffTableRef& other);
    FalloffTableRef& operator=(const FalloffTableRef&) = delete;
    ~FalloffTableRef() { Release(); }
    // Takes a reference to the runtime's table (dropping the old one); nothing without one.
    void Acquire();
    void Release();
    const KelvoInputLightFalloffTable* Get() const { return m_Table; }

private:
    KelvoInputLightFalloffTable* m_Table = nullptr; // one counted reference
};

// The halo and flare managers as lights use them. The default object gives no halos
// (handle 0) and no flares (handle -1); the managers install the real one.
class LightHaloFlareManagers
{
public:
    virtual ~LightHaloFlareManagers() = default;
    // A new halo of the light kind: its handle, 0 when none can be given.
    virtual int32_t AddHalo() { return 0; }
    virtual void UpdateHalo(int32_t handle, Transform& transform, ColorRGBA32 color, uint32_t layerBit, Light& light, float size) {}
    virtual void RemoveHalo(int32_t handle) {}
    // A new flare entry of the light kind: its index, -1 when none can be given.
    virtual int32_t AddFlare() { return -1; }
    virtual void UpdateFlare(int32_t handle, int32_t flareInstanceID, Transform& transform, bool directional, const ColorRGBAf& color,
        uint32_t layerBit, uint32_t ignoreLayers, float brightness, float fadeSpeed) {}
    virtual void RemoveFlare(int32_t handle) {}
};
LightHaloFlareManagers& GetLightHaloFlareManagers();
// Installs the managers (null: the default) and returns the previous ones (null for the default).
LightHaloFlareManagers* SetLightHaloFlareManagers(LightHaloFlareManagers* managers);

// The light's data: shared with render work, replaced before every write (see the file
// comment). Allocated 16-byte aligned with the owning light's label.
class SharedLightData : public ThreadSharedObject<SharedLightData>
{
public:
    explicit SharedLightData(MemLabelId label);
    // A copy with a count of 1; the falloff table is referenced again.
    SharedLightData(MemLabelId label, const SharedLightData& other);

    // The reset values of every field except m_Cookie and m_BakingOutput.
    void ResetToDefaults();
    // Repairs out-of-range values; a non-square spot cookie is logged
    // ("Spotlight cookies must be square (width and height must be equal)", with the light's
    // id as context) and dropped, cookies of the wrong dimension are dropped silently.
    void Validate(int32_t lightInstanceID);
    void ComputeFinalColor(bool linearIntensity);
    // Final colour, spot terms, vertex-light record and area range.
    void UpdateDerived();
    void SetTransformMatrices(const Transform& transform);
    // The cookie's texture id and dimension, or empty.
    void UpdateCookieBinding();
    // True for area lights and for baked lights that are not mixed.
    int32_t GetEffectiveBakeType() const;

    int32_t m_OwnerInstanceID = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    BitField m_CullingMask{0xFFFFFFFFu};
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    Vector2f m_AreaSize{1.0f, 1.0f};
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_CotanHalfSpotAngle = 3.7320506f;
    float m_InvCosHalfSpotAngle = 1.0352762f;
    int32_t m_RenderMode = 0;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping = kLightBakeRealtime;
    int32_t m_LightShadowCasterMode = 0;
    bool m_HasCookie = false;
    bool m_DrawHalo = false;
    PPtr<Texture> m_Cookie;
    int32_t m_CookieTextureID = 0; // 0 without a cookie
    int32_t m_CookieDimension = 0; // 0 without a cookie
    float m_ColorTemperature = 6570.0f;
    bool m_UseColorTemperature = false;
    ShadowSettings m_Shadows;
    VertexLightRecord m_RenderRecord;
    ColorRGBAf m_FinalColor{1.0f, 1.0f, 1.0f, 1.0f};
    float m_AreaRange = 7.053368f;
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;
    float m_BounceIntensity = 1.0f;
    FalloffTableRef m_FalloffTable;
};

// Fills the record from the light's type, matrices, colour, range and spot angle. A type
// outside 0..4 logs "Unsupported light type" (with the owner's id); such types and the area
// shapes get only colour, range and type.
void PrecalcVertexLightRecord(const SharedLightData& data, VertexLightRecord& record);

// Light::RecomputeFinalColor for every live light, when the linear-intensity setting changes.
void RecomputeFinalColorOfAllLights(bool linearIntensity);

class Light final : public Behaviour
{
    KELVO_DECLARE_OBJECT(Light, Behaviour)
public:
    static constexpr int32_t kVersion = 8;
    static constexpr const char* kSquareCookieError = "Spotlight cookies must be square (width and height must be equal)";
    static constexpr const char* kUnsupportedTypeError = "Unsupported light type";
    // Layers 1 and 2 never block a flare's occlusion rays.
    static constexpr uint32_t kFlareIgnoreLayers = 6;

    Light(MemLabelId label, CreationMode mode);

    // Registers the stored-name conversion and the animatable properties.
    static void InitializeClass();
    static void CleanupClass();
    // The animatable property names, in registration order.
    static const char* const kAnimatedProperties[];
    static constexpr int kAnimatedPropertyCount = 14;

    // ---- object life
    void ResetToDefaults() override;
    void CheckConsistency() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    void ReleaseMainThreadResources() override;
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

    // ---- data
    const SharedLightData& GetLightData() const { return *m_Data; }
    // The record with one more reference: the caller releases it.
    SharedLightData* AcquireLightData();
    // The data made private for writing.
    SharedLightData& GetWritableLightData();
    void UnshareLightData();

    // ---- setters (copy on write, manager notified, derived values refreshed)
    void SetColor(const ColorRGBAf& color);
    // Negative values store 0.
    void SetIntensity(float intensity);
    // Clamped to 0..1; notifies without refreshing.
    void SetShadowStrength(float strength);
    void SetType(int32_t type);
    void SetRange(float range);
    void SetSpotAngle(float degrees);
    void SetDrawHalo(bool drawHalo);
    void SetCookie(PPtr<Texture> cookie);
    void SetFlare(PPtr<Flare> flare);
    PPtr<Flare> GetFlare() const { return m_Flare; }

    void NotifyChanged();
    void RefreshDerived();
    void RecomputeFinalColor(bool linearIntensity);
    // Updates every moved light when this one's transform changed since its matrices were taken.
    void EnsureTransformCurrent();
    void UpdateTransform();
    void UpdateHalo();
    void UpdateFlare();

    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }
    // The light manager's list node (owner: this light).
    BehaviourListNode& GetManagerNode() { return m_ManagerNode; }
    const BehaviourListNode& GetManagerNode() const { return m_ManagerNode; }

protected:
    ~Light() override;

private:
    template<class TransferFunction>
    void TransferOldVersions(TransferFunction& transfer);
    bool IsLitInScene() const;

    BehaviourListNode m_ManagerNode; // owner: this light; linked while registered
    SharedLightData* m_Data; // one reference; null after ReleaseMainThreadResources
    PPtr<Flare> m_Flare;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};
