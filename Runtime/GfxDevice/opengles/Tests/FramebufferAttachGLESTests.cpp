// Texture attachments of the OpenGL ES framebuffer manager on Mesa: single layers, every layer
// at once, cube faces, clamped mip levels and multiview; framebuffer labels; framebuffers of
// surfaces destroyed while another context was current.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Testing/GLCallRecorder.h"
#include "Runtime/Testing/LogCapture.h"

namespace FramebufferAttachGLESTestsImpl
{
using KelvoTesting::GLCallRecorder;
using KelvoTesting::GLESDeviceFixture;

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000; // RGBA bytes, little end first

// A colour surface over a texture of the dimension made by the test.
RenderSurfaceGLES TextureSurface(uint32_t textureID, uint32_t glTexture, int32_t dimension, int32_t size,
    int32_t layers, int32_t mips = 1)
{
    RenderSurfaceGLES surface{};
    surface.textureID = textureID;
    surface.glTexture = glTexture;
    surface.width = surface.height = static_cast<uint16_t>(size);
    surface.depth = static_cast<uint16_t>(layers);
    surface.samples = 1;
    surface.mipCount = static_cast<uint8_t>(mips);
    surface.dim = dimension;
    surface.colorSurface = 1;
    surface.format = kGraphicsFormatRGBA8UNorm;
    return surface;
}

SurfaceSetupGLES SetupOf(RenderSurfaceGLES& color, int32_t slice, int32_t face = -1, int32_t mip = 0)
{
    SurfaceSetupGLES setup;
    setup.colors[0] = &color;
    setup.colorCount = 1;
    setup.slice = slice;
    setup.cubeFace = face;
    setup.mipLevel = mip;
    return setup;
}

// Clears everything the framebuffer's colour attachment covers.
void ClearThrough(ApiLayerGLES& api, GLContextHandle framebuffer, float r, float g, float b)
{
    const GLContextHandle previous = api.GetBoundFramebuffer(0);
    api.BindFramebuffer(0, framebuffer);
    api.GL().glClearColor(r, g, b, 1);
    api.GL().glClear(GL_COLOR_BUFFER_BIT);
    api.BindFramebuffer(0, previous);
}

// The texel at (1, 1) of one layer of an array texture.
uint32_t LayerTexel(ApiLayerGLES& api, uint32_t texture, int32_t layer)
{
    return KelvoTesting::ReadTexel(api, texture, GL_TEXTURE_2D_ARRAY, layer, 0, 1, 1);
}

// The texel at (1, 1) of one face of a cube texture.
uint32_t FaceTexel(ApiLayerGLES& api, uint32_t texture, int32_t face)
{
    return KelvoTesting::ReadTexel(api, texture, GL_TEXTURE_CUBE_MAP, face, 0, 1, 1);
}

TEST(FramebufferAttachGLES, OneLayerOrEveryLayerOfAnArrayTexture)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    FramebufferManagerGLES& manager = fixture.device->GetFramebufferManager();
    uint32_t texture = api.CreateTexture(GL_TEXTURE_2D_ARRAY, kGraphicsFormatRGBA8UNorm, 1, 1, 4, 4, 3);
    RenderSurfaceGLES surface = TextureSurface(90001, texture, kTexDim2DArray, 4, 3);

    const GLContextHandle layered = manager.GetFramebuffer(SetupOf(surface, -1));
    const GLContextHandle layerOne = manager.GetFramebuffer(SetupOf(surface, 1));
    EXPECT_NE(layered.name, layerOne.name);
    ClearThrough(api, layered, 0, 0, 1); // every layer
    ClearThrough(api, layerOne, 1, 0, 0); // layer 1 only
    EXPECT_EQ(kBlue, LayerTexel(api, texture, 0));
    EXPECT_EQ(kRed, LayerTexel(api, texture, 1));
    EXPECT_EQ(kBlue, LayerTexel(api, texture, 2));
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.GL().glGetError());
    manager.ReleaseSurface(surface);
    api.DeleteTexture(texture);
}

TEST(FramebufferAttachGLES, CubeFacesAreAttachedOneByOneAndFacesOutsideTheCubeAreClamped)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    FramebufferManagerGLES& manager = fixture.device->GetFramebufferManager();
    uint32_t texture = api.CreateTexture(GL_TEXTURE_CUBE_MAP, kGraphicsFormatRGBA8UNorm, 1, 1, 4, 4, 1);
    RenderSurfaceGLES surface = TextureSurface(90002, texture, kTexDimCube, 4, 1);
    ClearThrough(api, manager.GetFramebuffer(SetupOf(surface, 0, 0)), 0, 0, 1);
    ClearThrough(api, manager.GetFramebuffer(SetupOf(surface, 0, 3)), 0, 1, 0);
    ClearThrough(api, manager.GetFramebuffer(SetupOf(surface, 0, 9)), 1, 0, 0); // face 5
    EXPECT_EQ(kBlue, FaceTexel(api, texture, 0));
    EXPECT_EQ(kGreen, FaceTexel(api, texture, 3));
    EXPECT_EQ(kRed, FaceTexel(api, texture, 5));
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.GL().glGetError());
    manager.ReleaseSurface(surface);
    api.DeleteTexture(texture);
}

