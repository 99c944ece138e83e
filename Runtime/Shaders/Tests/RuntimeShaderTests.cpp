#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "serialize/BinaryTransfer.h"

using namespace RuntimeShaderFixture;
using SettingsTests::ObjectHolder;

// ---- building

TEST(RuntimeShaderBuildTests, ColourDefaultsAreGammaUnlessMarkedHDRAlone)
{
    ShaderDevice device;
    const struct
    {
        uint32_t flags;
        bool gamma;
    } cases[] = {{0x00, true}, {0x10, false}, {0x30, true}, {0x20, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        SerializedShader parsed = ParsedShader("Test/Colour", {SubShaderOf({Pass("P")})});
        SerializedProperty colour;
        colour.m_Name = "_TintRS";
        colour.m_Type = kSerializedPropertyColor;
        colour.m_Flags = c.flags;
        colour.m_DefValue[0] = 0.5f;
        parsed.m_PropInfo.m_Props.push_back(colour);
        FormHolder form(Build(parsed));
        ASSERT_NE(nullptr, form.form);
        const int32_t index = form->defaultProperties->FindVector(ShaderPropertyID("_TintRS"));
        ASSERT_GE(index, 0);
        EXPECT_EQ(c.gamma, form->defaultProperties->IsGamma(index));
    }
}

TEST(RuntimeShaderBuildTests, UsePassesTakeTheNamedShadersPassesInAnyCase)
{
    ShaderDevice device;
    ObjectHolder objects;
    KelvoTesting::ConsoleCapture console;
    Shader* source = objects.Make<Shader>();
    SerializedPass lower = Pass("pass", "FORWARDBASE");
    source->GetOrCreateParsedForm() = ParsedShader("A/B", {SubShaderOf({lower, Pass("OTHER"), Pass("PASS")})});
    source->EnsureRuntimeForm();
    ASSERT_TRUE(source->IsSupported());

    SerializedPass use;
    use.m_Type = kSerializedPassUse;
    use.m_UseName = "A/B/Pass";
    SerializedPass noSlash = use;
    noSlash.m_UseName = "Pass";
    SerializedShader parsed = ParsedShader("Test/User", {SubShaderOf({use}), SubShaderOf({noSlash, Pass("KEPT")})});
    dynamic_array<int32_t> dependencies(kMemTempAlloc);
    dependencies.push_back(source->GetInstanceID());
    FormHolder form(BuildRuntimeShader(parsed, dependencies, true, nullptr));
    ASSERT_NE(nullptr, form.form);
    EXPECT_EQ(std::vector<std::string>({"pass,PASS"}), PassNames(*form.form)) << "a use-pass without '/' drops its sub-shader";
    EXPECT_EQ(source->GetParsedShader()->subShaders[0]->GetPass(0), form->subShaders[0]->GetPass(0)) << "shared, not copied";
    EXPECT_EQ(2, form->subShaders[0]->GetPass(0)->GetReferenceCount());
}

TEST(RuntimeShaderBuildTests, VariantsOfAnotherTierOrNeedingMissingCapabilitiesAreSkipped)
{
    ShaderDevice device;
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    caps->activeTier = 2;
    caps->shaderCaps = 1;
    SerializedPass pass = Pass("P");
    const struct
    {
        int32_t tier;
        int32_t requirements;
    } variants[] = {{1, 0}, {2, 0}, {3, 0}, {3, 2}};
    pass.progVertex.m_SubPrograms.clear();
    for (const auto& v : variants)
    {
        SerializedSubProgram sub = Variant(("tier" + std::to_string(v.tier) + "req" + std::to_string(v.requirements)).c_str());
        sub.m_ShaderHardwareTier = v.tier;
        sub.m_ShaderRequirements = v.requirements;
        pass.progVertex.m_SubPrograms.push_back(sub);
    }
    FormHolder form(Build(ParsedShader("Test/Tiers", {SubShaderOf({pass})})));
    ASSERT_NE(nullptr, form.form);
    const ShaderProgram* vertex = form->subShaders[0]->GetPass(0)->GetProgram(kProgramStageVertex);
    ASSERT_NE(nullptr, vertex);
    ASSERT_EQ(2, vertex->GetSubProgramCount());
    EXPECT_EQ(std::vector<uint8_t>({'t', 'i', 'e', 'r', '2', 'r', 'e', 'q', '0'}), vertex->GetSubProgram(0)->GetCode());
    EXPECT_EQ(std::vector<uint8_t>({'t', 'i', 'e', 'r', '3', 'r', 'e', 'q', '0'}), vertex->GetSubProgram(1)->GetCode());
}

TEST(RuntimeShaderBuildTests, OldVertexInputTargetsAreRenumberedAndForeignSourcesSkipped)
{
    ShaderDevice device(kGfxRendererMetal);
    LogCapture log;
    SerializedPass pass = Pass("P");
    SerializedSubProgram& vertex = pass.progVertex.m_SubPrograms[0];
    vertex.m_GpuProgramType = kGpuProgramMetalVertex;
    vertex.m_Channels.m_Channels = {};
    vertex.m_Channels.m_Channels.push_back(ShaderBindChannel{1, 3});
    vertex.m_Channels.m_Channels.push_back(ShaderBindChannel{4, 5});
    vertex.m_Channels.m_Channels.push_back(ShaderBindChannel{40, 6}); // a source past the table
    pass.progFragment.m_SubPrograms[0].m_GpuProgramType = kGpuProgramMetalFragment;
    FormHolder form(Build(ParsedShader("Test/Inputs", {SubShaderOf({pass})})));
    ASSERT_NE(nullptr, form.form);
    const int32_t* bindings = form->subShaders[0]->GetPass(0)->GetProgram(kProgramStageVertex)->GetSubProgram(0)->GetInputBindings();
    EXPECT_EQ(0, bindings[1]);
    EXPECT_EQ(2, bindings[4]);
    EXPECT_EQ(-1, bindings[0]);
    EXPECT_EQ(1, log.CountContaining("Encountered vertex attr 3 (expecting minimum to be 13). Assuming old AssetBundle and renumbering shader input bindings."));
    EXPECT_EQ(0, log.CountContaining("Encountered vertex attr 5"));
}

TEST(RuntimeShaderBuildTests, AStereoBufferOfTheWrongSizeIsReportedAndOrdinary)
{
    ShaderDevice device(kGfxRendererMetal);
    LogCapture log;
    ObjectHolder objects;
    Shader* shader = objects.Make<Shader>();
    SerializedPass pass = Pass("P");
    SerializedSubProgram& vertex = pass.progVertex.m_SubPrograms[0];
    vertex.m_GpuProgramType = kGpuProgramMetalVertex;
    vertex.AddConstantBuffer("KelvoStereoGlobals", 1072);
    vertex.AddConstantBuffer("KelvoStereoEyeIndex", 16);
    pass.progFragment.m_SubPrograms[0].m_GpuProgramType = kGpuProgramMetalFragment;
    shader->GetOrCreateParsedForm() = ParsedShader("Test/Stereo", {SubShaderOf({pass})});
    shader->EnsureRuntimeForm();
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_EQ(1, log.CountContaining("Expected size of KelvoStereoGlobals constant buffer is 1088, but found 1072 in shader 'Test/Stereo'. Stereo rendering may not work."));
    const GpuProgramParameters& params =
        shader->GetParsedShader()->subShaders[0]->GetPass(0)->GetProgram(kProgramStageVertex)->GetSubProgram(0)->GetParameters();
    ASSERT_EQ(2u, params.constantBuffers.size());
    EXPECT_EQ(kConstantBufferOrdinary, params.constantBuffers[0].kind);
    EXPECT_EQ(kConstantBufferBuiltin, params.constantBuffers[1].kind);
}

TEST(RuntimeShaderBuildTests, AMissingProgramDataEntryIsReportedExceptOnTheNullDevice)
{
    for (GraphicsDeviceType renderer : {kGfxRendererOpenGLES3x, kGfxRendererNull})
    {
        SCOPED_TRACE(int32_t(renderer));
        ShaderDevice device(renderer);
        LogCapture log;
        ObjectHolder objects;
        Shader* shader = objects.Make<Shader>();
        SerializedPass pass = Pass("P");
        pass.progVertex.m_SubPrograms[0].m_BlobIndex = 3;
        shader->GetOrCreateParsedForm() = ParsedShader("Test/Blob", {SubShaderOf({pass})});
        shader->EnsureRuntimeForm();
        EXPECT_EQ(renderer == kGfxRendererNull ? 0 : 1,
            log.CountContaining("Failed to find expected binary shader data in 'Test/Blob'."));
    }
}

// ---- the shader object

TEST(ShaderObjectTests, AfterLoadTheRuntimeFormReplacesTheParsedForm)
{
    ShaderDevice device;
    ObjectHolder objects;
    ErrorShaderScope error(objects);
    Shader* shader = objects.Make<Shader>();
    SerializedPass caster = Pass("CASTER", "SHADOWCASTER");
    shader->GetOrCreateParsedForm() = ParsedShader("Test/Loaded", {SubShaderOf({Pass("MAIN"), caster})});
    shader->OnAfterLoad(kAfterLoadFromFile);
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_EQ(nullptr, shader->GetParsedForm());
    EXPECT_TRUE(shader->GetProgramData().empty());
    EXPECT_STREQ("Test/Loaded", shader->GetShaderName().c_str());
    int32_t passIndex = -1;
    EXPECT_EQ(shader->GetParsedShader()->subShaders[0]->GetPass(1), shader->GetShadowCasterPass(0, passIndex));
    EXPECT_EQ(1, passIndex);
}

TEST(ShaderObjectTests, AShaderWithoutUsableSubShadersDrawsWithTheErrorShader)
{
    ShaderDevice device;
    ObjectHolder objects;
    ErrorShaderScope error(objects);
    KelvoTesting::ConsoleCapture console;
    Shader* shader = objects.Make<Shader>();
    shader->GetOrCreateParsedForm() = ParsedShader("Test/Broken", {SubShaderOf({BrokenPass("ONLY")})});
    shader->OnAfterLoad(kAfterLoadFromFile);
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(error.Get()->GetParsedShader(), shader->GetParsedShader());
    const std::string text = console.Text();
    EXPECT_NE(std::string::npos, text.find("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"));
    EXPECT_NE(std::string::npos, text.find("WARNING: Shader Unsupported: 'Test/Broken' - Setting to default shader.\n"));
    EXPECT_NE(std::string::npos, text.find("Unsupported: 'Test/Broken' - Pass 'ONLY' has no fragment shader\n"));
}

TEST(ShaderObjectTests, WritingALoadedShaderReportsTheCloneAndWritesAnEmptyBakedShader)
{
    ShaderDevice device;
    ObjectHolder objects;
    LogCapture log;
    Shader* shader = objects.Make<Shader>();
    shader->GetOrCreateParsedForm() = ParsedShader("Test/Cloned", {SubShaderOf({Pass("P")})});
    shader->OnAfterLoad(kAfterLoadFromFile);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*shader, bytes, kNoTransferFlags));
    EXPECT_EQ(1, log.CountContaining("Trying to clone shader (Test/Cloned) at runtime."));
    Shader* copy = objects.Make<Shader>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    EXPECT_TRUE(copy->IsBaked());
    ASSERT_NE(nullptr, copy->GetParsedForm());
    EXPECT_TRUE(copy->GetParsedForm()->m_SubShaders.empty());
    EXPECT_TRUE(copy->GetProgramData().empty());
}

