#pragma once
// Per-draw helpers the render loops share: a renderer's lightmaps, shadow mask and their
// keywords, a light's occlusion keywords, the replacement sub-shader chosen by tag, the soft
// vegetation pass filter and the world matrix with its winding. They write the pass context's
// keywords and properties and the device's built-in values. The thread that renders.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3.h"

class GfxDevice;
class Material;
class Shader;
class ShaderPassContext;
struct LightBakingOutput;
struct LightmapTextureEntry;
struct Matrix4x4f;
typedef ShaderPassContext GlobalShaderState;

// The engine's built-in keyword positions the lightmap set-up switches.
constexpr int32_t kKeywordLightmapOn = 11;
constexpr int32_t kKeywordDirLightmapCombined = 12;
constexpr int32_t kKeywordDynamicLightmapOn = 13;
constexpr int32_t kKeywordLightmapShadowMixing = 14;
constexpr int32_t kKeywordShadowsShadowmask = 15;

// Static and dynamic lightmap index of one renderer, packed as the nodes store them.
struct LightmapIndices
{
    static constexpr uint16_t kNoLightmapMin = 0xFFFE; // 0xFFFE and 0xFFFF: none
    uint16_t staticIndex = 0xFFFF;
    uint16_t dynamicIndex = 0xFFFF;

    bool HasStatic() const { return staticIndex < kNoLightmapMin; }
    bool HasDynamic() const { return dynamicIndex < kNoLightmapMin; }
    uint32_t Packed() const { return uint32_t(staticIndex) | uint32_t(dynamicIndex) << 16; }
};

// The frame's lightmaps as the loops read them. Entries past either list read as no textures.
struct LightmapTable
{
    const LightmapTextureEntry* staticEntries = nullptr;
    uint32_t staticCount = 0;
    const LightmapTextureEntry* dynamicEntries = nullptr;
    uint32_t dynamicCount = 0;
    int32_t mode = 0;
    int32_t directionality = 0;

    LightmapTextureEntry StaticEntry(uint32_t index) const;
    LightmapTextureEntry DynamicEntry(uint32_t index) const;
};

// The keywords alone (keywordsOnly) or with the lightmap textures on the device's built-ins.
void SetupRendererLightmaps(const LightmapTable& table, LightmapIndices indices, GlobalShaderState& state,
    bool keywordsOnly);
// "kelvo_Lightmap_HDR" and "kelvo_DynamicLightmap_HDR" in the context's global sheet.
void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, GlobalShaderState& state);
// The static entry's shadow mask (the white texture without one, or when not used) on
// "kelvo_ShadowMask"; with setKeyword, SHADOWS_SHADOWMASK follows useShadowMask.
void SetupShadowMask(bool useShadowMask, const LightmapTable& table, LightmapIndices indices, GlobalShaderState& state,
    bool setKeyword);

// A light as the shadow-mask set-up reads it: its type and its baking output.
struct LightmapLight
{
    int32_t type = 1;
    const LightBakingOutput* bakingOutput = nullptr; // null: never baked
};
// (bake type, mixed lighting mode).
struct LightBakeType
{
    int32_t bakeType;
    int32_t mixedLightingMode;
};
LightBakeType GetLightBakeType(const LightmapLight& light);
// 0 for a light that mixes nothing into the lightmaps; 1 for a baked mixed light.
int32_t GetLightBakeState(const LightmapLight& light);
// Whether the light draws through the shadow mask (baked mixed light of mixed mode 2).
bool LightUsesShadowMask(const LightmapLight& light);
void SetupLightOcclusionKeywords(bool shadowMixing, const LightmapLight& light, GlobalShaderState& state);
void SetupLightShadowMask(bool shadowMixing, const LightmapLight& light, const LightmapTable& table,
    LightmapIndices indices, GlobalShaderState& state);

// The replacement shader's sub-shader whose tag holds the value (read from the shader's
// active sub-shader when value <= 0); -1 when none fits or the shader lacks the tag.
int32_t GetReplacementSubShaderIndex(const Shader* shader, const Shader* replacement, int32_t tag, int32_t value);
// The material's tag override goes first.
int32_t GetMaterialReplacementSubShaderIndex(const Shader* shader, const Shader* replacement, int32_t tag,
    int32_t materialTagOverride);

// The current quality level's soft vegetation switch (false without quality settings).
bool GetSoftVegetation();
// False exactly when soft vegetation is off and the pass asks for it.
bool IsPassEnabledForSoftVegetation(int32_t passFlags);

// The device's world matrix, then its winding (inverted with transform type bit 2).
void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType);
// The fourth component of "kelvo_WorldTransformParams": -1 when flipped, else 1.
void SetWorldTransformParamsW(GfxDevice& device, bool flipped);

// ---- the device's built-in values by name
// Index of a built-in vector, matrix or texture (-1 when the names are not created).
int32_t BuiltinVectorIndex(const char* name);
int32_t BuiltinMatrixIndex(const char* name);
int32_t BuiltinTextureIndex(const char* name);
// Writes a built-in vector / texture (and marks the block dirty); nothing for index -1.
void WriteBuiltinVector(GfxDevice& device, int32_t index, const Vector4f& value);
void WriteBuiltinTexture(GfxDevice& device, int32_t index, TextureID texture, int32_t dimension);