TEST(FramebufferAttachGLES, MipLevelsBeyondTheTextureAttachItsLastLevel)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    FramebufferManagerGLES& manager = fixture.device->GetFramebufferManager();
    uint32_t texture = api.CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 2, 1, 8, 8, 1);
    RenderSurfaceGLES surface = TextureSurface(90003, texture, kTexDim2D, 8, 1, 2);
    GLCallRecorder recorder(api.GetFunctions());
    manager.GetFramebuffer(SetupOf(surface, 0, -1, 3));
    const std::vector<KelvoTesting::GLCall> attaches = recorder.Named("glFramebufferTexture2D");
    ASSERT_EQ(1u, attaches.size());
    EXPECT_EQ(1, attaches[0].args[4]);
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.GL().glGetError());
    manager.ReleaseSurface(surface);
    api.DeleteTexture(texture);
}

std::vector<std::vector<double>> g_MultiviewCalls;
void GL_APIENTRY RecordMultiview(GLenum target, GLenum attachment, GLuint texture, GLint level, GLint base, GLsizei views)
{
    g_MultiviewCalls.push_back({double(target), double(attachment), double(texture), double(level), double(base),
        double(views)});
}

TEST(FramebufferAttachGLES, MultiviewSurfacesAttachEveryLayerAsAView)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    FramebufferManagerGLES& manager = fixture.device->GetFramebufferManager();
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool savedMultiview = caps.hasMultiview;
    caps.hasMultiview = true;
    RenderSurfaceGLES color = TextureSurface(90004, 7, kTexDim2DArray, 4, 2);
    color.flags |= kSurfaceGLESMultiview;
    RenderSurfaceGLES plain = TextureSurface(90005, 8, kTexDim2DArray, 4, 2);
    g_MultiviewCalls.clear();
    {
        GLCallRecorder recorder(api.GetFunctions());
        recorder.Forward().glFramebufferTextureMultiviewOVR = &RecordMultiview;
        recorder.Forward().glFramebufferTexture = nullptr; // nothing reaches Mesa for the made-up names
        recorder.Forward().glFramebufferTextureLayer = nullptr;
        recorder.Forward().glDrawBuffers = nullptr;
        manager.AttachTexture(SetupOf(color, -1), color, GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        manager.AttachTexture(SetupOf(plain, -1), plain, GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        EXPECT_EQ(1, recorder.Count("glFramebufferTexture")); // the plain array attaches every layer
    }
    caps.hasMultiview = savedMultiview;
    ASSERT_EQ(1u, g_MultiviewCalls.size());
    EXPECT_EQ((std::vector<double>{GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 7, 0, 0, 2}), g_MultiviewCalls[0]);
}

TEST(FramebufferAttachGLES, AFramebufferTakesTheLabelItsAttachmentsShare)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    if (!GetGraphicsCapsGLES().hasDebugLabel)
        GTEST_SKIP() << "Mesa lists no debug labels here";
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    FramebufferManagerGLES& manager = fixture.device->GetFramebufferManager();
    uint32_t a = api.CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 1, 1, 4, 4, 1);
    uint32_t b = api.CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 1, 1, 4, 4, 1);
    api.SetObjectLabel(kGLLabelTexture, a, "Shadow map");
    api.SetObjectLabel(kGLLabelTexture, b, "Bloom");
    EXPECT_EQ("Shadow map", api.GetObjectLabel(kGLLabelTexture, a));
    RenderSurfaceGLES first = TextureSurface(90006, a, kTexDim2D, 4, 1);
    RenderSurfaceGLES second = TextureSurface(90007, b, kTexDim2D, 4, 1);
    const GLContextHandle labelled = manager.GetFramebuffer(SetupOf(first, 0));
    EXPECT_EQ("Shadow map", api.GetObjectLabel(kGLLabelFramebuffer, labelled.name));
    SurfaceSetupGLES both = SetupOf(first, 0);
    both.colors[1] = &second;
    both.colorCount = 2;
    EXPECT_EQ("", api.GetObjectLabel(kGLLabelFramebuffer, manager.GetFramebuffer(both).name));
    // Every kind of object takes a label through the same call.
    uint32_t buffer = api.CreateBuffer(kGLBufferArray, 16, nullptr, GL_STATIC_DRAW);
    api.SetObjectLabel(kGLLabelBuffer, buffer, "Vertices");
    EXPECT_EQ("Vertices", api.GetObjectLabel(kGLLabelBuffer, buffer));
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.GL().glGetError());
    api.DeleteBuffer(buffer);
    manager.ReleaseSurface(first);
    manager.ReleaseSurface(second);
    api.DeleteTexture(a);
    api.DeleteTexture(b);
}

