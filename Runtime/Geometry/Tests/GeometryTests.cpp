#include <gtest/gtest.h>

#include <math.h>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Frustum.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// ---- boxes

TEST(AABBTests, TransformedBoxIsTheBoxOfTheEightTransformedCorners)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.0f, -2.0f, 3.0f), Quaternionf(0.2f, 0.3f, -0.1f, 0.927362f), Vector3f(2.0f, -1.0f, 0.5f));
    const AABB box(Vector3f(0.5f, 1.0f, -1.5f), Vector3f(1.0f, 2.0f, 0.25f));
    MinMaxAABB corners;
    for (int k = 0; k < 8; ++k)
    {
        const Vector3f sign((k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f);
        corners.Encapsulate(m.MultiplyPoint3(box.m_Center + Scale(sign, box.m_Extent)));
    }
    const AABB out = TransformAABB(box, m);
    ExpectNear(corners.GetCenter(), out.GetCenter(), 1e-5f);
    ExpectNear(corners.GetExtent(), out.GetExtent(), 1e-5f);
}

TEST(AABBTests, EmptyMinMaxBoxStaysEmptyThroughAMatrix)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    MinMaxAABB out(Vector3f::zero(), Vector3f::one());
    TransformAABB(MinMaxAABB(), m, out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(INFINITY, out.m_Min.x);
}

TEST(AABBTests, EncapsulateAndInsideAreInclusive)
{
    AABB box(Vector3f::zero(), Vector3f::one());
    box.Encapsulate(Vector3f(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), box.GetCenter());
    EXPECT_EQ(Vector3f(2.0f, 1.0f, 1.0f), box.GetExtent());
    EXPECT_TRUE(box.IsInside(Vector3f(3.0f, 1.0f, -1.0f)));
    EXPECT_FALSE(box.IsInside(Vector3f(3.01f, 0.0f, 0.0f)));
    EXPECT_TRUE(box.IsFinite());
    EXPECT_FALSE(AABB(Vector3f(NAN, 0.0f, 0.0f), Vector3f::one()).IsFinite());
}

// Records field names and float values, the way every transfer kind walks a structure.
struct FieldRecorder
{
    std::vector<std::string> names;
    std::vector<float> values;
    template<class T>
    void Transfer(T& data, const char* name)
    {
        names.push_back(name);
        SerializeTraits<T>::Transfer(data, *this);
    }
    void Transfer(float& data, const char* name)
    {
        names.push_back(name);
        values.push_back(data);
    }
};

TEST(AABBTests, StoredAsCenterThenExtent)
{
    AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f));
    FieldRecorder recorder;
    box.Transfer(recorder);
    EXPECT_STREQ("AABB", SerializeTraits<AABB>::GetTypeString());
    const std::vector<std::string> names = {"m_Center", "x", "y", "z", "m_Extent", "x", "y", "z"};
    EXPECT_EQ(names, recorder.names);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), recorder.values);
}

// ---- polygon paths

