#include "Runtime/2D/ColliderTiling.h"

#include <math.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/JobQueue.h"

namespace ColliderTilingDetail
{
constexpr float kLineTolerance = 1e-6f;
// A crossing is kept a little beyond the segment's ends: the ends themselves may sit on a line.
constexpr float kCrossingLow = -0.00001f;
constexpr float kCrossingHigh = 1.00001f;
constexpr float kSplitPointTolerance = 1e-5f;
constexpr float kMinimumArea = 1e-10f;

// The outline's grid: left (bottom) edge, the two border lines, right (top) edge.
struct Grid
{
    float x[4];
    float y[4];
};

Grid MakeGrid(const SpriteTilingProperty& p)
{
    const float left = -p.pivot.x * p.oldSize.x, bottom = -p.pivot.y * p.oldSize.y;
    return {{left, p.border.x + left, p.oldSize.x - p.border.z + left, p.oldSize.x + left},
        {bottom, p.border.y + bottom, p.oldSize.y - p.border.w + bottom, p.oldSize.y + bottom}};
}

struct Box
{
    Vector2f min;
    Vector2f max;
};

// A region's box; the grid's outer sides are open outwards, so outline sticking out of
// the sprite stays with its region.
Box RegionBox(const Grid& grid, int region)
{
    const int column = region % 3, row = region / 3;
    return {Vector2f(column == 0 ? -INFINITY : grid.x[column], row == 0 ? -INFINITY : grid.y[row]),
        Vector2f(column == 2 ? INFINITY : grid.x[column + 1], row == 2 ? INFINITY : grid.y[row + 1])};
}

Vector2f Clamp(const Vector2f& p, const Box& box)
{
    return Vector2f(fminf(fmaxf(p.x, box.min.x), box.max.x), fminf(fmaxf(p.y, box.min.y), box.max.y));
}

struct Crossing
{
    float t;
    Vector2f point;
};

// The closed path's points with every crossing of each segment (the closing one too) with
// the vertical lines xs and the horizontal lines ys inserted after its start, nearest first.
void InsertCrossings(const Vector2f* points, size_t count, const float* xs, int xCount, const float* ys, int yCount,
    dynamic_array<Vector2f>& out)
{
    out.clear();
    for (size_t i = 0; i < count; ++i)
    {
        const Vector2f a = points[i], b = points[(i + 1) % count];
        const Vector2f d(b.x - a.x, b.y - a.y);
        Crossing crossings[8];
        int found = 0;
        for (int axis = 0; axis < 2; ++axis)
        {
            const float* lines = axis == 0 ? xs : ys;
            const float span = axis == 0 ? d.x : d.y;
            if (fabsf(span) <= kLineTolerance)
                continue;
            for (int l = 0; l < (axis == 0 ? xCount : yCount) && found < 8; ++l)
            {
                const float t = (lines[l] - a[axis]) / span;
                if (!(t >= kCrossingLow && t <= kCrossingHigh))
                    continue;
                Crossing c = {t, Vector2f(a.x + d.x * t, a.y + d.y * t)};
                c.point[axis] = lines[l];
                int j = found++;
                for (; j > 0 && crossings[j - 1].t > t; --j)
                    crossings[j] = crossings[j - 1];
                crossings[j] = c;
            }
        }
        out.push_back(a);
        for (int c = 0; c < found; ++c)
            out.push_back(crossings[c].point);
    }
}

bool Near(const Vector2f& a, const Vector2f& b, float tolerance)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= tolerance * tolerance;
}

bool HasArea(const Polygon2DPath& path)
{
    if (path.size() < 3)
        return false;
    double twiceArea = 0.0;
    for (size_t i = 0; i < path.size(); ++i)
    {
        const Vector2f& a = path[i];
        const Vector2f& b = path[(i + 1) % path.size()];
        twiceArea += double(a.x) * b.y - double(b.x) * a.y;
    }
    return fabs(twiceArea) > 2.0 * kMinimumArea;
}

