#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include "Runtime/Graphics/RenderNodeDraws.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace RenderNodeDrawsTestsDetail
{
// A mesh of `subMeshCount` sub-meshes; sub-mesh s draws 3 (s + 1) indices from index 100 s,
// except those listed as empty.
class ImmediateTestMesh : public MeshDrawSource
{
public:
    explicit ImmediateTestMesh(uint32_t count) : subMeshCount(count) {}
    bool PrepareDrawBuffers(uint32_t channelMask, const MeshExtraStreams*, MeshDrawBuffers& out) override
    {
        preparedChannels.push_back(channelMask);
        out.indexBuffer = reinterpret_cast<GfxBuffer*>(&indexBufferMarker);
        return true;
    }
    uint32_t GetSubMeshCount() const override { return subMeshCount; }
    DrawBuffersRange GetSubMeshRange(uint32_t subMesh, bool) const override
    {
        DrawBuffersRange range{};
        range.firstIndex = subMesh * 100;
        range.indexCount = subMesh == emptySubMesh ? 0 : 3 * (subMesh + 1);
        return range;
    }
    uint32_t subMeshCount;
    uint32_t emptySubMesh = 0xFFFFFFFFu;
    std::vector<uint32_t> preparedChannels;
    int indexBufferMarker = 0;
};

class CountedPart : public MeshRenderDataPart
{
public:
    explicit CountedPart(int& destroyed) : MeshRenderDataPart(kMemDefault), m_Destroyed(destroyed) {}
    ~CountedPart() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};

std::vector<uint32_t> FirstIndices(const KelvoTesting::JournalGfxDevice& device)
{
    std::vector<uint32_t> out;
    for (const DrawBuffersRange& range : device.DrawnRanges())
        out.push_back(range.firstIndex);
    return out;
}
}

using namespace RenderNodeDrawsTestsDetail;

TEST(RenderNodeDrawsTests, ImmediateDrawsEverySubMeshOrOneClampedAndRestoresTheWorldMatrix)
{
    struct Case
    {
        const char* name;
        int32_t subMesh;
        uint32_t empty;
        std::vector<uint32_t> firstIndices;
    };
    const Case cases[] = {
        {"every sub-mesh", -1, 0xFFFFFFFFu, {0, 100, 200}},
        {"every non-empty sub-mesh", -1, 1, {0, 200}},
        {"one", 1, 0xFFFFFFFFu, {100}},
        {"past the last", 7, 0xFFFFFFFFu, {200}},
        {"an empty one", 1, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KelvoTesting::JournalGfxDevice device;
        Matrix4x4f saved;
        saved.SetTranslate(Vector3f(5, 6, 7));
        device.SetWorldMatrix(saved);
        ImmediateTestMesh mesh(3);
        mesh.emptySubMesh = c.empty;
        DrawMeshImmediate(0x19, mesh, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), c.subMesh);
        EXPECT_EQ(c.firstIndices, FirstIndices(device));
        EXPECT_EQ(0, std::memcmp(saved.GetPtr(), device.GetWorldMatrix().GetPtr(), 64));
        EXPECT_EQ(0, device.Count("SetInvertedWinding 1"));
    }
}

TEST(RenderNodeDrawsTests, ImmediateDrawUsesTheGivenMatrixWhileDrawing)
{
    KelvoTesting::JournalGfxDevice device;
    ImmediateTestMesh mesh(1);
    Matrix4x4f world;
    world.SetScale(Vector3f(2, 2, 2));
    DrawMeshImmediate(0x1, mesh, world, 0);
    ASSERT_EQ(1u, mesh.preparedChannels.size());
    EXPECT_EQ(0x1u, mesh.preparedChannels[0]);
    EXPECT_EQ(1, device.Count("DrawBuffers 0 3 0 2"));
    EXPECT_EQ(1.0f, device.GetWorldMatrix()[0]);
}

