#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace TextureSettingsTestsDetail
{
// Keeps the capability fields and anisotropy limits the tests change, and puts them back.
class CapsGuard
{
public:
    CapsGuard() : caps(*GetGraphicsCaps())
    {
        std::memcpy(m_Usage, caps.formatUsage, sizeof(m_Usage));
        m_Npot = caps.npotSupport;
        m_MirrorOnce = caps.supportsTextureWrapMirrorOnce;
        GetAnisoLimits(m_MinAniso, m_MaxAniso);
    }
    ~CapsGuard()
    {
        std::memcpy(caps.formatUsage, m_Usage, sizeof(m_Usage));
        caps.npotSupport = m_Npot;
        caps.supportsTextureWrapMirrorOnce = m_MirrorOnce;
        SetAnisoLimits(m_MinAniso, m_MaxAniso);
    }
    GraphicsCaps& caps;

private:
    uint32_t m_Usage[kGraphicsFormatCount];
    uint32_t m_Npot;
    bool m_MirrorOnce;
    int32_t m_MinAniso, m_MaxAniso;
};

GfxTextureSamplingParams Applied(const GLTextureSettings& settings, int32_t dimension, bool mips, bool npot = false)
{
    KelvoTesting::JournalGfxDevice device;
    settings.Apply(device, 77, dimension, mips, 1, 3, npot);
    EXPECT_EQ(1, device.Count("SetTextureSamplingParams 77"));
    return device.LastSamplingParams();
}

TEST(TextureSettingsTests, ConsistencyCheckClampsFilterAndWraps)
{
    GLTextureSettings s;
    EXPECT_EQ(kTexFilterBilinear, s.m_FilterMode);
    EXPECT_EQ(1, s.m_Aniso);
    s.m_FilterMode = 5;
    s.m_WrapU = -1;
    s.m_WrapW = 9;
    s.m_Aniso = 40;
    s.m_MipBias = -3.5f;
    s.CheckConsistency();
    EXPECT_EQ(2, s.m_FilterMode);
    EXPECT_EQ(0, s.m_WrapU);
    EXPECT_EQ(3, s.m_WrapW);
    EXPECT_EQ(40, s.m_Aniso);
    EXPECT_EQ(-3.5f, s.m_MipBias);
}

TEST(TextureSettingsTests, ApplyHandsTheDeviceTheRecord)
{
    CapsGuard guard;
    guard.caps.npotSupport = kNPOTFull;
    guard.caps.supportsTextureWrapMirrorOnce = true;
    SetAnisoLimits(1, 16);
    GLTextureSettings s;
    s.m_FilterMode = kTexFilterTrilinear;
    s.m_Aniso = 4;
    s.m_MipBias = 0.25f;
    s.m_WrapU = kTexWrapClamp;
    s.m_WrapV = kTexWrapMirror;
    s.m_WrapW = 7;
    const GfxTextureSamplingParams p = Applied(s, kTextureDimensionCube, true);
    EXPECT_EQ(kTextureDimensionCube, p.dimension);
    EXPECT_EQ(kTexFilterTrilinear, p.words[kSamplingWordFilter]);
    EXPECT_EQ(kTexWrapClamp, p.words[kSamplingWordWrapU]);
    EXPECT_EQ(kTexWrapMirror, p.words[kSamplingWordWrapV]);
    EXPECT_EQ(kTexWrapMirrorOnce, p.words[kSamplingWordWrapW]); // clamped working copy
    EXPECT_EQ(7, s.m_WrapW); // the record is not changed
    EXPECT_EQ(4, p.words[kSamplingWordAniso]);
    float bias;
    std::memcpy(&bias, &p.words[kSamplingWordMipBias], sizeof(float));
    EXPECT_EQ(0.25f, bias);
    EXPECT_EQ(1, p.words[kSamplingWordHasMipMaps]);
    EXPECT_EQ(1, p.words[kSamplingWordColorSpace]);
    EXPECT_EQ(3, p.words[kSamplingWordUsage]);

    // Trilinear without mipmaps samples bilinear.
    EXPECT_EQ(kTexFilterBilinear, Applied(s, kTextureDimension2D, false).words[kSamplingWordFilter]);
}

TEST(TextureSettingsTests, AnisotropyFollowsTheLimitsAndTheFilter)
{
    CapsGuard guard;
    struct Case
    {
        const char* what;
        int32_t aniso, filter, minimum, maximum, expected;
    };
    const Case cases[] = {
        {"within (1, 16)", 9, kTexFilterBilinear, 1, 16, 9},
        {"limited to (1, 1)", 9, kTexFilterBilinear, 1, 1, 1},
        {"point filtering", 9, kTexFilterNearest, 1, 16, 1},
        {"zero", 0, kTexFilterTrilinear, 4, 16, 1},
        {"below the minimum", 2, kTexFilterBilinear, 4, 16, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetAnisoLimits(c.minimum, c.maximum);
        GLTextureSettings s;
        s.m_Aniso = c.aniso;
        s.m_FilterMode = c.filter;
        EXPECT_EQ(c.expected, Applied(s, kTextureDimension2D, true).words[kSamplingWordAniso]);
    }
}

TEST(TextureSettingsTests, RestrictedNonPowerOfTwoSupportClampsOnly2DTextures)
{
    CapsGuard guard;
    GLTextureSettings s; // repeat on every axis
    guard.caps.npotSupport = kNPOTRestricted;
    const GfxTextureSamplingParams flat = Applied(s, kTextureDimension2D, false, true);
    for (int word : {kSamplingWordWrapU, kSamplingWordWrapV, kSamplingWordWrapW})
        EXPECT_EQ(kTexWrapClamp, flat.words[word]);
    const GfxTextureSamplingParams cube = Applied(s, kTextureDimensionCube, false, true);
    EXPECT_EQ(kTexWrapRepeat, cube.words[kSamplingWordWrapU]);
    EXPECT_EQ(kTexWrapRepeat, Applied(s, kTextureDimension2D, false, false).words[kSamplingWordWrapV]);
    guard.caps.npotSupport = kNPOTFull;
    EXPECT_EQ(kTexWrapRepeat, Applied(s, kTextureDimension2D, false, true).words[kSamplingWordWrapU]);
}

TEST(TextureSettingsTests, MirrorOnceFallsBackToMirrorWithAWarningAtEveryApply)
{
    CapsGuard guard;
    guard.caps.supportsTextureWrapMirrorOnce = false;
    GLTextureSettings s;
    s.m_WrapV = kTexWrapMirrorOnce;
    LogCapture log;
    EXPECT_EQ(kTexWrapMirror, Applied(s, kTextureDimension2D, false).words[kSamplingWordWrapV]);
    EXPECT_EQ(kTexWrapMirror, Applied(s, kTextureDimension2D, false).words[kSamplingWordWrapV]);
    const std::vector<std::string> expected(2, kMirrorOnceFallbackWarning);
    EXPECT_EQ(expected, log.Messages());
    EXPECT_EQ(std::string("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode "
                          "instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n"),
        kMirrorOnceFallbackWarning);

    // A device with mirror-once keeps it and says nothing.
    guard.caps.supportsTextureWrapMirrorOnce = true;
    EXPECT_EQ(kTexWrapMirrorOnce, Applied(s, kTextureDimension2D, false).words[kSamplingWordWrapV]);
    EXPECT_EQ(2u, log.Messages().size());
}

TEST(TextureSettingsTests, LimitsOutsideOneToSixteenAreReportedAndKept)
{
    CapsGuard guard;
    LogCapture log;
    SetAnisoLimits(0, 17);
    int32_t minimum = -1, maximum = -1;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(17, maximum);
    EXPECT_EQ((std::vector<std::string>{"gUserMinAniso < 1", "gUserMaxAniso > 16"}), log.Messages());
    SetAnisoLimits(1, 16);
    EXPECT_EQ(2u, log.Messages().size());
}

// A texture format whose linear graphics format falls back to another format.
int32_t FindTextureFormatWithFallback()
{
    for (int32_t format = 1; format < 66; ++format)
    {
        const uint32_t linear = GetTextureGraphicsFormats(static_cast<uint32_t>(format)).linear;
        const uint32_t next = GetFallbackFormat(linear);
        if (linear != 0 && next != 0 && next != linear)
            return format;
    }
    return -1;
}

TEST(TextureSettingsTests, FilteringIsRestrictedByTheFirstSupportedFormatOfTheChain)
{
    CapsGuard guard;
    const int32_t textureFormat = FindTextureFormatWithFallback();
    ASSERT_NE(-1, textureFormat);
    const uint32_t own = GetTextureGraphicsFormats(static_cast<uint32_t>(textureFormat)).linear;
    const uint32_t next = GetFallbackFormat(own);
    constexpr uint32_t kSample = 1, kFilter = 2;
    struct Case
    {
        const char* what;
        uint32_t ownBits, nextBits;
        int32_t expectedFilter;
    };
    const Case cases[] = {
        {"own format filters", kSample | kFilter, 0, kTexFilterTrilinear},
        {"own format cannot filter", kSample, kSample | kFilter, kTexFilterNearest},
        {"fallback cannot filter", kFilter, kSample, kTexFilterNearest},
        {"fallback filters", 0, kSample | kFilter, kTexFilterTrilinear},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        guard.caps.formatUsage[own] = c.ownBits;
        guard.caps.formatUsage[next] = c.nextBits;
        GLTextureSettings s;
        s.m_FilterMode = kTexFilterTrilinear;
        s.RestrictFilterForTextureFormat(textureFormat);
        EXPECT_EQ(c.expectedFilter, s.m_FilterMode);
    }

    // Render-texture formats look for the render bit.
    const uint32_t renderFormat = GetRenderTextureGraphicsFormats(0).linear;
    guard.caps.formatUsage[renderFormat] = 1u << kFormatUsageRender;
    GLTextureSettings s;
    s.RestrictFilterForRenderTextureFormat(0);
    EXPECT_EQ(kTexFilterNearest, s.m_FilterMode);
    guard.caps.formatUsage[renderFormat] |= kFilter;
    GLTextureSettings t;
    t.RestrictFilterForRenderTextureFormat(0);
    EXPECT_EQ(kTexFilterBilinear, t.m_FilterMode);
}

TEST(TextureSettingsTests, TheSRGBGraphicsFormatOfAFormatWithoutOneIsTheLinearOne)
{
    int checked = 0;
    for (uint32_t format = 1; format < 66; ++format)
    {
        const GraphicsFormatPair pair = GetTextureGraphicsFormats(format);
        if (pair.linear == 0)
            continue;
        SCOPED_TRACE(format);
        EXPECT_EQ(pair.srgb != 0 ? pair.srgb : pair.linear, GetGraphicsFormat(format, true));
        EXPECT_EQ(pair.linear, GetGraphicsFormat(format, false));
        checked += pair.srgb == 0;
    }
    EXPECT_GT(checked, 0);
}
}
