#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/SourceTree.h"

namespace IntersectionTestsDetail
{
// ---- boxes

TEST(IntersectionTests, TouchingBoxesIntersectOnlyInTheInclusiveTests)
{
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const AABB touching(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    const AABB overlapping(Vector3f(1.5f, 0.5f, -0.5f), Vector3f(1, 1, 1));
    const AABB apart(Vector3f(0, 2.5f, 0), Vector3f(1, 1, 1));
    struct Case
    {
        const AABB& b;
        bool strict, inclusive;
    } cases[] = {{touching, false, true}, {overlapping, true, true}, {apart, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.b.m_Center.y);
        EXPECT_EQ(c.strict, IntersectAABBAABB(a, c.b));
        EXPECT_EQ(c.inclusive, IntersectAABBAABBInclusive(a, c.b));
        EXPECT_EQ(c.inclusive, IntersectMinMaxAABB(MinMaxAABB(a), MinMaxAABB(c.b)));
    }
}

TEST(IntersectionTests, IntersectionOfMinMaxBoxesIsTheirCommonBoxAndLeavesOutAloneWhenApart)
{
    const MinMaxAABB a(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    const MinMaxAABB b(Vector3f(1, -1, 1.5f), Vector3f(3, 1, 4));
    MinMaxAABB out;
    ASSERT_TRUE(IntersectionMinMaxAABB(a, b, out));
    EXPECT_EQ(Vector3f(1, 0, 1.5f), out.m_Min);
    EXPECT_EQ(Vector3f(2, 1, 2), out.m_Max);

    const MinMaxAABB far(Vector3f(5, 5, 5), Vector3f(6, 6, 6));
    MinMaxAABB untouched(Vector3f(7, 7, 7), Vector3f(8, 8, 8));
    EXPECT_FALSE(IntersectionMinMaxAABB(a, far, untouched));
    EXPECT_EQ(Vector3f(7, 7, 7), untouched.m_Min);
}

TEST(IntersectionTests, SphereAgainstBoxIsStrictAtTheSurface)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectSphereAABB(Sphere{Vector3f(3, 0, 0), 2.0f}, box));  // touches the face
    EXPECT_TRUE(IntersectSphereAABB(Sphere{Vector3f(3, 0, 0), 2.01f}, box));
    EXPECT_TRUE(IntersectSphereAABB(Sphere{Vector3f(0.5f, 0, 0), 0.1f}, box));  // inside
    // Past a corner the distance counts on every axis: sqrt(3) from (2, 2, 2).
    EXPECT_FALSE(IntersectSphereAABB(Sphere{Vector3f(2, 2, 2), 1.7f}, box));
    EXPECT_TRUE(IntersectSphereAABB(Sphere{Vector3f(2, 2, 2), 1.74f}, box));
}

// ---- planes

Plane MakePlane(Vector3f n, float d) { return Plane(n, d); }

TEST(IntersectionTests, BoxPlaneTestsWithoutPlanesAcceptEverything)
{
    const AABB box(Vector3f(100, 0, 0), Vector3f(1, 1, 1));
    const Plane behind = MakePlane(Vector3f(-1, 0, 0), 0.0f);  // box lies behind it
    EXPECT_TRUE(IntersectAABBPlanes(box, &behind, 0));
    EXPECT_TRUE(IntersectAABBPlanes(box, &behind, -3));
    EXPECT_FALSE(IntersectAABBPlanes(box, &behind, 1));
    EXPECT_TRUE(IntersectAABBPlaneMask(box, &behind, 0));
    EXPECT_FALSE(IntersectAABBPlaneMask(box, &behind, 1));

    const Plane planes[3] = {MakePlane(Vector3f(1, 0, 0), 0), behind, MakePlane(Vector3f(0, 1, 0), 5)};
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0b101));
    EXPECT_FALSE(IntersectAABBPlaneMask(box, planes, 0b010));
    // A box straddling a plane is not behind it.
    EXPECT_TRUE(IntersectAABBPlanes(AABB(Vector3f(-0.5f, 0, 0), Vector3f(1, 1, 1)), &behind, 1));
}

TEST(IntersectionTests, SixPlanesArePaddedToEightByRepeatingTheLast)
{
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = MakePlane(Vector3f(float(i), float(i + 10), float(i + 20)), float(i + 30));
    OptimizedPlaneGroup groups[2];
    ASSERT_EQ(8, PrepareOptimizedPlanes(planes, 6, groups));
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const Plane& p = planes[i < 6 ? i : 5];
        EXPECT_EQ(p.normal.x, groups[i / 4].nx[i % 4]);
        EXPECT_EQ(p.normal.y, groups[i / 4].ny[i % 4]);
        EXPECT_EQ(p.normal.z, groups[i / 4].nz[i % 4]);
        EXPECT_EQ(p.distance, groups[i / 4].d[i % 4]);
    }
    EXPECT_EQ(4, PrepareOptimizedPlanes(planes, 4, groups));
    EXPECT_EQ(0, PrepareOptimizedPlanes(planes, 0, groups));
}

