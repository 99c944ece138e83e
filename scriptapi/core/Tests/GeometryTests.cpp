#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include "scriptapi/core/Geometry.h"

namespace
{
using namespace KelvoEngine;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectVector(const Vector3& expected, const Vector3& actual)
{
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.z, actual.z);
}

void ExpectRect(const Rect& expected, const Rect& actual)
{
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.width, actual.width);
    EXPECT_EQ(expected.height, actual.height);
}

TEST(GeometryTests, RectContainsMinimumEdgesButNotMaximumEdgesOrNaN)
{
    const Rect rect(0.0f, 0.0f, 10.0f, 10.0f);
    struct Case
    {
        Vector2 point;
        bool inside;
    } cases[] = {
        {{0.0f, 0.0f}, true}, {{10.0f, 5.0f}, false}, {{5.0f, 10.0f}, false}, {{9.99f, 9.99f}, true},
        {{-0.01f, 5.0f}, false}, {{kNaN, 5.0f}, false}, {{5.0f, kNaN}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(c.inside, rect.Contains(c.point));
        EXPECT_EQ(c.inside, rect.Contains(Vector3(c.point.x, c.point.y, 123.0f)));
    }
}

TEST(GeometryTests, RectOverlapsIsStrictAndOrdersInverseRectanglesOnlyWhenAsked)
{
    const Rect rect(0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_FALSE(rect.Overlaps(Rect(10.0f, 0.0f, 5.0f, 5.0f)));
    EXPECT_TRUE(rect.Overlaps(Rect(9.9f, 0.0f, 5.0f, 5.0f)));
    EXPECT_FALSE(rect.Overlaps(Rect(0.0f, -5.0f, 5.0f, 5.0f)));
    const Rect inverse(10.0f, 10.0f, -5.0f, -5.0f);
    EXPECT_FALSE(inverse.Overlaps(Rect(6.0f, 6.0f, 1.0f, 1.0f)));
    EXPECT_FALSE(inverse.Overlaps(Rect(6.0f, 6.0f, 1.0f, 1.0f), false));
    EXPECT_TRUE(inverse.Overlaps(Rect(6.0f, 6.0f, 1.0f, 1.0f), true));
    EXPECT_TRUE(Rect(6.0f, 6.0f, 1.0f, 1.0f).Overlaps(inverse, true));
    // Ordering leaves the caller's rectangle as it was.
    ExpectRect(Rect(10.0f, 10.0f, -5.0f, -5.0f), inverse);
}

TEST(GeometryTests, RectEdgeSettersKeepTheOppositeEdge)
{
    Rect a(0.0f, 0.0f, 10.0f, 10.0f);
    a.set_xMin(4.0f);
    ExpectRect(Rect(4.0f, 0.0f, 6.0f, 10.0f), a);
    Rect b(0.0f, 0.0f, 10.0f, 10.0f);
    b.set_xMax(4.0f);
    ExpectRect(Rect(0.0f, 0.0f, 4.0f, 10.0f), b);
    Rect c(1.0f, 2.0f, 10.0f, 10.0f);
    c.set_yMin(5.0f);
    ExpectRect(Rect(1.0f, 5.0f, 10.0f, 7.0f), c);
    c.set_yMax(6.0f);
    ExpectRect(Rect(1.0f, 5.0f, 10.0f, 1.0f), c);
    c.set_x(3.0f);
    ExpectRect(Rect(3.0f, 5.0f, 10.0f, 1.0f), c);
    EXPECT_EQ(13.0f, c.get_right());
    EXPECT_EQ(6.0f, c.get_bottom());
    EXPECT_EQ(8.0f, c.get_center().x);
    EXPECT_EQ(5.5f, c.get_center().y);
    ExpectRect(Rect(0.0f, 0.0f, 0.0f, 0.0f), Rect::get_zero());
}

TEST(GeometryTests, RectOperatorIsExactWhileEqualsTakesNaNAsEqual)
{
    const Rect withNaN(0.0f, kNaN, 1.0f, 1.0f);
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN != withNaN);
    EXPECT_TRUE(withNaN.Equals(withNaN));
    EXPECT_TRUE(withNaN.Equals(managed::Box(withNaN)));
    EXPECT_FALSE(withNaN.Equals(managed::Ref<System::Object>()));
    EXPECT_FALSE(Rect().Equals(managed::Box(Vector4())));
    EXPECT_TRUE(Rect(1.0f, 2.0f, 3.0f, 4.0f) == Rect(Vector2(1.0f, 2.0f), Vector2(3.0f, 4.0f)));
    EXPECT_EQ(Rect(1.0f, 2.0f, 3.0f, 4.0f).GetHashCode(), Rect(1.0f, 2.0f, 3.0f, 4.0f).GetHashCode());
    EXPECT_NE(Rect(1.0f, 2.0f, 3.0f, 4.0f).GetHashCode(), Rect(2.0f, 1.0f, 3.0f, 4.0f).GetHashCode());
    EXPECT_EQ("(x:1.00, y:2.00, width:3.50, height:-4.00)", managed::ToUtf8(Rect(1.0f, 2.0f, 3.5f, -4.0f).ToString()));
}

TEST(GeometryTests, BoundsEncapsulateRecomputesCentreAndExtents)
{
    Bounds box(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 4.0f, 6.0f));
    ExpectVector(Vector3(1.0f, 2.0f, 3.0f), box.get_extents());
    ExpectVector(Vector3(-1.0f, -2.0f, -3.0f), box.get_min());
    ExpectVector(Vector3(1.0f, 2.0f, 3.0f), box.get_max());
    ExpectVector(Vector3(2.0f, 4.0f, 6.0f), box.get_size());
    box.Encapsulate(Vector3(5.0f, 0.0f, 0.0f));
    ExpectVector(Vector3(-1.0f, -2.0f, -3.0f), box.get_min());
    ExpectVector(Vector3(5.0f, 2.0f, 3.0f), box.get_max());
    ExpectVector(Vector3(2.0f, 0.0f, 0.0f), box.get_center());
    box.set_size(Vector3(1.0f, 1.0f, 1.0f));
    ExpectVector(Vector3(0.5f, 0.5f, 0.5f), box.get_extents());
}

