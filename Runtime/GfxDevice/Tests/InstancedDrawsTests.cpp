#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancedDraws.h"
#include "Runtime/GfxDevice/Tests/InstancingTestSupport.h"
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace InstancedDrawsTestsDetail
{
using InstancingTestSupport::ScopedInstancingSupport;

// One buffer with a per-instance matrix and colour (80 bytes per instance).
InstancingLayout MatrixAndColorLayout(int32_t arraySize)
{
    GpuProgramParameters parameters;
    InstancingTestSupport::AddMatrixAndColor(parameters, arraySize);
    InstancingLayout layout;
    const GpuProgramParameters* sets[] = {&parameters};
    layout.Build(sets, 1);
    return layout;
}

// A mesh of two sub-meshes without buffers of its own: ranges only.
class SubMeshRangeMesh : public MeshDrawSource
{
public:
    bool PrepareDrawBuffers(uint32_t, const MeshExtraStreams*, MeshDrawBuffers&) override { return prepares; }
    uint32_t GetSubMeshCount() const override { return 2; }
    DrawBuffersRange GetSubMeshRange(uint32_t subMesh, bool) const override
    {
        DrawBuffersRange range{};
        range.firstVertex = subMesh * 100;
        range.vertexCount = 36;
        return range;
    }
    bool prepares = true;
};

int g_Prepares = 0;
bool g_PrepareAnswer = true;
bool PrepareNode(const RenderNode&, uint32_t, uint32_t subMeshIndex, MeshDrawBuffers& out)
{
    ++g_Prepares;
    out.range.firstVertex = subMeshIndex * 100;
    out.range.vertexCount = 6;
    return g_PrepareAnswer;
}

struct NodeInstances
{
    RenderNodeQueue queue;
    std::vector<InstanceDataSlot> records;

    NodeInstances(uint32_t count, uint32_t subMeshCount)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            RenderNode node;
            node.worldMatrix.SetTranslate(Vector3f(float(i), 0, 0));
            queue.GetNodes().push_back(node);
            records.push_back(InstanceDataSlot::Header(i, i % subMeshCount));
        }
    }
};

float BaseInstanceOf(const std::vector<uint8_t>& flat)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    if (!sheet.ReadFlat(flat.data(), flat.size()))
        return -1.0f;
    const int32_t index = sheet.FindFloat(ShaderPropertyID("kelvo_BaseInstanceID"));
    return index >= 0 ? sheet.GetFloat(index) : -1.0f;
}

std::vector<std::pair<uint32_t, uint32_t>> g_Batches;
void RecordSchedule(uint32_t start, uint32_t count, JobFence&, const InstancingBufferArrays&, const InstancingLayout&, void*)
{
    g_Batches.emplace_back(start, count);
}
void NoDraw(uint32_t, uint32_t, GfxDevice&, void*)
{
}
}

using namespace InstancedDrawsTestsDetail;

TEST(InstancedDrawsTests, InstancesAreCutIntoBatchesOfMaxInstances)
{
    KelvoTesting::JournalGfxDevice device;
    const InstancingLayout layout = MatrixAndColorLayout(250);
    ASSERT_EQ(250u, layout.maxInstances);
    g_Batches.clear();
    DrawInstancedBatches(layout, 700, RecordSchedule, NoDraw, nullptr);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 250}, {250, 250}, {500, 200}};
    EXPECT_EQ(expected, g_Batches);
    g_Batches.clear();
    DrawInstancedBatches(layout, 0, RecordSchedule, NoDraw, nullptr);
    EXPECT_TRUE(g_Batches.empty());

    // Render nodes of one sub-mesh: the same cut, one draw per batch from instance offset 0.
    NodeInstances nodes(700, 1);
    device.ClearJournal();
    g_Prepares = 0;
    DrawInstancedRenderNodes(layout, nodes.queue, nodes.records.data(), 700, 0, PrepareNode);
    ASSERT_EQ(3u, device.DrawnRanges().size());
    const uint32_t counts[] = {250, 250, 200};
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ(counts[b], device.DrawnRanges()[b].instanceCount);
        EXPECT_EQ(0u, device.DrawnRanges()[b].firstInstance);
    }
    EXPECT_EQ(1, g_Prepares); // a full batch alone needs no new setup
    EXPECT_EQ(3u, nodes.queue.GetReaderFenceCount());
    EXPECT_EQ(3, device.Count("UpdateConstantBuffer " + std::to_string(249 * 80 + 80)) + device.Count("UpdateConstantBuffer " + std::to_string(199 * 80 + 80)));
}

