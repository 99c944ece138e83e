#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedColorSpace.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace LightTestsDetail
{
using KelvoTesting::ScopedColorSpace;
using SettingsTests::ObjectHolder;

// Older stored lights: only the fields the conversions read.
struct StoredOldBakingOutput
{
    int32_t mask = 0;
    static const char* GetTypeString() { return "LightBakingOutput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(mask, "lightmapBakeMask");
    }
};

struct StoredOldLight
{
    int32_t version = 8;
    float spotAngle = 40.0f;
    float intensity = 0.5f;
    bool lightmapped = false;
    float bounce = 0.25f;
    bool withBakingOutput = false;
    StoredOldBakingOutput bakingOutput;
    static const char* GetTypeString() { return "Light"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(spotAngle, "m_SpotAngle");
        transfer.Transfer(intensity, "m_Intensity");
        if (version <= 6)
            transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
        transfer.Align();
        if (withBakingOutput)
            transfer.Transfer(bakingOutput, "m_BakingOutput");
        transfer.Transfer(bounce, "m_IndirectIntensity");
        float temperature = 3000.0f;
        bool useTemperature = true;
        transfer.Transfer(temperature, "m_ColorTemperature");
        transfer.Transfer(useTemperature, "m_UseColorTemperature");
        transfer.Align();
    }
};

class RecordingManagers : public LightHaloFlareManagers
{
public:
    RecordingManagers() { SetLightHaloFlareManagers(this); }
    ~RecordingManagers() override { SetLightHaloFlareManagers(nullptr); }
    int32_t AddHalo() override
    {
        calls.push_back("add halo " + std::to_string(nextHalo));
        return nextHalo++;
    }
    void UpdateHalo(int32_t handle, Transform&, ColorRGBA32 color, uint32_t layerBit, Light&, float size) override
    {
        haloColor = color;
        haloSize = size;
        calls.push_back("update halo " + std::to_string(handle) + " layers " + std::to_string(layerBit));
    }
    void RemoveHalo(int32_t handle) override { calls.push_back("remove halo " + std::to_string(handle)); }
    int32_t AddFlare() override
    {
        calls.push_back("add flare " + std::to_string(nextFlare));
        return nextFlare++;
    }
    void UpdateFlare(int32_t handle, int32_t flare, Transform&, bool directional, const ColorRGBAf&, uint32_t, uint32_t ignore,
        float brightness, float fadeSpeed) override
    {
        calls.push_back("update flare " + std::to_string(handle) + " ignore " + std::to_string(ignore) + " brightness " +
            std::to_string(brightness) + " fade " + std::to_string(fadeSpeed) + (directional ? " directional" : ""));
    }
    void RemoveFlare(int32_t handle) override { calls.push_back("remove flare " + std::to_string(handle)); }

    int32_t nextHalo = 5;
    int32_t nextFlare = 3;
    ColorRGBA32 haloColor;
    float haloSize = 0.0f;
    std::vector<std::string> calls;
};

class TableLink : public LightGIRuntimeLink
{
public:
    TableLink() : table(KELVO_NEW(KelvoInputLightFalloffTable, kMemGI)(kMemGI)) { SetLightGIRuntimeLink(this); }
    ~TableLink() override
    {
        SetLightGIRuntimeLink(nullptr);
        table->Release();
    }
    KelvoInputLightFalloffTable* GetInputLightFalloffTable() override { return table; }
    KelvoInputLightFalloffTable* table;
};

TEST(LightTests, ANewLightHasTheDefaults)
{
    ObjectHolder objects;
    Light* light = objects.Make<Light>();
    const SharedLightData& d = light->GetLightData();
    EXPECT_EQ(kLightPoint, d.m_Type);
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), d.m_Color);
    EXPECT_EQ(1.0f, d.m_Intensity);
    EXPECT_EQ(10.0f, d.m_Range);
    EXPECT_EQ(30.0f, d.m_SpotAngle);
    EXPECT_EQ(10.0f, d.m_CookieSize);
    EXPECT_EQ(0, d.m_Shadows.m_Type);
    EXPECT_EQ(-1, d.m_Shadows.m_Resolution);
    EXPECT_EQ(1.0f, d.m_Shadows.m_Strength);
    EXPECT_EQ(0.05f, d.m_Shadows.m_Bias);
    EXPECT_EQ(0.4f, d.m_Shadows.m_NormalBias);
    EXPECT_EQ(0.2f, d.m_Shadows.m_NearPlane);
    EXPECT_EQ(0xFFFFFFFFu, d.m_CullingMask.m_Bits);
    EXPECT_EQ(kLightBakeRealtime, d.m_Lightmapping);
    EXPECT_EQ(6570.0f, d.m_ColorTemperature);
    EXPECT_FALSE(d.m_UseColorTemperature);
    EXPECT_EQ(1.0f, d.m_BounceIntensity);
    EXPECT_EQ(Vector2f(1.0f, 1.0f), d.m_AreaSize);
    EXPECT_FLOAT_EQ(7.053368f, d.m_AreaRange);
    EXPECT_FLOAT_EQ(3.7320506f, d.m_CotanHalfSpotAngle);
    EXPECT_FLOAT_EQ(1.0352762f, d.m_InvCosHalfSpotAngle);
    EXPECT_EQ(kLightBakeRealtime, d.m_BakingOutput.lightmapBakeMode.lightmapBakeType);
    EXPECT_EQ(kMixedSubtractive, d.m_BakingOutput.lightmapBakeMode.mixedLightingMode);
    EXPECT_EQ(-1, d.m_BakingOutput.probeOcclusionLightIndex);
    EXPECT_EQ(0, light->GetHaloHandle());
    EXPECT_EQ(-1, light->GetFlareHandle());

    light->SetIntensity(-2.0f);
    EXPECT_EQ(0.0f, light->GetLightData().m_Intensity);
    // Below an intensity of 0.005 the area reach used to be NaN.
    EXPECT_EQ(0.0f, light->GetLightData().m_AreaRange);
    light->SetShadowStrength(3.0f);
    EXPECT_EQ(1.0f, light->GetLightData().m_Shadows.m_Strength);
}

