#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/ScopedSavedPreferences.h"
#include "Runtime/Utilities/PlayMode.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace QualitySettingsTestsDetail
{
using SettingsTests::ObjectHolder;
using SettingsTests::ReadFixture;

using KelvoTesting::ScopedSavedPreferences;

// Records what a level applies, one line a call.
class RecordingTargets : public QualityLevelTargets
{
public:
    RecordingTargets() { m_Previous = SetQualityLevelTargets(this); }
    ~RecordingTargets() override { SetQualityLevelTargets(m_Previous); }
    void SetAnisotropicMode(int32_t mode) override { Record("aniso " + std::to_string(mode)); }
    void SetMasterTextureLimit(int32_t limit) override { Record("limit " + std::to_string(limit)); }
    bool HasLODManager() const override { return lodManager; }
    void SetLODBias(float bias) override { Record("lodBias " + std::to_string(bias)); }
    void SetMaximumLODLevel(int32_t level) override { Record("maxLOD " + std::to_string(level)); }
    void SetStreamingActive(bool active) override { Record(std::string("streaming ") + (active ? "on" : "off")); }
    void SetStreamingMemoryBudget(float megabytes) override
    {
        Record("budget " + std::to_string(static_cast<int>(megabytes)));
    }
    int32_t GetStreamingRenderersPerFrame() const override { return renderersPerFrame; }
    void SetStreamingRenderersPerFrame(int32_t count) override
    {
        renderersPerFrame = count;
        Record("renderers " + std::to_string(count));
    }
    void RequestCurrentResolution() override { Record("resolution"); }
    bool HasVRDevice() const override { return vrDevice; }
    void SetVRDevicePendingChange() override { Record("vr"); }

    void Record(const std::string& line) { calls.push_back(line); }
    bool Called(const std::string& line) const { return std::find(calls.begin(), calls.end(), line) != calls.end(); }

    std::vector<std::string> calls;
    bool lodManager = true;
    bool vrDevice = false;
    int32_t renderersPerFrame = 0;

private:
    QualityLevelTargets* m_Previous;
};

// Stored quality settings of an older version: the list and the old fields a test names.
struct StoredOldQuality
{
    int32_t version = 4;
    int32_t current = 0;
    int32_t mobile = 1;
    bool hasMobile = true;
    dynamic_array<QualitySetting> levels{kMemTempAlloc};
    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(current, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
        if (hasMobile)
            transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(current, "m_EditorQuality");
    }
};

// A level of version 1 with "syncToVBL".
struct OldLevel
{
    core::string name;
    bool hasSync = true;
    bool syncToVBL = true;
    int32_t pixelLightCount = 7;
    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "name");
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        if (hasSync)
            transfer.Transfer(syncToVBL, "syncToVBL");
    }
};

// Version 3 and older: six named records instead of the list.
struct StoredNamedLevels
{
    int32_t version = 3;
    OldLevel levels[6];
    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        const char* names[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(levels[i], names[i]);
    }
};

struct StoredLevelList
{
    dynamic_array<OldLevel> levels{kMemTempAlloc};
    static const char* GetTypeString() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(QualitySettings::kVersion);
        transfer.Transfer(levels, "m_QualitySettings");
    }
};

using SettingsTests::ExpectSameBytes;
using SettingsTests::WrittenBytes;

TEST(QualitySettingsTests, StoredFormsEqualTheIndependentLayout)
{
    ObjectHolder objects;
    QualitySettings* settings = objects.Make<QualitySettings>();
    TypeTree tree;
    GenerateTypeTree(*settings, tree, kNoTransferFlags);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("quality_settings_tree.txt"),
        SettingsTests::TreeLines(tree));
    ExpectSameBytes(ReadFixture("quality_settings_default.bin"), WrittenBytes(*settings));

    QualitySettings* loaded = objects.Make<QualitySettings>();
    const dynamic_array<uint8_t> values = ReadFixture("quality_settings_values.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, values, kNoTransferFlags));
    ASSERT_EQ(2, loaded->GetLevelCount());
    EXPECT_EQ(1, loaded->GetCurrentIndex());
    EXPECT_EQ(2, loaded->GetStrippedMaximumLODLevel());
    const QualitySetting& handheld = loaded->GetLevels()[0];
    EXPECT_STREQ("Handheld", handheld.name.c_str());
    EXPECT_EQ(4, handheld.antiAliasing);
    EXPECT_EQ(2, handheld.vSyncCount);
    EXPECT_EQ(0.85f, handheld.lodBias);
    EXPECT_TRUE(handheld.streamingMipmapsActive);
    EXPECT_FALSE(handheld.asyncUploadPersistentBuffer);
    EXPECT_EQ(1.5f, handheld.resolutionScalingFixedDPIFactor);
    const QualitySetting& desktop = loaded->GetLevels()[1];
    EXPECT_EQ(0.25f, desktop.shadowCascade4Split.y);
    EXPECT_EQ(333, desktop.particleRaycastBudget);
    EXPECT_TRUE(desktop.softVegetation);
    ExpectSameBytes(values, WrittenBytes(*loaded));
}

