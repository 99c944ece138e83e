#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Scripting/MeshDrawSupport.h"

namespace MeshDrawSupportTestsDetail
{
VertexLayout Layout(std::initializer_list<std::pair<int, VertexChannelLayout>> channels)
{
    VertexLayout layout{};
    for (const auto& [index, channel] : channels)
    {
        layout.channels[index] = channel;
        layout.channelMask |= 1u << index;
    }
    return layout;
}

class RecordingDevice : public MeshDrawDevice
{
public:
    bool nativeQuads = false;
    int setups = 0;
    int draws = 0;
    std::vector<DrawBuffersRange> ranges;
    void SetupMeshBuffers() override { ++setups; }
    bool GetCapability(int query) override { return (query == 4 || query == 5) && nativeQuads; }
    void DrawBuffers(const DrawBuffersRange* r, size_t count) override
    {
        ++draws;
        ranges.assign(r, r + count);
    }
};

SubMeshDrawInfo SubMesh(int32_t topology, uint32_t firstIndex, uint32_t indexCount, uint32_t firstVertex, uint32_t vertexCount, uint32_t baseVertex = 0)
{
    return SubMeshDrawInfo{topology, firstIndex, indexCount, baseVertex, firstVertex, vertexCount, 1000 + firstIndex, indexCount * 3 / 2};
}
}

using namespace MeshDrawSupportTestsDetail;

