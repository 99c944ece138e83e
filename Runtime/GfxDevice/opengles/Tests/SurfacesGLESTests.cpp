// Render-surface aliases, storageless and shell-made surfaces, set-up switches and texture
// copies of the OpenGL ES device, with Mesa's pixels and GL object queries as the oracle.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/ImageReadback.h"
#include "Runtime/GfxDevice/opengles/GLESShellEntryPoints.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Testing/GLCallRecorder.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
void UseColor(GfxDeviceGLES& device, RenderSurfaceHandle color, uint32_t flags = 0)
{
    RenderTargetSetup setup{};
    setup.colors[0] = color;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}

std::vector<uint8_t> Capture(GfxDeviceGLES& device, int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(size_t(width * height) * 4);
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, width, height, pixels.data()));
    return pixels;
}

void ClearColor(GfxDeviceGLES& device, int32_t size, float r, float g, float b)
{
    device.SetViewport(RectInt{0, 0, size, size});
    device.Clear(1, ColorRGBAf(r, g, b, 1), 1.0f, 0);
}

bool IsTexture(GfxDeviceGLES& device, uint32_t name)
{
    return device.GetApiLayer().GL().glIsTexture(name) == GL_TRUE;
}

constexpr uint32_t kRGBA8 = 8, kRGBA16Float = 48, kR32Float = 49;
}

TEST(SurfacesGLES, DestroyingOneOfTwoAliasesKeepsTheTexture)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(32, 32);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const TextureID first = device.AllocateTextureID(), second = device.AllocateTextureID();
    RenderSurfaceHandle color = device.CreateRenderColorSurface(first, 16, 16, 1, 1, 2, kRGBA8, 0);
    ASSERT_NE(nullptr, GetTextureRecord(first));
    const uint32_t name = GetTextureRecord(first)->name;
    RenderSurfaceHandle alias = device.CreateAliasRenderSurface(second, color);
    ASSERT_NE(nullptr, GetTextureRecord(second));
    EXPECT_EQ(name, GetTextureRecord(second)->name);

    // Drawing through the alias lands in the shared texture.
    UseColor(device, alias);
    ClearColor(device, 16, 1, 0, 0);
    UseColor(device, color);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(Capture(device, 1, 1)));
    UseColor(device, device.GetBackBufferColorSurface());

    device.DestroyRenderSurface(color);
    EXPECT_TRUE(IsTexture(device, name));
    EXPECT_EQ(nullptr, GetTextureRecord(first));
    EXPECT_NE(nullptr, GetTextureRecord(second));
    device.DestroyRenderSurface(alias);
    EXPECT_FALSE(IsTexture(device, name));
    EXPECT_EQ(nullptr, GetTextureRecord(second));
    device.FreeTextureID(first);
    device.FreeTextureID(second);
}

TEST(SurfacesGLES, TheSameSetupSwitchesOnceUnlessAskedToApplyAtOnce)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(32, 32);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const TextureID texture = device.AllocateTextureID();
    RenderSurfaceHandle color = device.CreateRenderColorSurface(texture, 16, 16, 1, 1, 2, kRGBA8, 0);
    UseColor(device, device.GetBackBufferColorSurface());
    device.GetFramebufferManager().ApplyPending(false);
    const GLContextHandle backBuffer = device.GetApiLayer().GetBoundFramebuffer(0);

    const uint64_t before = device.GetRenderTargetSwitchCount();
    UseColor(device, color);
    UseColor(device, color);
    EXPECT_EQ(before + 1, device.GetRenderTargetSwitchCount());
    // Pending until something needs the framebuffer.
    EXPECT_EQ(backBuffer.name, device.GetApiLayer().GetBoundFramebuffer(0).name);

    UseColor(device, device.GetBackBufferColorSurface());
    device.GetFramebufferManager().ApplyPending(false);
    UseColor(device, color, 0x10);
    EXPECT_EQ(before + 3, device.GetRenderTargetSwitchCount());
    EXPECT_NE(backBuffer.name, device.GetApiLayer().GetBoundFramebuffer(0).name);
    UseColor(device, color, 0x10);
    EXPECT_EQ(before + 4, device.GetRenderTargetSwitchCount());

    UseColor(device, device.GetBackBufferColorSurface());
    device.DestroyRenderSurface(color);
    device.FreeTextureID(texture);
}