TEST(GeometryTests, BoundsOperatorIsApproximateAndEqualsExact)
{
    const Bounds a(Vector3(1.0f, 2.0f, 3.0f), Vector3(2.0f, 2.0f, 2.0f));
    const Bounds b(Vector3(1.0f, 2.0f, 3.000001f), Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(a.Equals(managed::Box(a)));
    EXPECT_FALSE(a.Equals(managed::Box(Rect())));
    EXPECT_EQ(a.m_Center.GetHashCode() ^ (a.m_Extents.GetHashCode() << 2), a.GetHashCode());
    EXPECT_EQ("Center: (1.0, 2.0, 3.0), Extents: (1.0, 1.0, 1.0)", managed::ToUtf8(a.ToString()));
}

TEST(GeometryTests, RayNormalisesItsDirectionAndAZeroDirectionStaysZero)
{
    const Ray ray(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 5.0f));
    ExpectVector(Vector3(0.0f, 0.0f, 1.0f), ray.get_direction());
    ExpectVector(Vector3(0.0f, 0.0f, 2.0f), ray.GetPoint(2.0f));
    const Ray still(Vector3(1.0f, 2.0f, 3.0f), Vector3(0.0f, 0.0f, 0.0f));
    ExpectVector(Vector3(0.0f, 0.0f, 0.0f), still.get_direction());
    ExpectVector(Vector3(1.0f, 2.0f, 3.0f), still.GetPoint(100.0f));
    EXPECT_EQ("Origin: (0.0, 0.0, 0.0), Dir: (0.0, 0.0, 1.0)", managed::ToUtf8(ray.ToString()));
}

TEST(GeometryTests, IntRangeEndWraps)
{
    EXPECT_EQ(8, IntRange(5, 3).get_end());
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), IntRange(std::numeric_limits<int32_t>::max(), 1).get_end());
}

TEST(GeometryTests, PlaneRaycastWritesEnterForHitsMissesAndParallelRays)
{
    const Plane plane(Vector3(0.0f, 2.0f, 0.0f), Vector3(0.0f, 3.0f, 0.0f));
    ExpectVector(Vector3(0.0f, 1.0f, 0.0f), plane.get_normal());
    EXPECT_EQ(-3.0f, plane.get_distance());
    struct Case
    {
        Vector3 direction;
        float enter;
        bool hit;
    } cases[] = {
        {{0.0f, -1.0f, 0.0f}, 2.0f, true},
        {{0.0f, 1.0f, 0.0f}, -2.0f, false},
        {{1.0f, 0.0f, 0.0f}, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.direction.y);
        float enter = 99.0f;
        EXPECT_EQ(c.hit, plane.Raycast(Ray(Vector3(0.0f, 5.0f, 0.0f), c.direction), enter));
        EXPECT_EQ(c.enter, enter);
    }
}

TEST(GeometryTests, PlaneWithAZeroNormalHasNegativeZeroDistanceAndSeesEveryRayParallel)
{
    const Plane plane(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 3.0f));
    ExpectVector(Vector3(0.0f, 0.0f, 0.0f), plane.get_normal());
    EXPECT_EQ(0.0f, plane.get_distance());
    EXPECT_TRUE(std::signbit(plane.get_distance()));
    float enter = 99.0f;
    EXPECT_FALSE(plane.Raycast(Ray(Vector3(0.0f, 5.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f)), enter));
    EXPECT_EQ(0.0f, enter);
    EXPECT_EQ("(normal:(0.0, 1.0, 0.0), distance:-3.0)",
        managed::ToUtf8(Plane(Vector3(0.0f, 2.0f, 0.0f), Vector3(0.0f, 3.0f, 0.0f)).ToString()));
}
}