TEST(LightTests, ValidationRepairsOutOfRangeValues)
{
    ObjectHolder objects;
    struct Case
    {
        const char* name;
        int32_t type;
        float spotAngle, range, nearPlane;
        int32_t lightmapping;
        int32_t expectedType;
        float expectedSpot, expectedNear;
        int32_t expectedLightmapping;
    };
    const Case cases[] = {
        {"spot 0", kLightSpot, 0.0f, 10.0f, 0.2f, 4, kLightSpot, 1.0f, 0.2f, 4},
        {"spot 200", kLightSpot, 200.0f, 10.0f, 0.2f, 4, kLightSpot, 179.0f, 0.2f, 4},
        {"near at range 5", kLightPoint, 30.0f, 5.0f, 0.0001f, 4, kLightPoint, 30.0f, 0.05f, 4},
        {"near at range 50", kLightPoint, 30.0f, 50.0f, 0.0001f, 4, kLightPoint, 30.0f, 0.1f, 4},
        {"near above 10", kLightPoint, 30.0f, 50.0f, 12.0f, 4, kLightPoint, 30.0f, 10.0f, 4},
        {"bake type 3", kLightPoint, 30.0f, 10.0f, 0.2f, 3, kLightPoint, 30.0f, 0.2f, 4},
        {"negative bake type", kLightPoint, 30.0f, 10.0f, 0.2f, -2, kLightPoint, 30.0f, 0.2f, 4},
        {"area light", kLightRectangleArea, 30.0f, 10.0f, 0.2f, 4, kLightRectangleArea, 30.0f, 0.2f, 2},
        {"type 7", 7, 30.0f, 10.0f, 0.2f, 1, kLightDiscArea, 30.0f, 0.2f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Light* light = objects.Make<Light>();
        SharedLightData& d = light->GetWritableLightData();
        d.m_Type = c.type;
        d.m_SpotAngle = c.spotAngle;
        d.m_Range = c.range;
        d.m_Shadows.m_NearPlane = c.nearPlane;
        d.m_Lightmapping = c.lightmapping;
        d.m_Intensity = -1.0f;
        d.m_Shadows.m_Bias = 20.0f;
        light->CheckConsistency();
        const SharedLightData& v = light->GetLightData();
        EXPECT_EQ(c.expectedType, v.m_Type);
        EXPECT_EQ(c.expectedSpot, v.m_SpotAngle);
        EXPECT_FLOAT_EQ(c.expectedNear, v.m_Shadows.m_NearPlane);
        EXPECT_EQ(c.expectedLightmapping, v.m_Lightmapping);
        EXPECT_EQ(0.0f, v.m_Intensity);
        EXPECT_EQ(10.0f, v.m_Shadows.m_Bias);
    }
}

TEST(LightTests, CookiesOfTheWrongShapeOrDimensionAreDropped)
{
    KelvoTesting::JournalGfxDevice device;
    ObjectHolder objects;
    Texture2D* wide = objects.Make<Texture2D>();
    ASSERT_TRUE(wide->InitTexture(128, 64, kTexFormatRGBA32, 0));
    Cubemap* cube = objects.Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, 0));
    struct Case
    {
        const char* name;
        int32_t type;
        Texture* cookie;
        bool kept;
        bool logged;
    };
    const Case cases[] = {
        {"point with a 2D cookie", kLightPoint, wide, false, false},
        {"point with a cube cookie", kLightPoint, cube, true, false},
        {"spot with a non-square cookie", kLightSpot, wide, false, true},
        {"spot with a cube cookie", kLightSpot, cube, false, false},
        {"directional with a non-square cookie", kLightDirectional, wide, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Light* light = objects.Make<Light>();
        light->GetWritableLightData().m_Type = c.type;
        light->GetWritableLightData().m_Cookie = PPtr<Texture>(c.cookie->GetInstanceID());
        LogCapture log;
        light->CheckConsistency();
        EXPECT_EQ(c.kept ? c.cookie->GetInstanceID() : 0, light->GetLightData().m_Cookie.GetInstanceID());
        const std::vector<std::string> expected = c.logged ? std::vector<std::string>{Light::kSquareCookieError} : std::vector<std::string>{};
        EXPECT_EQ(expected, log.Messages());
        light->RefreshDerived();
        EXPECT_EQ(c.kept, light->GetLightData().m_HasCookie);
    }
}

