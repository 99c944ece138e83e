#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/SourceTree.h"

namespace DynamicBatchingTestsDetail
{
constexpr uint32_t kPosition = 1u << 0, kNormal = 1u << 1, kColor = 1u << 3, kTexCoord0 = 1u << 4;
constexpr uint32_t kTexCoord1 = 1u << 5, kTexCoord2 = 1u << 6;

// The device's shared buffers: one vertex and one index buffer of the journal device.
class TestSharedBuffers : public SharedGeometryBuffers
{
public:
    explicit TestSharedBuffers(GfxDevice& device)
    {
        GfxBufferDesc desc;
        desc.size = 1 << 20;
        m_Vertices = device.CreateGfxBuffer(desc);
        device.InitializeBuffer(m_Vertices, nullptr, 0);
        desc.target = kGfxBufferTargetIndex;
        desc.stride = 2;
        m_Indices = device.CreateGfxBuffer(desc);
        device.InitializeBuffer(m_Indices, nullptr, 0);
        m_Previous = SetSharedGeometryBuffers(this);
    }
    ~TestSharedBuffers() override { SetSharedGeometryBuffers(m_Previous); }
    GfxBuffer* GetBuffer(uint32_t kind) const override
    {
        return kind == GeometryBufferChunk::kKindIndices ? m_Indices : m_Vertices;
    }
    const std::vector<uint8_t>& IndexBytes() const
    {
        return static_cast<KelvoTesting::JournalGfxDevice::Buffer*>(m_Indices)->bytes;
    }

private:
    GfxBuffer* m_Vertices;
    GfxBuffer* m_Indices;
    SharedGeometryBuffers* m_Previous;
};

// What the mesh system binds for position and one texture coordinate; shared by every test mesh.
const int g_InputState = 0;

// A mesh of position (3 floats) and one texture coordinate (2 floats), one sub-mesh.
struct TestMesh
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    SharedMeshData data;

    TestMesh(uint32_t vertexCount, uint32_t indexCount, int32_t topology)
    {
        vertices.assign(size_t(vertexCount) * 5, 0.0f);
        for (uint32_t i = 0; i < indexCount; ++i)
            indices.push_back(uint16_t(i % vertexCount));
        data.vertexData = reinterpret_cast<const uint8_t*>(vertices.data());
        data.stream0Stride = 20;
        data.indexData = reinterpret_cast<const uint8_t*>(indices.data());
        data.indexDataSize = uint32_t(indices.size() * 2);
        data.channels.channels[0] = ChannelInfo{0, 0, 0, 3};
        data.channels.channels[4] = ChannelInfo{0, 12, 0, 2};
        data.availableChannels = kPosition | kTexCoord0;
        data.vertexInputState = &g_InputState;
        data.subMeshes.push_back(SubMeshData{0, indexCount, topology, 0, vertexCount, 0});
    }
};

int g_AloneDraws = 0;
void CountDraw(const RenderNodeQueue&, const RenderBatchItem*, uint32_t)
{
    ++g_AloneDraws;
}

void AddNode(RenderNodeQueue& queue, SharedMeshData& mesh, std::vector<RenderBatchItem>& items)
{
    RenderNode node;
    node.rendererType = RenderNode::kRendererMesh;
    node.mesh = &mesh;
    node.drawCallback = CountDraw;
    items.push_back(RenderBatchItem{uint32_t(queue.GetNodes().size()), 0, {0, 0}});
    queue.GetNodes().push_back(node);
}
}

using namespace DynamicBatchingTestsDetail;

