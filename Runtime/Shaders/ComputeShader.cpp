#include "Runtime/Shaders/ComputeShader.h"

namespace ComputeShaderDetail
{
BuiltinComputeShaderLookup* g_Lookup = nullptr;
uint32_t g_Generation = 0;
}

void ComputeShader::SetValueParam(int32_t, int32_t, const void*)
{
}

void ComputeShader::SetBufferParam(int32_t, int32_t, uint32_t)
{
}

void ComputeShader::Dispatch(int32_t, int32_t, int32_t, int32_t)
{
}

ComputeShader* BuiltinComputeShaderLookup::Find(const char*)
{
    return nullptr;
}

ComputeShader* FindBuiltinComputeShader(const char* resourceName)
{
    return ComputeShaderDetail::g_Lookup != nullptr ? ComputeShaderDetail::g_Lookup->Find(resourceName) : nullptr;
}

BuiltinComputeShaderLookup* SetBuiltinComputeShaderLookup(BuiltinComputeShaderLookup* lookup)
{
    BuiltinComputeShaderLookup* previous = ComputeShaderDetail::g_Lookup;
    ComputeShaderDetail::g_Lookup = lookup;
    ++ComputeShaderDetail::g_Generation;
    return previous;
}

uint32_t GetBuiltinComputeShaderGeneration()
{
    return ComputeShaderDetail::g_Generation;
}