TEST(SurfacesGLES, ShellSurfacesOverOutsideStorage)
{
    KELVO_REQUIRE_GL();
    EXPECT_EQ(nullptr, MakeStoragelessSurface(nullptr, false, SurfaceDescGLES{8, 8})); // no device yet
    KelvoTesting::GLESDeviceFixture fixture(32, 32);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;

    RenderSurfaceHandle storageless = MakeStoragelessSurface(nullptr, false, SurfaceDescGLES{32, 16});
    ASSERT_NE(nullptr, storageless);
    EXPECT_EQ(32, storageless->width);
    EXPECT_EQ(16, storageless->height);
    EXPECT_EQ(kSurfaceGLESNoStorage, storageless->flags & kSurfaceGLESNoStorage);
    EXPECT_EQ(0u, static_cast<RenderSurfaceGLES*>(storageless)->renderbuffer);
    EXPECT_EQ(0u, storageless->textureID);

    EXPECT_EQ(0u, device.SetSurfaceGLTexture(nullptr, 0));

    // A texture made outside the engine renders and reads back through its id.
    const GLESFunctions& gl = device.GetApiLayer().GL();
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 16, 16);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    device.InvalidateState();
    RenderSurfaceHandle wrapped = WrapGLESSurface(nullptr, true, name, 0, GL_RGBA8, SurfaceDescGLES{16, 16});
    ASSERT_NE(nullptr, wrapped);
    ASSERT_NE(0u, wrapped->textureID);
    ASSERT_NE(nullptr, GetTextureRecord(wrapped->textureID));
    EXPECT_EQ(name, GetTextureRecord(wrapped->textureID)->name);
    EXPECT_EQ(kRGBA8, GetTextureRecord(wrapped->textureID)->format);
    EXPECT_EQ(16, GetTextureRecord(wrapped->textureID)->width);
    UseColor(device, wrapped);
    ClearColor(device, 16, 0, 1, 0);
    UseColor(device, wrapped, 0x10);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), Capture(device, 1, 1));
    // The outside texture's own pixels changed: read them through a framebuffer of our own.
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    uint8_t pixel[4] = {};
    gl.glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), std::vector<uint8_t>(pixel, pixel + 4));
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    device.InvalidateState();

    UseColor(device, device.GetBackBufferColorSurface());
    const TextureID wrappedID = wrapped->textureID;
    device.DestroyRenderSurface(wrapped);
    device.DestroyRenderSurface(storageless);
    device.FreeTextureID(wrappedID);
}

TEST(SurfacesGLES, CopyTextureKeepsToFormatGroups)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(32, 32);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const TextureID rgba8 = device.AllocateTextureID(), r32 = device.AllocateTextureID(),
                    rgba16 = device.AllocateTextureID(), missing = device.AllocateTextureID();
    device.UploadTexture2D(rgba8, 2, nullptr, 0, 4, 4, kRGBA8, 1, 0, 0);
    device.UploadTexture2D(r32, 2, nullptr, 0, 4, 4, kR32Float, 1, 0, 0);
    device.UploadTexture2D(rgba16, 2, nullptr, 0, 4, 4, kRGBA16Float, 1, 0, 0);
    const GLESFunctions& gl = device.GetApiLayer().GL();
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    struct Case
    {
        TextureID source, destination;
        int copies;
        const char* message;
    };
    const Case cases[] = {
        {rgba8, r32, 1, nullptr},
        {rgba8, rgba16, 0,
            "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: "
            "src=32856, blockSize=4 ; dst=34842, blockSize=8)"},
        {missing, r32, 0,
            "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not "
            "created yet?"},
        {rgba8, missing, 0,
            "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is "
            "not created yet?"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message != nullptr ? c.message : "allowed");
        KelvoTesting::GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
        LogCapture log;
        device.CopyTexture(c.source, c.destination);
        EXPECT_EQ(c.copies, recorder.Count("glCopyImageSubData"));
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message));
        else
            EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(GLenum(GL_NO_ERROR), recorder.Forward().glGetError());
    }
    for (TextureID texture : {rgba8, r32, rgba16, missing})
    {
        device.DeleteTexture(texture);
        device.FreeTextureID(texture);
    }
}