TEST(ShaderObjectTests, APrunedShaderLosingItsLastSubShaderIsDisabledInTheSameRun)
{
    ShaderDevice device;
    ObjectHolder objects;
    ErrorShaderScope error(objects);
    KelvoTesting::ConsoleCapture console;
    Shader* shader = objects.Make<Shader>();
    shader->GetOrCreateParsedForm() = ParsedShader("Test/Pruned", {SubShaderOf({Pass("P", "FORWARDBASE")})});
    shader->OnAfterLoad(kAfterLoadFromFile);
    ASSERT_TRUE(shader->IsSupported());
    // The device stops running the pass: its blend state now needs separate blending.
    GetGraphicsCaps()->hasRenderTextures = true;
    ShaderPass* pass = shader->GetParsedShader()->subShaders[0]->GetPass(0);
    pass->GetStateValues().rtSeparateBlend = true;
    const_cast<std::vector<ShaderPass::StateCacheEntry>&>(pass->GetStateCache()).clear();
    pass->PrepareState(0, nullptr, nullptr);
    GetGraphicsCaps()->hasSeparateBlend = false;
    Shader::SchedulePrune(shader);
    Shader::ProcessScheduled();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(error.Get()->GetParsedShader(), shader->GetParsedShader());
    EXPECT_NE(std::string::npos, console.Text().find("Unsupported: 'Test/Pruned' - All passes removed\n"));
}

