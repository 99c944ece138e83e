// Texture copies on the Metal device: blit copies level by level, limited to the levels both
// textures have, the refused PVRTC sub-regions, and the draw through the final blit program
// when the formats differ.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"

namespace GfxDeviceMetalCopyTestsDetail
{
using MetalTests::MetalDeviceScope;
constexpr int32_t kRGBA32 = 4, kBGRA32 = 14, kPVRTC2 = 30;
constexpr int32_t kDimension2D = 2;

// Every level of a side x side RGBA texture, each byte different.
std::vector<uint8_t> Chain(int32_t side, int32_t levels, uint8_t seed)
{
    size_t size = 0;
    for (int32_t level = 0; level < levels; ++level)
        size += size_t(std::max(side >> level, 1)) * size_t(std::max(side >> level, 1)) * 4;
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

std::vector<uint8_t> Level(MTLTexture& texture, uint64_t level)
{
    const uint64_t w = texture.LevelWidth(level), h = texture.LevelHeight(level);
    std::vector<uint8_t> bytes(w * h * 4);
    texture.getBytes(bytes.data(), w * 4, MTLRegion{{0, 0, 0}, {w, h, 1}}, level, 0);
    return bytes;
}
}

using namespace GfxDeviceMetalCopyTestsDetail;

TEST(GfxDeviceMetalCopies, AWholeCopyTakesTheLevelsBothTexturesHave)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    MetalTextureBindings& bindings = device.GetTextureBindings();
    const std::vector<uint8_t> source = Chain(8, 4, 1), destination = Chain(8, 2, 200);
    ASSERT_TRUE(bindings.UploadTexture(930, kDimension2D, kRGBA32, false, source.data(), source.size(), 0, 8, 8, 1, 4));
    ASSERT_TRUE(bindings.UploadTexture(931, kDimension2D, kRGBA32, false, destination.data(), destination.size(), 0, 8,
        8, 1, 2));
    scope.Metal().ClearJournal();
    device.CopyTexture(930, 931);
    device.FinishRenderingAndWait(2);
    EXPECT_EQ(2u, scope.Metal().JournalLinesWith("copyFromTexture").size());
    MTLTexture& from = *bindings.GetTexture(930);
    MTLTexture& to = *bindings.GetTexture(931);
    EXPECT_EQ(Level(from, 0), Level(to, 0));
    EXPECT_EQ(Level(from, 1), Level(to, 1));
    device.DeleteTexture(930);
    device.DeleteTexture(931);
}

TEST(GfxDeviceMetalCopies, ElementAndRegionCopiesMoveOneLevelOrRectangle)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    MetalTextureBindings& bindings = device.GetTextureBindings();
    const std::vector<uint8_t> source = Chain(8, 4, 3), destination = Chain(8, 4, 90);
    ASSERT_TRUE(bindings.UploadTexture(932, kDimension2D, kRGBA32, false, source.data(), source.size(), 0, 8, 8, 1, 4));
    ASSERT_TRUE(bindings.UploadTexture(933, kDimension2D, kRGBA32, false, destination.data(), destination.size(), 0, 8,
        8, 1, 4));
    MTLTexture& from = *bindings.GetTexture(932);
    MTLTexture& to = *bindings.GetTexture(933);
    const std::vector<uint8_t> untouchedLevel1 = Level(to, 1);

    device.CopyTextureElement(932, 0, 2, kDimension2D, 933, 0, 2, kDimension2D);
    device.FinishRenderingAndWait(2);
    EXPECT_EQ(Level(from, 2), Level(to, 2));
    EXPECT_EQ(untouchedLevel1, Level(to, 1));

    // A 2 x 2 rectangle from (4, 4) of level 0 to (0, 6).
    device.CopyTextureRegion(932, 0, 0, kDimension2D, 4, 4, 0, 2, 2, 1, 933, 0, 0, kDimension2D, 0, 6, 0);
    device.FinishRenderingAndWait(2);
    const std::vector<uint8_t> a = Level(from, 0), b = Level(to, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(a[size_t(((4 + y) * 8 + 4 + x) * 4 + c)], b[size_t(((6 + y) * 8 + x) * 4 + c)]);
    // Negative or empty requests copy nothing.
    scope.Metal().ClearJournal();
    device.CopyTextureRegion(932, 0, 0, kDimension2D, -1, 0, 0, 2, 2, 1, 933, 0, 0, kDimension2D, 0, 0, 0);
    device.CopyTextureRegion(932, 0, 0, kDimension2D, 0, 0, 0, 0, 2, 1, 933, 0, 0, kDimension2D, 0, 0, 0);
    device.CopyTexture(932, 999);
    EXPECT_TRUE(scope.Metal().JournalLinesWith("copyFromTexture").empty());
    device.DeleteTexture(932);
    device.DeleteTexture(933);
}

TEST(GfxDeviceMetalCopies, APVRTCSubRegionIsRefusedAndWholeLevelsAreCopied)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    MetalTextureBindings& bindings = device.GetTextureBindings();
    ASSERT_TRUE(bindings.UploadTexture(934, kDimension2D, kPVRTC2, false, nullptr, 0, 0, 32, 32, 1, 1));
    ASSERT_TRUE(bindings.UploadTexture(935, kDimension2D, kPVRTC2, false, nullptr, 0, 0, 32, 32, 1, 1));
    scope.Metal().ClearJournal();
    testing::internal::CaptureStdout();
    device.CopyTextureRegion(934, 0, 0, kDimension2D, 8, 0, 0, 16, 16, 1, 935, 0, 0, kDimension2D, 0, 0, 0);
    EXPECT_EQ("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n",
        testing::internal::GetCapturedStdout());
    EXPECT_TRUE(scope.Metal().JournalLinesWith("copyFromTexture").empty());
    device.CopyTexture(934, 935);
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("copyFromTexture slice 0 level 0 size 32 32 1").size());
    device.DeleteTexture(934);
    device.DeleteTexture(935);
}

TEST(GfxDeviceMetalCopies, DifferentRenderableFormatsAreCopiedByDrawingOnePipelinePerFormat)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    MetalTextureBindings& bindings = device.GetTextureBindings();
    const std::vector<uint8_t> source = Chain(4, 1, 5);
    ASSERT_TRUE(bindings.UploadTexture(936, kDimension2D, kRGBA32, false, source.data(), source.size(), 0, 4, 4, 1, 1));
    ASSERT_TRUE(bindings.UploadTexture(937, kDimension2D, kBGRA32, false, source.data(), source.size(), 0, 4, 4, 1, 1));
    ASSERT_TRUE(bindings.UploadTexture(938, kDimension2D, kBGRA32, false, source.data(), source.size(), 0, 4, 4, 1, 1));
    scope.Metal().ClearJournal();
    device.CopyTexture(936, 937);
    device.CopyTexture(936, 938);
    EXPECT_TRUE(scope.Metal().JournalLinesWith("copyFromTexture").empty());
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("newRenderPipelineState Final Blit").size());
    EXPECT_EQ(2u, scope.Metal().JournalLinesWith("drawIndexedPrimitives 3 6 0").size());
    device.DeleteTexture(936);
    device.DeleteTexture(937);
    device.DeleteTexture(938);
}