TEST(SurfacesGLES, CopiedPixelsAndElementAndRegionCopies)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(32, 32);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    // A 16 x 16 pattern copied whole into a render texture reads back unchanged.
    std::vector<uint8_t> pattern(16 * 16 * 4);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(i * 7 + 3);
    const TextureID source = device.AllocateTextureID(), target = device.AllocateTextureID();
    device.UploadTexture2D(source, 2, pattern.data(), int32_t(pattern.size()), 16, 16, kRGBA8, 1, 0, 0);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(target, 16, 16, 1, 1, 2, kRGBA8, 0);
    device.CopyTexture(source, target);
    UseColor(device, color);
    EXPECT_EQ(pattern, Capture(device, 16, 16));
    UseColor(device, device.GetBackBufferColorSurface());

    // Element copies at mip 3 of a 16 x 4 texture copy 2 x 1; rectangles outside are refused.
    const TextureID wide = device.AllocateTextureID(), wideCopy = device.AllocateTextureID();
    device.UploadTexture2D(wide, 2, nullptr, 0, 16, 4, kRGBA8, 5, 0, 0);
    device.UploadTexture2D(wideCopy, 2, nullptr, 0, 16, 4, kRGBA8, 5, 0, 0);
    {
        KelvoTesting::GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
        device.CopyTextureElement(wide, 0, 3, 2, wideCopy, 0, 3, 2);
        const std::vector<KelvoTesting::GLCall> copies = recorder.Named("glCopyImageSubData");
        ASSERT_EQ(1u, copies.size());
        EXPECT_EQ(3, copies[0].args[2]); // source level
        EXPECT_EQ(2, copies[0].args[12]); // width
        EXPECT_EQ(1, copies[0].args[13]); // height
        EXPECT_EQ(1, copies[0].args[14]); // depth
        EXPECT_EQ(GLenum(GL_NO_ERROR), recorder.Forward().glGetError());
    }
    {
        KelvoTesting::GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
        LogCapture log;
        device.CopyTextureRegion(wide, 0, 0, 2, 12, 0, 0, 8, 2, 1, wideCopy, 0, 0, 2, 0, 0, 0); // 12 + 8 > 16
        device.CopyTextureRegion(wide, 0, 1, 2, 0, 0, 0, 8, 2, 1, wideCopy, 0, 1, 2, 2, 1, 0); // 1 + 2 > 2
        device.CopyTextureElement(wide, 0, 5, 2, wideCopy, 0, 5, 2); // no mip 5
        EXPECT_EQ(3, log.CountContaining("Graphics.CopyTexture region outside the textures"));
        device.CopyTextureRegion(wide, 0, 0, 2, 8, 2, 0, 8, 2, 1, wideCopy, 0, 0, 2, 0, 0, 0);
        EXPECT_EQ(1, recorder.Count("glCopyImageSubData"));
        EXPECT_EQ(GLenum(GL_NO_ERROR), recorder.Forward().glGetError());
    }
    device.DestroyRenderSurface(color);
    for (TextureID texture : {source, target, wide, wideCopy})
    {
        device.DeleteTexture(texture);
        device.FreeTextureID(texture);
    }
}

namespace
{
// The test's stand-in for the image subsystem: an ImageReference is one of these.
struct TestImage
{
    ImageReadbackTarget target;
};
bool DescribeTestImage(ImageReference* image, ImageReadbackTarget& out)
{
    out = reinterpret_cast<TestImage*>(image)->target;
    return true;
}
}

