// Blend states of the OpenGL ES device: write masks per target, factors, min/max and advanced
// equations, the zero-mask workaround and the blend barrier, with Mesa's pixels as the oracle.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "Runtime/GfxDevice/opengles/BlendStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Testing/GLCallRecorder.h"

namespace BlendGLESTestsImpl
{
using KelvoTesting::GLCallRecorder;
using KelvoTesting::GLESDeviceFixture;

const char* const kFullScreenVertex = "void main()\n"
                                      "{\n"
                                      "    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
                                      "    gl_Position = vec4(p, 0.0, 1.0);\n"
                                      "}\n";
const char* const kTwoOutputsFragment = "#version 300 es\n"
                                        "precision mediump float;\n"
                                        "uniform vec4 color;\n"
                                        "layout(location = 0) out vec4 out0;\n"
                                        "layout(location = 1) out vec4 out1;\n"
                                        "void main() { out0 = color; out1 = color; }\n";
const char* const kMultiplyFragment = "#version 320 es\n"
                                      "precision mediump float;\n"
                                      "uniform vec4 color;\n"
                                      "layout(blend_support_multiply) out;\n"
                                      "layout(location = 0) out vec4 out0;\n"
                                      "void main() { out0 = color; }\n";

// A linked program drawing one full-target triangle in a uniform colour.
struct ColorProgram
{
    ColorProgram(ApiLayerGLES& api, const char* fragment) : api(api)
    {
        // Both stages carry the fragment stage's version line.
        const std::string source(fragment);
        const std::string vertex = source.substr(0, source.find('\n') + 1) + kFullScreenVertex;
        uint32_t vs = api.CompileShader(0, vertex.c_str());
        uint32_t fs = api.CompileShader(4, fragment);
        name = api.CreateGraphicsProgram(vs, 0, 0, 0, fs);
        api.LinkProgram(name);
        linked = api.CheckProgram(name);
        api.DeleteShader(vs);
        api.DeleteShader(fs);
    }
    ~ColorProgram() { api.DeleteProgram(name); }
    // Draws without culling, so the winding of the triangle does not matter.
    void Draw(const float rgba[4])
    {
        api.SetCullMode(0);
        api.UseProgram(name, false);
        api.GL().glUniform4fv(api.GL().glGetUniformLocation(name, "color"), 1, rgba);
        api.GL().glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    ApiLayerGLES& api;
    uint32_t name = 0;
    bool linked = false;
};

GfxBlendTargetState Target(uint8_t mask, uint8_t src, uint8_t dst, uint8_t op)
{
    return GfxBlendTargetState{mask, src, dst, src, dst, op, op, 0};
}

GfxBlendState Shared(const GfxBlendTargetState& target)
{
    GfxBlendState state{};
    for (GfxBlendTargetState& t : state.targets)
        t = target;
    return state;
}

const GfxBlendTargetState kOpaque = Target(0xF, 1, 0, 0);

void ExpectNear(const uint8_t* pixel, int r, int g, int b, int a)
{
    EXPECT_LE(std::abs(pixel[0] - r), 2) << int(pixel[0]);
    EXPECT_LE(std::abs(pixel[1] - g), 2) << int(pixel[1]);
    EXPECT_LE(std::abs(pixel[2] - b), 2) << int(pixel[2]);
    EXPECT_LE(std::abs(pixel[3] - a), 2) << int(pixel[3]);
}

TEST(BlendGLES, GLFormFlagsAndEnabledRule)
{
    struct Case
    {
        const char* name;
        GfxBlendState state;
        bool enabled;
        uint16_t flags;
    };
    GfxBlendState perTarget = Shared(kOpaque);
    perTarget.separateTargetBlend = 1;
    GfxBlendState laterTargetOnly = Shared(kOpaque);
    laterTargetOnly.targets[3] = Target(0xF, 5, 10, 0);
    GfxBlendState mixed = Shared(kOpaque);
    mixed.targets[0].alphaOp = 4; // max
    mixed.targets[0].colorOp = 21; // multiply
    const Case cases[] = {
        {"pass-through", Shared(kOpaque), false, 0},
        {"per-target pass-through", perTarget, true, 0},
        {"shared state judged by target 0", laterTargetOnly, false, 0},
        {"alpha blending", Shared(Target(0xF, 5, 10, 0)), true, 0},
        {"min", Shared(Target(0xF, 1, 1, 3)), true, kBlendEquationMinMax},
        {"screen", Shared(Target(0xF, 1, 0, 22)), true, kBlendEquationAdvanced},
        {"multiply and max", mixed, true, kBlendEquationMinMax | kBlendEquationAdvanced},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BlendStateGLES gl = MakeBlendStateGLES(c.state);
        EXPECT_EQ(c.enabled, gl.enabled);
        EXPECT_EQ(c.flags, gl.targets[0].equationFlags);
    }
    const BlendStateGLES alpha = MakeBlendStateGLES(Shared(Target(0xF, 5, 10, 2)));
    EXPECT_EQ(GLenum(GL_SRC_ALPHA), alpha.targets[0].srcColor);
    EXPECT_EQ(GLenum(GL_ONE_MINUS_SRC_ALPHA), alpha.targets[0].dstAlpha);
    EXPECT_EQ(GLenum(GL_FUNC_REVERSE_SUBTRACT), alpha.targets[0].colorEquation);
}

TEST(BlendGLES, AWriteMaskKeepsTheMaskedChannelsOfTheTarget)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ColorProgram program(device.GetApiLayer(), kTwoOutputsFragment);
    ASSERT_TRUE(program.linked);
    device.SetViewport(RectInt{0, 0, 8, 8});
    device.Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    device.SetBlendState(device.CreateBlendState(Shared(Target(0x8 | 0x1, 1, 0, 0)))); // red and alpha
    const float yellow[4] = {1, 1, 0, 0.5f};
    program.Draw(yellow);
    ExpectNear(&fixture.host.ReadColor().rgba[0], 255, 0, 255, 128);
}

TEST(BlendGLES, PerTargetStatesMaskAndBlendEachTargetOnItsOwn)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ApiLayerGLES& api = device.GetApiLayer();
    const TextureID textures[2] = {device.AllocateTextureID(), device.AllocateTextureID()};
    RenderSurfaceHandle surfaces[2];
    for (int i = 0; i < 2; ++i)
        surfaces[i] = device.CreateRenderColorSurface(textures[i], 8, 8, 1, 1, 2, kGraphicsFormatRGBA8UNorm, 0);
    RenderTargetSetup setup{};
    setup.colors[0] = surfaces[0];
    setup.colors[1] = surfaces[1];
    setup.colorCount = 2;
    setup.cubeFace = -1;
    device.SetRenderTargets(setup);
    device.SetViewport(RectInt{0, 0, 8, 8});
    device.Clear(1, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 1.0f, 0);

