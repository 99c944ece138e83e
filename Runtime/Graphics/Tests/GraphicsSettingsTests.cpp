#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/Tests/MaterialFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/StandInFactory.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace GraphicsSettingsTestsDetail
{
using SettingsTests::ObjectHolder;
using SettingsTests::ReadFixture;

// Counts light recomputes and records warmed collections while installed.
struct RecordingServices : GraphicsSettingsServices
{
    RecordingServices() { m_Previous = SetGraphicsSettingsServices(this); }
    ~RecordingServices() override { SetGraphicsSettingsServices(m_Previous); }
    void RecomputeLightColors(bool linear) override { recomputes.push_back(linear); }
    void WarmUpShaderVariants(Object& collection) override { warmed.push_back(collection.GetInstanceID()); }
    std::vector<bool> recomputes;
    std::vector<int32_t> warmed;
    GraphicsSettingsServices* m_Previous;
};

// Stored graphics settings of another version holding only the light flags a test names.
struct StoredLightFlags
{
    int32_t version = GraphicsSettings::kVersion;
    bool hasFlags = true;
    bool linear = true;
    bool temperature = true;
    static const char* GetTypeString() { return "GraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(sortMode, "m_TransparencySortMode");
        if (hasFlags)
        {
            transfer.Transfer(linear, "m_LightsUseLinearIntensity");
            transfer.Transfer(temperature, "m_LightsUseColorTemperature");
        }
    }
    int32_t sortMode = 4;
};

using SettingsTests::ExpectSameBytes;
using SettingsTests::RemapVisits;
using SettingsTests::WrittenBytes;

TEST(GraphicsSettingsTests, TypeTreeEqualsTheIndependentLayout)
{
    ObjectHolder objects;
    GraphicsSettings* settings = objects.Make<GraphicsSettings>();
    TypeTree tree;
    GenerateTypeTree(*settings, tree, kNoTransferFlags);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("graphics_settings_tree.txt"),
        SettingsTests::TreeLines(tree));
}