TEST(SurfacesGLES, ReadbackImageWritesAtAnOffsetAndRefusesRectanglesOutside)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(32, 32);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ImageReadbackHooks hooks;
    hooks.describe = &DescribeTestImage;
    const ImageReadbackHooks previous = SetImageReadbackHooks(hooks);
    ClearColor(device, 32, 1, 0, 1); // the default framebuffer

    std::vector<uint8_t> memory(8 * 8 * 4, 0);
    TestImage image{ImageReadbackTarget{memory.data(), 8, 8, 8 * 4, 4}};
    ImageReference* reference = reinterpret_cast<ImageReference*>(&image);
    ASSERT_TRUE(device.ReadbackImage(reference, 0, 0, 4, 2, 3, 5));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool written = x >= 3 && x < 7 && y >= 5 && y < 7;
            const uint8_t* p = &memory[size_t(y * 8 + x) * 4];
            EXPECT_EQ(written ? (std::vector<uint8_t>{255, 0, 255, 255}) : (std::vector<uint8_t>{0, 0, 0, 0}),
                std::vector<uint8_t>(p, p + 4))
                << x << ',' << y;
        }

    const std::vector<uint8_t> before = memory;
    struct Case
    {
        int32_t left, bottom, width, height, destX, destY;
    };
    for (const Case& c : {Case{30, 0, 4, 1, 0, 0}, Case{0, 31, 1, 2, 0, 0}, Case{0, 0, 4, 1, 6, 0},
             Case{0, 0, 1, 4, 0, 6}, Case{-1, 0, 1, 1, 0, 0}, Case{0, 0, 1, 1, -1, 0}, Case{0, 0, 0, 1, 0, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.left << ' ' << c.bottom << ' ' << c.width << ' ' << c.height << ' '
                                        << c.destX << ' ' << c.destY);
        LogCapture log;
        EXPECT_FALSE(device.ReadbackImage(reference, c.left, c.bottom, c.width, c.height, c.destX, c.destY));
        EXPECT_TRUE(log.Contains("Reading pixels out of bounds of the current active render texture"));
    }
    EXPECT_EQ(before, memory);

    // Another image format needs the image conversion, which is not installed here.
    image.target.format = 5;
    {
        LogCapture log;
        EXPECT_FALSE(device.ReadbackImage(reference, 0, 0, 1, 1, 0, 0));
        EXPECT_TRUE(log.Contains("ReadbackImage: no conversion into image format 5"));
    }
    SetImageReadbackHooks(previous);
    EXPECT_FALSE(device.ReadbackImage(reference, 0, 0, 1, 1, 0, 0)); // no describer
}

namespace
{
// A colour render texture of its own texture id, given back by the destructor.
struct ColorTarget
{
    ColorTarget(GfxDeviceGLES& device, int32_t size, int32_t samples, uint32_t format) : device(device)
    {
        texture = device.AllocateTextureID();
        surface = device.CreateRenderColorSurface(samples > 1 ? 0 : texture, size, size, samples, 1, 2, format, 0);
    }
    ~ColorTarget()
    {
        if (device.GetBackBufferColorSurface() != nullptr)
            UseColor(device, device.GetBackBufferColorSurface());
        device.DestroyRenderSurface(surface);
        device.DeleteTexture(texture);
        device.FreeTextureID(texture);
    }
    GfxDeviceGLES& device;
    TextureID texture = 0;
    RenderSurfaceHandle surface = nullptr;
};
}

TEST(SurfacesGLES, ReadsResolveMultisampledTargetsAndClampFloatOnes)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(32, 32);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    struct Case
    {
        int32_t samples;
        uint32_t format;
        float r, g, b;
        std::vector<uint8_t> expected;
    };
    // Float channels past 0..1 clamp as a fixed-point read would.
    for (const Case& c : {Case{4, kRGBA8, 0, 1, 0, {0, 255, 0, 255}}, Case{1, kRGBA16Float, 0.5f, 2, -1, {128, 255, 0, 255}},
             Case{4, kRGBA16Float, 1, 0.25f, 0, {255, 64, 0, 255}}})
    {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, format " << c.format);
        ColorTarget target(device, 8, c.samples, c.format);
        ASSERT_NE(nullptr, target.surface);
        UseColor(device, target.surface);
        ClearColor(device, 8, c.r, c.g, c.b);
        std::vector<uint8_t> pixels(8 * 8 * 4, 7);
        ASSERT_TRUE(device.CaptureScreenshot(0, 0, 8, 8, pixels.data()));
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(c.expected, std::vector<uint8_t>(&pixels[size_t(i) * 4], &pixels[size_t(i) * 4 + 4])) << i;
        // The read left the target bound for drawing.
        ClearColor(device, 8, 0, 0, 1);
        ASSERT_TRUE(device.CaptureScreenshot(3, 3, 1, 1, pixels.data()));
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4));
    }
}

