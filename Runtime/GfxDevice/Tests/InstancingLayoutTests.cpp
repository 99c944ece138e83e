#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/GfxDevice/Tests/InstancingTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

namespace InstancingLayoutTestsDetail
{
using InstancingTestSupport::AddMatrixAndColor;
using InstancingTestSupport::ScopedInstancingSupport;

constexpr int32_t kHalf = 3;

InstancingLayout Build(const GpuProgramParameters& parameters)
{
    InstancingLayout layout;
    const GpuProgramParameters* sets[] = {&parameters};
    layout.Build(sets, 1);
    return layout;
}
}

using namespace InstancingLayoutTestsDetail;

TEST(InstancingLayoutTests, SupportFlagsFollowTheDeviceKind)
{
    struct Case
    {
        GraphicsDeviceType renderer;
        uint32_t flags;
        uint32_t deviceMax;
    };
    const Case cases[] = {
        {kGfxRendererOpenGLES20, kInstancingSupported, kNoInstancingLimit},
        {kGfxRendererOpenGLES3x, 0x7, 1000},
        {kGfxRendererMetal, 0xB, kNoInstancingLimit},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.renderer));
        ScopedInstancingSupport support(c.renderer, 1 << 20, 1000);
        EXPECT_EQ(c.flags, GetInstancingSupportFlags());
        EXPECT_EQ(65536u, GetInstancingBufferSizeLimit());
        EXPECT_EQ(c.deviceMax, GetDeviceMaxInstanceCount());
    }
    EXPECT_FALSE(IsInstancingSupported());
}

TEST(InstancingLayoutTests, MaxInstancesComeFromTheArraysOrTheBufferLimit)
{
    struct Case
    {
        GraphicsDeviceType renderer;
        bool runtimeArraySize;
        uint32_t maxInstances;
    };
    const Case cases[] = {
        {kGfxRendererMetal, true, (65536 - 64) / 80}, // not 2
        {kGfxRendererOpenGLES20, false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.renderer));
        ScopedInstancingSupport support(c.renderer, 65536);
        GpuProgramParameters parameters;
        AddMatrixAndColor(parameters, 2);
        const InstancingLayout layout = Build(parameters);
        EXPECT_EQ(c.runtimeArraySize, layout.runtimeArraySize);
        EXPECT_EQ(c.maxInstances, layout.maxInstances);
        ASSERT_EQ(2u, layout.properties.size());
        EXPECT_EQ(1u, layout.lastPropertyOfBuffer[0]);
        EXPECT_EQ(1u << kInstancedObjectToWorld, layout.builtinMask);
    }
}

TEST(InstancingLayoutTests, TwoArraysOfDifferentSizesGiveTheSmallerAndNoRuntimeSizing)
{
    ScopedInstancingSupport support(kGfxRendererMetal, 65536);
    GpuProgramParameters parameters;
    const int32_t buffer = parameters.AddConstantBuffer("KelvoInstancing_Props", 16000, 0);
    const int32_t a = parameters.AddStructParam(buffer, "AArray", 0, 500, 16);
    parameters.AddVectorParam("_A", 0, 0, kShaderParamFloat, 4, buffer, a, nullptr);
    const int32_t b = parameters.AddStructParam(buffer, "BArray", 8000, 250, 16);
    parameters.AddVectorParam("_B", 0, 0, kShaderParamFloat, 4, buffer, b, nullptr);
    const InstancingLayout layout = Build(parameters);
    EXPECT_FALSE(layout.runtimeArraySize);
    EXPECT_EQ(250u, layout.maxInstances);
}

// The division used to wrap (and a zero result would never finish a draw) when the last
// value lay past the buffer limit.
TEST(InstancingLayoutTests, APassWhoseLastValueLiesPastTheLimitIsNotInstanceable)
{
    ScopedInstancingSupport support(kGfxRendererMetal, 1024);
    GpuProgramParameters parameters;
    const int32_t buffer = parameters.AddConstantBuffer("KelvoInstancing_Props", 4096, 0);
    const int32_t element = parameters.AddStructParam(buffer, "PropsArray", 2000, 2, 16);
    parameters.AddVectorParam("_A", 0, 0, kShaderParamFloat, 4, buffer, element, nullptr);
    EXPECT_FALSE(Build(parameters).IsInstanceable());
}