// One axis of a tile: where a coordinate relative to the region's lower-left corner lands
// relative to the tile's lower-left corner.
struct AxisMap
{
    float s;     // the region's size in the sprite
    float t;     // the tile size after the tiling rule
    float e;     // the tile's used extent
    bool whole;  // the whole tile (both axes) is used: scale instead of cutting
    bool outerLow, outerHigh;

    float Map(float p) const
    {
        if (whole)
        {
            // Scaled about the region's centre; the overhang keeps its length outside.
            const float inside = fminf(fmaxf(p, 0.0f), s);
            return (t / s) * inside + (p > s ? p - s : 0.0f) + (outerLow && p < 0.0f ? p : 0.0f);
        }
        if (p < 0.0f)
            return outerLow ? p : 0.0f;
        if (p <= e)
            return p;
        return outerHigh && p > s ? e + (p - s) : e;
    }

    // Where Map bends: crossings there keep the mapped outline exact.
    int Breaks(float out[3]) const
    {
        int n = 0;
        out[n++] = 0.0f;
        if (!whole && e < s)
            out[n++] = e;
        out[n++] = s;
        return n;
    }
};

struct PartTiling
{
    SpriteTilingAxis x, y;
    Vector2f regionOrigin; // lower-left corner of the region in the outline
    Vector2f regionSize;
    int column, row;
    bool valid;
};

PartTiling PlanPart(const Grid& grid, const SpriteTilingProperty& property, const SpriteNineSlicePart& part)
{
    PartTiling plan = {};
    if (part.region < 0 || part.region > 8)
        return plan;
    plan.column = part.region % 3;
    plan.row = part.region / 3;
    plan.regionOrigin = Vector2f(grid.x[plan.column], grid.y[plan.row]);
    plan.regionSize = Vector2f(grid.x[plan.column + 1] - plan.regionOrigin.x, grid.y[plan.row + 1] - plan.regionOrigin.y);
    plan.x = ComputeSpriteTilingAxis(part.areaSize.x, part.tileSize.x, property);
    plan.y = ComputeSpriteTilingAxis(part.areaSize.y, part.tileSize.y, property);
    if (!(plan.regionSize.x > kLineTolerance) || !(plan.regionSize.y > kLineTolerance))
        return plan;
    const uint64_t tiles = uint64_t(plan.x.tiles) * plan.y.tiles;
    if (tiles > kColliderTilingMaxTilesPerPart)
    {
        ErrorStringMsg("Sprite tiling of a collider needs %llu tiles in one part; at most %llu are made",
            (unsigned long long)tiles, (unsigned long long)kColliderTilingMaxTilesPerPart);
        return plan;
    }
    plan.valid = true;
    return plan;
}

void MakeAxisMaps(const PartTiling& plan, uint32_t column, uint32_t row, AxisMap& mx, AxisMap& my)
{
    const float fx = plan.x.Fraction(column), fy = plan.y.Fraction(row);
    const bool whole = fx >= 1.0f && fy >= 1.0f;
    mx = {plan.regionSize.x, plan.x.tileSize, plan.x.tileSize * fx, whole, plan.column == 0, plan.column == 2};
    my = {plan.regionSize.y, plan.y.tileSize, plan.y.tileSize * fy, whole, plan.row == 0, plan.row == 2};
}

Vector2f TileOrigin(const SpriteNineSlicePart& part, const PartTiling& plan, uint32_t column, uint32_t row)
{
    return Vector2f(part.areaOrigin.x + float(column) * plan.x.tileSize, part.areaOrigin.y + float(row) * plan.y.tileSize);
}

