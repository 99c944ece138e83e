// The OpenGL ES device against Mesa: creation, capabilities, the API layer's cache through the
// recorded entry table, contexts, framebuffers and real pixels.
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GLESShellEntryPoints.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/GLCallRecorder.h"
#include "Runtime/Testing/GLTestHost.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"

namespace GfxDeviceGLESTestsImpl
{
using KelvoTesting::GLCallRecorder;
using KelvoTesting::GLTestHost;
using KelvoTesting::GLESDeviceFixture;

TEST(GfxDeviceGLES, CreatesALevelTwoDeviceAndPrintsItsCreationLine)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture;
    ASSERT_NE(nullptr, fixture.device);
    EXPECT_EQ(kGfxRendererOpenGLES3x, fixture.device->GetRenderer());
    EXPECT_EQ(kGLLevelES30, GetGraphicsCapsGLES().level);
    uint64_t stride = 0;
    GfxBuffer* defaults = fixture.device->AcquireScratchBuffer(0, 1, stride);
    ASSERT_NE(nullptr, defaults); // the default vertex buffers live in GL
    EXPECT_NE(nullptr, static_cast<BufferGLES*>(defaults)->GetDataBuffer());
    EXPECT_NE(std::string::npos, fixture.consoleText.find(
        "OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.0> ; Context handle"))
        << fixture.consoleText;
}

TEST(GfxDeviceGLES, RendererKindEightAsksForLevelOneWhateverTheAPI)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(16, 16, kGfxRendererOpenGLES20);
    ASSERT_NE(nullptr, fixture.device);
    EXPECT_EQ(kGLLevelES20, GetGraphicsCapsGLES().level);
    EXPECT_EQ(kGfxRendererOpenGLES20, fixture.device->GetRenderer());
    EXPECT_NE(std::string::npos, fixture.consoleText.find(" <OpenGL ES 2.0>"));
}

// Before the fix Init answered true without a master context and the device crashed later.
TEST(GfxDeviceGLES, NoMasterContextGivesNoDevice)
{
    GLTestHost host(8, 8);
    host.refuseMasterContext = true;
    EXPECT_EQ(nullptr, CreateDeviceGLES(kGfxRendererOpenGLES3x));
}

TEST(GfxDeviceGLES, RendererKindsWithoutALevelGiveNoDevice)
{
    GLTestHost host(8, 8, /*renderingAPI*/ 0);
    LogCapture log;
    EXPECT_EQ(nullptr, CreateDeviceGLES(kGfxRendererOpenGLES3x));
    EXPECT_EQ(nullptr, CreateDeviceGLES(kGfxRendererMetal));
    EXPECT_EQ(1, log.CountContaining("OpenGL ES device: no context level to create (-1)"));
    EXPECT_EQ(1, log.CountContaining("OpenGL ES device: no context level to create (0)"));
    EXPECT_EQ(nullptr, host.GetMasterContext());
}

TEST(GfxDeviceGLES, CapabilitiesFollowMesa)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture;
    ASSERT_NE(nullptr, fixture.device);
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GLESFunctions& gl = fixture.device->GetApiLayer().GL();
    GLint attribs = 0;
    gl.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    EXPECT_EQ(std::min(attribs, 15), caps.maxVertexAttribs);
    EXPECT_EQ(15, caps.maxVertexAttribs);
    EXPECT_EQ(32, caps.maxTextureUnits);
    ASSERT_EQ(1, caps.programKindCount);
    EXPECT_EQ(kGLProgramES30, caps.programKinds[0]);
    EXPECT_TRUE(caps.hasFenceSync);
    EXPECT_TRUE(caps.isPowerVR);
    EXPECT_TRUE(caps.clearDontCareLoads);
    EXPECT_EQ(3, caps.glesVersionNumber);
    const std::string version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    size_t third = version.find(' ', version.find(' ', version.find(' ') + 1) + 1);
    ASSERT_NE(std::string::npos, third);
    EXPECT_EQ(version.substr(third + 1), std::string(GetGraphicsCaps()->driverText.c_str()));
    EXPECT_EQ(0x33EFBu, caps.shaderCaps);
}