TEST(RenderNodeDrawsTests, MeshNodesDrawWithTheirSubMeshSheetAndReleaseEveryPart)
{
    KelvoTesting::JournalGfxDevice device;
    device.keepCopiedProperties = true;
    const int32_t tint = ShaderPropertyID("_Tint");
    ShaderPropertySheet a(kMemTempAlloc), b(kMemTempAlloc);
    a.SetFloat(tint, 1.0f);
    b.SetFloat(tint, 2.0f);
    const RenderNodeCustomProperties perSubMesh[] = {{&a, 1}, {&b, 2}};

    int destroyed = 0;
    MeshRenderDataPart* first = KELVO_NEW(CountedPart, kMemDefault)(destroyed);
    MeshRenderDataPart* third = KELVO_NEW(CountedPart, kMemDefault)(destroyed);
    MeshRenderDataPart* shared = KELVO_NEW(CountedPart, kMemDefault)(destroyed);
    shared->Retain(); // another node holds it too
    ImmediateTestMesh mesh(4);
    MeshRenderNodeData data;
    data.mesh = &mesh;
    data.parts[0] = first;
    data.parts[2] = third;
    data.parts[3] = shared;

    RenderNodeQueue queue;
    RenderNode node;
    node.rendererData = &data;
    node.customProperties = perSubMesh;
    node.flags = RenderNode::kFlagCustomPropertiesPerSubMesh;
    node.firstSubMesh = 2;
    queue.GetNodes().push_back(node);

    DrawMeshRenderNode(queue, 0, 0x7, 3);
    ASSERT_EQ(1u, device.CopiedProperties().size());
    ShaderPropertySheet copied(kMemTempAlloc);
    ASSERT_TRUE(copied.ReadFlat(device.CopiedProperties()[0].data(), device.CopiedProperties()[0].size()));
    EXPECT_EQ(2.0f, copied.GetFloat(copied.FindFloat(tint)));
    EXPECT_EQ(std::vector<uint32_t>{300}, FirstIndices(device));

    ReleaseMeshRenderNodeData(queue, 0);
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ(1, shared->GetRefCount());
    for (MeshRenderDataPart* part : data.parts)
        EXPECT_EQ(nullptr, part);
    shared->Release();
    EXPECT_EQ(3, destroyed);
}

TEST(RenderNodeDrawsTests, LineNodesDrawStripsFromTheChunkInTheirLayout)
{
    KelvoTesting::JournalGfxDevice device;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(24, 100, 2, 0, kPrimitiveTriangleStrip, chunk));
    std::memset(chunk.vertices, 0, 24 * 100);
    vbo.ReleaseChunk(100, 0);

    LineRenderNodeData plain{&vbo, 100, false, 10};
    LineRenderNodeData lit{&vbo, 104, true, 3};
    RenderNodeQueue queue;
    RenderNode node;
    node.rendererData = &plain;
    queue.GetNodes().push_back(node);
    node.rendererData = &lit;
    queue.GetNodes().push_back(node);
    node.rendererData = nullptr;
    queue.GetNodes().push_back(node);

    DrawLineRenderNode(queue, 0, 0x19);
    DrawLineRenderNode(queue, 1, 0x1F);
    DrawLineRenderNode(queue, 2, 0x19);
    ASSERT_EQ(2u, device.DrawnRanges().size());
    EXPECT_EQ(kPrimitiveTriangleStrip, device.DrawnRanges()[0].topology);
    EXPECT_EQ(5u, device.DrawnRanges()[0].vertexCount); // ceil(100 / 24)
    EXPECT_EQ(10u, device.DrawnRanges()[0].firstVertex);
    EXPECT_EQ(2u, device.DrawnRanges()[1].vertexCount); // ceil(104 / 52)
    EXPECT_EQ(3u, device.DrawnRanges()[1].firstVertex);
    EXPECT_NE(GetLineVertexDeclaration(device, false), GetLineVertexDeclaration(device, true));
}

TEST(RenderNodeDrawsTests, BatchedLineNodesAreOneChunkDrawWithARangePerNode)
{
    for (uint32_t count : {3u, 62u, 63u, 200u})
    {
        SCOPED_TRACE(count);
        KelvoTesting::JournalGfxDevice device;
        DynamicVBO& vbo = device.GetDynamicVBO();
        DynamicVBOChunk chunk;
        ASSERT_TRUE(vbo.GetChunk(24, 1000, 2, 0, kPrimitiveTriangleStrip, chunk));
        vbo.ReleaseChunk(1000, 0);
        std::vector<LineRenderNodeData> data;
        for (uint32_t i = 0; i < count; ++i)
            data.push_back(LineRenderNodeData{&vbo, 48 + i % 3, false, i * 4});
        RenderNodeQueue queue;
        std::vector<RenderNodeDrawPair> pairs;
        for (uint32_t i = 0; i < count; ++i)
        {
            RenderNode node;
            node.rendererData = &data[i];
            queue.GetNodes().push_back(node);
            pairs.push_back(RenderNodeDrawPair{i, 0});
        }
        DrawLineRenderNodeBatch(queue, pairs.data(), count, 0x19);
        ASSERT_EQ(size_t(count), device.DrawnRanges().size());
        EXPECT_EQ(size_t(count), device.LinesStartingWith("DrawBuffers").size());
        EXPECT_EQ(1u, device.DrawnVertices().size()); // one device call
        for (uint32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(i * 4, device.DrawnRanges()[i].firstVertex);
            EXPECT_EQ(i % 3 == 0 ? 2u : 3u, device.DrawnRanges()[i].vertexCount);
        }
    }
}
