// The Metal device's textures and samplers: levels, handed-out objects, sampler states and
// bindings that reach the encoders once.
#include <gtest/gtest.h>
#include <cstring>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Runtime/Testing/LogCapture.h"

using MetalTests::MetalDeviceScope;

namespace
{
constexpr int32_t kRGBA32 = 4, kRGB24 = 3, kPVRTC2 = 30;

std::vector<uint8_t> Pixels(int32_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(size_t(count) * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(seed + i);
    return bytes;
}

std::vector<uint8_t> Level0(MTLTexture& texture)
{
    std::vector<uint8_t> bytes(texture.width() * texture.height() * 4);
    const MTLRegion region{{0, 0, 0}, {texture.width(), texture.height(), 1}};
    texture.getBytes(bytes.data(), texture.width() * 4, region, 0, 0);
    return bytes;
}
}

TEST(MetalTextures, LevelsStopAtTheFormatsSmallestSize)
{
    struct Case
    {
        int32_t dimension, format, width, height, mips, levels;
    };
    const Case cases[] = {{2, kPVRTC2, 256, 256, 9, 5}, {2, kRGBA32, 1, 1, 1, 1}, {2, kRGBA32, 1, 1, 5, 1},
        {2, kRGBA32, 256, 64, 9, 9}, {2, 32, 64, 64, 3, 1}, {4, 32, 64, 64, 7, 3}, {2, 32, 64, 64, 7, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height);
        EXPECT_EQ(c.levels, MetalTextureBindings::LevelCount(c.dimension, c.format, c.width, c.height, 1, c.mips));
    }
    MetalDeviceScope scope;
    MetalTextureBindings& bindings = scope.device->GetTextureBindings();
    ASSERT_TRUE(bindings.UploadTexture(900, 2, kPVRTC2, false, nullptr, 0, 0, 256, 256, 1, 9));
    EXPECT_EQ(5u, bindings.GetTexture(900)->mipmapLevelCount());
    bindings.ReleaseTexture(900);
}

TEST(MetalTextures, UploadsConvertToTheUploadFormatAndShortDataIsRefused)
{
    MetalDeviceScope scope;
    MetalTextureBindings& bindings = scope.device->GetTextureBindings();
    const uint8_t rgb[2 * 3] = {10, 20, 30, 40, 50, 60};
    ASSERT_TRUE(bindings.UploadTexture(901, 2, kRGB24, false, rgb, sizeof(rgb), 0, 2, 1, 1, 1));
    MTLRef<MTLTexture> texture = bindings.GetTexture(901);
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm, texture->pixelFormat());
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}), Level0(*texture));

    LogCapture log;
    const std::vector<uint8_t> pixels = Pixels(4 * 4, 0);
    EXPECT_FALSE(bindings.UploadTexture(902, 2, kRGBA32, false, pixels.data(), pixels.size(), 0, 4, 4, 1, 3));
    EXPECT_EQ(nullptr, bindings.Find(902));
    EXPECT_TRUE(log.Contains("too short"));
    // Cube arrays would be made as 2D textures holding only their first slice.
    EXPECT_FALSE(bindings.UploadTexture(903, 6, kRGBA32, false, nullptr, 0, 64, 4, 4, 2, 1));
    EXPECT_TRUE(log.Contains("cube array textures are not supported"));
    bindings.ReleaseTexture(901);
}