TEST(IntersectionTests, FourWideTestsAgreeWithThePlaneByPlaneTestsOnRandomShapes)
{
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int planeCount : {1, 5, 6, 9})
    {
        SCOPED_TRACE(planeCount);
        Plane planes[9];
        for (int i = 0; i < planeCount; ++i)
            planes[i] = MakePlane(Normalize(Vector3f(unit(rng), unit(rng), unit(rng))), 4.0f * unit(rng) + 3.0f);
        OptimizedPlaneGroup groups[3];
        const int padded = PrepareOptimizedPlanes(planes, planeCount, groups);
        int inside = 0;
        for (int k = 0; k < 10000; ++k)
        {
            const Vector3f c(8 * unit(rng), 8 * unit(rng), 8 * unit(rng));
            const AABB box(c, Vector3f(1.5f + unit(rng), 1.5f + unit(rng), 1.5f + unit(rng)));
            const bool expected = IntersectAABBPlanes(box, planes, planeCount);
            ASSERT_EQ(expected, IntersectAABBOptimizedPlanes(box, groups, padded)) << k;
            inside += expected;

            const Sphere s{c, 1.5f + unit(rng)};
            bool sphereExpected = true;
            for (int i = 0; i < planeCount; ++i)
                sphereExpected &= !(planes[i].GetDistanceToPoint(s.center) < -s.radius);
            ASSERT_EQ(sphereExpected, IntersectSphereOptimizedPlanes(s, groups, padded)) << k;
        }
        // Both answers occur, or the comparison proves little.
        EXPECT_GT(inside, 100);
        EXPECT_LT(inside, 9900);
    }
}

// ---- rays and segments

TEST(IntersectionTests, RayPlaneHitsOnlyStrictlyAheadAndNeverWhenParallel)
{
    const Plane ground = MakePlane(Vector3f(0, 1, 0), 0.0f);
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit, frontFacingHit;
        float t;
    } cases[] = {
        {"down onto it", {Vector3f(0, 2, 0), Vector3f(0, -1, 0)}, true, true, 2.0f},
        {"up from below", {Vector3f(0, -2, 0), Vector3f(0, 2, 0)}, true, false, 1.0f},
        {"parallel", {Vector3f(0, 2, 0), Vector3f(1, 1e-7f, 0)}, false, false, 0.0f},
        {"starting on it", {Vector3f(3, 0, 0), Vector3f(0, -1, 0)}, false, false, 0.0f},
        {"away from it", {Vector3f(0, 2, 0), Vector3f(0, 1, 0)}, false, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float t = -7.0f;
        EXPECT_EQ(c.hit, IntersectRayPlane(c.ray, ground, t));
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(c.t, t);
        }
        EXPECT_EQ(c.frontFacingHit, IntersectRayPlaneFrontFacing(c.ray, ground, t));
    }
}

TEST(IntersectionTests, NearestPlaneHitIsTheSmallestFrontFacingOne)
{
    const Ray ray{Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    const Plane planes[4] = {
        MakePlane(Vector3f(-1, 0, 0), 5.0f),   // facing the ray, t = 5
        MakePlane(Vector3f(1, 0, 0), -1.0f),   // t = 1 but seen from behind
        MakePlane(Vector3f(-1, 0, 0), 3.0f),   // facing, t = 3
        MakePlane(Vector3f(0, 1, 0), 1.0f),    // parallel
    };
    int index = 99;
    EXPECT_FLOAT_EQ(3.0f, IntersectRayPlanesNearest(ray, planes, 4, index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(-1.0f, IntersectRayPlanesNearest(ray, planes, 0, index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(-1.0f, IntersectRayPlanesNearest(ray, planes + 1, 1, index));
    EXPECT_EQ(-1, index);
}

TEST(IntersectionTests, PenetrationDepthIsTheShallowestOfThePlanesThePointIsBehind)
{
    const Plane planes[3] = {MakePlane(Vector3f(1, 0, 0), 0.0f), MakePlane(Vector3f(0, 1, 0), 0.0f),
        MakePlane(Vector3f(0, 0, 1), 0.0f)};
    EXPECT_FLOAT_EQ(0.5f, PlanesPenetrationDepth(Vector3f(-2, -0.5f, 1), planes, 3));
    EXPECT_EQ(0.0f, PlanesPenetrationDepth(Vector3f(1, 1, 1), planes, 3));
    EXPECT_EQ(0.0f, PlanesPenetrationDepth(Vector3f(-1, -1, -1), planes, 0));
}

TEST(IntersectionTests, SegmentPlaneCrossesOnlyWithinTheSegment)
{
    const Plane plane = MakePlane(Vector3f(0, 0, 1), -1.0f);  // z = 1
    Vector3f out;
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(2, 0, 0), Vector3f(2, 0, 4), plane, out));
    EXPECT_EQ(Vector3f(2, 0, 1), out);
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 0, 1), plane, out));  // ends on it
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 2), Vector3f(0, 0, 4), plane, out));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(5, 0, 0), plane, out));  // parallel
}