TEST(LightTests, StoredFormEqualsTheIndependentLayout)
{
    ObjectHolder objects;
    Light* light = objects.Make<Light>();
    TypeTree tree;
    GenerateTypeTree(*light, tree, kNoTransferFlags);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("light_tree.txt"), SettingsTests::TreeLines(tree));
    const dynamic_array<uint8_t> values = SettingsTests::ReadFixture("light_values.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*light, values, kNoTransferFlags));
    const SharedLightData& d = light->GetLightData();
    EXPECT_EQ(kLightSpot, d.m_Type);
    EXPECT_EQ(0.75f, d.m_Color.b);
    EXPECT_EQ(1.5f, d.m_Intensity);
    EXPECT_EQ(45.0f, d.m_SpotAngle);
    EXPECT_EQ(512, d.m_Shadows.m_CustomResolution);
    EXPECT_EQ(0.3f, d.m_Shadows.m_NearPlane);
    EXPECT_EQ(40, d.m_Cookie.GetInstanceID());
    EXPECT_TRUE(d.m_DrawHalo);
    EXPECT_EQ(3, d.m_BakingOutput.probeOcclusionLightIndex);
    EXPECT_TRUE(d.m_BakingOutput.isBaked);
    EXPECT_EQ(42, light->GetFlare().GetInstanceID());
    EXPECT_EQ(0x00FF00FFu, d.m_CullingMask.m_Bits);
    EXPECT_EQ(2, d.m_LightShadowCasterMode);
    EXPECT_EQ(3.0f, d.m_AreaSize.y);
    EXPECT_EQ(0.75f, d.m_BounceIntensity);
    EXPECT_EQ(5000.0f, d.m_ColorTemperature);
    EXPECT_TRUE(d.m_UseColorTemperature);
    SettingsTests::ExpectSameBytes(values, SettingsTests::WrittenBytes(*light));
    EXPECT_EQ((std::vector<int32_t>{0, 40, 42}), SettingsTests::RemapVisits(*light));
}

