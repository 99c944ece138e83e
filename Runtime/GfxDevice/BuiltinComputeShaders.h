#pragma once
// The seam through which the graphics device reaches the built-in compute shaders (engine
// resources such as "Internal-Skinning.compute"). The compute shader asset sits above the
// device layer, so the device names it only by pointer and runs its operations through the
// installed lookup; without one there are no built-in shaders and every operation does
// nothing. Main thread.

#include <cstdint>

class ComputeShader;

class BuiltinComputeShaderLookup
{
public:
    virtual ~BuiltinComputeShaderLookup() = default;
    // The built-in compute shader of that resource name; null when there is none.
    virtual ComputeShader* Find(const char* resourceName);
    // The shader's own SetValue, SetBuffer and Dispatch (ComputeShader.h); the base does nothing.
    virtual void SetValue(ComputeShader* shader, int32_t nameID, int32_t byteCount, const void* data);
    virtual void SetBuffer(ComputeShader* shader, int32_t kernel, int32_t nameID, uint32_t bufferHandle);
    virtual void Dispatch(ComputeShader* shader, int32_t kernel, int32_t groupsX, int32_t groupsY, int32_t groupsZ);
};

// The installed lookup (a lookup that finds nothing without one); never null.
BuiltinComputeShaderLookup& GetBuiltinComputeShaderLookup();
// The installed lookup's answer (null without one).
ComputeShader* FindBuiltinComputeShader(const char* resourceName);
// Installs the lookup (null: none) and returns the previous one; the caller owns both. Users
// that cache shaders found through it look again after a change (GetBuiltinComputeShaderGeneration).
BuiltinComputeShaderLookup* SetBuiltinComputeShaderLookup(BuiltinComputeShaderLookup* lookup);
uint32_t GetBuiltinComputeShaderGeneration();
