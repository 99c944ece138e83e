// Creating the Metal device and filling the capability record from the device profile.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Runtime/Testing/ConsoleCapture.h"

using MetalTests::MetalDeviceScope;
using MetalTests::ScopedEnvironment;

TEST(GraphicsCapsMetal, WithoutAMetalDeviceCreationGivesNullAndLeavesTheRecordAlone)
{
    KelvoTesting::MetalTestHost host(MTLHostProfile(), false);
    GraphicsCaps& caps = *GetGraphicsCaps();
    const GraphicsCaps before = caps;
    KelvoTesting::ConsoleCapture console;
    EXPECT_EQ(nullptr, CreateMetalGfxDevice());
    EXPECT_EQ(1, host.initRenderingCalls);
    EXPECT_EQ(before.shaderCaps, caps.shaderCaps);
    EXPECT_EQ(before.maxTextureSize, caps.maxTextureSize);
    EXPECT_STREQ(before.rendererName.c_str(), caps.rendererName.c_str());
    EXPECT_EQ(0, std::memcmp(before.formatUsage, caps.formatUsage, sizeof(caps.formatUsage)));
    EXPECT_EQ("", console.Text());
}

TEST(GraphicsCapsMetal, FeatureSetsDecideShaderCapsSizesAndRenderTargets)
{
    struct Case
    {
        std::set<int32_t> featureSets;
        uint32_t shaderCaps;
        int32_t textureSize;
        int32_t renderTargets;
    };
    const Case cases[] = {
        {{}, 0x0010CEEB, 16384, 4},
        {{MTLFeatureSet_iOS_GPUFamily1_v3}, 0x0010CEEB, 8192, 4},
        {{MTLFeatureSet_iOS_GPUFamily2_v1, MTLFeatureSet_iOS_GPUFamily1_v3}, 0x0010CEFB, 8192, 8},
        {{MTLFeatureSet_iOS_GPUFamily3_v1, MTLFeatureSet_iOS_GPUFamily1_v3}, 0x0010CEEB, 16384, 4},
        {{MTLFeatureSet_iOS_GPUFamily2_v1, MTLFeatureSet_iOS_GPUFamily3_v1, MTLFeatureSet_iOS_GPUFamily3_v2},
            0x0013CEFB, 16384, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shaderCaps + c.textureSize);
        MTLHostProfile profile;
        profile.featureSets = c.featureSets;
        KelvoTesting::ConsoleCapture console;
        MetalDeviceScope scope(profile);
        ASSERT_NE(nullptr, scope.device);
        const GraphicsCaps& caps = *GetGraphicsCaps();
        EXPECT_EQ(c.shaderCaps, caps.shaderCaps);
        EXPECT_EQ(c.textureSize, caps.maxTextureSize);
        EXPECT_EQ(c.textureSize, caps.maxRenderTextureSize);
        EXPECT_EQ(c.renderTargets, caps.maxRenderTargets);
        EXPECT_STREQ("Apple", caps.vendorName.c_str());
        EXPECT_STREQ("Metal", caps.versionText.c_str());
        EXPECT_TRUE(caps.usesReversedZBuffer);
        EXPECT_EQ("Initializing Metal device caps: Apple A10 GPU\n", console.Text());
    }
}

TEST(GraphicsCapsMetal, SampleCountsSetTheMultisampleBitsOfTheFormatWords)
{
    struct Case
    {
        std::set<uint64_t> counts;
        uint32_t bits;
    };
    const Case cases[] = {{{1}, 0}, {{1, 2}, 0x200}, {{1, 4}, 0x400}, {{1, 2, 4, 8}, 0xE00}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bits);
        MTLHostProfile profile;
        profile.sampleCounts = c.counts;
        KelvoTesting::ConsoleCapture console;
        MetalDeviceScope scope(profile);
        const GraphicsCaps& caps = *GetGraphicsCaps();
        EXPECT_EQ(c.bits | 0x119, caps.formatUsage[0]);
        EXPECT_EQ(c.bits | 0x119, caps.formatUsage[144]);
        EXPECT_EQ(c.bits, GetGraphicsCapsMetal().multisampleBits);
        EXPECT_EQ(c.bits, caps.formatUsage[8] & 0xE00);
    }
}

TEST(GraphicsCapsMetal, TheSplittingVariablePrintsItsValueOnlyWhenPresent)
{
    struct Case
    {
        const char* value;
        bool splitting;
        const char* printed;
    };
    const Case cases[] = {{"0", false, "Metal command buffer splitting enabled: 0"},
        {"1", true, "Metal command buffer splitting enabled: 1"}, {nullptr, false, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.printed);
        ScopedEnvironment environment("KELVO_METAL_SPLITTING_CB_COMMITS", c.value);
        KelvoTesting::ConsoleCapture console;
        MetalDeviceScope scope;
        EXPECT_EQ(c.splitting, GetGraphicsCapsMetal().metalSplitCommandBuffers);
        EXPECT_EQ(std::string("Initializing Metal device caps: Apple A10 GPU\n") + c.printed, console.Text());
    }
}

TEST(GraphicsCapsMetal, SystemVersionNameAndProtocolsDecideTheMetalFlags)
{
    MTLHostProfile profile;
    profile.name = "Intel Iris";
    profile.functionLabels = false;
    KelvoTesting::ConsoleCapture console;
    KelvoTesting::MetalTestHost host(profile);
    host.systemVersion = "10.3.3";
    GraphicsCaps saved = *GetGraphicsCaps();
    std::unique_ptr<GfxDeviceMetal> device(CreateMetalGfxDevice());
    ASSERT_NE(nullptr, device);
    const GraphicsCapsMetal& m = GetGraphicsCapsMetal();
    EXPECT_EQ(100303, m.osVersion);
    EXPECT_TRUE(m.isIntel);
    EXPECT_FALSE(m.isApple);
    EXPECT_FALSE(GetGraphicsCaps()->has32BitIndexBuffers); // Intel up to 10.13.3
    EXPECT_TRUE(m.metalOS10);
    EXPECT_FALSE(m.metalBeforeOS8_1);
    EXPECT_TRUE(m.metalHasBufferOffsetSetters);
    EXPECT_FALSE(m.metalHasFunctionLabels);
    EXPECT_EQ(1024.0f, GetGraphicsCaps()->videoMemoryMB); // 3000 MB: 4096 / 4
    device.reset();
    MTLHostGPU::WaitIdle();
    *GetGraphicsCaps() = saved;
    EXPECT_EQ(80102, ParseMetalOSVersion("8.1.2"));
    EXPECT_EQ(90000, ParseMetalOSVersion("9"));
}