TEST(LightTests, OlderVersionsAreConverted)
{
    ObjectHolder objects;
    // The stored-name conversion comes with the class initialisation.
    Light::InitializeClass();
    const float g06 = ShaderLinearToGamma(0.6f);
    struct Case
    {
        const char* name;
        int32_t version;
        int space;
        float intensity;
        bool lightmapped;
        float expectedCookieSize, expectedIntensity;
        int32_t expectedBakeType;
        bool expectedBaked;
        float expectedTemperature;
    };
    const Case cases[] = {
        {"v2", 2, 0, 0.3f, false, 80.0f, 0.6f, 4, false, 6570.0f},
        {"v5 gamma", 5, 0, 0.5f, false, 10.0f, 1.0f, 4, false, 6570.0f},
        {"v5 linear", 5, 1, 0.3f, false, 10.0f, g06, 4, false, 6570.0f},
        {"v6 lightmapped", 6, 0, 0.5f, true, 10.0f, 0.5f, 2, true, 6570.0f},
        {"v6 not lightmapped", 6, 0, 0.5f, false, 10.0f, 0.5f, 4, false, 6570.0f},
        {"v7", 7, 1, 0.5f, false, 10.0f, 0.5f, 4, false, 6570.0f},
        {"v8", 8, 1, 0.5f, false, 10.0f, 0.5f, 4, false, 3000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedColorSpace space(c.space);
        Light* light = objects.Make<Light>();
        light->GetWritableLightData().m_BakingOutput.probeOcclusionLightIndex = 7;
        StoredOldLight stored;
        stored.version = c.version;
        stored.intensity = c.intensity;
        stored.lightmapped = c.lightmapped;
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *light));
        const SharedLightData& d = light->GetLightData();
        EXPECT_EQ(c.expectedCookieSize, d.m_CookieSize);
        EXPECT_FLOAT_EQ(c.expectedIntensity, d.m_Intensity);
        EXPECT_EQ(c.expectedBakeType, d.m_BakingOutput.lightmapBakeMode.lightmapBakeType);
        EXPECT_EQ(c.expectedBaked, d.m_BakingOutput.isBaked);
        EXPECT_EQ(c.version <= 6 ? -1 : 7, d.m_BakingOutput.probeOcclusionLightIndex);
        EXPECT_EQ(c.expectedTemperature, d.m_ColorTemperature);
        EXPECT_EQ(c.version > 7, d.m_UseColorTemperature);
        EXPECT_EQ(0.25f, d.m_BounceIntensity);
    }

    // A baking output of version 1 maps its old mask.
    Light* light = objects.Make<Light>();
    StoredOldLight stored;
    stored.withBakingOutput = true;
    stored.bakingOutput.mask = 1 << 1;
    ASSERT_TRUE(SafeReadObjectFromValue(stored, *light));
    EXPECT_EQ(kLightBakeBaked, light->GetLightData().m_BakingOutput.lightmapBakeMode.lightmapBakeType);
    EXPECT_TRUE(light->GetLightData().m_BakingOutput.isBaked);
    Light::CleanupClass();
}

