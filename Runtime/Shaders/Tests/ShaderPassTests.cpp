#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "Runtime/Shaders/Tests/ShaderHashVectors.h"

using namespace RuntimeShaderFixture;
using SettingsTests::ObjectHolder;

namespace ShaderPassTestsDetail
{
ShaderStateValue Property(const char* name)
{
    ShaderStateValue value;
    value.propertyID = ShaderPropertyID(name);
    return value;
}

// A loaded shader of one sub-shader with the given passes.
Shader* LoadedShader(ObjectHolder& objects, const char* name, std::vector<SerializedPass> passes,
    std::vector<SerializedProperty> properties = {})
{
    Shader* shader = objects.Make<Shader>();
    SerializedShader& parsed = shader->GetOrCreateParsedForm();
    parsed = ParsedShader(name, {SubShaderOf(std::move(passes))});
    parsed.m_PropInfo.m_Props = std::move(properties);
    shader->OnAfterLoad(kAfterLoadFromFile);
    return shader;
}

ShaderPass* FirstPass(Shader* shader)
{
    return shader->GetParsedShader()->subShaders[0]->GetPass(0);
}
}

using namespace ShaderPassTestsDetail;

// ---- render state resolution

TEST(ShaderRenderStateTests, ValuesAreClampedAndConvertedSafely)
{
    ShaderDevice device;
    ShaderPropertySheet sheet;
    sheet.SetFloat(ShaderPropertyID("_MaskRS"), 7.9f);
    const struct
    {
        const char* what;
        void (*set)(ShaderRenderStateValues&);
        void (*check)(const ResolvedRenderState&);
    } cases[] = {
        {"zTest 12 gives 8", [](ShaderRenderStateValues& v) { v.zTest = ShaderStateValue(12.0f); },
            [](const ResolvedRenderState& s) { EXPECT_EQ(8, s.depth.depthFunc); }},
        {"culling -1 gives 0", [](ShaderRenderStateValues& v) { v.culling = ShaderStateValue(-1.0f); },
            [](const ResolvedRenderState& s) { EXPECT_EQ(0, s.raster.cullMode); }},
        {"a colMask property of 7.9 gives 7", [](ShaderRenderStateValues& v) { v.targets[0].colMask = Property("_MaskRS"); },
            [](const ResolvedRenderState& s) { EXPECT_EQ(7, s.blend.targets[0].writeMask); }},
        {"NaN gives 0", [](ShaderRenderStateValues& v) { v.zTest = ShaderStateValue(std::numeric_limits<float>::quiet_NaN()); },
            [](const ResolvedRenderState& s) { EXPECT_EQ(0, s.depth.depthFunc); }},
        {"a huge culling saturates", [](ShaderRenderStateValues& v) { v.culling = ShaderStateValue(1e20f); },
            [](const ResolvedRenderState& s) { EXPECT_EQ(2, s.raster.cullMode); }},
        {"a huge depth bias saturates", [](ShaderRenderStateValues& v) { v.offsetUnits = ShaderStateValue(-1e20f); },
            [](const ResolvedRenderState& s) { EXPECT_EQ(INT32_MIN, s.raster.depthBias); }},
        {"targets 1-7 keep their start values without separate blending",
            [](ShaderRenderStateValues& v) {
                for (auto& t : v.targets)
                {
                    t.colMask = ShaderStateValue(1.0f);
                    t.srcBlend = ShaderStateValue(5.0f);
                }
            },
            [](const ResolvedRenderState& s) {
                EXPECT_EQ(1, s.blend.targets[0].writeMask);
                EXPECT_EQ(5, s.blend.targets[0].srcColor);
                for (int i = 1; i < 8; ++i)
                {
                    EXPECT_EQ(15, s.blend.targets[i].writeMask);
                    EXPECT_EQ(1, s.blend.targets[i].srcColor);
                    EXPECT_EQ(0, s.blend.targets[i].dstColor);
                    EXPECT_EQ(1, s.blend.targets[i].srcAlpha);
                    EXPECT_EQ(0, s.blend.targets[i].dstAlpha);
                }
            }},
        {"stencilOp with back culling: front from stencilOp, back from stencilOpBack",
            [](ShaderRenderStateValues& v) {
                v.culling = ShaderStateValue(2.0f);
                v.stencilOp.comparison = ShaderStateValue(3.0f);
                v.stencilOpBack.comparison = ShaderStateValue(5.0f);
                v.stencilOpBack.pass = ShaderStateValue(12.0f);
            },
            [](const ResolvedRenderState& s) {
                EXPECT_EQ(1, s.stencil.enabled);
                EXPECT_EQ(3, s.stencil.frontFunc);
                EXPECT_EQ(5, s.stencil.backFunc);
                EXPECT_EQ(7, s.stencil.backPass);
            }},
        {"default stencil operations leave stencil off whatever the masks",
            [](ShaderRenderStateValues& v) { v.stencilReadMask = ShaderStateValue(3.0f); },
            [](const ResolvedRenderState& s) {
                EXPECT_EQ(0, s.stencil.enabled);
                EXPECT_EQ(3, s.stencil.readMask);
            }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShaderRenderStateValues values;
        c.set(values);
        ResolvedRenderState state;
        ResolveRenderState(values, &sheet, nullptr, state);
        c.check(state);
    }
}

TEST(ShaderRenderStateTests, StateKeysHashThePropertiesFirstWords)
{
    ShaderDevice device;
    ShaderPropertySheet material;
    material.SetFloat(ShaderPropertyID("_KeyA"), 3.0f);
    ShaderPropertySheet global;
    global.SetVector(ShaderPropertyID("_KeyB"), Vector4f(7.0f, 1.0f, 2.0f, 3.0f));
    dynamic_array<int32_t> ids(kMemTempAlloc);
    EXPECT_EQ(0u, ComputeStateKey(ids, &material, &global));
    ids.push_back(ShaderPropertyID("_KeyA"));
    ids.push_back(ShaderPropertyID("_KeyB"));
    EXPECT_EQ(FindShaderHashVector("floats_3_7").hash, ComputeStateKey(ids, &material, &global));
}

// ---- passes on the journal device

TEST(ShaderPassTests, ApplyBindsAllStagesThroughThePreparedPathAndSetsTheState)
{
    ShaderDevice device;
    device.device.programChannelMask = 17;
    ObjectHolder objects;
    Shader* shader = LoadedShader(objects, "Test/Apply", {Pass("P")});
    ASSERT_TRUE(shader->IsSupported());
    device.device.ClearJournal();
    ShaderPassContext context;
    ShaderPassRecord record;
    EXPECT_EQ(17, FirstPass(shader)->Apply(0, nullptr, context, shader, nullptr, &record, nullptr));
    EXPECT_NE(nullptr, record.programs[kProgramStageVertex]);
    EXPECT_NE(nullptr, record.programs[kProgramStageFragment]);
    EXPECT_EQ(std::vector<std::string>({"CreateGpuProgram 30 4", "CreateGpuProgram 30 4", "SetShadersThreadable 12",
                  "SetBlendState", "SetDepthState", "SetRasterState", "SetStencilState 0"}),
        device.device.Journal());
    device.device.ClearJournal();
    FirstPass(shader)->Apply(0, nullptr, context, shader, nullptr, nullptr, nullptr);
    EXPECT_EQ(0, device.device.Count("CreateGpuProgram 30 4")) << "the variants come from the cache";
}

TEST(ShaderPassTests, AFailingVariantIsMarkedInEveryProgramAndTheNextBestTaken)
{
    ShaderDevice device;
    device.device.programSupported = [](int32_t, const std::vector<uint8_t>& code) {
        return std::string(code.begin(), code.end()) != "vs-keyed";
    };
    ObjectHolder objects;
    SerializedPass pass = Pass("P");
    pass.progVertex.m_SubPrograms = {Variant("vs-keyed", {"SPT_A"}), Variant("vs-plain")};
    pass.progFragment.m_SubPrograms = {Variant("fs-keyed", {"SPT_A"}), Variant("fs-plain")};
    Shader* shader = LoadedShader(objects, "Test/Retry", {pass});
    ShaderPassContext context;
    context.keywords = Keys({"SPT_A"});
    ShaderPassRecord record;
    EXPECT_NE(-1, FirstPass(shader)->Apply(0, nullptr, context, shader, nullptr, &record, nullptr));
    EXPECT_EQ(Keys({}), record.programs[kProgramStageVertex]->GetKeywords());
    EXPECT_EQ(Keys({}), record.programs[kProgramStageFragment]->GetKeywords());
    EXPECT_TRUE(FirstPass(shader)->GetProgram(kProgramStageFragment)->IsUnsupported(Keys({"SPT_A"})));
    Shader::ProcessScheduled();
    EXPECT_TRUE(shader->IsSupported());
}

TEST(ShaderPassTests, TheTenthFailureAppliesNothingAndSchedulesPruning)
{
    ShaderDevice device;
    ObjectHolder objects;
    ErrorShaderScope error(objects);
    KelvoTesting::ConsoleCapture console;
    device.device.programSupported = [](int32_t, const std::vector<uint8_t>& code) {
        return std::string(code.begin(), code.end()) != "vs-P";
    };
    Shader* shader = LoadedShader(objects, "Test/Failing", {Pass("P", "FORWARDBASE")});
    ASSERT_TRUE(shader->IsSupported());
    ShaderPassContext context;
    device.device.ClearJournal();
    EXPECT_EQ(-1, FirstPass(shader)->Apply(0, nullptr, context, shader, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, device.device.LinesStartingWith("SetShadersThreadable").size());
    EXPECT_EQ(1, device.device.Count("CreateGpuProgram 30 4")) << "a failed variant is never created again";
    Shader::ProcessScheduled();
    EXPECT_FALSE(shader->IsSupported());
}

TEST(ShaderPassTests, ALinkedFragmentProgramAloneDrawsWithTheErrorShader)
{
    ShaderDevice device(kGfxRendererNull);
    ObjectHolder objects;
    ErrorShaderScope error(objects);
    ShaderPassContext context;
    Shader* shader = objects.Make<Shader>();
    shader->GetOrCreateParsedForm() = ParsedShader("Test/Linked", {SubShaderOf({Pass("Q")})});
    shader->OnAfterLoad(kAfterLoadFromFile);
    // Made by hand: building would prune a pass without a vertex program.
    ShaderProgram* fragment = KELVO_NEW(ShaderProgram, kMemShader)(1, kProgramStageFragment);
    fragment->AddSubProgram(KELVO_NEW(SubProgram, kMemShader)("Test/Linked", ShaderPass::kLinkedFragmentProgramType,
        reinterpret_cast<const uint8_t*>("l"), 1, nullptr, Keys({})));
    ShaderPass* linked = KELVO_NEW(ShaderPass, kMemShader)(kShaderPassNormal);
    linked->SetProgram(kProgramStageFragment, fragment);
    fragment->Release();
    ShaderPassRecord record;
    linked->Apply(0, nullptr, context, shader, nullptr, &record, nullptr);
    const ShaderPass* errorPass = error.Get()->GetParsedShader()->subShaders[0]->GetPass(0);
    EXPECT_EQ(errorPass->GetProgram(kProgramStageVertex)->GetSubProgram(0)->GetGpuProgram(),
        device.device.boundStages[kProgramStageVertex].program);
    linked->Release();
    Shader::ProcessScheduled();
    EXPECT_FALSE(shader->IsSupported());
}

TEST(ShaderPassTests, SeparateBlendingNeedsTheDevicesSupport)
{
    ShaderDevice device;
    KelvoTesting::ConsoleCapture console;
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    SerializedPass pass = Pass("P");
    pass.m_State.rtSeparateBlend = true;
    for (bool supported : {false, true})
    {
        SCOPED_TRACE(supported);
        caps->hasSeparateBlend = supported;
        FormHolder form(Build(ParsedShader("Test/Separate", {SubShaderOf({pass})})));
        EXPECT_EQ(supported, form.form != nullptr);
    }
}

TEST(ShaderPassTests, GlobalPropertiesAreReadAtEveryApplyAndShaderPropertiesComeFromTheCache)
{
    ShaderDevice device;
    ObjectHolder objects;
    SerializedProperty ref;
    ref.m_Name = "_ShaderTestZTest";
    ref.m_Type = kSerializedPropertyFloat;
    ref.m_DefValue[0] = 4.0f;
    SerializedPass global = Pass("G");
    global.m_State.stencilRef.name.index = ShaderPropertyID("_GlobalTestStencilRef");
    global.m_State.zTest.name.index = ShaderPropertyID("_GlobalTestZTest");
    SerializedPass own = Pass("S");
    own.m_State.zTest.name.index = ShaderPropertyID("_ShaderTestZTest");
    Shader* globalShader = LoadedShader(objects, "Test/GlobalState", {global});
    Shader* ownShader = LoadedShader(objects, "Test/OwnState", {own}, {ref});
    ShaderPass* globalPass = FirstPass(globalShader);
    ShaderPass* ownPass = FirstPass(ownShader);
    EXPECT_TRUE(globalPass->StateDependsOnGlobals());
    EXPECT_FALSE(ownPass->StateDependsOnGlobals());

    ShaderPassContext context;
    context.properties = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (float value : {3.0f, 5.0f})
    {
        context.properties->SetFloat(ShaderPropertyID("_GlobalTestStencilRef"), value);
        context.properties->SetFloat(ShaderPropertyID("_GlobalTestZTest"), value);
        device.device.ClearJournal();
        globalPass->Apply(0, nullptr, context, globalShader, nullptr, nullptr, nullptr);
        EXPECT_EQ(1, device.device.Count("SetStencilState " + std::to_string(int(value))));
    }
    const size_t cached = ownPass->GetStateCache().size();
    ownPass->Apply(0, nullptr, context, ownShader, nullptr, nullptr, nullptr);
    EXPECT_EQ(cached, ownPass->GetStateCache().size());
    context.applyStencilState = 0;
    device.device.ClearJournal();
    globalPass->Apply(0, nullptr, context, globalShader, nullptr, nullptr, nullptr);
    EXPECT_EQ(1, device.device.Count("SetStencilRef 5"));
}

TEST(ShaderPassTests, TheStencilOperationGoesToTheFacesTheCullingLeaves)
{
    ShaderDevice device;
    ObjectHolder objects;
    const struct
    {
        float culling;
        int front, back; // comparisons bound: 3 from "stencilOp", 4 "stencilOpFront", 5 "stencilOpBack"
    } cases[] = {{2.0f, 3, 5}, {1.0f, 4, 3}, {0.0f, 3, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.culling);
        SerializedPass pass = Pass("P");
        pass.m_State.culling.val = c.culling;
        pass.m_State.stencilOp.comp.val = 3.0f;
        pass.m_State.stencilOp.pass.val = 2.0f;
        pass.m_State.stencilOpFront.comp.val = 4.0f;
        pass.m_State.stencilOpBack.comp.val = 5.0f;
        pass.m_State.stencilOpBack.pass.val = 6.0f;
        Shader* shader = LoadedShader(objects, "Test/Stencil", {pass});
        ShaderPassContext context;
        device.device.boundStencilState = nullptr;
        FirstPass(shader)->Apply(0, nullptr, context, shader, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, device.device.boundStencilState);
        const GfxStencilState& bound = device.device.boundStencilState->sourceState;
        EXPECT_EQ(1, bound.enabled);
        EXPECT_EQ(c.front, bound.frontFunc);
        EXPECT_EQ(c.back, bound.backFunc);
        EXPECT_EQ(c.front == 3 ? 2 : 0, bound.frontPass);
        EXPECT_EQ(c.back == 3 ? 2 : 6, bound.backPass);
    }
}
