#include "Runtime/Geometry/Intersection.h"

#include <math.h>
#include <cstdint>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Runtime/Math/Matrix4x4.h"

namespace IntersectionDetail
{
constexpr float kParallelEpsilon = 1e-6f;
constexpr float kSegmentLineSlack = 1e-5f;
constexpr float kSkewEpsilon = 1e-4f;
constexpr float kShortNormal = 1e-5f;
// Stands in for a face normal that collapsed: the box is degenerate along it anyway.
constexpr Vector3f kFallbackFaceNormal(0.0f, 0.0f, 1.0f);

// The box's reach along n from its centre.
inline float ProjectedExtent(const Vector3f& extent, const Vector3f& n)
{
    return fabsf(n.x) * extent.x + fabsf(n.y) * extent.y + fabsf(n.z) * extent.z;
}

// Four floats in one register (GCC vector extension: SSE here, NEON on the device).
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Float4 Splat(float value)
{
    return Float4{value, value, value, value};
}

inline Float4 Load4(const float* values)
{
    Float4 v;
    std::memcpy(&v, values, sizeof(v));
    return v;
}

inline Float4 Abs4(Float4 v)
{
    return reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & Int4{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF});
}

// Whether any lane of a comparison result is set.
inline bool AnyLane(Int4 mask)
{
#if defined(__SSE__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) != 0;
#else
    return ((mask[0] | mask[1]) | (mask[2] | mask[3])) != 0;
#endif
}

inline bool BoxBehindPlane(const AABB& box, const Plane& p)
{
    return p.distance + Dot(p.normal, box.m_Center) + ProjectedExtent(box.m_Extent, p.normal) < 0.0f;
}

inline float SqrDistancePointAABB(const Vector3f& p, const Vector3f& center, const Vector3f& extent)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float outside = fabsf(p[i] - center[i]) - extent[i];
        if (outside > 0.0f)
            sum += outside * outside;
    }
    return sum;
}

bool IntersectSphereGeneralAABB(const AABB& box, const Matrix4x4f& m, const Sphere& s)
{
    const Vector3f d = s.center - m.MultiplyPoint3(box.m_Center);
    const float r2 = s.radius * s.radius;
    if (SqrMagnitude(d) < r2)
        return true;

    const Vector3f columns[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    Vector3f axes[3];
    for (int i = 0; i < 3; ++i)
        axes[i] = Normalize(columns[i]);
    float skew = 0.0f;
    for (int i = 0; i < 3; ++i)
        skew = fmaxf(skew, fabsf(Dot(axes[i], axes[(i + 1) % 3])));

    const bool skewed = skew > kSkewEpsilon;
    float halfSize[3];
    if (skewed)
    {
        // Along a skewed box's face normals the other two axes project to nothing.
        Matrix4x4f unitAxes;
        unitAxes.SetBasis(axes[0], axes[1], axes[2]);
        Matrix4x4f inverse;
        InvertAffineMatrix(unitAxes, inverse);
        inverse.Transpose();
        const Vector3f normals[3] = {inverse.GetAxisX(), inverse.GetAxisY(), inverse.GetAxisZ()};
        for (int i = 0; i < 3; ++i)
        {
            const float length = Magnitude(normals[i]);
            axes[i] = length < kShortNormal ? kFallbackFaceNormal : normals[i] / length;
            halfSize[i] = box.m_Extent[i] * Dot(columns[i], axes[i]);
        }
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            halfSize[i] = box.m_Extent[i] * Magnitude(columns[i]);
    }

    float largest = 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float dist = fmaxf(fabsf(Dot(d, axes[i])) - fabsf(halfSize[i]), 0.0f);
        largest = fmaxf(largest, dist);
        sum += dist * dist;
    }
    return skewed ? largest < s.radius : sum < r2;
}
}

