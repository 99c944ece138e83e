#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedColorSpace.h"
#include "Runtime/Testing/ScopedManager.h"
#include "serialize/IdentifierTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace LightmapSettingsTestsDetail
{
using SettingsTests::ObjectHolder;

constexpr TextureID kBlackID = 0xB1AC;

class FakeBuiltins : public BuiltinLightingTextures
{
public:
    FakeBuiltins() { SetBuiltinLightingTextures(this); }
    ~FakeBuiltins() override { SetBuiltinLightingTextures(nullptr); }
    TextureID GetBlackTextureID() override { return kBlackID; }
};

using KelvoTesting::ScopedColorSpace;

// Older stored settings: only the fields the conversions read.
struct StoredOldLightmap
{
    PPtr<Texture2D> lightmap{10};
    PPtr<Texture2D> indirect{12};
    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(lightmap, "m_Lightmap");
        transfer.Transfer(indirect, "m_IndirectLightmap");
    }
};

struct StoredOldGI
{
    bool dynamicEnv = true;
    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(dynamicEnv, "m_DynamicEnv");
        transfer.Align();
    }
};

struct StoredOldSettings
{
    int32_t version = 9;
    int32_t shadowMaskMode = 2;
    bool writeShadowMaskMode = true;
    int32_t lightmapsMode = 2;
    dynamic_array<StoredOldLightmap> lightmaps{kMemTempAlloc};
    StoredOldGI gi;
    static const char* GetTypeString() { return "LightmapSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(lightmaps, "m_Lightmaps");
        transfer.Transfer(lightmapsMode, "m_LightmapsMode");
        transfer.Transfer(gi, "m_GISettings");
        if (writeShadowMaskMode)
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
    }
};

dynamic_array<LightmapData> Lightmaps(size_t count, int32_t firstID = 0)
{
    dynamic_array<LightmapData> result(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        LightmapData data;
        data.m_Lightmap = PPtr<Texture2D>(firstID != 0 ? firstID + static_cast<int32_t>(i) : 0);
        result.push_back(data);
    }
    return result;
}

TEST(LightmapSettingsTests, StoredFormsEqualTheIndependentLayout)
{
    ObjectHolder objects;
    LightmapSettings* settings = objects.Make<LightmapSettings>();
    TypeTree tree;
    GenerateTypeTree(*settings, tree, kNoTransferFlags);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("lightmap_settings_tree.txt"), SettingsTests::TreeLines(tree));
    const dynamic_array<uint8_t> values = SettingsTests::ReadFixture("lightmap_settings_values.bin");
    {
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromBuffer(*settings, values, kNoTransferFlags));
        EXPECT_TRUE(log.Messages().empty());
    }
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    ASSERT_EQ(2u, mapping.m_Renderers.size());
    EXPECT_EQ(0.25f, mapping.m_Renderers[0].dynamicLightmapSTInSystem.w);
    EXPECT_EQ(2u, mapping.m_Systems[0].rendererSize);
    EXPECT_EQ(1u, mapping.m_Probesets.size());
    EXPECT_EQ(512, mapping.m_SystemAtlases[0].atlasSize);
    EXPECT_EQ(2u, mapping.m_RendererLookup.size());
    EXPECT_EQ(80, settings->GetLightProbesID());
    ASSERT_EQ(2u, settings->GetLightmaps().size());
    EXPECT_EQ(88, settings->GetLightmaps()[1].m_ShadowMask.GetInstanceID());
    EXPECT_EQ(0, settings->GetLightmapsMode());
    EXPECT_EQ(1.5f, settings->GetGISettingsForReading().m_BounceScale);
    EXPECT_EQ(1u, settings->GetGISettingsForReading().m_EnvironmentLightingMode);
    EXPECT_FALSE(settings->GetGISettingsForReading().m_EnableRealtimeLightmaps);
    EXPECT_FALSE(settings->GetUseShadowmask());
    SettingsTests::ExpectSameBytes(values, SettingsTests::WrittenBytes(*settings));
    EXPECT_EQ((std::vector<int32_t>{90, 92, 80, 82, 84, 0, 86, 0, 88}), SettingsTests::RemapVisits(*settings));
}