TEST(QualitySettingsTests, ResetGivesTheSixPresets)
{
    ObjectHolder objects;
    QualitySettings* s = objects.Make<QualitySettings>();
    ASSERT_EQ(6, s->GetLevelCount());
    EXPECT_EQ(5, s->GetCurrentIndex());
    const char* names[] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    const int32_t pixelLights[] = {0, 0, 1, 2, 3, 4};
    const float distances[] = {15, 20, 20, 40, 70, 150};
    const int32_t budgets[] = {4, 16, 64, 256, 1024, 4096};
    const int32_t antiAliasing[] = {0, 0, 0, 0, 2, 2};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(names[i]);
        const QualitySetting& level = s->GetLevels()[static_cast<size_t>(i)];
        EXPECT_STREQ(names[i], level.name.c_str());
        EXPECT_EQ(pixelLights[i], level.pixelLightCount);
        EXPECT_EQ(distances[i], level.shadowDistance);
        EXPECT_EQ(budgets[i], level.particleRaycastBudget);
        EXPECT_EQ(antiAliasing[i], level.antiAliasing);
        EXPECT_EQ(0.33333334f, level.shadowCascade2Split);
        EXPECT_EQ(0.06666667f, level.shadowCascade4Split.x);
        EXPECT_EQ(0.46666667f, level.shadowCascade4Split.z);
        EXPECT_EQ(512.0f, level.streamingMipmapsMemoryBudget);
        EXPECT_TRUE(level.asyncUploadPersistentBuffer);
    }
    EXPECT_EQ(1, s->GetLevels()[0].textureQuality);
    EXPECT_EQ(4, s->GetLevels()[5].shadowCascades);
    EXPECT_TRUE(s->GetLevels()[3].billboardsFaceCameraPosition);
    EXPECT_FALSE(s->GetLevels()[3].softParticles);
}

TEST(QualitySettingsTests, ConsistencyCheckClampsEveryLevel)
{
    struct Case
    {
        const char* what;
        int32_t QualitySetting::*field;
        int32_t stored, expected;
    };
    const Case cases[] = {
        {"cascades 3", &QualitySetting::shadowCascades, 3, 2},
        {"cascades 0", &QualitySetting::shadowCascades, 0, 1},
        {"cascades 7", &QualitySetting::shadowCascades, 7, 4},
        {"anti-aliasing 3", &QualitySetting::antiAliasing, 3, 2},
        {"anti-aliasing 5", &QualitySetting::antiAliasing, 5, 4},
        {"anti-aliasing 9", &QualitySetting::antiAliasing, 9, 8},
        {"anti-aliasing 1", &QualitySetting::antiAliasing, 1, 0},
        {"blend weights 3", &QualitySetting::blendWeights, 3, 2},
        {"blend weights 0", &QualitySetting::blendWeights, 0, 1},
        {"blend weights 6", &QualitySetting::blendWeights, 6, 4},
        {"pixel lights -2", &QualitySetting::pixelLightCount, -2, 0},
        {"shadows 5", &QualitySetting::shadows, 5, 2},
        {"texture quality 11", &QualitySetting::textureQuality, 11, 10},
        {"vSync 9", &QualitySetting::vSyncCount, 9, 4},
        {"max LOD 8", &QualitySetting::maximumLODLevel, 8, 7},
        {"level reduction 0", &QualitySetting::streamingMipmapsMaxLevelReduction, 0, 1},
        {"file requests 0", &QualitySetting::streamingMipmapsMaxFileIORequests, 0, 1},
    };
    ObjectHolder objects;
    QualitySettings* s = objects.Make<QualitySettings>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        QualitySetting level;
        level.*c.field = c.stored;
        level.CheckConsistency();
        EXPECT_EQ(c.expected, level.*c.field);
    }
    struct BiasCase
    {
        float stored, expected;
    };
    const BiasCase biasCases[] = {{0.01f, 0.01f}, {0.005f, 0.01f}, {0.02f, 0.02f}, {-1.0f, 0.01f}};
    for (const BiasCase& c : biasCases)
    {
        SCOPED_TRACE(c.stored);
        QualitySetting level;
        level.lodBias = c.stored;
        level.shadowDistance = -3.0f;
        level.CheckConsistency();
        EXPECT_EQ(c.expected, level.lodBias);
        EXPECT_EQ(0.0f, level.shadowDistance);
    }

    // An empty list gains "High"; the current index is clamped into the list.
    s->GetLevelsForEditing().clear();
    s->CheckConsistency();
    ASSERT_EQ(1, s->GetLevelCount());
    EXPECT_STREQ("High", s->GetCurrent().name.c_str());
    EXPECT_EQ(0, s->GetCurrentIndex());
}