TEST(GraphicsSettingsTests, BinaryFormsEqualTheIndependentLayoutAndReadBack)
{
    ObjectHolder objects;
    GraphicsSettings* settings = objects.Make<GraphicsSettings>();
    ExpectSameBytes(ReadFixture("graphics_settings_default.bin"), WrittenBytes(*settings));

    RecordingServices services;
    GraphicsSettings* loaded = objects.Make<GraphicsSettings>();
    const dynamic_array<uint8_t> values = ReadFixture("graphics_settings_values.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, values, kNoTransferFlags));
    EXPECT_EQ(0, loaded->m_Deferred.m_Mode);
    EXPECT_EQ(10, loaded->m_Deferred.m_Shader.GetInstanceID());
    EXPECT_EQ(14, loaded->m_ScreenSpaceShadows.m_Shader.GetInstanceID());
    EXPECT_EQ(16, loaded->m_LegacyDeferred.m_Shader.GetInstanceID());
    EXPECT_EQ(0, loaded->m_DepthNormals.m_Mode);
    EXPECT_EQ(18, loaded->m_MotionVectors.m_Shader.GetInstanceID());
    EXPECT_EQ(22, loaded->m_LensFlare.m_Shader.GetInstanceID());
    ASSERT_EQ(3u, loaded->m_AlwaysIncludedShaders.size());
    EXPECT_EQ(28, loaded->m_AlwaysIncludedShaders[2].GetInstanceID());
    ASSERT_EQ(1u, loaded->m_PreloadedShaders.size());
    EXPECT_EQ(32, loaded->m_SpritesDefaultMaterial.GetInstanceID());
    EXPECT_EQ(34, loaded->GetCustomRenderPipeline().GetInstanceID());
    EXPECT_EQ(3, loaded->m_TransparencySortMode);
    EXPECT_EQ(-1.0f, loaded->m_TransparencySortAxis.y);
    EXPECT_EQ(3, loaded->m_TierSettings_Tier3.renderingPath);
    EXPECT_TRUE(loaded->m_TierSettings_Tier2.prefer32BitShadowMaps);
    EXPECT_TRUE(loaded->m_TierSettings_Tier3.useHDR);
    ASSERT_EQ(2u, loaded->m_ShaderDefinesPerShaderCompiler.size());
    EXPECT_EQ(0x80000001u, loaded->m_ShaderDefinesPerShaderCompiler[0].defines_Tier2.word);
    EXPECT_EQ(11, loaded->m_ShaderDefinesPerShaderCompiler[1].shaderPlatform);
    EXPECT_TRUE(loaded->m_LightsUseLinearIntensity);
    EXPECT_FALSE(loaded->m_LightsUseColorTemperature);
    EXPECT_TRUE(loaded->m_LogWhenShaderIsCompiled);
    // The binary read also recomputes the lights for a changed flag.
    EXPECT_EQ(std::vector<bool>{true}, services.recomputes);

    // Every bitset is written back with the count 1.
    ExpectSameBytes(values, WrittenBytes(*loaded));
}

// A bitset stored with another count than 1 was read as one word: the fields after it read
// from the wrong place.
TEST(GraphicsSettingsTests, BitsetsOfOtherCountsKeepTheirFirstWordAndTheFieldsAfterThem)
{
    ObjectHolder objects;
    GraphicsSettings* loaded = objects.Make<GraphicsSettings>();
    const dynamic_array<uint8_t> stored = ReadFixture("graphics_settings_bitset_counts.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, stored, kNoTransferFlags));
    ASSERT_EQ(2u, loaded->m_ShaderDefinesPerShaderCompiler.size());
    const PlatformShaderDefines& first = loaded->m_ShaderDefinesPerShaderCompiler[0];
    const PlatformShaderDefines& second = loaded->m_ShaderDefinesPerShaderCompiler[1];
    EXPECT_EQ(0u, first.defines_Tier1.word);
    EXPECT_EQ(0x80000001u, first.defines_Tier2.word);
    EXPECT_EQ(0xFFFFFFFFu, first.defines_Tier3.word);
    EXPECT_EQ(11, second.shaderPlatform);
    EXPECT_EQ(0x10u, second.defines_Tier1.word);
    EXPECT_EQ(0x20u, second.defines_Tier2.word);
    EXPECT_EQ(0u, second.defines_Tier3.word);
    EXPECT_TRUE(loaded->m_LightsUseLinearIntensity);
    EXPECT_TRUE(loaded->m_LogWhenShaderIsCompiled);

    // Written back, each bitset holds its one word with the count 1 again.
    GraphicsSettings* again = objects.Make<GraphicsSettings>();
    ASSERT_TRUE(ReadObjectFromBuffer(*again, WrittenBytes(*loaded), kNoTransferFlags));
    EXPECT_EQ(0x80000001u, again->m_ShaderDefinesPerShaderCompiler[0].defines_Tier2.word);
    EXPECT_EQ(0x20u, again->m_ShaderDefinesPerShaderCompiler[1].defines_Tier2.word);
    EXPECT_TRUE(again->m_LogWhenShaderIsCompiled);

    // A count past the end of the data refuses the read.
    dynamic_array<uint8_t> damaged = ReadFixture("graphics_settings_values.bin");
    // Before the three flags: two entries of a platform and three (count, word) bitsets.
    const size_t firstCount = damaged.size() - 3 - 2 * (4 + 3 * 8) + 4;
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(damaged.data() + firstCount, &huge, 4);
    GraphicsSettings* refused = objects.Make<GraphicsSettings>();
    LogCapture log;
    EXPECT_FALSE(ReadObjectFromBuffer(*refused, damaged, kNoTransferFlags));
    EXPECT_EQ(1, log.CountContaining("Error while reading serialized data."));
}

TEST(GraphicsSettingsTests, LightFlagsRecomputeLightsOnlyWhenAReadChangesThem)
{
    ObjectHolder objects;
    struct Case
    {
        const char* what;
        int32_t version;
        bool hasFlags, currentLinear, storedLinear, storedTemperature;
        bool expectLinear, expectTemperature;
        std::vector<bool> expectRecomputes;
    };
    const Case cases[] = {
        {"version 10 clears both, without a recompute", 10, false, true, false, false, false, false, {}},
        {"version 10 clears stored values too", 10, true, false, true, true, false, false, {true, true}},
        {"version 12 with the same values", 12, true, true, true, false, true, false, {}},
        {"version 12 changing both", 12, true, false, true, true, true, true, {true, true}},
        {"version 12 changing the temperature only", 12, true, true, true, true, true, true, {true}},
        {"version 12 without the fields keeps them", 12, false, true, false, false, true, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GraphicsSettings* settings = objects.Make<GraphicsSettings>();
        settings->m_LightsUseLinearIntensity = c.currentLinear;
        RecordingServices services;
        StoredLightFlags stored;
        stored.version = c.version;
        stored.hasFlags = c.hasFlags;
        stored.linear = c.storedLinear;
        stored.temperature = c.storedTemperature;
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *settings));
        EXPECT_EQ(c.expectLinear, settings->m_LightsUseLinearIntensity);
        EXPECT_EQ(c.expectTemperature, settings->m_LightsUseColorTemperature);
        EXPECT_EQ(c.expectRecomputes, services.recomputes);
        EXPECT_EQ(4, settings->m_TransparencySortMode);
    }
}

TEST(GraphicsSettingsTests, ShaderModesAnswerByKindAndOtherKindsAnswerDeferred)
{
    ObjectHolder objects;
    GraphicsSettings* s = objects.Make<GraphicsSettings>();
    BuiltinShaderSettings* fields[] = {&s->m_Deferred, &s->m_DeferredReflections, &s->m_LegacyDeferred,
        &s->m_ScreenSpaceShadows, &s->m_DepthNormals, &s->m_MotionVectors, &s->m_LightHalo, &s->m_LensFlare};
    for (int32_t kind = 0; kind < 8; ++kind)
        fields[kind]->m_Mode = 100 + kind;
    for (int32_t kind = 0; kind < 8; ++kind)
    {
        SCOPED_TRACE(kind);
        EXPECT_EQ(100 + kind, s->GetBuiltinShaderMode(kind));
        EXPECT_EQ(fields[kind], &s->GetBuiltinShaderSettings(kind));
    }
    EXPECT_EQ(102, s->GetBuiltinShaderMode(kBuiltinShaderLegacyDeferred));
    EXPECT_EQ(100, s->GetBuiltinShaderMode(8));
    EXPECT_EQ(100, s->GetBuiltinShaderMode(-1));
    EXPECT_EQ(&s->m_Deferred, &s->GetBuiltinShaderSettings(9));
}

using GraphicsSettingsRenderPathTests = MaterialFixture::MaterialTest;

TEST_F(GraphicsSettingsRenderPathTests, CustomShadersNeedTheirPassesAndShareOneMaterial)
{
    using RuntimeShaderFixture::Pass;
    Shader* onePass = MakeShader("Custom/OnePass", {});
    Shader* twoPasses = MakeShader("Custom/TwoPasses", {}, {Pass("A"), Pass("B")});
    Shader* threePasses = MakeShader("Custom/ThreePasses", {}, {Pass("A"), Pass("B"), Pass("C")});
    BuiltinShaderSettings entry;
    PPtr<Material> slot;

    // No shader: nothing at all.
    GraphicsSettings::CheckCustomRenderPathShader(entry, slot, 2);
    EXPECT_EQ(0, slot.GetInstanceID());

    LogCapture log;
    entry.m_Shader = onePass;
    GraphicsSettings::CheckCustomRenderPathShader(entry, slot, 2);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("This custom render path shader needs to have at least 2 passes.", log.Messages()[0]);
    EXPECT_EQ(0, slot.GetInstanceID());

    entry.m_Shader = twoPasses;
    GraphicsSettings::CheckCustomRenderPathShader(entry, slot, 2);
    Material* material = Keep(slot.Get());
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(twoPasses, material->GetShader());
    EXPECT_EQ(61u, material->GetHideFlags());
    GraphicsSettings::CheckCustomRenderPathShader(entry, slot, 2);
    EXPECT_EQ(material, slot.Get());

    // A new shader goes into the same material.
    entry.m_Shader = threePasses;
    GraphicsSettings::CheckCustomRenderPathShader(entry, slot, 3);
    EXPECT_EQ(material, slot.Get());
    EXPECT_EQ(threePasses, material->GetShader());
    EXPECT_EQ(1u, log.Messages().size());
}

TEST(GraphicsSettingsTests, NewObjectAndResetValues)
{
    ObjectHolder objects;
    GraphicsSettings* s = objects.Make<GraphicsSettings>();
    EXPECT_EQ(1, s->m_ScreenSpaceShadows.m_Mode);
    EXPECT_EQ(1.0f, s->m_TransparencySortAxis.z);
    s->m_Deferred.m_Mode = 0;
    s->m_Deferred.m_Shader = PPtr<Shader>();
    s->m_AlwaysIncludedShaders.push_back(PPtr<Shader>());
    s->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>());
    s->m_ShaderDefinesPerShaderCompiler.push_back(PlatformShaderDefines());
    s->m_TierSettings_Tier2.hdrMode = 2;
    s->m_TransparencySortMode = 2;
    s->m_LightsUseColorTemperature = true;
    s->ResetFromContext();
    EXPECT_EQ(1, s->m_Deferred.m_Mode);
    EXPECT_TRUE(s->m_PreloadedShaders.empty());
    EXPECT_EQ(1u, s->m_AlwaysIncludedShaders.size());
    EXPECT_EQ(1u, s->m_ShaderDefinesPerShaderCompiler.size());
    EXPECT_EQ(0, s->m_TierSettings_Tier2.hdrMode);
    EXPECT_EQ(0, s->m_TransparencySortMode);
    EXPECT_FALSE(s->m_LightsUseColorTemperature);
}

