#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/String.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ComputeShaderScripting.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/HexBytes.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace ComputeShaderTestsDetail
{
constexpr AfterLoadMode kDefaultAfterLoad = kAfterLoadFromFile;

// The device's capabilities for one test: compute on or off, an OpenGL level; put back after.
class ScopedComputeCaps
{
public:
    explicit ScopedComputeCaps(bool compute = true, int32_t glLevel = 0)
    {
        GraphicsCaps* caps = GetGraphicsCaps();
        if (caps == nullptr)
            return;
        m_Saved = std::make_unique<GraphicsCaps>(*caps);
        Set(compute, glLevel);
    }
    ~ScopedComputeCaps()
    {
        if (m_Saved != nullptr)
            *GetGraphicsCaps() = *m_Saved;
    }
    void Set(bool compute, int32_t glLevel)
    {
        GraphicsCaps* caps = GetGraphicsCaps();
        if (compute)
            caps->shaderCaps |= kShaderCapsCompute;
        else
            caps->shaderCaps &= ~uint32_t(kShaderCapsCompute);
        caps->glCaps.glLevel = glLevel;
    }

private:
    std::unique_ptr<GraphicsCaps> m_Saved;
};

std::map<std::string, std::vector<uint8_t>> ReadRecords()
{
    std::map<std::string, std::vector<uint8_t>> records;
    std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Shaders/Tests/fixtures/ComputeShaderRecords.txt"));
    std::string key, hex;
    while (in >> key >> hex)
        records[key] = KelvoTesting::FromHex(hex);
    return records;
}

dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.resize(bytes.size());
    if (!bytes.empty())
        std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

ComputeShaderResource Resource(const char* name, int32_t bindPoint, int32_t texDimension = -1)
{
    ComputeShaderResource r;
    r.name = FastPropertyName(ShaderPropertyID(name));
    r.bindPoint = bindPoint;
    r.texDimension = texDimension;
    return r;
}

ComputeShaderParam Param(const char* name, int32_t type, int32_t offset, int32_t arraySize, int32_t rows, int32_t cols)
{
    ComputeShaderParam p;
    p.name = FastPropertyName(ShaderPropertyID(name));
    p.type = type;
    p.offset = offset;
    p.arraySize = arraySize;
    p.rowCount = rows;
    p.colCount = cols;
    return p;
}

// Kernel "CSMain": constant buffer "Globals" (64 bytes: _Scale float at 0, _Count int at 4,
// _Weights float[3] at 16, _Limit uint at 8), texture "_Source" (2D), input "_Input",
// outputs "_Result" and "_Image".
ComputeShaderVariant MainVariant(int32_t renderer)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = renderer;
    variant.resourcesResolved = true;
    ComputeShaderCB& cb = variant.constantBuffers.emplace_back();
    cb.name = FastPropertyName(ShaderPropertyID("Globals"));
    cb.byteSize = 64;
    cb.params = {Param("_Scale", 0, 0, 0, 1, 1), Param("_Count", ComputeShaderParam::kTypeInt, 4, 0, 1, 1),
        Param("_Limit", ComputeShaderParam::kTypeUInt, 8, 0, 1, 1), Param("_Weights", 0, 16, 3, 1, 1)};
    ComputeShaderKernel& kernel = variant.kernels.emplace_back();
    kernel.name = FastPropertyName(ShaderPropertyID("CSMain"));
    kernel.cbs = {Resource("Globals", 0)};
    kernel.textures = {Resource("_Source", 2, 2)};
    kernel.inBuffers = {Resource("_Input", 1)};
    kernel.outBuffers = {Resource("_Result", 0), Resource("_Image", 1, 2)};
    kernel.code = {1, 2, 3};
    kernel.threadGroupSize.values[0] = 64;
    kernel.threadGroupSize.values[1] = 1;
    kernel.threadGroupSize.values[2] = 1;
    return variant;
}

class ComputeShaderTests : public ::testing::Test
{
protected:
    ComputeShaderTests() { device.SetRenderer(kGfxRendererMetal); }