TEST(FramebufferAttachGLES, SurfacesForgottenInAnotherContextLoseTheirFramebuffersWhenThisOneIsCurrent)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    FramebufferManagerGLES& manager = fixture.device->GetFramebufferManager();
    uint32_t texture = api.CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 1, 1, 4, 4, 1);
    RenderSurfaceGLES surface = TextureSurface(90008, texture, kTexDim2D, 4, 1);
    const size_t before = manager.GetFramebufferCount();
    manager.GetFramebuffer(SetupOf(surface, 0));
    ASSERT_EQ(before + 1, manager.GetFramebufferCount());
    manager.ForgetSurface(&surface);
    EXPECT_EQ(1u, manager.GetDeferredReleaseCount());
    EXPECT_EQ(before + 1, manager.GetFramebufferCount()); // nothing deleted while "elsewhere"
    {
        GLCallRecorder recorder(api.GetFunctions());
        fixture.device->SetActiveContext(MasterGLContextMarker());
        EXPECT_EQ(1, recorder.Count("glDeleteFramebuffers"));
    }
    EXPECT_EQ(before, manager.GetFramebufferCount());
    EXPECT_EQ(0u, manager.GetDeferredReleaseCount());
    api.DeleteTexture(texture);
}
}

namespace FramebufferAttachGLESTestsImpl
{
TEST(FramebufferAttachGLES, TexturesSurfacesAndBuffersOfTheDeviceTakeTheirNames)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    if (!GetGraphicsCapsGLES().hasDebugLabel)
        GTEST_SKIP() << "Mesa lists no debug labels here";
    GfxDeviceGLES& device = *fixture.device;
    ApiLayerGLES& api = device.GetApiLayer();
    const TextureID texture = device.AllocateTextureID();
    const uint8_t texels[16] = {};
    device.UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, kGraphicsFormatRGBA8UNorm, 1, 0, 0);
    device.SetTextureName(texture, "Albedo");
    EXPECT_EQ("Albedo", api.GetObjectLabel(kGLLabelTexture, GetTextureRecord(texture)->name));

    RenderSurfaceHandle multisampled = device.CreateRenderColorSurface(0, 4, 4, 4, 1, 2, kGraphicsFormatRGBA8UNorm, 0);
    device.SetRenderSurfaceName(multisampled, "Scene MSAA");
    EXPECT_EQ("Scene MSAA",
        api.GetObjectLabel(kGLLabelRenderbuffer, static_cast<RenderSurfaceGLES*>(multisampled)->renderbuffer));

    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetVertex;
    desc.stride = 16;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    device.SetBufferName(buffer, "Nothing yet"); // no GL buffer before the first upload
    device.InitializeBuffer(buffer, std::vector<uint8_t>(64).data(), 0);
    device.SetBufferName(buffer, "Particles");
    EXPECT_EQ("Particles",
        api.GetObjectLabel(kGLLabelBuffer, static_cast<BufferGLES*>(buffer)->GetDataBuffer()->GetName()));
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.GL().glGetError());
    device.DeleteBuffer(buffer);
    device.DestroyRenderSurface(multisampled);
    device.DeleteTexture(texture);
    device.FreeTextureID(texture);
}
}

namespace FramebufferAttachGLESTestsImpl
{
TEST(FramebufferAttachGLES, DebugMarkersGoIntoTheDebugStreamOnlyWithDebugLabels)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool saved = caps.hasDebugLabel;
    GLCallRecorder recorder(api.GetFunctions());
    caps.hasDebugLabel = true;
    api.InsertDebugMarker("Shadows");
    caps.hasDebugLabel = false;
    api.InsertDebugMarker("Bloom");
    api.SetObjectLabel(kGLLabelTexture, 1, "Bloom");
    caps.hasDebugLabel = saved;
    const std::vector<KelvoTesting::GLCall> inserts = recorder.Named("glDebugMessageInsert");
    ASSERT_EQ(1u, inserts.size());
    EXPECT_EQ((std::vector<double>{GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION,
                  -1}),
        std::vector<double>(inserts[0].args.begin(), inserts[0].args.begin() + 5));
    EXPECT_EQ(0, recorder.Count("glObjectLabel") + recorder.Count("glLabelObjectEXT"));
}
}