using namespace IntersectionDetail;

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(fabsf(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(fabsf(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    return true;
}

bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!IntersectMinMaxAABB(a, b))
        return false;
    out.m_Min = Max(a.m_Min, b.m_Min);
    out.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectSphereAABB(const Sphere& s, const AABB& box)
{
    return s.radius * s.radius > SqrDistancePointAABB(s.center, box.m_Center, box.m_Extent);
}

bool IntersectSphereTransformedAABB(const AABB& box, const Matrix4x4f& localToWorld, int mode, const Sphere& s)
{
    if (mode & kSphereBoxGeneral)
        return IntersectSphereGeneralAABB(box, localToWorld, s);

    const float k = (mode & kSphereBoxUniformScale) ? 1.0f / Magnitude(localToWorld.GetAxisX()) : 1.0f;
    const Vector3f offset = s.center - localToWorld.GetPosition();
    const Vector3f local(Dot(localToWorld.GetAxisX(), offset), Dot(localToWorld.GetAxisY(), offset),
        Dot(localToWorld.GetAxisZ(), offset));
    const Sphere boxSpace{local * (k * k), s.radius * k};
    return IntersectSphereAABB(boxSpace, box);
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (BoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}

bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    for (int i = 0; mask != 0; ++i, mask >>= 1)
        if ((mask & 1) && BoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* out)
{
    if (count <= 0)
        return 0;
    const int padded = (count + 3) & ~3;
    for (int i = 0; i < padded; ++i)
    {
        // Padding repeats the last plane, so it can never change an answer.
        const Plane& p = planes[i < count ? i : count - 1];
        OptimizedPlaneGroup& group = out[i / 4];
        group.nx[i % 4] = p.normal.x;
        group.ny[i % 4] = p.normal.y;
        group.nz[i % 4] = p.normal.z;
        group.d[i % 4] = p.distance;
    }
    return padded;
}

bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* planes, int paddedCount)
{
    using namespace IntersectionDetail;
    const Float4 cx = Splat(box.m_Center.x), cy = Splat(box.m_Center.y), cz = Splat(box.m_Center.z);
    const Float4 ex = Splat(box.m_Extent.x), ey = Splat(box.m_Extent.y), ez = Splat(box.m_Extent.z);
    // One branch for the whole set: whether a box is culled is close to random, so a branch per
    // group costs more in mispredictions than the second group's arithmetic.
    Int4 outside = {0, 0, 0, 0};
    for (int g = 0; g < paddedCount / 4; ++g)
    {
        const OptimizedPlaneGroup& p = planes[g];
        const Float4 nx = Load4(p.nx), ny = Load4(p.ny), nz = Load4(p.nz);
        // Lane by lane the same operations, in the same order, as the one-plane test.
        const Float4 reach = Abs4(nx) * ex + Abs4(ny) * ey + Abs4(nz) * ez;
        const Float4 dist = cx * nx + cy * ny + cz * nz + Load4(p.d);
        outside |= reach + dist < Splat(0.0f);
    }
    return !AnyLane(outside);
}

bool IntersectSphereOptimizedPlanes(const Sphere& s, const OptimizedPlaneGroup* planes, int paddedCount)
{
    for (int g = 0; g < paddedCount / 4; ++g)
    {
        const OptimizedPlaneGroup& p = planes[g];
        bool outside = false;
        for (int l = 0; l < 4; ++l)
        {
            const float dist = s.center.x * p.nx[l] + s.center.y * p.ny[l] + s.center.z * p.nz[l] + p.d[l];
            outside |= dist < -s.radius;
        }
        if (outside)
            return false;
    }
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    const float denominator = Dot(plane.normal, ray.direction);
    if (fabsf(denominator) <= kParallelEpsilon)
        return false;
    t = -plane.GetDistanceToPoint(ray.origin) / denominator;
    return t > 0.0f;
}

bool IntersectRayPlaneFrontFacing(const Ray& ray, const Plane& plane, float& t)
{
    if (Dot(plane.normal, ray.direction) > 0.0f)
        return false;
    return IntersectRayPlane(ray, plane, t);
}

float IntersectRayPlanesNearest(const Ray& ray, const Plane* planes, int count, int& index)
{
    float nearest = -1.0f;
    index = -1;
    for (int i = 0; i < count; ++i)
    {
        float t;
        if (IntersectRayPlaneFrontFacing(ray, planes[i], t) && (index < 0 || t < nearest))
        {
            nearest = t;
            index = i;
        }
    }
    return nearest;
}

float PlanesPenetrationDepth(const Vector3f& point, const Plane* planes, int count)
{
    float depth = 0.0f;
    bool behind = false;
    for (int i = 0; i < count; ++i)
    {
        const float dist = planes[i].GetDistanceToPoint(point);
        if (dist < 0.0f && (!behind || -dist < depth))
        {
            depth = -dist;
            behind = true;
        }
    }
    return depth;
}

bool IntersectSegmentPlane(const Vector3f& start, const Vector3f& end, const Plane& plane, Vector3f& out)
{
    const Vector3f delta = end - start;
    const float m = Dot(plane.normal, delta);
    if (fabsf(m) <= kParallelEpsilon)
        return false;
    const float t = -plane.GetDistanceToPoint(start) / m;
    if (t < 0.0f || t > 1.0f)
        return false;
    out = start + delta * t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    if (fabsf(det) < kParallelEpsilon)
        return false;
    const Vector3f s = ray.origin - a;
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot(e2, q) / det;
    if (hit < 0.0f)
        return false;
    t = hit;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

bool IntersectSegmentLine2D(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1, Vector2f& out)
{
    const Vector2f da = a1 - a0;
    const Vector2f db = b1 - b0;
    const float cross = da.x * db.y - da.y * db.x;
    if (fabsf(cross) <= kParallelEpsilon)
        return false;
    const Vector2f offset = b0 - a0;
    const float t = (offset.x * db.y - db.x * offset.y) / cross;
    if (t < -kSegmentLineSlack || t > 1.0f + kSegmentLineSlack)
        return false;
    out = a0 + da * t;
    return true;
}
