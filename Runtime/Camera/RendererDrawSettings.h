#pragma once
// RendererDrawSettings: the block of draw settings a renderer keeps and every render node of
// it copies verbatim (static batching, sorting, lightmaps, packed flags, rendering layers,
// priority). Its own header so node readers need not see the renderer.

#include <cstdint>
#include "Runtime/Math/Vector3.h"

// The settings every node of the renderer copies verbatim.
struct RendererDrawSettings
{
    // ---- renderer flags, bit by bit
    static constexpr uint32_t kTypeMask = 0x3F;
    static constexpr uint32_t kShadowCastingShift = 6; // two bits
    static constexpr uint32_t kReceiveShadowsBit = 1u << 8;
    static constexpr uint32_t kMotionVectorShift = 10; // two bits
    static constexpr uint32_t kVisibleBit = 1u << 12;
    static constexpr uint32_t kReflectionProbeShift = 13; // two bits
    static constexpr uint32_t kLightProbeShift = 15; // three bits
    static constexpr uint32_t kLightProbeMask = 7u << kLightProbeShift;
    static constexpr uint32_t kProbeUsageMask = 0x1Fu << kReflectionProbeShift; // bits 13-17
    static constexpr uint32_t kDynamicOccludeeBit = 1u << 18;
    static constexpr uint32_t kConstructorBits = 0x7FFFF; // bits 0-18
    // Shadows on, receiving, per-object motion vectors, a dynamic occludee.
    static constexpr uint32_t kInitialFlags =
        1u << kShadowCastingShift | kReceiveShadowsBit | 1u << kMotionVectorShift | kDynamicOccludeeBit;

    static constexpr uint32_t kInitialSortingKey = 0x80008000u;
    static constexpr uint32_t kNoSortingGroup = 0xFFFFF000u;
    static constexpr uint16_t kNoLightmap = 0xFFFF;

    uint16_t staticBatchFirstSubMesh = 0;
    uint16_t staticBatchSubMeshCount = 0; // 0: not statically batched
    uint32_t sortingKey = kInitialSortingKey; // layer (sign flipped) << 16 | order + 32768
    uint32_t sortingGroup = kNoSortingGroup; // group index << 12 | order in group
    Vector4f lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f realtimeLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t lightmapIndex = kNoLightmap;
    uint16_t realtimeLightmapIndex = kNoLightmap;
    uint32_t rendererFlags = kInitialFlags;
    uint32_t renderingLayerMask = 1;
    int32_t rendererPriority = 0;

    int32_t GetRendererType() const { return int32_t(rendererFlags & kTypeMask); }
    uint32_t GetLightProbeUsage() const { return (rendererFlags & kLightProbeMask) >> kLightProbeShift; }
    void SetLightProbeUsage(uint32_t usage)
    {
        rendererFlags = (rendererFlags & ~kLightProbeMask) | (usage & 7u) << kLightProbeShift;
    }
};