TEST(GfxDeviceGLES, ClearWritesRealPixelsAndThePngReadsBackEqual)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture;
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    device.Clear(1, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
    KelvoTesting::Frame frame = fixture.host.ReadColor();
    ASSERT_EQ(64 * 32 * 4, static_cast<int>(frame.rgba.size()));
    for (size_t i = 0; i < frame.rgba.size(); i += 4)
    {
        ASSERT_EQ(51, frame.rgba[i]) << i;
        ASSERT_EQ(102, frame.rgba[i + 1]);
        ASSERT_EQ(153, frame.rgba[i + 2]);
        ASSERT_EQ(255, frame.rgba[i + 3]);
    }
    device.PresentFrame(-1);
    EXPECT_EQ(1, fixture.host.PresentCount());
    EXPECT_EQ(frame.rgba, fixture.host.LastFrame().rgba);

    const std::string path = ::testing::TempDir() + "gles_clear.png";
    ASSERT_TRUE(KelvoTesting::WritePng(path, frame));
    KelvoTesting::Frame read;
    ASSERT_TRUE(KelvoTesting::ReadPng(path, read));
    EXPECT_EQ(frame.width, read.width);
    EXPECT_EQ(frame.height, read.height);
    EXPECT_EQ(frame.rgba, read.rgba);
    std::remove(path.c_str());
}

TEST(GfxDeviceGLES, FirstUseAfterBeginFrameClearsToOpaqueBlack)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    device.Clear(1, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    device.BeginFrame();
    device.BeforeDrawCall(); // a use that no clear covers
    KelvoTesting::Frame frame = fixture.host.ReadColor();
    EXPECT_EQ(0, frame.rgba[0]);
    EXPECT_EQ(0, frame.rgba[1]);
    EXPECT_EQ(0, frame.rgba[2]);
    EXPECT_EQ(255, frame.rgba[3]);
    device.EndFrame();
}

TEST(GfxDeviceGLES, BeginFrameThenAFullClearMakesNoInvalidation)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GLCallRecorder recorder(fixture.device->GetApiLayer().GetFunctions());
    fixture.device->BeginFrame();
    fixture.device->Clear(7, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(0, recorder.Count("glInvalidateFramebuffer"));
    EXPECT_EQ(1, recorder.Count("glClear"));
    fixture.device->EndFrame();
}

namespace
{
const GLTestHost* g_PresentingHost = nullptr;
int g_PresentsAtInvalidation = -1;
void NoteInvalidation(GLenum, GLsizei, const GLenum*)
{
    g_PresentsAtInvalidation = g_PresentingHost->PresentCount();
}
}

// Before the fix the colour was invalidated before the shell presented it.
TEST(GfxDeviceGLES, PresentComesBeforeTheColourInvalidation)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    fixture.device->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    GLCallRecorder recorder(fixture.device->GetApiLayer().GetFunctions());
    g_PresentingHost = &fixture.host;
    g_PresentsAtInvalidation = -1;
    recorder.Forward().glInvalidateFramebuffer = &NoteInvalidation;
    fixture.device->PresentFrame(-1);
    EXPECT_EQ(255, fixture.host.LastFrame().rgba[1]);
    ASSERT_EQ(1, recorder.Count("glInvalidateFramebuffer"));
    EXPECT_EQ(1.0, recorder.Named("glInvalidateFramebuffer")[0].args[1]); // the colour alone
    EXPECT_EQ(1, g_PresentsAtInvalidation);
}

TEST(ApiLayerGLES, CacheSkipsEnablingWhatTheDefaultsEnabled)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    GLCallRecorder recorder(api.GetFunctions());
    api.Enable(kGLCapDepthTest);
    EXPECT_EQ(0, recorder.Count("glEnable"));
    api.Disable(kGLCapDepthTest);
    EXPECT_EQ(1, recorder.Count("glDisable"));
}

TEST(ApiLayerGLES, AFramebufferOfAnotherContextIsSentAsMinusOne)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    GLCallRecorder recorder(api.GetFunctions());
    recorder.Forward().glBindFramebuffer = nullptr; // GL would only raise an error
    int contextA = 0;
    api.BindFramebuffer(0, GLContextHandle{5, &contextA});
    ASSERT_EQ(1, recorder.Count("glBindFramebuffer"));
    EXPECT_EQ(double(0xFFFFFFFFu), recorder.Named("glBindFramebuffer")[0].args[1]);
}

namespace
{
int g_PendingErrors = 0;
GLenum FakeGetError()
{
    return g_PendingErrors-- > 0 ? GL_INVALID_ENUM : GL_NO_ERROR;
}
}

