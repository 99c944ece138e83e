#pragma once
// The script API's geometric value types: KelvoEngine.Rect (a 2D rectangle by position and
// size), Bounds (a 3D box by centre and half-extents), Ray (origin and unit direction),
// IntRange (a start and a length) and Plane (a unit normal and a distance). Rectangles, boxes
// and rays cross into the engine by address, so the layouts below are fixed and checked.
//
// Nothing normalises a rectangle's negative width or height, or a box's negative extents,
// except the inverse-tolerant overlap test. A rectangle's maximum edges are derived (x + width,
// y + height), never stored. A ray's direction is normalised when the ray is built.
//
// | type     | offset | size | field       |
// |----------|--------|------|-------------|
// | Rect     | 0      | 16   | x, y, width, height (floats) |
// | Bounds   | 0      | 12   | m_Center    |
// |          | 12     | 12   | m_Extents   |
// | Ray      | 0      | 12   | m_Origin    |
// |          | 12     | 12   | m_Direction |
// | IntRange | 0      | 8    | start, length (ints) |
// | Plane    | 0      | 12   | m_Normal    |
// |          | 12     | 4    | m_Distance  |

#include <cstddef>
#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
struct Rect
{
    KELVO_STRUCT(Rect)

    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}
    constexpr Rect(const Vector2& position, const Vector2& size) : x(position.x), y(position.y), width(size.x), height(size.y) {}
    void Set(float inX, float inY, float inWidth, float inHeight) { *this = Rect(inX, inY, inWidth, inHeight); }

    // The stored static (0, 0, 0, 0).
    static Rect get_zero();

    // ---- stored position and size
    float get_x() const { return x; }
    void set_x(float value) { x = value; }
    float get_y() const { return y; }
    void set_y(float value) { y = value; }
    float get_width() const { return width; }
    void set_width(float value) { width = value; }
    float get_height() const { return height; }
    void set_height(float value) { height = value; }
    Vector2 get_position() const { return Vector2(x, y); }
    Vector2 get_size() const { return Vector2(width, height); }
    Vector2 get_center() const { return Vector2(x + width * 0.5f, y + height * 0.5f); }

    // ---- derived edges
    float get_xMin() const { return x; }
    float get_yMin() const { return y; }
    float get_xMax() const { return width + x; }
    float get_yMax() const { return height + y; }
    Vector2 get_min() const { return Vector2(get_xMin(), get_yMin()); }
    Vector2 get_max() const { return Vector2(get_xMax(), get_yMax()); }
    // Moving a minimum edge keeps the opposite edge where it is.
    void set_xMin(float value)
    {
        width = get_xMax() - value;
        x = value;
    }
    void set_yMin(float value)
    {
        height = get_yMax() - value;
        y = value;
    }
    void set_xMax(float value) { width = value - x; }
    void set_yMax(float value) { height = value - y; }
    float get_left() const { return x; }
    float get_right() const { return x + width; }
    float get_top() const { return y; }
    float get_bottom() const { return y + height; }

    // ---- tests
    // Minimum edges inclusive, maximum edges exclusive; a NaN point is never inside.
    bool Contains(const Vector2& point) const
    {
        return point.x >= x && point.x < get_xMax() && point.y >= y && point.y < get_yMax();
    }
    bool Contains(const Vector3& point) const { return Contains(Vector2(point.x, point.y)); }
    // Strict on every edge, so rectangles that only touch do not overlap; negative sizes are
    // taken as stored.
    bool Overlaps(const Rect& other) const
    {
        return other.get_xMax() > get_xMin() && other.get_xMin() < get_xMax() && other.get_yMax() > get_yMin() &&
            other.get_yMin() < get_yMax();
    }
    // With allowInverse both rectangles are first turned to non-negative sizes.
    bool Overlaps(const Rect& other, bool allowInverse) const
    {
        return allowInverse ? OrderMinMax(*this).Overlaps(OrderMinMax(other)) : Overlaps(other);
    }

    // ---- equality and text
    // Exact float comparison: a NaN field makes two rectangles unequal.
    friend bool operator==(const Rect& a, const Rect& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
    friend bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
    // The class library's float equality per field: NaN equals NaN.
    bool Equals(const Rect& other) const
    {
        return VectorMath::FloatEquals(x, other.x) && VectorMath::FloatEquals(y, other.y) &&
            VectorMath::FloatEquals(width, other.width) && VectorMath::FloatEquals(height, other.height);
    }
    bool Equals(const managed::Ref<System::Object>& other) const { return VectorMath::BoxedEquals(*this, other); }
    int32_t GetHashCode() const
    {
        using VectorMath::FloatHash;
        return FloatHash(x) ^ (FloatHash(width) << 2) ^ (FloatHash(y) >> 2) ^ (FloatHash(height) >> 1);
    }
    managed::Ref<System::String> ToString() const;

private:
    static Rect OrderMinMax(Rect rect)
    {
        if (rect.x > rect.get_xMax())
        {
            const float edge = rect.get_xMax();
            rect.width = rect.x - edge;
            rect.x = edge;
        }
        if (rect.y > rect.get_yMax())
        {
            const float edge = rect.get_yMax();
            rect.height = rect.y - edge;
            rect.y = edge;
        }
        return rect;
    }
};

