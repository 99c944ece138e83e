#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include <cstdio>
#include <vector>
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

namespace TextureBlitterGLESImpl
{
const char* const kDefinesES2 = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
                                "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char* const kDefinesES3 = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
                                "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
                                "#define SAMPLE_TEXTURE_2D texture\n";

std::string Format(const char* format, const char* a, const char* b, const char* c = "", const char* d = "")
{
    std::vector<char> text(4096);
    std::snprintf(text.data(), text.size(), format, a, b, c, d);
    return text.data();
}
}

std::string TextureBlitterGLES::VertexSource(int32_t level)
{
    using namespace TextureBlitterGLESImpl;
    const bool es2 = level == kGLLevelES20;
    return Format("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                  "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                  "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
        es2 ? "" : "#version 300 es", es2 ? kDefinesES2 : kDefinesES3);
}

std::string TextureBlitterGLES::FragmentSource(int32_t level, bool keepAlpha, bool convertToSRGB)
{
    using namespace TextureBlitterGLESImpl;
    const bool es2 = level == kGLLevelES20;
    const char* convert = convertToSRGB ? "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) "
                                          "* 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n"
                                        : "";
    const char* output = convertToSRGB ? (keepAlpha ? "vec4(LinearToSRGB(c.rgb), c.a)" : "vec4(LinearToSRGB(c.rgb), 1.0)")
                                       : (keepAlpha ? "c" : "vec4(c.rgb, 1.0)");
    return Format("%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
                  "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
                  "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
        es2 ? "" : "#version 300 es", es2 ? kDefinesES2 : kDefinesES3, convert, output);
}

bool TextureBlitterGLES::Create(ApiLayerGLES& api, bool keepAlpha, bool convertToSRGB)
{
    if (m_Program != 0)
        return true;
    m_Api = &api;
    const int32_t level = GetGraphicsCapsGLES().level;
    uint32_t vertex = api.CompileShader(0, VertexSource(level).c_str());
    uint32_t fragment = api.CompileShader(4, FragmentSource(level, keepAlpha, convertToSRGB).c_str());
    uint32_t program = api.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    api.GL().glBindAttribLocation(program, 0, "vertex");
    api.LinkProgram(program);
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    // A program that did not link is no blitter.
    if (!api.CheckProgram(program))
        return false;
    m_Program = program;
    m_TexLocation = api.GL().glGetUniformLocation(program, "tex");
    m_UVLocation = api.GL().glGetUniformLocation(program, "uvOffsetAndScale");
    const float vertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
    const uint16_t indices[3] = {0, 1, 2};
    m_VertexBuffer = api.CreateBuffer(kGLBufferArray, sizeof(vertices), vertices, GL_STATIC_DRAW);
    m_IndexBuffer = api.CreateBuffer(kGLBufferCopyWrite, sizeof(indices), indices, GL_STATIC_DRAW);
    return true;
}

void TextureBlitterGLES::Blit(GfxDeviceGLES& device, uint32_t textureName, const float uvOffsetAndScale[4])
{
    if (m_Program == 0)
        return;
    ApiLayerGLES& api = *m_Api;
    device.BeforeDrawCall();
    api.UseProgram(m_Program, false);
    api.SetVertexAttrib(0, m_VertexBuffer, 0, 4, 16, 0);
    api.BindElementArrayBuffer(m_IndexBuffer);
    device.GetTextureUnits().SetTexture(textureName, GL_TEXTURE_2D, 0, -1);
    api.GL().glUniform1i(m_TexLocation, 0);
    api.GL().glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    GfxBlendState blend{};
    for (GfxBlendTargetState& target : blend.targets)
        target = GfxBlendTargetState{0xF, 1, 0, 1, 0, 0, 0, 0};
    device.SetBlendState(device.CreateBlendState(blend));
    device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 8}));
    GfxStencilState stencil{};
    stencil.readMask = stencil.writeMask = 0xFF;
    stencil.frontFunc = stencil.backFunc = 8;
    device.SetStencilState(device.CreateStencilState(stencil), 0);
    device.SetRasterState(device.CreateRasterState(GfxRasterState{0, 0, 0.0f, 1, {}}));
    api.DrawElements(0, 3, GL_UNSIGNED_SHORT, 0);
    api.BindElementArrayBuffer(0);
}

void TextureBlitterGLES::Release()
{
    if (m_Api == nullptr)
        return;
    if (m_Program != 0)
        m_Api->DeleteProgram(m_Program);
    m_Api->DeleteBuffer(m_VertexBuffer);
    m_Api->DeleteBuffer(m_IndexBuffer);
    m_Program = m_VertexBuffer = m_IndexBuffer = 0;
    m_TexLocation = m_UVLocation = -1;
    m_Api = nullptr;
}
