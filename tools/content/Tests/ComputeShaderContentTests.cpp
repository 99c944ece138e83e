// A compute shader written by the content builder and read back from the file: its OpenGL ES
// variant runs on Mesa, its Metal variant drives the recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ComputeShaderTestSupport.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "tools/content/ContentBuilder.h"
#include "tools/content/Tests/ContentTestSupport.h"

namespace ComputeShaderContentTestsDetail
{
using namespace ComputeShaderTestSupport;

constexpr const char* kAssetsFile = "sharedassets0.assets";
constexpr int64_t kShaderPathID = 1;
constexpr int32_t kGLESLevel = 3;

// The scaling kernel for Metal: its parameters in a constant buffer of eight bytes.
ComputeShaderVariant MetalScaleVariant()
{
    ComputeShaderVariant variant = ScaleVariant(kGfxRendererMetal, 0);
    ComputeShaderCB& cb = variant.constantBuffers.emplace_back();
    cb.name = FastPropertyName(ShaderPropertyID("Params"));
    cb.byteSize = 8;
    for (const char* name : {"scale", "offset"})
    {
        ComputeShaderParam& param = cb.params.emplace_back();
        param.name = FastPropertyName(ShaderPropertyID(name));
        param.offset = int32_t(cb.params.size() - 1) * 4;
        param.rowCount = 1;
        param.colCount = 1;
    }
    ComputeShaderResource params;
    params.name = cb.name;
    params.bindPoint = 1;
    variant.kernels[0].cbs.push_back(params);
    return variant;
}

class ComputeShaderContentTests : public ContentTests
{
protected:
    void SetUp() override
    {
        ContentTests::SetUp();
        m_Data = m_Output.Path() + "/compute/Data";
        KelvoTesting::ScopedPersistentManager writer;
        ContentBuilder builder(*writer);
        ComputeShader* shader = builder.Create<ComputeShader>(kAssetsFile, kShaderPathID);
        shader->SetName("Scaler");
        shader->GetVariants() = {ScaleVariant(kGfxRendererOpenGLES3x, kGLESLevel), MetalScaleVariant()};
        ASSERT_TRUE(builder.WriteFiles(m_Data)) << builder.GetRefusal();
    }
    // The shader read from the written file by a manager of its own.
    ComputeShader* Load(KelvoTesting::ScopedPersistentManager& reader)
    {
        reader->SetPathRedirection(core::string(kAssetsFile), core::string((m_Data + "/" + kAssetsFile).c_str()));
        return dynamic_kelvo_cast<ComputeShader>(
            PPtr<Object>::Deref(reader->PathAndPathIDToInstanceID(core::string(kAssetsFile), kShaderPathID)));
    }
    std::string m_Data;
};

void FillScaleSheet(ShaderPropertySheet& sheet, ComputeBufferID output)
{
    sheet.SetFloat(ShaderPropertyID("scale"), 2.5f);
    sheet.SetFloat(ShaderPropertyID("offset"), 1.0f);
    sheet.SetBufferID(ShaderPropertyID("Output"), output);
}

TEST_F(ComputeShaderContentTests, TheWrittenGLESVariantFillsABufferOnMesa)
{
    KELVO_REQUIRE_GL();
    ComputeDeviceScope scope;
    ASSERT_NE(nullptr, scope.device);
    ASSERT_EQ(kGLESLevel, GetGraphicsCaps()->glCaps.glLevel);
    KelvoTesting::ScopedPersistentManager reader;
    LogCapture log;
    ComputeShader* shader = Load(reader);
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(std::string("Scaler"), shader->GetName());
    const int32_t kernel = shader->FindKernel(ShaderPropertyID("Scale"));
    ASSERT_EQ(0, kernel);
    {
        ComputeBuffer buffer(8, 4, kComputeBufferDefault);
        ShaderPropertySheet sheet;
        FillScaleSheet(sheet, buffer.GetHandle());
        ASSERT_TRUE(shader->Dispatch(kernel, 2, 1, 1, &sheet)) << (log.Messages().empty() ? "" : log.Messages()[0]);
        std::vector<float> values(8);
        scope.device->GetComputeBufferData(buffer.GetBuffer(), values.data(), 32, 0);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(float(i) * 2.5f + 1.0f, values[size_t(i)]) << i;
    }
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    shader->ReleaseMainThreadResources();
    Object::DestroyAndFree(shader);
}

TEST_F(ComputeShaderContentTests, TheWrittenMetalVariantDrivesTheRecordingDevice)
{
    KelvoTesting::ScopedGraphicsCaps savedCaps;
    GetGraphicsCaps()->shaderCaps |= kShaderCapsCompute;
    KelvoTesting::JournalGfxDevice device;
    device.SetRenderer(kGfxRendererMetal);
    KelvoTesting::ScopedPersistentManager reader;
    ComputeShader* shader = Load(reader);
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(1, device.Count("CreateComputeProgram Scaler.Scale " + std::to_string(sizeof(kScaleKernel))));
    const int32_t kernel = shader->FindKernel(ShaderPropertyID("Scale"));
    ASSERT_EQ(0, kernel);
    ShaderPropertySheet sheet;
    FillScaleSheet(sheet, ComputeBufferID(12));
    ASSERT_TRUE(shader->Dispatch(kernel, 2, 1, 1, &sheet));
    float constants[2];
    std::memcpy(constants, shader->GetConstantData(), sizeof(constants));
    EXPECT_EQ(2.5f, constants[0]);
    EXPECT_EQ(1.0f, constants[1]);
    EXPECT_EQ(1u, device.LinesStartingWith("CreateComputeConstantBuffers 8").size());
    EXPECT_EQ(1u, device.LinesStartingWith("UpdateComputeConstantBuffers 1").size());
    EXPECT_EQ(1u, device.LinesStartingWith("UpdateComputeResources").size());
    EXPECT_EQ(1, device.Count("DispatchComputeProgram 2 1 1"));
    shader->ReleaseMainThreadResources();
    Object::DestroyAndFree(shader);
}
}
