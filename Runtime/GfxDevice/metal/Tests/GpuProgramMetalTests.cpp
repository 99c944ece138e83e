// Metal GPU programs: compiled data, libraries per remap, entry points and parameter values.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <sstream>
#include "Platform/iOS/Metal/MTLLibrary.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/SourceTree.h"

using MetalTests::MetalDeviceScope;

namespace
{
void PutWord(std::vector<uint8_t>& data, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Compiled data in the current format: the header, the entry name, then the source.
std::vector<uint8_t> CurrentData(const std::string& entry, const std::string& source, uint32_t maxFactor = 0,
    uint32_t patches = 0)
{
    std::vector<uint8_t> data;
    const uint32_t sourceOffset = 36 + static_cast<uint32_t>(entry.size()) + 1;
    for (uint32_t word : {kMetalProgramMagic, 36u, 2u, sourceOffset, 1u, 1u, maxFactor, patches, 3u})
        PutWord(data, word);
    data.insert(data.end(), entry.begin(), entry.end());
    data.push_back(0);
    data.insert(data.end(), source.begin(), source.end());
    return data;
}

const char kSource[] = "vertex float4 vert() { return 0; }\nfragment half4 frag() { return 1; }\n";
}

TEST(GpuProgramMetal, CurrentAndOlderDataBothLoad)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    std::unique_ptr<GpuProgramMetal> current(
        GpuProgramMetal::Create(scope.Metal(), kGpuProgramMetalVertex, CurrentData("vert", kSource)));
    EXPECT_TRUE(current->IsSupported());
    EXPECT_EQ(kGpuProgramStageVertex, current->stage);
    EXPECT_EQ(3u, current->tessellationBufferIndex);
    EXPECT_EQ(2, current->implementationFamily);
    EXPECT_NE(nullptr, current->GetFunction(kMetalDefaultRemap));

    // Older data: the first word is the source offset and the name starts at offset 4.
    std::vector<uint8_t> older;
    const std::string entry = "frag";
    PutWord(older, 4 + static_cast<uint32_t>(entry.size()) + 1);
    older.insert(older.end(), entry.begin(), entry.end());
    older.push_back(0);
    older.insert(older.end(), kSource, kSource + std::strlen(kSource));
    std::unique_ptr<GpuProgramMetal> old(GpuProgramMetal::Create(scope.Metal(), kGpuProgramMetalFragment, older));
    EXPECT_TRUE(old->IsSupported());
    EXPECT_EQ(kGpuProgramStageFragment, old->programStage);
    EXPECT_EQ(0u, old->headerVersion);
    EXPECT_EQ(4u, old->entryNameOffset);

    // Data that ends at its source offset: a program without source.
    std::vector<uint8_t> empty = CurrentData("vert", "");
    std::unique_ptr<GpuProgramMetal> sourceless(GpuProgramMetal::Create(scope.Metal(), kGpuProgramMetalVertex, empty));
    EXPECT_EQ(nullptr, sourceless->GetFunction(kMetalDefaultRemap));
}

TEST(GpuProgramMetal, AMissingEntryPointIsReportedAndNotCached)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    std::unique_ptr<GpuProgramMetal> program(
        GpuProgramMetal::Create(scope.Metal(), kGpuProgramMetalVertex, CurrentData("missingEntry", kSource)));
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(std::string(MetalTests::kInitLine) + "Metal: Failed to get shader entry point 'missingEntry'\n",
        console.Text());
    const int libraries = scope.Metal().librariesCreated();
    EXPECT_EQ(nullptr, program->GetFunction(kMetalDefaultRemap));
    EXPECT_EQ(libraries + 1, scope.Metal().librariesCreated());
}

TEST(GpuProgramMetal, RemapsPrependTwoDefinesAndFastMathCanBeTurnedOff)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    MTLDevice& metal = scope.Metal();
    const std::string source = kSource;
    ASSERT_NE(nullptr, CreateMetalLibraryFromSource(metal, source.c_str(), source.size(), kMetalDefaultRemap));
    EXPECT_EQ(source, metal.lastLibrarySource());
    EXPECT_TRUE(metal.lastCompileOptions().fastMathEnabled);
    ASSERT_NE(nullptr, CreateMetalLibraryFromSource(metal, source.c_str(), source.size(), 0xFEDCBA9876543210ull));
    EXPECT_EQ("#define XLT_REMAP_I {0,1,2,3,4,5,6,7}\n#define XLT_REMAP_O {8,9,10,11,12,13,14,15}\n" + source,
        metal.lastLibrarySource());
    const std::string slow = "// KELVO_DISABLE_FASTMATH\n" + source;
    CreateMetalLibraryFromSource(metal, slow.c_str(), slow.size(), kMetalDefaultRemap);
    EXPECT_FALSE(metal.lastCompileOptions().fastMathEnabled);

    // A compile error prints the error, then the source, and gives no library.
    const std::string broken = "#error nope\n";
    EXPECT_EQ(nullptr, CreateMetalLibraryFromSource(metal, broken.c_str(), broken.size(), kMetalDefaultRemap));
    EXPECT_NE(std::string::npos, console.Text().find("Compilation failed\nprogram_source: error: #error in the source\n\n"));
    EXPECT_NE(std::string::npos, console.Text().find("#error nope"));
}