TEST(DynamicBatchingTests, BatchabilityDependsOnVerticesTimesChannels)
{
    struct Case
    {
        uint32_t vertices;
        uint32_t mask;
        bool batchable;
    };
    const uint32_t gapFilled = WidenBatchChannelMask(kPosition | kTexCoord0 | kTexCoord2);
    const Case cases[] = {
        {300, kPosition | kNormal | kTexCoord0, true},
        {301, kPosition | kNormal | kTexCoord0, false},
        {300, kPosition | kNormal | kColor | kTexCoord0, false}, // 1200 > 900
        {225, gapFilled, true}, // texture coordinate 1 counts too: 4 x 225
        {226, gapFilled, false},
    };
    EXPECT_EQ(kPosition | kTexCoord0 | kTexCoord1 | kTexCoord2, gapFilled);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertices);
        TestMesh mesh(c.vertices, 3, kPrimitiveTriangles);
        EXPECT_EQ(c.batchable, CanBatchDynamically(mesh.data, c.mask, c.vertices, 0));
    }
    TestMesh mesh(3, 3, kPrimitiveTriangles);
    EXPECT_FALSE(CanBatchDynamically(mesh.data, kPosition, 3, 1));
    mesh.data.readable = 0;
    EXPECT_FALSE(CanBatchDynamically(mesh.data, kPosition, 3, 0));
}

TEST(DynamicBatchingTests, StripsAreJoinedAndQuadsBecomeTriangles)
{
    EXPECT_EQ(36u, BatchIndexCount(kPrimitiveTriangleStrip, 10, true) + BatchIndexCount(kPrimitiveTriangleStrip, 11, false)
            + BatchIndexCount(kPrimitiveTriangleStrip, 10, false));
    EXPECT_EQ(12u, BatchIndexCount(kPrimitiveQuads, 8, true));

    KelvoTesting::JournalGfxDevice device;
    TestSharedBuffers buffers(device);
    TestMesh strip10(10, 10, kPrimitiveTriangleStrip), strip11(11, 11, kPrimitiveTriangleStrip);
    RenderNodeQueue queue;
    std::vector<RenderBatchItem> items;
    AddNode(queue, strip10.data, items);
    AddNode(queue, strip11.data, items);
    AddNode(queue, strip10.data, items);
    DrawRenderNodesBatched(queue, items.data(), uint32_t(items.size()), DynamicBatchingSettings(),
        kPosition | kTexCoord0);
    EXPECT_EQ(1, device.Count("DrawBuffers 1 36 31 2"));
    // The second strip starts after degenerate indices 9, 10 and goes on from vertex 10.
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(buffers.IndexBytes().data());
    EXPECT_EQ(9, indices[10]);
    EXPECT_EQ(10, indices[11]);
    EXPECT_EQ(20, indices[22]); // the odd strip's last index, repeated
    EXPECT_EQ(20, indices[23]);
}

TEST(DynamicBatchingTests, AHundredSmallNodesFormOneDrawOfTwoJobs)
{
    KelvoTesting::JournalGfxDevice device;
    TestSharedBuffers buffers(device);
    TestMesh mesh(24, 36, kPrimitiveTriangles);
    RenderNodeQueue queue;
    std::vector<RenderBatchItem> items;
    for (int i = 0; i < 100; ++i)
        AddNode(queue, mesh.data, items);
    g_AloneDraws = 0;
    DrawRenderNodesBatched(queue, items.data(), 100, DynamicBatchingSettings(), kPosition | kTexCoord0);
    EXPECT_EQ(1, device.Count("ScheduleDynamicGeometryJob 2304 1296"));
    EXPECT_EQ(1, device.Count("DrawBuffers 0 3600 2400 2"));
    EXPECT_EQ(0, g_AloneDraws);
    // One reference per mesh change, handed back after the draw.
    EXPECT_EQ(1, device.Count("ReleaseSharedMeshData"));
    EXPECT_EQ(1, mesh.data.refCount.load());
}

