#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedColorSpace.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace RenderSettingsTestsDetail
{
using SettingsTests::ObjectHolder;

using KelvoTesting::ScopedColorSpace;

// Older stored settings: only the fields the conversions read.
struct StoredOldSettings
{
    int32_t version = 1;
    const char* ambientName = "m_AmbientLight";
    const char* intensityName = "m_AmbientIntensity";
    ColorRGBAf ambientLight{0.2f, 0.4f, 0.6f, 1.0f};
    ColorRGBAf equator{0.1f, 0.1f, 0.1f, 1.0f};
    ColorRGBAf sky{0.3f, 0.3f, 0.3f, 1.0f};
    ColorRGBAf mixedShadow{0.9f, 0.8f, 0.7f, 1.0f};
    float intensity = 2.0f;
    int32_t mode = 0;
    float reflectionIntensity = 1.0f;
    bool radiance = true;
    static const char* GetTypeString() { return "RenderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (version <= 1)
            transfer.Transfer(ambientLight, ambientName);
        else
            transfer.Transfer(sky, "m_AmbientSkyColor");
        transfer.Transfer(equator, "m_AmbientEquatorColor");
        transfer.Transfer(intensity, intensityName);
        transfer.Transfer(mode, "m_AmbientMode");
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
        transfer.Transfer(mixedShadow, "m_MixedShadowColor");
        transfer.Transfer(radiance, "m_UseRadianceAmbientProbe");
    }
};

class RecordingApplier : public RenderSettingsApplier
{
public:
    RecordingApplier() { SetRenderSettingsApplier(this); }
    ~RecordingApplier() override { SetRenderSettingsApplier(nullptr); }
    void ApplyFog(RenderSettings&) override { calls.push_back("fog"); }
    void UpdateAmbientProbe(RenderSettings&) override { calls.push_back("probe"); }
    void UpdateDefaultReflection(RenderSettings&) override { calls.push_back("reflection"); }
    void UpdateIndirectSpecularColor(RenderSettings&) override { calls.push_back("specular"); }
    std::vector<std::string> calls;
};

class FakeBuiltins : public BuiltinLightingTextures
{
public:
    FakeBuiltins() { SetBuiltinLightingTextures(this); }
    ~FakeBuiltins() override { SetBuiltinLightingTextures(nullptr); }
    int32_t FindTexture2D(const char* name) override { return std::string(name) == kSpotCookieName ? 4242 : 0; }
};

void ExpectColor(const ColorRGBAf& expected, const ColorRGBAf& actual)
{
    EXPECT_NEAR(expected.r, actual.r, 1e-4f);
    EXPECT_NEAR(expected.g, actual.g, 1e-4f);
    EXPECT_NEAR(expected.b, actual.b, 1e-4f);
    EXPECT_NEAR(expected.a, actual.a, 1e-4f);
}

TEST(RenderSettingsTests, StoredFormsEqualTheIndependentLayout)
{
    ObjectHolder objects;
    RenderSettings* settings = objects.Make<RenderSettings>();
    TypeTree tree;
    GenerateTypeTree(*settings, tree, kNoTransferFlags);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("render_settings_tree.txt"), SettingsTests::TreeLines(tree));
    const dynamic_array<uint8_t> values = SettingsTests::ReadFixture("render_settings_values.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*settings, values, kNoTransferFlags));
    EXPECT_TRUE(settings->m_Fog);
    EXPECT_EQ(1, settings->m_FogMode);
    EXPECT_EQ(120.0f, settings->m_LinearFogEnd);
    EXPECT_EQ(1, settings->m_AmbientMode);
    EXPECT_EQ(256, settings->m_DefaultReflectionResolution);
    EXPECT_EQ(2.25f, settings->m_AmbientProbe.GetCoefficient(2, 8)); // sh[26]
    EXPECT_EQ(70, settings->m_Sun.GetInstanceID());
    EXPECT_TRUE(settings->m_UseRadianceAmbientProbe);
    SettingsTests::ExpectSameBytes(values, SettingsTests::WrittenBytes(*settings));
    EXPECT_EQ((std::vector<int32_t>{60, 62, 64, 66, 68, 70}), SettingsTests::RemapVisits(*settings));
}

TEST(RenderSettingsTests, ResetGivesTheDefaultsAndTheBuiltinSpotCookie)
{
    ObjectHolder objects;
    FakeBuiltins builtins;
    RenderSettings* settings = objects.Make<RenderSettings>();
    settings->m_FogDensity = 0.5f;
    settings->m_AmbientProbe.GetCoefficient(0, 0) = 3.0f;
    settings->ResetToDefaults();
    EXPECT_EQ(0.01f, settings->m_FogDensity);
    EXPECT_EQ(3, settings->m_FogMode);
    EXPECT_EQ(300.0f, settings->m_LinearFogEnd);
    EXPECT_EQ(0.227f, settings->m_AmbientSkyColor.g);
    EXPECT_EQ(0.627f, settings->m_SubtractiveShadowColor.b);
    EXPECT_EQ(128, settings->m_DefaultReflectionResolution);
    EXPECT_EQ(SphericalHarmonicsL2(), settings->m_AmbientProbe);
    EXPECT_EQ(4242, settings->m_SpotCookie.GetInstanceID());
}

TEST(RenderSettingsTests, OlderVersionsAreConverted)
{
    ObjectHolder objects;
    // The stored-name conversions come with the class initialisation.
    RenderSettings::InitializeClass();
    struct Case
    {
        const char* name;
        int32_t version;
        int space;
        int32_t mode;
        float intensity;
        const char* ambientName;
        const char* intensityName;
        float expectedIntensity;
        int32_t expectedMode;
        ColorRGBAf expectedSky, expectedEquator;
        float expectedReflection;
        ColorRGBAf expectedShadow;
        bool expectedRadiance;
    };
    const ColorRGBAf oldShadow(0.9f, 0.8f, 0.7f, 1.0f);
    const ColorRGBAf defaultShadow(0.42f, 0.478f, 0.627f, 1.0f);
    const float g05 = 0.735356927f; // 0.5 from linear to gamma
    const Case cases[] = {
        {"v1 gamma", 1, 0, 0, 2.0f, "m_AmbientLight", "m_AmbientIntensity", 2.0f, 3, {0.4f, 0.8f, 1.2f, 2.0f},
            {0.4f, 0.8f, 1.2f, 2.0f}, 1.0f, oldShadow, false},
        {"v1 linear", 1, 1, 0, 0.5f, "m_AmbientLight", "m_AmbientIntensity", g05, 3,
            {0.2f * g05, 0.4f * g05, 0.6f * g05, g05}, {0.2f * g05, 0.4f * g05, 0.6f * g05, g05}, 1.0f, oldShadow, false},
        {"v1 old names", 1, 0, 0, 0.5f, "m_Ambient", "m_AmbientSkyboxAmount", 0.5f, 3, {0.1f, 0.2f, 0.3f, 0.5f},
            {0.1f, 0.2f, 0.3f, 0.5f}, 1.0f, oldShadow, false},
        {"v5 linear skybox", 5, 1, 0, 0.5f, "", "m_AmbientIntensity", g05, 0, {0.3f * g05, 0.3f * g05, 0.3f * g05, g05},
            {0.1f * g05, 0.1f * g05, 0.1f * g05, g05}, 1.0f, oldShadow, false},
        {"v5 linear gradient", 5, 1, 1, 0.5f, "", "m_AmbientIntensity", 0.5f, 1, {0.15f, 0.15f, 0.15f, 0.5f},
            {0.05f, 0.05f, 0.05f, 0.5f}, 1.0f, oldShadow, false},
        {"v4 flat takes the equator", 4, 0, 3, 1.0f, "", "m_AmbientIntensity", 1.0f, 3, {0.1f, 0.1f, 0.1f, 1.0f},
            {0.1f, 0.1f, 0.1f, 1.0f}, 1.0f, oldShadow, false},
        {"v7", 7, 0, 0, 2.0f, "", "m_AmbientIntensity", 2.0f, 0, {0.3f, 0.3f, 0.3f, 1.0f}, {0.1f, 0.1f, 0.1f, 1.0f}, 0.5f,
            oldShadow, false},
        {"v9", 9, 1, 0, 0.5f, "", "m_AmbientIntensity", 0.5f, 0, {0.3f, 0.3f, 0.3f, 1.0f}, {0.1f, 0.1f, 0.1f, 1.0f}, 0.5f,
            defaultShadow, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedColorSpace space(c.space);
        RenderSettings* settings = objects.Make<RenderSettings>();
        StoredOldSettings stored;
        stored.version = c.version;
        stored.mode = c.mode;
        stored.intensity = c.intensity;
        stored.ambientName = c.ambientName;
        stored.intensityName = c.intensityName;
        stored.reflectionIntensity = 0.5f;
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *settings));
        EXPECT_NEAR(c.expectedIntensity, settings->m_AmbientIntensity, 1e-4f);
        EXPECT_EQ(c.expectedMode, settings->m_AmbientMode);
        ExpectColor(c.expectedSky, settings->m_AmbientSkyColor);
        ExpectColor(c.expectedEquator, settings->m_AmbientEquatorColor);
        if (c.version <= 1)
            ExpectColor(c.expectedSky, settings->m_AmbientGroundColor);
        EXPECT_NEAR(c.version <= 5 ? g05 : c.expectedReflection, settings->m_ReflectionIntensity, 1e-4f);
        ExpectColor(c.expectedShadow, settings->m_SubtractiveShadowColor);
        EXPECT_EQ(c.expectedRadiance, settings->m_UseRadianceAmbientProbe);
    }
    RenderSettings::CleanupClass();
}

