// A compute shader asset run by Mesa: a GLSL variant on an OpenGL ES device created at level 3
// fills a compute buffer with a scale taken from a property sheet, read back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/ComputeBuffer.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/GLTestHost.h"
#include "Runtime/Testing/LogCapture.h"

namespace ComputeShaderGLESTestsDetail
{
const char kScaleKernel[] = R"(#version 310 es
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

ComputeShaderVariant GlslVariant(int32_t level)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLES3x;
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

using namespace ComputeShaderGLESTestsDetail;

TEST(ComputeShaderGLES, ADispatchFillsABufferWithAScaleFromASheet)
{
    KELVO_REQUIRE_GL();
    ComputeDeviceScope scope;
    ASSERT_NE(nullptr, scope.device);
    ASSERT_NE(0u, GetGraphicsCaps()->shaderCaps & kShaderCapsCompute);
    const int32_t level = GetGraphicsCaps()->glCaps.glLevel;
    SettingsTests::ObjectHolder objects;
    ComputeShader* shader = objects.Make<ComputeShader>();
    shader->SetName("Scaler");
    // A variant for another level comes first: the device's own is chosen.
    shader->GetVariants() = {GlslVariant(level + 1), GlslVariant(level)};
    LogCapture log;
    shader->OnAfterLoad(kAfterLoadFromFile);
    const int32_t kernel = shader->FindKernel(ShaderPropertyID("Scale"));
    ASSERT_EQ(0, kernel);
    uint32_t x = 0, y = 0, z = 0;
    ASSERT_TRUE(shader->GetKernelThreadGroupSize(kernel, x, y, z));
    EXPECT_EQ(4u, x); // as the compiled program reports it

    {
        ComputeBuffer buffer(8, 4, kComputeBufferDefault);
        ASSERT_NE(0u, buffer.GetHandle());
        ShaderPropertySheet sheet;
        sheet.SetFloat(ShaderPropertyID("scale"), 2.5f);
        sheet.SetFloat(ShaderPropertyID("offset"), 1.0f);
        sheet.SetBufferID(ShaderPropertyID("Output"), buffer.GetHandle());
        ASSERT_TRUE(shader->Dispatch(kernel, 2, 1, 1, &sheet)) << (log.Messages().empty() ? "" : log.Messages()[0]);
        std::vector<float> values(8);
        scope.device->GetComputeBufferData(buffer.GetBuffer(), values.data(), 32, 0);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(float(i) * 2.5f + 1.0f, values[size_t(i)]) << i;
    }
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    shader->ReleaseMainThreadResources();
}