TEST(GpuProgramMetal, EachRemapCompilesOnceAndPatchFunctionsFillTheTessellationSettings)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    const std::string source = "struct CP { float4 p [[attribute(0)]]; };\n"
                               "[[patch(triangle, 3)]] vertex float4 tess(patch_control_point<CP> in) { }\n"
                               "kernel void patchKernel() { }\n";
    struct Case
    {
        uint32_t factor, expectedFactor;
    };
    for (const Case& c : {Case{0, 64}, Case{7, 8}, Case{16, 16}})
    {
        SCOPED_TRACE(c.factor);
        std::unique_ptr<GpuProgramMetal> program(
            GpuProgramMetal::Create(scope.Metal(), kGpuProgramMetalVertex, CurrentData("tess", source, c.factor, 0)));
        ASSERT_TRUE(program->IsSupported());
        EXPECT_EQ(uint64_t(MTLPatchTypeTriangle), program->patchType);
        EXPECT_EQ(3, program->patchControlPointCount);
        EXPECT_EQ(10u, program->patchesPerThreadgroup);
        EXPECT_EQ(c.expectedFactor, program->maxTessellationFactor);
        EXPECT_NE(nullptr, program->GetPatchKernel());
        EXPECT_EQ(1u, program->tessellationFactorStepFunction);
        const int libraries = scope.Metal().librariesCreated();
        program->GetFunction(kMetalDefaultRemap);
        program->GetFunction(0x0123456701234566ull);
        program->GetFunction(0x0123456701234566ull);
        EXPECT_EQ(libraries + 1, scope.Metal().librariesCreated());
    }
}

TEST(GpuProgramMetal, ValueWriterConvertsByParameterType)
{
    BuildFloatToHalfTable();
    uint8_t bytes[16] = {};
    const float boolValues[3] = {0.5f, 0.0f, -2.0f};
    EXPECT_EQ(3u, WriteMetalParameterValues(bytes, boolValues, 3, kMetalParamBool));
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(0, bytes[1]);
    EXPECT_EQ(1, bytes[2]);
    const float halfValues[2] = {65520.0f, -65520.0f};
    EXPECT_EQ(4u, WriteMetalParameterValues(bytes, halfValues, 2, kMetalParamHalf));
    uint16_t halves[2];
    std::memcpy(halves, bytes, 4);
    EXPECT_EQ(0x7C00, halves[0]);
    EXPECT_EQ(0xFC00, halves[1]);
    const float ints[3] = {-2.7f, 3.9f, std::nanf("")};
    EXPECT_EQ(12u, WriteMetalParameterValues(bytes, ints, 3, kMetalParamInt));
    int32_t wide[3];
    std::memcpy(wide, bytes, 12);
    EXPECT_EQ(-2, wide[0]);
    EXPECT_EQ(3, wide[1]);
    EXPECT_EQ(0, wide[2]);
    const float shorts[2] = {-7.5f, 1e9f};
    EXPECT_EQ(4u, WriteMetalParameterValues(bytes, shorts, 2, kMetalParamShort));
    int16_t narrow[2];
    std::memcpy(narrow, bytes, 4);
    EXPECT_EQ(-7, narrow[0]);
    EXPECT_EQ(INT16_MAX, narrow[1]);
}

TEST(GpuProgramMetal, HalfValuesMatchAnIndependentConversion)
{
    BuildFloatToHalfTable();
    std::istringstream lines(KelvoTesting::ReadSourceTreeFile("Runtime/GfxDevice/metal/Tests/fixtures/HalfValues.txt"));
    uint32_t floatBits = 0, halfBits = 0;
    int checked = 0;
    while (lines >> std::hex >> floatBits >> halfBits)
    {
        float value;
        std::memcpy(&value, &floatBits, 4);
        uint8_t bytes[2];
        WriteMetalParameterValues(bytes, &value, 1, kMetalParamHalf);
        uint16_t half;
        std::memcpy(&half, bytes, 2);
        EXPECT_EQ(halfBits, half) << std::hex << floatBits;
        ++checked;
    }
    EXPECT_LT(500, checked);
}
