// A compute shader asset run by Mesa: a GLSL variant on an OpenGL ES device created at level 3
// fills a compute buffer with a scale taken from a property sheet, read back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Graphics/ComputeBuffer.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ComputeShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace ComputeShaderTestSupport;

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
    shader->GetVariants() = {ScaleVariant(kGfxRendererOpenGLES3x, level + 1), ScaleVariant(kGfxRendererOpenGLES3x, level)};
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
