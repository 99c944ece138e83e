#include "Runtime/Geometry/Polygon2D.h"

#include <math.h>
#include "Runtime/Logging/LogAssert.h"

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (const Polygon2DPath& path : m_Paths)
        total += path.size();
    return total;
}

void Polygon2D::SetPathCount(size_t count)
{
    if (count <= m_Paths.size())
    {
        m_Paths.resize(count);
        return;
    }
    m_Paths.reserve(count);
    while (m_Paths.size() < count)
        m_Paths.push_back(MakePath());
}

bool Polygon2D::SetPath(int32_t index, const Vector2f* points, size_t count)
{
    if (index == 0 && m_Paths.empty())
        m_Paths.push_back(MakePath());
    if (index < 0 || static_cast<size_t>(index) >= m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return false;
    }
    Polygon2DPath& path = m_Paths[index];
    path.clear();
    path.assign(points, points + count);
    return true;
}

void Polygon2D::FromShapeSource(const IPolygonShapeSource& source, const Vector2f& offset, float detail,
    uint8_t alphaTolerance, bool holeDetection)
{
    const Polygon2DPaths& stored = source.GetPhysicsShapes();
    if (stored.empty())
    {
        Polygon2DPaths generated(m_Paths.get_memory_label());
        source.GenerateOutline(detail, alphaTolerance, holeDetection, generated);
        SetPathCount(generated.size());
        for (size_t i = 0; i < generated.size(); ++i)
            m_Paths[i].assign(generated[i].begin(), generated[i].end());
    }
    else
    {
        SetPathCount(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            m_Paths[i].assign(stored[i].begin(), stored[i].end());
    }
    if (offset == Vector2f::zero())
        return;
    for (Polygon2DPath& path : m_Paths)
    {
        for (Vector2f& point : path)
            point += offset;
    }
}

void Polygon2D::MakeRegular(int32_t pointCount, const Vector2f& radius, const Vector2f& center)
{
    SetPathCount(1);
    Polygon2DPath& path = m_Paths[0];
    path.clear();
    // A count of zero or less would divide by zero and size the path from a negative.
    if (pointCount <= 0)
        return;
    path.resize_uninitialized(static_cast<size_t>(pointCount));
    const float step = 6.2831855f / static_cast<float>(pointCount);
    float angle = 0.0f;
    for (int32_t i = 0; i < pointCount; ++i)
    {
        path[i] = Vector2f(center.x - radius.x * sinf(angle), center.y + radius.y * cosf(angle));
        angle += step;
    }
}

void Polygon2D::MakeUnitSquare()
{
    static const Vector2f kCorners[4] = {Vector2f(-1.0f, -1.0f), Vector2f(1.0f, -1.0f), Vector2f(1.0f, 1.0f), Vector2f(-1.0f, 1.0f)};
    SetPathCount(1);
    m_Paths[0].assign(kCorners, kCorners + 4);
}

void Polygon2D::ZeroNonFinite()
{
    for (Polygon2DPath& path : m_Paths)
    {
        for (Vector2f& point : path)
        {
            if (!isfinite(point.x) || !isfinite(point.y))
                point = Vector2f::zero();
        }
    }
}