    // A shader with the variants, loaded (kernels created on the journal device).
    ComputeShader* Make(std::vector<ComputeShaderVariant> variants, const char* name = "Fill")
    {
        ComputeShader* shader = objects.Make<ComputeShader>();
        shader->SetName(name);
        shader->GetVariants() = std::move(variants);
        shader->OnAfterLoad(kDefaultAfterLoad);
        return shader;
    }
    // Every resource of kernel 0 of MainVariant bound.
    void BindAll(ComputeShader& shader)
    {
        shader.SetTexture(0, ShaderPropertyID("_Source"), 5, 2, 0);
        shader.SetBuffer(0, ShaderPropertyID("_Input"), 11);
        shader.SetBuffer(0, ShaderPropertyID("_Result"), 12);
        shader.SetTexture(0, ShaderPropertyID("_Image"), 6, 2, 0);
    }
    float ConstantFloat(ComputeShader& shader, int32_t offset)
    {
        float value;
        std::memcpy(&value, shader.GetConstantData() + offset, 4);
        return value;
    }

    KelvoTesting::JournalGfxDevice device;
    ScopedComputeCaps caps;
    SettingsTests::ObjectHolder objects;
};

}

using namespace ComputeShaderTestsDetail;

// ---- variants

TEST_F(ComputeShaderTests, TheRunningDeviceTakesItsVariantWithTheLevelFallBackOfItsBand)
{
    struct Case
    {
        const char* what;
        GraphicsDeviceType renderer;
        int32_t deviceLevel;
        std::vector<std::pair<int32_t, int32_t>> variants; // renderer, level
        int32_t expected; // index; -1: an empty variant was appended
    };
    const Case cases[] = {
        {"ES 3 takes 2 of 2 and 4", kGfxRendererOpenGLES3x, 3, {{11, 2}, {11, 4}}, 0},
        {"two at 2: the first", kGfxRendererOpenGLES3x, 3, {{11, 2}, {11, 2}}, 0},
        {"4 and 6 only", kGfxRendererOpenGLES3x, 3, {{11, 4}, {11, 6}}, -1},
        {"exact level wins", kGfxRendererOpenGLES3x, 3, {{11, 2}, {11, 3}}, 1},
        {"desktop 7 takes 5 of 3 and 5", kGfxRendererOpenGLCore, 7, {{17, 3}, {17, 5}}, 1},
        {"two Metal variants: the first", kGfxRendererMetal, 0, {{16, 9}, {16, 2}}, 0},
        {"another renderer only", kGfxRendererMetal, 0, {{11, 3}}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        device.SetRenderer(c.renderer);
        caps.Set(true, c.deviceLevel);
        ComputeShader* shader = objects.Make<ComputeShader>();
        for (const auto& [renderer, level] : c.variants)
        {
            ComputeShaderVariant& v = shader->GetVariants().emplace_back();
            v.targetRenderer = renderer;
            v.targetLevel = level;
        }
        const ComputeShaderVariant* found = &shader->FindVariant(ComputeShader::kRunningRenderer, 0);
        const int32_t index = int32_t(found - shader->GetVariants().data());
        if (c.expected >= 0)
            EXPECT_EQ(c.expected, index);
        else
        {
            ASSERT_EQ(c.variants.size() + 1, shader->GetVariants().size());
            EXPECT_EQ(int32_t(c.variants.size()), index);
            EXPECT_EQ(int32_t(c.renderer), found->targetRenderer);
            EXPECT_TRUE(found->kernels.empty());
        }
    }
}

TEST_F(ComputeShaderTests, AnExplicitRendererMatchesItsLevelExactly)
{
    ComputeShader* shader = objects.Make<ComputeShader>();
    shader->GetVariants().resize(2);
    shader->GetVariants()[0].targetRenderer = 11;
    shader->GetVariants()[0].targetLevel = 2;
    shader->GetVariants()[1].targetRenderer = 11;
    shader->GetVariants()[1].targetLevel = 4;
    EXPECT_EQ(4, shader->FindVariant(11, 4).targetLevel);
    // No fall-back to level 2 for an explicit renderer.
    EXPECT_EQ(3, shader->FindVariant(11, 3).targetLevel);
    EXPECT_EQ(3u, shader->GetVariants().size());
}

TEST_F(ComputeShaderTests, UnknownKernelsLogAndIndicesPastTheCountAreRefused)
{
    ComputeShader* shader = Make({MainVariant(16)});
    LogCapture log;
    EXPECT_EQ(0, shader->FindKernel(ShaderPropertyID("CSMain")));
    EXPECT_EQ(-1, shader->FindKernel(ShaderPropertyID("Missing")));
    EXPECT_EQ(std::vector<std::string>{"Kernel 'Missing' not found"}, log.Messages());
    EXPECT_FALSE(shader->HasKernel(ShaderPropertyID("Missing")));
    uint32_t x = 0, y = 0, z = 0;
    EXPECT_TRUE(shader->GetKernelThreadGroupSize(0, x, y, z));
    EXPECT_EQ(64u, x);
    EXPECT_FALSE(shader->GetKernelThreadGroupSize(1, x, y, z));
    EXPECT_FALSE(shader->GetKernelThreadGroupSize(-1, x, y, z));
}

// ---- stored forms

TEST_F(ComputeShaderTests, BinaryFormsEqualTheGeneratorsBytes)
{
    const auto records = ReadRecords();
    for (const char* key : {"full", "unknown_names"})
    {
        SCOPED_TRACE(key);
        ASSERT_TRUE(records.count(key));
        ComputeShader* shader = objects.Make<ComputeShader>();
        ASSERT_TRUE(ReadObjectFromBuffer(*shader, ToArray(records.at(key)), kNoTransferFlags));
        SettingsTests::ExpectSameBytes(ToArray(records.at(key)), SettingsTests::WrittenBytes(*shader));
    }
    ComputeShader* shader = objects.Make<ComputeShader>();
    ASSERT_TRUE(ReadObjectFromBuffer(*shader, ToArray(records.at("full")), kNoTransferFlags));
    const ComputeShaderKernel& kernel = shader->GetVariants()[0].kernels[0];
    EXPECT_STREQ("CSMain", kernel.name.GetName());
    EXPECT_TRUE(kernel.textures.empty());
    EXPECT_EQ(0x1234u, kernel.builtinSamplers[0].sampler);
    EXPECT_STREQ("_Weights", shader->GetVariants()[0].constantBuffers[0].params[2].name.GetName());
    EXPECT_EQ(3, shader->GetVariants()[0].constantBuffers[0].params[2].arraySize);
    EXPECT_EQ(3u, shader->GetVariants()[1].kernels[0].threadGroupSize.values[2]);
    EXPECT_FALSE(shader->GetVariants()[1].resourcesResolved);
}

TEST_F(ComputeShaderTests, NamesNeverSeenAreRegisteredOnRead)
{
    const auto records = ReadRecords();
    ComputeShader* shader = objects.Make<ComputeShader>();
    ASSERT_TRUE(ReadObjectFromBuffer(*shader, ToArray(records.at("unknown_names")), kNoTransferFlags));
    const ComputeShaderResource& output = shader->GetVariants()[0].kernels[0].outBuffers[0];
    EXPECT_NE(-1, output.name.index);
    EXPECT_EQ(output.name.index, ShaderPropertyID("NeverRegisteredOutput"));
    EXPECT_STREQ("gen", output.generatedName.GetName());
    EXPECT_EQ(2, output.texDimension);
}

TEST_F(ComputeShaderTests, StoredThreadGroupSizesKeepAtMostThreeValuesAndConsumeTheRest)
{
    const auto records = ReadRecords();
    ComputeShader* two = objects.Make<ComputeShader>();
    ASSERT_TRUE(ReadObjectFromBuffer(*two, ToArray(records.at("group_two")), kNoTransferFlags));
    const auto& twoKernels = two->GetVariants()[0].kernels;
    EXPECT_EQ(8u, twoKernels[0].threadGroupSize.values[0]);
    EXPECT_EQ(4u, twoKernels[0].threadGroupSize.values[1]);
    EXPECT_EQ(0u, twoKernels[0].threadGroupSize.values[2]); // kept its value
    EXPECT_STREQ("B", twoKernels[1].name.GetName());

    ComputeShader* five = objects.Make<ComputeShader>();
    ASSERT_TRUE(ReadObjectFromBuffer(*five, ToArray(records.at("group_five")), kNoTransferFlags));
    const auto& fiveKernels = five->GetVariants()[0].kernels;
    EXPECT_EQ(2u, fiveKernels[0].threadGroupSize.values[2]);
    // The next record starts after all five values.
    EXPECT_STREQ("B", fiveKernels[1].name.GetName());
    EXPECT_EQ((std::vector<uint8_t>{'y', 'z'}), fiveKernels[1].code);
    EXPECT_EQ(7u, fiveKernels[1].threadGroupSize.values[2]);
}

// Regression: a stored count was consumed without bound.
TEST_F(ComputeShaderTests, AThreadGroupCountPastTheStreamIsRefused)
{
    const auto records = ReadRecords();
    ComputeShader* shader = objects.Make<ComputeShader>();
    LogCapture log;
    EXPECT_FALSE(ReadObjectFromBuffer(*shader, ToArray(records.at("group_huge")), kNoTransferFlags));
    EXPECT_TRUE(log.Contains("Error while reading serialized data."));
}

TEST_F(ComputeShaderTests, TheTypeTreeUsesTheStoredFieldAndTypeNames)
{
    ComputeShader* shader = objects.Make<ComputeShader>();
    TypeTree tree;
    GenerateTypeTree(*shader, tree, kNoTransferFlags);
    const std::string lines = SettingsTests::TreeLines(tree);
    for (const char* expected : {"\tvector\tvariants\t", "\tComputeShaderVariant\tdata\t", "\tint\ttargetRenderer\t",
             "\tComputeShaderKernel\tdata\t", "\tComputeShaderCB\tdata\t", "\tbool\tresourcesResolved\t",
             "\tComputeShaderResource\tdata\t", "\tComputeShaderBuiltinSampler\tdata\t", "\tunsigned int\tsampler\t",
             "\tstaticvector\tthreadGroupSize\t", "\tunsigned int\tdata\t", "\tComputeShaderParam\tdata\t",
             "\tint\tcolCount\t", "\tstring\tgeneratedName\t", "\tint\ttexDimension\t", "\tvector\tcode\t",
             "\tUInt8\tdata\t"})
        EXPECT_NE(std::string::npos, lines.find(expected)) << expected;
}

TEST_F(ComputeShaderTests, TheTolerantReaderReadsWhatTheWriterWrote)
{
    const auto records = ReadRecords();
    ComputeShader* source = objects.Make<ComputeShader>();
    ASSERT_TRUE(ReadObjectFromBuffer(*source, ToArray(records.at("full")), kNoTransferFlags));
    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferFlags);
    ComputeShader* copy = objects.Make<ComputeShader>();
    ASSERT_TRUE(SafeReadObjectFromBuffer(*copy, tree, ToArray(records.at("full"))));
    SettingsTests::ExpectSameBytes(ToArray(records.at("full")), SettingsTests::WrittenBytes(*copy));
}