    GfxBlendState state = Shared(kOpaque);
    state.separateTargetBlend = 1;
    state.targets[1] = Target(0x8, 2, 0, 0); // red only, source times destination colour
    ColorProgram program(api, kTwoOutputsFragment);
    ASSERT_TRUE(program.linked);
    {
        GLCallRecorder recorder(api.GetFunctions());
        device.SetBlendState(device.CreateBlendState(state));
        ASSERT_EQ(2, recorder.Count("glColorMaski"));
        EXPECT_EQ((std::vector<double>{1, 1, 0, 0, 0}), recorder.Named("glColorMaski")[1].args);
        EXPECT_EQ(2, recorder.Count("glBlendFuncSeparatei"));
        EXPECT_EQ(2, recorder.Count("glBlendEquationSeparatei"));
        EXPECT_EQ(0, recorder.Count("glColorMask"));
    }
    const float color[4] = {1, 0.25f, 1, 1};
    program.Draw(color);
    const GLESFunctions& gl = api.GL();
    uint8_t pixels[2][4] = {};
    const GLContextHandle previousRead = api.GetBoundFramebuffer(1);
    api.BindFramebuffer(1, api.GetBoundFramebuffer(0));
    for (int i = 0; i < 2; ++i)
    {
        gl.glReadBuffer(GL_COLOR_ATTACHMENT0 + i);
        gl.glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels[i]);
    }
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    api.BindFramebuffer(1, previousRead);
    ExpectNear(pixels[0], 255, 64, 255, 255); // written as drawn
    ExpectNear(pixels[1], 128, 128, 128, 255); // red 1 x 0.5, the rest masked
    device.SetBlendState(device.CreateBlendState(Shared(kOpaque)));
    RenderTargetSetup back{};
    back.colors[0] = device.GetBackBufferColorSurface();
    back.depth = device.GetBackBufferDepthSurface();
    back.colorCount = 1;
    back.cubeFace = -1;
    device.SetRenderTargets(back);
    for (int i = 0; i < 2; ++i)
    {
        device.DestroyRenderSurface(surfaces[i]);
        device.DeleteTexture(textures[i]);
        device.FreeTextureID(textures[i]);
    }
}

