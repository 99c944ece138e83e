#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"

namespace CameraModuleTestsDetail
{
RenderTexture* FakeTexture(int& storage)
{
    return reinterpret_cast<RenderTexture*>(&storage);
}

TEST(CameraShadowCacheTests, ClearReturnsEachShadowMapOnceAndForgetsEveryEntry)
{
    CameraTestSupport::RenderTextureDouble textures;
    int storage[3];
    CameraShadowCache cache;
    CameraShadowEntry entry;
    entry.lightInstanceID = 12;
    entry.shadowMap = FakeTexture(storage[0]);
    entry.cascadeCount = 4;
    cache.Insert(entry);
    entry.lightInstanceID = 4;
    entry.shadowMap = FakeTexture(storage[1]);
    cache.Insert(entry);
    entry.lightInstanceID = 8;
    entry.shadowMap = nullptr; // an entry without a texture is removed without a release
    cache.Insert(entry);

    ASSERT_NE(nullptr, cache.Find(12));
    EXPECT_EQ(FakeTexture(storage[0]), cache.Find(12)->shadowMap);
    EXPECT_EQ(4, cache.Find(12)->cascadeCount);
    EXPECT_EQ(nullptr, cache.Find(5));

    // Replacing a light's entry returns the texture it held.
    entry.lightInstanceID = 4;
    entry.shadowMap = FakeTexture(storage[2]);
    cache.Insert(entry);
    EXPECT_EQ((std::vector<RenderTexture*>{FakeTexture(storage[1])}), textures.releasedTemp);
    EXPECT_EQ(3u, cache.GetCount());

    textures.releasedTemp.clear();
    cache.Clear();
    EXPECT_EQ((std::vector<RenderTexture*>{FakeTexture(storage[2]), FakeTexture(storage[0])}), textures.releasedTemp);
    EXPECT_EQ(0u, cache.GetCount());
    EXPECT_EQ(nullptr, cache.Find(12));
}

// Destroying the cache used to drop its entries without returning their textures to the pool.
TEST(CameraShadowCacheTests, DestroyingTheCacheReturnsTheTexturesItStillHolds)
{
    CameraTestSupport::RenderTextureDouble textures;
    int storage;
    {
        CameraShadowCache cache;
        CameraShadowEntry entry;
        entry.lightInstanceID = 3;
        entry.shadowMap = FakeTexture(storage);
        cache.Insert(entry);
    }
    EXPECT_EQ((std::vector<RenderTexture*>{FakeTexture(storage)}), textures.releasedTemp);
}

TEST(CameraModuleTests, PropertyNamesAndConstantsAreSetUp)
{
    const CameraPropertyNames& names = GetCameraPropertyNames();
    EXPECT_STREQ("_CameraDepthTexture", names.cameraDepthTexture.GetName());
    EXPECT_STREQ("_LastCameraDepthNormalsTexture", names.lastCameraDepthNormalsTexture.GetName());
    EXPECT_STREQ("_value", names.value.GetName());
    EXPECT_NE(names.texA, names.texB);

    const CameraModuleConstants& c = GetCameraModuleConstants();
    EXPECT_EQ(0.001f, c.smallEpsilon.w);
    EXPECT_EQ(-1, c.invalidID64);
    EXPECT_EQ(0x0000FF00u, c.channelMasks[1][3]);
    EXPECT_EQ(0u, c.channelMasks[3][3]);
    EXPECT_EQ(8u, c.bitFlags[3]);
    EXPECT_EQ(Vector4f(0.0f, 0.0f, -1.0f, 1.0f), c.unitVectors[7]);
    EXPECT_EQ(0.7152f, c.luminanceWeights.y);
}
}