// ---- kernels on the journal device

TEST_F(ComputeShaderTests, LoadingCreatesProgramsAndConstantBuffersNamedAfterShaderAndKernel)
{
    Make({MainVariant(16)});
    EXPECT_EQ(1, device.Count("CreateComputeProgram Fill.CSMain 3"));
    EXPECT_EQ(1, device.Count("CreateComputeConstantBuffers 64"));
    EXPECT_EQ(1, device.LiveComputeProgramCount());
}

TEST_F(ComputeShaderTests, OverFullListsAreCappedWithAnError)
{
    ComputeShaderVariant variant = MainVariant(16);
    variant.kernels[0].outBuffers.clear();
    for (int32_t i = 0; i < 10; ++i)
        variant.kernels[0].outBuffers.push_back(Resource(("_Out" + std::to_string(i)).c_str(), i));
    for (int32_t i = 0; i < 17; ++i)
    {
        ComputeShaderCB& cb = variant.constantBuffers.emplace_back();
        cb.name = FastPropertyName(ShaderPropertyID(("Extra" + std::to_string(i)).c_str()));
        cb.byteSize = 16;
    }
    LogCapture log;
    ComputeShader* shader = Make({variant});
    EXPECT_TRUE(log.Contains("There are more uavs (10) than the maximum supported (8) in ComputeShader 'Fill' kernel "
                             "'CSMain'."));
    // Regression: 18 constant buffers overflowed the 16-entry tables.
    EXPECT_TRUE(log.Contains("There are more constant buffers (18) than the maximum supported (16) in ComputeShader "
                             "'Fill' kernel 'CSMain'."));
    EXPECT_EQ(8, shader->GetKernelState(0)->outputCount);
    EXPECT_EQ(16u, shader->FindVariant(ComputeShader::kRunningRenderer, 0).constantBuffers.size());
}

