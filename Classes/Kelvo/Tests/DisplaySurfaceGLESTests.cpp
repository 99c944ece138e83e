// The OpenGL ES display surfaces on Mesa: the four kinds of build, the rebuild rule, the ES 2
// profile, the ES 2 multisample branch through a recording GL table, and presented frames.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Classes/Kelvo/Tests/DisplayTestSupport.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostFrames.h"
#include "Platform/iOS/QuartzCore/CALayer.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/Testing/SourceTree.h"

namespace DisplaySurfaceGLESTestsDetail
{
using DisplayTesting::ClearAndPresent;
using DisplayTesting::DisplayGLFixture;
using DisplayTesting::FramebufferStatus;
using DisplayTesting::GLInteger;

// The GL calls the display code made through the table, by name.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

int CountOf(const char* name)
{
    int count = 0;
    for (const std::string& call : Calls())
        count += call == name ? 1 : 0;
    return count;
}

int32_t g_ResolveWidth = 0, g_ResolveHeight = 0;
bool g_ListDiscard = false;

// Blits are counted and made.
void CountingBlit(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1, uint32_t mask,
    uint32_t filter)
{
    Calls().push_back("glBlitFramebuffer");
    glBlitFramebuffer(x0, y0, x1, y1, dx0, dy0, dx1, dy1, mask, filter);
}

// The vendor calls of OpenGL ES 2, answered by their core equivalents on Mesa.
void AppleStorage(uint32_t target, int32_t samples, uint32_t format, int32_t width, int32_t height)
{
    Calls().push_back("glRenderbufferStorageMultisampleAPPLE");
    glRenderbufferStorageMultisample(target, samples, format, width, height);
    g_ResolveWidth = width;
    g_ResolveHeight = height;
}

void AppleResolve()
{
    Calls().push_back("glResolveMultisampleFramebufferAPPLE");
    glBlitFramebuffer(0, 0, g_ResolveWidth, g_ResolveHeight, 0, 0, g_ResolveWidth, g_ResolveHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void DiscardExt(uint32_t target, int32_t count, const uint32_t* attachments)
{
    Calls().push_back("glDiscardFramebufferEXT");
    glInvalidateFramebuffer(target, count, attachments);
}

bool VendorExtensions(const char* name)
{
    const std::string text(name);
    if (text == "GL_APPLE_framebuffer_multisample" || text == "GL_OES_packed_depth_stencil")
        return true;
    return text == "GL_EXT_discard_framebuffer" && g_ListDiscard;
}

void ExpectComplete(const KelvoDisplaySurfaceGLES& surface)
{
    for (uint32_t framebuffer : {surface.systemFramebuffer, surface.targetFramebuffer, surface.msaaFramebuffer})
        if (framebuffer != 0)
            EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), FramebufferStatus(framebuffer)) << "framebuffer " << framebuffer;
}

// The device's cached draw and read bindings agree with GL's.
void ExpectCacheAgrees(DisplayGLFixture& fixture)
{
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    EXPECT_EQ(GLuint(GLInteger(GL_DRAW_FRAMEBUFFER_BINDING)), api.GetBoundFramebuffer(0).name);
    EXPECT_EQ(GLuint(GLInteger(GL_READ_FRAMEBUFFER_BINDING)), api.GetBoundFramebuffer(1).name);
}

RenderingSurfaceParams Request(int32_t samples, int32_t width, int32_t height, bool noDepthStencil = false)
{
    RenderingSurfaceParams params;
    params.sampleCount = samples;
    params.width = width;
    params.height = height;
    params.noDepthStencil = noDepthStencil;
    return params;
}

uint32_t PixelAt(const IOSHost::PresentedFrame& frame, int32_t x, int32_t y)
{
    const uint8_t* p = frame.rgba.data() + (size_t(y) * frame.width + x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class ScopedHiddenExtensions
{
public:
    explicit ScopedHiddenExtensions(std::vector<std::string> hidden) : m_Saved(IOSHost::GetDeviceProfile())
    {
        IOSHost::DeviceProfile profile = m_Saved;
        profile.gles2HiddenExtensions = std::move(hidden);
        IOSHost::SetDeviceProfile(profile);
    }
    ~ScopedHiddenExtensions() { IOSHost::SetDeviceProfile(m_Saved); }

private:
    IOSHost::DeviceProfile m_Saved;
};
}

using namespace DisplaySurfaceGLESTestsDetail;

TEST(DisplaySurfaceGLES, EachKindOfBuildRendersWhereItShouldAndShowsItsColour)
{
    KELVO_REQUIRE_GL();
    struct Case
    {
        const char* name;
        RenderingSurfaceParams request;
        bool target, msaa, systemPair, resolved, depth;
        int copies;
    };
    const Case cases[] = {
        {"target equal to the layer", Request(1, 0, 0), false, false, false, false, true, 0},
        {"smaller target", Request(1, 32, 24), true, false, true, false, true, 1},
        {"MSAA 4 at layer size", Request(4, 0, 0), false, true, true, false, true, 1},
        {"MSAA 4 smaller", Request(4, 32, 24), true, true, true, true, true, 2},
        {"no depth and stencil", Request(1, 0, 0, true), false, false, false, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DisplayGLFixture fixture(apiOpenGLES3, 64, 48);
        ASSERT_NE(nullptr, fixture.device) << EAGLContext::GetLastEGLError();
        EAGLContext* before = EAGLContext::currentContext();
        fixture.main()->recreateSurface(c.request);
        EXPECT_EQ(before, EAGLContext::currentContext());
        ExpectCacheAgrees(fixture);
        const KelvoDisplaySurfaceGLES& s = *fixture.surface();
        EXPECT_EQ(64u, s.systemWidth);
        EXPECT_EQ(48u, s.systemHeight);
        EXPECT_EQ(c.target, s.targetFramebuffer != 0);
        EXPECT_EQ(c.msaa, s.msaaFramebuffer != 0);
        EXPECT_EQ(c.systemPair, s.systemColorBuffer != nullptr);
        EXPECT_EQ(c.systemPair, s.systemDepthBuffer != nullptr);
        EXPECT_EQ(c.resolved, s.resolvedColorBuffer != nullptr);
        EXPECT_EQ(c.depth, s.depthRenderbuffer != 0);
        if (!c.target && !c.msaa)
            EXPECT_EQ(s.systemFramebuffer, EngineFramebufferGLES(&s));
        ASSERT_NE(nullptr, s.engineDepthBuffer);
        EXPECT_EQ(c.depth, static_cast<RenderSurfaceGLES*>(s.engineDepthBuffer)->renderbuffer != 0);
        ExpectComplete(s);

        Calls().clear();
        DisplayGL().BlitFramebuffer = &CountingBlit;
        ClearAndPresent(*fixture.main(), 0.0f, 1.0f, 0.0f);
        EXPECT_EQ(c.copies, CountOf("glBlitFramebuffer"));
        EXPECT_EQ(before, EAGLContext::currentContext());
        ExpectCacheAgrees(fixture);
        const IOSHost::PresentedFrame& frame = fixture.surface()->layer->LastPresentedFrame();
        ASSERT_EQ(64, frame.width);
        ASSERT_EQ(48, frame.height);
        EXPECT_EQ(0xFF00FF00u, PixelAt(frame, 0, 0));
        EXPECT_EQ(0xFF00FF00u, PixelAt(frame, 63, 47));
    }
}

TEST(DisplaySurfaceGLES, TheES2ProfileWithoutPackedDepthStencilGets24BitDepthAndNoStencil)
{
    KELVO_REQUIRE_GL();
    ScopedHiddenExtensions hidden({"GL_OES_packed_depth_stencil"});
    DisplayGLFixture fixture(apiOpenGLES2, 32, 32);
    ASSERT_NE(nullptr, fixture.device);
    EXPECT_EQ(0, GetGLESDisplayCaps().packedDepthStencilSupported);
    fixture.main()->recreateSurface(Request(1, 0, 0));
    const KelvoDisplaySurfaceGLES& s = *fixture.surface();
    EXPECT_EQ(0x81A6u, s.depthFormat);
    ASSERT_NE(0u, s.depthRenderbuffer);
    const GLint previous = GLInteger(GL_DRAW_FRAMEBUFFER_BINDING);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.systemFramebuffer);
    GLint stencilType = -1;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    EXPECT_EQ(GL_NONE, stencilType);
    ExpectComplete(s);
}

// Without the discard extension the ES 2 multisampled framebuffer was made without storage
// (incomplete); it gets storage whenever it is made.
TEST(DisplaySurfaceGLES, TheES2MultisampledFramebufferGetsStorageWithOrWithoutDiscard)
{
    KELVO_REQUIRE_GL();
    for (bool discard : {false, true})
    {
        SCOPED_TRACE(discard ? "with discard" : "without discard");
        DisplayGLFixture fixture(apiOpenGLES2, 32, 32);
        ASSERT_NE(nullptr, fixture.device);
        g_ListDiscard = discard;
        DisplayGLFunctions& gl = DisplayGL();
        gl.QueryExtension = &VendorExtensions;
        gl.RenderbufferStorageMultisampleAPPLE = &AppleStorage;
        gl.ResolveMultisampleFramebufferAPPLE = &AppleResolve;
        gl.DiscardFramebufferEXT = &DiscardExt;
        InitRenderingGLES();
        ASSERT_EQ(1, GetGLESDisplayCaps().msaaSupported);
        Calls().clear();
        fixture.main()->recreateSurface(Request(4, 0, 0));
        const KelvoDisplaySurfaceGLES& s = *fixture.surface();
        ASSERT_NE(0u, s.msaaFramebuffer);
        EXPECT_EQ(2, CountOf("glRenderbufferStorageMultisampleAPPLE")); // colour and depth
        ExpectComplete(s);
        Calls().clear();
        ClearAndPresent(*fixture.main(), 1.0f, 0.0f, 0.0f);
        EXPECT_EQ(1, CountOf("glResolveMultisampleFramebufferAPPLE"));
        EXPECT_EQ(discard ? 3 : 0, CountOf("glDiscardFramebufferEXT")); // MSAA depth, MSAA after the copy, layer depth
        EXPECT_EQ(0xFF0000FFu, PixelAt(s.layer->LastPresentedFrame(), 16, 16));
    }
}

TEST(DisplaySurfaceGLES, RebuildsRunOnlyTheStagesTheChangeNeeds)
{
    KELVO_REQUIRE_GL();
    DisplayGLFixture fixture(apiOpenGLES3, 64, 48);
    ASSERT_NE(nullptr, fixture.device);
    DisplayConnection& main = *fixture.main();
    DisplayManager::Instance().updateDisplayListCacheInKelvo();
    main.recreateSurface(Request(1, 0, 0));
    using Counts = DisplayConnection::RebuildCounts;
    const auto expectCounts = [&main](Counts want) {
        EXPECT_EQ(want.system, main.rebuilds().system);
        EXPECT_EQ(want.target, main.rebuilds().target);
        EXPECT_EQ(want.depth, main.rebuilds().depth);
        EXPECT_EQ(want.renderBuffers, main.rebuilds().renderBuffers);
    };
    expectCounts({1, 1, 1, 1});

    DisplaySlot entry;
    ASSERT_TRUE(GetDisplayEntry(0, entry));
    ASSERT_EQ(1, GetDisplayTable()[0].sizesFetched);
    main.recreateSurface(Request(1, 0, 0));
    expectCounts({1, 1, 1, 1});
    EXPECT_EQ(0, GetDisplayTable()[0].sizesFetched);

    main.recreateSurface(Request(1, 0, 0, true));
    expectCounts({1, 1, 2, 2});
    EXPECT_EQ(0u, fixture.surface()->depthRenderbuffer);

    GetGLESDisplayCaps().msaaSupported = 0;
    main.recreateSurface(Request(2, 0, 0, true));
    expectCounts({1, 1, 2, 2});
    GetGLESDisplayCaps().msaaSupported = 1;

    // A rotation: the layer turns, the surface follows its new size.
    fixture.view->setBounds(CGRect{0, 0, 48, 64});
    main.recreateSurface(Request(1, 0, 0, true));
    expectCounts({2, 2, 3, 3});
    EXPECT_EQ(48u, fixture.surface()->systemWidth);
    EXPECT_EQ(64u, fixture.surface()->systemHeight);
    EXPECT_EQ(48, fixture.surface()->layer->PixelWidth());
    ExpectComplete(*fixture.surface());
}

// Each rebuild made new system and resolved records without freeing the old ones (a leak per
// rotation); they are reused, and destroyed when a build has no use for them.
TEST(DisplaySurfaceGLES, RotationsReuseTheSystemAndResolvedRecords)
{
    KELVO_REQUIRE_GL();
    DisplayGLFixture fixture(apiOpenGLES3, 64, 48);
    ASSERT_NE(nullptr, fixture.device);
    DisplayConnection& main = *fixture.main();
    main.recreateSurface(Request(4, 32, 24));
    RenderSurfaceBase* const system = fixture.surface()->systemColorBuffer;
    RenderSurfaceBase* const resolved = fixture.surface()->resolvedColorBuffer;
    ASSERT_NE(nullptr, system);
    ASSERT_NE(nullptr, resolved);
    for (int turn = 0; turn < 4; ++turn)
    {
        fixture.view->setBounds(turn % 2 == 0 ? CGRect{0, 0, 48, 64} : CGRect{0, 0, 64, 48});
        main.recreateSurface(Request(4, 32, 24));
        EXPECT_EQ(system, fixture.surface()->systemColorBuffer);
        EXPECT_EQ(resolved, fixture.surface()->resolvedColorBuffer);
        ExpectComplete(*fixture.surface());
    }
    main.recreateSurface(Request(1, 0, 0));
    EXPECT_EQ(nullptr, fixture.surface()->systemColorBuffer);
    EXPECT_EQ(nullptr, fixture.surface()->systemDepthBuffer);
    EXPECT_EQ(nullptr, fixture.surface()->resolvedColorBuffer);
}

TEST(DisplaySurfaceGLES, APresentedFrameWrittenAsPngDecodesToItsClearColour)
{
    KELVO_REQUIRE_GL();
    DisplayGLFixture fixture(apiOpenGLES3, 40, 30);
    ASSERT_NE(nullptr, fixture.device);
    fixture.main()->recreateSurface(Request(1, 20, 30));
    ClearAndPresent(*fixture.main(), 0.2f, 0.4f, 0.6f);
    const std::string path = ::testing::TempDir() + "display-frame-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(IOSHost::WritePng(path, fixture.surface()->layer->LastPresentedFrame()));
    const std::string script = KelvoTesting::SourceTreePath("tools/fixtures/png_pixels.py");
    FILE* pipe = popen(("python3 " + script + " " + path + " 0,0 39,29").c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char line[256] = {};
    std::string output;
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        output += line;
    EXPECT_EQ(0, pclose(pipe));
    std::remove(path.c_str());
    EXPECT_EQ("40 30\n51 102 153 255\n51 102 153 255\n", output);
}
