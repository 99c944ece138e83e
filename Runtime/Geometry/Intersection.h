#pragma once
// Stateless intersection tests shared by culling, lighting, queries, particles and UI:
// boxes against boxes, spheres and planes; rays and segments against planes and
// triangles; one 2D segment-line test. Whether a test is strict or inclusive at touching
// boundaries is part of its contract: callers rely on it to avoid counting an object twice.
// Pure functions; any thread.

#include <stdint.h>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;

// A plane n . p + d = 0; the signed distance of p is n . p + d (positive in front).
struct Plane
{
    Vector3f normal;
    float distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};

// The direction need not be normalised for the plane tests.
struct Ray
{
    Vector3f origin;
    Vector3f direction;
};

// Centre and radius, packed as four floats.
struct Sphere
{
    Vector3f center;
    float radius = 0.0f;
};

// Planes transposed into groups of four for four-wide evaluation: per group the four x,
// the four y, the four z components and the four distances (16 floats).
struct OptimizedPlaneGroup
{
    float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};

// ---- boxes
// Per axis |c1 - c2| < e1 + e2: boxes touching on a face do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Per axis |c1 - c2| <= e1 + e2: touching counts.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
// False when a.min > b.max or a.max < b.min on some axis: touching counts.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// When a and b intersect (as IntersectMinMaxAABB), out = their common box and true;
// otherwise out is left alone.
bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);

// ---- spheres
// r^2 > the squared distance from the centre to the box (strict).
bool IntersectSphereAABB(const Sphere& s, const AABB& box);

// How IntersectSphereTransformedAABB reads the box's local-to-world matrix.
enum SphereBoxTransformMode
{
    kSphereBoxRigid = 0,           // rotation and translation only
    kSphereBoxUniformScale = 1,    // rigid with one scale on all axes
    kSphereBoxGeneral = 2          // any affine matrix (non-uniform scale, skew)
};
// The sphere (world space) against the box in its local space, matrix = local-to-world.
// A general matrix whose axes are skewed (an axis pair with |cos| > 1e-4) is tested along
// the box's face normals, and then the test is a separating-axis one (largest distance
// below r); otherwise the distances along the three axes are summed as squares.
bool IntersectSphereTransformedAABB(const AABB& box, const Matrix4x4f& localToWorld, int mode, const Sphere& s);

// ---- planes
// False when the box lies wholly behind some plane; count <= 0 gives true.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
// IntersectAABBPlanes with the six planes of a frustum.
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// The same test over the planes whose bit is set in mask (bit i: plane i); mask 0 gives true.
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);

// Fills ceil(count / 4) groups, the last padded with copies of the last plane, and returns
// count rounded up to a multiple of 4 (0 for count <= 0). out must hold that many / 4 groups.
int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* out);
// IntersectAABBPlanes on a prepared set, four planes at a time. paddedCount is what
// PrepareOptimizedPlanes returned.
bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* planes, int paddedCount);
// False when the sphere lies wholly behind some plane (n . s + d < -r).
bool IntersectSphereOptimizedPlanes(const Sphere& s, const OptimizedPlaneGroup* planes, int paddedCount);

// ---- rays and segments
// |n . dir| <= 1e-6 (parallel) gives false; t = -(n . o + d) / (n . dir); true when t > 0,
// so a ray starting on the plane misses. t is written whenever the ray is not parallel.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
// As IntersectRayPlane, and false as well when the ray runs along the normal (n . dir > 0).
bool IntersectRayPlaneFrontFacing(const Ray& ray, const Plane& plane, float& t);
// The smallest t among the front-facing hits and that plane's index; -1.0 and index -1
// when nothing is hit (count <= 0 included).
float IntersectRayPlanesNearest(const Ray& ray, const Plane* planes, int count, int& index);
// Among the planes the point lies behind, the distance to the nearest one, as a positive
// depth; 0 when the point is in front of (or on) every plane.
float PlanesPenetrationDepth(const Vector3f& point, const Plane* planes, int count);
// The segment start..end against the plane: false when parallel (|n . (end - start)| <=
// 1e-6) or when the crossing lies outside the segment; else out = the crossing point.
bool IntersectSegmentPlane(const Vector3f& start, const Vector3f& end, const Plane& plane, Vector3f& out);
// Both faces count; a hit on an edge (u or v = 0, u + v = 1) counts; t < 0 misses.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// Half the length of (b - a) x (c - a).
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// The segment a0..a1 against the infinite line through b0 and b1. Parallel (|cross| <=
// 1e-6) gives false; the segment parameter may overshoot its ends by 1e-5 so a crossing
// at a shared end point is not lost to rounding. out = the crossing point.
bool IntersectSegmentLine2D(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1, Vector2f& out);