TEST_F(ComputeShaderTests, UnchangedValuesLeaveTheirBufferCleanAfterADispatch)
{
    ComputeShader* shader = Make({MainVariant(16)});
    BindAll(*shader);
    const float one = 1.0f, two = 2.0f;
    shader->SetValue(ShaderPropertyID("_Scale"), 4, &one);
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_EQ(0u, shader->GetDirtyMask());
    shader->SetValue(ShaderPropertyID("_Scale"), 4, &one);
    EXPECT_EQ(0u, shader->GetDirtyMask());
    shader->SetValue(ShaderPropertyID("_Scale"), 4, &two);
    EXPECT_EQ(1u, shader->GetDirtyMask());
    EXPECT_EQ(2.0f, ConstantFloat(*shader, 0));
}

TEST_F(ComputeShaderTests, AnExplicitValueIsNeverOverwrittenFromASheet)
{
    ComputeShader* shader = Make({MainVariant(16)});
    BindAll(*shader);
    ShaderPropertySheet sheet;
    sheet.SetFloat(ShaderPropertyID("_Scale"), 7.0f);
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &sheet));
    EXPECT_EQ(7.0f, ConstantFloat(*shader, 0));
    const float explicitValue = 3.0f;
    shader->SetValue(ShaderPropertyID("_Scale"), 4, &explicitValue);
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &sheet));
    EXPECT_EQ(3.0f, ConstantFloat(*shader, 0));
}