// ---- selection

TEST(RuntimeShaderSelectionTests, TheLODLimitAndRenderPathsChooseSubShaders)
{
    ShaderDevice device;
    {
        FormHolder form(Build(ParsedShader("Test/LOD", {SubShaderOf({Pass("A")}, 300), SubShaderOf({Pass("B")}, 200)})));
        form->maximumLOD = 250;
        form->SelectSubShaders(nullptr);
        EXPECT_EQ(1, form->activeSubShader);
        form->SetMaximumLOD(100, nullptr);
        EXPECT_EQ(0, form->activeSubShader) << "none qualifies";
        for (int32_t entry : form->renderPathSubShaders)
            EXPECT_EQ(-1, entry);
    }
    {
        FormHolder form(Build(ParsedShader("Test/Paths", {SubShaderOf({Pass("FB", "FORWARDBASE")}),
            SubShaderOf({Pass("D", "DEFERRED"), Pass("FB2", "FORWARDBASE")})})));
        form->SelectSubShaders(nullptr);
        EXPECT_EQ(0, form->renderPathSubShaders[2]);
        EXPECT_EQ(-1, form->renderPathSubShaders[4]) << "cleared: path 2 holds the smaller index";
    }
    {
        FormHolder form(Build(ParsedShader("Test/Always", {SubShaderOf({Pass("A")})})));
        form->SelectSubShaders(nullptr);
        EXPECT_EQ(0, form->renderPathSubShaders[0]);
        EXPECT_EQ(0, form->renderPathSubShaders[2]);
    }
}

