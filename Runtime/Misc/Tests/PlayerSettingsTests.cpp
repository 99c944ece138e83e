#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/StartupSettingsManagers.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/Tests/PersistentManagerDouble.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace PlayerSettingsTestsDetail
{
using SettingsTests::ObjectHolder;
using SettingsTests::ReadFixture;

// Stored player settings of another layout: the version and the fields a test names.
struct StoredSplash
{
    int32_t version = 18;
    bool hasColor = true;
    ColorRGBAf color;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (hasColor)
            transfer.Transfer(color, "m_SplashScreenBackgroundColor");
        transfer.Transfer(stamp, "accelerometerFrequency");
    }
    int32_t stamp = 7;
};

struct OldNamedFields
{
    core::string iPhoneBundleVersion;
    bool enableHWStatistics = false;
    bool singlePassStereoRendering = true;
    bool legacyClampBlendShapeWeights = false;
    bool storeClamp = false;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(18);
        transfer.Transfer(singlePassStereoRendering, "singlePassStereoRendering");
        transfer.Align();
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        transfer.Align();
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
        if (storeClamp)
            transfer.Transfer(legacyClampBlendShapeWeights, "legacyClampBlendShapeWeights");
    }
};

// A logo element as data written before logos had a duration.
struct LogoWithoutDuration
{
    PPtr<Sprite> logo;
    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(logo, "logo");
    }
};

struct StoredLogos
{
    dynamic_array<LogoWithoutDuration> logos;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(18);
        transfer.Transfer(logos, "m_SplashScreenLogos");
    }
};

struct RecordingFunctor : GenerateIDFunctor
{
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        visits.push_back(oldInstanceID);
        return oldInstanceID + 1;
    }
    std::vector<int32_t> visits;
};

struct CursorRecorder : DefaultCursorTarget
{
    bool HasGraphicsDevice() const override { return device; }
    void SetDefaultCursor(Object* texture, const Vector2f& hotspot) override
    {
        ++calls;
        lastTexture = texture;
        lastHotspot = hotspot;
    }
    bool device = true;
    int calls = 0;
    Object* lastTexture = reinterpret_cast<Object*>(1);
    Vector2f lastHotspot;
};

// Keeps the log's stack-trace settings as they were.
class StackTraceSettingsGuard
{
public:
    StackTraceSettingsGuard()
    {
        for (int t = 0; t < kLogTypeCount; ++t)
            m_Saved[t] = GetStackTraceLogType(static_cast<LogType>(t));
    }
    ~StackTraceSettingsGuard()
    {
        for (int t = 0; t < kLogTypeCount; ++t)
            SetDefaultStackTraceLogTypeFor(static_cast<LogType>(t), m_Saved[t]);
    }

private:
    int32_t m_Saved[kLogTypeCount];
};

dynamic_array<uint8_t> Written(PlayerSettings& settings)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(settings, bytes, kNoTransferFlags));
    return bytes;
}

TEST(PlayerSettingsTests, TypeTreeEqualsTheIndependentLayout)
{
    ObjectHolder objects;
    PlayerSettings* settings = objects.Make<PlayerSettings>();
    TypeTree tree;
    GenerateTypeTree(*settings, tree, kNoTransferFlags);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("player_settings_tree.txt"), SettingsTests::TreeLines(tree));
    size_t fields = 0;
    for (TypeTreeIterator f = tree.Root().Children(); !f.IsNull(); f = f.Next())
        ++fields;
    // 109 own fields and the 17 of the inline splash block.
    EXPECT_EQ(126u, fields);
    EXPECT_STREQ("Google", tree.Root().FindByPath("vrSettings.cardboard").Type());
    EXPECT_STREQ("Google", tree.Root().FindByPath("vrSettings.daydream").Type());
    EXPECT_TRUE(tree.Root().FindByPath("mobileMTRenderingBaked").IsNull());
}

