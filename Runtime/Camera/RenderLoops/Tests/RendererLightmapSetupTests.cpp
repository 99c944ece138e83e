// Texture property values, per-renderer lightmaps and shadow masks, light occlusion keywords,
// replacement sub-shaders and the default texture property values.
#include <gtest/gtest.h>

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/RendererLightmapSetup.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TexturePropertyValue.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "Runtime/Testing/LogCapture.h"

using namespace RuntimeShaderFixture;

namespace RendererLightmapSetupTestsDetail
{
const ShaderTextureSlot& BuiltinTexture(const char* name)
{
    return *reinterpret_cast<const ShaderTextureSlot*>(
        GetGfxDevice().GetBuiltinParamValues().textures[BuiltinTextureIndex(name)]);
}

const Vector4f& BuiltinVector(const char* name)
{
    return GetGfxDevice().GetBuiltinParamValues().vectors[BuiltinVectorIndex(name)];
}

// Two static entries (colour 10 + i, directional 20 + i, shadow mask 30 + i, the second
// without a mask) and one dynamic one.
struct Table
{
    Table()
    {
        statics[0] = LightmapTextureEntry{10, 20, 30};
        statics[1] = LightmapTextureEntry{11, 21, 0};
        dynamics[0] = LightmapTextureEntry{40, 50, 60};
        table.staticEntries = statics;
        table.staticCount = 2;
        table.dynamicEntries = dynamics;
        table.dynamicCount = 1;
        table.directionality = 1;
    }
    LightmapTextureEntry statics[2];
    LightmapTextureEntry dynamics[1];
    LightmapTable table;
};
}

using namespace RendererLightmapSetupTestsDetail;

TEST(TexturePropertyValueTests, ADimensionMismatchIsLoggedAndWrittenAllTheSame)
{
    struct Case
    {
        const char* name;
        int32_t declared;
        TextureID texture;
        int32_t dimension;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"cube map into 2D", 2, 7, 4,
            {"Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match"}},
        {"a property of any dimension", 1, 7, 4, {}},
        {"cleared", 2, 0, 0, {}},
        {"matching", 3, 7, 3, {}},
        {"an unknown dimension", 2, 7, 9,
            {"Error assigning Invalid texture to 2D texture property '_MainTex': Dimensions must match"}},
    };
    const int32_t name = ShaderPropertyID("_MainTex");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ShaderTextureSlot value;
        value.declaredDimension = c.declared;
        SetTexturePropertyValue(value, c.texture, c.dimension, 2, 1, name);
        EXPECT_EQ(c.errors, log.Messages());
        EXPECT_EQ(c.texture, value.textureID);
        EXPECT_EQ(c.dimension, value.dimension);
        EXPECT_EQ(2, value.xrUsage);
        EXPECT_EQ(1, value.multisampled);
    }
}

TEST(RendererLightmapTests, IndicesAtTheTopMeanNoLightmapAndIndicesPastTheTableReadNoTextures)
{
    struct Case
    {
        const char* name;
        uint16_t staticIndex, dynamicIndex;
        bool lightmapOn, dynamicOn;
        TextureID lightmap, dynamicLightmap;
    };
    const Case cases[] = {
        {"none (0xFFFF)", 0xFFFF, 0xFFFF, false, false, 99, 99},
        {"none (0xFFFE)", 0xFFFE, 0xFFFE, false, false, 99, 99},
        {"first entry", 0, 0, true, true, 10, 40},
        {"0xFFFD is real but past the table", 0xFFFD, 0xFFFF, true, false, 0, 99},
    };
    ShaderDevice device;
    Table t;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValuesForWriting();
        values.textures[BuiltinTextureIndex("kelvo_Lightmap")][0] = 99;
        values.textures[BuiltinTextureIndex("kelvo_DynamicLightmap")][0] = 99;
        GlobalShaderState state;
        SetupRendererLightmaps(t.table, LightmapIndices{c.staticIndex, c.dynamicIndex}, state, false);
        EXPECT_EQ(c.lightmapOn, state.keywords.IsEnabled(kKeywordLightmapOn));
        EXPECT_EQ(c.dynamicOn, state.keywords.IsEnabled(kKeywordDynamicLightmapOn));
        EXPECT_EQ(c.lightmap, BuiltinTexture("kelvo_Lightmap").textureID);
        EXPECT_EQ(c.dynamicLightmap, BuiltinTexture("kelvo_DynamicLightmap").textureID);
    }
    GlobalShaderState keywordsOnly;
    SetupRendererLightmaps(t.table, LightmapIndices{1, 0xFFFF}, keywordsOnly, true);
    EXPECT_TRUE(keywordsOnly.keywords.IsEnabled(kKeywordLightmapOn));
    EXPECT_NE(11, BuiltinTexture("kelvo_Lightmap").textureID) << "keywords only";
}

