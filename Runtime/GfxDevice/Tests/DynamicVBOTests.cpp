// The device's dynamic vertex buffer on the journal device: chunks, clamped releases and the
// emulation of quads on a device that cannot draw them.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace DynamicVBOTestsDetail
{
// Sets whether the device draws quads itself and puts the old answer back.
class ScopedChunkNativeQuads
{
public:
    explicit ScopedChunkNativeQuads(bool native) : m_Saved(GetGraphicsCaps()->hasNativeQuads)
    {
        GetGraphicsCaps()->hasNativeQuads = native;
    }
    ~ScopedChunkNativeQuads() { GetGraphicsCaps()->hasNativeQuads = m_Saved; }

private:
    bool m_Saved;
};

std::vector<uint16_t> ChunkIndices(const std::vector<uint8_t>& bytes, size_t count)
{
    std::vector<uint16_t> out(count);
    if (bytes.size() >= count * sizeof(uint16_t))
        std::memcpy(out.data(), bytes.data(), count * sizeof(uint16_t));
    return out;
}

struct ExpectedDraw
{
    uint32_t vertexCount, indexCount, baseVertex;
};

// Takes a 12-byte-vertex chunk, writes vertex i as (i, 0, 0) and the given indices, releases
// and draws it.
void DrawTestChunk(DynamicVBO& vbo, int32_t topology, uint32_t vertices, const std::vector<uint16_t>& indices)
{
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk16(12, vertices, indices.size(), topology, chunk));
    for (uint32_t v = 0; v < vertices; ++v)
    {
        const float position[3] = {float(v), 0.0f, 0.0f};
        std::memcpy(chunk.vertices + v * 12, position, sizeof(position));
    }
    if (!indices.empty())
        std::memcpy(chunk.indices, indices.data(), indices.size() * sizeof(uint16_t));
    vbo.ReleaseChunk(vertices, indices.size());
    vbo.DrawChunk(nullptr);
}
}

using namespace DynamicVBOTestsDetail;
using KelvoTesting::JournalGfxDevice;

TEST(DynamicVBOTests, QuadsBecomeTriangleListsInBatchesOnADeviceWithoutQuads)
{
    std::vector<uint16_t> quadIndices(20000);
    for (size_t i = 0; i < quadIndices.size(); ++i)
        quadIndices[i] = uint16_t(i % 40000);
    struct Case
    {
        const char* name;
        uint32_t vertices;
        std::vector<uint16_t> indices;
        std::vector<ExpectedDraw> draws;
    };
    const Case cases[] = {
        {"10 vertices: two quads, the last 2 vertices dropped", 10, {}, {{10, 12, 0}}},
        {"40,000 vertices: batches of 16384 reuse the indices", 40000, {},
            {{16384, 24576, 0}, {16384, 24576, 16384}, {7232, 10848, 32768}}},
        {"20,000 indices: only the first 16384 are converted", 20000, quadIndices, {{20000, 24576, 0}}},
        {"3 vertices: no whole quad, nothing drawn", 3, {}, {}},
    };
    ScopedChunkNativeQuads quads(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        JournalGfxDevice device;
        DrawTestChunk(device.GetDynamicVBO(), kPrimitiveQuads, c.vertices, c.indices);
        ASSERT_EQ(c.draws.size(), device.DrawnRanges().size());
        for (size_t i = 0; i < c.draws.size(); ++i)
        {
            const DrawBuffersRange& range = device.DrawnRanges()[i];
            EXPECT_EQ(kPrimitiveTriangles, range.topology);
            EXPECT_EQ(c.draws[i].vertexCount, range.vertexCount);
            EXPECT_EQ(c.draws[i].indexCount, range.indexCount);
            EXPECT_EQ(c.draws[i].baseVertex, range.baseVertex);
            EXPECT_EQ(0u, range.firstVertex);
        }
    }
}

TEST(DynamicVBOTests, GeneratedQuadIndicesNameTwoTrianglesPerQuad)
{
    ScopedChunkNativeQuads quads(false);
    {
        SCOPED_TRACE("non-indexed");
        JournalGfxDevice device;
        DrawTestChunk(device.GetDynamicVBO(), kPrimitiveQuads, 10, {});
        ASSERT_EQ(1u, device.DrawnIndices().size());
        EXPECT_EQ(
            (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), ChunkIndices(device.DrawnIndices()[0], 12));
    }
    {
        SCOPED_TRACE("indexed");
        JournalGfxDevice device;
        DrawTestChunk(device.GetDynamicVBO(), kPrimitiveQuads, 8, {7, 6, 5, 4, 0, 1, 2, 3, 1});
        ASSERT_EQ(1u, device.DrawnRanges().size());
        EXPECT_EQ(12u, device.DrawnRanges()[0].indexCount);
        EXPECT_EQ(
            (std::vector<uint16_t>{7, 6, 5, 7, 5, 4, 0, 1, 2, 0, 2, 3}), ChunkIndices(device.DrawnIndices()[0], 12));
    }
}

