// Stereo render-texture pairs from the pool, and sparse textures.
#include <gtest/gtest.h>
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace StereoAndSparseTextureTestsDetail
{
using RenderTextureTests::JournalTargets;

struct StereoPool
{
    ~StereoPool() { GetRenderBufferManager().Cleanup(); }
    JournalTargets targets;
};

TEST(StereoRenderTexture, DoubleAllocationsAndEmptyReleasesAreReported)
{
    StereoPool pool;
    StereoRenderTexture pair;
    LogCapture log;
    pair.Release();
    EXPECT_TRUE(pair.IsEmpty());
    EXPECT_EQ(nullptr, pair.GetEye(1));
    RenderTextureDesc desc;
    desc.width = desc.height = 32;
    pair.Allocate(desc);
    RenderTexture* left = pair.GetEye(0);
    pair.Allocate(desc);
    EXPECT_EQ(left, pair.GetEye(0));
    const std::vector<std::string> expected = {"Can't release a temp StereoRenderTexture that is not allocated.",
        "StereoRenderTexture already allocated."};
    EXPECT_EQ(expected, log.Messages());
}

TEST(StereoRenderTexture, OneTextureServesBothEyesUnlessTwoAreAsked)
{
    StereoPool pool;
    RenderTextureDesc desc;
    desc.width = desc.height = 32;
    {
        StereoRenderTexture pair;
        pair.Allocate(desc);
        ASSERT_NE(nullptr, pair.GetEye(0));
        EXPECT_EQ(pair.GetEye(0), pair.GetEye(1));
        pair.Release();
        EXPECT_TRUE(pair.IsEmpty());
        EXPECT_EQ(1u, GetRenderBufferManager().GetTextures().GetFreeCount());
    }
    desc.vrUsage = 1;
    StereoRenderTexture pair;
    pair.Allocate(desc);
    ASSERT_NE(nullptr, pair.GetEye(1));
    EXPECT_NE(pair.GetEye(0), pair.GetEye(1));
    // Destruction gives both back.
}

struct StoredSparse
{
    static const char* GetTypeString() { return "SparseTexture"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(colorSpace, "m_ColorSpace");
    }
    int32_t width = 512, height = 256, colorSpace = 7;
};

TEST(SparseTexture, LoadsNormaliseTheColourSpaceAndReleaseDeletesOnlyACreatedTexture)
{
    JournalTargets targets;
    SparseTexture* texture = targets.objects.Make<SparseTexture>();
    StoredSparse stored;
    ASSERT_TRUE(SafeReadObjectFromValue(stored, *texture));
    EXPECT_EQ(512, texture->GetDataWidth());
    EXPECT_EQ(256, texture->GetDataHeight());
    EXPECT_EQ(1, texture->GetStoredColorSpace());
    EXPECT_EQ(5, texture->GetFormat());

    const std::string deletion = "DeleteTexture " + std::to_string(texture->GetTextureID());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(0, targets.device.Count(deletion));
    texture->SetCreated(true);
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(1, targets.device.Count(deletion));
    EXPECT_FALSE(texture->IsCreated());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(1, targets.device.Count(deletion));
}
}