TEST(RenderSettingsTests, RemovingTheSkyboxDropsAGeneratedReflectionOutsideCustomMode)
{
    ObjectHolder objects;
    RecordingApplier applier;
    Material* skybox = objects.Make<Material>();
    Material* stillThere = objects.Make<Material>(); // stands for a generated cube map that exists
    for (int32_t mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        RenderSettings* settings = objects.Make<RenderSettings>();
        settings->m_DefaultReflectionMode = mode;
        settings->SetSkybox(skybox);
        EXPECT_EQ(skybox->GetInstanceID(), settings->m_SkyboxMaterial.GetInstanceID());
        settings->m_GeneratedSkyboxReflection = PPtr<Cubemap>(stillThere->GetInstanceID());
        applier.calls.clear();
        settings->SetSkybox(nullptr);
        EXPECT_EQ(0, settings->m_SkyboxMaterial.GetInstanceID());
        EXPECT_EQ(mode == 0 ? 0 : stillThere->GetInstanceID(), settings->m_GeneratedSkyboxReflection.GetInstanceID());
        EXPECT_EQ(mode == 0 ? (std::vector<std::string>{"reflection", "specular"}) : (std::vector<std::string>{"specular"}),
            applier.calls);
    }
}

TEST(RenderSettingsTests, SettersStoreThenApply)
{
    ObjectHolder objects;
    RecordingApplier applier;
    RenderSettings* settings = objects.Make<RenderSettings>();
    settings->SetUseFog(true);
    settings->SetAmbientSkyColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_TRUE(settings->m_Fog);
    EXPECT_EQ(0.25f, settings->m_AmbientSkyColor.b);
    EXPECT_EQ((std::vector<std::string>{"fog", "probe"}), applier.calls);
}

TEST(RenderSettingsTests, ScenesWithoutLightingManagersGetNewOnesSilently)
{
    ObjectHolder objects;
    InitializeManagerTypes();
    for (int32_t slot : {int32_t(kManagerRenderSettings), int32_t(kManagerLightmapSettings)})
    {
        SCOPED_TRACE(slot);
        LogCapture log;
        Object* created = SelectOrCreateLevelManager(slot, nullptr, 0);
        ASSERT_NE(nullptr, created);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_STREQ(GetManagerClassName(slot), created->GetName());
        Object::DestroyAndFree(created);
    }
}
}
