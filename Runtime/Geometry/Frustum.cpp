#include "Runtime/Geometry/Frustum.h"

#include <math.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
const Vector3f kCubeCorners[8] = {
    Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, -1.0f), Vector3f(-1.0f, 1.0f, -1.0f),
    Vector3f(-1.0f, -1.0f, 1.0f), Vector3f(1.0f, -1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(-1.0f, 1.0f, 1.0f)};

Vector4f TransformHomogeneous(const Matrix4x4f& m, const Vector3f& p)
{
    Vector4f out;
    for (int row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    return out;
}

Vector4f Lerp(const Vector4f& a, const Vector4f& b, float t)
{
    return Vector4f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

constexpr int kClipCapacity = kMaxClippedScreenBoxPoints + 2;

// Sutherland-Hodgman against distance(v) >= 0; the edge from the last vertex closes the
// loop. Returns the kept count (at most count + 1 for one plane).
template<class Distance>
int ClipAgainstPlane(const Vector4f* in, int count, Vector4f* out, Distance distance)
{
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector4f& current = in[i];
        const Vector4f& next = in[(i + 1) % count];
        const float d0 = distance(current);
        const float d1 = distance(next);
        if (d0 >= 0.0f)
            out[written++] = current;
        if ((d0 >= 0.0f) != (d1 >= 0.0f))
            out[written++] = Lerp(current, next, d0 / (d0 - d1));
    }
    return written;
}
}

void ComputeFrustumCorners(const Matrix4x4f& m, Vector3f outCorners[8])
{
    for (int k = 0; k < 8; ++k)
    {
        const Vector4f p = TransformHomogeneous(m, kCubeCorners[k]);
        if (fabsf(p.w) <= 1e-7f)
            outCorners[k] = Vector3f::zero();
        else
            outCorners[k] = Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
    }
}

void SliceFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f outCorners[8])
{
    Vector3f sliced[8];
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& p = corners[i];
        const Vector3f& q = corners[i + 4];
        sliced[i] = q * nearFraction + p * (1.0f - nearFraction);
        sliced[i + 4] = q * farFraction + p * (1.0f - farFraction);
    }
    for (int i = 0; i < 8; ++i)
        outCorners[i] = sliced[i];
}

void ClippedScreenBox(const Vector3f* points, const int* pointCounts, int polygonCount, const Matrix4x4f& m, MinMaxAABB& out)
{
    out.Init();
    Vector4f clip[kClipCapacity];
    Vector4f clippedW[kClipCapacity];
    Vector4f clippedZ[kClipCapacity];
    const Vector3f* polygon = points;
    for (int p = 0; p < polygonCount; polygon += pointCounts[p], ++p)
    {
        const int count = pointCounts[p];
        if (count <= 0)
            continue;
        // The clip buffers live on the stack: a larger polygon would be written past them.
        if (count > kMaxClippedScreenBoxPoints)
        {
            ErrorStringMsg("Screen box polygon of %d points exceeds the limit of %d; skipped.", count, kMaxClippedScreenBoxPoints);
            continue;
        }
        for (int i = 0; i < count; ++i)
            clip[i] = TransformHomogeneous(m, polygon[i]);
        const int afterW = ClipAgainstPlane(clip, count, clippedW, [](const Vector4f& v) { return v.w; });
        const int afterZ = ClipAgainstPlane(clippedW, afterW, clippedZ, [](const Vector4f& v) { return v.z + v.w; });
        for (int i = 0; i < afterZ; ++i)
        {
            const Vector4f& v = clippedZ[i];
            out.Encapsulate(Vector3f(v.x / v.w, v.y / v.w, v.z / v.w));
        }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        if (out.m_Min[axis] > 1.0f || out.m_Max[axis] < -1.0f)
        {
            out.Init();
            return;
        }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        out.m_Min[axis] = out.m_Min[axis] < -1.0f ? -1.0f : out.m_Min[axis];
        out.m_Max[axis] = out.m_Max[axis] > 1.0f ? 1.0f : out.m_Max[axis];
    }
}