TEST(LightTests, TheOldBakeMaskMapsItsBitsInOrder)
{
    struct Case
    {
        int32_t mask;
        int32_t type, mode;
        bool baked;
    };
    const Case cases[] = {
        {0, kLightBakeRealtime, kMixedSubtractive, false},
        {1 << 0, kLightBakeRealtime, kMixedSubtractive, true},
        {(1 << 0) | (1 << 17), kLightBakeMixed, kMixedIndirectOnly, true},
        {(1 << 0) | (1 << 1), kLightBakeRealtime, kMixedSubtractive, true},
        {1 << 1, kLightBakeBaked, kMixedSubtractive, true},
        {(1 << 2) | (1 << 3), kLightBakeMixed, kMixedShadowmask, true},
        {1 << 3, kLightBakeMixed, kMixedSubtractive, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        LightBakingOutput out;
        out.probeOcclusionLightIndex = 5;
        out.lightmapBakeMode.lightmapBakeType = kLightBakeBaked;
        out.isBaked = true;
        out.ApplyOldBakeMask(c.mask);
        EXPECT_EQ(c.type, out.lightmapBakeMode.lightmapBakeType);
        EXPECT_EQ(c.mode, out.lightmapBakeMode.mixedLightingMode);
        EXPECT_EQ(c.baked, out.isBaked);
        EXPECT_EQ(-1, out.probeOcclusionLightIndex);
        EXPECT_EQ(-1, out.occlusionMaskChannel);
    }
}

TEST(LightTests, FinalColourFollowsTheLinearIntensitySetting)
{
    ObjectHolder objects;
    Light* light = objects.Make<Light>();
    light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    light->SetIntensity(2.0f);
    light->RecomputeFinalColor(false);
    const ColorRGBAf gamma = light->GetLightData().m_FinalColor;
    EXPECT_FLOAT_EQ(1.0f, gamma.r);
    EXPECT_FLOAT_EQ(1.0f, gamma.b);
    EXPECT_FLOAT_EQ(2.0f, gamma.a);
    light->RecomputeFinalColor(true);
    EXPECT_FLOAT_EQ(2.0f * ShaderGammaToLinear(0.5f), light->GetLightData().m_FinalColor.g);
    // The temperature tints only with linear intensity.
    light->GetWritableLightData().m_UseColorTemperature = true;
    light->GetWritableLightData().m_ColorTemperature = 2000.0f;
    light->RecomputeFinalColor(true);
    EXPECT_LT(light->GetLightData().m_FinalColor.b, 2.0f * ShaderGammaToLinear(0.5f));
    light->RecomputeFinalColor(false);
    EXPECT_FLOAT_EQ(1.0f, light->GetLightData().m_FinalColor.b);
}

TEST(LightTests, AHolderOfTheDataKeepsItsSnapshot)
{
    ObjectHolder objects;
    Light* light = objects.Make<Light>();
    SharedLightData* held = light->AcquireLightData();
    EXPECT_EQ(2, held->GetRefCount());
    light->SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_NE(held, &light->GetLightData());
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), held->m_Color);
    EXPECT_EQ(0.0f, light->GetLightData().m_Color.g);
    EXPECT_EQ(1, held->GetRefCount());
    // The last holder frees the old record (the sanitizer would report a leak or a reuse).
    held->Release();
    // Without another holder the light writes in place.
    const SharedLightData* current = &light->GetLightData();
    light->SetIntensity(3.0f);
    EXPECT_EQ(current, &light->GetLightData());
}