TEST(Polygon2DTests, SetPathOutsideThePathsLogsAndChangesNothing)
{
    const Vector2f points[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    Polygon2D polygon;
    polygon.MakeUnitSquare();
    struct Case
    {
        int32_t index;
    } cases[] = {{-1}, {1}, {7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        LogCapture log;
        EXPECT_FALSE(polygon.SetPath(c.index, points, 3));
        EXPECT_EQ(std::vector<std::string>{"Failed setting path. Index is out of bounds."}, log.Messages());
        ASSERT_EQ(1u, polygon.GetPathCount());
        EXPECT_EQ(4u, polygon.GetPath(0).size());
    }
}

TEST(Polygon2DTests, SetPathZeroOnAnEmptyPolygonMakesTheFirstPath)
{
    const Vector2f points[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    Polygon2D polygon(kMemTempAlloc);
    ASSERT_TRUE(polygon.SetPath(0, points, 3));
    ASSERT_EQ(1u, polygon.GetPathCount());
    EXPECT_EQ(Vector2f(1, 0), polygon.GetPath(0)[1]);
    EXPECT_EQ(kMemTempAlloc.identifier, polygon.GetPath(0).get_memory_label().identifier);

    const Vector2f replacement[1] = {Vector2f(5, 5)};
    ASSERT_TRUE(polygon.SetPath(0, replacement, 1));
    EXPECT_EQ(1u, polygon.GetPath(0).size());
}

TEST(Polygon2DTests, SetPathCountAddsEmptyPathsAndDropsSurplusOnes)
{
    Polygon2D polygon;
    polygon.MakeUnitSquare();
    polygon.SetPathCount(3);
    ASSERT_EQ(3u, polygon.GetPathCount());
    EXPECT_EQ(4u, polygon.GetPath(0).size());
    EXPECT_TRUE(polygon.GetPath(2).empty());
    polygon.SetPathCount(0);
    EXPECT_EQ(0u, polygon.GetPathCount());
}

TEST(Polygon2DTests, MakeRegularStartsAboveTheCenterAndRunsCounterClockwise)
{
    Polygon2D polygon;
    polygon.MakeRegular(4, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(1u, polygon.GetPathCount());
    const Vector2f expected[4] = {Vector2f(0, 1), Vector2f(-1, 0), Vector2f(0, -1), Vector2f(1, 0)};
    ASSERT_EQ(4u, polygon.GetPath(0).size());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, polygon.GetPath(0)[i].x, 1e-6f);
        EXPECT_NEAR(expected[i].y, polygon.GetPath(0)[i].y, 1e-6f);
    }
    polygon.MakeRegular(3, Vector2f(2, 1), Vector2f(10, 20));
    EXPECT_NEAR(10.0f - 2.0f * sinf(2.0943952f), polygon.GetPath(0)[1].x, 1e-5f);
    EXPECT_NEAR(20.0f + cosf(2.0943952f), polygon.GetPath(0)[1].y, 1e-5f);
}

// Fault pinned: a count of 0 divided by zero and a negative one sized a huge path.
TEST(Polygon2DTests, MakeRegularWithoutPointsMakesOneEmptyPath)
{
    for (int32_t count : {0, -5})
    {
        SCOPED_TRACE(count);
        Polygon2D polygon;
        polygon.MakeUnitSquare();
        polygon.SetPathCount(2);
        polygon.MakeRegular(count, Vector2f(1, 1), Vector2f(0, 0));
        ASSERT_EQ(1u, polygon.GetPathCount());
        EXPECT_TRUE(polygon.GetPath(0).empty());
    }
}

TEST(Polygon2DTests, ZeroNonFiniteReplacesOnlyBrokenPoints)
{
    const Vector2f points[3] = {Vector2f(INFINITY, 1), Vector2f(2, NAN), Vector2f(3, 4)};
    Polygon2D polygon;
    polygon.SetPath(0, points, 3);
    polygon.ZeroNonFinite();
    EXPECT_EQ(Vector2f(0, 0), polygon.GetPath(0)[0]);
    EXPECT_EQ(Vector2f(0, 0), polygon.GetPath(0)[1]);
    EXPECT_EQ(Vector2f(3, 4), polygon.GetPath(0)[2]);
}

class ShapeSourceDouble final : public IPolygonShapeSource
{
public:
    const Polygon2DPaths& GetPhysicsShapes() const override { return stored; }
    void GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection, Polygon2DPaths& out) const override
    {
        lastDetail = detail;
        lastTolerance = alphaTolerance;
        lastHoles = holeDetection;
        out.clear();
        out.push_back(Polygon2DPath{Vector2f(0, 0), Vector2f(1, 1)});
    }
    Polygon2DPaths stored;
    mutable float lastDetail = -1.0f;
    mutable int lastTolerance = -1;
    mutable bool lastHoles = false;
};

TEST(Polygon2DTests, FromShapeSourceCopiesStoredShapesOrTheGeneratedOutlinePlusTheOffset)
{
    ShapeSourceDouble source;
    Polygon2D polygon;
    polygon.FromShapeSource(source, Vector2f(10, 20), 0.25f, 7, true);
    ASSERT_EQ(1u, polygon.GetPathCount());
    EXPECT_EQ(Vector2f(11, 21), polygon.GetPath(0)[1]);
    EXPECT_EQ(0.25f, source.lastDetail);
    EXPECT_EQ(7, source.lastTolerance);
    EXPECT_TRUE(source.lastHoles);

    source.stored.push_back(Polygon2DPath{Vector2f(1, 2)});
    source.stored.push_back(Polygon2DPath{Vector2f(3, 4), Vector2f(5, 6)});
    source.lastDetail = -1.0f;
    polygon.FromShapeSource(source, Vector2f(0, 0), 0.5f, 0, false);
    EXPECT_EQ(-1.0f, source.lastDetail); // stored shapes win, nothing generated
    ASSERT_EQ(2u, polygon.GetPathCount());
    EXPECT_EQ(Vector2f(5, 6), polygon.GetPath(1)[1]);
}

// ---- frusta

const Vector3f kCube[8] = {Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
    Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};

TEST(FrustumTests, IdentityGivesTheCubeCornersInOrder)
{
    Vector3f corners[8];
    ComputeFrustumCorners(Matrix4x4f(), corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(kCube[i], corners[i]);
}

TEST(FrustumTests, InverseViewProjectionGivesTheWorldFrustum)
{
    // A camera at (1, 2, 3) looking down -z: 90 degrees vertical, aspect 2, near 1, far 10.
    Matrix4x4f projection, view, viewProjection, inverse;
    projection.SetPerspective(90.0f, 2.0f, 1.0f, 10.0f);
    view.SetTranslate(Vector3f(-1.0f, -2.0f, -3.0f));
    MultiplyMatrices4x4(projection, view, viewProjection);
    ASSERT_TRUE(InvertMatrixFull(viewProjection, inverse));
    Vector3f corners[8];
    ComputeFrustumCorners(inverse, corners);
    for (int k = 0; k < 8; ++k)
    {
        SCOPED_TRACE(k);
        // tan(45 degrees) = 1: half height = distance, half width = 2 x distance.
        const float distance = k < 4 ? 1.0f : 10.0f;
        const Vector3f expected(1.0f + kCube[k].x * 2.0f * distance, 2.0f + kCube[k].y * distance, 3.0f - distance);
        ExpectNear(expected, corners[k], 2e-4f * distance);
    }

    Vector3f sliced[8];
    SliceFrustumCorners(corners, 0.0f, 0.5f, sliced);
    ExpectNear(corners[0], sliced[0], 1e-6f);
    ExpectNear((corners[2] + corners[6]) * 0.5f, sliced[6], 1e-4f);
}

TEST(FrustumTests, CornersWithoutWBecomeTheOrigin)
{
    Matrix4x4f m;
    m.Get(3, 3) = 0.0f; // w = 0 for every corner
    Vector3f corners[8];
    ComputeFrustumCorners(m, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Vector3f::zero(), corners[i]);
    m.Get(3, 3) = 1e-7f;
    ComputeFrustumCorners(m, corners);
    EXPECT_EQ(Vector3f::zero(), corners[3]);
}

// ---- screen box

Matrix4x4f Perspective()
{
    Matrix4x4f m;
    m.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    return m;
}

TEST(ClippedScreenBoxTests, CasesOfVisibleHiddenAndOffScreenPolygons)
{
    const Vector3f inFront[4] = {Vector3f(-1, -1, -4), Vector3f(1, -1, -4), Vector3f(1, 1, -4), Vector3f(-1, 1, -4)};
    const Vector3f behind[3] = {Vector3f(-1, -1, 4), Vector3f(1, -1, 4), Vector3f(0, 1, 4)};
    const Vector3f right[3] = {Vector3f(10, -1, -4), Vector3f(12, -1, -4), Vector3f(11, 1, -4)};
    const Vector3f straddling[3] = {Vector3f(0, 0, -4), Vector3f(0, 0, 4), Vector3f(0.5f, 0.5f, -4)};
    const Vector3f huge[4] = {Vector3f(-50, -50, -2), Vector3f(50, -50, -2), Vector3f(50, 50, -2), Vector3f(-50, 50, -2)};
    struct Case
    {
        const char* name;
        const Vector3f* points;
        int count;
        bool empty;
        Vector2f minXY, maxXY;
    } cases[] = {
        {"in front", inFront, 4, false, Vector2f(-0.25f, -0.25f), Vector2f(0.25f, 0.25f)},
        {"wholly behind", behind, 3, true, {}, {}},
        {"right of the screen", right, 3, true, {}, {}},
        {"clamped to the screen", huge, 4, false, Vector2f(-1, -1), Vector2f(1, 1)},
        {"no polygon", inFront, 0, true, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MinMaxAABB box;
        const int counts[1] = {c.count};
        ClippedScreenBox(c.points, counts, c.count == 0 ? 0 : 1, Perspective(), box);
        EXPECT_EQ(c.empty, box.IsEmpty());
        if (c.empty)
        {
            EXPECT_EQ(INFINITY, box.m_Min.x);
            EXPECT_EQ(-INFINITY, box.m_Max.x);
            continue;
        }
        EXPECT_NEAR(c.minXY.x, box.m_Min.x, 1e-5f);
        EXPECT_NEAR(c.minXY.y, box.m_Min.y, 1e-5f);
        EXPECT_NEAR(c.maxXY.x, box.m_Max.x, 1e-5f);
        EXPECT_NEAR(c.maxXY.y, box.m_Max.y, 1e-5f);
        EXPECT_LE(-1.0f, box.m_Min.z);
        EXPECT_GE(1.0f, box.m_Max.z);
    }

    // A polygon crossing the camera plane keeps its front part, clipped at the near plane.
    MinMaxAABB box;
    const int counts[1] = {3};
    ClippedScreenBox(straddling, counts, 1, Perspective(), box);
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_NEAR(-1.0f, box.m_Min.z, 1e-5f);
    EXPECT_GE(1.0f, box.m_Max.x);
}

TEST(ClippedScreenBoxTests, SeveralPolygonsUniteAndHiddenOnesAddNothing)
{
    const Vector3f points[7] = {Vector3f(-1, -1, -4), Vector3f(0, -1, -4), Vector3f(0, 0, -4), // front
        Vector3f(-1, -1, 4), Vector3f(1, -1, 4), Vector3f(1, 1, 4), Vector3f(-1, 1, 4)}; // behind
    const int counts[2] = {3, 4};
    MinMaxAABB box;
    ClippedScreenBox(points, counts, 2, Perspective(), box);
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_NEAR(-0.25f, box.m_Min.x, 1e-5f);
    EXPECT_NEAR(0.0f, box.m_Max.x, 1e-5f);
}

// Fault pinned: a polygon larger than the stack clip buffers was written past them.
TEST(ClippedScreenBoxTests, OversizedPolygonIsRefusedNotWrittenPastTheBuffers)
{
    Vector3f points[kMaxClippedScreenBoxPoints + 4];
    for (int i = 0; i < kMaxClippedScreenBoxPoints + 4; ++i)
        points[i] = Vector3f(cosf(i * 0.3f), sinf(i * 0.3f), i % 2 ? -4.0f : 4.0f);
    const int counts[1] = {kMaxClippedScreenBoxPoints + 4};
    LogCapture log;
    MinMaxAABB box;
    ClippedScreenBox(points, counts, 1, Perspective(), box);
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(1, log.CountContaining("exceeds the limit"));
}
}