TEST(LightmapSettingsTests, OlderVersionsAreConverted)
{
    ObjectHolder objects;
    struct Case
    {
        int32_t version;
        int32_t shadowMaskMode;
        bool writeShadowMaskMode;
        bool dynamicEnv;
        bool expectedShadowmask;
        uint32_t expectedEnvironment;
        bool expectedRealtime;
    };
    for (const Case& c : {Case{9, 2, true, true, true, 0, true}, Case{9, 0, true, false, false, 1, true},
             Case{9, 0, false, true, false, 0, true}, Case{1, 1, true, true, true, 0, false},
             Case{11, 0, true, true, true, 0, true}})
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " mode " << c.shadowMaskMode);
        LightmapSettings* settings = objects.Make<LightmapSettings>();
        StoredOldSettings stored;
        stored.version = c.version;
        stored.shadowMaskMode = c.shadowMaskMode;
        stored.writeShadowMaskMode = c.writeShadowMaskMode;
        stored.gi.dynamicEnv = c.dynamicEnv;
        stored.lightmaps.push_back(StoredOldLightmap());
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *settings));
        EXPECT_EQ(c.expectedShadowmask, settings->GetUseShadowmask());
        EXPECT_EQ(c.expectedEnvironment, settings->GetGISettingsForReading().m_EnvironmentLightingMode);
        EXPECT_EQ(c.expectedRealtime, settings->GetGISettingsForReading().m_EnableRealtimeLightmaps);
        EXPECT_TRUE(settings->GetGISettingsForReading().m_EnableBakedLightmaps);
        EXPECT_EQ(c.version <= 8 ? 1 : 2, settings->GetLightmapsMode());
        ASSERT_EQ(1u, settings->GetLightmaps().size());
        EXPECT_EQ(10, settings->GetLightmaps()[0].m_Lightmap.GetInstanceID());
        EXPECT_EQ(12, settings->GetLightmaps()[0].m_DirLightmap.GetInstanceID());
    }
}