TEST(PlayerSettingsTests, BinaryFormsEqualTheIndependentLayoutAndReadBack)
{
    ObjectHolder objects;
    PlayerSettings* settings = objects.Make<PlayerSettings>();
    const dynamic_array<uint8_t> defaults = ReadFixture("player_settings_default.bin");
    const dynamic_array<uint8_t> written = Written(*settings);
    ASSERT_EQ(defaults.size(), written.size());
    EXPECT_EQ(0, std::memcmp(defaults.data(), written.data(), defaults.size()));

    // The values fixture holds 1 in the baked byte after m_MTRendering.
    PlayerSettings* loaded = objects.Make<PlayerSettings>();
    ASSERT_TRUE(ReadObjectFromBuffer(*loaded, ReadFixture("player_settings_values.bin"), kNoTransferFlags));
    EXPECT_STREQ("Kelvo Works", loaded->companyName.c_str());
    EXPECT_STREQ("Diamond", loaded->productName.c_str());
    EXPECT_EQ(GUID(0x11111111, 0x22222222, 0x33333333, 0x44444444), loaded->productGUID);
    EXPECT_EQ(3, loaded->defaultScreenOrientation);
    EXPECT_EQ(20, loaded->defaultCursor.GetInstanceID());
    EXPECT_EQ(Vector2f(2.5f, 4.0f), loaded->cursorHotspot);
    EXPECT_EQ(1, loaded->GetActiveColorSpace());
    EXPECT_FALSE(loaded->m_MTRendering);
    EXPECT_TRUE(loaded->mobileMTRenderingBaked);
    ASSERT_EQ(6u, loaded->m_StackTraceTypes.size());
    EXPECT_EQ(2, loaded->m_StackTraceTypes[5]);
    EXPECT_FALSE(loaded->allowedAutorotateToPortraitUpsideDown);
    EXPECT_EQ(250u, loaded->xboxOnePresentImmediateThreshold);
    EXPECT_STREQ("2.7.1", loaded->bundleVersion.c_str());
    ASSERT_EQ(2u, loaded->preloadedAssets.size());
    EXPECT_EQ(32, loaded->preloadedAssets[1].GetInstanceID());
    ASSERT_EQ(2u, loaded->m_ColorGamuts.size());
    EXPECT_EQ(3, loaded->m_ColorGamuts[0]);
    EXPECT_EQ(440, loaded->targetPixelDensity);
    EXPECT_STREQ("cloud-7", loaded->cloudProjectId.c_str());
    EXPECT_TRUE(loaded->legacyClampBlendShapeWeights);
    const PlayerSettingsSplashScreen& splash = loaded->GetSplashScreen();
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), splash.m_SplashScreenBackgroundColor);
    EXPECT_EQ(0.0f, splash.GetOverlayOpacity()); // stored -0.5
    ASSERT_EQ(2u, splash.m_SplashScreenLogos.size());
    EXPECT_EQ(42, splash.m_SplashScreenLogos[1].logo.GetInstanceID());
    EXPECT_EQ(3.5f, splash.m_SplashScreenLogos[1].duration);
    EXPECT_EQ(48, splash.m_VirtualRealitySplashScreen.GetInstanceID());
    EXPECT_FALSE(loaded->m_SupportedAspectRatios.aspect5by4);
    EXPECT_FALSE(loaded->m_SupportedAspectRatios.aspect16by9);
    EXPECT_TRUE(loaded->m_SupportedAspectRatios.Others);
    EXPECT_EQ(2, loaded->vrSettings.cardboard.depthFormat);
    EXPECT_TRUE(loaded->vrSettings.cardboard.enableTransitionView);
    EXPECT_EQ(2, loaded->vrSettings.daydream.maximumSupportedHeadTracking);
    EXPECT_FALSE(loaded->vrSettings.oculus.sharedDepthBuffer);
    EXPECT_TRUE(loaded->vrSettings.oculus.v2Signing);
    EXPECT_TRUE(loaded->vrSettings.enable360StereoCapture);

    // Written back: the same bytes except 0 in the baked byte; read again it is false.
    const dynamic_array<uint8_t> expected = ReadFixture("player_settings_values_written.bin");
    const dynamic_array<uint8_t> rewritten = Written(*loaded);
    ASSERT_EQ(expected.size(), rewritten.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), rewritten.data(), expected.size()));
    PlayerSettings* again = objects.Make<PlayerSettings>();
    ASSERT_TRUE(ReadObjectFromBuffer(*again, rewritten, kNoTransferFlags));
    EXPECT_FALSE(again->mobileMTRenderingBaked);
    EXPECT_TRUE(again->vrSettings.enable360StereoCapture);
}

