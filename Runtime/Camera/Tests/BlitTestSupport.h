#pragma once
// Test support of the blit and command-buffer pixel tests: the built-in blit shaders as small
// GLSL ES programs (a copy of "_MainTex" over the unit quad, placed by "_MainTex_ST"), a script
// mapper in its slot that finds them, a 4 x 4 RGBA8 source texture, and texel reads on Mesa.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "Runtime/Testing/InstalledGfxDevice.h"

namespace BlitTesting
{
// The copy: positions of the unit quad straight onto the target (the blit's own matrices are
// checked by the journal tests), texture coordinates through "_MainTex_ST".
inline const char* CopyProgram()
{
    return "#version 300 es\n#ifdef VERTEX\nuniform highp vec4 _MainTex_ST;\nin highp vec4 in_POSITION0;\n"
           "in highp vec2 in_TEXCOORD0;\nout highp vec2 vs_TEXCOORD0;\n"
           "void main() { vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
           "    gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); }\n#endif\n"
           "#ifdef FRAGMENT\nprecision mediump float;\nuniform mediump sampler2D _MainTex;\nin highp vec2 vs_TEXCOORD0;\n"
           "layout(location = 0) out mediump vec4 SV_Target0;\n"
           "void main() { SV_Target0 = texture(_MainTex, vs_TEXCOORD0); }\n#endif\n";
}

// A solid colour over the unit quad, ignoring any source.
inline std::string SolidProgram(const char* rgba)
{
    return std::string("#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
                       "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); }\n#endif\n"
                       "#ifdef FRAGMENT\nprecision mediump float;\nlayout(location = 0) out mediump vec4 SV_Target0;\n"
                       "void main() { SV_Target0 = vec4(") +
        rgba + "); }\n#endif\n";
}

// A pass of one GLSL ES 3.00 variant per stage that draws over everything.
inline SerializedPass GlslPass(const std::string& code, const char* name = "P")
{
    SerializedPass pass = RuntimeShaderFixture::Pass(name);
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = 0.0f;
    for (SerializedProgram* program : {&pass.progVertex, &pass.progFragment})
        program->m_SubPrograms = {RuntimeShaderFixture::Variant(code.c_str(), {}, 4)};
    return pass;
}

inline SerializedProperty TextureProperty(const char* name)
{
    SerializedProperty p;
    p.m_Name = name;
    p.m_Type = kSerializedPropertyTexture;
    p.m_DefTexture.m_TexDim = 2;
    return p;
}

inline Shader* MakeShader(SettingsTests::ObjectHolder& objects, const char* name, std::vector<SerializedPass> passes,
    bool mainTexture = true)
{
    Shader* shader = objects.Make<Shader>();
    SerializedShader parsed = RuntimeShaderFixture::ParsedShader(name, {RuntimeShaderFixture::SubShaderOf(passes)});
    if (mainTexture)
        parsed.m_PropInfo.m_Props.push_back(TextureProperty("_MainTex"));
    shader->GetOrCreateParsedForm() = parsed;
    shader->SetName(name);
    shader->EnsureRuntimeForm();
    return shader;
}

// A script mapper in slot 4 while it lives, the blit material cache emptied on both ends.
class BlitShaders
{
public:
    enum Programs
    {
        kNoShaders, // the mapper finds none of them
        kGlslPrograms, // GLSL ES 3.00 copies, for the OpenGL ES device
        kAnyDevicePrograms, // passes of a program type every device accepts (the journal device)
    };
    explicit BlitShaders(SettingsTests::ObjectHolder& objects, Programs programs = kGlslPrograms)
        : m_Objects(objects), m_Previous(GetManagerFromContext(kManagerScriptMapper)), m_Mapper(objects.Make<ScriptMapper>())
    {
        ClearBlitMaterialCache();
        StoreManagerInContext(kManagerScriptMapper, m_Mapper);
        if (programs == kNoShaders)
            return;
        for (const char* name : {"Hidden/BlitCopy", "Hidden/VR/BlitTexArraySlice", "Hidden/BlitCopyDepth",
                 "Hidden/ConvertTexture", "Hidden/BlitToDepth", "Hidden/BlitToDepth_MSAA",
                 "Hidden/VR/BlitTexArraySliceToDepth", "Hidden/VR/BlitTexArraySliceToDepth_MSAA"})
            Add(name, {programs == kGlslPrograms ? GlslPass(CopyProgram()) : RuntimeShaderFixture::Pass("P")});
    }
    ~BlitShaders()
    {
        ClearBlitMaterialCache();
        StoreManagerInContext(kManagerScriptMapper, m_Previous);
    }
    BlitShaders(const BlitShaders&) = delete;
    BlitShaders& operator=(const BlitShaders&) = delete;

    Shader* Add(const char* name, std::vector<SerializedPass> passes)
    {
        Shader* shader = MakeShader(m_Objects, name, std::move(passes));
        m_Mapper->AddShader(PPtr<Shader>(shader), name);
        return shader;
    }
    ScriptMapper& Mapper() const { return *m_Mapper; }

private:
    SettingsTests::ObjectHolder& m_Objects;
    Object* m_Previous;
    ScriptMapper* m_Mapper;
};

// A 4 x 4 RGBA8 texture whose texel i is (16 i, 255 - 16 i, 7 i, 255), uploaded.
inline Texture2D* MakeSource(SettingsTests::ObjectHolder& objects)
{
    Texture2D* texture = objects.Make<Texture2D>();
    if (!texture->InitTexture(4, 4, kTexFormatRGBA32, 0))
        return texture;
    uint8_t* pixels = const_cast<uint8_t*>(texture->GetTextureData()->GetMipData(0, 0));
    for (int i = 0; i < 16; ++i)
    {
        pixels[i * 4 + 0] = uint8_t(16 * i);
        pixels[i * 4 + 1] = uint8_t(255 - 16 * i);
        pixels[i * 4 + 2] = uint8_t(7 * i);
        pixels[i * 4 + 3] = 255;
    }
    texture->UploadTexture();
    return texture;
}

inline uint32_t Texel(KelvoTesting::GLESDeviceFixture& fixture, TextureID texture, int32_t x, int32_t y)
{
    const TextureRecordGLES* record = GetTextureRecord(texture);
    if (record == nullptr)
        return 0;
    return KelvoTesting::ReadTexel(fixture.device->GetApiLayer(), record->name, record->target, 0, 0, x, y);
}

struct MesaBlit
{
    MesaBlit() : fixture(16, 16), installed(fixture.device.get()) {}
    // The pool's textures belong to this device: none may outlive it.
    ~MesaBlit()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, RenderTexture::kActiveNoResolve);
        GetRenderBufferManager().GetTextures().Cleanup();
    }

    RenderTexture* Target(int32_t width = 4, int32_t height = 4)
    {
        RenderTexture* texture = objects.Make<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(kDepthFormatNone);
        return texture;
    }

    KelvoTesting::GLESDeviceFixture fixture;
    KelvoTesting::InstalledGfxDevice installed;
    SettingsTests::ObjectHolder objects;
};
}
