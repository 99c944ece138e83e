#include "Runtime/Camera/RenderLoops/RendererLightmapSetup.h"

#include <cstring>
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TexturePropertyValue.h"

namespace RendererLightmapSetupDetail
{
// Light types the bake type reads as baked whatever their settings (area lights).
constexpr int32_t kLightTypeRectangle = 3;
constexpr int32_t kLightTypeDisc = 4;

void SetKeyword(GlobalShaderState& state, int32_t keyword, bool on)
{
    if (on)
        state.keywords.Enable(keyword);
    else
        state.keywords.Disable(keyword);
}

// Built-in lookups are resolved on first use: the name tables exist by then.
struct BuiltinIndices
{
    int32_t lightmap = BuiltinTextureIndex("kelvo_Lightmap");
    int32_t lightmapInd = BuiltinTextureIndex("kelvo_LightmapInd");
    int32_t shadowMask = BuiltinTextureIndex("kelvo_ShadowMask");
    int32_t dynamicLightmap = BuiltinTextureIndex("kelvo_DynamicLightmap");
    int32_t dynamicDirectionality = BuiltinTextureIndex("kelvo_DynamicDirectionality");
    int32_t occlusionMaskSelector = BuiltinVectorIndex("kelvo_OcclusionMaskSelector");
    int32_t worldTransformParams = BuiltinVectorIndex("kelvo_WorldTransformParams");
};
// Resolved once the built-in names exist; until then every index is -1 (nothing written).
const BuiltinIndices& Indices()
{
    static BuiltinIndices s_Indices;
    static bool s_Resolved = false;
    if (!s_Resolved && BuiltinParamNames::IsCreated())
    {
        s_Indices = BuiltinIndices();
        s_Resolved = true;
    }
    return s_Indices;
}

TextureID WhiteTextureID()
{
    const Texture2D* white = GetWhiteTexture();
    return white != nullptr ? white->GetTextureID() : TextureID(0);
}
}

using namespace RendererLightmapSetupDetail;

LightmapTextureEntry LightmapTable::StaticEntry(uint32_t index) const
{
    return index < staticCount ? staticEntries[index] : LightmapTextureEntry{};
}

LightmapTextureEntry LightmapTable::DynamicEntry(uint32_t index) const
{
    return index < dynamicCount ? dynamicEntries[index] : LightmapTextureEntry{};
}

int32_t BuiltinVectorIndex(const char* name)
{
    int32_t index = -1;
    return FindBuiltinVector(name, &index) ? index : -1;
}

int32_t BuiltinMatrixIndex(const char* name)
{
    int32_t index = -1;
    return FindBuiltinMatrix(name, &index) ? index : -1;
}

int32_t BuiltinTextureIndex(const char* name)
{
    int32_t index = -1;
    return FindBuiltinTexture(name, &index) ? index : -1;
}

void WriteBuiltinVector(GfxDevice& device, int32_t index, const Vector4f& value)
{
    if (index >= 0 && index < BuiltinShaderParamValues::kVectorCount)
        device.GetBuiltinParamValuesForWriting().vectors[index] = value;
}

void WriteBuiltinTexture(GfxDevice& device, int32_t index, TextureID texture, int32_t dimension)
{
    if (index < 0 || index >= BuiltinShaderParamValues::kTextureCount)
        return;
    int32_t(&words)[6] = device.GetBuiltinParamValuesForWriting().textures[index];
    ShaderTextureSlot slot;
    std::memcpy(&slot, words, sizeof(slot));
    // Built-in entries declare no dimension of their own: they take any texture.
    if (slot.declaredDimension == 0)
        slot.declaredDimension = 1;
    SetTexturePropertyValue(slot, texture, dimension, 0, 0, int32_t(kBuiltinTextureFlag | uint32_t(index)));
    std::memcpy(words, &slot, sizeof(slot));
}

void SetupRendererLightmaps(const LightmapTable& table, LightmapIndices indices, GlobalShaderState& state,
    bool keywordsOnly)
{
    const bool anyLightmap = indices.HasStatic() || indices.HasDynamic();
    SetKeyword(state, kKeywordDirLightmapCombined, anyLightmap && table.directionality == 1 && table.mode != 2);
    GfxDevice& device = GetGfxDevice();
    SetKeyword(state, kKeywordLightmapOn, indices.HasStatic());
    if (indices.HasStatic() && !keywordsOnly)
    {
        const LightmapTextureEntry entry = table.StaticEntry(indices.staticIndex);
        WriteBuiltinTexture(device, Indices().lightmap, entry.color, kTextureDimension2D);
        WriteBuiltinTexture(device, Indices().lightmapInd, entry.directional, kTextureDimension2D);
    }
    SetKeyword(state, kKeywordDynamicLightmapOn, indices.HasDynamic());
    if (indices.HasDynamic() && !keywordsOnly)
    {
        const LightmapTextureEntry entry = table.DynamicEntry(indices.dynamicIndex);
        WriteBuiltinTexture(device, Indices().dynamicLightmap, entry.color, kTextureDimension2D);
        if (table.directionality != 0)
            WriteBuiltinTexture(device, Indices().dynamicDirectionality, entry.directional, kTextureDimension2D);
    }
}