// Every tile's copy of the region's paths.
void TilePolygonPart(const Grid& grid, const SpriteTilingProperty& property, const SpriteNineSlicePart& part,
    const Polygon2DPaths& regionPaths, float tolerance, Polygon2DPaths& out)
{
    const PartTiling plan = PlanPart(grid, property, part);
    if (!plan.valid)
        return;
    dynamic_array<Vector2f> local(kMemDynamicArray), crossed(kMemDynamicArray);
    for (const Polygon2DPath& path : regionPaths)
    {
        local.clear();
        for (const Vector2f& p : path)
            local.push_back(Vector2f(p.x - plan.regionOrigin.x, p.y - plan.regionOrigin.y));
        for (uint32_t row = 0; row < plan.y.tiles; ++row)
        {
            for (uint32_t column = 0; column < plan.x.tiles; ++column)
            {
                AxisMap mx, my;
                MakeAxisMaps(plan, column, row, mx, my);
                float xs[3], ys[3];
                const int xCount = mx.Breaks(xs), yCount = my.Breaks(ys);
                InsertCrossings(local.data(), local.size(), xs, xCount, ys, yCount, crossed);
                const Vector2f origin = TileOrigin(part, plan, column, row);
                Polygon2DPath copy(out.get_memory_label());
                for (const Vector2f& p : crossed)
                {
                    const Vector2f q(origin.x + mx.Map(p.x), origin.y + my.Map(p.y));
                    bool near = false;
                    for (const Vector2f& emitted : copy)
                        near = near || Near(emitted, q, tolerance);
                    if (!near)
                        copy.push_back(q);
                }
                if (HasArea(copy))
                    out.push_back(std::move(copy));
            }
        }
    }
}

// Every tile's quad of the box's part inside the region.
void TileBoxPart(const Grid& grid, const SpriteTilingProperty& property, const SpriteNineSlicePart& part, const Box& box,
    float tolerance, Polygon2DPaths& out)
{
    const PartTiling plan = PlanPart(grid, property, part);
    if (!plan.valid)
        return;
    const Box region = RegionBox(grid, part.region);
    const Vector2f low = Clamp(box.min, region), high = Clamp(box.max, region);
    if (!(high.x - low.x > kLineTolerance) || !(high.y - low.y > kLineTolerance))
        return;
    for (uint32_t row = 0; row < plan.y.tiles; ++row)
    {
        for (uint32_t column = 0; column < plan.x.tiles; ++column)
        {
            AxisMap mx, my;
            MakeAxisMaps(plan, column, row, mx, my);
            const Vector2f origin = TileOrigin(part, plan, column, row);
            // The maps never decrease, so the corners stay the corners.
            const float x0 = origin.x + mx.Map(low.x - plan.regionOrigin.x), x1 = origin.x + mx.Map(high.x - plan.regionOrigin.x);
            const float y0 = origin.y + my.Map(low.y - plan.regionOrigin.y), y1 = origin.y + my.Map(high.y - plan.regionOrigin.y);
            if (!(x1 - x0 > tolerance) || !(y1 - y0 > tolerance))
                continue;
            Polygon2DPath quad(out.get_memory_label());
            quad.push_back(Vector2f(x0, y0));
            quad.push_back(Vector2f(x1, y0));
            quad.push_back(Vector2f(x1, y1));
            quad.push_back(Vector2f(x0, y1));
            out.push_back(std::move(quad));
        }
    }
}

// The jobs' private data, freed by the last step.
struct JobData
{
    explicit JobData(const SpriteTilingProperty& p, Polygon2DPaths& o)
        : property(p), grid(MakeGrid(p)), parts(kMemDynamicArray), results(kMemDynamicArray), output(&o)
    {
    }

    SpriteTilingProperty property;
    Grid grid;
    Polygon2DPaths regions[9];
    dynamic_array<SpriteNineSlicePart> parts;
    dynamic_array<Polygon2DPaths> results; // one per part
    Polygon2DPaths* output;                // the collider's; written by the last step only
    Box box;
    float pointTolerance = kColliderTilingPointTolerance;
};

JobData* MakeJobData(const SpriteTilingProperty& property, const SpriteNineSlicePart* parts, size_t partCount, Polygon2DPaths& output)
{
    JobData* data = KELVO_NEW(JobData, kMemTempJobAlloc)(property, output);
    data->parts.assign(parts, parts + partCount);
    data->results.resize_initialized(partCount);
    return data;
}