TEST(DynamicVBOTests, ADeviceWithQuadsGetsThemUnchanged)
{
    ScopedChunkNativeQuads quads(true);
    JournalGfxDevice device;
    DrawTestChunk(device.GetDynamicVBO(), kPrimitiveQuads, 8, {});
    ASSERT_EQ(1u, device.DrawnRanges().size());
    EXPECT_EQ(kPrimitiveQuads, device.DrawnRanges()[0].topology);
    EXPECT_EQ(8u, device.DrawnRanges()[0].vertexCount);
    EXPECT_EQ(0u, device.DrawnRanges()[0].indexCount);
    EXPECT_TRUE(device.DrawnIndices()[0].empty());
}

TEST(DynamicVBOTests, QuadsWithFourByteIndicesAreRefusedWithNullPointers)
{
    ScopedChunkNativeQuads quads(false);
    JournalGfxDevice device;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    EXPECT_FALSE(vbo.GetChunk(12, 8, 4, 12, kPrimitiveQuads, chunk));
    EXPECT_EQ(nullptr, chunk.vertices);
    EXPECT_EQ(nullptr, chunk.indices);
    EXPECT_EQ(-1, vbo.GetTopology());
    vbo.ReleaseChunk(8, 12);
    vbo.DrawChunk(nullptr);
    EXPECT_TRUE(device.DrawnRanges().empty());
    // Triangles may have 4-byte indices.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 4, 3, kPrimitiveTriangles, chunk));
    const uint32_t indices[3] = {2, 1, 0};
    std::memcpy(chunk.indices, indices, sizeof(indices));
    vbo.ReleaseChunk(3, 3);
    vbo.DrawChunk(nullptr);
    EXPECT_EQ((std::vector<std::string>{"DrawBuffers 0 3 3 4"}), device.LinesStartingWith("DrawBuffers"));
}

TEST(DynamicVBOTests, EmptyChunksAndEmptyReleasesDrawNothing)
{
    JournalGfxDevice device;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk16(12, 0, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(nullptr, chunk.vertices);
    EXPECT_EQ(nullptr, chunk.indices);
    vbo.ReleaseChunk(0, 0);
    vbo.DrawChunk(nullptr);
    ASSERT_TRUE(vbo.GetChunk16(12, 6, 6, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(0, 0);
    vbo.DrawChunk(nullptr);
    ASSERT_TRUE(vbo.GetChunk16(12, 6, 6, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(6, 0);
    vbo.DrawChunk(nullptr);
    EXPECT_TRUE(device.DrawnRanges().empty()) << "an index chunk without indices draws nothing";
}

// Releasing more than GetChunk gave used to end the writes past the reservation.
TEST(DynamicVBOTests, ReleaseCountsAboveTheChunkAreClamped)
{
    JournalGfxDevice device;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk16(12, 4, 6, kPrimitiveTriangles, chunk));
    std::memset(chunk.vertices, 0, 4 * 12);
    std::memset(chunk.indices, 0, 6 * sizeof(uint16_t));
    vbo.ReleaseChunk(1000, 1000);
    EXPECT_EQ(4u, vbo.GetVertexCount());
    EXPECT_EQ(6u, vbo.GetIndexCount());
    vbo.DrawChunk(nullptr);
    EXPECT_EQ((std::vector<std::string>{"DrawBuffers 0 6 4 2"}), device.LinesStartingWith("DrawBuffers"));
    ASSERT_EQ(1u, device.DrawnVertices().size());
    EXPECT_EQ(48u, device.DrawnVertices()[0].size());
}

TEST(DynamicVBOTests, ADeclarationReadingDefaultValuesGetsASecondStream)
{
    JournalGfxDevice device;
    VertexChannelsInfo layout;
    layout.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, 0, 3};
    VertexDeclaration plain(layout);
    layout.channels[VertexChannelsInfo::kChannelColor] = ChannelInfo{1, 0, 0, 4};
    VertexDeclaration withDefaults(layout);
    for (VertexDeclaration* declaration : {&plain, &withDefaults})
    {
        DynamicVBOChunk chunk;
        ASSERT_TRUE(device.GetDynamicVBO().GetChunk16(12, 3, 0, kPrimitiveTriangles, chunk));
        std::memset(chunk.vertices, 0, 36);
        device.GetDynamicVBO().ReleaseChunk(3, 0);
        device.GetDynamicVBO().DrawChunk(declaration);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2}), device.DrawnStreamCounts());
}