TEST(ApiLayerGLES, ElevenPendingErrorsGiveElevenMessagesAndTheStopLine)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    GLCallRecorder recorder(api.GetFunctions());
    recorder.Forward().glGetError = &FakeGetError;
    g_PendingErrors = 20;
    LogCapture log;
    KelvoTesting::ConsoleCapture console;
    EXPECT_FALSE(api.CheckErrors("tag", "file", 1));
    EXPECT_EQ(11, log.CountContaining("tag: GL_INVALID_ENUM: enum argument out of range"));
    EXPECT_NE(std::string::npos, console.Text().find("GLES: error count exceeds 10, stop reporting errors\n"));
    g_PendingErrors = 0;
}

TEST(ApiLayerGLES, AFailedLinkLogsAndLeavesProgramZeroBound)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    LogCapture log;
    uint32_t vertex = api.CompileShader(0, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
    uint32_t fragment = api.CompileShader(4,
        "#version 300 es\nprecision mediump float;\nin vec4 missing;\nout vec4 c;\nvoid main() { c = missing; }\n");
    ASSERT_NE(0u, vertex);
    ASSERT_NE(0u, fragment);
    uint32_t program = api.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    api.LinkProgram(program);
    api.UseProgram(program, false);
    EXPECT_FALSE(api.CheckProgram(program));
    EXPECT_EQ(kInvalidGLName, program);
    EXPECT_EQ(0u, api.GetCurrentProgram());
    EXPECT_EQ(0, api.GetInteger(GL_CURRENT_PROGRAM));
    EXPECT_EQ(1, log.CountContaining("-------- GLSL link error: "));
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
}

TEST(ContextGLES, ContextsABAGiveTwoRecordsAndThreeCacheResets)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    ContextTableGLES table;
    GLCallRecorder recorder(api.GetFunctions());
    void* current = api.GetCurrentContext();
    int other = 0;
    ActivateContext(table, api, current);
    ActivateContext(table, api, &other);
    ActivateContext(table, api, current);
    EXPECT_EQ(2u, table.records.size());
    EXPECT_EQ(3, recorder.Count("glPixelStorei") / 3);
    EXPECT_EQ(table.records[current].get(), ActivateContext(table, api, MasterGLContextMarker()));
    ActivateContext(fixture.device->GetContextTable(), api, current);
}

TEST(ContextGLES, ExtensionsMatchWholeNames)
{
    ParseExtensions({"GL_EXT_sRGB_write_control"});
    EXPECT_TRUE(HasExtension(kGL_EXT_sRGB_write_control));
    EXPECT_FALSE(HasExtension(kGL_EXT_sRGB));
    ParseExtensions({"WEBGL_draw_buffers", "GL_unknown"});
    EXPECT_TRUE(HasWebExtension(kWEBGL_draw_buffers));
    EXPECT_EQ(" a b", JoinExtensionNames({"a", "b"}));
    EXPECT_EQ(" <OpenGL ES 3.0>", GetContextLevelName(2));
    ClearExtensions();
}

namespace
{
const GLubyte* FakeExtensionString(GLenum name)
{
    static const char text[] = "GL_EXT_sRGB_write_control GL_OES_depth24 GL_EXT_sRGB";
    return name == GL_EXTENSIONS ? reinterpret_cast<const GLubyte*>(text) : reinterpret_cast<const GLubyte*>("");
}
}

// Before the fix only the first occurrence was examined and "GL_EXT_sRGB" was missed.
TEST(ContextGLES, QueryAtLevelOneFindsANameBehindALongerOne)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8, kGfxRendererOpenGLES20);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    GLCallRecorder recorder(api.GetFunctions());
    recorder.Forward().glGetString = &FakeExtensionString;
    EXPECT_TRUE(api.QueryExtension("GL_EXT_sRGB"));
    EXPECT_TRUE(api.QueryExtension("GL_EXT_sRGB_write_control"));
    EXPECT_FALSE(api.QueryExtension("GL_OES_depth"));
}

