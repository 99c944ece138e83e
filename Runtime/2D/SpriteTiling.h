#pragma once
// Sprite tiling: a sprite drawn tiled or sliced is cut into the parts of its nine-slice grid
// (corners, edges, centre), and each part is repeated or stretched over the area it has to
// cover. This file holds the tiling rule that the renderer and the colliders share, and the
// generation of the tiled mesh (positions, texture coordinates, 16-bit triangle indices).
// ColliderTiling.h tiles collider shapes with the same rule.
//
// Plain functions over caller-owned data: any thread (the renderer runs the mesh on a job).

#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

struct JobFence;

// Draw modes the tiling rule tells apart: sliced stretches one tile over each part; every
// other mode tiles.
constexpr int32_t kSpriteDrawModeSliced = 1;

// How a sprite is tiled; colliders with automatic tiling keep one as
// "m_SpriteTilingProperty". Stored fields, in this order: "border", "pivot", "oldSize",
// "newSize", "adaptiveTilingThreshold", "drawMode", "adaptiveTiling".
struct SpriteTilingProperty
{
    Vector4f border;  // left, bottom, right, top
    Vector2f pivot;
    Vector2f oldSize; // the sprite's own size
    Vector2f newSize; // the size it is drawn at
    float adaptiveTilingThreshold = 0.0f;
    int32_t drawMode = 0;
    bool adaptiveTiling = false;

    // Equal when every field is, except the thresholds, which may differ by 1e-6: the
    // shapes are then not rebuilt.
    bool operator==(const SpriteTilingProperty& other) const;
    bool operator!=(const SpriteTilingProperty& other) const { return !(*this == other); }
};

// One part of the nine-slice grid that has area, as the sprite mesh code lists them.
struct SpriteNineSlicePart
{
    Vector2f tileSize;    // one tile before the tiling rule
    Vector2f areaOrigin;  // lower-left corner of the area to cover
    Vector2f areaSize;
    Vector2f texelOffset; // the part's texel rectangle inside the sprite texture (mesh only)
    Vector2f texelSize;
    int32_t region = 4;   // its grid region, row * 3 + column from the bottom left (colliders)
};

// The tiling of one part along one axis.
struct SpriteTilingAxis
{
    float count;    // tiles; fractional without adaptive tiling (the last tile is partial)
    float tileSize; // after the rule
    uint32_t tiles; // tiles to emit: count rounded up

    // The used part of tile `index`: min(1, count - index).
    float Fraction(uint32_t index) const;
};

// The tiling rule along one axis. Sliced: one tile over the whole area. Adaptive: whole
// tiles, floor(area / tile) of them plus one when the rest exceeds tile * threshold, at
// least one, resized to fill the area. Otherwise area / tile tiles of the given size.
// A tile size that is 0, negative or not finite (or an area that is not finite) gives one
// stretched tile, as sliced does.
SpriteTilingAxis ComputeSpriteTilingAxis(float areaSize, float tileSize, const SpriteTilingProperty& property);

// How texel coordinates become texture coordinates: uvMin + texel / textureSize, kept
// within [uvMin, uvMax].
struct SpriteTextureMapping
{
    Vector2f textureSize;
    Vector2f uvMin;
    Vector2f uvMax;
};

// The mesh being written: capacities, and the counts written so far (advanced on success).
struct SpriteTilingMeshBuffers
{
    Vector3f* positions;
    Vector2f* uvs;
    uint16_t* indices;
    int32_t vertexCapacity;
    int32_t indexCapacity;
    int32_t vertexCount;
    int32_t indexCount;
};

// Largest vertex count 16-bit indices can address.
constexpr uint64_t kSpriteTilingMaxVertices = 65536;

// Writes every tile of every part: four vertices per tile (bottom-left, bottom-right,
// top-right, top-left; z 0), a partial tile showing the matching part of its texture, and
// the triangles (t, t + 2, t + 1), (t, t + 3, t + 2) for its first vertex t. When the
// buffers cannot hold them all, or they would need vertex numbers above 65535, logs "Only
// allocated %d,%d but needs %d, %d for Sprite tiling generation" (capacities, then needed
// vertices and indices) and writes nothing; false then.
bool GenerateTiledSpriteMesh(const SpriteNineSlicePart* parts, size_t partCount, const SpriteTilingProperty& property,
    const SpriteTextureMapping& mapping, SpriteTilingMeshBuffers& buffers);

// A mesh run for a job: the caller keeps it alive and reads `succeeded` after the fence.
struct TiledSpriteMeshJob
{
    const SpriteNineSlicePart* parts;
    size_t partCount;
    SpriteTilingProperty property;
    SpriteTextureMapping mapping;
    SpriteTilingMeshBuffers buffers;
    bool succeeded;
};
void ScheduleTiledSpriteMesh(JobFence& fence, TiledSpriteMeshJob& job);
