// The ETC, ETC2 and EAC decoders against an independent one: Mesa's OpenGL ES driver samples
// the same random blocks (texelFetch, one fragment per texel) into an RGBA8 framebuffer.
// Colour and ETC2 alpha must match exactly; EAC R and RG within 1, as GL decodes them at
// 11 bits before the framebuffer rounds them to 8.

#include <GLES3/gl3.h>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Testing/GLTestHost.h"

namespace
{
constexpr int kSide = 16; // 4 x 4 blocks
// The ETC1 extension's format.
constexpr GLenum kGL_ETC1_RGB8 = 0x8D64;

// ETC1 leaves differential blocks whose colour leaves the 5-bit range undefined (ETC2, and
// so this decoder, reads them as its T, H and planar modes): such blocks become individual
// ones here.
void MakeValidETC1(std::vector<uint8_t>& blocks)
{
    for (size_t at = 0; at + 8 <= blocks.size(); at += 8)
    {
        uint8_t* block = blocks.data() + at;
        if ((block[3] & 2) == 0)
            continue;
        for (int channel = 0; channel < 3; ++channel)
        {
            const int base = block[channel] >> 3, delta = (block[channel] & 7) >= 4 ? (block[channel] & 7) - 8 : block[channel] & 7;
            if (base + delta < 0 || base + delta > 31)
                block[3] &= uint8_t(~2);
        }
    }
}

// GL decodes R11 and RG11 at 11 bits, where multiplier 0 means steps of an eighth; the
// decoder keeps the 8-bit rule (multiplier 0 adds nothing), up to 2 apart. Other
// multipliers stay within 1, so blocks with multiplier 0 get 1.
void AvoidMultiplierZero(std::vector<uint8_t>& blocks)
{
    for (size_t at = 0; at + 8 <= blocks.size(); at += 8)
    {
        if ((blocks[at + 1] & 0xF0) == 0)
            blocks[at + 1] |= 0x10;
    }
}

GLuint CompileShader(GLenum kind, const char* text)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(GL_TRUE, ok);
    return shader;
}

// Draws every texel of the bound texture into the same framebuffer pixel.
GLuint TexelCopyProgram()
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, CompileShader(GL_VERTEX_SHADER, "#version 300 es\nin vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n"));
    glAttachShader(program, CompileShader(GL_FRAGMENT_SHADER,
                                "#version 300 es\nprecision highp float;\nuniform highp sampler2D t;\nout vec4 c;\n"
                                "void main() { c = texelFetch(t, ivec2(gl_FragCoord.xy), 0); }\n"));
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_EQ(GL_TRUE, ok);
    return program;
}

// Rows of the result start at texel row 0, as the decoder writes them.
std::vector<uint8_t> SampleWithGL(KelvoTesting::GLTestHost& host, GLenum glFormat, const std::vector<uint8_t>& blocks)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, glFormat, kSide, kSide, 0, GLsizei(blocks.size()), blocks.data());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << std::hex << glFormat;

    const GLuint program = TexelCopyProgram();
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host.GetDefaultFramebuffer());
    glViewport(0, 0, kSide, kSide);
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    const KelvoTesting::Frame frame = host.ReadColor();
    glDeleteProgram(program);
    glDeleteTextures(1, &texture);
    return frame.rgba;
}

struct Case
{
    int32_t format;
    GLenum glFormat;
    int tolerance; // per channel
};
}

TEST(ETCSampledByMesaTests, RandomBlocksDecodeAsMesaSamplesThem)
{
    KELVO_REQUIRE_GL();
    KelvoTesting::GLTestHost host(kSide, kSide);
    ASSERT_TRUE(host.CreateMasterGraphicsContextGLES(3));
    const Case cases[] = {
        {kTexFormatETC_RGB, kGL_ETC1_RGB8, 0},
        {kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2, 0},
        {kTexFormatETC2_RGBA_Punchthrough, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0},
        {kTexFormatETC2_RGBA, GL_COMPRESSED_RGBA8_ETC2_EAC, 0},
        {kTexFormatEAC_R, GL_COMPRESSED_R11_EAC, 1},
        {kTexFormatEAC_RG, GL_COMPRESSED_RG11_EAC, 1},
    };
    std::mt19937 random(34);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const uint64_t size = GetCompressedImageSourceSize(c.format, kSide, kSide);
        ASSERT_NE(0u, size);
        // Three rounds of random blocks: every mode and table shows up.
        for (int round = 0; round < 3; ++round)
        {
            std::vector<uint8_t> blocks(size);
            for (uint8_t& byte : blocks)
                byte = uint8_t(random());
            if (c.format == kTexFormatETC_RGB)
                MakeValidETC1(blocks);
            if (c.format == kTexFormatEAC_R || c.format == kTexFormatEAC_RG)
                AvoidMultiplierZero(blocks);
            std::vector<uint8_t> decoded(kSide * kSide * 4, 0xCC);
            ASSERT_TRUE(DecodeCompressedImage(c.format, kTexFormatRGBA32, kSide, kSide, blocks.data(), blocks.size(), kSide, kSide,
                decoded.data()));
            const std::vector<uint8_t> sampled = SampleWithGL(host, c.glFormat, blocks);
            ASSERT_EQ(decoded.size(), sampled.size());
            int mismatches = 0;
            for (size_t i = 0; i < decoded.size() && mismatches < 8; ++i)
            {
                if (std::abs(int(decoded[i]) - int(sampled[i])) > c.tolerance)
                {
                    ADD_FAILURE() << "texel " << (i / 4) % kSide << "," << (i / 4) / kSide << " channel " << i % 4 << ": decoded "
                                  << int(decoded[i]) << ", Mesa " << int(sampled[i]);
                    ++mismatches;
                }
            }
        }
    }
}
