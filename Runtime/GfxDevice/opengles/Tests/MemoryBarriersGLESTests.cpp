// Memory-barrier bookkeeping of the OpenGL ES device: deferred and immediate barriers, the
// allowed kinds, and a draw after a GPU write to a texture.
#include <gtest/gtest.h>
#include <memory>
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Testing/GLCallRecorder.h"

namespace MemoryBarriersGLESTestsImpl
{
using KelvoTesting::GLCallRecorder;
using KelvoTesting::GLESDeviceFixture;

std::vector<double> BarrierArgs(const GLCallRecorder& recorder)
{
    std::vector<double> bits;
    for (const KelvoTesting::GLCall& call : recorder.Named("glMemoryBarrier"))
        bits.push_back(call.args[0]);
    return bits;
}

// A tracker of its own over a device's API layer, and the calls it makes.
class MemoryBarriersGLESTracker : public testing::Test
{
protected:
    void SetUp() override
    {
        KELVO_REQUIRE_GL();
        fixture = std::make_unique<GLESDeviceFixture>(4, 4);
        ASSERT_NE(nullptr, fixture->device);
        ApiLayerGLES& api = fixture->device->GetApiLayer();
        barriers = std::make_unique<MemoryBarriersGLES>(api);
        recorder = std::make_unique<GLCallRecorder>(api.GetFunctions());
    }
    std::unique_ptr<GLESDeviceFixture> fixture;
    std::unique_ptr<MemoryBarriersGLES> barriers;
    std::unique_ptr<GLCallRecorder> recorder;
};

TEST_F(MemoryBarriersGLESTracker, PendingKindsMergeIntoOneBarrierAndAWriteIsSettledOnce)
{
    barriers->IssuePending(); // nothing pending: no call, the counter stays
    EXPECT_EQ(1u, barriers->GetCounter());
    const uint64_t image = barriers->WriteStamp();
    const uint64_t buffer = barriers->WriteStamp();
    barriers->NoteUse(image, kBarrierTextureFetch);
    barriers->NoteUse(buffer, kBarrierShaderStorage);
    barriers->IssuePending();
    EXPECT_EQ((std::vector<double>{GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT}),
        BarrierArgs(*recorder));
    // The same writes used again need nothing.
    barriers->NoteUse(image, kBarrierTextureFetch);
    barriers->NoteUse(buffer, kBarrierShaderStorage);
    EXPECT_EQ(0u, barriers->GetPending());
    // A newer write does.
    const uint64_t newer = barriers->WriteStamp();
    EXPECT_GT(newer, image);
    barriers->NoteUse(newer, kBarrierTextureFetch);
    EXPECT_EQ(uint32_t(GL_TEXTURE_FETCH_BARRIER_BIT), barriers->GetPending());
}

TEST_F(MemoryBarriersGLESTracker, KindsOutsideTheAllowedMaskStayPending)
{
    const uint64_t arguments = barriers->WriteStamp();
    barriers->NoteUse(arguments, kBarrierCommand);
    barriers->IssuePending(); // a plain draw may not settle the command kind
    EXPECT_TRUE(BarrierArgs(*recorder).empty());
    EXPECT_EQ(uint32_t(GL_COMMAND_BARRIER_BIT), barriers->GetPending());
    barriers->SetAllowed(kBarriersAllowedForIndirectDraw);
    barriers->IssuePending();
    EXPECT_EQ((std::vector<double>{GL_COMMAND_BARRIER_BIT}), BarrierArgs(*recorder));
    EXPECT_EQ(0u, barriers->GetPending());
}

TEST_F(MemoryBarriersGLESTracker, TheAllowedMaskHoldsForOneIssueEvenWhenNothingIsPending)
{
    // A dispatch with nothing pending, then a draw whose vertices a kernel wrote: the draw's
    // mask holds, not the dispatch's (which has no vertex kind).
    barriers->SetAllowed(kBarriersAllowedForDispatch);
    barriers->IssuePending();
    barriers->NoteUse(barriers->WriteStamp(), kBarrierVertexAttribArray);
    barriers->IssuePending();
    EXPECT_EQ((std::vector<double>{GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT}), BarrierArgs(*recorder));
    // Nothing allowed is pending: no call and the mask is back to draws too.
    barriers->NoteUse(barriers->WriteStamp(), kBarrierCommand);
    barriers->SetAllowed(kBarriersAllowedForDispatch);
    barriers->IssuePending();
    barriers->NoteUse(barriers->WriteStamp(), kBarrierElementArray);
    barriers->IssuePending();
    EXPECT_EQ((std::vector<double>{GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT}),
        BarrierArgs(*recorder));
    EXPECT_EQ(uint32_t(GL_COMMAND_BARRIER_BIT), barriers->GetPending());
}

TEST_F(MemoryBarriersGLESTracker, ImmediateBarriersOnlyForNewerWritesAndTheyClearThePendingKind)
{
    const uint64_t stamp = barriers->WriteStamp();
    barriers->NoteUse(stamp, kBarrierBufferUpdate);
    barriers->BarrierIfWritten(stamp, kBarrierBufferUpdate);
    barriers->BarrierIfWritten(stamp, kBarrierBufferUpdate);
    barriers->BarrierIfWritten(0, kBarrierPixelBuffer); // never written on the GPU
    EXPECT_EQ((std::vector<double>{GL_BUFFER_UPDATE_BARRIER_BIT}), BarrierArgs(*recorder));
    EXPECT_EQ(0u, barriers->GetPending());
    EXPECT_EQ(0u, MemoryBarriersGLES::BarrierBit(kBarrierKindCount));
}

TEST(MemoryBarriersGLES, ADrawAfterAGpuWriteToATextureIssuesOneTextureFetchBarrier)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const TextureID texture = device.AllocateTextureID();
    const uint8_t texels[16] = {};
    device.UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kGraphicsFormatRGBA8UNorm, 1, 0, 0);
    TextureRecordGLES* record = GetTextureRecord(texture);
    ASSERT_NE(nullptr, record);
    record->writtenAt = device.GetMemoryBarriers().WriteStamp(); // as an image store would
    GfxTextureParam param{};
    param.textureID = texture;
    GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
    for (int draw = 0; draw < 2; ++draw)
    {
        device.SetTextures(1, 1, &param); // fragment stage
        device.BeforeDrawCall();
    }
    EXPECT_EQ((std::vector<double>{GL_TEXTURE_FETCH_BARRIER_BIT}), BarrierArgs(recorder));
    device.DeleteTexture(texture);
    device.FreeTextureID(texture);
}
}