TEST(QualitySettingsTests, SetQualityLevelClampsStoresAndSaves)
{
    ObjectHolder objects;
    ScopedSavedPreferences prefs;
    RecordingTargets targets;
    QualitySettings* s = objects.Make<QualitySettings>();
    s->SetQualityLevel(9, false);
    EXPECT_EQ(5, s->GetCurrentIndex());
    EXPECT_EQ(5, prefs.store.GetInt("KelvoGraphicsQuality", -1));
    s->SetQualityLevel(-3, false);
    EXPECT_EQ(0, s->GetCurrentIndex());
    EXPECT_EQ(0, prefs.store.GetInt("KelvoGraphicsQuality", -1));

    s->SetShadowDistance(-5.0f);
    EXPECT_EQ(0.0f, s->GetShadowDistance());
    s->SetShadowDistance(33.0f);
    EXPECT_EQ(33.0f, s->GetLevels()[0].shadowDistance);
}

TEST(QualitySettingsTests, AfterLoadAppliesTheSavedLevelClamped)
{
    ObjectHolder objects;
    ScopedSavedPreferences prefs;
    RecordingTargets targets;
    QualitySettings* s = objects.Make<QualitySettings>();
    s->GetLevelsForEditing().resize_initialized(4);
    prefs.store.SetInt("KelvoGraphicsQuality", 17);
    s->OnAfterLoad(kAfterLoadFromFile);
    EXPECT_EQ(3, s->GetCurrentIndex());
    EXPECT_FALSE(targets.Called("resolution"));
    EXPECT_TRUE(targets.Called("limit 0")); // "High"

    // Without a saved value the current index stays.
    ScopedSavedPreferences empty;
    s->SetQualityLevel(1, false);
    empty.store.DeleteKey("KelvoGraphicsQuality");
    s->OnAfterLoad(kAfterLoadFromFile);
    EXPECT_EQ(1, s->GetCurrentIndex());
}

TEST(QualitySettingsTests, ApplyingALevelPassesItsChoicesOn)
{
    ObjectHolder objects;
    RecordingTargets targets;
    QualitySettings* s = objects.Make<QualitySettings>();
    QualitySetting& ultra = s->GetLevelsForEditing()[5];
    ultra.maximumLODLevel = 1;
    ultra.streamingMipmapsActive = true;
    ultra.streamingMipmapsMemoryBudget = 300.0f;
    s->SetStrippedMaximumLODLevel(3);
    targets.renderersPerFrame = 512;
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlayingForTests(true);
    s->ApplySettings(-1, true);
    const std::vector<std::string> expected = {
        "aniso 2", "limit 0", "lodBias 2.000000", "maxLOD 3", "streaming on", "budget 300"};
    EXPECT_EQ(expected, targets.calls);

    // Not playing, the level's own maximum; renderers per frame only when they change; no LOD
    // manager, no LOD calls.
    SetWorldPlayingForTests(false);
    targets.calls.clear();
    targets.renderersPerFrame = 7;
    s->ApplySettings(-1, false);
    EXPECT_TRUE(targets.Called("maxLOD 1"));
    EXPECT_TRUE(targets.Called("renderers 512"));
    targets.calls.clear();
    targets.lodManager = false;
    s->ApplySettings(-1, false);
    EXPECT_FALSE(targets.Called("lodBias 2.000000"));
    EXPECT_FALSE(targets.Called("renderers 512"));
    SetWorldPlayingForTests(wasPlaying);
}