TEST(VertexLayoutPredicate, Cases)
{
    const VertexChannelLayout position{0, 0, 0, 3}, normal{0, 12, 0, 3}, tangent{0, 24, 0, 4};
    struct Case
    {
        const char* what;
        VertexLayout layout;
        bool supported;
    };
    const Case cases[] = {
        {"position, normal, tangent", Layout({{0, position}, {1, normal}, {2, tangent}}), true},
        {"position at offset 4", Layout({{0, {0, 4, 0, 3}}}), false},
        {"normal without position starts at 0", Layout({{1, {0, 0, 0, 3}}}), true},
        {"normal leaves a gap", Layout({{0, position}, {1, {0, 16, 0, 3}}}), false},
        {"position in stream 1", Layout({{0, {1, 0, 0, 3}}}), false},
        {"half-float position", Layout({{0, {0, 0, 1, 3}}}), false},
        {"position with 4 components", Layout({{0, {0, 0, 0, 4}}}), false},
        {"colour and uv follow each other", Layout({{0, position}, {3, {0, 12, 2, 4}}, {4, {0, 16, 0, 2}}}), true},
        {"uv apart from colour", Layout({{0, position}, {3, {0, 12, 2, 4}}, {4, {0, 20, 0, 2}}}), false},
        {"uv in stream 1", Layout({{0, position}, {4, {1, 0, 0, 2}}}), false},
        {"three bytes of extra data", Layout({{0, position}, {5, {0, 12, 3, 3}}}), false},
        {"two half-float pairs", Layout({{0, position}, {4, {0, 12, 1, 2}}, {5, {0, 16, 1, 2}}}), true},
        {"dimension byte with flags above the count", Layout({{0, {0, 0, 0, 0x13}}}), true},
        {"nothing at all", Layout({}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVertexLayoutSupported(c.layout), c.supported) << c.what;
}

TEST(SubMeshDrawRanges, AdjacentTriangleSubMeshesBecomeOneRange)
{
    RecordingDevice device;
    const SubMeshDrawInfo subMeshes[] = {SubMesh(kMeshTopologyTriangles, 0, 30, 10, 20), SubMesh(kMeshTopologyTriangles, 30, 6, 0, 8)};
    const uint32_t items[] = {0, 1};
    DrawSubMeshes(device, subMeshes, 2, items, 2);
    EXPECT_EQ(device.setups, 1);
    EXPECT_EQ(device.draws, 1);
    ASSERT_EQ(device.ranges.size(), 1u);
    const DrawBuffersRange& range = device.ranges[0];
    EXPECT_EQ(range.topology, kMeshTopologyTriangles);
    EXPECT_EQ(range.firstIndex, 0u);
    EXPECT_EQ(range.indexCount, 36u);
    EXPECT_EQ(range.firstVertex, 0u); // widened to cover both
    EXPECT_EQ(range.vertexCount, 30u);
}

TEST(SubMeshDrawRanges, Cases)
{
    struct Case
    {
        const char* what;
        std::vector<SubMeshDrawInfo> subMeshes;
        std::vector<uint32_t> items;
        bool nativeQuads;
        std::vector<DrawBuffersRange> expected;
    };
    const Case cases[] = {
        {"a gap between the index ranges", {SubMesh(0, 0, 6, 0, 4), SubMesh(0, 9, 6, 4, 4)}, {0, 1}, false,
            {{0, 0, 6, 0, 0, 4}, {0, 9, 6, 0, 4, 4}}},
        {"strips never merge", {SubMesh(1, 0, 4, 0, 4), SubMesh(1, 4, 4, 4, 4)}, {0, 1}, false, {{1, 0, 4, 0, 0, 4}, {1, 4, 4, 0, 4, 4}}},
        {"native quads merge as quads", {SubMesh(2, 0, 8, 0, 8), SubMesh(2, 8, 4, 8, 4)}, {0, 1}, true, {{2, 0, 12, 0, 0, 12}}},
        {"quads without native support draw their triangles", {SubMesh(2, 0, 8, 0, 8)}, {0}, false, {{0, 1000, 12, 0, 0, 8}}},
        {"with native quads, strips draw their triangles", {SubMesh(1, 4, 4, 0, 4)}, {0}, true, {{0, 1004, 6, 0, 0, 4}}},
        {"an index past the end means the last sub-mesh", {SubMesh(0, 0, 3, 0, 3), SubMesh(0, 3, 3, 3, 3)}, {7}, false, {{0, 3, 3, 0, 3, 3}}},
        {"items in their own order", {SubMesh(0, 0, 3, 0, 3), SubMesh(0, 3, 3, 3, 3)}, {1, 0}, false, {{0, 3, 3, 0, 3, 3}, {0, 0, 3, 0, 0, 3}}},
        {"different base vertices stay apart", {SubMesh(0, 0, 3, 0, 3, 0), SubMesh(0, 3, 3, 0, 3, 100)}, {0, 1}, false,
            {{0, 0, 3, 0, 0, 3}, {0, 3, 3, 100, 0, 3}}},
        {"no sub-meshes", {}, {0}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<DrawBuffersRange> ranges(c.items.size());
        size_t count = BuildSubMeshDrawRanges(c.subMeshes.data(), c.subMeshes.size(), c.items.data(), c.items.size(), c.nativeQuads, ranges.data());
        ASSERT_EQ(count, c.expected.size());
        for (size_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(ranges[i].topology, c.expected[i].topology);
            EXPECT_EQ(ranges[i].firstIndex, c.expected[i].firstIndex);
            EXPECT_EQ(ranges[i].indexCount, c.expected[i].indexCount);
            EXPECT_EQ(ranges[i].baseVertex, c.expected[i].baseVertex);
            EXPECT_EQ(ranges[i].firstVertex, c.expected[i].firstVertex);
            EXPECT_EQ(ranges[i].vertexCount, c.expected[i].vertexCount);
        }
    }
}

TEST(SubMeshDrawRanges, ManyItemsUseTheTemporaryAllocator)
{
    RecordingDevice device;
    std::vector<SubMeshDrawInfo> subMeshes;
    std::vector<uint32_t> items;
    for (uint32_t i = 0; i < 100; ++i)
    {
        subMeshes.push_back(SubMesh(kMeshTopologyTriangleStrip, i * 4, 4, i * 4, 4));
        items.push_back(i);
    }
    DrawSubMeshes(device, subMeshes.data(), subMeshes.size(), items.data(), items.size());
    EXPECT_EQ(device.draws, 1);
    EXPECT_EQ(device.ranges.size(), 100u);
}

TEST(TriangulatedIndices, QuadsBecomeTriangles)
{
    const uint16_t indices[] = {9, 9, 0, 1, 2, 3, 4, 5, 6, 7};
    dynamic_array<uint16_t> out;
    SubMeshIndexRange quads{kMeshTopologyQuads, 2, 8, 0};
    EXPECT_EQ(BuildTriangulatedIndices(indices, 10, quads, 0, false, out), 12u);
    std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end()), expected);

    // The vertex offset moves every index; a trailing partial quad draws nothing.
    dynamic_array<uint16_t> moved;
    SubMeshIndexRange partial{kMeshTopologyQuads, 2, 7, 10};
    EXPECT_EQ(BuildTriangulatedIndices(indices, 10, partial, 15, false, moved), 6u);
    expected = {5, 6, 7, 5, 7, 8};
    EXPECT_EQ(std::vector<uint16_t>(moved.begin(), moved.end()), expected);
}

TEST(TriangulatedIndices, StripsJoinWithDegenerateTriangles)
{
    const uint16_t indices[] = {0, 1, 2, 10, 11, 12, 13};
    dynamic_array<uint16_t> out;
    EXPECT_EQ(BuildTriangulatedIndices(indices, 7, SubMeshIndexRange{kMeshTopologyTriangleStrip, 0, 3, 0}, 0, true, out), 4u);
    EXPECT_EQ(BuildTriangulatedIndices(indices, 7, SubMeshIndexRange{kMeshTopologyTriangleStrip, 3, 4, 0}, 0, true, out), 6u);
    // 0 1 2, the odd length repeated (2), then the join (2 10) and the second strip.
    std::vector<uint16_t> expected = {0, 1, 2, 2, 2, 10, 10, 11, 12, 13};
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end()), expected);
}

TEST(TriangulatedIndices, BadRangesAndOffsetsAreRefused)
{
    const uint16_t indices[] = {0, 1, 2, 65535};
    dynamic_array<uint16_t> out;
    EXPECT_EQ(BuildTriangulatedIndices(indices, 4, SubMeshIndexRange{kMeshTopologyTriangles, 2, 3, 0}, 0, false, out), 0u);
    EXPECT_EQ(BuildTriangulatedIndices(indices, 4, SubMeshIndexRange{kMeshTopologyTriangles, 5, 0, 0}, 0, false, out), 0u);
    EXPECT_EQ(BuildTriangulatedIndices(indices, 4, SubMeshIndexRange{kMeshTopologyTriangles, 1, 3, 0}, 1, false, out), 0u); // 65535 + 1
    EXPECT_EQ(BuildTriangulatedIndices(indices, 4, SubMeshIndexRange{kMeshTopologyTriangles, 0, 3, 5}, 0, false, out), 0u); // 0 - 5
    EXPECT_TRUE(out.empty());
}
