#pragma once
// The stored forms of two scene-rendering objects whose behaviour lives with the cameras and
// lights: OcclusionCullingSettings, the per-scene manager that points at the scene's baked
// occlusion data and lists its static renderers and portals, and the ReflectionProbe
// component. Main thread only.
//
// OcclusionCullingSettings, version 2: m_SceneGUID ("GUID", four "unsigned int"),
// m_OcclusionCullingData (PPtr<OcclusionCullingData>), m_StaticRenderers ("vector" of
// PPtr<Renderer>, aligned), m_Portals ("vector" of PPtr<OcclusionPortal>, aligned). Data of
// version 1 held the old visibility data "m_PVSData" instead: it is dropped, and when it held
// any byte the error "Occlusion culling data is out of date. Please rebake" is logged.
//
// ReflectionProbe, version 2, after the Behaviour fields:
//
// | field                  | stored as                | notes                       |
// |------------------------|--------------------------|-----------------------------|
// | m_Type, m_Mode, m_RefreshMode, m_TimeSlicingMode | int | meta flag 0x800000   |
// | m_Resolution           | int                      | cube face size              |
// | m_UpdateFrequency      | int                      | meta flag 0x800000          |
// | m_BoxSize, m_BoxOffset | Vector3f (compact)       |                             |
// | m_NearClip, m_FarClip, m_ShadowDistance | float   |                             |
// | m_ClearFlags           | unsigned int             |                             |
// | m_BackGroundColor      | ColorRGBA                |                             |
// | m_CullingMask          | BitField                 |                             |
// | m_IntensityMultiplier, m_BlendDistance | float    |                             |
// | m_HDR, m_BoxProjection, m_RenderDynamicObjects, m_UseOcclusionCulling | bool |   |
// | m_Importance           | SInt16, aligned          |                             |
// | m_CustomBakedTexture, m_BakedTexture | PPtr<Texture> |                          |
//
// Data of version 1 stored the intensity in linear space: a tolerant read converts it to
// gamma space (LinearToGammaIntensity).

#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/IntegerVectors.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/dynamic_array.h"

class OcclusionCullingData;
class OcclusionPortal;
class Renderer;
class Texture;

class OcclusionCullingSettings final : public LevelGameManager
{
    KELVO_DECLARE_OBJECT(OcclusionCullingSettings, LevelGameManager)
public:
    static constexpr int32_t kVersion = 2;
    static constexpr const char* kOutOfDateDataError = "Occlusion culling data is out of date. Please rebake";

    OcclusionCullingSettings(MemLabelId label, CreationMode mode);

    GUID m_SceneGUID;
    PPtr<OcclusionCullingData> m_OcclusionCullingData;
    dynamic_array<PPtr<Renderer>> m_StaticRenderers;
    dynamic_array<PPtr<OcclusionPortal>> m_Portals;

protected:
    ~OcclusionCullingSettings() override = default;
};

class ReflectionProbe final : public Behaviour
{
    KELVO_DECLARE_OBJECT(ReflectionProbe, Behaviour)
public:
    static constexpr int32_t kVersion = 2;

    ReflectionProbe(MemLabelId label, CreationMode mode);

    // The probe manager (with the probes' behaviour) registers probes; until then there is
    // nothing to link into.
    void RegisterWithManager() override {}
    void UnregisterFromManager() override {}

    // The conversion of a version-1 intensity: 0 at or below 0, 12.92 v up to 0.0031308,
    // 1.055 v^0.41666667 - 0.055 below 1, 1 at 1, v^0.45454547 above.
    static float LinearToGammaIntensity(float value);

    int32_t m_Type = 0;
    int32_t m_Mode = 0;
    int32_t m_RefreshMode = 0;
    int32_t m_TimeSlicingMode = 0;
    int32_t m_Resolution = 0;
    int32_t m_UpdateFrequency = 0;
    int16_t m_Importance = 0;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip = 0.0f;
    float m_FarClip = 0.0f;
    float m_ShadowDistance = 0.0f;
    BitField m_CullingMask;
    uint32_t m_ClearFlags = 0;
    ColorRGBAf m_BackGroundColor;
    PPtr<Texture> m_BakedTexture;
    PPtr<Texture> m_CustomBakedTexture;
    float m_IntensityMultiplier = 0.0f;
    float m_BlendDistance = 0.0f;
    bool m_HDR = false;
    bool m_BoxProjection = false;
    bool m_RenderDynamicObjects = false;
    bool m_UseOcclusionCulling = false;

protected:
    ~ReflectionProbe() override = default;
};