TEST(SurfacesGLES, GrabCopiesARectangleOfTheTargetToTheTextureOrigin)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(32, 32);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    struct Case
    {
        int32_t samples;
        uint32_t sourceFormat, destinationFormat;
        int32_t x, y, size; // the grabbed square
    };
    // Copy-texture, framebuffer blit (float source), and both multisampled paths: straight
    // into the texture for the whole target, through a temporary for a part of it.
    for (const Case& c : {Case{1, kRGBA8, kRGBA8, 2, 3, 4}, Case{1, kRGBA16Float, kRGBA8, 1, 0, 4},
             Case{4, kRGBA8, kRGBA8, 0, 0, 8}, Case{4, kRGBA8, kRGBA8, 4, 4, 4}})
    {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, " << c.sourceFormat << " -> " << c.destinationFormat
                                        << " at " << c.x << ',' << c.y << " size " << c.size);
        ColorTarget destination(device, 8, 1, c.destinationFormat), source(device, 8, c.samples, c.sourceFormat);
        ASSERT_NE(nullptr, destination.surface);
        ASSERT_NE(nullptr, source.surface);
        UseColor(device, destination.surface);
        ClearColor(device, 8, 0, 0, 1);
        UseColor(device, source.surface);
        ClearColor(device, 8, 1, 0, 0);
        device.GrabIntoRenderTexture(destination.surface, nullptr, c.x, c.y, c.size, c.size);
        UseColor(device, destination.surface);
        const std::vector<uint8_t> pixels = Capture(device, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const bool grabbed = x < c.size && y < c.size;
                const uint8_t* p = &pixels[size_t(y * 8 + x) * 4];
                EXPECT_EQ(grabbed ? (std::vector<uint8_t>{255, 0, 0, 255}) : (std::vector<uint8_t>{0, 0, 255, 255}),
                    std::vector<uint8_t>(p, p + 4))
                    << x << ',' << y;
            }
    }
}

