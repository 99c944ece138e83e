#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/SourceTree.h"

using KelvoTesting::JournalGfxDevice;

namespace GpuProgramValueStreamTestsDetail
{
// The streams and bounds of tools/fixtures/gpu_value_streams.py.
struct Expected
{
    std::map<std::string, std::string> streams; // hex
    std::map<std::string, int32_t> valuesSizes;
};

const Expected& LoadExpected()
{
    static const Expected expected = [] {
        Expected result;
        std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Shaders/Tests/fixtures/ValueStreams.txt"));
        std::string kind, name, value;
        while (in >> kind >> name >> value)
        {
            if (kind == "stream")
                result.streams[name] = value;
            else
                result.valuesSizes[name] = std::stoi(value);
        }
        return result;
    }();
    return expected;
}

std::string Hex(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i)
    {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

std::string Hex(const dynamic_array<uint8_t>& stream, size_t from = 0)
{
    return Hex(stream.data() + from, stream.size() - from);
}

int32_t Id(const char* name)
{
    return ShaderPropertyID(name);
}

TEST(GpuProgramValueStreamTests, FixturesAreThere)
{
    EXPECT_EQ(3u, LoadExpected().streams.size()) << "python3 tools/fixtures/gpu_value_streams.py wrote them";
    EXPECT_EQ(2u, LoadExpected().valuesSizes.size());
}

TEST(GpuProgramValueStreamTests, AScalarOfArraySizeZeroCountsAsOneElement)
{
    for (const auto& [name, arraySize] : {std::pair<const char*, int32_t>{"scalar_array_0", 0}, {"scalar_array_3", 3}})
    {
        SCOPED_TRACE(name);
        GpuProgramParameters parameters;
        parameters.AddVectorParam("_StreamScalar", 0, arraySize, kShaderParamFloat, 1, -1, -1, nullptr);
        parameters.MakeReady();
        EXPECT_EQ(1, parameters.scalarCount);
        EXPECT_EQ(LoadExpected().valuesSizes.at(name), parameters.valuesSize);
    }
}

TEST(GpuProgramValueStreamTests, ASingleSheetStreamLeavesOutWhatTheSheetLacks)
{
    GpuProgramParameters parameters;
    parameters.AddMatrixParam("_StreamM", 0, 0, kShaderParamFloat, 4, 4, -1, -1, 1, nullptr);
    parameters.AddVectorParam("_StreamV", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    parameters.AddVectorParam("_StreamMissing", 0, 0, kShaderParamFloat, 3, -1, -1, nullptr);
    parameters.AddVectorParam("_StreamF", 0, 0, kShaderParamFloat, 1, -1, -1, nullptr);
    parameters.AddTextureParam("_StreamT", 7, -1, false, 2, nullptr);
    parameters.AddTextureParam("_StreamT3", 8, -1, false, 3, nullptr);
    parameters.AddBufferParam("_StreamB", 2, nullptr);
    parameters.AddBufferParam("_StreamNoB", 3, nullptr);
    parameters.MakeReady();
    EXPECT_EQ(1, parameters.scalarCount);
    EXPECT_EQ(2, parameters.vectorCount);
    EXPECT_EQ(1, parameters.matrixCount);
    EXPECT_EQ(Id("_StreamMissing"), parameters.valueParams[1].nameID);

    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(Id("_StreamF"), 0.5f);
    sheet.SetVector(Id("_StreamV"), Vector4f(1, 2, 3, 4));
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i);
    sheet.SetMatrix(Id("_StreamM"), matrix);
    sheet.SetTextureByID(Id("_StreamT"), 9, 2);
    sheet.SetTextureByID(Id("_StreamT3"), 10, 2);
    sheet.SetBufferID(Id("_StreamB"), 0xABCD, 0);

    dynamic_array<uint8_t> stream;
    stream.push_back(0xEE); // the stream is appended to what is there
    PrepareValues(parameters, &sheet, stream);
    EXPECT_EQ(0xEE, stream[0]);
    EXPECT_EQ(LoadExpected().streams.at("single_sheet"), Hex(stream, 1));
}

TEST(GpuProgramValueStreamTests, PatchedStreamsFillEverySlotAndRecordWhereOutsideValuesWent)
{
    JournalGfxDevice device;
    GpuProgramParameters parameters;
    parameters.AddVectorParam("_StreamArr", 0, 4, kShaderParamFloat, 4, -1, -1, nullptr);
    parameters.AddTextureParam("_StreamMainTex", 3, 1, false, 2, nullptr);
    parameters.AddBufferParam("_StreamNowhere", 5, nullptr);
    parameters.AddSampler(0x77, 2);
    parameters.MakeReady();
    EXPECT_EQ(128, parameters.valuesSize);

    ShaderPropertySheet local(kMemTempAlloc), global(kMemTempAlloc);
    local.SetTextureByID(Id("_StreamMainTex"), 42, 2);
    global.SetFloat(Id("_StreamOther"), 1.0f);
    const float two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    global.SetArray(Id("_StreamArr"), kShaderPropVector, two, 2);

    dynamic_array<uint8_t> stream;
    stream.resize_initialized(8, 0);
    ValuePatchList patches;
    bool missingTexture = false;
    ASSERT_TRUE(PrepareValuesWithPatches(parameters, &local, &global, stream, 1000, &patches, missingTexture));
    EXPECT_EQ(LoadExpected().streams.at("patched_vector_array"), Hex(stream, 8));
    EXPECT_FALSE(missingTexture);

    ASSERT_EQ(1u, patches.patches[ValuePatchList::kVectors].size());
    const ValuePatch& vector = patches.patches[ValuePatchList::kVectors][0];
    EXPECT_EQ(1000u + 8 + 4, vector.offset);
    EXPECT_EQ(Id("_StreamArr"), vector.nameID);
    EXPECT_EQ(global.FindVector(Id("_StreamArr")), vector.sourceIndex);
    EXPECT_EQ(2u | (4u << 16), vector.counts);
    EXPECT_EQ(4u, patches.totals[ValuePatchList::kVectors]);
    EXPECT_TRUE(patches.patches[ValuePatchList::kTextures].empty()) << "the texture came from the local sheet";
    ASSERT_EQ(1u, patches.patches[ValuePatchList::kBuffers].size());
    const ValuePatch& buffer = patches.patches[ValuePatchList::kBuffers][0];
    EXPECT_EQ(1000u + 8 + 72 + 20 + 4, buffer.offset);
    EXPECT_EQ(-1, buffer.sourceIndex);
    EXPECT_EQ(0x10001u, buffer.counts);
    EXPECT_EQ(1u, patches.totals[ValuePatchList::kBuffers]);

    // Without the local sheet the texture is missing.
    dynamic_array<uint8_t> second;
    EXPECT_TRUE(PrepareValuesWithPatches(parameters, nullptr, &global, second, 0, nullptr, missingTexture));
    EXPECT_TRUE(missingTexture);
}

TEST(GpuProgramValueStreamTests, ObjectToWorldFillsItsEntryOnlyTheViewMatrixAlsoAValue)
{
    JournalGfxDevice device;
    Matrix4x4f view;
    view.m_Data[12] = 10;
    view.m_Data[13] = 20;
    view.m_Data[14] = 30;
    device.SetViewMatrix(view);
    GpuProgramParameters parameters;
    dynamic_array<int32_t> names;
    const int32_t buffer = parameters.AddConstantBuffer("PerDraw", 128, 0);
    parameters.AddMatrixParam("kelvo_ObjectToWorld", 0, 0, kShaderParamFloat, 4, 4, buffer, -1, 3, &names);
    parameters.AddMatrixParam("kelvo_MatrixV", 64, 0, kShaderParamFloat, 4, 4, -1, -1, 1, &names);
    parameters.AddMatrixParam("_StreamOrdinary", 0, 0, kShaderParamFloat, 4, 4, -1, -1, 1, &names);
    const auto& objectToWorld = parameters.builtinMatrices[kPerDrawMatrixObjectToWorld];
    EXPECT_EQ(0, objectToWorld.index);
    EXPECT_EQ(4, objectToWorld.rowCount);
    EXPECT_EQ((uint64_t(128) << 32) | uint32_t(Id("PerDraw")), objectToWorld.constantBufferKey);
    EXPECT_EQ(1, objectToWorld.flag);
    EXPECT_TRUE(parameters.constantBuffers[0].values.empty());
    EXPECT_EQ(64, parameters.builtinMatrices[kPerDrawMatrixView].index);
    EXPECT_EQ(0u, parameters.builtinMatrices[kPerDrawMatrixView].constantBufferKey);
    EXPECT_EQ(-1, parameters.builtinMatrices[kPerDrawMatrixProjection].index);
    ASSERT_EQ(2u, parameters.valueParams.size());
    EXPECT_EQ(int32_t(kBuiltinMatrixFlag | 1), parameters.valueParams[0].nameID);
    EXPECT_EQ(1u, names.size()) << "only the ordinary name is listed";
    EXPECT_EQ(Id("_StreamOrdinary"), names[0]);

    // The stream of the view matrix alone, from the device's built-ins.
    GpuProgramParameters viewOnly;
    viewOnly.AddMatrixParam("kelvo_ObjectToWorld", 0, 0, kShaderParamFloat, 4, 4, -1, -1, 1, nullptr);
    viewOnly.AddMatrixParam("kelvo_MatrixV", 64, 0, kShaderParamFloat, 4, 4, -1, -1, 1, nullptr);
    viewOnly.MakeReady();
    dynamic_array<uint8_t> stream;
    ValuePatchList patches;
    bool missingTexture = false;
    ASSERT_TRUE(PrepareValuesWithPatches(viewOnly, nullptr, nullptr, stream, 0, &patches, missingTexture));
    EXPECT_EQ(LoadExpected().streams.at("per_draw_matrices"), Hex(stream));
    ASSERT_EQ(1u, patches.patches[ValuePatchList::kMatrices].size());
    EXPECT_EQ(int32_t(kBuiltinMatrixFlag | 1), patches.patches[ValuePatchList::kMatrices][0].nameID);
    EXPECT_EQ(1, patches.patches[ValuePatchList::kMatrices][0].sourceIndex);
}

TEST(GpuProgramValueStreamTests, MakeReadyGroupsValuesByShapeInEveryBuffer)
{
    GpuProgramParameters parameters;
    const int32_t buffer = parameters.AddConstantBuffer("KelvoInstancingProps", 64, 1);
    EXPECT_EQ(kConstantBufferInstancing, parameters.constantBuffers[0].kind);
    parameters.AddMatrixParam("_GroupM", 0, 0, 0, 3, 3, buffer, -1, 1, nullptr);
    parameters.AddVectorParam("_GroupV2", 0, 0, 0, 2, buffer, -1, nullptr);
    parameters.AddVectorParam("_GroupS", 0, 5, 0, 1, buffer, -1, nullptr);
    parameters.AddVectorParam("_GroupV4", 0, 0, 0, 4, buffer, -1, nullptr);
    const int32_t structIndex = parameters.AddStructParam(buffer, "S", 0, 1, 16);
    parameters.AddVectorParam("x", 0, 3, 0, 4, buffer, structIndex, nullptr);
    parameters.MakeReady();
    const auto& values = parameters.constantBuffers[0].values;
    ASSERT_EQ(4u, values.size());
    EXPECT_EQ(Id("_GroupS"), values[0].nameID);
    EXPECT_EQ(Id("_GroupV2"), values[1].nameID);
    EXPECT_EQ(Id("_GroupV4"), values[2].nameID);
    EXPECT_EQ(Id("_GroupM"), values[3].nameID);
    EXPECT_EQ(1, parameters.constantBuffers[0].scalarCount);
    EXPECT_EQ(2, parameters.constantBuffers[0].vectorCount);
    EXPECT_EQ(1, parameters.constantBuffers[0].matrixCount);
    ASSERT_EQ(1u, parameters.constantBuffers[0].structs[0].members.size());
    EXPECT_EQ(4, parameters.constantBuffers[0].structs[0].members[0].columnCount);
    EXPECT_EQ(4 + 4 + 12, parameters.valuesSize) << "a non-ordinary buffer counts 4 bytes";

    dynamic_array<uint8_t> stream;
    bool missingTexture = false;
    ASSERT_TRUE(PrepareValuesWithPatches(parameters, nullptr, nullptr, stream, 0, nullptr, missingTexture));
    EXPECT_EQ("ffff0000ffff000000000000ffffffff00000000", Hex(stream)) << "the instancing buffer is skipped";
    stream.clear();
    PrepareValues(parameters, nullptr, stream);
    EXPECT_EQ("ffff0000ffff000000000000ffffffff00000000", Hex(stream)) << "an empty sheet leaves every value out";
}

// Regression: parameters changed after MakeReady made the writer run past the bytes reserved.
TEST(GpuProgramValueStreamDeathTests, AWriterNeverPassesTheReservedBytes)
{
    GpuProgramParameters parameters;
    parameters.AddVectorParam("_GrowV", 0, 0, 0, 4, -1, -1, nullptr);
    parameters.MakeReady();
    parameters.AddVectorParam("_GrowW", 0, 16, 0, 4, -1, -1, nullptr); // after MakeReady
    dynamic_array<uint8_t> stream;
    bool missingTexture = false;
    EXPECT_DEATH(PrepareValuesWithPatches(parameters, nullptr, nullptr, stream, 0, nullptr, missingTexture),
        "Assertion failed");
}

// Reads the texture and sampler blocks back through a device.
TEST(GpuProgramValueStreamTests, BlockReadersHandTheRecordsToTheDevice)
{
    JournalGfxDevice device;
    const uint32_t words[] = {2, 3, 1, 0, 42, 4, uint32_t(-1), 1, 43, 1, 2, 0x77};
    const uint8_t* start = reinterpret_cast<const uint8_t*>(words);
    const uint8_t* afterTextures = ReadTextureBlock(start, device, 2);
    EXPECT_EQ(start + 36, afterTextures);
    EXPECT_EQ(1, device.Count("SetTextures 2 2"));
    EXPECT_EQ(start + 48, ReadSamplerBlock(afterTextures, device, 2));
    const uint32_t empty = 0;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&empty) + 4,
        ReadTextureBlock(reinterpret_cast<const uint8_t*>(&empty), device, 1));
    EXPECT_EQ(0, device.Count("SetTextures 1"));
}
}