TEST(MetalTextures, AHandedOutTextureIsUpdatedAtTheNextPassEndUnlessItsLayoutChanges)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    MetalTextureBindings& bindings = device.GetTextureBindings();
    const std::vector<uint8_t> first = Pixels(16, 1), second = Pixels(16, 100);
    ASSERT_TRUE(bindings.UploadTexture(910, 2, kRGBA32, false, first.data(), first.size(), 0, 4, 4, 1, 1));
    auto* handed = reinterpret_cast<MTLTexture*>(device.GetNativeTexturePointer(910));
    ASSERT_NE(nullptr, handed);
    ASSERT_TRUE(bindings.UploadTexture(910, 2, kRGBA32, false, second.data(), second.size(), 0, 4, 4, 1, 1));
    EXPECT_EQ(handed, reinterpret_cast<MTLTexture*>(device.GetNativeTexturePointer(910)));
    EXPECT_EQ(first, Level0(*handed));
    device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0); // a pass that then ends
    device.FinishRenderingAndWait(2);
    EXPECT_EQ(second, Level0(*handed));

    LogCapture log;
    const std::vector<uint8_t> larger = Pixels(64, 7);
    ASSERT_TRUE(bindings.UploadTexture(910, 2, kRGBA32, false, larger.data(), larger.size(), 0, 8, 8, 1, 1));
    EXPECT_EQ(1, log.CountContaining("You are reformatting texture, after you got pointer to it (through "
                                     "GetNativeTexturePtr).\nThe texture will be updated by creating new Native "
                                     "Texture, and texture returned to you before will never be updated.\n"));
    auto* fresh = reinterpret_cast<MTLTexture*>(device.GetNativeTexturePointer(910));
    EXPECT_NE(handed, fresh);
    EXPECT_EQ(8u, fresh->width());
    device.DeleteTexture(910);
}

TEST(MetalTextures, SamplersFollowTheKeyAndAreMadeOnce)
{
    MetalDeviceScope scope;
    MetalTextureBindings& bindings = scope.device->GetTextureBindings();
    SamplerKey key;
    key.filter = 2;
    key.aniso = 32;
    key.wrapU = 1;
    key.wrapV = 2;
    MTLRef<MTLSamplerState> sampler = bindings.GetSamplerState(key);
    const MTLSamplerDescriptor& d = sampler->descriptor();
    EXPECT_EQ(1u, d.minFilter);
    EXPECT_EQ(1u, d.magFilter);
    EXPECT_EQ(2u, d.mipFilter);
    EXPECT_EQ(16u, d.maxAnisotropy);
    EXPECT_EQ(0u, d.sAddressMode); // clamp to edge
    EXPECT_EQ(3u, d.tAddressMode); // mirror repeat
    EXPECT_EQ(2u, d.rAddressMode); // repeat
    EXPECT_EQ("Sampler_flt2_wrap120", d.label);
    EXPECT_EQ(sampler, bindings.GetSamplerState(key));
    key.flags = kSamplerKeyHasMips;
    EXPECT_NE(sampler, bindings.GetSamplerState(key));
    EXPECT_EQ(2u, bindings.GetSamplerCount());
}

TEST(MetalTextures, BindingsReachTheEncoderOnceAndUnknownIdsBindTheDefaultTexture)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    MetalTextureBindings& bindings = device.GetTextureBindings();
    const std::vector<uint8_t> pixels = Pixels(4, 0);
    ASSERT_TRUE(bindings.UploadTexture(920, 2, kRGBA32, false, pixels.data(), pixels.size(), 0, 2, 2, 1, 1));
    device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0); // opens the pass
    scope.Metal().ClearJournal();
    const GfxTextureParam params[] = {{0, 0, 0, 920}, {3, 1, 0, 920}};
    device.SetTextures(kMetalStageFragment, 2, params);
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("setFragmentTextures 0 4").size());
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("setFragmentSamplerStates 0 2").size());
    const size_t calls = scope.Metal().Journal().size();
    device.SetTextures(kMetalStageFragment, 2, params);
    EXPECT_EQ(calls, scope.Metal().Journal().size()); // nothing new

    EXPECT_EQ(0, bindings.SetTextureBinding(kMetalStageFragment, 5, 5, -1, 0)); // id 0: nothing
    EXPECT_EQ(1, bindings.SetTextureBinding(kMetalStageFragment, 5, 5, -1, 4242));
    const GfxTextureParam unknown[] = {{6, 6, 0, 4243}};
    device.SetTextures(kMetalStageFragment, 1, unknown);
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("newSamplerState Sampler_flt0_wrap111").size());
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("setFragmentTextures 5 2").size());
    device.FinishRenderPass(true);
    device.DeleteTexture(920);
}
