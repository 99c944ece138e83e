#pragma once
// Polygon2D: a list of 2D paths (closed point loops), the shape data that 2D colliders
// and sprite shapes edit. Every path array is made with the memory label of the outer
// array, so a polygon owned by a component allocates all its storage under one label.
// Main thread (plain value type; no locking).

#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

typedef dynamic_array<Vector2f> Polygon2DPath;
typedef dynamic_array<Polygon2DPath> Polygon2DPaths;

// What Polygon2D::FromShapeSource reads of a sprite: its stored physics shapes, or an
// outline generated from its pixels when it stores none.
class IPolygonShapeSource
{
public:
    virtual ~IPolygonShapeSource() = default;
    // The stored shapes, one path each; empty when the source stores none.
    virtual const Polygon2DPaths& GetPhysicsShapes() const = 0;
    // Replaces out by the outline traced from the pixels with the given detail (0..1),
    // alpha tolerance (0..255) and hole detection.
    virtual void GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection, Polygon2DPaths& out) const = 0;
};

class Polygon2D
{
public:
    explicit Polygon2D(MemLabelId label = kMemDynamicArray) : m_Paths(label) {}

    // ---- paths
    size_t GetPathCount() const { return m_Paths.size(); }
    const Polygon2DPath& GetPath(size_t index) const { return m_Paths[index]; }
    const Polygon2DPaths& GetPaths() const { return m_Paths; }
    // Total points over all paths.
    size_t GetTotalPointCount() const;

    // Resizes to count paths: new paths are empty, surplus ones are freed.
    void SetPathCount(size_t count);
    // Replaces path `index` by the points. Index 0 on a polygon without paths first makes
    // one. Any other index outside the paths logs "Failed setting path. Index is out of
    // bounds." and changes nothing; false then.
    bool SetPath(int32_t index, const Vector2f* points, size_t count);
    void Clear() { m_Paths.clear(); }

    // ---- whole shapes
    // The source's stored shapes (one path each), or when it stores none the outline
    // generated with detail, alphaTolerance and holeDetection; then offset is added to
    // every point unless it is (0, 0).
    void FromShapeSource(const IPolygonShapeSource& source, const Vector2f& offset, float detail, uint8_t alphaTolerance,
        bool holeDetection);
    // One path of pointCount points on the ellipse of radius (x, y) around center, the
    // first straight above it, running counter-clockwise. pointCount <= 0 gives one
    // empty path.
    void MakeRegular(int32_t pointCount, const Vector2f& radius, const Vector2f& center);
    // One path (-1, -1), (1, -1), (1, 1), (-1, 1).
    void MakeUnitSquare();
    // Every point with an infinite or NaN coordinate becomes (0, 0).
    void ZeroNonFinite();

private:
    Polygon2DPath MakePath() const { return Polygon2DPath(m_Paths.get_memory_label()); }

    Polygon2DPaths m_Paths;
};