TEST(InstancedDrawsTests, AlternatingSubMeshesGiveOneRunPerInstanceInOneBatch)
{
    KelvoTesting::JournalGfxDevice device;
    device.keepCopiedProperties = true;
    const InstancingLayout layout = MatrixAndColorLayout(250);
    NodeInstances nodes(5, 2);
    g_Prepares = 0;
    DrawInstancedRenderNodes(layout, nodes.queue, nodes.records.data(), 5, 0, PrepareNode);
    ASSERT_EQ(5u, device.DrawnRanges().size());
    ASSERT_EQ(5u, device.CopiedProperties().size());
    for (uint32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(i, device.DrawnRanges()[i].firstInstance);
        EXPECT_EQ(1u, device.DrawnRanges()[i].instanceCount);
        EXPECT_EQ((i % 2) * 100, device.DrawnRanges()[i].firstVertex);
        EXPECT_EQ(float(i) + 0.5f, BaseInstanceOf(device.CopiedProperties()[i]));
    }
    EXPECT_EQ(5, g_Prepares);
    EXPECT_EQ(1, device.Count("UpdateConstantBuffer 400"));
    // The packed matrices: instance i was translated by i.
    const std::vector<uint8_t>& bytes = device.ConstantBufferUpdates().at(0).second;
    for (uint32_t i = 0; i < 5; ++i)
    {
        float x;
        std::memcpy(&x, bytes.data() + i * 80 + 48, 4);
        EXPECT_EQ(float(i), x);
    }
}

TEST(InstancedDrawsTests, AFailedPrepareSkipsTheDrawsButStillPacks)
{
    KelvoTesting::JournalGfxDevice device;
    const InstancingLayout layout = MatrixAndColorLayout(250);
    NodeInstances nodes(4, 1);
    g_PrepareAnswer = false;
    DrawInstancedRenderNodes(layout, nodes.queue, nodes.records.data(), 4, 0, PrepareNode);
    g_PrepareAnswer = true;
    EXPECT_TRUE(device.DrawnRanges().empty());
    EXPECT_EQ(1, device.Count("UpdateConstantBuffer 320"));
}

TEST(InstancedDrawsTests, RuntimeSizedArraysBindRoundedOrExactSizesThenTheDeclaredOnes)
{
    struct Case
    {
        GraphicsDeviceType renderer;
        const char* bound;
    };
    // 40 instances of 80 bytes: rounded to 64 instances and 2048-byte steps, or exactly 3200 bytes.
    const Case cases[] = {
        {kGfxRendererOpenGLES3x, "SetInstancingConstantBuffers 1 64 6144"},
        {kGfxRendererMetal, "SetInstancingConstantBuffers 1 40 3200"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bound);
        ScopedInstancingSupport support(c.renderer, 65536, 500);
        KelvoTesting::JournalGfxDevice device;
        const InstancingLayout layout = MatrixAndColorLayout(2);
        ASSERT_TRUE(layout.runtimeArraySize);
        ShaderPropertySheet sheet(kMemTempAlloc);
        std::vector<Matrix4x4f> matrices(40);
        sheet.SetArray(ShaderPropertyID("kelvo_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 40);
        SubMeshRangeMesh mesh;
        DrawMeshInstancedFromSheet(layout, sheet, InstancingLightProbeValues(), mesh, 1, 0);
        const std::vector<std::string> lines = device.LinesStartingWith("SetInstancingConstantBuffers");
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(c.bound, lines[0]);
        EXPECT_EQ("SetInstancingConstantBuffers 1 0 160", lines[1]);
        ASSERT_EQ(1u, device.DrawnRanges().size());
        EXPECT_EQ(40u, device.DrawnRanges()[0].instanceCount);
        EXPECT_EQ(100u, device.DrawnRanges()[0].firstVertex);
        EXPECT_EQ(1, device.Count("UpdateConstantBuffer 3200"));
        EXPECT_EQ(1, sheet.GetRefCount());
    }
}

TEST(InstancedDrawsTests, ASheetWithoutMatricesOrAMeshThatCannotPrepareDrawsNothing)
{
    KelvoTesting::JournalGfxDevice device;
    const InstancingLayout layout = MatrixAndColorLayout(250);
    ShaderPropertySheet empty(kMemTempAlloc);
    SubMeshRangeMesh mesh;
    DrawMeshInstancedFromSheet(layout, empty, InstancingLightProbeValues(), mesh, 0, 0);
    ShaderPropertySheet sheet(kMemTempAlloc);
    Matrix4x4f matrix;
    sheet.SetArray(ShaderPropertyID("kelvo_ObjectToWorldArray"), kShaderPropMatrix, &matrix, 1);
    mesh.prepares = false;
    DrawMeshInstancedFromSheet(layout, sheet, InstancingLightProbeValues(), mesh, 0, 0);
    EXPECT_TRUE(device.DrawnRanges().empty());
    EXPECT_EQ(0, device.Count("UpdateConstantBuffer 80"));
}

TEST(InstancedDrawsTests, DefaultValuesAreUploadedOnlyForRuntimeSizedArrays)
{
    {
        KelvoTesting::JournalGfxDevice device;
        EXPECT_FALSE(UploadDefaultInstancingValues(MatrixAndColorLayout(250)));
        EXPECT_TRUE(device.ConstantBufferUpdates().empty());
    }
    ScopedInstancingSupport support(kGfxRendererMetal, 65536, 500);
    KelvoTesting::JournalGfxDevice device;
    const InstancingLayout layout = MatrixAndColorLayout(2);
    EXPECT_TRUE(UploadDefaultInstancingValues(layout));
    ASSERT_EQ(1u, device.ConstantBufferUpdates().size());
    const std::vector<uint8_t>& bytes = device.ConstantBufferUpdates()[0].second;
    ASSERT_EQ(size_t(layout.maxInstances - 1) * 80 + 80, bytes.size());
    for (size_t i = 0; i < 80; ++i)
        EXPECT_EQ(0, bytes[i]) << i;
}