TEST(RuntimeShaderSelectionTests, QueueTagsParseNamesWithOffsets)
{
    ShaderDevice device;
    LogCapture log;
    const struct
    {
        const char* text;
        int32_t queue;
    } cases[] = {{"Transparent+1", 3001}, {"transparent-10", 2990}, {"Geometry+1", 2001}, {"Overlay", 4000},
        {"Opaque", 2000}, {"Geometryx", 2000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        SerializedSubShader subShader = SubShaderOf({Pass("P")});
        SetTag(subShader.m_Tags, kShaderTagQueue, c.text);
        FormHolder form(Build(ParsedShader("Test/Queue", {subShader})));
        form->SelectSubShaders(nullptr);
        EXPECT_EQ(c.queue, form->renderQueue);
    }
    EXPECT_EQ(2, log.CountContaining("Shader Unknown uses undefined Queue: 'Opaque'"));
    EXPECT_EQ(2, log.CountContaining("Shader Unknown uses undefined Queue: 'Geometryx'"));
}

TEST(RuntimeShaderSelectionTests, FallbacksAreAppendedOrReported)
{
    ShaderDevice device;
    ObjectHolder objects;
    KelvoTesting::ConsoleCapture console;
    Shader* fallback = objects.Make<Shader>();
    fallback->GetOrCreateParsedForm() = ParsedShader("Test/Fallback", {SubShaderOf({Pass("F")})});
    fallback->EnsureRuntimeForm();

    SerializedShader parsed = ParsedShader("Test/Main", {SubShaderOf({Pass("M")})});
    parsed.m_FallbackName = "Test/Fallback";
    dynamic_array<int32_t> dependencies(kMemTempAlloc);
    dependencies.push_back(fallback->GetInstanceID());
    FormHolder form(BuildRuntimeShader(parsed, dependencies, true, nullptr));
    EXPECT_EQ(std::vector<std::string>({"M", "F"}), PassNames(*form.form));
    EXPECT_TRUE(form->subShaders[1]->fromFallback);

    parsed.m_FallbackName = "Test/Nowhere";
    FormHolder missing(BuildRuntimeShader(parsed, dependencies, true, nullptr));
    EXPECT_NE(std::string::npos, console.Text().find("Shader 'Test/Main': fallback shader 'Test/Nowhere' not found\n"));
    parsed.m_FallbackName = "Test/Main";
    FormHolder self(Build(parsed));
    EXPECT_TRUE(self->fallbackName.empty());
}

// ---- pruning

TEST(RuntimeShaderPruningTests, UnsupportedPassesTakeTheirLightModeGroups)
{
    ShaderDevice device;
    KelvoTesting::ConsoleCapture console;
    const struct
    {
        const char* what;
        std::vector<SerializedPass> passes;
        std::vector<std::string> left; // pass names of the sub-shaders left
    } cases[] = {
        {"a META pass goes alone", {Pass("FB", "FORWARDBASE"), BrokenPass("META", "META")}, {"FB"}},
        {"PREPASSBASE takes PREPASSFINAL, not FORWARDBASE",
            {BrokenPass("PB", "PREPASSBASE"), Pass("PF", "PREPASSFINAL"), Pass("FB", "FORWARDBASE")}, {"FB"}},
        {"FORWARDBASE takes FORWARDADD", {Pass("FA", "FORWARDADD"), BrokenPass("FB", "FORWARDBASE"), Pass("M", "META")}, {"M"}},
        {"a lone grab pass is dropped", {BrokenPass("FB", "FORWARDBASE"), GrabPass()}, {}},
        {"no LIGHTMODE drops the sub-shader", {Pass("FB", "FORWARDBASE"), BrokenPass("X")}, {}},
        {"a Vertex pass drops the sub-shader", {Pass("FB", "FORWARDBASE"), BrokenPass("V", "Vertex")}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FormHolder form(Build(ParsedShader("Test/Prune", {SubShaderOf(c.passes), SubShaderOf({Pass("OK", "META")})})));
        ASSERT_NE(nullptr, form.form);
        std::vector<std::string> expected = c.left.empty() ? std::vector<std::string>() : std::vector<std::string>{c.left[0]};
        expected.push_back("OK");
        EXPECT_EQ(expected, PassNames(*form.form));
    }
    EXPECT_NE(std::string::npos, console.Text().find("WARNING: Shader Unsupported: 'Test/Prune' - All passes removed\n"));
}

TEST(RuntimeShaderPruningTests, ASubShaderWithoutPassesIsReportedAndMissingDependenciesToo)
{
    ShaderDevice device;
    KelvoTesting::ConsoleCapture console;
    SerializedShader parsed = ParsedShader("Test/Empty", {SubShaderOf({}), SubShaderOf({Pass("P")})});
    parsed.m_Dependencies.push_back(SerializedShaderDependency{"BaseMapShader", "Test/Missing"});
    FormHolder form(Build(parsed));
    ASSERT_NE(nullptr, form.form);
    EXPECT_EQ(1u, form->subShaders.size());
    const std::string text = console.Text();
    EXPECT_NE(std::string::npos, text.find("Unsupported: 'Test/Empty' - All passes removed\n"));
    EXPECT_NE(std::string::npos, text.find("Shader 'Test/Empty': dependency 'BaseMapShader' shader 'Test/Missing' not found\n"));
}

TEST(RuntimeShaderPruningTests, ACloneKeepsItsPassesAfterTheSourceGoes)
{
    ShaderDevice device;
    FormHolder form(Build(ParsedShader("Test/Clone", {SubShaderOf({Pass("P")})})));
    SubShader* clone = SubShader::Clone(*form->subShaders[0]);
    ShaderPass* pass = clone->GetPass(0);
    KELVO_DELETE(form.form, kMemShader);
    EXPECT_EQ(1, pass->GetReferenceCount());
    EXPECT_EQ("P", std::string(pass->GetName().c_str()));
    KELVO_DELETE(clone, kMemShader);
}
