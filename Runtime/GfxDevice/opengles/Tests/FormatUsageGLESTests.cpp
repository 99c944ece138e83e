// The per-format usage words of the OpenGL ES device, checked against what Mesa does with the
// GL formats behind them: every format the words call sampleable allocates storage without a
// GL error, and every format they call renderable makes a complete framebuffer.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/GraphicsFormat.h"

namespace FormatUsageGLESTestsImpl
{
using KelvoTesting::GLESDeviceFixture;

constexpr uint32_t kSample = 0x1, kRender = 0x8;

void DrainErrors(const GLESFunctions& gl)
{
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
}

uint32_t AttachmentOf(uint32_t format)
{
    if (IsDepthFormat(format) && IsStencilFormat(format))
        return GL_DEPTH_STENCIL_ATTACHMENT;
    if (IsDepthFormat(format))
        return GL_DEPTH_ATTACHMENT;
    if (IsStencilFormat(format))
        return GL_STENCIL_ATTACHMENT;
    return GL_COLOR_ATTACHMENT0;
}

TEST(FormatUsageGLES, SampleableFormatsAllocateAndRenderableFormatsCompleteAFramebufferOnMesa)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    ApiLayerGLES& api = fixture.device->GetApiLayer();
    const GLESFunctions& gl = api.GL();
    const GraphicsCaps& caps = *GetGraphicsCaps();
    GLContextHandle framebuffer = api.GenFramebuffer();
    int sampleable = 0, renderable = 0;
    for (uint32_t format = 1; format < kGraphicsFormatCount; ++format)
    {
        const uint32_t usage = caps.formatUsage[format];
        if ((usage & (kSample | kRender)) == 0)
            continue;
        SCOPED_TRACE(GetFormatString(format).c_str());
        const GLFormatRecord& record = api.GetTranslation().Format(format);
        ASSERT_NE(0u, record.internalFormat);
        DrainErrors(gl);
        uint32_t texture = api.CreateTexture(GL_TEXTURE_2D, format, 1, 1, 8, 8, 1);
        EXPECT_EQ(GLenum(GL_NO_ERROR), gl.glGetError());
        if (usage & kSample)
        {
            ++sampleable;
            api.BindTexture(texture, GL_TEXTURE_2D);
            GLint immutable = 0;
            gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
            EXPECT_EQ(1, immutable);
            api.BindTexture(0, GL_TEXTURE_2D);
        }
        if (usage & kRender)
        {
            ++renderable;
            api.BindFramebuffer(0, framebuffer);
            gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, AttachmentOf(format), GL_TEXTURE_2D, texture, 0);
            EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
            gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, AttachmentOf(format), GL_TEXTURE_2D, 0, 0);
            EXPECT_EQ(GLenum(GL_NO_ERROR), gl.glGetError());
        }
        api.DeleteTexture(texture);
    }
    api.DeleteFramebuffer(framebuffer, fixture.device->GetFramebufferManager().GetDefaultFramebufferHandle());
    // ES 3.0 samples at least the core formats and renders at least the core colour formats.
    EXPECT_LE(60, sampleable);
    EXPECT_LE(30, renderable);
}

TEST(FormatUsageGLES, UsageWordsOfAnES3ContextOnMesa)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8);
    ASSERT_NE(nullptr, fixture.device);
    const uint32_t* usage = GetGraphicsCaps()->formatUsage;
    const bool floatLinear = HasExtension(kGL_OES_texture_float_linear);
    const bool colorBufferFloat = HasExtension(kGL_EXT_color_buffer_float);
    const uint32_t multisampled = 0x1E00; // every render format renders multisampled too
    struct Case
    {
        uint32_t format, expected;
    };
    const Case cases[] = {
        {0, 0x2}, // none: linear only
        {4, 0x1B | multisampled}, // RGBA8 sRGB
        {8, 0x1B | multisampled}, // RGBA8 UNorm, no random write without compute
        {11, 0x3}, // RGB8 SNorm samples but renders only on desktop
        {3, 0x3}, // RGB8 sRGB: three-channel formats render on desktop only
        {15, 0x3}, // RGB8 UInt
        {16, 0x1B | multisampled}, // RGBA8 UInt: sample, render, blend
        {47, 0x3}, // RGB16 SFloat samples and filters, renders only on desktop
        {51, uint32_t(0x1 | (floatLinear ? 0x2 : 0))}, // RGB32 SFloat
        {48, uint32_t(0x3 | (colorBufferFloat ? 0x18 | multisampled : 0))}, // RGBA16 SFloat
        {53, 0x2}, // Luminance8 samples on ES 2.0 only
        {66, 0xB | multisampled}, // RGBA4
        {67, 0xA | multisampled}, // BGRA4
        {70, 0xB | multisampled}, // RGB5A1 samples on the ES levels
        {77, 0x2}, // RGB10A2 SInt
        {90, 0x19 | multisampled}, // D16
        {92, 0x19 | multisampled}, // D24 S8
        {93, 0x19 | multisampled}, // D32
        {141, 0x2}, // YUV
        {142, 0x1A | multisampled},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.expected, usage[c.format] & ~0x80u);
    }
    // Bit 7 comes with rendering only, for the formats the format table marks.
    for (uint32_t format = 0; format < kGraphicsFormatCount; ++format)
    {
        SCOPED_TRACE(format);
        const bool marked = GetFormatDesc(format).formatFlags & kFormatFlagRenderGrantsUsage7;
        EXPECT_EQ(marked && (usage[format] & kRender), bool(usage[format] & 0x80));
    }
}

TEST(FormatUsageGLES, LevelOneLeavesTheES3FormatsUnsampled)
{
    KELVO_REQUIRE_GL();
    GLESDeviceFixture fixture(8, 8, kGfxRendererOpenGLES20);
    ASSERT_NE(nullptr, fixture.device);
    const uint32_t* usage = GetGraphicsCaps()->formatUsage;
    for (uint32_t format : {13u, 16u, 60u, 78u, 95u})
    {
        SCOPED_TRACE(format);
        EXPECT_EQ(0x2u, usage[format]);
    }
    EXPECT_EQ(0u, usage[93]); // D32: neither sampled nor rendered, and filtered on desktop only
    EXPECT_EQ(0x3u, usage[53]); // Luminance8 samples on ES 2.0
}
}