TEST_F(ComputeShaderTests, AFloatArrayPropertyFillsOneSlotPerElement)
{
    ComputeShader* shader = Make({MainVariant(16)});
    BindAll(*shader);
    ShaderPropertySheet sheet;
    const float weights[3] = {0.5f, 1.5f, 2.5f};
    sheet.SetArray(ShaderPropertyID("_Weights"), kShaderPropFloat, weights, 3);
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &sheet));
    ASSERT_EQ(64u, device.ComputeConstantData().size());
    float slots[12];
    std::memcpy(slots, device.ComputeConstantData().data() + 16, 48);
    const float expected[12] = {0.5f, 0, 0, 0, 1.5f, 0, 0, 0, 2.5f, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], slots[i]) << i;
}

// Regression: integer parameters truncated sheet floats with a plain cast (undefined for NaN).
TEST_F(ComputeShaderTests, IntegerParametersConvertSheetFloatsWithDefinedResults)
{
    struct Case
    {
        float value;
        int32_t asInt;
        uint32_t asUInt;
    };
    const Case cases[] = {{2.7f, 2, 2}, {-3.5f, -3, 0}, {NAN, 0, 0}, {1e20f, INT32_MAX, UINT32_MAX}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        ComputeShader* shader = Make({MainVariant(16)});
        BindAll(*shader);
        ShaderPropertySheet sheet;
        sheet.SetFloat(ShaderPropertyID("_Count"), c.value);
        sheet.SetFloat(ShaderPropertyID("_Limit"), c.value);
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &sheet));
        int32_t i;
        uint32_t u;
        std::memcpy(&i, shader->GetConstantData() + 4, 4);
        std::memcpy(&u, shader->GetConstantData() + 8, 4);
        EXPECT_EQ(c.asInt, i);
        EXPECT_EQ(c.asUInt, u);
    }
}