void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, GlobalShaderState& state)
{
    if (state.properties == nullptr)
        return;
    static const int32_t s_Static = ShaderPropertyID("kelvo_Lightmap_HDR");
    static const int32_t s_Dynamic = ShaderPropertyID("kelvo_DynamicLightmap_HDR");
    state.properties->SetVector(s_Static, staticDecode);
    state.properties->SetVector(s_Dynamic, dynamicDecode);
}

void SetupShadowMask(bool useShadowMask, const LightmapTable& table, LightmapIndices indices, GlobalShaderState& state,
    bool setKeyword)
{
    TextureID mask = 0;
    if (useShadowMask)
        mask = table.StaticEntry(indices.staticIndex).shadowMask;
    if (mask == 0)
        mask = WhiteTextureID();
    WriteBuiltinTexture(GetGfxDevice(), Indices().shadowMask, mask, kTextureDimension2D);
    if (setKeyword)
        SetKeyword(state, kKeywordShadowsShadowmask, useShadowMask);
}

LightBakeType GetLightBakeType(const LightmapLight& light)
{
    const LightBakingOutput fallback;
    const LightBakingOutput& output = light.bakingOutput != nullptr ? *light.bakingOutput : fallback;
    LightBakeType result{kLightBakeRealtime, output.lightmapBakeMode.mixedLightingMode};
    if (light.type == kLightTypeRectangle || light.type == kLightTypeDisc)
        result.bakeType = kLightBakeBaked;
    else if (output.isBaked)
        result.bakeType = output.lightmapBakeMode.lightmapBakeType;
    return result;
}

int32_t GetLightBakeState(const LightmapLight& light)
{
    return GetLightBakeType(light).bakeType == kLightBakeMixed ? 1 : 0;
}

bool LightUsesShadowMask(const LightmapLight& light)
{
    const LightBakingOutput* output = light.bakingOutput;
    return output != nullptr && output->isBaked && output->lightmapBakeMode.lightmapBakeType == kLightBakeMixed
        && light.type != kLightTypeRectangle && light.type != kLightTypeDisc
        && output->lightmapBakeMode.mixedLightingMode == 2;
}

void SetupLightOcclusionKeywords(bool shadowMixing, const LightmapLight& light, GlobalShaderState& state)
{
    const int32_t channel = light.bakingOutput != nullptr ? light.bakingOutput->occlusionMaskChannel : -1;
    Vector4f selector(0.0f, 0.0f, 0.0f, 0.0f);
    if (channel >= 0 && channel < 4)
        selector[channel] = 1.0f;
    else
        selector.x = 1.0f;
    WriteBuiltinVector(GetGfxDevice(), Indices().occlusionMaskSelector, selector);
    if (LightUsesShadowMask(light))
    {
        SetKeyword(state, kKeywordShadowsShadowmask, true);
        SetKeyword(state, kKeywordLightmapShadowMixing, shadowMixing);
    }
    else
    {
        SetKeyword(state, kKeywordShadowsShadowmask, false);
        SetKeyword(state, kKeywordLightmapShadowMixing, GetLightBakeState(light) != 0);
    }
}

void SetupLightShadowMask(bool shadowMixing, const LightmapLight& light, const LightmapTable& table,
    LightmapIndices indices, GlobalShaderState& state)
{
    SetupLightOcclusionKeywords(shadowMixing, light, state);
    SetupShadowMask(LightUsesShadowMask(light) && indices.staticIndex != 0xFFFF, table, indices, state, true);
}

int32_t GetReplacementSubShaderIndex(const Shader* shader, const Shader* replacement, int32_t tag, int32_t value)
{
    if (replacement == nullptr || tag <= 0)
        return replacement == nullptr && shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    if (value <= 0)
    {
        const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (form == nullptr || form->subShaders.empty())
            return -1;
        value = form->subShaders[size_t(shader->GetActiveSubShaderIndex())]->GetTagValue(tag);
        if (value == 0)
            return -1;
    }
    return replacement->FindSubShaderWithTag(tag, value);
}

int32_t GetMaterialReplacementSubShaderIndex(const Shader* shader, const Shader* replacement, int32_t tag,
    int32_t materialTagOverride)
{
    return GetReplacementSubShaderIndex(shader, replacement, tag, materialTagOverride);
}

bool GetSoftVegetation()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

bool IsPassEnabledForSoftVegetation(int32_t passFlags)
{
    return GetSoftVegetation() || (passFlags & ShaderPass::kFlagSoftVegetation) == 0;
}

void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, transformType);
}

void SetWorldTransformParamsW(GfxDevice& device, bool flipped)
{
    const int32_t index = Indices().worldTransformParams;
    if (index < 0)
        return;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    values.vectors[index].w = flipped ? -1.0f : 1.0f;
}
