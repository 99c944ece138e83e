#include "Runtime/Geometry/AABB.h"

#include "Runtime/Math/Matrix4x4.h"

void AABB::Encapsulate(const Vector3f& p)
{
    MinMaxAABB box(*this);
    box.Encapsulate(p);
    *this = box.ToAABB();
}

bool AABB::IsInside(const Vector3f& p) const
{
    const Vector3f min = GetMin();
    const Vector3f max = GetMax();
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

bool AABB::IsFinite() const
{
    for (int i = 0; i < 3; ++i)
    {
        if (!isfinite(m_Center[i]) || !isfinite(m_Extent[i]))
            return false;
    }
    return true;
}

void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    const Vector3f center = m.MultiplyPoint3(in.m_Center);
    Vector3f extent;
    for (int row = 0; row < 3; ++row)
        extent[row] = fabsf(m.Get(row, 0)) * in.m_Extent.x + fabsf(m.Get(row, 1)) * in.m_Extent.y +
                      fabsf(m.Get(row, 2)) * in.m_Extent.z;
    out.m_Center = center;
    out.m_Extent = extent;
}

AABB TransformAABB(const AABB& in, const Matrix4x4f& m)
{
    AABB out;
    TransformAABB(in, m, out);
    return out;
}

void TransformAABB(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out)
{
    if (in.IsEmpty())
    {
        out = MinMaxAABB();
        return;
    }
    AABB box;
    TransformAABB(in.ToAABB(), m, box);
    out = MinMaxAABB(box);
}
