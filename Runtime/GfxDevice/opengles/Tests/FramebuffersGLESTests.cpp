// Framebuffers, deferred binding and the texture blitter of the OpenGL ES device on Mesa.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Testing/GLCallRecorder.h"
#include "Runtime/Testing/LogCapture.h"

namespace FramebuffersGLESTestsImpl
{
using KelvoTesting::GLCallRecorder;
using KelvoTesting::GLESDeviceFixture;

RenderSurfaceGLES ColorRenderbuffer(ApiLayerGLES& api, int32_t size)
{
    RenderSurfaceGLES surface{};
    surface.width = surface.height = static_cast<uint16_t>(size);
    surface.samples = surface.mipCount = 1;
    surface.dim = 2;
    surface.colorSurface = 1;
    surface.format = kGraphicsFormatRGBA8UNorm;
    surface.renderbuffer = api.CreateRenderbuffer(1, surface.format, size, size);
    return surface;
}

SurfaceSetupGLES SetupOf(RenderSurfaceGLES& color)
{
    SurfaceSetupGLES setup;
    setup.colors[0] = &color;
    setup.colorCount = 1;
    return setup;
}

TEST(FramebuffersGLES, TwoSetUpsWithoutADrawBindOnceAtTheNextClear)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    FramebufferManagerGLES& manager = fixture.device->GetFramebufferManager();
    RenderSurfaceGLES a = ColorRenderbuffer(api, 4), b = ColorRenderbuffer(api, 4);
    manager.BindCurrent(0);
    manager.GetFramebuffer(SetupOf(a));
    const GLContextHandle second = manager.GetFramebuffer(SetupOf(b));
    GLCallRecorder recorder(api.GetFunctions());
    manager.SetRenderTargets(SetupOf(a));
    manager.SetRenderTargets(SetupOf(b));
    EXPECT_EQ(0, recorder.Count("glBindFramebuffer")) << recorder.Names();
    fixture.device->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ASSERT_EQ(1, recorder.Count("glBindFramebuffer")) << recorder.Names();
    EXPECT_EQ(double(second.name), recorder.Named("glBindFramebuffer")[0].args[1]);
    uint8_t pixel[4] = {};
    api.BindFramebuffer(1, second);
    api.GL().glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(0, pixel[1]);
}

TEST(FramebuffersGLES, DestroyingTheActiveTargetFallsBackToTheDefaultFramebuffer)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    FramebufferManagerGLES& manager = fixture.device->GetFramebufferManager();
    RenderSurfaceGLES target = ColorRenderbuffer(api, 4);
    manager.SetRenderTargets(SetupOf(target));
    fixture.device->BeforeDrawCall();
    const size_t framebuffers = manager.GetFramebufferCount();
    LogCapture log;
    manager.ReleaseSurface(target);
    EXPECT_EQ(1, log.CountContaining(
        "RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(framebuffers - 1, manager.GetFramebufferCount());
    EXPECT_EQ(int32_t(fixture.host.GetDefaultFramebuffer()), api.GetInteger(GL_DRAW_FRAMEBUFFER_BINDING));
    api.DeleteRenderbuffer(target.renderbuffer);
}

TEST(TextureBlitterGLES, BothLevelsProgramsLinkOnMesaAndTheBlitCopiesTexels)
{
    KELVO_REQUIRE_GL();
    for (int32_t kind : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x})
    {
        SCOPED_TRACE(kind);
        GLESDeviceFixture fixture(4, 4, kind);
        ASSERT_NE(nullptr, fixture.device);
        GfxDeviceGLES& device = *fixture.device;
        ApiLayerGLES& api = device.GetApiLayer();
        TextureBlitterGLES& blitter = device.GetFramebufferManager().GetBlitter();
        ASSERT_NE(0u, blitter.GetProgram());
        uint32_t texture = api.CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 1, 1, 2, 2, 1);
        const uint8_t texels[16] = {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255};
        api.UploadTextureRegion(texture, GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 0, 0, 0, 2, 2, texels);
        const float whole[4] = {0, 0, 1, 1};
        blitter.Blit(device, texture, whole);
        const KelvoTesting::Frame frame = fixture.host.ReadColor();
        EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 255}), std::vector<uint8_t>(frame.rgba.begin(), frame.rgba.begin() + 4));
        EXPECT_EQ(GLenum(GL_NO_ERROR), api.GL().glGetError());
        api.DeleteTexture(texture);
    }
}

void FailLink(GLuint, GLenum pname, GLint* value)
{
    *value = pname == GL_LINK_STATUS ? 0 : 0;
}

// Before the fix Create reported a blitter whose program had not linked.
TEST(TextureBlitterGLES, AProgramThatDoesNotLinkIsNoBlitter)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    GLCallRecorder recorder(api.GetFunctions());
    recorder.Forward().glGetProgramiv = &FailLink;
    LogCapture log;
    TextureBlitterGLES blitter;
    EXPECT_FALSE(blitter.Create(api, true, false));
    EXPECT_EQ(0u, blitter.GetProgram());
    EXPECT_EQ(1, log.CountContaining("-------- GLSL link failed, no info log provided."));
}
TEST(FramebuffersGLES, BlitsCopyPixelsAndPutTheBindingsBack)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    FramebufferManagerGLES& manager = fixture.device->GetFramebufferManager();
    RenderSurfaceGLES source = ColorRenderbuffer(api, 8);
    const GLContextHandle sourceFramebuffer = manager.GetFramebuffer(SetupOf(source));
    manager.SetRenderTargets(SetupOf(source));
    fixture.device->Clear(1, ColorRGBAf(1, 0, 1, 1), 1.0f, 0);
    const GLContextHandle defaultFramebuffer = manager.GetDefaultFramebufferHandle();
    const GLContextHandle draw = api.GetBoundFramebuffer(0), read = api.GetBoundFramebuffer(1);
    GLCallRecorder recorder(api.GetFunctions());
    api.BlitFramebufferSimple(sourceFramebuffer, 3, defaultFramebuffer, 8, 8, 0);
    ASSERT_EQ(1, recorder.Count("glBlitFramebuffer"));
    EXPECT_EQ(double(GL_NEAREST), recorder.Named("glBlitFramebuffer")[0].args[9]);
    EXPECT_TRUE(draw == api.GetBoundFramebuffer(0));
    EXPECT_TRUE(read == api.GetBoundFramebuffer(1));
    const KelvoTesting::Frame frame = fixture.host.ReadColor();
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 255, 255}), std::vector<uint8_t>(frame.rgba.begin(), frame.rgba.begin() + 4));
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.GL().glGetError());
    api.DeleteRenderbuffer(source.renderbuffer);
}
}
