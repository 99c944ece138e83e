#include "Runtime/2D/SpriteTiling.h"

#include <climits>
#include <math.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/JobQueue.h"

namespace SpriteTilingDetail
{
constexpr float kThresholdTolerance = 1e-6f;
// More tiles than any mesh can address: counts past it are held here, so that products
// of two axes still fit in 64 bits.
constexpr double kTileCountLimit = 4294967295.0;

int32_t ClampToInt(uint64_t value)
{
    return value > uint64_t(INT_MAX) ? INT_MAX : int32_t(value);
}

float ToTexture(float texel, float textureSize, float uvMin, float uvMax)
{
    const float u = textureSize > 0.0f ? uvMin + texel / textureSize : uvMin;
    return u < uvMax ? u : uvMax;
}

uint64_t CountTiles(const SpriteNineSlicePart& part, const SpriteTilingProperty& property)
{
    const SpriteTilingAxis x = ComputeSpriteTilingAxis(part.areaSize.x, part.tileSize.x, property);
    const SpriteTilingAxis y = ComputeSpriteTilingAxis(part.areaSize.y, part.tileSize.y, property);
    return uint64_t(x.tiles) * y.tiles;
}

void WriteTile(SpriteTilingMeshBuffers& buffers, const Vector2f& origin, const Vector2f& size, const Vector2f& fraction,
    const Vector2f& uvLow, const Vector2f& uvHigh)
{
    const float x0 = origin.x, y0 = origin.y;
    const float x1 = x0 + fraction.x * size.x, y1 = y0 + fraction.y * size.y;
    const float u0 = uvLow.x, v0 = uvLow.y;
    const float u1 = uvLow.x + (uvHigh.x - uvLow.x) * fraction.x, v1 = uvLow.y + (uvHigh.y - uvLow.y) * fraction.y;
    const int32_t t = buffers.vertexCount;
    Vector3f* p = buffers.positions + t;
    Vector2f* uv = buffers.uvs + t;
    p[0] = Vector3f(x0, y0, 0.0f), uv[0] = Vector2f(u0, v0);
    p[1] = Vector3f(x1, y0, 0.0f), uv[1] = Vector2f(u1, v0);
    p[2] = Vector3f(x1, y1, 0.0f), uv[2] = Vector2f(u1, v1);
    p[3] = Vector3f(x0, y1, 0.0f), uv[3] = Vector2f(u0, v1);
    uint16_t* index = buffers.indices + buffers.indexCount;
    const uint16_t first = uint16_t(t);
    index[0] = first, index[1] = uint16_t(first + 2), index[2] = uint16_t(first + 1);
    index[3] = first, index[4] = uint16_t(first + 3), index[5] = uint16_t(first + 2);
    buffers.vertexCount += 4;
    buffers.indexCount += 6;
}

void WritePart(SpriteTilingMeshBuffers& buffers, const SpriteNineSlicePart& part, const SpriteTilingProperty& property,
    const SpriteTextureMapping& mapping)
{
    const SpriteTilingAxis x = ComputeSpriteTilingAxis(part.areaSize.x, part.tileSize.x, property);
    const SpriteTilingAxis y = ComputeSpriteTilingAxis(part.areaSize.y, part.tileSize.y, property);
    const Vector2f uvLow(ToTexture(part.texelOffset.x, mapping.textureSize.x, mapping.uvMin.x, mapping.uvMax.x),
        ToTexture(part.texelOffset.y, mapping.textureSize.y, mapping.uvMin.y, mapping.uvMax.y));
    const Vector2f uvHigh(ToTexture(part.texelOffset.x + part.texelSize.x, mapping.textureSize.x, mapping.uvMin.x, mapping.uvMax.x),
        ToTexture(part.texelOffset.y + part.texelSize.y, mapping.textureSize.y, mapping.uvMin.y, mapping.uvMax.y));
    const Vector2f size(x.tileSize, y.tileSize);
    for (uint32_t row = 0; row < y.tiles; ++row)
    {
        for (uint32_t column = 0; column < x.tiles; ++column)
        {
            const Vector2f origin(part.areaOrigin.x + float(column) * x.tileSize, part.areaOrigin.y + float(row) * y.tileSize);
            WriteTile(buffers, origin, size, Vector2f(x.Fraction(column), y.Fraction(row)), uvLow, uvHigh);
        }
    }
}

void RunMeshJob(void* userData)
{
    TiledSpriteMeshJob& job = *static_cast<TiledSpriteMeshJob*>(userData);
    job.succeeded = GenerateTiledSpriteMesh(job.parts, job.partCount, job.property, job.mapping, job.buffers);
}
}

