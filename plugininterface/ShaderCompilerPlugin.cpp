#include "plugininterface/ShaderCompilerPlugin.h"

#include "Runtime/Memory/RuntimeStatic.h"

namespace ShaderCompilerPluginDetail
{
RuntimeStatic<KelvoShaderCompilerExtPluginConfigure> s_Configure(kMemShader, "", "");
RuntimeStatic<ShaderCompilerPluginList> s_Plugins(kMemShader, "", "");

// True when some entry's mask (the given field) has bit (type mod 32).
bool AnyEntryHandles(uint32_t ShaderCompilerPluginEntry::*mask, int32_t programType)
{
    const ShaderCompilerPluginList* plugins = s_Plugins.Get();
    if (plugins == nullptr)
        return false;
    const uint32_t bit = uint32_t(1) << (uint32_t(programType) & 31);
    for (const ShaderCompilerPluginEntry& entry : *plugins)
    {
        if ((entry.*mask & bit) != 0)
            return true;
    }
    return false;
}
}

void KelvoShaderCompilerExtPluginConfigure::ReserveKeyword(const char* keyword)
{
    if (keyword == nullptr)
        return;
    m_ReservedKeywords.Enable(GetKeywordIndex(keyword));
}

KelvoShaderCompilerExtPluginConfigure* GetShaderCompilerExtPluginConfigure()
{
    return ShaderCompilerPluginDetail::s_Configure.Get();
}

ShaderCompilerPluginList* GetShaderCompilerPluginList()
{
    return ShaderCompilerPluginDetail::s_Plugins.Get();
}

bool UsesReservedKeywords(const ShaderKeywordSet& keywords)
{
    const KelvoShaderCompilerExtPluginConfigure* configure = GetShaderCompilerExtPluginConfigure();
    return configure != nullptr && configure->GetReservedKeywords().Intersects(keywords);
}

bool AnyPluginHandlesVariantType(int32_t programType)
{
    return ShaderCompilerPluginDetail::AnyEntryHandles(&ShaderCompilerPluginEntry::variantProgramTypeMask, programType);
}

bool AnyPluginHandlesCreationType(const ShaderKeywordSet&, int32_t programType)
{
    return ShaderCompilerPluginDetail::AnyEntryHandles(&ShaderCompilerPluginEntry::creationProgramTypeMask, programType);
}
