// Read-back on the Metal device: bounds, row order, write-only back buffers and the
// asynchronous reads of compute buffers and texture slices.
#include <gtest/gtest.h>
#include <cstring>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/AsyncReadback.h"
#include "Runtime/GfxDevice/ImageReadback.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/FrameTimingManagerMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Testing/LogCapture.h"

using MetalTests::MetalDeviceScope;

namespace
{
struct ReadbackTestImage
{
    ImageReadbackTarget target;
};
bool DescribeReadbackTestImage(ImageReference* image, ImageReadbackTarget& out)
{
    out = reinterpret_cast<ReadbackTestImage*>(image)->target;
    return true;
}

// Installs the test's image description for the scope.
struct ScopedReadbackHooks
{
    ScopedReadbackHooks()
    {
        ImageReadbackHooks hooks;
        hooks.describe = &DescribeReadbackTestImage;
        previous = SetImageReadbackHooks(hooks);
    }
    ~ScopedReadbackHooks() { SetImageReadbackHooks(previous); }
    ImageReadbackHooks previous;
};

MTLTexture& SurfaceTexture(RenderSurfaceHandle surface)
{
    return *static_cast<RenderSurfaceMetal*>(surface)->texture;
}
}

TEST(GfxDeviceMetalReadback, ReadingARenderTextureOfExactlyItsSizeSucceedsAndOnePixelMoreFails)
{
    ScopedReadbackHooks hooks;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    RenderSurfaceHandle color = device.CreateRenderColorSurface(930, 8, 4, 1, 1, 2, 7, 0);
    RenderTargetSetup setup{};
    setup.colors[0] = color;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    device.SetRenderTargets(setup);
    std::vector<uint8_t> rows(8 * 4 * 4);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i);
    SurfaceTexture(color).replaceRegion(MTLRegion{{0, 0, 0}, {8, 4, 1}}, 0, 0, rows.data(), 8 * 4);

    std::vector<uint8_t> memory(8 * 4 * 4, 0xEE);
    ReadbackTestImage image{ImageReadbackTarget{memory.data(), 8, 4, 8 * 4, 4}};
    auto* reference = reinterpret_cast<ImageReference*>(&image);
    ASSERT_TRUE(device.ReadbackImage(reference, 0, 0, 8, 4, 0, 0));
    // The image's first row is the bottom one: the texture's last.
    std::vector<uint8_t> bottomUp;
    for (int row = 3; row >= 0; --row)
        bottomUp.insert(bottomUp.end(), rows.begin() + row * 32, rows.begin() + row * 32 + 32);
    EXPECT_EQ(bottomUp, memory);
    struct Case
    {
        int32_t width, height;
    };
    for (const Case& c : {Case{9, 4}, Case{8, 5}})
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        LogCapture log;
        EXPECT_FALSE(device.ReadbackImage(reference, 0, 0, c.width, c.height, 0, 0));
        EXPECT_EQ(1, log.CountContaining("Reading pixels out of bounds of the current active render texture"));
    }
    MetalTests::BindBackBuffer(device);
    device.DestroyRenderSurface(color);
}

TEST(GfxDeviceMetalReadback, TheBackBuffersBottomRowIsTheTexturesLastRowAndWriteOnlyBuffersAreRefused)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    scope.host.layer.framebufferOnly = false;
    device.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0); // takes the frame's drawable
    ASSERT_NE(nullptr, static_cast<RenderSurfaceMetal*>(device.GetBackBufferColorSurface())->texture);
    MTLTexture& drawable = SurfaceTexture(device.GetBackBufferColorSurface());
    drawable.framebufferOnly = false;
    const uint8_t bgra[4] = {30, 20, 10, 40};
    ASSERT_TRUE(drawable.replaceRegion(MTLRegion{{0, drawable.height() - 1, 0}, {1, 1, 1}}, 0, 0, bgra, 4));
    uint8_t rgba[4] = {};
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 1, 1, rgba));
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 40}), std::vector<uint8_t>(rgba, rgba + 4));

    // Before the fix the unfilled buffer was copied out and success reported.
    drawable.framebufferOnly = true;
    LogCapture log;
    uint8_t untouched[4] = {1, 2, 3, 4};
    EXPECT_FALSE(device.CaptureScreenshot(0, 0, 1, 1, untouched));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), std::vector<uint8_t>(untouched, untouched + 4));
    EXPECT_EQ(1, log.CountContaining("Metal: Cannot read pixels from write-only backbuffer. Uncheck 'Metal "
                                     "Write-Only Backbuffer' in PlayerSettings."));
}

