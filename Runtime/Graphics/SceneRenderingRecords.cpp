#include "Runtime/Graphics/SceneRenderingRecords.h"

#include <cmath>
#include <type_traits>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/IdentifierTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace SceneRenderingRecordsDetail
{
constexpr int32_t kLastVersionWithPVSData = 1;
constexpr int32_t kLastVersionWithLinearIntensity = 1;
// Fields the inspector shows as enumerations.
constexpr TransferMetaFlags kEnumField = static_cast<TransferMetaFlags>(0x800000);
}

// ---- occlusion culling settings --------------------------------------------------------

OcclusionCullingSettings::OcclusionCullingSettings(MemLabelId label, CreationMode mode)
    : LevelGameManager(label, mode)
    , m_StaticRenderers(kMemDynamicArray)
    , m_Portals(kMemDynamicArray)
{
}

template<class TransferFunction>
void OcclusionCullingSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_SceneGUID, "m_SceneGUID");
    transfer.Transfer(m_OcclusionCullingData, "m_OcclusionCullingData");
    transfer.Transfer(m_StaticRenderers, "m_StaticRenderers");
    transfer.Transfer(m_Portals, "m_Portals");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsVersionSmallerOrEqual(SceneRenderingRecordsDetail::kLastVersionWithPVSData))
        {
            // The old visibility data cannot be used any more; a scene that had some is told so.
            dynamic_array<uint8_t> pvsData(kMemTempAlloc);
            transfer.Transfer(pvsData, "m_PVSData");
            if (!pvsData.empty())
                ErrorStringObject(kOutOfDateDataError, GetInstanceID());
        }
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(OcclusionCullingSettings, kClassIDOcclusionCullingSettings, "Umbra");

// ---- reflection probe ------------------------------------------------------------------

ReflectionProbe::ReflectionProbe(MemLabelId label, CreationMode mode)
    : Behaviour(label, mode)
{
}

float ReflectionProbe::LinearToGammaIntensity(float value)
{
    return ShaderLinearToGamma(value);
}

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    using SceneRenderingRecordsDetail::kEnumField;
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Type, "m_Type", kEnumField);
    transfer.Transfer(m_Mode, "m_Mode", kEnumField);
    transfer.Transfer(m_RefreshMode, "m_RefreshMode", kEnumField);
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode", kEnumField);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency", kEnumField);
    transfer.Transfer(m_BoxSize, "m_BoxSize", kTransferAsCompactValue);
    transfer.Transfer(m_BoxOffset, "m_BoxOffset", kTransferAsCompactValue);
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsVersionSmallerOrEqual(SceneRenderingRecordsDetail::kLastVersionWithLinearIntensity))
            m_IntensityMultiplier = LinearToGammaIntensity(m_IntensityMultiplier);
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(ReflectionProbe, kClassIDReflectionProbe, "Core");