TEST(PlayerSettingsTests, DefaultsOfANewObject)
{
    ObjectHolder objects;
    PlayerSettings* s = objects.Make<PlayerSettings>();
    EXPECT_EQ(4, s->defaultScreenOrientation);
    EXPECT_EQ(60, s->accelerometerFrequency);
    ASSERT_EQ(6u, s->m_StackTraceTypes.size());
    for (int32_t mode : s->m_StackTraceTypes)
        EXPECT_EQ(kStackTraceScriptOnly, mode);
    EXPECT_STREQ("1.0", s->bundleVersion.c_str());
    EXPECT_STREQ("public.app-category.games", s->macAppStoreCategory.c_str());
    ASSERT_EQ(1u, s->m_ColorGamuts.size());
    EXPECT_EQ(0, s->m_ColorGamuts[0]);
    EXPECT_EQ(ColorRGBAf(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f), s->GetSplashScreen().m_SplashScreenBackgroundColor);
    EXPECT_FALSE(s->legacyClampBlendShapeWeights);
    EXPECT_TRUE(s->m_MTRendering);
    EXPECT_EQ(2.1f, s->androidMaxAspectRatio);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, 1.0f), s->GetSplashScreen().GetLandscapeUvs());
    EXPECT_EQ(1, s->vrSettings.hololens.depthFormat);
    EXPECT_TRUE(s->vrSettings.oculus.dashSupport);

    // Reset keeps the project's identity and the stack-trace entries it has.
    s->companyName = "Kept";
    s->m_StackTraceTypes.resize(2);
    s->m_StackTraceTypes[0] = kStackTraceFull;
    s->bundleVersion = "9";
    s->ResetToDefaults();
    EXPECT_STREQ("Kept", s->companyName.c_str());
    ASSERT_EQ(6u, s->m_StackTraceTypes.size());
    EXPECT_EQ(kStackTraceFull, s->m_StackTraceTypes[0]);
    EXPECT_EQ(kStackTraceScriptOnly, s->m_StackTraceTypes[5]);
    EXPECT_STREQ("1.0", s->bundleVersion.c_str());
}

TEST(PlayerSettingsTests, LegacyClampIsSetOnlyForDataWithoutTheField)
{
    ObjectHolder objects;
    PlayerSettings::InitializeClass();
    PlayerSettings* s = objects.Make<PlayerSettings>();
    OldNamedFields without;
    ASSERT_TRUE(SafeReadObjectFromValue(without, *s));
    EXPECT_TRUE(s->legacyClampBlendShapeWeights);

    PlayerSettings* t = objects.Make<PlayerSettings>();
    OldNamedFields with;
    with.storeClamp = true;
    ASSERT_TRUE(SafeReadObjectFromValue(with, *t));
    EXPECT_FALSE(t->legacyClampBlendShapeWeights);
}

TEST(PlayerSettingsTests, FieldsStoredUnderFormerNamesLoad)
{
    // The first persistent manager registers the reader's type conversions (bool to int).
    PersistentManagerDouble manager;
    ObjectHolder objects;
    PlayerSettings::InitializeClass();
    PlayerSettings* s = objects.Make<PlayerSettings>();
    OldNamedFields data;
    data.iPhoneBundleVersion = "2.3";
    data.enableHWStatistics = false;
    data.singlePassStereoRendering = true;
    ASSERT_TRUE(SafeReadObjectFromValue(data, *s));
    EXPECT_STREQ("2.3", s->bundleVersion.c_str());
    EXPECT_FALSE(s->submitAnalytics);
    EXPECT_EQ(1, s->m_StereoRenderingPath);
}