TEST(TranslationGLES, ReverseFormatMapAgreesWithTheForwardTable)
{
    // Before the fix the two ETC2 alpha formats mapped to 124 and 123.
    EXPECT_EQ(122u, TranslationGLES::GraphicsFormatFromInternal(GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2));
    EXPECT_EQ(124u, TranslationGLES::GraphicsFormatFromInternal(GL_COMPRESSED_RGBA8_ETC2_EAC));
    EXPECT_EQ(8u, TranslationGLES::GraphicsFormatFromInternal(0x1234));
    GraphicsCapsGLES caps;
    caps.level = kGLLevelES30;
    caps.hasTextureStorage = caps.hasPackedDepthStencil = caps.hasDepth24 = true;
    TranslationGLES translation;
    translation.Init(caps);
    EXPECT_EQ(uint32_t(GL_RGBA8), translation.Format(8).internalFormat);
    EXPECT_EQ(uint32_t(GL_DEPTH24_STENCIL8), translation.Format(92).internalFormat);
    EXPECT_EQ(uint32_t(GL_COMPRESSED_RGBA_ASTC_4x4_KHR), translation.Format(130).internalFormat);
    EXPECT_EQ(uint32_t(GL_RGBA4), translation.Format(145).internalFormat);
    EXPECT_EQ(0u, translation.Format(146).internalFormat);
}

TEST(TexturesGLES, AstcStorageLeavesOutLevelsBelowOneBlock)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    uint32_t name = api.GenTexture();
    EXPECT_EQ(7, api.AllocateTextureStorage(name, GL_TEXTURE_2D, kGraphicsFormatASTC4x4UNorm, 9, 1, 256, 256, 1));
    api.BindTextureOnUnit(0, name, GL_TEXTURE_2D);
    GLint levels = 0, immutable = 0;
    api.GL().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    api.GL().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    EXPECT_EQ(7, levels);
    EXPECT_EQ(1, immutable);
    {
        GLCallRecorder recorder(api.GetFunctions());
        EXPECT_EQ(7, api.AllocateTextureStorage(name, GL_TEXTURE_2D, kGraphicsFormatASTC4x4UNorm, 9, 1, 256, 256, 1));
        EXPECT_EQ(0, recorder.Count("glTexStorage2D"));
    }
    api.DeleteTexture(name);
    EXPECT_EQ(kInvalidGLName, name);
}

TEST(FramebuffersGLES, SetUpsDifferingInFaceGetTwoKeysAndAPlaceholderColourADepthOnlyKey)
{
    RenderSurfaceGLES color{}, depth{}, placeholder{};
    color.textureID = 3;
    depth.renderbuffer = 7;
    depth.format = 92;
    placeholder.flags = kSurfaceGLESNoStorage;
    SurfaceSetupGLES a;
    a.colors[0] = &color;
    a.colorCount = 1;
    a.cubeFace = 0;
    SurfaceSetupGLES b = a;
    b.cubeFace = 1;
    EXPECT_TRUE(MakeFramebufferKey(a) < MakeFramebufferKey(b) || MakeFramebufferKey(b) < MakeFramebufferKey(a));
    SurfaceSetupGLES depthOnly;
    depthOnly.colors[0] = &placeholder;
    depthOnly.colorCount = 1;
    depthOnly.depth = &depth;
    EXPECT_EQ(0, MakeFramebufferKey(depthOnly).colorCount);
    EXPECT_TRUE(MakeFramebufferKey(depthOnly).hasDepth);
}

TEST(StatesGLES, EqualBlendStatesShareOneObjectAndTheSecondSetIsFree)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    GfxBlendState blend{};
    for (GfxBlendTargetState& target : blend.targets)
        target = GfxBlendTargetState{0xF, 5, 10, 1, 0, 0, 0, 0};
    const DeviceBlendState* first = device.CreateBlendState(blend);
    EXPECT_EQ(first, device.CreateBlendState(blend));
    device.SetBlendState(first);
    GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
    device.SetBlendState(first);
    EXPECT_TRUE(recorder.Calls().empty()) << recorder.Names();
}

TEST(StatesGLES, GlobalAndStateBiasAddUpAndForcedCullWins)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
    device.SetGlobalDepthBias(1.5f, 0.0f);
    device.SetRasterState(device.CreateRasterState(GfxRasterState{2, 2, 0.0f, 1, {}}));
    ASSERT_EQ(1, recorder.Count("glPolygonOffset"));
    EXPECT_EQ(3.0, recorder.Named("glPolygonOffset")[0].args[1]);
    recorder.Clear();
    device.SetForceCullMode(0);
    EXPECT_EQ(1, recorder.Count("glDisable"));
    device.SetGlobalDepthBias(0.0f, 0.0f);
}

TEST(StatesGLES, FrontFaceIsClockwiseWhenBothWindingFlagsAgree)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
    device.SetInvertedWinding(true);
    device.SetGlobalInvertedWinding(true);
    const std::vector<KelvoTesting::GLCall> calls = recorder.Named("glFrontFace");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(double(GL_CCW), calls[0].args[0]);
    EXPECT_EQ(double(GL_CW), calls[1].args[0]);
}