TEST(LightTests, VertexLightRecordsByTypeAndColourSpace)
{
    SharedLightData data(kMemDefault);
    data.m_LocalToWorld.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    VertexLightRecord record;

    data.m_Type = kLightDirectional;
    PrecalcVertexLightRecord(data, record);
    EXPECT_EQ(0.0f, record.position.w);
    EXPECT_EQ(1.0f, record.position.z);
    EXPECT_EQ(-1.0f, record.spotAngle);
    EXPECT_EQ(0.0f, record.attenuation);

    data.m_Type = kLightPoint;
    data.m_Range = 5.0f;
    PrecalcVertexLightRecord(data, record);
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 1.0f), record.position);
    EXPECT_EQ(Vector4f(1.0f, 0.0f, 0.0f, 0.0f), record.spotDirection);
    EXPECT_EQ(1.0f, record.attenuation);

    data.m_Type = kLightSpot;
    PrecalcVertexLightRecord(data, record);
    EXPECT_EQ(30.0f, record.spotAngle);
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 1.0f, 0.0f), record.spotDirection);

    data.m_Type = kLightRectangleArea;
    PrecalcVertexLightRecord(data, record);
    EXPECT_EQ(data.m_AreaRange, record.range);

    data.m_FinalColor = ColorRGBAf(0.5f, 2.0f, 0.0f, 0.5f);
    {
        ScopedColorSpace gammaSpace(0);
        PrecalcVertexLightRecord(data, record);
        EXPECT_NEAR(0.7354f, record.color.x, 1e-4f);
        EXPECT_FLOAT_EQ(std::pow(2.0f, 1.0f / 2.2f), record.color.y);
        EXPECT_EQ(0.5f, record.color.w);
    }
    {
        ScopedColorSpace linearSpace(1);
        PrecalcVertexLightRecord(data, record);
        EXPECT_EQ(0.5f, record.color.x);
    }

    data.m_Type = 7;
    LogCapture log;
    PrecalcVertexLightRecord(data, record);
    EXPECT_EQ(std::vector<std::string>{Light::kUnsupportedTypeError}, log.Messages());
    EXPECT_EQ(7, record.type);
}

TEST(LightTests, LightsHoldTheFalloffTableOnlyWithAGIRuntime)
{
    ObjectHolder objects;
    Light* without = objects.Make<Light>();
    EXPECT_EQ(nullptr, without->GetLightData().m_FalloffTable.Get());
    TableLink link;
    Light* with = objects.Make<Light>();
    EXPECT_EQ(link.table, with->GetLightData().m_FalloffTable.Get());
    EXPECT_EQ(2, link.table->GetRefCount());
    // A private copy references the table again.
    SharedLightData* held = with->AcquireLightData();
    with->SetRange(3.0f);
    EXPECT_EQ(3, link.table->GetRefCount());
    held->Release();
    EXPECT_EQ(2, link.table->GetRefCount());
}

TEST(LightTests, DisablingRemovesTheHaloAndFlareAndEnablingRegistersNewOnes)
{
    KelvoTesting::GameObjectWorld world;
    ObjectHolder objects;
    Material* flare = objects.Make<Material>(); // stands for a flare asset that exists
    RecordingManagers managers;
    GameObject& gameObject = world.CreateGameObject("lamp");
    gameObject.SetLayer(3);
    Light& light = world.AddComponent<Light>(gameObject);
    light.SetDrawHalo(true);
    light.SetFlare(PPtr<Flare>(flare->GetInstanceID()));
    EXPECT_EQ(5, light.GetHaloHandle());
    EXPECT_EQ(3, light.GetFlareHandle());
    // Range 10 x the default halo strength 0.5; white at full strength through gamma space.
    EXPECT_EQ(5.0f, managers.haloSize);
    EXPECT_EQ(188, managers.haloColor.r);
    EXPECT_EQ(188, managers.haloColor.a);

    managers.calls.clear();
    light.SetEnabled(false);
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_EQ(-1, light.GetFlareHandle());
    EXPECT_EQ((std::vector<std::string>{"remove halo 5", "remove flare 3"}), managers.calls);

    managers.calls.clear();
    light.SetEnabled(true);
    EXPECT_EQ(6, light.GetHaloHandle());
    EXPECT_EQ(4, light.GetFlareHandle());
    EXPECT_EQ((std::vector<std::string>{"add halo 6", "update halo 6 layers 8", "add flare 4",
                  "update flare 4 ignore 6 brightness 1.000000 fade 3.000000"}),
        managers.calls);
}
}