void AppendAndFree(void* userData)
{
    JobData* data = static_cast<JobData*>(userData);
    const MemLabelId label = data->output->get_memory_label();
    for (const Polygon2DPaths& paths : data->results)
    {
        for (const Polygon2DPath& path : paths)
            data->output->push_back(Polygon2DPath(path, label));
    }
    KELVO_DELETE(data, kMemTempJobAlloc);
}

void TilePolygonJob(void* userData, unsigned index)
{
    JobData* data = static_cast<JobData*>(userData);
    const SpriteNineSlicePart& part = data->parts[index];
    if (part.region < 0 || part.region > 8)
        return;
    TilePolygonPart(data->grid, data->property, part, data->regions[part.region], data->pointTolerance, data->results[index]);
}

void TileBoxJob(void* userData)
{
    JobData* data = static_cast<JobData*>(userData);
    for (size_t i = 0; i < data->parts.size(); ++i)
        TileBoxPart(data->grid, data->property, data->parts[i], data->box, data->pointTolerance, data->results[i]);
    AppendAndFree(userData);
}
}

int GetSpriteGridRegion(const SpriteTilingProperty& property, const Vector2f& point)
{
    const ColliderTilingDetail::Grid grid = ColliderTilingDetail::MakeGrid(property);
    const float tolerance = ColliderTilingDetail::kLineTolerance;
    const int column = point.x >= grid.x[2] - tolerance ? 2 : (point.x >= grid.x[1] - tolerance ? 1 : 0);
    const int row = point.y >= grid.y[2] - tolerance ? 2 : (point.y >= grid.y[1] - tolerance ? 1 : 0);
    return row * 3 + column;
}

void SplitSpriteOutlineIntoRegions(const SpriteTilingProperty& property, const Polygon2DPaths& outline, Polygon2DPaths regions[9])
{
    using namespace ColliderTilingDetail;
    const Grid grid = MakeGrid(property);
    const float xs[2] = {grid.x[1], grid.x[2]}, ys[2] = {grid.y[1], grid.y[2]};
    dynamic_array<Vector2f> crossed(kMemDynamicArray);
    for (const Polygon2DPath& path : outline)
    {
        if (path.empty())
            continue;
        InsertCrossings(path.data(), path.size(), xs, 2, ys, 2, crossed);
        for (int region = 0; region < 9; ++region)
        {
            const Box box = RegionBox(grid, region);
            Polygon2DPath part(regions[region].get_memory_label());
            for (const Vector2f& p : crossed)
            {
                const Vector2f q = Clamp(p, box);
                if (part.empty() || (!Near(part.back(), q, kSplitPointTolerance) && !Near(part.front(), q, kSplitPointTolerance)))
                    part.push_back(q);
            }
            if (HasArea(part))
                regions[region].push_back(std::move(part));
        }
    }
}

void ScheduleColliderTiling(JobFence& fence, const SpriteTilingProperty& property, const Polygon2DPaths& outline,
    const SpriteNineSlicePart* parts, size_t partCount, Polygon2DPaths& output)
{
    using namespace ColliderTilingDetail;
    JobData* data = MakeJobData(property, parts, partCount, output);
    SplitSpriteOutlineIntoRegions(property, outline, data->regions);
    if (partCount == 0)
    {
        ScheduleJob(fence, &AppendAndFree, data);
        return;
    }
    ScheduleJobForEach(fence, &TilePolygonJob, data, int(partCount), &AppendAndFree);
}

void ScheduleBoxColliderTiling(JobFence& fence, const SpriteTilingProperty& property, const Vector2f& boxMin,
    const Vector2f& boxMax, const SpriteNineSlicePart* parts, size_t partCount, Polygon2DPaths& output)
{
    using namespace ColliderTilingDetail;
    JobData* data = MakeJobData(property, parts, partCount, output);
    data->box = {Vector2f(fminf(boxMin.x, boxMax.x), fminf(boxMin.y, boxMax.y)), Vector2f(fmaxf(boxMin.x, boxMax.x), fmaxf(boxMin.y, boxMax.y))};
    ScheduleJob(fence, &TileBoxJob, data);
}