TEST(InstancingLayoutTests, StagesSharingABufferStoreEachPropertyOnce)
{
    GpuProgramParameters vertex, fragment;
    AddMatrixAndColor(vertex, 2);
    AddMatrixAndColor(fragment, 2);
    InstancingLayout layout;
    const GpuProgramParameters* sets[] = {&vertex, &fragment};
    layout.Build(sets, 2);
    EXPECT_EQ(1u, layout.bufferKeys.size());
    EXPECT_EQ(2u, layout.properties.size());
    ASSERT_EQ(1u, layout.usage.size());
    EXPECT_EQ(ShaderPropertyID("_Color"), layout.usage[0].first);
    EXPECT_EQ(kInstancedVector, layout.usage[0].second);
}

TEST(InstancingLayoutTests, BuiltinsAreStoredUnderTheirPropertyNamesAndGroupedWhenContiguous)
{
    struct Case
    {
        const char* names[3];
        int32_t offsets[3];
        bool grouped;
    };
    const Case cases[] = {
        {{"kelvo_SHArArray", "kelvo_SHAgArray", "kelvo_SHAbArray"}, {0, 16, 32}, true},
        {{"kelvo_SHArArray", "kelvo_SHAgArray", "kelvo_SHAbArray"}, {0, 16, 48}, false}, // a gap
        {{"kelvo_SHArArray", "kelvo_SHAbArray", "kelvo_SHAgArray"}, {0, 16, 32}, false}, // out of order
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offsets[2]);
        GpuProgramParameters parameters;
        const int32_t buffer = parameters.AddConstantBuffer("KelvoInstancing_SH", 128, 0);
        const int32_t element = parameters.AddStructParam(buffer, "SHArray", 0, 2, 64);
        for (int i = 0; i < 3; ++i)
            parameters.AddVectorParam(c.names[i], c.offsets[i], 0, kShaderParamFloat, 4, buffer, element, nullptr);
        const InstancingLayout layout = Build(parameters);
        EXPECT_EQ(ShaderPropertyID("kelvo_SHAr"), layout.properties[0].nameID);
        EXPECT_EQ(kInstancedSHAr, layout.properties[0].builtinIndex);
        EXPECT_EQ(c.grouped, (layout.builtinGroupMask & (1u << kInstancedSHAr)) != 0);
        EXPECT_TRUE(layout.usage.empty());
    }
}

