#pragma once
// The shader-compiler extension plug-in configuration: plug-ins reserve shader keywords and
// claim GPU program types through IKelvoShaderCompilerExtPluginConfigure; the shader system
// asks the queries below when it looks up variants and creates programs. Nothing in this
// program registers such a plug-in, so the configuration and the plug-in list stay empty and
// every query answers false.
//
// Both objects live in RuntimeStatic holders (label Shader, alignment 16) created by the
// start-up run at order 0 and destroyed by the clean-up run. Written only while plug-ins are
// set up (main thread, before shaders load); read-only afterwards.

#include <cstdint>
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/dynamic_array.h"

class IKelvoShaderCompilerExtPluginConfigure
{
public:
    virtual ~IKelvoShaderCompilerExtPluginConfigure() = default;
    virtual void ReserveKeyword(const char* keyword) = 0;
    virtual void AddProgramTypeMaskA(uint32_t mask) = 0;
    virtual void AddProgramTypeMaskB(uint32_t mask) = 0;
};

class KelvoShaderCompilerExtPluginConfigure final : public IKelvoShaderCompilerExtPluginConfigure
{
public:
    // Ignores a null name; otherwise sets the keyword's bit (registering it when new).
    void ReserveKeyword(const char* keyword) override;
    void AddProgramTypeMaskA(uint32_t mask) override { m_ProgramTypeMaskA |= mask; }
    void AddProgramTypeMaskB(uint32_t mask) override { m_ProgramTypeMaskB |= mask; }

    const ShaderKeywordSet& GetReservedKeywords() const { return m_ReservedKeywords; }
    uint32_t GetProgramTypeMaskA() const { return m_ProgramTypeMaskA; }
    uint32_t GetProgramTypeMaskB() const { return m_ProgramTypeMaskB; }

private:
    ShaderKeywordSet m_ReservedKeywords;
    uint32_t m_ProgramTypeMaskA = 0;
    uint32_t m_ProgramTypeMaskB = 0;
};

// One entry of the shader-compiler plug-in list; its last two fields are the program-type
// masks it handles.
struct ShaderCompilerPluginEntry
{
    const char* name = nullptr;
    uint32_t creationProgramTypeMask = 0;
    uint32_t variantProgramTypeMask = 0;
};
typedef dynamic_array<ShaderCompilerPluginEntry> ShaderCompilerPluginList;

// The configuration and the list; null outside the start-up window.
KelvoShaderCompilerExtPluginConfigure* GetShaderCompilerExtPluginConfigure();
ShaderCompilerPluginList* GetShaderCompilerPluginList();

// True when the set shares a keyword with the reserved ones.
bool UsesReservedKeywords(const ShaderKeywordSet& keywords);
// True when some plug-in's variant-lookup mask has bit (type mod 32).
bool AnyPluginHandlesVariantType(int32_t programType);
// True when some plug-in's creation mask has bit (type mod 32); the keywords are not consulted.
bool AnyPluginHandlesCreationType(const ShaderKeywordSet& keywords, int32_t programType);
