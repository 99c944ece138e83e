#pragma once
// Test support of the runtime-form tests: parsed shaders built in code (passes with a vertex
// and a fragment variant of a type every device accepts), an error shader installed as the
// built-in one, and the device and console captures they run under.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace RuntimeShaderFixture
{
constexpr int32_t kAnyProgramType = 30; // usable on every device

inline ShaderKeywordSet Keys(const std::vector<std::string>& names)
{
    ShaderKeywordSet set;
    for (const std::string& name : names)
        set.Enable(GetKeywordIndex(name.c_str()));
    return set;
}

inline SerializedSubProgram Variant(const char* code, const std::vector<std::string>& keywords = {},
    int32_t type = kAnyProgramType)
{
    SerializedSubProgram sub;
    sub.m_GpuProgramType = type;
    sub.m_KeywordSet = Keys(keywords);
    const std::string text(code);
    sub.m_Code.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
    return sub;
}

inline void SetTag(SerializedTagMap& tags, int32_t tag, const char* value)
{
    tags[tag] = ShaderTagRegistry::GetID(value);
}

// A normal pass with one vertex and one fragment variant; lightMode null: no LIGHTMODE tag.
inline SerializedPass Pass(const char* name, const char* lightMode = nullptr)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = name;
    pass.m_State.stencilOp.comp.val = 8.0f;
    pass.m_State.stencilOpFront.comp.val = 8.0f;
    pass.m_State.stencilOpBack.comp.val = 8.0f;
    pass.m_State.zTest.val = 4.0f;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.val = 2.0f;
    pass.m_State.zClip.val = 1.0f;
    pass.m_State.stencilReadMask.val = 255.0f;
    pass.m_State.stencilWriteMask.val = 255.0f;
    if (lightMode != nullptr)
        SetTag(pass.m_State.m_Tags, kShaderTagLightMode, lightMode);
    pass.m_ProgramMask = (1u << kProgramStageVertex) | (1u << kProgramStageFragment);
    pass.progVertex.m_SubPrograms.push_back(Variant((std::string("vs-") + name).c_str()));
    pass.progFragment.m_SubPrograms.push_back(Variant((std::string("fs-") + name).c_str()));
    return pass;
}

// A pass the device can't run: it has no fragment program.
inline SerializedPass BrokenPass(const char* name, const char* lightMode = nullptr)
{
    SerializedPass pass = Pass(name, lightMode);
    pass.m_ProgramMask = 1u << kProgramStageVertex;
    pass.progFragment.m_SubPrograms.clear();
    return pass;
}

inline SerializedPass GrabPass()
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassGrab;
    pass.m_Name = "GRAB";
    return pass;
}

inline SerializedSubShader SubShaderOf(std::vector<SerializedPass> passes, int32_t lod = 0)
{
    SerializedSubShader subShader;
    subShader.m_Passes = std::move(passes);
    subShader.m_LOD = lod;
    return subShader;
}

inline SerializedShader ParsedShader(const char* name, std::vector<SerializedSubShader> subShaders)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    parsed.m_SubShaders = std::move(subShaders);
    return parsed;
}

// The pass names of a runtime form's sub-shaders, one text per sub-shader ("A,B").
inline std::vector<std::string> PassNames(const RuntimeShader& form)
{
    std::vector<std::string> result;
    for (const SubShader* subShader : form.subShaders)
    {
        std::string names;
        for (const ShaderPass* pass : subShader->GetPasses())
            names += (names.empty() ? "" : ",") + std::string(pass->GetName().c_str());
        result.push_back(names);
    }
    return result;
}

// Deletes a built form (none: nothing).
struct FormHolder
{
    explicit FormHolder(RuntimeShader* built) : form(built) {}
    ~FormHolder()
    {
        if (form != nullptr)
            KELVO_DELETE(form, kMemShader);
    }
    RuntimeShader* operator->() const { return form; }
    RuntimeShader* form;
};

inline RuntimeShader* Build(const SerializedShader& parsed)
{
    dynamic_array<int32_t> dependencies(kMemTempAlloc);
    return BuildRuntimeShader(parsed, dependencies, false, nullptr);
}

// A device of a real renderer kind, installed while it lives, with the process's graphics
// capabilities' tier and blend answers put back afterwards.
class ShaderDevice
{
public:
    ShaderDevice(GraphicsDeviceType renderer = kGfxRendererOpenGLES3x) : device(renderer)
    {
        m_Previous = SetGfxDevice(&device);
        if (GraphicsCaps* caps = GetGraphicsCaps())
            m_SavedCaps = *caps;
    }
    ~ShaderDevice()
    {
        if (GraphicsCaps* caps = GetGraphicsCaps())
        {
            caps->activeTier = m_SavedCaps.activeTier;
            caps->shaderCaps = m_SavedCaps.shaderCaps;
            caps->hasSeparateBlend = m_SavedCaps.hasSeparateBlend;
            caps->hasRenderTextures = m_SavedCaps.hasRenderTextures;
            caps->clearHonoursScissor = m_SavedCaps.clearHonoursScissor;
            caps->deferredShadingUsable = m_SavedCaps.deferredShadingUsable;
        }
        SetGfxDevice(m_Previous);
    }
    ShaderDevice(const ShaderDevice&) = delete;
    ShaderDevice& operator=(const ShaderDevice&) = delete;

    KelvoTesting::JournalGfxDevice device;

private:
    GfxDevice* m_Previous = nullptr;
    GraphicsCaps m_SavedCaps;
};

// An error shader built from a parsed form and installed as the built-in one while it lives.
class ErrorShaderScope
{
public:
    explicit ErrorShaderScope(SettingsTests::ObjectHolder& objects)
    {
        s_Error = objects.Make<Shader>();
        s_Error->GetOrCreateParsedForm() = ParsedShader("Hidden/InternalErrorShader", {SubShaderOf({Pass("ERROR")})});
        Shader::SetBuiltinShaderLoader(&Load);
        Shader::GetErrorShader();
    }
    ~ErrorShaderScope()
    {
        Shader::ReleaseDefaults();
        Shader::SetBuiltinShaderLoader(nullptr);
        s_Error = nullptr;
    }
    ErrorShaderScope(const ErrorShaderScope&) = delete;
    ErrorShaderScope& operator=(const ErrorShaderScope&) = delete;

    Shader* Get() const { return s_Error; }

private:
    static Shader* Load(const char* name)
    {
        return std::string(name) == "Internal-ErrorShader.shader" ? s_Error : nullptr;
    }
    static inline Shader* s_Error = nullptr;
};
}