TEST(LightmapSettingsTests, AMappingThatIndexesOutsideItsArraysIsRefused)
{
    ObjectHolder objects;
    LightmapSettings* source = objects.Make<LightmapSettings>();
    const dynamic_array<uint8_t> values = SettingsTests::ReadFixture("lightmap_settings_values.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*source, values, kNoTransferFlags));
    struct Case
    {
        const char* name;
        void (*damage)(EnlightenSceneMapping&);
    };
    const Case cases[] = {
        {"renderer span", [](EnlightenSceneMapping& m) { m.m_Systems[0].rendererSize = 3; }},
        {"renderer span overflow", [](EnlightenSceneMapping& m) { m.m_Systems[0].rendererIndex = 0xFFFFFFFFu; }},
        {"atlas index", [](EnlightenSceneMapping& m) { m.m_Systems[0].atlasIndex = 1; }},
        {"atlas first system", [](EnlightenSceneMapping& m) { m.m_SystemAtlases[0].firstSystemId = 1; }},
        {"renderer system", [](EnlightenSceneMapping& m) { m.m_Renderers[1].systemId = 1; }},
        {"terrain chunks", [](EnlightenSceneMapping& m) { m.m_TerrainChunks[0].numChunksInX = 2; }},
        {"negative terrain chunks", [](EnlightenSceneMapping& m) { m.m_TerrainChunks[0].numChunksInY = -1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.damage(source->GetEnlightenSceneMappingForEditing());
        const dynamic_array<uint8_t> damaged = SettingsTests::WrittenBytes(*source);
        ASSERT_TRUE(ReadObjectFromBuffer(*source, values, kNoTransferFlags)); // undamaged again
        LightmapSettings* target = objects.Make<LightmapSettings>();
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromBuffer(*target, damaged, kNoTransferFlags));
        EXPECT_EQ(1, log.CountContaining(LightmapSettings::kRefusedMappingError));
        EXPECT_TRUE(target->GetEnlightenSceneMapping().m_Renderers.empty());
        EXPECT_TRUE(target->GetEnlightenSceneMapping().m_Systems.empty());
        EXPECT_TRUE(target->GetEnlightenSceneMapping().m_RendererLookup.empty());
        EXPECT_EQ(2u, target->GetLightmaps().size());
    }
}

TEST(LightmapSettingsTests, TextureTableUsesTheBlackTextureForMissingTextures)
{
    ObjectHolder objects;
    FakeBuiltins builtins;
    LightmapSettings* settings = objects.Make<LightmapSettings>();
    Texture2D* color = objects.Make<Texture2D>();
    Texture2D* mask = objects.Make<Texture2D>();
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.push_back(LightmapData{PPtr<Texture2D>(color), PPtr<Texture2D>(), PPtr<Texture2D>(987654)});
    settings->SetLightmaps(lightmaps);
    const LightmapSharedData& shared = settings->GetSharedData();
    ASSERT_EQ(1u, shared.m_Lightmaps.size());
    EXPECT_EQ((LightmapTextureEntry{color->GetTextureID(), kBlackID, kBlackID}), shared.m_Lightmaps[0]);
    EXPECT_FALSE(shared.m_HasShadowMask);
    lightmaps.push_back(LightmapData{PPtr<Texture2D>(), PPtr<Texture2D>(), PPtr<Texture2D>(mask)});
    settings->SetLightmaps(lightmaps);
    EXPECT_TRUE(settings->GetSharedData().m_HasShadowMask);
    EXPECT_EQ(mask->GetTextureID(), settings->GetSharedData().m_Lightmaps[1].shadowMask);
}

TEST(LightmapSettingsTests, AHeldRecordKeepsItsTableWhenTheSettingsChange)
{
    ObjectHolder objects;
    FakeBuiltins builtins;
    LightmapSettings* settings = objects.Make<LightmapSettings>();
    settings->SetLightmaps(Lightmaps(3));
    LightmapSharedData* held = settings->AcquireSharedData();
    EXPECT_EQ(2, held->GetRefCount());
    settings->SetLightmaps(Lightmaps(0));
    EXPECT_EQ(3u, held->m_Lightmaps.size());
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_NE(held, &settings->GetSharedData());
    EXPECT_TRUE(settings->GetSharedData().m_Lightmaps.empty());
    const LightmapTextureEntry realtime[2] = {{1, 2, 3}, {4, 5, 6}};
    settings->SetRealtimeLightmapTextures(realtime, 2);
    EXPECT_TRUE(held->m_RealtimeLightmaps.empty());
    EXPECT_EQ(realtime[1], settings->GetSharedData().m_RealtimeLightmaps[1]);
    held->Release(); // the old record dies here (the address sanitizer checks)
}

TEST(LightmapSettingsTests, AppendingStopsAtTheLightmapLimit)
{
    ObjectHolder objects;
    LightmapSettings* settings = objects.Make<LightmapSettings>();
    settings->SetLightmaps(Lightmaps(65531));
    {
        LogCapture log;
        settings->AppendLightmaps(7, Lightmaps(3));
        EXPECT_EQ((std::vector<std::string>{"Can't append 3 lightmaps, since that would exceed the 65533 lightmaps limit. "}),
            log.Messages());
        EXPECT_EQ(65531u, settings->GetLightmaps().size());
        EXPECT_EQ(65531u, settings->GetSharedData().m_Lightmaps.size());
        EXPECT_TRUE(settings->GetSceneLightmapRanges().empty());
    }
    LogCapture log;
    settings->AppendLightmaps(7, Lightmaps(2));
    settings->AppendLightmaps(8, Lightmaps(0));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(65533u, settings->GetLightmaps().size());
    ASSERT_EQ(1u, settings->GetSceneLightmapRanges().size());
    EXPECT_EQ(65531, settings->GetSceneLightmapRanges()[0].firstA);
    EXPECT_EQ(2, settings->GetSceneLightmapRanges()[0].countA);
}

TEST(LightmapSettingsTests, RemovingASceneGivesTheRemapValue)
{
    ObjectHolder objects;
    const auto low = [](int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu); };
    const auto high = [](int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v) >> 32); };
    {
        SCOPED_TRACE("only scene");
        LightmapSettings* settings = objects.Make<LightmapSettings>();
        settings->AppendLightmaps(1, Lightmaps(4));
        const int64_t remap = settings->RemoveSceneLightmaps(1);
        EXPECT_EQ(-1, low(remap));
        EXPECT_EQ(0, high(remap));
        EXPECT_TRUE(settings->GetLightmaps().empty());
        EXPECT_EQ(-1, settings->RemoveSceneLightmaps(1));
    }
    {
        SCOPED_TRACE("first of two");
        LightmapSettings* settings = objects.Make<LightmapSettings>();
        settings->AppendLightmaps(1, Lightmaps(4, 100));
        settings->AppendLightmaps(2, Lightmaps(3, 200));
        const int64_t remap = settings->RemoveSceneLightmaps(1);
        EXPECT_EQ(4, low(remap));
        EXPECT_EQ(-4, high(remap));
        ASSERT_EQ(3u, settings->GetLightmaps().size());
        EXPECT_EQ(200, settings->GetLightmaps()[0].m_Lightmap.GetInstanceID());
        ASSERT_EQ(1u, settings->GetSceneLightmapRanges().size());
        EXPECT_EQ(0, settings->GetSceneLightmapRanges()[0].firstA);
        EXPECT_EQ(3u, settings->GetSharedData().m_Lightmaps.size());
    }
    {
        SCOPED_TRACE("set_lightmaps forgets the scenes");
        LightmapSettings* settings = objects.Make<LightmapSettings>();
        settings->AppendLightmaps(1, Lightmaps(2));
        settings->SetLightmaps(Lightmaps(2));
        EXPECT_EQ(-1, settings->RemoveSceneLightmaps(1));
        EXPECT_EQ(2u, settings->GetLightmaps().size());
    }
}