TEST(SurfacesGLES, GrabPathsByFormatShiftTheRegionToTheOriginAndKeepTheDeviceState)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(32, 32);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    constexpr uint32_t kRGBA8UInt = 16;
    struct Case
    {
        const char* path;
        uint32_t sourceFormat;
        bool sourceTexture; // false: a renderbuffer
        const char* call; // the GL call only that path makes
    };
    // The texel at (x, y) of the source is {16x, 16y, 100, 255}; integer sources hold the same
    // numbers and read back as them.
    const Case cases[] = {{"shader copy", kRGBA8, true, "glDrawElements"},
        {"copy-texture from a renderbuffer", kRGBA8, false, "glCopyTexSubImage2D"},
        {"through memory from integers", kRGBA8UInt, true, "glReadPixels"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ColorTarget destination(device, 8, 1, kRGBA8);
        const TextureID sourceId = device.AllocateTextureID();
        RenderSurfaceHandle source
            = device.CreateRenderColorSurface(c.sourceTexture ? sourceId : 0, 8, 8, 1, 1, 2, int32_t(c.sourceFormat), 0);
        ASSERT_NE(nullptr, source);
        ASSERT_NE(nullptr, destination.surface);
        UseColor(device, destination.surface);
        ClearColor(device, 8, 0, 0, 1);
        std::vector<uint8_t> pattern(8 * 8 * 4);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
            {
                uint8_t* p = &pattern[size_t(y * 8 + x) * 4];
                p[0] = uint8_t(16 * x), p[1] = uint8_t(16 * y), p[2] = 100, p[3] = 255;
            }
        UseColor(device, source);
        if (c.sourceTexture)
            device.UploadTextureSubData2D(sourceId, pattern.data(), int32_t(pattern.size()), 0, 0, 0, 8, 8,
                int32_t(c.sourceFormat), 0);
        else
        {
            // A renderbuffer takes its pattern from a blit of a texture holding it.
            ColorTarget staging(device, 8, 1, kRGBA8);
            device.UploadTextureSubData2D(staging.texture, pattern.data(), int32_t(pattern.size()), 0, 0, 0, 8, 8,
                kRGBA8, 0);
            UseColor(device, staging.surface);
            device.GetFramebufferManager().ApplyPending(false);
            ApiLayerGLES& api = device.GetApiLayer();
            const GLContextHandle from = api.GetBoundFramebuffer(0);
            UseColor(device, source);
            device.GetFramebufferManager().ApplyPending(false);
            api.BlitFramebufferSimple(from, 1, api.GetBoundFramebuffer(0), 8, 8, 0);
        }
        // A state the grab must leave as it found it.
        device.SetViewport(RectInt{1, 1, 5, 5});
        device.SetScissorRect(RectInt{0, 0, 6, 6});
        GLint viewport[4] = {};
        const GLESFunctions& gl = device.GetApiLayer().GL();
        auto enabled = [&gl](GLenum capability) {
            GLint value = 0;
            gl.glGetIntegerv(capability, &value);
            return value;
        };
        const GLint blendBefore = enabled(GL_BLEND);
        {
            KelvoTesting::GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
            device.GrabIntoRenderTexture(destination.surface, nullptr, 2, 3, 4, 4);
            EXPECT_EQ(1, recorder.Count(c.call));
        }
        gl.glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ((std::vector<GLint>{1, 1, 5, 5}), std::vector<GLint>(viewport, viewport + 4));
        EXPECT_EQ(1, enabled(GL_SCISSOR_TEST));
        EXPECT_EQ(blendBefore, enabled(GL_BLEND));
        device.DisableScissor();
        const TextureRecordGLES* record = GetTextureRecord(destination.texture);
        ASSERT_NE(nullptr, record);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
            {
                const bool grabbed = x < 4 && y < 4;
                const uint32_t expected = grabbed
                    ? (255u << 24 | 100u << 16 | uint32_t(16 * (y + 3)) << 8 | uint32_t(16 * (x + 2)))
                    : 0xFFFF0000u;
                EXPECT_EQ(expected, KelvoTesting::ReadTexel(device.GetApiLayer(), record->name, GL_TEXTURE_2D, 0, 0,
                                        x, y))
                    << x << ',' << y;
            }
        UseColor(device, destination.surface);
        device.DestroyRenderSurface(source);
        device.DeleteTexture(sourceId);
        device.FreeTextureID(sourceId);
        EXPECT_EQ(GLenum(GL_NO_ERROR), gl.glGetError());
    }
}

TEST(SurfacesGLES, GrabRefusesRectanglesPastTheTargetOrTheTexture)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(32, 32);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ColorTarget destination(device, 4, 1, kRGBA8), source(device, 8, 1, kRGBA8);
    UseColor(device, destination.surface);
    ClearColor(device, 4, 0, 0, 1);
    UseColor(device, source.surface);
    ClearColor(device, 8, 1, 0, 0);
    struct Case
    {
        int32_t x, y, width, height;
    };
    for (const Case& c : {Case{6, 0, 4, 1}, Case{0, 7, 1, 2}, Case{0, 0, 5, 1}, Case{-1, 0, 1, 1}, Case{0, 0, 0, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.x << ' ' << c.y << ' ' << c.width << ' ' << c.height);
        LogCapture log;
        device.GrabIntoRenderTexture(destination.surface, nullptr, c.x, c.y, c.width, c.height);
        EXPECT_TRUE(log.Contains("Grabbing pixels out of bounds of the current render target or the destination texture"));
    }
    UseColor(device, destination.surface);
    const std::vector<uint8_t> pixels = Capture(device, 4, 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), std::vector<uint8_t>(&pixels[size_t(i) * 4], &pixels[size_t(i) * 4 + 4]))
            << i;
}
