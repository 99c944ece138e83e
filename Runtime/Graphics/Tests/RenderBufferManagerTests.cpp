// The temporary render-texture and buffer pools on the journal device.
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTargetCameras.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"

namespace RenderBufferManagerTestsDetail
{
using RenderTextureTests::JournalTargets;

// The render manager's current camera, as the camera code will report it.
class CameraDouble : public RenderTargetCameras
{
public:
    CameraDouble() : m_Previous(InstallRenderTargetCameras(this)) {}
    ~CameraDouble() override { InstallRenderTargetCameras(m_Previous); }
    bool GetCurrentCameraPixelSize(int32_t& width, int32_t& height) override
    {
        width = cameraWidth;
        height = cameraHeight;
        return hasCamera;
    }
    bool hasCamera = true;
    int32_t cameraWidth = 200, cameraHeight = 120;

private:
    RenderTargetCameras* m_Previous;
};

// A pool of its own, emptied before the device goes.
struct Pool
{
    ~Pool() { manager.Cleanup(); }
    JournalTargets targets;
    RenderBufferManager manager;
    RenderBufferManager::Textures& textures = manager.GetTextures();
};

RenderTextureDesc Desc(int32_t width, int32_t height)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    return desc;
}

TEST(RenderBufferManagerTextures, AReleasedTextureComesBackWithItsNameAndSettingsReset)
{
    Pool pool;
    RenderTexture* texture = pool.textures.GetTempBuffer(Desc(64, 32));
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("TempBuffer 1 64x32", texture->GetName());
    EXPECT_EQ(61u, texture->GetHideFlags());
    EXPECT_TRUE(texture->IsCreated());
    const std::string sampling = "SetTextureSamplingParams " + std::to_string(texture->GetTextureID());
    texture->GetSettingsForEditing().m_FilterMode = 0;
    texture->GetSettingsForEditing().m_WrapU = 0;
    pool.textures.ReleaseTempBuffer(texture);
    pool.targets.device.ClearJournal();
    RenderTexture* again = pool.textures.GetTempBuffer(Desc(64, 32));
    EXPECT_EQ(texture, again);
    EXPECT_STREQ("TempBuffer 1 64x32", again->GetName());
    EXPECT_EQ(1, again->GetSettings().m_FilterMode);
    EXPECT_EQ(1, again->GetSettings().m_WrapU);
    EXPECT_EQ(1, pool.targets.device.Count(sampling));
    // Returned with its settings untouched, it is handed out again without a device call.
    pool.textures.ReleaseTempBuffer(again);
    pool.targets.device.ClearJournal();
    EXPECT_EQ(texture, pool.textures.GetTempBuffer(Desc(64, 32)));
    EXPECT_EQ(0, pool.targets.device.Count(sampling));
    EXPECT_EQ(1u, pool.textures.GetCreatedCount());
    // A second request while the first is in use makes the next one.
    RenderTexture* second = pool.textures.GetTempBuffer(Desc(64, 32));
    EXPECT_NE(texture, second);
    EXPECT_STREQ("TempBuffer 2 64x32", second->GetName());
}

TEST(RenderBufferManagerTextures, TheMostRecentlyReleasedComesFirst)
{
    Pool pool;
    RenderTexture* a = pool.textures.GetTempBuffer(Desc(32, 32));
    RenderTexture* b = pool.textures.GetTempBuffer(Desc(32, 32));
    pool.textures.ReleaseTempBuffer(a);
    pool.textures.ReleaseTempBuffer(b);
    EXPECT_EQ(b, pool.textures.GetTempBuffer(Desc(32, 32)));
    EXPECT_EQ(a, pool.textures.GetTempBuffer(Desc(32, 32)));
    EXPECT_EQ(0u, pool.textures.GetFreeCount());
}

TEST(RenderBufferManagerTextures, CollectionKeepsATextureForMaxAgeFrames)
{
    Pool pool;
    RenderTexture* texture = pool.textures.GetTempBuffer(Desc(16, 16));
    const int32_t id = texture->GetInstanceID();
    pool.textures.ReleaseTempBuffer(texture);
    for (int frame = 1; frame <= 15; ++frame)
    {
        pool.manager.GarbageCollect(15);
        ASSERT_NE(nullptr, Object::IDToPointer(id)) << frame;
    }
    pool.manager.GarbageCollect(15);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(0u, pool.textures.GetFreeCount());

    // Age 0 purges every free texture, not the ones in use.
    RenderTexture* kept = pool.textures.GetTempBuffer(Desc(16, 16));
    RenderTexture* freed = pool.textures.GetTempBuffer(Desc(8, 8));
    const int32_t freedID = freed->GetInstanceID();
    pool.textures.ReleaseTempBuffer(freed);
    pool.manager.GarbageCollect(0);
    EXPECT_EQ(nullptr, Object::IDToPointer(freedID));
    EXPECT_EQ(kept, Object::IDToPointer(kept->GetInstanceID()));
}

TEST(RenderBufferManagerTextures, SizesBelowOneFollowTheCurrentCamera)
{
    Pool pool;
    CameraDouble camera;
    struct Case
    {
        int32_t width, height, expectedWidth, expectedHeight;
    } cases[] = {{0, 0, 200, 120}, {-2, 0, 100, 120}, {256, 0, 200, 120}, {-4, -3, 50, 40}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        RenderTexture* texture = pool.textures.GetTempBuffer(Desc(c.width, c.height));
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.expectedWidth, texture->GetWidth());
        EXPECT_EQ(c.expectedHeight, texture->GetHeight());
    }
    camera.hasCamera = false;
    EXPECT_EQ(nullptr, pool.textures.GetTempBuffer(Desc(0, 0)));
}

