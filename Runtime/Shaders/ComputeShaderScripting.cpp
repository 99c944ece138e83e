#include "Runtime/Shaders/ComputeShaderScripting.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Shaders/ComputeShader.h"

namespace ComputeShaderScriptingDetail
{
ComputeShader& Resolve(ComputeShader* shader)
{
    if (shader == nullptr)
        Scripting::RaiseEmptyNullReferenceException();
    return *shader;
}

ScriptingExceptionPtr KernelIndexException(int32_t kernel, int32_t count)
{
    return Scripting::CreateIndexOutOfRangeException(
        "Invalid kernelIndex (%d) passed, must be non-negative less than %d.", kernel, count);
}
}

int32_t ComputeShaderScripting::FindKernel(ComputeShader* shader, const System::Object* name)
{
    ComputeShader& self = ComputeShaderScriptingDetail::Resolve(shader);
    if (name == nullptr)
        Scripting::RaiseManagedException(Scripting::CreateArgumentNullException("name"));
    Scripting::ScriptingStringMarshaller text(name);
    const int32_t kernel = self.FindKernel(ShaderPropertyID(text.Get().c_str()));
    if (kernel < 0)
        Scripting::RaiseArgumentException("Kernel '%s' not found.", text.Get().c_str());
    return kernel;
}

void ComputeShaderScripting::SetFloat(ComputeShader* shader, int32_t nameID, float value)
{
    ComputeShaderScriptingDetail::Resolve(shader).SetValue(nameID, 4, &value);
}

void ComputeShaderScripting::SetInt(ComputeShader* shader, int32_t nameID, int32_t value)
{
    ComputeShaderScriptingDetail::Resolve(shader).SetValue(nameID, 4, &value);
}

void ComputeShaderScripting::SetFloatArray(ComputeShader* shader, int32_t nameID, const float* values, int32_t count)
{
    ComputeShader& self = ComputeShaderScriptingDetail::Resolve(shader);
    if (values == nullptr || count <= 0)
        return;
    self.SetValue(nameID, 4 * count, values);
}

void ComputeShaderScripting::SetTexture(ComputeShader* shader, int32_t kernel, int32_t nameID, Texture* texture,
    int32_t mip)
{
    ComputeShader& self = ComputeShaderScriptingDetail::Resolve(shader);
    if (texture == nullptr)
        Scripting::RaiseManagedException(Scripting::CreateArgumentNullException("texture"));
    ScriptingExceptionPtr prepared;
    const int32_t mipCount = texture->GetMipmapCount();
    if (mip < 0 || mip >= mipCount)
    {
        prepared = Scripting::CreateIndexOutOfRangeException(
            "Attempting to bind MIP %d of Texture ID %d as an UAV, but the texture only has %d MIP levels!", mip,
            int(texture->GetTextureID()), mipCount);
        mip = 0;
    }
    self.SetTexture(kernel, nameID, texture->GetTextureID(), texture->GetDimension(), mip, false,
        !texture->IsRandomWriteEnabled());
    if (kernel < 0 || kernel >= self.GetKernelCount())
        prepared = ComputeShaderScriptingDetail::KernelIndexException(kernel, self.GetKernelCount());
    if (!prepared.IsNull())
        Scripting::RaiseManagedException(prepared);
}

void ComputeShaderScripting::GetKernelThreadGroupSizes(ComputeShader* shader, int32_t kernel, uint32_t* x, uint32_t* y,
    uint32_t* z)
{
    ComputeShader& self = ComputeShaderScriptingDetail::Resolve(shader);
    *x = *y = *z = 0;
    if (!self.GetKernelThreadGroupSize(kernel, *x, *y, *z))
        Scripting::RaiseManagedException(
            ComputeShaderScriptingDetail::KernelIndexException(kernel, int32_t(self.GetKernels(ComputeShader::kRunningRenderer, 0).size())));
}

void ComputeShaderScripting::Dispatch(ComputeShader* shader, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    ComputeShaderScriptingDetail::Resolve(shader).Dispatch(kernel, x, y, z);
}
