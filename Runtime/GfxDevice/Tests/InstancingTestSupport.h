#pragma once
// Instancing tests: the process-wide support flags as a device of one kind sets them, for the
// life of the object, and a pass's usual instancing buffer.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace InstancingTestSupport
{
class ScopedInstancingSupport
{
public:
    ScopedInstancingSupport(GraphicsDeviceType renderer, int32_t bufferLimit, int32_t maxInstances = 0)
    {
        GraphicsCaps caps;
        caps.hasInstancing = true;
        caps.maxConstantBufferSize = bufferLimit;
        caps.maxInstancesPerDraw = maxInstances;
        InitInstancingSupportFor(&caps, renderer);
    }
    ~ScopedInstancingSupport() { InitInstancingSupportFor(nullptr, kGfxRendererNull); }
    ScopedInstancingSupport(const ScopedInstancingSupport&) = delete;
    ScopedInstancingSupport& operator=(const ScopedInstancingSupport&) = delete;
};

// One instancing buffer holding one struct array: a matrix at 0 and a colour at 64.
inline void AddMatrixAndColor(GpuProgramParameters& parameters, int32_t arraySize)
{
    const int32_t buffer = parameters.AddConstantBuffer("KelvoInstancing_Props", 80 * arraySize, 0);
    const int32_t element = parameters.AddStructParam(buffer, "PropsArray", 0, arraySize, 80);
    parameters.AddMatrixParam("kelvo_ObjectToWorldArray", 0, 0, kShaderParamFloat, 4, 4, buffer, element, 0, nullptr);
    parameters.AddVectorParam("_Color", 64, 0, kShaderParamFloat, 4, buffer, element, nullptr);
}
}