TEST(RenderBufferManagerTextures, ImpossibleRequestsGiveNull)
{
    Pool pool;
    LogCapture log;
    RenderTextureDesc cube = Desc(100, 100);
    cube.dimension = kTexDimensionCube;
    EXPECT_EQ(nullptr, pool.textures.GetTempBuffer(cube));
    cube.width = cube.height = 128;
    RenderTexture* made = pool.textures.GetTempBuffer(cube);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(kTexDimensionCube, made->GetDimension());
    RenderTextureDesc noSamples = Desc(32, 32);
    noSamples.antiAliasing = 0;
    EXPECT_EQ(nullptr, pool.textures.GetTempBuffer(noSamples));
    EXPECT_TRUE(log.Messages().empty());
}

TEST(RenderBufferManagerTextures, BadReleasesAreReportedAndChangeNothing)
{
    Pool pool;
    RenderTexture* own = pool.targets.Make();
    RenderTexture* pooled = pool.textures.GetTempBuffer(Desc(32, 32));
    LogCapture log;
    pool.textures.ReleaseTempBuffer(nullptr);
    pool.textures.ReleaseTempBuffer(own);
    pool.textures.ReleaseTempBuffer(pooled);
    // Released twice used to file the entry twice and corrupt the free lists.
    pool.textures.ReleaseTempBuffer(pooled);
    const std::vector<std::string> expected = {
        "Attempting to release a non-temporary RenderTexture as a temporary texture.",
        "Attempting to release a temporary RenderTexture that is already released."};
    EXPECT_EQ(expected, log.Messages());
    EXPECT_EQ(1u, pool.textures.GetFreeCount());
    EXPECT_EQ(pooled, pool.textures.GetTempBuffer(Desc(32, 32)));
    EXPECT_NE(pooled, pool.textures.GetTempBuffer(Desc(32, 32)));
}

TEST(RenderBufferManagerTextures, ArgumentFormBuildsTheDescription)
{
    Pool pool;
    RenderTexture* texture = pool.textures.GetTempBuffer(64, 64, 16, 0, RenderBufferManager::kReadWriteLinear,
        RenderBufferManager::kTempArray | RenderBufferManager::kTempMipMap | RenderBufferManager::kTempNoAutoGenerateMips,
        1, 0);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(kTexDimension2DArray, texture->GetDimension());
    EXPECT_EQ(kDepthFormat16, texture->GetDepthFormat());
    EXPECT_EQ(uint32_t(kRTFlagAllowVerticalFlip | kRTFlagMipMap), texture->GetDescriptor().flags);
}

TEST(RenderBufferManagerBuffers, BuffersPoolByKeyAndAreDeletedWithTheirIds)
{
    Pool pool;
    RenderBufferManager::Buffers& buffers = pool.manager.GetBuffers();
    GfxBuffer* compute = buffers.GetTempBuffer(4096, 0x10, 16);
    GfxBuffer* vertex = buffers.GetTempBuffer(4096, 0x1, 16);
    ASSERT_NE(nullptr, compute);
    EXPECT_NE(0u, compute->GetDesc().id);
    EXPECT_EQ(0u, vertex->GetDesc().id);
    EXPECT_EQ(2, pool.targets.device.LiveBufferCount());
    buffers.ReleaseTempBuffer(compute);
    buffers.ReleaseTempBuffer(vertex);
    EXPECT_EQ(compute, buffers.GetTempBuffer(4096, 0x10, 16));
    EXPECT_NE(vertex, buffers.GetTempBuffer(4096, 0x1, 32));
    buffers.ReleaseTempBuffer(compute);
    pool.manager.GarbageCollect(0);
    EXPECT_EQ(0u, buffers.GetFreeCount());
    EXPECT_EQ(1, pool.targets.device.LiveBufferCount());
}

TEST(RenderBufferManagerKeys, BucketHashesEqualAnIndependentXXH32)
{
    std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Graphics/Tests/fixtures/RenderTextureVectors.txt"));
    std::string line;
    int checked = 0;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "desc")
        {
            RenderTextureDesc desc;
            int64_t v[11];
            for (int64_t& value : v)
                words >> value;
            desc = RenderTextureDesc{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]), int32_t(v[4]),
                int32_t(v[5]), int32_t(v[6]), int32_t(v[7]), int32_t(v[8]), uint32_t(v[9]), uint32_t(v[10])};
            std::string hash;
            words >> hash;
            EXPECT_EQ(std::stoul(hash, nullptr, 16), HashRenderBufferKeyBytes(&desc, sizeof(desc))) << line;
            ++checked;
        }
        else if (kind == "key")
        {
            RenderBufferKey key{};
            std::string hash;
            words >> key.size >> key.usageBits >> key.stride >> hash;
            EXPECT_EQ(std::stoul(hash, nullptr, 16), HashRenderBufferKeyBytes(&key, sizeof(key))) << line;
            ++checked;
        }
    }
    EXPECT_EQ(6, checked);
}
}
