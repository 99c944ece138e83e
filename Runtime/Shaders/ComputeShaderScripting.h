#pragma once
// Native bodies behind the script API's ComputeShader members ("KelvoEngine.ComputeShader::
// FindKernel", "::SetFloat", "::SetInt", "::SetFloatArray", "::SetTexture",
// "::GetKernelThreadGroupSizes", "::Dispatch"). A missing shader raises the null-reference
// exception, a missing texture the argument-null exception for "texture". Main thread.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class ComputeShader;
class Texture;

namespace ComputeShaderScripting
{
// The kernel's index; an unknown name raises ArgumentException "Kernel '%s' not found.".
int32_t FindKernel(ComputeShader* shader, const System::Object* name);
void SetFloat(ComputeShader* shader, int32_t nameID, float value);
void SetInt(ComputeShader* shader, int32_t nameID, int32_t value);
void SetFloatArray(ComputeShader* shader, int32_t nameID, const float* values, int32_t count);
// A mip outside the texture's levels binds mip 0 and raises IndexOutOfRangeException "Attempting
// to bind MIP %d of Texture ID %d as an UAV, but the texture only has %d MIP levels!"; a bad
// kernel index raises "Invalid kernelIndex (%d) passed, must be non-negative less than %d."
// instead. A texture without random-write use in an output is only logged.
void SetTexture(ComputeShader* shader, int32_t kernel, int32_t nameID, Texture* texture, int32_t mip);
// Zeroes the outputs, then the kernel's thread-group size; a bad index raises the
// kernel-index exception.
void GetKernelThreadGroupSizes(ComputeShader* shader, int32_t kernel, uint32_t* x, uint32_t* y, uint32_t* z);
void Dispatch(ComputeShader* shader, int32_t kernel, int32_t x, int32_t y, int32_t z);
}
