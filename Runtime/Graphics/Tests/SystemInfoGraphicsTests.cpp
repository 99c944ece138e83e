#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/SystemInfoGraphics.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace SystemInfoGraphicsTestsDetail
{
using namespace SystemInfoGraphics;

// Keeps the format words and the fields the tests change, and puts them back.
class CapsGuard
{
public:
    CapsGuard() : caps(*GetGraphicsCaps()), m_Saved(caps.shaderCaps)
    {
        std::memcpy(m_Usage, caps.formatUsage, sizeof(m_Usage));
    }
    ~CapsGuard()
    {
        std::memcpy(caps.formatUsage, m_Usage, sizeof(m_Usage));
        caps.shaderCaps = m_Saved;
    }
    GraphicsCaps& caps;

private:
    uint32_t m_Saved;
    uint32_t m_Usage[kGraphicsFormatCount];
};

constexpr uint32_t Bit(uint32_t usage)
{
    return 1u << usage;
}

// The first format with a texture format and a render-texture format, and one with neither.
uint32_t FindFormat(bool withTextureAndRender)
{
    for (uint32_t format = 1; format < kGraphicsFormatCount; ++format)
    {
        const bool texture = GetTextureFormat(format) != 0;
        const bool render = GetRenderTextureFormat(format) != kRenderTextureFormatNone;
        if (withTextureAndRender ? (texture && render) : (!texture && !render))
            return format;
    }
    return 0;
}

TEST(SystemInfoGraphicsTests, FormatZeroIsSupportedForNothing)
{
    CapsGuard guard;
    guard.caps.formatUsage[0] = 0xFFFFFFFFu;
    for (uint32_t usage = 0; usage < 32; ++usage)
    {
        SCOPED_TRACE(usage);
        EXPECT_FALSE(IsFormatSupported(0, usage));
    }
}

TEST(SystemInfoGraphicsTests, FormatSupportNeedsTheUsagesPrerequisites)
{
    CapsGuard guard;
    const uint32_t full = FindFormat(true);
    const uint32_t bare = FindFormat(false);
    ASSERT_NE(0u, full);
    ASSERT_NE(0u, bare);
    struct Case
    {
        const char* what;
        uint32_t format, bits, usage;
        bool expected;
    };
    const Case cases[] = {
        {"usage 1 with sampling", full, Bit(0) | Bit(1), 1, true},
        {"usage 1 without sampling", full, Bit(1), 1, false},
        {"usage 0 without a texture format", bare, Bit(0), 0, false},
        {"usage 4 with rendering", full, Bit(3) | Bit(4), 4, true},
        {"usage 4 without rendering", full, Bit(4), 4, false},
        {"usage 9 without a render-texture format", bare, Bit(3) | Bit(9), 9, false},
        {"usage 12 with rendering", full, Bit(3) | Bit(12), 12, true},
        {"usage 13 alone", bare, Bit(13), 13, true},
        {"usage 5 alone", bare, Bit(5), 5, true},
        {"usage 6 without its bit", full, Bit(0) | Bit(3), 6, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        guard.caps.formatUsage[c.format] = c.bits;
        EXPECT_EQ(c.expected, IsFormatSupported(c.format, c.usage));
    }
}

TEST(SystemInfoGraphicsTests, NativeTextureSupportFollowsAlternativesUnlessFlagged)
{
    CapsGuard guard;
    // A texture format whose graphics format falls back, with and without the two flags.
    int32_t plain = -1, flagged = -1;
    for (int32_t format = 1; format < 66; ++format)
    {
        const uint32_t linear = GetTextureGraphicsFormats(static_cast<uint32_t>(format)).linear;
        const uint32_t next = GetFallbackFormat(linear);
        if (linear == 0 || next == 0 || next == linear)
            continue;
        const bool hasFlag = (GetFormatDesc(linear).formatFlags & kNoAlternativeFormatFlags) != 0;
        if (hasFlag && flagged == -1)
            flagged = format;
        else if (!hasFlag && plain == -1)
            plain = format;
    }
    ASSERT_NE(-1, plain);
    ASSERT_NE(-1, flagged);
    for (int32_t format : {plain, flagged})
    {
        SCOPED_TRACE(format);
        const uint32_t linear = GetTextureGraphicsFormats(static_cast<uint32_t>(format)).linear;
        const uint32_t next = GetFallbackFormat(linear);
        guard.caps.formatUsage[linear] = Bit(0);
        EXPECT_TRUE(SupportsTextureFormatNative(format));
        guard.caps.formatUsage[linear] = 0;
        guard.caps.formatUsage[next] = Bit(0);
        EXPECT_EQ(format == plain, SupportsTextureFormatNative(format));
        guard.caps.formatUsage[next] = 0;
        EXPECT_FALSE(SupportsTextureFormatNative(format));
    }
}

TEST(SystemInfoGraphicsTests, NativeRenderTextureSupportNeverLooksAtAlternatives)
{
    CapsGuard guard;
    for (uint32_t rt = 0; rt < kRenderTextureFormatCount; ++rt)
    {
        const uint32_t linear = GetRenderTextureGraphicsFormats(rt).linear;
        const uint32_t next = GetFallbackFormat(linear);
        if (linear == 0 || next == 0 || next == linear)
            continue;
        SCOPED_TRACE(rt);
        guard.caps.formatUsage[linear] = Bit(kFormatUsageRender);
        EXPECT_TRUE(HasRenderTextureNative(static_cast<int32_t>(rt)));
        guard.caps.formatUsage[linear] = 0;
        guard.caps.formatUsage[next] = Bit(kFormatUsageRender);
        EXPECT_FALSE(HasRenderTextureNative(static_cast<int32_t>(rt)));
        return;
    }
    FAIL() << "no render-texture format falls back";
}

TEST(SystemInfoGraphicsTests, RecordQueriesAnswerTheCapabilityRecord)
{
    CapsGuard guard;
    GraphicsCaps& caps = guard.caps;
    const bool uv = caps.uvStartsAtBottom, reversed = caps.usesReversedZBuffer, volume = caps.supports3DRenderTextures;
    const int32_t targets = caps.maxRenderTargets;
    const uint32_t copy = caps.copyTextureSupport;
    caps.uvStartsAtBottom = true;
    caps.usesReversedZBuffer = true;
    caps.supports3DRenderTextures = true;
    caps.maxRenderTargets = 8;
    caps.copyTextureSupport = 0x1F;
    caps.shaderCaps = 0x4000;
    EXPECT_FALSE(GetGraphicsUVStartsAtTop());
    EXPECT_TRUE(UsesReversedZBuffer());
    EXPECT_TRUE(Supports3DRenderTextures());
    EXPECT_EQ(8, SupportedRenderTargetCount());
    EXPECT_EQ(0x1Fu, GetCopyTextureSupport());
    EXPECT_TRUE(SupportsComputeShaders());
    caps.shaderCaps = ~0x4000u;
    EXPECT_FALSE(SupportsComputeShaders());
    caps.uvStartsAtBottom = uv;
    caps.usesReversedZBuffer = reversed;
    caps.supports3DRenderTextures = volume;
    caps.maxRenderTargets = targets;
    caps.copyTextureSupport = copy;

    KelvoTesting::JournalGfxDevice device;
    EXPECT_EQ(device.GetRenderer(), GetGraphicsDeviceType());

    struct Level
    {
        uint32_t bits;
        int32_t level;
    };
    constexpr uint32_t k35 = 0x8 | 0x400 | 0x800, k40 = k35 | 0x1000, k45 = k40 | 0x4000 | 0x8000, k50 = k45 | 0x30000;
    const Level levels[] = {{0x1, 20}, {k35, 35}, {k40, 40}, {k45, 45}, {k50, 50}, {0x4000 | 0x8000, 20}};
    for (const Level& l : levels)
    {
        SCOPED_TRACE(l.bits);
        EXPECT_EQ(l.level, GetShaderLevelFromCaps(l.bits));
    }
}
}