TEST(PlayerSettingsTests, ConsistencyCheckRepairsWhatLoadingKeeps)
{
    const struct
    {
        int32_t density, densityAfter;
        int32_t colorSpace, colorSpaceAfter;
        uint32_t threshold, thresholdAfter;
        size_t traces;
    } cases[] = {
        {10, 30, 3, 1, 4294967295u, 100, 4},
        {5000, 1000, -2, 0, 100, 100, 8},
        {0, 30, 1, 1, 101, 100, 6},
        {30, 30, 0, 0, 0, 0, 0},
    };
    ObjectHolder objects;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.density);
        PlayerSettings* source = objects.Make<PlayerSettings>();
        source->targetPixelDensity = c.density;
        source->m_ActiveColorSpace = c.colorSpace;
        source->xboxOnePresentImmediateThreshold = c.threshold;
        source->m_StackTraceTypes.clear();
        for (size_t i = 0; i < c.traces; ++i)
            source->m_StackTraceTypes.push_back(kStackTraceFull);
        PlayerSettings* loaded = objects.Make<PlayerSettings>();
        ASSERT_TRUE(ReadObjectFromBuffer(*loaded, Written(*source), kNoTransferFlags));
        EXPECT_EQ(c.density, loaded->targetPixelDensity);
        EXPECT_EQ(c.colorSpace, loaded->m_ActiveColorSpace);
        EXPECT_EQ(c.threshold, loaded->xboxOnePresentImmediateThreshold);
        EXPECT_EQ(c.traces, loaded->m_StackTraceTypes.size());

        loaded->CheckConsistency();
        EXPECT_EQ(c.densityAfter, loaded->targetPixelDensity);
        EXPECT_EQ(c.colorSpaceAfter, loaded->m_ActiveColorSpace);
        EXPECT_EQ(c.thresholdAfter, loaded->xboxOnePresentImmediateThreshold);
        ASSERT_EQ(6u, loaded->m_StackTraceTypes.size());
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(i < c.traces ? kStackTraceFull : kStackTraceScriptOnly, loaded->m_StackTraceTypes[i]) << i;
    }
}

TEST(PlayerSettingsTests, AutorotationAnswersTheFourFlagsAndRefusesOtherOrientations)
{
    ObjectHolder objects;
    PlayerSettings* s = objects.Make<PlayerSettings>();
    s->allowedAutorotateToPortraitUpsideDown = false;
    s->allowedAutorotateToLandscapeLeft = false;
    LogCapture log;
    EXPECT_TRUE(s->GetAutorotationAllowed(0));
    EXPECT_FALSE(s->GetAutorotationAllowed(1));
    EXPECT_TRUE(s->GetAutorotationAllowed(2));
    EXPECT_FALSE(s->GetAutorotationAllowed(3));
    EXPECT_EQ(0, log.CountContaining("orientation out of range"));
    s->allowedAutorotateToPortrait = true;
    EXPECT_FALSE(s->GetAutorotationAllowed(4));
    EXPECT_FALSE(s->GetAutorotationAllowed(-1));
    EXPECT_EQ(2, log.CountContaining("orientation out of range"));
}