TEST(LightmapSettingsTests, AssigningSceneRangesCoversTheWholeContent)
{
    ObjectHolder objects;
    LightmapSettings* settings = objects.Make<LightmapSettings>();
    settings->AssignSceneRanges(5);
    EXPECT_TRUE(settings->GetSceneLightmapRanges().empty());
    EXPECT_TRUE(settings->GetEnlightenSceneMapping().m_SceneRanges.empty());
    settings->SetLightmaps(Lightmaps(3));
    settings->GetEnlightenSceneMappingForEditing().m_Probesets.push_back(Hash128());
    settings->AssignSceneRanges(5);
    ASSERT_EQ(1u, settings->GetSceneLightmapRanges().size());
    EXPECT_EQ(3, settings->GetSceneLightmapRanges()[0].countA);
    ASSERT_EQ(1u, settings->GetEnlightenSceneMapping().m_SceneRanges.size());
    EXPECT_EQ(0, settings->GetEnlightenSceneMapping().m_SceneRanges[0].countA);
    EXPECT_EQ(1, settings->GetEnlightenSceneMapping().m_SceneRanges[0].countB);
}

TEST(LightmapSettingsTests, RealtimeDecodeValuesFollowFormatAndColourSpace)
{
    struct Case
    {
        int32_t format;
        int space;
        float x, y;
    };
    for (const Case& c : {Case{22, 1, 1.0f, 1.0f}, Case{0, 1, 5.0f, 1.0f}, Case{22, 0, 1.0f, 0.45454547f}, Case{4, 0, 5.0f, 0.45454547f}})
    {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.space);
        ScopedColorSpace space(c.space);
        const Vector4f v = LightmapSettings::GetRealtimeLightmapDecodeValues(c.format);
        EXPECT_EQ(c.x, v.x);
        EXPECT_EQ(c.y, v.y);
        EXPECT_EQ(0.0f, v.z);
        EXPECT_EQ(0.0f, v.w);
    }
}

TEST(LightmapSettingsTests, ResetRestoresTheGISettingsAndShadowmask)
{
    ObjectHolder objects;
    LightmapSettings* settings = objects.Make<LightmapSettings>();
    const dynamic_array<uint8_t> values = SettingsTests::ReadFixture("lightmap_settings_values.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*settings, values, kNoTransferFlags));
    LightmapSharedData* held = settings->AcquireSharedData();
    settings->ResetToDefaults();
    EXPECT_TRUE(settings->GetUseShadowmask());
    EXPECT_EQ(1.0f, settings->GetGISettingsForReading().m_BounceScale);
    EXPECT_EQ(0, settings->GetLightmapsMode());
    EXPECT_EQ(1.5f, held->m_GISettings.m_BounceScale);
    held->Release();
}
}