// Regression: parameter offsets from the asset were written into the shadow data unchecked.
TEST_F(ComputeShaderTests, AParameterPastItsBufferIsSkippedWithAnError)
{
    ComputeShaderVariant variant = MainVariant(16);
    variant.constantBuffers[0].params.push_back(Param("_Outside", 0, 60, 0, 1, 4)); // 16 bytes from 60 of 64
    ComputeShader* shader = Make({variant});
    LogCapture log;
    const float values[4] = {1, 2, 3, 4};
    shader->SetValue(ShaderPropertyID("_Outside"), 16, values);
    EXPECT_TRUE(log.Contains("parameter '_Outside' lies outside its constant buffer"));
    EXPECT_EQ(64u, shader->GetConstantDataSize());
}

TEST_F(ComputeShaderTests, CounterBuffersDispatchWithoutABuffer)
{
    ComputeShaderVariant variant = MainVariant(16);
    variant.kernels[0].textures.clear();
    variant.kernels[0].inBuffers.clear();
    variant.kernels[0].outBuffers = {Resource("_Result", 0), Resource("_counterBuf", 1)};
    ComputeShader* shader = Make({variant});
    shader->SetBuffer(0, ShaderPropertyID("_Result"), 12);
    EXPECT_TRUE(shader->Dispatch(0, 2, 1, 1));
    EXPECT_EQ(1, device.Count("DispatchComputeProgram 2 1 1"));
}

TEST_F(ComputeShaderTests, ADispatchSendsProgramConstantsAndResourcesInOrder)
{
    ComputeShader* shader = Make({MainVariant(16)});
    BindAll(*shader);
    device.ClearJournal();
    ASSERT_TRUE(shader->Dispatch(0, 4, 2, 1));
    EXPECT_EQ((std::vector<std::string>{"SetComputeProgram", "UpdateComputeConstantBuffers 1 1 64",
                  "UpdateComputeResources 1 1 2", "DispatchComputeProgram 4 2 1"}),
        device.Journal());
    const ComputeResourceBindings& bound = device.LastComputeResources();
    EXPECT_EQ(TextureID(5), bound.textures[0].texture);
    EXPECT_EQ(11u, bound.buffers[0].buffer);
    EXPECT_EQ(12u, bound.randomWrites[0].buffer);
    EXPECT_EQ(TextureID(6), bound.randomWrites[1].texture);
    EXPECT_EQ(int32_t(0x80000001u), bound.randomWrites[1].binding);
}

TEST_F(ComputeShaderTests, ZeroGroupsLogDispatchNothingAndKeepTheDirtyBits)
{
    ComputeShader* shader = Make({MainVariant(16)});
    BindAll(*shader);
    LogCapture log;
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 0));
    EXPECT_TRUE(log.Contains("Thread group size must be above zero"));
    EXPECT_EQ(0, int(device.LinesStartingWith("DispatchComputeProgram").size()));
    EXPECT_EQ(1u, shader->GetDirtyMask());
}

TEST_F(ComputeShaderTests, UnsetAndMismatchingResourcesStopTheDispatchAndLogOnce)
{
    ComputeShader* shader = Make({MainVariant(16)});
    ClearLogMessagesOnce();
    LogCapture log;
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_EQ(1, log.CountContaining("Compute shader (Fill): Property (_Source) at kernel index (0) is not set"));
    shader->SetTexture(0, ShaderPropertyID("_Source"), 5, 3, 0);
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_TRUE(log.Contains("Compute shader (Fill): Property (_Source) at kernel index (0) has mismatching texture "
                             "dimension (expected 2, got 3)"));
    BindAll(*shader);
    shader->SetTexture(0, ShaderPropertyID("_Image"), 6, 4, 0);
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_TRUE(log.Contains("Compute shader (Fill): Property (_Image) at kernel index (0) has mismatching output "
                             "texture dimension (expected 2, got 4)"));
    shader->SetBuffer(0, ShaderPropertyID("_Image"), 13); // a buffer replaces the texture
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_EQ(1, int(device.LinesStartingWith("UpdateComputeResources").size()));
}

