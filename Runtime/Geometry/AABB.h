#pragma once
// Axis-aligned boxes. `AABB` is the stored form of bounds (renderer local and world
// bounds, mesh bounds, script `Bounds`): a center and an extent, the half size on each
// axis. The empty box is center 0, extent 0. `MinMaxAABB` is the working form for
// accumulating points or boxes: it starts inverted (minimum +infinity, maximum -infinity)
// so the first point sets it, and stays inverted while nothing was added.
//
// Stored as "AABB" holding "m_Center" and "m_Extent", each a "Vector3f" (the transfer
// instantiates with the Vector3f traits of Runtime/Math/MathTransfer.h).
// Plain values; any thread.

#include <math.h>

#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;

inline Vector3f Abs(const Vector3f& v) { return Vector3f(fabsf(v.x), fabsf(v.y), fabsf(v.z)); }
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }

    // ---- access
    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent)
    {
        m_Center = center;
        m_Extent = extent;
    }
    // Center and extent of the box spanning [min, max] (an inverted pair gives negative extents).
    void FromMinMax(const Vector3f& min, const Vector3f& max)
    {
        m_Center = (min + max) * 0.5f;
        m_Extent = (max - min) * 0.5f;
    }

    // ---- growth and queries
    // The smallest box holding this one and p.
    void Encapsulate(const Vector3f& p);
    // Grows the extent by amount on every axis.
    void Expand(float amount) { m_Extent += Vector3f(amount, amount, amount); }
    // Inclusive on every face.
    bool IsInside(const Vector3f& p) const;
    // Every component of center and extent is finite (no infinity, no NaN).
    bool IsFinite() const;

    bool operator==(const AABB& o) const { return m_Center == o.m_Center && m_Extent == o.m_Extent; }
    bool operator!=(const AABB& o) const { return !(*this == o); }

    static constexpr AABB zero() { return AABB(); }
};

class MinMaxAABB
{
public:
    Vector3f m_Min = Vector3f(INFINITY, INFINITY, INFINITY);
    Vector3f m_Max = Vector3f(-INFINITY, -INFINITY, -INFINITY);

    MinMaxAABB() = default;
    MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init() { *this = MinMaxAABB(); }
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    void Encapsulate(const MinMaxAABB& o)
    {
        m_Min = Min(m_Min, o.m_Min);
        m_Max = Max(m_Max, o.m_Max);
    }
    // True while the minimum exceeds the maximum on some axis (nothing was added).
    bool IsEmpty() const { return m_Min.x > m_Max.x || m_Min.y > m_Max.y || m_Min.z > m_Max.z; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    // Center and extent; the caller tests IsEmpty first (an inverted box gives infinities).
    AABB ToAABB() const { return AABB(GetCenter(), GetExtent()); }
};

// The box of the transformed box: the center as a point through the affine part of m,
// the extent through the absolute values of its upper 3x3. Exact for rotations, a
// tight upper bound for every affine matrix.
void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out);
AABB TransformAABB(const AABB& in, const Matrix4x4f& m);
// The same for an inverted (empty) box: stays empty.
void TransformAABB(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out);
