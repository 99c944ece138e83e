#pragma once
// Tiling of 2D collider shapes with their sprite: the sprite's physics outline (or a box)
// is split along the nine-slice border lines into the grid's regions, and each region's
// paths are copied into every tile of the matching part by the rule of SpriteTiling.h.
//
// Grid of the outline in the collider's local space: the left edge is -pivot.x * oldSize.x;
// the vertical lines lie border.left and oldSize.x - border.right to its right; the
// horizontal lines likewise. Regions are numbered row * 3 + column from the bottom left.
// A whole tile holds its region's outline scaled about the region's centre; a partial tile
// holds the outline cut at the tile's used extent. Outline that sticks out of the sprite
// keeps its length outside the tile's edge on the grid's outer sides. In every copy no
// point lies within kColliderTilingPointTolerance of another.
//
// The work runs on the job queue: one job per part and a completion step for an outline,
// one job for a box. The job data is private to the jobs; the caller reads `output` only
// after the fence.

#include <cstddef>
#include "Runtime/2D/SpriteTiling.h"
#include "Runtime/Geometry/Polygon2D.h"

struct JobFence;

constexpr float kColliderTilingPointTolerance = 0.0025f;
// Parts needing more tiles than a tiled sprite mesh can hold are not tiled.
constexpr uint64_t kColliderTilingMaxTilesPerPart = kSpriteTilingMaxVertices / 4;

// The region (row * 3 + column) a point belongs to: row 2 at or above the top line, row 1
// at or above the bottom line, else row 0 (lines compared with a tolerance of 1e-6);
// columns the same way.
int GetSpriteGridRegion(const SpriteTilingProperty& property, const Vector2f& point);

// Splits the outline into the nine regions: regions[k] receives, for each path that
// reaches region k, the part of the path inside it (crossings with the border lines
// inserted, points clamped to the region; regions on the grid's outer sides are open
// outwards). Paths that cover no area in a region are left out.
void SplitSpriteOutlineIntoRegions(const SpriteTilingProperty& property, const Polygon2DPaths& outline, Polygon2DPaths regions[9]);

// Schedules the tiling of a polygon outline: every part's tiled paths are appended to
// output, in part order, when the fence completes.
void ScheduleColliderTiling(JobFence& fence, const SpriteTilingProperty& property, const Polygon2DPaths& outline,
    const SpriteNineSlicePart* parts, size_t partCount, Polygon2DPaths& output);
// The same for a box given by two corners: every tile of every part gets one quad.
void ScheduleBoxColliderTiling(JobFence& fence, const SpriteTilingProperty& property, const Vector2f& boxMin,
    const Vector2f& boxMax, const SpriteNineSlicePart* parts, size_t partCount, Polygon2DPaths& output);