TEST(StatesGLES, PluginEventsDrainErrorsWithTheirTag)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    LogCapture log;
    device.GetApiLayer().GL().glEnable(0x1234); // an invalid enum, as a plug-in might cause
    device.BeforePluginEvent();
    EXPECT_EQ(1, log.CountContaining("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM"));
}
TEST(StatesGLES, AllDefaultTargetsLeaveBlendingOff)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    GfxBlendState blend{};
    for (GfxBlendTargetState& target : blend.targets)
        target = GfxBlendTargetState{0xF, 1, 0, 1, 0, 0, 0, 0};
    device.SetBlendState(device.CreateBlendState(blend));
    EXPECT_FALSE(device.GetApiLayer().IsEnabled(kGLCapBlend));
    blend.targets[0].srcColor = 5;
    device.SetBlendState(device.CreateBlendState(blend));
    EXPECT_TRUE(device.GetApiLayer().IsEnabled(kGLCapBlend));
}

TEST(StatesGLES, DepthWithoutStorageNeitherWritesNorTests)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const DeviceDepthState* writeLess = device.CreateDepthState(GfxDepthState{1, 2});
    device.SetDepthState(writeLess);
    FramebufferManagerGLES& manager = device.GetFramebufferManager();
    RenderSurfaceGLES placeholder = manager.GetDefaultDepth();
    placeholder.flags |= kSurfaceGLESNoStorage;
    SurfaceSetupGLES setup = manager.GetDefaultSetup();
    setup.depth = &placeholder;
    manager.SetRenderTargets(setup);
    GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
    device.SetDepthState(writeLess);
    ASSERT_EQ(1, recorder.Count("glDepthMask"));
    EXPECT_EQ(0.0, recorder.Named("glDepthMask")[0].args[0]);
    ASSERT_EQ(1, recorder.Count("glDepthFunc"));
    EXPECT_EQ(double(GL_ALWAYS), recorder.Named("glDepthFunc")[0].args[0]);
}

TEST(ShellEntryPointsGLES, TheShellReachesTheActiveDevice)
{
    EXPECT_EQ(0, QueryGLExtension("GL_KHR_debug")); // no device yet
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    EXPECT_EQ(api.QueryExtension("GL_KHR_debug") ? 1 : 0, QueryGLExtension("GL_KHR_debug"));
    RenderSurfaceGLES color{};
    color.width = color.height = 4;
    color.format = kGraphicsFormatRGBA8UNorm;
    color.renderbuffer = api.CreateRenderbuffer(1, color.format, 4, 4);
    const uint32_t framebuffer = FindOrCreateFramebufferForSurfaces(&color, nullptr);
    EXPECT_NE(0u, framebuffer);
    EXPECT_EQ(framebuffer, FindOrCreateFramebufferForSurfaces(&color, nullptr));
    BindFramebufferCached(0, framebuffer, api.GetCurrentContext());
    EXPECT_EQ(int32_t(framebuffer), api.GetInteger(GL_DRAW_FRAMEBUFFER_BINDING));
    uint32_t texture = api.CreateTexture(GL_TEXTURE_2D, kGraphicsFormatRGBA8UNorm, 1, 1, 2, 2, 1);
    api.BindTextureOnUnit(2, texture, GL_TEXTURE_2D);
    api.ActiveTexture(0);
    ForgetTextureInStateCache(texture);
    api.ActiveTexture(2);
    EXPECT_EQ(0, api.GetInteger(GL_TEXTURE_BINDING_2D));
    api.DeleteTexture(texture);
    api.DeleteRenderbuffer(color.renderbuffer);
}
TEST(GfxDeviceGLES, ThreadOwnershipAndRecoveryFollowTheShell)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    device.ReleaseThreadOwnership();
    EXPECT_EQ(nullptr, EAGLContext::currentContext());
    device.AcquireThreadOwnership();
    EXPECT_EQ(fixture.host.GetMasterContext(), EAGLContext::currentContext());

    fixture.host.answersRecreation = false;
    EXPECT_FALSE(device.HandleInvalidState());
    fixture.host.answersRecreation = true;
    fixture.host.contextMustBeRecreated = true;
    EXPECT_TRUE(device.HandleInvalidState());
    EXPECT_EQ(0u, device.GetFramebufferManager().GetFramebufferCount());
    device.Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(255, fixture.host.ReadColor().rgba[2]);
}
}