TEST_F(ComputeShaderTests, SheetsSupplyUnboundResources)
{
    ComputeShader* shader = Make({MainVariant(16)});
    shader->SetTexture(0, ShaderPropertyID("_Image"), 6, 2, 0);
    ShaderPropertySheet sheet;
    sheet.SetTextureByID(ShaderPropertyID("_Source"), 9, 2);
    sheet.SetBufferID(ShaderPropertyID("_Input"), 21);
    sheet.SetBufferID(ShaderPropertyID("_Result"), 22);
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &sheet));
    EXPECT_EQ(TextureID(9), device.LastComputeResources().textures[0].texture);
    EXPECT_EQ(21u, device.LastComputeResources().buffers[0].buffer);
    // An explicit binding is kept from then on.
    shader->SetBuffer(0, ShaderPropertyID("_Input"), 31);
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &sheet));
    EXPECT_EQ(31u, device.LastComputeResources().buffers[0].buffer);
}

TEST_F(ComputeShaderTests, DispatchRefusals)
{
    struct Case
    {
        const char* what;
        bool compute;
        bool programsFail;
        int32_t kernel;
        const char* message;
    };
    const Case cases[] = {
        {"no compute", false, false, 0, "Platform does not support compute shaders"},
        {"index", true, false, 1, "Kernel index (1) out of range"},
        {"negative", true, false, -1, "Kernel index (-1) out of range"},
        {"no program", true, true, 0, "Kernel at index (0) is invalid"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        device.computeProgramsFail = c.programsFail;
        ComputeShader* shader = Make({MainVariant(16)});
        BindAll(*shader);
        caps.Set(c.compute, 0);
        device.ClearJournal();
        LogCapture log;
        EXPECT_FALSE(shader->Dispatch(c.kernel, 1, 1, 1));
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        EXPECT_TRUE(device.Journal().empty());
        caps.Set(true, 0);
    }
}

TEST_F(ComputeShaderTests, OutputsRefuseTexturesWithoutRandomWriteUse)
{
    ComputeShader* shader = Make({MainVariant(16)});
    LogCapture log;
    EXPECT_FALSE(shader->SetTexture(0, ShaderPropertyID("_Image"), 6, 2, 0, false, true));
    EXPECT_EQ(std::vector<std::string>{"Attempting to bind Texture ID 6 as UAV, the texture wasn't created with the "
                                       "UAV usage flag set!"},
        log.Messages());
    EXPECT_EQ(TextureID(0), shader->GetKernelState(0)->outputTextures[1]);
    EXPECT_FALSE(shader->SetTexture(3, ShaderPropertyID("_Image"), 6, 2, 0));
    EXPECT_FALSE(shader->SetBuffer(3, ShaderPropertyID("_Result"), 6));
    EXPECT_TRUE(log.Contains("Kernel index (3) out of range"));
}

TEST_F(ComputeShaderTests, ValuesWithoutAParameterGoToTheLooseUniformsOfEveryKernel)
{
    device.reflectCompute = [](ComputeProgramReflection& reflection) {
        ComputeProgramReflection::Uniform uniform;
        uniform.nameID = ShaderPropertyID("_Loose");
        uniform.location = 4;
        reflection.uniforms.push_back(uniform);
    };
    ComputeShader* shader = Make({MainVariant(16)});
    const float value = 1.0f;
    shader->SetValue(ShaderPropertyID("_Loose"), 4, &value);
    EXPECT_EQ(1, device.Count("SetComputeUniform 4 4"));
}

TEST_F(ComputeShaderTests, ReleaseAndReloadDestroyAndRecreateTheDeviceSide)
{
    ComputeShader* shader = Make({MainVariant(16)});
    shader->ReleaseMainThreadResources();
    EXPECT_EQ(0, device.LiveComputeProgramCount());
    EXPECT_EQ(1, device.Count("DestroyComputeConstantBuffers 1"));
    shader->OnAfterLoad(kDefaultAfterLoad);
    EXPECT_EQ(1, device.LiveComputeProgramCount());
    EXPECT_EQ(2, device.Count("CreateComputeProgram Fill.CSMain 3"));
}

// ---- script bodies

namespace ComputeShaderTestsDetail
{
// The message of the managed exception f raises, "" when none.
template<class E, class F>
std::string RaisedMessage(F&& f)
{
    try
    {
        f();
    }
    catch (managed::Catch<E> e)
    {
        return managed::ToUtf8(e->get_Message());
    }
    return "";
}
}

TEST_F(ComputeShaderTests, ScriptFindKernelRaisesForUnknownNames)
{
    ComputeShader* shader = Make({MainVariant(16)});
    LogCapture log;
    EXPECT_EQ(0, ComputeShaderScripting::FindKernel(shader, managed::Str("CSMain").Get()));
    EXPECT_EQ("Kernel 'Nope' not found.", RaisedMessage<System::ArgumentException>([&] {
        ComputeShaderScripting::FindKernel(shader, managed::Str("Nope").Get());
    }));
    EXPECT_EQ("", RaisedMessage<System::NullReferenceException>([&] { ComputeShaderScripting::Dispatch(shader, 0, 1, 1, 1); }));
}

TEST_F(ComputeShaderTests, ScriptSetTextureBindsMipZeroForABadMipAndRaisesAfterwards)
{
    Texture2D* texture = objects.Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, uint32_t(Texture2D::kMipmapMask)));
    ASSERT_EQ(3, texture->GetMipmapCount());
    ComputeShader* shader = Make({MainVariant(16)});
    LogCapture log;
    const std::string message = RaisedMessage<System::IndexOutOfRangeException>([&] {
        ComputeShaderScripting::SetTexture(shader, 0, ShaderPropertyID("_Source"), texture, 5);
    });
    EXPECT_EQ("Attempting to bind MIP 5 of Texture ID " + std::to_string(texture->GetTextureID())
            + " as an UAV, but the texture only has 3 MIP levels!",
        message);
    EXPECT_EQ(texture->GetTextureID(), shader->GetKernelState(0)->textureIDs[0]);

    // An output without random-write use: logged, nothing raised.
    EXPECT_EQ("", RaisedMessage<System::Exception>([&] {
        ComputeShaderScripting::SetTexture(shader, 0, ShaderPropertyID("_Image"), texture, 0);
    }));
    EXPECT_TRUE(log.Contains("Attempting to bind Texture ID " + std::to_string(texture->GetTextureID())
        + " as UAV, the texture wasn't created with the UAV usage flag set!"));

    EXPECT_EQ("Invalid kernelIndex (4) passed, must be non-negative less than 1.",
        RaisedMessage<System::IndexOutOfRangeException>([&] {
            ComputeShaderScripting::SetTexture(shader, 4, ShaderPropertyID("_Source"), texture, 5);
        }));
}

TEST_F(ComputeShaderTests, ScriptThreadGroupSizesOfABadKernelAreZeroAndRaise)
{
    ComputeShader* shader = Make({MainVariant(16)});
    uint32_t x = 9, y = 9, z = 9;
    ComputeShaderScripting::GetKernelThreadGroupSizes(shader, 0, &x, &y, &z);
    EXPECT_EQ(64u, x);
    EXPECT_EQ(1u, z);
    x = y = z = 9;
    EXPECT_EQ("Invalid kernelIndex (2) passed, must be non-negative less than 1.",
        RaisedMessage<System::IndexOutOfRangeException>(
            [&] { ComputeShaderScripting::GetKernelThreadGroupSizes(shader, 2, &x, &y, &z); }));
    EXPECT_EQ(0u, x);
    EXPECT_EQ(0u, y);
    EXPECT_EQ(0u, z);
}
