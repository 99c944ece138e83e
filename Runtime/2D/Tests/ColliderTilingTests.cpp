#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Runtime/2D/ColliderTiling.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/JobSystem.h"

namespace ColliderTilingTestsDetail
{
// A 3 x 3 sprite with borders of 1, pivot in the centre (grid lines at -0.5 and 0.5),
// drawn tiled at 5.5 x 4.25: the centre part covers 3.5 x 2.25 with partial tiles.
SpriteTilingProperty Property()
{
    SpriteTilingProperty p;
    p.border = Vector4f(1, 1, 1, 1);
    p.pivot = Vector2f(0.5f, 0.5f);
    p.oldSize = Vector2f(3, 3);
    p.newSize = Vector2f(5.5f, 4.25f);
    p.drawMode = 2;
    return p;
}

// The nine parts as the sprite mesh code lists them for Property().
std::vector<SpriteNineSlicePart> Parts(const SpriteTilingProperty& p)
{
    const float left = -p.pivot.x * p.newSize.x, bottom = -p.pivot.y * p.newSize.y;
    const float xs[4] = {left, left + p.border.x, left + p.newSize.x - p.border.z, left + p.newSize.x};
    const float ys[4] = {bottom, bottom + p.border.y, bottom + p.newSize.y - p.border.w, bottom + p.newSize.y};
    std::vector<SpriteNineSlicePart> parts;
    for (int region = 0; region < 9; ++region)
    {
        const int c = region % 3, r = region / 3;
        SpriteNineSlicePart part;
        part.region = region;
        part.areaOrigin = Vector2f(xs[c], ys[r]);
        part.areaSize = Vector2f(xs[c + 1] - xs[c], ys[r + 1] - ys[r]);
        part.tileSize = Vector2f(1, 1);
        parts.push_back(part);
    }
    return parts;
}

double Area(const Polygon2DPath& path)
{
    double twice = 0;
    for (size_t i = 0; i < path.size(); ++i)
    {
        const Vector2f& a = path[i];
        const Vector2f& b = path[(i + 1) % path.size()];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::fabs(twice) / 2;
}

Polygon2DPaths Diamond()
{
    Polygon2DPaths outline;
    outline.push_back(Polygon2DPath{Vector2f(-1.4f, 0), Vector2f(0, -1.4f), Vector2f(1.4f, 0), Vector2f(0, 1.4f)});
    return outline;
}

TEST(ColliderTilingTests, RegionsFollowTheBorderLines)
{
    const SpriteTilingProperty p = Property();
    const struct
    {
        Vector2f point;
        int region;
    } cases[] = {{{-1, -1}, 0}, {{0, -1}, 1}, {{1, -1}, 2}, {{-1, 0}, 3}, {{0, 0}, 4}, {{0.5f, 0.5f}, 8},
        {{0.4999995f, -0.5f}, 5}, {{-0.6f, 0.7f}, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.region);
        EXPECT_EQ(c.region, GetSpriteGridRegion(p, c.point));
    }
}

TEST(ColliderTilingTests, AnOutlineCrossingTheBorderLinesIsSplitIntoItsRegions)
{
    Polygon2DPaths regions[9];
    SplitSpriteOutlineIntoRegions(Property(), Diamond(), regions);
    const float lines[4] = {-INFINITY, -0.5f, 0.5f, INFINITY};
    double total = 0;
    for (int region = 0; region < 9; ++region)
    {
        SCOPED_TRACE(region);
        ASSERT_EQ(1u, regions[region].size()); // the diamond reaches every region
        const int c = region % 3, r = region / 3;
        for (const Vector2f& q : regions[region][0])
        {
            EXPECT_GE(q.x, lines[c] - 1e-5f);
            EXPECT_LE(q.x, lines[c + 1] + 1e-5f);
            EXPECT_GE(q.y, lines[r] - 1e-5f);
            EXPECT_LE(q.y, lines[r + 1] + 1e-5f);
        }
        total += Area(regions[region][0]);
    }
    EXPECT_NEAR(2 * 1.4 * 1.4, total, 1e-5);

    // An outline inside one region stays whole there.
    Polygon2DPaths small;
    small.push_back(Polygon2DPath{Vector2f(-0.2f, -0.2f), Vector2f(0.2f, -0.2f), Vector2f(0.2f, 0.2f)});
    Polygon2DPaths only[9];
    SplitSpriteOutlineIntoRegions(Property(), small, only);
    for (int region = 0; region < 9; ++region)
        EXPECT_EQ(region == 4 ? 1u : 0u, only[region].size()) << region;
}

Polygon2DPaths Tile(const SpriteTilingProperty& p, const Polygon2DPaths& outline, bool box)
{
    const std::vector<SpriteNineSlicePart> parts = Parts(p);
    Polygon2DPaths out;
    JobFence fence;
    if (box)
        ScheduleBoxColliderTiling(fence, p, Vector2f(-1.5f, -1.5f), Vector2f(1.5f, 1.5f), parts.data(), parts.size(), out);
    else
        ScheduleColliderTiling(fence, p, outline, parts.data(), parts.size(), out);
    SyncFence(fence);
    return out;
}

// The tile whose used area holds the point: for checking that copies stay inside tiles.
bool InsideSomeTile(const SpriteTilingProperty& p, const Polygon2DPath& path)
{
    for (const SpriteNineSlicePart& part : Parts(p))
    {
        const SpriteTilingAxis x = ComputeSpriteTilingAxis(part.areaSize.x, part.tileSize.x, p);
        const SpriteTilingAxis y = ComputeSpriteTilingAxis(part.areaSize.y, part.tileSize.y, p);
        for (uint32_t r = 0; r < y.tiles; ++r)
            for (uint32_t c = 0; c < x.tiles; ++c)
            {
                const float x0 = part.areaOrigin.x + c * x.tileSize, y0 = part.areaOrigin.y + r * y.tileSize;
                const float x1 = x0 + x.tileSize * x.Fraction(c), y1 = y0 + y.tileSize * y.Fraction(r);
                bool all = true;
                for (const Vector2f& q : path)
                    all = all && q.x >= x0 - 1e-4f && q.x <= x1 + 1e-4f && q.y >= y0 - 1e-4f && q.y <= y1 + 1e-4f;
                if (all)
                    return true;
            }
    }
    return false;
}

TEST(ColliderTilingTests, EveryTileCopyStaysInItsTileWithDistinctPoints)
{
    const SpriteTilingProperty p = Property();
    const Polygon2DPaths tiled = Tile(p, Diamond(), false);
    ASSERT_FALSE(tiled.empty());
    for (size_t i = 0; i < tiled.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Polygon2DPath& path = tiled[i];
        ASSERT_GE(path.size(), 3u);
        EXPECT_TRUE(InsideSomeTile(p, path));
        for (size_t j = 0; j < path.size(); ++j)
        {
            const Vector2f& a = path[j];
            const Vector2f& b = path[(j + 1) % path.size()];
            EXPECT_GT(std::hypot(a.x - b.x, a.y - b.y), kColliderTilingPointTolerance);
        }
    }

    // A square over the whole sprite fills every tile's used area: the copies cover the
    // drawn size exactly.
    Polygon2DPaths square;
    square.push_back(Polygon2DPath{Vector2f(-1.5f, -1.5f), Vector2f(1.5f, -1.5f), Vector2f(1.5f, 1.5f), Vector2f(-1.5f, 1.5f)});
    double total = 0;
    for (const Polygon2DPath& path : Tile(p, square, false))
        total += Area(path);
    EXPECT_NEAR(5.5 * 4.25, total, 1e-4);
}

TEST(ColliderTilingTests, TheBoxVariantMakesOneQuadPerTile)
{
    const SpriteTilingProperty p = Property();
    const Polygon2DPaths quads = Tile(p, Polygon2DPaths(), true);
    size_t tiles = 0;
    for (const SpriteNineSlicePart& part : Parts(p))
        tiles += ComputeSpriteTilingAxis(part.areaSize.x, 1, p).tiles * ComputeSpriteTilingAxis(part.areaSize.y, 1, p).tiles;
    ASSERT_EQ(tiles, quads.size());
    double total = 0;
    for (const Polygon2DPath& quad : quads)
    {
        ASSERT_EQ(4u, quad.size());
        EXPECT_EQ(quad[0].y, quad[1].y);
        EXPECT_EQ(quad[1].x, quad[2].x);
        EXPECT_EQ(quad[2].y, quad[3].y);
        EXPECT_EQ(quad[3].x, quad[0].x);
        EXPECT_TRUE(InsideSomeTile(p, quad));
        total += Area(quad);
    }
    EXPECT_NEAR(5.5 * 4.25, total, 1e-4);
}

TEST(ColliderTilingTests, OutlineOutsideTheSpriteKeepsItsLengthOutsideTheTile)
{
    // A sliver reaching 0.25 past the sprite's left edge: each left-column copy reaches
    // 0.25 past its tile's left edge.
    SpriteTilingProperty p = Property();
    Polygon2DPaths outline;
    outline.push_back(Polygon2DPath{Vector2f(-1.75f, -0.25f), Vector2f(-1.0f, -0.25f), Vector2f(-1.0f, 0.25f), Vector2f(-1.75f, 0.25f)});
    const Polygon2DPaths tiled = Tile(p, outline, false);
    ASSERT_FALSE(tiled.empty());
    const float left = -p.pivot.x * p.newSize.x;
    for (const Polygon2DPath& path : tiled)
    {
        float minX = INFINITY;
        for (const Vector2f& q : path)
            minX = std::min(minX, q.x);
        EXPECT_NEAR(left - 0.25f, minX, 1e-5f);
    }
}

TEST(ColliderTilingTests, ResultsWithAndWithoutWorkersAreIdentical)
{
    const SpriteTilingProperty p = Property();
    const int previous = SetJobQueueWorkerCount(0);
    const Polygon2DPaths inline0 = Tile(p, Diamond(), false);
    const Polygon2DPaths boxes0 = Tile(p, Polygon2DPaths(), true);
    SetJobQueueWorkerCount(4);
    const Polygon2DPaths workers4 = Tile(p, Diamond(), false);
    const Polygon2DPaths boxes4 = Tile(p, Polygon2DPaths(), true);
    SetJobQueueWorkerCount(previous);
    ASSERT_EQ(inline0.size(), workers4.size());
    for (size_t i = 0; i < inline0.size(); ++i)
    {
        ASSERT_EQ(inline0[i].size(), workers4[i].size()) << i;
        for (size_t j = 0; j < inline0[i].size(); ++j)
            EXPECT_EQ(inline0[i][j], workers4[i][j]);
    }
    ASSERT_EQ(boxes0.size(), boxes4.size());
}
}