TEST(DynamicBatchingTests, NodesThatCannotBatchAreDrawnOneByOne)
{
    struct Case
    {
        const char* what;
        void (*change)(TestMesh& second, RenderNode& secondNode);
    };
    const Case cases[] = {
        {"different colour formats", [](TestMesh& m, RenderNode&) {
             m.data.channels.channels[3] = ChannelInfo{0, 20, 0, 4};
         }},
        {"line strips", [](TestMesh& m, RenderNode&) { m.data.subMeshes[0].topology = kPrimitiveLineStrip; }},
        {"never batch", [](TestMesh&, RenderNode& n) { n.flags = RenderNode::kFlagNeverBatchDynamically; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KelvoTesting::JournalGfxDevice device;
        TestSharedBuffers buffers(device);
        TestMesh first(4, 6, kPrimitiveTriangles), second(4, 6, kPrimitiveTriangles);
        first.data.channels.channels[3] = ChannelInfo{0, 20, 2, 4};
        second.data.channels.channels[3] = ChannelInfo{0, 20, 2, 4};
        RenderNodeQueue queue;
        std::vector<RenderBatchItem> items;
        AddNode(queue, first.data, items);
        AddNode(queue, second.data, items);
        c.change(second, queue.GetNodes()[1]);
        if (second.data.subMeshes[0].topology == kPrimitiveLineStrip)
            first.data.subMeshes[0].topology = kPrimitiveLineStrip;
        g_AloneDraws = 0;
        DrawRenderNodesBatched(queue, items.data(), 2, DynamicBatchingSettings(), kPosition | kColor | kTexCoord0);
        EXPECT_EQ(2, g_AloneDraws);
        EXPECT_TRUE(device.LinesStartingWith("ScheduleDynamicGeometryJob").empty());
    }
}

TEST(DynamicBatchingTests, PointMeshesMayBatch)
{
    KelvoTesting::JournalGfxDevice device;
    TestSharedBuffers buffers(device);
    TestMesh mesh(4, 4, kPrimitivePoints);
    RenderNodeQueue queue;
    std::vector<RenderBatchItem> items;
    AddNode(queue, mesh.data, items);
    AddNode(queue, mesh.data, items);
    DrawRenderNodesBatched(queue, items.data(), 2, DynamicBatchingSettings(), kPosition | kTexCoord0);
    EXPECT_EQ(1, device.Count("DrawBuffers 5 8 8 2"));
}

TEST(DynamicBatchingTests, BatchedVerticesAreTheWorldSpaceTransformOfEachNode)
{
    std::istringstream fixture(
        KelvoTesting::ReadSourceTreeFile("Runtime/GfxDevice/Tests/fixtures/DynamicBatchVertices.txt"));
    std::vector<Matrix4x4f> matrices;
    TestMesh mesh(4, 6, kPrimitiveTriangles);
    std::vector<uint32_t> expected;
    std::string kind;
    int vertex = 0;
    while (fixture >> kind)
    {
        if (kind == "matrix")
        {
            Matrix4x4f m;
            for (int i = 0; i < 16; ++i)
                fixture >> m.GetPtr()[i];
            matrices.push_back(m);
        }
        else if (kind == "vertex")
        {
            for (int i = 0; i < 5; ++i)
                fixture >> mesh.vertices[size_t(vertex) * 5 + size_t(i)];
            ++vertex;
        }
        else
            for (int i = 0; i < 5; ++i)
            {
                std::string hex;
                fixture >> hex;
                expected.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
            }
    }
    ASSERT_EQ(2u, matrices.size());
    ASSERT_EQ(40u, expected.size());

    KelvoTesting::JournalGfxDevice device;
    TestSharedBuffers buffers(device);
    RenderNodeQueue queue;
    std::vector<RenderBatchItem> items;
    AddNode(queue, mesh.data, items);
    AddNode(queue, mesh.data, items);
    queue.GetNodes()[0].worldMatrix = matrices[0];
    queue.GetNodes()[1].worldMatrix = matrices[1];
    DrawRenderNodesBatched(queue, items.data(), 2, DynamicBatchingSettings(), kPosition | kTexCoord0);
    ASSERT_EQ(1u, device.DrawnVertices().size());
    const std::vector<uint8_t>& drawn = device.DrawnVertices()[0];
    ASSERT_GE(drawn.size(), expected.size() * 4);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, drawn.data() + i * 4, 4);
        EXPECT_EQ(expected[i], bits) << "value " << i;
    }
}
