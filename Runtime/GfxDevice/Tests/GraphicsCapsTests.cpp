#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace GraphicsCapsTestsDetail
{
// The bytes of every field after the five texts: what releasing the texts must not touch.
std::vector<unsigned char> BytesAfterTexts(const GraphicsCaps& caps)
{
    const unsigned char* first = reinterpret_cast<const unsigned char*>(&caps.deviceNumbers);
    const unsigned char* end = reinterpret_cast<const unsigned char*>(&caps) + sizeof(GraphicsCaps);
    return std::vector<unsigned char>(first, end);
}

// Every numeric field compared in one table.
double AsNumber(double value)
{
    return value;
}

std::string TextOf(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

core::string GraphicsCaps::*const kTexts[] = {&GraphicsCaps::rendererName, &GraphicsCaps::vendorName,
    &GraphicsCaps::versionText, &GraphicsCaps::apiVersionText, &GraphicsCaps::driverText};

TEST(GraphicsCapsTests, HolderSettings)
{
    RuntimeStaticBase& holder = GetGraphicsCapsHolder();
    EXPECT_EQ(kMemGfxDevice, holder.GetMemoryLabel());
    EXPECT_EQ(16u, holder.GetAlignment());
    EXPECT_STREQ("Rendering", holder.GetAreaName());
    EXPECT_STREQ("GraphicsCaps", holder.GetObjectName());
    EXPECT_EQ(0, holder.GetRecord().order);
}

TEST(GraphicsCapsTests, RecordLivesFromTheStartUpRunToTheCleanUpRun)
{
    // The test main ran the start-up list: the record exists and is aligned.
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(caps) % 16);
    EXPECT_EQ(caps, GetGraphicsCaps());

    // The holder's own clean-up and initialise steps, as the two runs call them.
    InitializeAndCleanupRecord& record = GetGraphicsCapsHolder().GetRecord();
    caps->maxTextureSize = 4096;
    record.cleanup(record.userData);
    EXPECT_EQ(nullptr, GetGraphicsCaps());
    ReleaseGraphicsCapsStrings(); // without a record: nothing

    record.initialize(record.userData);
    ASSERT_NE(nullptr, GetGraphicsCaps());
    EXPECT_EQ(256, GetGraphicsCaps()->maxTextureSize);
}

TEST(GraphicsCapsTests, ExitStepUnlinksTheRecordAndFreesNothing)
{
    InitializeAndCleanupRecord* engineList = ExchangeInitializeAndCleanupList(nullptr);
    std::optional<RuntimeStatic<GraphicsCaps>> holder(std::in_place, kMemGfxDevice, "Rendering", "GraphicsCaps", 16);
    GraphicsCaps* caps = holder->Create();
    ASSERT_NE(nullptr, caps);
    caps->rendererName.assign("A renderer name longer than the inline buffer");

    holder.reset();
    EXPECT_EQ(nullptr, ExchangeInitializeAndCleanupList(engineList));
    // Still alive: the exit step left the record to the clean-up run.
    EXPECT_EQ("A renderer name longer than the inline buffer", TextOf(caps->rendererName));
    caps->~GraphicsCaps();
    FreeLabelled(caps, kMemGfxDevice);
}

TEST(GraphicsCapsTests, DefaultValues)
{
    const GraphicsCaps caps;
    const struct
    {
        const char* name;
        double actual;
        double expected;
    } numbers[] = {
        {"shaderCaps", AsNumber(caps.shaderCaps), 1},
        {"activeTier", AsNumber(caps.activeTier), 2},
        {"videoMemoryMB", AsNumber(caps.videoMemoryMB), 16.0},
        {"maxAnisotropy", AsNumber(caps.maxAnisotropy), 1},
        {"maxTextureUnits", AsNumber(caps.maxTextureUnits), 8},
        {"maxConstantBufferSize", AsNumber(caps.maxConstantBufferSize), 0},
        {"maxTextureSize", AsNumber(caps.maxTextureSize), 256},
        {"maxCubeMapSize", AsNumber(caps.maxCubeMapSize), 64},
        {"maxRenderTextureSize", AsNumber(caps.maxRenderTextureSize), 128},
        {"maxTextureArrayLayers", AsNumber(caps.maxTextureArrayLayers), 1},
        {"maxRenderTargets", AsNumber(caps.maxRenderTargets), 1},
        {"maxRandomWriteTargets", AsNumber(caps.maxRandomWriteTargets), 0},
        {"attenuationTextureFormat", AsNumber(caps.attenuationTextureFormat), -1},
        {"npotSupport", AsNumber(caps.npotSupport), 0},
        {"secondSupportLevel", AsNumber(caps.secondSupportLevel), 0},
        {"analyticsFlag", AsNumber(caps.analyticsFlag), 0},
        {"copyTextureSupport", AsNumber(caps.copyTextureSupport), 0},
        {"farPlaneScale", AsNumber(caps.farPlaneScale), 1.0},
        {"deviceNumbers[0]", AsNumber(caps.deviceNumbers[0]), 0},
        {"deviceNumbers[1]", AsNumber(caps.deviceNumbers[1]), 0},
        {"glLevel", AsNumber(caps.glCaps.glLevel), 0},
        {"glMajorVersion", AsNumber(caps.glCaps.glMajorVersion), 0},
        {"glMinorVersion", AsNumber(caps.glCaps.glMinorVersion), 0},
        {"supportedProgramTypeCount", AsNumber(caps.supportedProgramTypeCount), 0},
        {"maxInstancesPerDraw", AsNumber(caps.maxInstancesPerDraw), 0},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(n.expected, n.actual) << n.name;

    const uint32_t formats[] = {4, 8, 48, 92, 90, 141};
    for (uint32_t i = 0; i < kDefaultFormatCount; ++i)
        EXPECT_EQ(formats[i], caps.defaultFormats[i]) << i;
    for (int32_t type : caps.supportedProgramTypes)
        EXPECT_EQ(0, type);

    for (core::string GraphicsCaps::*text : kTexts)
    {
        EXPECT_TRUE((caps.*text).empty());
        EXPECT_TRUE((caps.*text).is_inline());
        EXPECT_EQ(kMemString, (caps.*text).get_memory_label());
    }
}

TEST(GraphicsCapsTests, DefaultFlags)
{
    const struct
    {
        const char* name;
        bool GraphicsCaps::*flag;
        bool expected;
    } flags[] = {
        {"uvStartsAtBottom", &GraphicsCaps::uvStartsAtBottom, false},
        {"usesReversedZBuffer", &GraphicsCaps::usesReversedZBuffer, false},
        // The first run: only 2, 13, 17, 19 and 20.
        {"hasAnisoFilter", &GraphicsCaps::hasAnisoFilter, false},
        {"firstRunFlag2", &GraphicsCaps::firstRunFlag2, true},
        {"firstRunFlag3", &GraphicsCaps::firstRunFlag3, false},
        {"firstRunFlag4", &GraphicsCaps::firstRunFlag4, false},
        {"firstRunFlag5", &GraphicsCaps::firstRunFlag5, false},
        {"firstRunFlag6", &GraphicsCaps::firstRunFlag6, false},
        {"firstRunFlag7", &GraphicsCaps::firstRunFlag7, false},
        {"firstRunFlag8", &GraphicsCaps::firstRunFlag8, false},
        {"firstRunFlag9", &GraphicsCaps::firstRunFlag9, false},
        {"firstRunFlag10", &GraphicsCaps::firstRunFlag10, false},
        {"firstRunFlag11", &GraphicsCaps::firstRunFlag11, false},
        {"firstRunFlag12", &GraphicsCaps::firstRunFlag12, false},
        {"firstRunFlag13", &GraphicsCaps::firstRunFlag13, true},
        {"firstRunFlag14", &GraphicsCaps::firstRunFlag14, false},
        {"firstRunFlag15", &GraphicsCaps::firstRunFlag15, false},
        {"firstRunFlag16", &GraphicsCaps::firstRunFlag16, false},
        {"has32BitIndexBuffers", &GraphicsCaps::has32BitIndexBuffers, true},
        {"firstRunFlag18", &GraphicsCaps::firstRunFlag18, false},
        {"hasMipMappedRenderTextures", &GraphicsCaps::hasMipMappedRenderTextures, true},
        {"firstRunFlag20", &GraphicsCaps::firstRunFlag20, true},
        {"supportsTextureWrapMirrorOnce", &GraphicsCaps::supportsTextureWrapMirrorOnce, true},
        // The second run: only 4, 6, 8, 9, 13, 16 and 17.
        {"secondRunFlag1", &GraphicsCaps::secondRunFlag1, false},
        {"secondRunFlag2", &GraphicsCaps::secondRunFlag2, false},
        {"secondRunFlag3", &GraphicsCaps::secondRunFlag3, false},
        {"secondRunFlag4", &GraphicsCaps::secondRunFlag4, true},
        {"secondRunFlag5", &GraphicsCaps::secondRunFlag5, false},
        {"secondRunFlag6", &GraphicsCaps::secondRunFlag6, true},
        {"supports3DRenderTextures", &GraphicsCaps::supports3DRenderTextures, false},
        {"secondRunFlag8", &GraphicsCaps::secondRunFlag8, true},
        {"secondRunFlag9", &GraphicsCaps::secondRunFlag9, true},
        {"secondRunFlag10", &GraphicsCaps::secondRunFlag10, false},
        {"secondRunFlag11", &GraphicsCaps::secondRunFlag11, false},
        {"secondRunFlag12", &GraphicsCaps::secondRunFlag12, false},
        {"secondRunFlag13", &GraphicsCaps::secondRunFlag13, true},
        {"secondRunFlag14", &GraphicsCaps::secondRunFlag14, false},
        {"secondRunFlag15", &GraphicsCaps::secondRunFlag15, false},
        {"secondRunFlag16", &GraphicsCaps::secondRunFlag16, true},
        {"secondRunFlag17", &GraphicsCaps::secondRunFlag17, true},
        {"trailingFlag1", &GraphicsCaps::trailingFlag1, false},
        {"trailingFlag2", &GraphicsCaps::trailingFlag2, false},
        {"trailingFlag3", &GraphicsCaps::trailingFlag3, false},
        {"trailingFlag4", &GraphicsCaps::trailingFlag4, false},
        {"supportsDynamicResolution", &GraphicsCaps::supportsDynamicResolution, false},
        {"linearRenderingSupported", &GraphicsCaps::linearRenderingSupported, false},
        {"renderingPath2Usable", &GraphicsCaps::renderingPath2Usable, false},
        {"deferredShadingUsable", &GraphicsCaps::deferredShadingUsable, false},
        {"metalFamilyFlag", &GraphicsCaps::metalFamilyFlag, false},
    };
    const GraphicsCaps caps;
    for (const auto& f : flags)
        EXPECT_EQ(f.expected, caps.*(f.flag)) << f.name;
}

TEST(GraphicsCapsTests, FreshRecordSupportsUsagesOneFourAndEightExceptTwoFormatsSupportEverything)
{
    const GraphicsCaps caps;
    for (uint32_t format = 0; format < kGraphicsFormatCount; ++format)
    {
        SCOPED_TRACE(format);
        const bool everything = format == 142 || format == 143;
        for (uint32_t usage = 0; usage < kFormatUsageCount; ++usage)
        {
            const bool expected = everything || usage == 1 || usage == 4 || usage == 8;
            EXPECT_EQ(expected, caps.IsFormatSupported(format, usage, kFormatSupportBitOnly)) << usage;
        }
    }
    EXPECT_FALSE(caps.IsFormatSupported(0, kFormatUsageRender));
    EXPECT_FALSE(caps.IsFormatSupported(0, kFormatUsageSample));
}

TEST(GraphicsCapsTests, FormatsAndUsagesBeyondTheTableAreSupportedByNothing)
{
    // Shifting by 32 or indexing past the 147 masks would read garbage.
    const GraphicsCaps caps;
    EXPECT_FALSE(caps.IsFormatSupported(kGraphicsFormatCount, 1));
    EXPECT_FALSE(caps.IsFormatSupported(0xFFFFFFFFu, 1));
    EXPECT_FALSE(caps.IsFormatSupported(142, kFormatUsageCount));
    EXPECT_FALSE(caps.IsFormatSupported(142, 0xFFFFFFFFu));
}

TEST(GraphicsCapsTests, AttenuationTextureFormat)
{
    const struct
    {
        int32_t stored;
        bool format21Samples;
        int32_t expected;
    } cases[] = {
        {-1, true, 9},
        {-1, false, 63},
        {0, false, 0},
        {12, true, 12},
        {-2, false, -2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        GraphicsCaps caps;
        caps.attenuationTextureFormat = c.stored;
        if (c.format21Samples)
            caps.formatUsage[21] |= 1u << kFormatUsageSample;
        EXPECT_EQ(c.expected, caps.GetAttenuationTextureFormat());
    }
}

TEST(GraphicsCapsTests, ReleasingTheTextsEmptiesThemAndKeepsOwnedBuffers)
{
    const std::string twenty(20, 'r');
    const std::string ten(10, 'v');
    char outside[] = "Borrowed driver text";
    const std::string outsideBefore = outside;

    GraphicsCaps caps;
    caps.rendererName.assign(twenty.c_str());
    caps.vendorName.assign(ten.c_str());
    caps.driverText = core::string::BorrowedFromCString(outside);
    caps.maxTextureSize = 2048;
    const std::vector<unsigned char> before = BytesAfterTexts(caps);

    caps.ReleaseStrings();
    EXPECT_TRUE(caps.rendererName.empty());
    EXPECT_FALSE(caps.rendererName.is_inline());
    EXPECT_EQ(20u, caps.rendererName.capacity());
    EXPECT_STREQ("", caps.rendererName.c_str());
    EXPECT_TRUE(caps.vendorName.empty());
    EXPECT_TRUE(caps.vendorName.is_inline());
    EXPECT_TRUE(caps.driverText.empty());
    EXPECT_TRUE(caps.driverText.is_inline());
    EXPECT_EQ(outsideBefore, outside);
    for (core::string GraphicsCaps::*text : kTexts)
        EXPECT_EQ(kMemString, (caps.*text).get_memory_label());
    EXPECT_EQ(before, BytesAfterTexts(caps));

    // Again: nothing more changes.
    caps.ReleaseStrings();
    EXPECT_EQ(20u, caps.rendererName.capacity());
    EXPECT_TRUE(caps.vendorName.is_inline());
    EXPECT_EQ(before, BytesAfterTexts(caps));
}

TEST(GraphicsCapsTests, ReleasingTheTextsOfAFreshRecordChangesNothing)
{
    GraphicsCaps fresh;
    const std::vector<unsigned char> before = BytesAfterTexts(fresh);
    fresh.ReleaseStrings();
    EXPECT_EQ(before, BytesAfterTexts(fresh));
    for (core::string GraphicsCaps::*text : kTexts)
    {
        EXPECT_TRUE((fresh.*text).empty());
        EXPECT_TRUE((fresh.*text).is_inline());
    }
}

TEST(GraphicsCapsTests, ReleaseGraphicsCapsStringsEmptiesTheProcessWideRecord)
{
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    caps->rendererName.assign("Test GPU");
    caps->versionText.assign("OpenGL ES 3.0 Test Driver 1.2.3");
    caps->maxTextureSize = 512;
    ReleaseGraphicsCapsStrings();
    EXPECT_TRUE(caps->rendererName.empty());
    EXPECT_TRUE(caps->versionText.empty());
    EXPECT_EQ(512, caps->maxTextureSize);
    caps->maxTextureSize = 256;
}
}
