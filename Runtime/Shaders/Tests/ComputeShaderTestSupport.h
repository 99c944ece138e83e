#pragma once
// Shared by the compute shader tests that dispatch on Mesa: the scaling kernel, its variant and
// an OpenGL ES device at context level 3 installed while the scope lives.

#include <cstdint>
#include <memory>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/GLTestHost.h"

namespace ComputeShaderTestSupport
{
// values[i] = i * scale + offset, four invocations a group.
inline constexpr char kScaleKernel[] = R"(#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Output { float values[]; };
layout(std140, binding = 1) uniform Params { float scale; float offset; };
void main() { uint i = gl_GlobalInvocationID.x; values[i] = float(i) * scale + offset; }
)";

// An OpenGL ES device at context level 3 (the shell reports rendering API 4), installed as the
// process's device while it lives.
struct ComputeDeviceScope
{
    ComputeDeviceScope() : host(16, 16, 4)
    {
        device.reset(static_cast<GfxDeviceGLES*>(CreateDeviceGLES(kGfxRendererOpenGLES3x)));
        if (device != nullptr)
            previous = SetGfxDevice(device.get());
    }
    ~ComputeDeviceScope()
    {
        if (device != nullptr)
            SetGfxDevice(previous);
    }
    KelvoTesting::ScopedGraphicsCaps savedCaps;
    KelvoTesting::GLTestHost host;
    std::unique_ptr<GfxDeviceGLES> device;
    GfxDevice* previous = nullptr;
};

// The scaling kernel "Scale" as a variant of the given renderer and level, writing "Output".
inline ComputeShaderVariant ScaleVariant(int32_t renderer, int32_t level)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = renderer;
    variant.targetLevel = level;
    variant.resourcesResolved = true;
    ComputeShaderKernel& kernel = variant.kernels.emplace_back();
    kernel.name = FastPropertyName(ShaderPropertyID("Scale"));
    ComputeShaderResource output;
    output.name = FastPropertyName(ShaderPropertyID("Output"));
    output.bindPoint = 0;
    kernel.outBuffers.push_back(output);
    kernel.code.assign(kScaleKernel, kScaleKernel + sizeof(kScaleKernel));
    return variant;
}
}
