#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>
#include "Runtime/2D/SpriteTiling.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/JobQueue.h"

namespace SpriteTilingTestsDetail
{
SpriteTilingProperty Tiled(bool adaptive = false, float threshold = 0.0f, int32_t drawMode = 2)
{
    SpriteTilingProperty p;
    p.adaptiveTiling = adaptive;
    p.adaptiveTilingThreshold = threshold;
    p.drawMode = drawMode;
    return p;
}

TEST(SpriteTilingTests, TheTilingRuleCountsAndSizesTiles)
{
    const struct
    {
        const char* name;
        float area, tile;
        SpriteTilingProperty property;
        uint32_t tiles;
        float tileSize, lastFraction;
    } cases[] = {
        {"partial last tile", 2.5f, 1.0f, Tiled(), 3, 1.0f, 0.5f},
        {"adaptive, rest not above the threshold", 2.5f, 1.0f, Tiled(true, 0.5f), 2, 1.25f, 1.0f},
        {"adaptive, rest above the threshold", 2.5f, 1.0f, Tiled(true, 0.4f), 3, 2.5f / 3.0f, 1.0f},
        {"adaptive, at least one tile", 0.2f, 1.0f, Tiled(true, 0.5f), 1, 0.2f, 1.0f},
        {"sliced stretches one tile", 2.5f, 1.0f, Tiled(false, 0.0f, kSpriteDrawModeSliced), 1, 2.5f, 1.0f},
        {"sliced ignores adaptive", 7.0f, 0.5f, Tiled(true, 0.5f, kSpriteDrawModeSliced), 1, 7.0f, 1.0f},
        // A tile size of 0 used to make the count infinite.
        {"zero tile", 2.5f, 0.0f, Tiled(), 1, 2.5f, 1.0f},
        {"negative tile", 2.5f, -1.0f, Tiled(true, 0.5f), 1, 2.5f, 1.0f},
        {"infinite tile", 2.5f, INFINITY, Tiled(), 1, 2.5f, 1.0f},
        {"NaN tile", 2.5f, NAN, Tiled(), 1, 2.5f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SpriteTilingAxis axis = ComputeSpriteTilingAxis(c.area, c.tile, c.property);
        EXPECT_EQ(c.tiles, axis.tiles);
        EXPECT_FLOAT_EQ(c.tileSize, axis.tileSize);
        EXPECT_FLOAT_EQ(c.lastFraction, axis.Fraction(axis.tiles - 1));
        for (uint32_t i = 0; i + 1 < axis.tiles; ++i)
            EXPECT_EQ(1.0f, axis.Fraction(i));
    }
}

TEST(SpriteTilingTests, PropertiesDifferingOnlyByATinyThresholdAreEqual)
{
    SpriteTilingProperty a = Tiled(true, 0.5f);
    SpriteTilingProperty b = a;
    b.adaptiveTilingThreshold = 0.5f + 5e-7f;
    EXPECT_TRUE(a == b);
    b.adaptiveTilingThreshold = 0.5f + 3e-6f;
    EXPECT_FALSE(a == b);
    b = a;
    b.border.w = 0.25f;
    EXPECT_FALSE(a == b);
    b = a;
    b.drawMode = 1;
    EXPECT_NE(a, b);
}

struct Mesh
{
    explicit Mesh(int32_t vertexCapacity, int32_t indexCapacity)
        : positions(size_t(vertexCapacity), Vector3f(-9, -9, -9)), uvs(size_t(vertexCapacity), Vector2f(-9, -9)),
          indices(size_t(indexCapacity), 0xEEEE)
    {
        buffers = {positions.data(), uvs.data(), indices.data(), vertexCapacity, indexCapacity, 0, 0};
    }
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;
    SpriteTilingMeshBuffers buffers;
};

SpriteNineSlicePart RowPart()
{
    SpriteNineSlicePart part;
    part.tileSize = Vector2f(1, 1);
    part.areaOrigin = Vector2f(0, 0);
    part.areaSize = Vector2f(2.5f, 1);
    part.texelOffset = Vector2f(10, 20);
    part.texelSize = Vector2f(10, 10);
    return part;
}

const SpriteTextureMapping kMapping = {Vector2f(100, 100), Vector2f(0, 0), Vector2f(1, 1)};

TEST(SpriteTilingTests, TilesBecomeQuadsAndAPartialTileShowsPartOfItsTexture)
{
    const SpriteNineSlicePart part = RowPart();
    Mesh mesh(12, 18);
    ASSERT_TRUE(GenerateTiledSpriteMesh(&part, 1, Tiled(), kMapping, mesh.buffers));
    EXPECT_EQ(12, mesh.buffers.vertexCount);
    EXPECT_EQ(18, mesh.buffers.indexCount);
    // The last tile: from x 2 to 2.5, u from 0.1 to 0.15 (half of its texture).
    const Vector3f p[4] = {mesh.positions[8], mesh.positions[9], mesh.positions[10], mesh.positions[11]};
    EXPECT_EQ(Vector3f(2, 0, 0), p[0]);
    EXPECT_EQ(Vector3f(2.5f, 0, 0), p[1]);
    EXPECT_EQ(Vector3f(2.5f, 1, 0), p[2]);
    EXPECT_EQ(Vector3f(2, 1, 0), p[3]);
    EXPECT_FLOAT_EQ(0.1f, mesh.uvs[8].x);
    EXPECT_FLOAT_EQ(0.2f, mesh.uvs[8].y);
    EXPECT_FLOAT_EQ(0.15f, mesh.uvs[9].x);
    EXPECT_FLOAT_EQ(0.3f, mesh.uvs[10].y);
    EXPECT_FLOAT_EQ(0.2f, mesh.uvs[1].x); // a whole tile shows its whole texture
    const std::vector<uint16_t> lastTile(mesh.indices.begin() + 12, mesh.indices.end());
    EXPECT_EQ((std::vector<uint16_t>{8, 10, 9, 8, 11, 10}), lastTile);
}

TEST(SpriteTilingTests, BuffersTooSmallLogAndReceiveNoTile)
{
    const SpriteNineSlicePart row = RowPart();
    SpriteNineSlicePart huge = RowPart();
    huge.areaSize = Vector2f(200, 200); // 40000 tiles: vertex numbers past 16 bits
    SpriteNineSlicePart endless = RowPart();
    endless.areaSize = Vector2f(1e30f, 1e30f);
    endless.tileSize = Vector2f(1e-30f, 1e-30f);
    const struct
    {
        const SpriteNineSlicePart* part;
        int32_t vertexCapacity, indexCapacity;
        const char* message;
    } cases[] = {
        {&row, 8, 18, "Only allocated 8,18 but needs 12, 18 for Sprite tiling generation"},
        {&row, 12, 17, "Only allocated 12,17 but needs 12, 18 for Sprite tiling generation"},
        {&huge, INT_MAX, INT_MAX, "Only allocated 2147483647,2147483647 but needs 160000, 240000 for Sprite tiling generation"},
        {&endless, INT_MAX, INT_MAX, "Only allocated 2147483647,2147483647 but needs 2147483647, 2147483647 for Sprite tiling generation"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Nothing is written, so the large capacities need no storage.
        const bool small = c.vertexCapacity < 100;
        Mesh mesh(small ? c.vertexCapacity : 0, small ? c.indexCapacity : 0);
        mesh.buffers.vertexCapacity = c.vertexCapacity;
        mesh.buffers.indexCapacity = c.indexCapacity;
        LogCapture log;
        EXPECT_FALSE(GenerateTiledSpriteMesh(c.part, 1, Tiled(), kMapping, mesh.buffers));
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ(c.message, log.Messages()[0]);
        EXPECT_EQ(0, mesh.buffers.vertexCount);
        for (const Vector3f& p : mesh.positions)
            EXPECT_EQ(Vector3f(-9, -9, -9), p);
        for (uint16_t i : mesh.indices)
            EXPECT_EQ(0xEEEE, i);
    }
}

TEST(SpriteTilingTests, TheMeshJobWritesWhatTheDirectCallWrites)
{
    const SpriteNineSlicePart parts[2] = {RowPart(), RowPart()};
    Mesh direct(24, 36), viaJob(24, 36);
    ASSERT_TRUE(GenerateTiledSpriteMesh(parts, 2, Tiled(), kMapping, direct.buffers));
    TiledSpriteMeshJob job = {parts, 2, Tiled(), kMapping, viaJob.buffers, false};
    JobFence fence;
    ScheduleTiledSpriteMesh(fence, job);
    SyncFence(fence);
    EXPECT_TRUE(job.succeeded);
    EXPECT_EQ(24, job.buffers.vertexCount);
    EXPECT_EQ(direct.positions, viaJob.positions);
    EXPECT_EQ(direct.indices, viaJob.indices);
    // The second part's indices start at its own first vertex.
    EXPECT_EQ(12, direct.indices[18]);
}
}
