#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using KelvoTesting::JournalGfxDevice;

namespace GraphicsCapsChecksTestsDetail
{
std::string TextOf(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

// Format 55 (Alpha16) falls back to 54 (Alpha8), then 8 (RGBA8 UNorm), then nothing.
TEST(GraphicsCapsChecksTests, FallbackChainsReachASupportedFormat)
{
    GraphicsCaps caps;
    for (uint32_t& usage : caps.formatUsage)
        usage = 0;
    EXPECT_FALSE(caps.IsFormatSupported(55, kFormatUsageRender, kFormatSupportFallback));
    EXPECT_EQ(0u, caps.FindSupportedFallback(55, kFormatUsageRender));
    caps.formatUsage[8] = 1u << kFormatUsageRender;
    EXPECT_TRUE(caps.IsFormatSupported(55, kFormatUsageRender, kFormatSupportFallback));
    EXPECT_FALSE(caps.IsFormatSupported(55, kFormatUsageRender, kFormatSupportBitOnly));
    EXPECT_EQ(8u, caps.FindSupportedFallback(55, kFormatUsageRender));
    EXPECT_EQ(8u, caps.FindSupportedFallback(8, kFormatUsageRender));
    EXPECT_EQ(0u, caps.FindSupportedFallback(0, kFormatUsageRender));
    // 4 falls back to nothing: a chain ending in 0 tests format 0 once and gives 0.
    EXPECT_EQ(0u, caps.FindSupportedFallback(4, kFormatUsageRender));
}

// The formats a walk tests: the asked one, then each fallback of the format last tested.
std::vector<uint32_t> g_Tried;
uint32_t RecordingFallback(uint32_t format)
{
    const uint32_t next = GetFallbackFormat(format);
    g_Tried.push_back(next);
    return next;
}

TEST(GraphicsCapsChecksTests, TheCompatibleFormatWalkTriesEachFallbackOnce)
{
    GraphicsCaps caps;
    for (uint32_t& usage : caps.formatUsage)
        usage = 0;
    const struct
    {
        uint32_t format;
        std::vector<uint32_t> tried;
    } cases[] = {{96, {96, 4, 0}}, {55, {55, 54, 8, 0}}, {48, {48, 52, 0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        g_Tried.assign(1, c.format);
        EXPECT_EQ(0u, FindSupportedFallbackInChain(caps, c.format, kFormatUsageRender, RecordingFallback));
        // The walk stops at the fallback of 0 (itself) without testing 0 again.
        g_Tried.pop_back();
        EXPECT_EQ(c.tried, g_Tried);
    }
}

// A loop that does not pass its start again (10 -> 11 -> 12 -> 11) used to walk forever.
TEST(GraphicsCapsChecksTests, AFallbackLoopEndsWithNoFormat)
{
    GraphicsCaps caps;
    for (uint32_t& usage : caps.formatUsage)
        usage = 0;
    const FallbackFormatFunc loop = [](uint32_t format) -> uint32_t { return format == 12 ? 11 : format + 1; };
    EXPECT_EQ(0u, FindSupportedFallbackInChain(caps, 10, kFormatUsageRender, loop));
    const FallbackFormatFunc self = [](uint32_t format) -> uint32_t { return format == 5 ? 5 : 0; };
    EXPECT_EQ(0u, FindSupportedFallbackInChain(caps, 5, kFormatUsageRender, self));
    const FallbackFormatFunc outside = [](uint32_t) -> uint32_t { return 500; };
    EXPECT_EQ(0u, FindSupportedFallbackInChain(caps, 5, kFormatUsageRender, outside));
    caps.formatUsage[12] = 1u << kFormatUsageRender;
    EXPECT_EQ(12u, FindSupportedFallbackInChain(caps, 10, kFormatUsageRender, loop));
}

TEST(GraphicsCapsChecksTests, AFormatFromOutsideTheTableIsSupportedByNothing)
{
    GraphicsCaps caps;
    for (uint32_t format : {147u, 1000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(format);
        EXPECT_FALSE(caps.IsFormatSupported(format, 1, kFormatSupportFallback));
        EXPECT_EQ(0u, caps.FindSupportedFallback(format, 1));
    }
}

TEST(GraphicsCapsChecksTests, ADefaultRecordRendersOnlyItsTwoAllUsageFormats)
{
    GraphicsCaps caps;
    for (uint32_t format = 0; format < kGraphicsFormatCount; ++format)
    {
        SCOPED_TRACE(format);
        const bool allUsage = format == 142 || format == 143;
        EXPECT_EQ(allUsage, caps.IsFormatSupported(format, kFormatUsageRender));
        EXPECT_TRUE(caps.IsFormatSupported(format, 1) && caps.IsFormatSupported(format, 4)
            && caps.IsFormatSupported(format, 8));
    }
}

TEST(GraphicsCapsChecksTests, InitFormatSupportGrantsTextureBitsAndRenderingToBothMembersOfAPair)
{
    GraphicsCaps caps;
    uint32_t textureBits[66] = {};
    uint8_t renderFlags[29] = {};
    textureBits[4] = 1u << kFormatUsageSample; // RGBA32: graphics formats 8 and 4
    renderFlags[20] = 1; // graphics formats 59 and 57
    caps.InitFormatSupport(0x20, textureBits, renderFlags);
    EXPECT_EQ(0x133u, caps.formatUsage[8]);
    EXPECT_EQ(0x133u, caps.formatUsage[4]);
    EXPECT_EQ(0x13Au, caps.formatUsage[59]);
    EXPECT_EQ(0x13Au, caps.formatUsage[57]);
    EXPECT_EQ(0x132u, caps.formatUsage[142]);
}

TEST(GraphicsCapsChecksTests, GpuRequirementMessages)
{
    struct Case
    {
        const char* name;
        GraphicsDeviceType renderer;
        int32_t level, major, minor;
        bool linearSupported;
        ColorSpace space;
        const char* message;
    };
    const Case cases[] = {
        {"ES 3 level, driver 2.0", kGfxRendererOpenGLES3x, 2, 2, 0, true, kColorSpaceGamma,
            "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {"ES 3 level, driver 0.0", kGfxRendererOpenGLES3x, 2, 0, 0, true, kColorSpaceGamma,
            "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {"ES 3 level, driver 3.0", kGfxRendererOpenGLES3x, 2, 3, 0, true, kColorSpaceGamma, ""},
        {"ES 2 level, driver 1.1", kGfxRendererOpenGLES20, 1, 1, 1, true, kColorSpaceGamma,
            "OpenGL ES 2.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {"ES 3.1 level, driver 3.0", kGfxRendererOpenGLES3x, 3, 3, 0, true, kColorSpaceGamma,
            "OpenGL ES 3.1 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {"ES 3.1 level, driver 3.1", kGfxRendererOpenGLES3x, 3, 3, 1, true, kColorSpaceGamma, ""},
        {"desktop 3.1", kGfxRendererOpenGLCore, 5, 3, 1, true, kColorSpaceGamma,
            "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1"},
        {"desktop 3.2", kGfxRendererOpenGLCore, 5, 3, 2, true, kColorSpaceGamma, ""},
        {"linear wins", kGfxRendererOpenGLES3x, 2, 2, 0, false, kColorSpaceLinear,
            "Your GPU (TestGPU) or driver doesn't support linear rendering"},
        {"no device", kGfxRendererNull, 2, 2, 0, false, kColorSpaceLinear, ""},
        {"metal", kGfxRendererMetal, 0, 0, 0, true, kColorSpaceLinear, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        JournalGfxDevice device(c.renderer);
        GfxDevice* previous = SetGfxDevice(&device);
        GraphicsCaps caps;
        caps.rendererName = "TestGPU";
        caps.glCaps.glLevel = c.level;
        caps.glCaps.glMajorVersion = c.major;
        caps.glCaps.glMinorVersion = c.minor;
        caps.linearRenderingSupported = c.linearSupported;
        EXPECT_EQ(c.message, TextOf(CheckGpuRequirements(caps, c.space)));
        SetGfxDevice(previous);
    }
}

int g_CapsReadyCalls = 0;

void CountCapsReady()
{
    ++g_CapsReadyCalls;
}

TEST(GraphicsCapsChecksTests, FinalizeDerivesTheDeferredFlagsAndAnnouncesOnce)
{
    struct Case
    {
        const char* name;
        int memoryMB;
        int32_t renderTargets;
        GraphicsDeviceType renderer;
        bool metalFamily;
        bool path2, deferred;
    };
    const Case cases[] = {
        {"449 MB", 449, 4, kGfxRendererOpenGLES3x, false, false, false},
        {"450 MB and 4 targets", 450, 4, kGfxRendererOpenGLES3x, false, true, true},
        {"3 targets", 450, 3, kGfxRendererOpenGLES3x, false, true, false},
        {"metal without the family flag", 450, 4, kGfxRendererMetal, false, true, false},
        {"metal with the family flag", 450, 4, kGfxRendererMetal, true, true, true},
    };
    GetGlobalCallbacks().graphicsCapsReady.Register(CountCapsReady);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        JournalGfxDevice device(c.renderer);
        GfxDevice* previous = SetGfxDevice(&device);
        SetPhysicalMemoryMBOverride(c.memoryMB);
        GraphicsCaps caps;
        caps.shaderCaps |= kShaderCapsDeferredPrecondition;
        caps.formatUsage[kDeferredProbeGraphicsFormat] = 1u << kFormatUsageRender;
        caps.maxRenderTargets = c.renderTargets;
        caps.metalFamilyFlag = c.metalFamily;
        g_CapsReadyCalls = 0;
        FinalizeGraphicsCaps(caps);
        EXPECT_EQ(c.path2, caps.renderingPath2Usable);
        EXPECT_EQ(c.deferred, caps.deferredShadingUsable);
        EXPECT_EQ(1, g_CapsReadyCalls);
        caps.shaderCaps = 1;
        FinalizeGraphicsCaps(caps);
        EXPECT_FALSE(caps.renderingPath2Usable);
        SetGfxDevice(previous);
    }
    SetPhysicalMemoryMBOverride(0);
    GetGlobalCallbacks().graphicsCapsReady.Unregister(CountCapsReady);
}
}