TEST(BlendGLES, EquationsFollowTheCapabilities)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GraphicsCapsGLES saved = caps;
    struct Case
    {
        const char* name;
        uint8_t operation;
        bool minMax, advanced;
        const char* expected; // the equation call, or "" for none
    };
    const Case cases[] = {
        {"add", 0, true, true, "glBlendEquationSeparate"},
        {"max with min/max", 4, true, false, "glBlendEquationSeparate"},
        {"max without min/max", 4, false, false, ""},
        {"multiply with advanced", 21, true, true, "glBlendEquation"},
        {"multiply without advanced", 21, true, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.hasBlendMinMax = c.minMax;
        caps.hasAdvancedBlend = c.advanced;
        device.SetBlendState(device.CreateBlendState(Shared(Target(0xF, 5, 10, 1)))); // something else first
        GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
        device.SetBlendState(device.CreateBlendState(Shared(Target(0xF, 5, 10, c.operation))));
        const int single = recorder.Count("glBlendEquation"), separate = recorder.Count("glBlendEquationSeparate");
        EXPECT_EQ(std::string(c.expected) == "glBlendEquation" ? 1 : 0, single);
        EXPECT_EQ(std::string(c.expected) == "glBlendEquationSeparate" ? 1 : 0, separate);
        EXPECT_EQ(0, recorder.Count("glBlendFuncSeparate")); // factors unchanged
    }
    caps = saved;
}

TEST(BlendGLES, AnUnreliableZeroMaskBlendsTheDestinationOntoItself)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    caps.zeroColorMaskUnreliable = true;
    ColorProgram program(device.GetApiLayer(), kTwoOutputsFragment);
    ASSERT_TRUE(program.linked);
    device.SetViewport(RectInt{0, 0, 8, 8});
    device.Clear(1, ColorRGBAf(0.2f, 0.4f, 0.6f, 1), 1.0f, 0);
    {
        GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
        device.SetBlendState(device.CreateBlendState(Shared(Target(0, 5, 10, 0))));
        ASSERT_EQ(1, recorder.Count("glBlendFuncSeparate"));
        EXPECT_EQ((std::vector<double>{GL_ZERO, GL_ONE, GL_ZERO, GL_ONE}), recorder.Named("glBlendFuncSeparate")[0].args);
        EXPECT_EQ(0, recorder.Count("glColorMask")); // the mask stays 0xF
    }
    const float white[4] = {1, 1, 1, 1};
    program.Draw(white);
    caps.zeroColorMaskUnreliable = false;
    ExpectNear(&fixture.host.ReadColor().rgba[0], 51, 102, 153, 255);
}

TEST(BlendGLES, MultiplyBlendsOnMesaAndTheBarrierFollowsCoherence)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!caps.hasAdvancedBlend)
        GTEST_SKIP() << "Mesa lists no advanced blend equations here";
    ColorProgram program(device.GetApiLayer(), kMultiplyFragment);
    ASSERT_TRUE(program.linked);
    device.SetViewport(RectInt{0, 0, 8, 8});
    device.Clear(1, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 1.0f, 0);
    device.SetBlendState(device.CreateBlendState(Shared(Target(0xF, 1, 0, 21))));
    {
        GLCallRecorder recorder(device.GetApiLayer().GetFunctions());
        device.BlendBarrier();
        EXPECT_EQ(caps.hasAdvancedBlendCoherent ? 0 : 1, recorder.Count("glBlendBarrier"));
    }
    const float color[4] = {0.5f, 1, 0.25f, 1};
    program.Draw(color);
    ExpectNear(&fixture.host.ReadColor().rgba[0], 64, 128, 32, 255);
}
}

