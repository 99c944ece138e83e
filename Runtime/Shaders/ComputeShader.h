#pragma once
// ComputeShader: a compute program asset with its kernels. This is the least form the graphics
// device's built-in compute work uses: value and buffer parameters by property name, and a
// dispatch of one kernel; the asset itself (serialized form, kernels, platform programs)
// completes it. The base does nothing.
//
// Built-in compute shaders (engine resources such as "Internal-Skinning.compute") are found by
// name through the installed BuiltinComputeShaderLookup; without one there are none. Main
// thread.

#include <cstdint>

class ComputeShader
{
public:
    virtual ~ComputeShader() = default;

    // byteCount bytes of data for the value parameter of that name (all kernels).
    virtual void SetValueParam(int32_t nameID, int32_t byteCount, const void* data);
    // Binds the buffer with that compute binding id to the kernel's parameter of that name.
    virtual void SetBufferParam(int32_t kernel, int32_t nameID, uint32_t bufferBindingID);
    // Runs the kernel over groupsX x groupsY x groupsZ thread groups.
    virtual void Dispatch(int32_t kernel, int32_t groupsX, int32_t groupsY, int32_t groupsZ);
};

class BuiltinComputeShaderLookup
{
public:
    virtual ~BuiltinComputeShaderLookup() = default;
    // The built-in compute shader of that resource name; null when there is none.
    virtual ComputeShader* Find(const char* resourceName);
};

// The installed lookup's answer (null without one).
ComputeShader* FindBuiltinComputeShader(const char* resourceName);
// Installs the lookup (null: none) and returns the previous one; the caller owns both. Users
// that cache shaders found through it look again after a change (GetBuiltinComputeShaderGeneration).
BuiltinComputeShaderLookup* SetBuiltinComputeShaderLookup(BuiltinComputeShaderLookup* lookup);
uint32_t GetBuiltinComputeShaderGeneration();
