#include "plugininterface/ShaderCompilerPlugin.h"

#include "Runtime/Memory/RuntimeStatic.h"

namespace ShaderCompilerPluginDetail
{
RuntimeStatic<KelvoShaderCompilerExtPluginConfigure> s_Configure(kMemShader, "", "");
RuntimeStatic<ShaderCompilerPluginList> s_Plugins(kMemShader, "", "");

uint32_t TypeBit(int32_t programType)
{
    return uint32_t(1) << (uint32_t(programType) & 31);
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
    const ShaderCompilerPluginList* plugins = GetShaderCompilerPluginList();
    if (plugins == nullptr)
        return false;
    for (const ShaderCompilerPluginEntry& entry : *plugins)
    {
        if ((entry.variantProgramTypeMask & ShaderCompilerPluginDetail::TypeBit(programType)) != 0)
            return true;
    }
    return false;
}

bool AnyPluginHandlesCreationType(const ShaderKeywordSet&, int32_t programType)
{
    const ShaderCompilerPluginList* plugins = GetShaderCompilerPluginList();
    if (plugins == nullptr)
        return false;
    for (const ShaderCompilerPluginEntry& entry : *plugins)
    {
        if ((entry.creationProgramTypeMask & ShaderCompilerPluginDetail::TypeBit(programType)) != 0)
            return true;
    }
    return false;
}