TEST(InstancingLayoutTests, MemberTypesGiveBaseTypesAndBoolsAreDroppedSilently)
{
    LogCapture log;
    GpuProgramParameters parameters;
    const int32_t buffer = parameters.AddConstantBuffer("KelvoInstancing_Props", 256, 0);
    const int32_t element = parameters.AddStructParam(buffer, "PropsArray", 0, 2, 64);
    parameters.AddVectorParam("_Flag", 0, 0, kShaderParamBool, 1, buffer, element, nullptr);
    parameters.AddVectorParam("_Half", 16, 0, kHalf, 2, buffer, element, nullptr);
    parameters.AddVectorParam("_Index", 32, 0, kShaderParamUInt, 1, buffer, element, nullptr);
    parameters.AddMatrixParam("_M", 48, 0, kShaderParamFloat, 3, 3, buffer, element, 0, nullptr);
    const InstancingLayout layout = Build(parameters);
    ASSERT_EQ(3u, layout.properties.size());
    EXPECT_EQ(0x11, layout.properties[0].typeFlags); // half vector
    EXPECT_EQ(0x02, layout.properties[1].typeFlags); // integer scalar
    EXPECT_EQ(0x20, layout.properties[2].typeFlags); // float matrix
    EXPECT_EQ(9, layout.properties[2].componentCount);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(InstancingLayoutTests, UnusableBuffersAndStructsAreLoggedAndLeftOut)
{
    LogCapture log;
    GpuProgramParameters parameters;
    const int32_t plain = parameters.AddConstantBuffer("KelvoInstancing_Plain", 64, 0);
    parameters.AddVectorParam("_Loose", 0, 4, kShaderParamFloat, 4, plain, -1, nullptr);
    const int32_t buffer = parameters.AddConstantBuffer("KelvoInstancing_Props", 64, 1);
    const int32_t single = parameters.AddStructParam(buffer, "Single", 0, 0, 16);
    parameters.AddVectorParam("_A", 0, 0, kShaderParamFloat, 4, buffer, single, nullptr);
    const InstancingLayout layout = Build(parameters);
    EXPECT_TRUE(log.Contains("Instancing: CB 'KelvoInstancing_Plain' has non-struct arrays. Ignoring."));
    EXPECT_TRUE(log.Contains("Instancing: Ignore non-array property 'Single' declared in CB 'KelvoInstancing_Props'."));
    EXPECT_FALSE(layout.IsInstanceable());
    EXPECT_TRUE(layout.properties.empty());
}

TEST(InstancingLayoutTests, CanInstanceWithComparesTheSheetAgainstTheUsages)
{
    GpuProgramParameters parameters;
    AddMatrixAndColor(parameters, 2);
    const int32_t perDraw = parameters.AddConstantBuffer("PerDraw", 16, 2);
    parameters.AddVectorParam("_Tint", 0, 0, kShaderParamFloat, 4, perDraw, -1, nullptr);
    const InstancingLayout layout = Build(parameters);

    struct Case
    {
        const char* what;
        void (*fill)(ShaderPropertySheet&);
        bool compatible;
    };
    const Case cases[] = {
        {"empty", [](ShaderPropertySheet&) {}, true},
        {"per-instance vector", [](ShaderPropertySheet& s) { s.SetVector(ShaderPropertyID("_Color"), Vector4f()); }, true},
        {"unknown name", [](ShaderPropertySheet& s) { s.SetFloat(ShaderPropertyID("_Other"), 1.0f); }, true},
        {"read per draw", [](ShaderPropertySheet& s) { s.SetVector(ShaderPropertyID("_Tint"), Vector4f()); }, false},
        {"other shape", [](ShaderPropertySheet& s) { s.SetFloat(ShaderPropertyID("_Color"), 1.0f); }, false},
        {"texture", [](ShaderPropertySheet& s) { s.SetTextureByID(ShaderPropertyID("_Tex"), 12, 2); }, false},
        {"array", [](ShaderPropertySheet& s) {
             Vector4f values[2];
             s.SetArray(ShaderPropertyID("_Color"), kShaderPropVector, values, 2);
         }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShaderPropertySheet sheet(kMemTempAlloc);
        c.fill(sheet);
        EXPECT_EQ(c.compatible, layout.CanInstanceWith(sheet));
    }
}

TEST(InstancingLayoutTests, TheInstanceRecordHasSlotsForTheBuiltinsInUse)
{
    struct Case
    {
        uint32_t mask;
        uint32_t slots, sh, occlusion, lightmap;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 0},
        {(1u << 4) | (1u << 12), 10, 1, 0, 8},
        {1u << 11, 2, 0, 1, 0},
        {(1u << 10) | (1u << 11) | (1u << 13), 11, 1, 8, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        InstancingLayout layout;
        layout.builtinMask = c.mask;
        uint32_t slots = 99, sh = 99, occlusion = 99, lightmap = 99;
        EXPECT_EQ(100u / c.slots, layout.GetInstanceDataLayout(100, &slots, &sh, &occlusion, &lightmap));
        EXPECT_EQ(c.slots, slots);
        EXPECT_EQ(c.sh, sh);
        EXPECT_EQ(c.occlusion, occlusion);
        EXPECT_EQ(c.lightmap, lightmap);
    }
}

TEST(InstancingLayoutTests, TheKeywordSwitchSetsOneOfTheTwoInstancingKeywords)
{
    ShaderKeywordSet keywords;
    keywords.Enable(3);
    SetInstancingKeyword(keywords, kInstancingKeywordProcedural);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordProceduralInstancingOn));
    SetInstancingKeyword(keywords, kInstancingKeywordOn);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordInstancingOn));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordProceduralInstancingOn));
    SetInstancingKeyword(keywords, 7);
    EXPECT_FALSE(keywords.IsEnabled(kKeywordInstancingOn));
    EXPECT_TRUE(keywords.IsEnabled(3));
}
