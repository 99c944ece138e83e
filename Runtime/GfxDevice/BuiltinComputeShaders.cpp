#include "Runtime/GfxDevice/BuiltinComputeShaders.h"

namespace BuiltinComputeShadersDetail
{
BuiltinComputeShaderLookup g_None;
BuiltinComputeShaderLookup* g_Lookup = nullptr;
uint32_t g_Generation = 0;
}

ComputeShader* BuiltinComputeShaderLookup::Find(const char*)
{
    return nullptr;
}

void BuiltinComputeShaderLookup::SetValue(ComputeShader*, int32_t, int32_t, const void*)
{
}

void BuiltinComputeShaderLookup::SetBuffer(ComputeShader*, int32_t, int32_t, uint32_t)
{
}

void BuiltinComputeShaderLookup::Dispatch(ComputeShader*, int32_t, int32_t, int32_t, int32_t)
{
}

BuiltinComputeShaderLookup& GetBuiltinComputeShaderLookup()
{
    using namespace BuiltinComputeShadersDetail;
    return g_Lookup != nullptr ? *g_Lookup : g_None;
}

ComputeShader* FindBuiltinComputeShader(const char* resourceName)
{
    return GetBuiltinComputeShaderLookup().Find(resourceName);
}

BuiltinComputeShaderLookup* SetBuiltinComputeShaderLookup(BuiltinComputeShaderLookup* lookup)
{
    using namespace BuiltinComputeShadersDetail;
    BuiltinComputeShaderLookup* previous = g_Lookup;
    g_Lookup = lookup;
    ++g_Generation;
    return previous;
}

uint32_t GetBuiltinComputeShaderGeneration()
{
    return BuiltinComputeShadersDetail::g_Generation;
}