TEST(PlayerSettingsTests, RemappingVisitsCursorSplashHolographicThenPreloadedAssets)
{
    ObjectHolder objects;
    PlayerSettings* s = objects.Make<PlayerSettings>();
    s->defaultCursor.SetInstanceID(10);
    PlayerSettingsSplashScreen& splash = s->GetSplashScreen();
    splash.m_SplashScreenLogos.resize(2);
    splash.m_SplashScreenLogos[0].logo.SetInstanceID(20);
    splash.m_SplashScreenLogos[1].logo.SetInstanceID(22);
    splash.m_SplashScreenBackgroundLandscape.SetInstanceID(30);
    splash.m_SplashScreenBackgroundPortrait.SetInstanceID(32);
    splash.m_VirtualRealitySplashScreen.SetInstanceID(34);
    s->m_HolographicTrackingLossScreen.SetInstanceID(40);
    s->preloadedAssets.push_back(PPtr<Object>(50));
    s->preloadedAssets.push_back(PPtr<Object>(52));
    RecordingFunctor functor;
    RemapReferencesTransfer transfer(kNoTransferFlags, true);
    transfer.SetGenerateIDFunctor(&functor);
    s->TransferRemapReferences(transfer);
    EXPECT_EQ((std::vector<int32_t>{10, 20, 22, 30, 32, 34, 40, 50, 52}), functor.visits);
    EXPECT_EQ(11, s->defaultCursor.GetInstanceID());
    EXPECT_EQ(53, s->preloadedAssets[1].GetInstanceID());
}

TEST(PlayerSettingsTests, OldDefaultSplashColourIsReplacedOnlyInOldData)
{
    const ColorRGBAf oldDefault(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
    const ColorRGBAf current(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
    const ColorRGBAf almost(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 254.0f / 255.0f);
    const struct
    {
        int32_t version;
        bool hasColor;
        ColorRGBAf stored, loaded;
    } cases[] = {
        {12, true, oldDefault, current},
        {11, true, oldDefault, current},
        {13, true, oldDefault, oldDefault},
        {12, true, almost, almost},
        {12, false, ColorRGBAf(), current},
    };
    ObjectHolder objects;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.hasColor << " " << c.stored.a);
        PlayerSettings* s = objects.Make<PlayerSettings>();
        StoredSplash data;
        data.version = c.version;
        data.hasColor = c.hasColor;
        data.color = c.stored;
        ASSERT_TRUE(SafeReadObjectFromValue(data, *s));
        EXPECT_EQ(c.loaded, s->GetSplashScreen().m_SplashScreenBackgroundColor);
        EXPECT_EQ(7, s->accelerometerFrequency);
    }
}

TEST(PlayerSettingsTests, LogosStoredWithoutDurationLoadWithZero)
{
    ObjectHolder objects;
    PlayerSettings* s = objects.Make<PlayerSettings>();
    StoredLogos data;
    for (int32_t id : {60, 62, 64})
    {
        LogoWithoutDuration logo;
        logo.logo.SetInstanceID(id);
        data.logos.push_back(logo);
    }
    ASSERT_TRUE(SafeReadObjectFromValue(data, *s));
    const dynamic_array<SplashScreenLogo>& logos = s->GetSplashScreen().m_SplashScreenLogos;
    ASSERT_EQ(3u, logos.size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(60 + 2 * static_cast<int32_t>(i), logos[i].logo.GetInstanceID());
        EXPECT_EQ(0.0f, logos[i].duration);
    }
}

TEST(PlayerSettingsTests, TwoLogosTakeACountAndSixteenBytesEach)
{
    ObjectHolder objects;
    PlayerSettings* s = objects.Make<PlayerSettings>();
    const size_t without = Written(*s).size();
    s->GetSplashScreen().m_SplashScreenLogos.resize(2);
    EXPECT_EQ(without + 2 * 16, Written(*s).size());
}