bool SpriteTilingProperty::operator==(const SpriteTilingProperty& other) const
{
    return border == other.border && pivot == other.pivot && oldSize == other.oldSize && newSize == other.newSize &&
        drawMode == other.drawMode && adaptiveTiling == other.adaptiveTiling &&
        fabsf(adaptiveTilingThreshold - other.adaptiveTilingThreshold) <= SpriteTilingDetail::kThresholdTolerance;
}

float SpriteTilingAxis::Fraction(uint32_t index) const
{
    const float rest = count - float(index);
    return rest < 1.0f ? rest : 1.0f;
}

SpriteTilingAxis ComputeSpriteTilingAxis(float areaSize, float tileSize, const SpriteTilingProperty& property)
{
    const bool stretched = property.drawMode == kSpriteDrawModeSliced || !(tileSize > 0.0f) || !isfinite(tileSize) || !isfinite(areaSize);
    if (stretched)
        return {1.0f, areaSize, 1};
    const double raw = double(areaSize) / double(tileSize);
    if (property.adaptiveTiling)
    {
        double whole = floor(raw);
        if (raw - whole > double(tileSize) * double(property.adaptiveTilingThreshold))
            whole += 1.0;
        whole = whole < 1.0 ? 1.0 : (whole > SpriteTilingDetail::kTileCountLimit ? SpriteTilingDetail::kTileCountLimit : whole);
        return {float(whole), float(double(areaSize) / whole), uint32_t(whole)};
    }
    if (!(raw > 0.0))
        return {0.0f, tileSize, 0};
    const double tiles = ceil(raw) > SpriteTilingDetail::kTileCountLimit ? SpriteTilingDetail::kTileCountLimit : ceil(raw);
    return {float(raw), tileSize, uint32_t(tiles)};
}

bool GenerateTiledSpriteMesh(const SpriteNineSlicePart* parts, size_t partCount, const SpriteTilingProperty& property,
    const SpriteTextureMapping& mapping, SpriteTilingMeshBuffers& buffers)
{
    // Counted in 64 bits before anything is written, so no sum can wrap past the check.
    uint64_t vertices = uint64_t(buffers.vertexCount > 0 ? buffers.vertexCount : 0);
    uint64_t indices = uint64_t(buffers.indexCount > 0 ? buffers.indexCount : 0);
    for (size_t i = 0; i < partCount; ++i)
    {
        const uint64_t tiles = SpriteTilingDetail::CountTiles(parts[i], property);
        vertices += tiles * 4;
        indices += tiles * 6;
    }
    if (vertices > uint64_t(buffers.vertexCapacity > 0 ? buffers.vertexCapacity : 0) ||
        indices > uint64_t(buffers.indexCapacity > 0 ? buffers.indexCapacity : 0) || vertices > kSpriteTilingMaxVertices)
    {
        DebugStringToFileFormat(__LINE__, kLogModeError, 0, "Only allocated %d,%d but needs %d, %d for Sprite tiling generation",
            buffers.vertexCapacity, buffers.indexCapacity, SpriteTilingDetail::ClampToInt(vertices), SpriteTilingDetail::ClampToInt(indices));
        return false;
    }
    for (size_t i = 0; i < partCount; ++i)
        SpriteTilingDetail::WritePart(buffers, parts[i], property, mapping);
    return true;
}

void ScheduleTiledSpriteMesh(JobFence& fence, TiledSpriteMeshJob& job)
{
    ScheduleJob(fence, &SpriteTilingDetail::RunMeshJob, &job);
}