TEST(GraphicsSettingsTests, RemappingVisitsTheReferencesInStoredOrder)
{
    ObjectHolder objects;
    GraphicsSettings* s = objects.Make<GraphicsSettings>();
    ASSERT_TRUE(ReadObjectFromBuffer(*s, ReadFixture("graphics_settings_values.bin"), kNoTransferFlags));
    // Eight shaders (mode, shader) in stored order, the two lists, material, pipeline.
    const std::vector<int32_t> expected = {10, 12, 14, 16, 0, 18, 20, 22, 24, 26, 28, 30, 32, 34};
    EXPECT_EQ(expected, RemapVisits(*s));
}

TEST(GraphicsSettingsTests, GraphicsStartUpSelectsDefinesAndRegistersThePreloadOnce)
{
    ObjectHolder objects;
    GraphicsSettings* s = objects.Make<GraphicsSettings>();
    PlatformShaderDefines entry;
    entry.shaderPlatform = 9;
    entry.defines_Tier1.word = 0x5;
    s->m_ShaderDefinesPerShaderCompiler.push_back(entry);

    s->SelectPlatformShaderDefines(3);
    EXPECT_EQ(0u, s->GetActiveDefines().defines_Tier1.word);
    EXPECT_EQ(0, s->GetActiveDefines().shaderPlatform);
    s->SelectPlatformShaderDefines(9);
    EXPECT_EQ(0x5u, s->GetActiveDefines().defines_Tier1.word);
    s->SelectPlatformShaderDefines(3); // no match keeps what was selected
    EXPECT_EQ(9, s->GetActiveDefines().shaderPlatform);

    CallbackArray<>& loaded = GetGlobalCallbacks().managerAssetsLoaded;
    s->InitializeForGraphics();
    s->InitializeForGraphics();

    // The preload warms each collection that loads and skips null and missing references.
    KelvoTesting::StandInFactory factory(kClassIDShaderVariantCollection,
        &KelvoTesting::EngineClassStandIn<kClassIDShaderVariantCollection, NamedObject>::Produce);
    const RTTI* collectionType = &GetEngineClassType(kClassIDShaderVariantCollection);
    const RTTI* base = &Object::GetTypeStatic();
    Object* first = Object::CreateFromType(base, collectionType, 0, kMemBaseObject, kCreationModeDefault);
    Object* second = Object::CreateFromType(base, collectionType, 0, kMemBaseObject, kCreationModeDefault);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    GraphicsSettings* notACollection = objects.Make<GraphicsSettings>();
    s->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(first->GetInstanceID()));
    s->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>());
    s->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(notACollection->GetInstanceID()));
    s->m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(second->GetInstanceID()));
    StoreManagerInContext(kManagerGraphicsSettings, s);
    {
        RecordingServices services;
        loaded.Invoke();
        // Registered once: one invocation warms each collection once.
        EXPECT_EQ((std::vector<int32_t>{first->GetInstanceID(), second->GetInstanceID()}), services.warmed);
    }
    StoreManagerInContext(kManagerGraphicsSettings, nullptr);
    GraphicsSettings::CleanupClass();
    GraphicsSettings::InitializeClass();
    Object::DestroyAndFree(first);
    Object::DestroyAndFree(second);
}
}