TEST(PlayerSettingsTests, AfterLoadAppliesStackTracesAndTheCursorOnlyForFileLoads)
{
    StackTraceSettingsGuard keep;
    CursorRecorder cursor;
    DefaultCursorTarget* previous = SetDefaultCursorTarget(&cursor);
    ObjectHolder objects;
    PlayerSettings* s = objects.Make<PlayerSettings>();
    s->cursorHotspot = Vector2f(3.0f, 1.0f);
    // A short stored list: before the repair it was read past its end.
    s->m_StackTraceTypes.clear();
    for (int32_t mode : {kStackTraceNone, kStackTraceFull, kStackTraceNone, kStackTraceFull})
        s->m_StackTraceTypes.push_back(mode);

    const struct
    {
        int32_t mode;
        bool device;
        int cursorCalls;
    } cases[] = {{0, true, 0}, {4, true, 0}, {1, false, 0}, {1, true, 1}, {2, true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        cursor.device = c.device;
        cursor.calls = 0;
        SetDefaultStackTraceLogType(kStackTraceFull);
        s->OnAfterLoad(static_cast<AfterLoadMode>(c.mode));
        EXPECT_EQ(c.cursorCalls, cursor.calls);
        const int32_t expected[6] = {kStackTraceNone, kStackTraceFull, kStackTraceNone, kStackTraceFull, kStackTraceScriptOnly,
            kStackTraceScriptOnly};
        for (int t = 0; t < 6; ++t)
        {
            if (GetConfiguredStackTraceLogType(static_cast<LogType>(t)) == -1)
            {
                EXPECT_EQ(expected[t], GetStackTraceLogType(static_cast<LogType>(t))) << t;
            }
        }
    }
    EXPECT_EQ(nullptr, cursor.lastTexture); // no cursor texture set
    EXPECT_EQ(Vector2f(3.0f, 1.0f), cursor.lastHotspot);
    SetDefaultCursorTarget(previous);
}

TEST(PlayerSettingsTests, PostInitializeAppliesTheCursorOfLoadedSettingsOnly)
{
    CursorRecorder cursor;
    DefaultCursorTarget* previous = SetDefaultCursorTarget(&cursor);
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(0, cursor.calls); // no settings loaded
    ObjectHolder objects;
    PlayerSettings* s = objects.Make<PlayerSettings>();
    s->cursorHotspot = Vector2f(5.0f, 6.0f);
    StoreManagerInContext(kManagerPlayerSettings, s);
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(1, cursor.calls);
    EXPECT_EQ(Vector2f(5.0f, 6.0f), cursor.lastHotspot);
    StoreManagerInContext(kManagerPlayerSettings, nullptr);
    EXPECT_EQ(&cursor, SetDefaultCursorTarget(previous));
}

TEST(PlayerSettingsTests, SettingsSlotsAnswerTheLoadedManagers)
{
    ObjectHolder objects;
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
    PlayerSettings* s = objects.Make<PlayerSettings>();
    StoreManagerInContext(kManagerPlayerSettings, s);
    EXPECT_EQ(s, GetPlayerSettingsPtr());
    EXPECT_EQ(s, &GetPlayerSettings());
    StoreManagerInContext(kManagerPlayerSettings, nullptr);
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
    EXPECT_STREQ("Core", PlayerSettings::GetTypeStatic().module);
    EXPECT_TRUE(PlayerSettings::GetTypeStatic().IsDerivedFrom(GlobalGameManager::GetTypeStatic()));
}

TEST(PlayerSettingsTests, GraphicsAndQualitySettingsAreReachedThroughTheirSlots)
{
    ObjectHolder objects;
    GraphicsSettings* graphics = objects.Make<GraphicsSettings>();
    QualitySettings* quality = objects.Make<QualitySettings>();
    ASSERT_NE(nullptr, graphics);
    ASSERT_NE(nullptr, quality);
    StoreManagerInContext(kManagerGraphicsSettings, graphics);
    StoreManagerInContext(kManagerQualitySettings, quality);
    EXPECT_EQ(graphics, GetGraphicsSettingsPtr());
    EXPECT_EQ(quality, GetQualitySettingsPtr());
    EXPECT_EQ(graphics, &GetGraphicsSettings());
    EXPECT_EQ(quality, &GetQualitySettings());
    StoreManagerInContext(kManagerGraphicsSettings, nullptr);
    StoreManagerInContext(kManagerQualitySettings, nullptr);
}
}