TEST(GfxDeviceMetalReadback, ABufferReadDeliversTheBytesBehindTheCounterWhenTheGPUCompletes)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    GfxBufferDesc desc;
    desc.size = 32;
    desc.target = kGfxBufferTargetCompute;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    std::vector<uint8_t> values(32);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint8_t(100 + i);
    device.InitializeBuffer(buffer, values.data(), 0);

    GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
    uint8_t out[16] = {};
    AsyncReadbackRequest request;
    request.resourceID = static_cast<BufferMetal*>(buffer)->computeID;
    request.destination = out;
    request.kind = kAsyncReadbackBuffer;
    request.x = 8;
    request.width = 16;
    request.height = request.depth = 1;
    MTLHostGPU::Hold();
    device.RequestAsyncReadback(data, &request);
    device.UpdateAsyncReadbackData(data, false);
    EXPECT_EQ(kAsyncReadbackStatusInFlight, data->status);
    MTLHostGPU::Release();
    device.UpdateAsyncReadbackData(data, true);
    EXPECT_EQ(0, data->status);
    EXPECT_EQ(std::vector<uint8_t>(values.begin() + 8, values.begin() + 24), std::vector<uint8_t>(out, out + 16));

    // A refused request on the reused record no longer reports the old data as done.
    struct Case
    {
        const char* what;
        uint32_t id;
        int32_t kind, x;
    };
    for (const Case& c : {Case{"missing buffer", 9999, kAsyncReadbackBuffer, 0}, Case{"past the end", request.resourceID, kAsyncReadbackBuffer, 20},
             Case{"unknown kind", request.resourceID, 9, 0}})
    {
        SCOPED_TRACE(c.what);
        AsyncReadbackRequest refused = request;
        refused.resourceID = c.id;
        refused.kind = c.kind;
        refused.x = c.x;
        device.RequestAsyncReadback(data, &refused);
        device.UpdateAsyncReadbackData(data, true);
        EXPECT_EQ(kAsyncReadbackStatusUnsupported, data->status);
    }
    device.DeleteAsyncReadbackData(data);
    EXPECT_EQ(nullptr, data);
    device.DeleteBuffer(buffer);
}

TEST(GfxDeviceMetalReadback, SlicesOfAnArrayComeOneAfterTheOther)
{
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    std::vector<uint8_t> slices(4 * 2 * 2 * 4);
    for (size_t i = 0; i < slices.size(); ++i)
        slices[i] = uint8_t(i);
    ASSERT_TRUE(device.GetTextureBindings().UploadTexture(940, 5, 4, false, slices.data(), slices.size(), 16, 2, 2, 4, 1));
    GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
    std::vector<uint8_t> out(2 * 16, 0);
    AsyncReadbackRequest request;
    request.resourceID = 940;
    request.destination = out.data();
    request.format = int32_t(GetGraphicsFormat(4, false));
    request.kind = kAsyncReadbackTexture2DArray;
    request.z = 2;
    request.width = request.height = 2;
    request.depth = 2;
    device.RequestAsyncReadback(data, &request);
    device.UpdateAsyncReadbackData(data, true);
    EXPECT_EQ(0, data->status);
    EXPECT_EQ(std::vector<uint8_t>(slices.begin() + 32, slices.end()), out);
    device.DeleteAsyncReadbackData(data);
    device.DeleteTexture(940);
}

TEST(GfxDeviceMetalReadback, FrameTimingsAreCapturedAfterPresentsNewestFirst)
{
    MetalDeviceScope scope;
    FrameTimingManager* deviceTiming = scope.device->GetFrameTimingManager();
    ASSERT_NE(nullptr, deviceTiming);
    CapturedFrameTiming captured[3];
    deviceTiming->CaptureRecentFrames();
    EXPECT_EQ(0u, deviceTiming->CapturedFrames(captured, 3));

    FrameTimingManagerMetal timing;
    const uint32_t first[3] = {1, 2, 3}, second[3] = {4, 5, 6};
    timing.OnBeginFrame(10000000);
    timing.SetFrameTimingData(first);
    timing.AddGPUTime(0.004);
    timing.OnEndFrame(10166667);
    timing.CaptureRecentFrames();
    EXPECT_EQ(0u, timing.CapturedFrames(captured, 3)); // not presented yet
    timing.OnPresent(10200000);
    timing.CaptureRecentFrames();
    ASSERT_EQ(1u, timing.CapturedFrames(captured, 3));
    EXPECT_NEAR(16.6667, captured[0].cpuFrameTimeMs, 1e-9);
    EXPECT_DOUBLE_EQ(4.0, captured[0].gpuFrameTimeMs);
    EXPECT_EQ(10166667u, captured[0].endTime);
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 3}), std::vector<uint32_t>(captured[0].presentationValues, captured[0].presentationValues + 3));

    timing.OnBeginFrame(20000000);
    timing.SetFrameTimingData(second);
    timing.OnEndFrame(20100000);
    timing.OnPresent(20200000);
    timing.CaptureRecentFrames();
    ASSERT_EQ(2u, timing.CapturedFrames(captured, 3));
    EXPECT_DOUBLE_EQ(10.0, captured[0].cpuFrameTimeMs);
    EXPECT_EQ(10200000u, captured[0].presentTime);
    EXPECT_NEAR(16.6667, captured[1].cpuFrameTimeMs, 1e-9);
}