namespace LightmapSettingsTestsDetail
{
TEST(LightmapSettingsTests, CopyFromTakesOverTheOtherScenesContent)
{
    ObjectHolder objects;
    FakeBuiltins builtins;
    LightmapSettings* source = objects.Make<LightmapSettings>();
    const dynamic_array<uint8_t> values = SettingsTests::ReadFixture("lightmap_settings_values.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*source, values, kNoTransferFlags));
    source->AppendLightmaps(3, Lightmaps(2));
    const LightmapTextureEntry realtime[1] = {{7, 8, 9}};
    source->SetRealtimeLightmapTextures(realtime, 1);

    LightmapSettings* target = objects.Make<LightmapSettings>();
    target->SetLightmaps(Lightmaps(1));
    LightmapSharedData* held = target->AcquireSharedData();
    target->CopyFrom(*source);
    EXPECT_EQ(80, target->GetLightProbesID());
    EXPECT_EQ(4u, target->GetLightmaps().size());
    EXPECT_EQ(4u, target->GetSharedData().m_Lightmaps.size());
    ASSERT_EQ(1u, target->GetSceneLightmapRanges().size());
    EXPECT_EQ(3, target->GetSceneLightmapRanges()[0].scene);
    EXPECT_EQ(2u, target->GetEnlightenSceneMapping().m_RendererLookup.size());
    ASSERT_EQ(1u, target->GetSharedData().m_RealtimeLightmaps.size());
    EXPECT_EQ(realtime[0], target->GetSharedData().m_RealtimeLightmaps[0]);
    EXPECT_EQ(1u, held->m_Lightmaps.size());
    held->Release();
}

TEST(LightmapSettingsTests, LightmapDecodeValuesComeFromTheFirstLightmap)
{
    ObjectHolder objects;
    ScopedColorSpace space(1);
    LightmapSettings* settings = objects.Make<LightmapSettings>();
    EXPECT_EQ(GetTextureDecodeValues(kTexUsageDefault, false).x, settings->GetLightmapDecodeValues().x);
    Texture2D* lightmap = objects.Make<Texture2D>();
    lightmap->SetLightmapFormat(kTexUsageRGBMEncoded);
    lightmap->SetStoredColorSpace(1);
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.push_back(LightmapData{PPtr<Texture2D>(lightmap), PPtr<Texture2D>(), PPtr<Texture2D>()});
    settings->SetLightmaps(lightmaps);
    const Vector4f expected = GetTextureDecodeValues(kTexUsageRGBMEncoded, true);
    const Vector4f actual = settings->GetLightmapDecodeValues();
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.w, actual.w);
}

TEST(LightmapSettingsTests, LightProbesCountOnlyWhenTheyResolveWithData)
{
    ObjectHolder objects;
    KelvoTesting::ScopedManager<LightmapSettings> settings(kManagerLightmapSettings);
    EXPECT_EQ(nullptr, GetLightProbes());
    EXPECT_FALSE(settings->HasLightProbes());
    settings->SetLightProbes(PPtr<LightProbes>(123456)); // resolves to nothing
    EXPECT_EQ(nullptr, settings->GetLightProbes());
    EXPECT_FALSE(settings->HasLightProbes());

    LightProbes* probes = objects.Make<LightProbes>();
    settings->SetLightProbes(PPtr<LightProbes>(probes->GetInstanceID()));
    EXPECT_EQ(probes, GetLightProbes());
    EXPECT_FALSE(settings->HasLightProbes());
    probes->m_Data.m_Positions.resize(4);
    EXPECT_TRUE(settings->HasLightProbes());
    EXPECT_FALSE(settings->HasLightProbeTetrahedra());
    probes->m_Data.m_Tetrahedralization.m_Tetrahedra.resize(1);
    EXPECT_TRUE(settings->HasLightProbeTetrahedra());
    settings->SetLightProbes(PPtr<LightProbes>());
    EXPECT_EQ(nullptr, GetLightProbes());
}
}