TEST(IntersectionTests, RayTriangleCountsEdgesAndBothFacesButNotHitsBehind)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float t;
    } cases[] = {
        {"through the inside", {Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, -1)}, true, 2.0f},
        {"from the back face", {Vector3f(0.25f, 0.25f, -3), Vector3f(0, 0, 1)}, true, 3.0f},
        {"on the edge u = 0", {Vector3f(0, 0.5f, 1), Vector3f(0, 0, -1)}, true, 1.0f},
        {"behind the origin", {Vector3f(0.25f, 0.25f, -1), Vector3f(0, 0, -1)}, false, 0.0f},
        {"beside it", {Vector3f(0.75f, 0.75f, 1), Vector3f(0, 0, -1)}, false, 0.0f},
        {"in its plane", {Vector3f(-1, 0.2f, 0), Vector3f(1, 0, 0)}, false, 0.0f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        float t = -7.0f;
        EXPECT_EQ(k.hit, IntersectRayTriangle(k.ray, a, b, c, t));
        EXPECT_EQ(k.hit, IntersectRayTriangle(k.ray, a, b, c));
        if (k.hit)
        {
            EXPECT_FLOAT_EQ(k.t, t);
        }
    }
    EXPECT_FLOAT_EQ(0.5f, TriangleArea3D(a, b, c));
    EXPECT_FLOAT_EQ(2.0f, TriangleArea3D(Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2)));
}

TEST(IntersectionTests, SegmentLine2DToleratesATinyOvershootOfTheSegmentEnd)
{
    // The segment runs from x = 0 to x = 1; the vertical line sits where t should land.
    struct Case
    {
        float lineX;
        bool hit;
    } cases[] = {{0.5f, true}, {1.0f, true}, {1.000005f, true}, {1.0001f, false}, {-0.000005f, true}, {-0.0001f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lineX);
        Vector2f out(-9, -9);
        EXPECT_EQ(c.hit, IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(c.lineX, -1), Vector2f(c.lineX, 3), out));
        if (c.hit)
        {
            EXPECT_NEAR(c.lineX, out.x, 1e-6f);
        }
    }
    Vector2f out;
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(5, 1), out));
}

// ---- sphere against a transformed box

TEST(IntersectionTests, SphereAgainstTransformedBoxAgreesWithTheReferenceInEveryMode)
{
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Geometry/Tests/fixtures/SphereTransformedBoxCases.txt"));
    ASSERT_TRUE(file.good());
    std::string line;
    int cases[3] = {};
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        int mode, expected;
        Matrix4x4f m;
        AABB box;
        Sphere s;
        in >> mode;
        for (float& e : m.m_Data)
            in >> e;
        in >> box.m_Center.x >> box.m_Center.y >> box.m_Center.z >> box.m_Extent.x >> box.m_Extent.y >> box.m_Extent.z;
        in >> s.center.x >> s.center.y >> s.center.z >> s.radius >> expected;
        ASSERT_FALSE(in.fail()) << line;
        SCOPED_TRACE(line);
        EXPECT_EQ(expected != 0, IntersectSphereTransformedAABB(box, m, mode, s));
        ++cases[mode];
    }
    for (int count : cases)
        EXPECT_GE(count, 100);
}

TEST(IntersectionTests, RigidSphereBoxTestMatchesTheWorldBoxForAnAxisAlignedTransform)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(10, 0, 0));
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, kSphereBoxRigid, Sphere{Vector3f(12.5f, 0, 0), 1.6f}));
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, m, kSphereBoxRigid, Sphere{Vector3f(12.5f, 0, 0), 1.4f}));
    // Scaled by 2 the box reaches x = 12: the uniform mode takes the scale, the general one too.
    m.Scale(Vector3f(2, 2, 2));
    for (int mode : {int(kSphereBoxUniformScale), int(kSphereBoxGeneral)})
    {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, mode, Sphere{Vector3f(12.5f, 0, 0), 0.6f}));
        EXPECT_FALSE(IntersectSphereTransformedAABB(box, m, mode, Sphere{Vector3f(12.5f, 0, 0), 0.4f}));
    }
}
}