TEST(QualitySettingsTests, TheScreenIsAskedAgainOnlyWithTheCheckAndAChange)
{
    struct Case
    {
        const char* what;
        int32_t from, to;
        bool check, vr;
        bool expectResolution, expectVR;
    };
    // Levels 0-3 have anti-aliasing 0, 4 and 5 have 2; vSync is 0 in 0-1 and 1 in 2-5.
    const Case cases[] = {
        {"anti-aliasing differs", 3, 4, true, false, true, false},
        {"vSync differs, with a VR device", 1, 2, true, true, true, true},
        {"nothing differs", 4, 5, true, true, false, false},
        {"without the check", 3, 4, false, true, false, false},
    };
    ObjectHolder objects;
    ScopedSavedPreferences prefs;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        QualitySettings* s = objects.Make<QualitySettings>();
        s->SetQualityLevel(c.from, false);
        RecordingTargets targets;
        targets.vrDevice = c.vr;
        s->SetQualityLevel(c.to, c.check);
        EXPECT_EQ(c.expectResolution, targets.Called("resolution"));
        EXPECT_EQ(c.expectVR, targets.Called("vr"));
    }
}

TEST(QualitySettingsTests, OlderDataIsConverted)
{
    ObjectHolder objects;
    {
        SCOPED_TRACE("version 4 takes the mobile default and renames six levels");
        QualitySettings* s = objects.Make<QualitySettings>();
        StoredOldQuality stored;
        stored.current = 4;
        stored.mobile = 1;
        stored.levels.resize_initialized(6);
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *s));
        EXPECT_EQ(1, s->GetCurrentIndex());
        ASSERT_EQ(6, s->GetLevelCount());
        EXPECT_STREQ("Very High", s->GetLevels()[4].name.c_str());
    }
    {
        SCOPED_TRACE("version 4 without the mobile default takes 2");
        QualitySettings* s = objects.Make<QualitySettings>();
        StoredOldQuality stored;
        stored.hasMobile = false;
        stored.levels.resize_initialized(3);
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *s));
        EXPECT_EQ(2, s->GetCurrentIndex());
        // Not renamed: the stored records keep their own (default) name.
        EXPECT_STREQ("Very Low", s->GetLevels()[0].name.c_str());
    }
    for (int32_t version : {3, 2})
    {
        SCOPED_TRACE(version);
        QualitySettings* s = objects.Make<QualitySettings>();
        s->GetLevelsForEditing().resize_initialized(2);
        StoredNamedLevels stored;
        stored.version = version;
        stored.levels[3].name = "Good";
        stored.levels[3].pixelLightCount = 9;
        stored.levels[5].syncToVBL = false;
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *s));
        ASSERT_EQ(6, s->GetLevelCount());
        EXPECT_STREQ("Good", s->GetLevels()[3].name.c_str());
        EXPECT_EQ(9, s->GetLevels()[3].pixelLightCount);
        EXPECT_EQ(70.0f, s->GetLevels()[4].shadowDistance); // the preset under the record
        EXPECT_EQ(1, s->GetLevels()[0].vSyncCount);
        EXPECT_EQ(0, s->GetLevels()[5].vSyncCount);
        EXPECT_EQ(version == 2 ? 0 : 1, s->GetLevels()[2].shadowProjection);
    }
    for (bool hasSync : {true, false})
    {
        SCOPED_TRACE(hasSync ? "a version-1 level with syncToVBL" : "a version-1 level without syncToVBL has no vSync");
        QualitySettings* s = objects.Make<QualitySettings>();
        s->GetLevelsForEditing().clear();
        StoredLevelList stored;
        stored.levels.resize_initialized(2);
        for (OldLevel& level : stored.levels)
            level.hasSync = hasSync;
        stored.levels[1].syncToVBL = false;
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *s));
        ASSERT_EQ(2, s->GetLevelCount());
        EXPECT_EQ(hasSync ? 1 : 0, s->GetLevels()[0].vSyncCount);
        EXPECT_EQ(0, s->GetLevels()[1].vSyncCount);
        // Elements added by the read start as the "Very Low" record.
        EXPECT_EQ(15.0f, s->GetLevels()[1].shadowDistance);
        EXPECT_EQ(7, s->GetLevels()[1].pixelLightCount);
    }
}
}