TEST(RendererLightmapTests, DirectionalLightmapsNeedDirectionalityOneAndAModeOtherThanTwo)
{
    struct Case
    {
        int32_t directionality, mode;
        LightmapIndices indices;
        bool on;
    };
    const Case cases[] = {{1, 0, {0, 0xFFFF}, true}, {1, 2, {0, 0xFFFF}, false}, {0, 0, {0, 0xFFFF}, false},
        {1, 0, {0xFFFF, 0xFFFE}, false}, {1, 1, {0xFFFF, 0}, true}};
    ShaderDevice device;
    Table t;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.directionality << " " << c.mode);
        t.table.directionality = c.directionality;
        t.table.mode = c.mode;
        GlobalShaderState state;
        SetupRendererLightmaps(t.table, c.indices, state, false);
        EXPECT_EQ(c.on, state.keywords.IsEnabled(kKeywordDirLightmapCombined));
    }
}

TEST(RendererLightmapTests, OcclusionSelectorAndShadowMaskFollowTheLightsBakingOutput)
{
    ShaderDevice device;
    Table t;
    struct Case
    {
        const char* name;
        int32_t channel;
        int32_t bakeType, mixedMode;
        bool baked;
        LightmapIndices indices;
        Vector4f selector;
        bool shadowmask;
        bool whiteMask;
    };
    const Case cases[] = {
        {"channel 2, mixed mode 2 with a mask", 2, kLightBakeMixed, 2, true, {0, 0xFFFF}, Vector4f(0, 0, 1, 0), true, false},
        {"mixed mode 2 without a mask texture", -1, kLightBakeMixed, 2, true, {1, 0xFFFF}, Vector4f(1, 0, 0, 0), true, true},
        {"realtime light", 0, kLightBakeRealtime, 2, false, {0, 0xFFFF}, Vector4f(1, 0, 0, 0), false, true},
        {"no static lightmap", 3, kLightBakeMixed, 2, true, {0xFFFF, 0xFFFF}, Vector4f(0, 0, 0, 1), false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LightBakingOutput output;
        output.occlusionMaskChannel = c.channel;
        output.lightmapBakeMode.lightmapBakeType = c.bakeType;
        output.lightmapBakeMode.mixedLightingMode = c.mixedMode;
        output.isBaked = c.baked;
        const LightmapLight light{1, &output};
        GlobalShaderState state;
        SetupLightShadowMask(false, light, t.table, c.indices, state);
        const Vector4f& selector = BuiltinVector("kelvo_OcclusionMaskSelector");
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.selector[i], selector[i]) << i;
        EXPECT_EQ(c.shadowmask, state.keywords.IsEnabled(kKeywordShadowsShadowmask));
        const TextureID white = GetWhiteTexture() != nullptr ? GetWhiteTexture()->GetTextureID() : TextureID(0);
        EXPECT_EQ(c.whiteMask ? white : TextureID(30), BuiltinTexture("kelvo_ShadowMask").textureID);
    }
}

TEST(RendererLightmapTests, ReplacementSubShadersAreChosenByTag)
{
    ShaderDevice device;
    SettingsTests::ObjectHolder objects;
    const int32_t tag = kShaderTagRenderType;
    auto make = [&](const char* name, std::vector<const char*> values) {
        std::vector<SerializedSubShader> subShaders;
        for (const char* value : values)
        {
            subShaders.push_back(SubShaderOf({Pass("P")}));
            if (value != nullptr)
                SetTag(subShaders.back().m_Tags, tag, value);
        }
        Shader* shader = objects.Make<Shader>();
        shader->GetOrCreateParsedForm() = ParsedShader(name, std::move(subShaders));
        shader->OnAfterLoad(kAfterLoadFromFile);
        return shader;
    };
    Shader* opaque = make("Test/Opaque", {"Opaque"});
    Shader* untagged = make("Test/Untagged", {nullptr});
    Shader* replacement = make("Test/Replacement", {"Transparent", "Opaque"});
    EXPECT_EQ(1, GetReplacementSubShaderIndex(opaque, replacement, tag, 0));
    EXPECT_EQ(-1, GetReplacementSubShaderIndex(untagged, replacement, tag, 0)) << "a missing tag";
    EXPECT_EQ(0, GetReplacementSubShaderIndex(opaque, replacement, 0, 0)) << "tag 0: sub-shader 0";
    EXPECT_EQ(0, GetReplacementSubShaderIndex(opaque, replacement, tag, ShaderTagRegistry::GetID("Transparent")));
    EXPECT_EQ(-1, GetReplacementSubShaderIndex(opaque, replacement, tag, ShaderTagRegistry::GetID("Cutout")));
    EXPECT_EQ(0, GetReplacementSubShaderIndex(opaque, nullptr, tag, 0)) << "no replacement: the active sub-shader";
}

TEST(RendererLightmapTests, TheWorldTransformParamsCarryTheWinding)
{
    ShaderDevice device;
    SetWorldTransformParamsW(GetGfxDevice(), true);
    EXPECT_EQ(-1.0f, BuiltinVector("kelvo_WorldTransformParams").w);
    SetWorldTransformParamsW(GetGfxDevice(), false);
    EXPECT_EQ(1.0f, BuiltinVector("kelvo_WorldTransformParams").w);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    SetWorldMatrixAndType(world, RenderNode::kTransformNegativeScale);
    EXPECT_EQ(1, device.device.Count("SetInvertedWinding 1"));
    EXPECT_EQ(3.0f, GetGfxDevice().GetWorldMatrix().Get(2, 3));
}