namespace BlendGLESTestsImpl
{
TEST(BlendGLES, SRGBWritesReachGLOnlyWithTheirFramebufferControl)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ApiLayerGLES& api = device.GetApiLayer();
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    ASSERT_TRUE(caps.hasSRGBWrite);
    ASSERT_FALSE(caps.hasFramebufferSRGBControl); // never on this platform
    {
        GLCallRecorder recorder(api.GetFunctions());
        device.SetSRGBWrite(true);
        EXPECT_EQ(0, recorder.Count("glEnable"));
        EXPECT_FALSE(device.GetSRGBWrite());
    }
    device.SetSRGBWrite(false);
    caps.hasFramebufferSRGBControl = true; // as a driver with the control would report
    {
        GLCallRecorder recorder(api.GetFunctions());
        device.SetSRGBWrite(true);
        device.SetSRGBWrite(true);
        ASSERT_EQ(1, recorder.Count("glEnable"));
        EXPECT_EQ(GL_FRAMEBUFFER_SRGB_EXT, recorder.Named("glEnable")[0].args[0]);
        EXPECT_TRUE(device.GetSRGBWrite());
    }
    EXPECT_EQ(1, api.GetInteger(GL_FRAMEBUFFER_SRGB_EXT));
    device.InvalidateState(); // the cache reset turns it off; the request brings it back
    EXPECT_EQ(1, api.GetInteger(GL_FRAMEBUFFER_SRGB_EXT));
    device.SetSRGBWrite(false);
    EXPECT_EQ(0, api.GetInteger(GL_FRAMEBUFFER_SRGB_EXT));
    caps.hasFramebufferSRGBControl = false;
}

TEST(BlendGLES, SRGBWriteSuppressedOnLinearRenderTexturesBackOnTheBackBuffer)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    ApiLayerGLES& api = device.GetApiLayer();
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    caps.hasFramebufferSRGBControl = true;
    caps.suppressSRGBWriteOnLinearTargets = true;
    const TextureID linearId = device.AllocateTextureID(), srgbId = device.AllocateTextureID();
    RenderSurfaceHandle linear = device.CreateRenderColorSurface(linearId, 8, 8, 1, 1, 2, 8, 0);
    RenderSurfaceHandle srgb = device.CreateRenderColorSurface(srgbId, 8, 8, 1, 1, 2, 4, 0);
    srgb->flags |= kSurfaceGLESSRGB;
    RenderSurfaceGLES backBuffer{};
    backBuffer.colorSurface = 1;
    backBuffer.backBuffer = 1;
    backBuffer.width = backBuffer.height = 8;
    auto use = [&device](RenderSurfaceHandle color) {
        RenderTargetSetup setup{};
        setup.colors[0] = color;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        device.SetRenderTargets(setup);
    };
    device.SetSRGBWrite(true);
    struct Step
    {
        RenderSurfaceHandle target;
        int32_t framebufferSRGB;
    };
    for (const Step& step : {Step{linear, 0}, Step{srgb, 1}, Step{linear, 0}, Step{&backBuffer, 1}})
    {
        use(step.target);
        EXPECT_EQ(step.framebufferSRGB, api.GetInteger(GL_FRAMEBUFFER_SRGB_EXT));
    }
    device.SetSRGBWrite(false);
    use(linear);
    device.DestroyRenderSurface(linear);
    device.DestroyRenderSurface(srgb);
    for (TextureID id : {linearId, srgbId})
    {
        device.DeleteTexture(id);
        device.FreeTextureID(id);
    }
    caps.suppressSRGBWriteOnLinearTargets = false;
    caps.hasFramebufferSRGBControl = false;
}
}