struct Bounds
{
    KELVO_STRUCT(Bounds)

    Vector3 m_Center;
    Vector3 m_Extents; // half the size on each axis

    constexpr Bounds() = default;
    Bounds(const Vector3& center, const Vector3& size) : m_Center(center), m_Extents(size * 0.5f) {}

    Vector3 get_center() const { return m_Center; }
    void set_center(const Vector3& value) { m_Center = value; }
    Vector3 get_extents() const { return m_Extents; }
    void set_extents(const Vector3& value) { m_Extents = value; }
    Vector3 get_size() const { return m_Extents * 2.0f; }
    void set_size(const Vector3& value) { m_Extents = value * 0.5f; }
    Vector3 get_min() const { return m_Center - m_Extents; }
    Vector3 get_max() const { return m_Center + m_Extents; }
    void SetMinMax(const Vector3& min, const Vector3& max)
    {
        m_Extents = (max - min) * 0.5f;
        m_Center = min + m_Extents;
    }
    // Centre and extents are recomputed even when the point was already inside.
    void Encapsulate(const Vector3& point) { SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point)); }

    // The approximate vector equality of centres and extents.
    friend bool operator==(const Bounds& a, const Bounds& b) { return a.m_Center == b.m_Center && a.m_Extents == b.m_Extents; }
    friend bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }
    // Exact per component.
    bool Equals(const Bounds& other) const { return m_Center.Equals(other.m_Center) && m_Extents.Equals(other.m_Extents); }
    bool Equals(const managed::Ref<System::Object>& other) const { return VectorMath::BoxedEquals(*this, other); }
    int32_t GetHashCode() const { return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2); }
    managed::Ref<System::String> ToString() const;
};

struct Ray
{
    KELVO_STRUCT(Ray)

    Vector3 m_Origin;
    Vector3 m_Direction; // unit length, or zero when built from a (nearly) zero vector

    constexpr Ray() = default;
    Ray(const Vector3& origin, const Vector3& direction) : m_Origin(origin), m_Direction(direction.get_normalized()) {}

    Vector3 get_origin() const { return m_Origin; }
    Vector3 get_direction() const { return m_Direction; }
    Vector3 GetPoint(float distance) const { return m_Origin + m_Direction * distance; }
    managed::Ref<System::String> ToString() const;
};

struct IntRange
{
    KELVO_STRUCT(IntRange)

    int32_t start = 0;
    int32_t length = 0;

    constexpr IntRange() = default;
    constexpr IntRange(int32_t inStart, int32_t inLength) : start(inStart), length(inLength) {}
    // Wraps as managed integer arithmetic does.
    int32_t get_end() const { return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(length)); }
};

struct Plane
{
    KELVO_STRUCT(Plane)

    Vector3 m_Normal; // unit length, or zero when built from a (nearly) zero normal
    float m_Distance = 0.0f; // a point p lies on the plane when Dot(m_Normal, p) + m_Distance is 0

    constexpr Plane() = default;
    Plane(const Vector3& normal, const Vector3& pointInPlane)
        : m_Normal(Vector3::Normalize(normal)), m_Distance(-Vector3::Dot(m_Normal, pointInPlane))
    {
    }

    Vector3 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    // enter is always written: 0 for a ray parallel to the plane (false), else the distance
    // along the ray, which must be positive for a hit.
    bool Raycast(const Ray& ray, float& enter) const;
    managed::Ref<System::String> ToString() const;
};

static_assert(sizeof(Rect) == 16 && offsetof(Rect, width) == 8 && offsetof(Rect, height) == 12, "Rect is four packed floats");
static_assert(sizeof(Bounds) == 24 && offsetof(Bounds, m_Extents) == 12, "Bounds is two packed vectors");
static_assert(sizeof(Ray) == 24 && offsetof(Ray, m_Direction) == 12, "Ray is two packed vectors");
static_assert(sizeof(IntRange) == 8 && offsetof(IntRange, length) == 4, "IntRange is two packed ints");
static_assert(sizeof(Plane) == 16 && offsetof(Plane, m_Distance) == 12, "Plane is a vector and a float");
}
