#pragma once
// The script API's vectors: KelvoEngine.Vector2, Vector3 and Vector4 (32-bit floats) and
// Vector2Int and Vector3Int (32-bit ints). Plain value types whose layout the engine reads
// through addresses, so the fields lie back to back in declaration order (sizes and offsets
// checked below). The arithmetic is inline and evaluated in the stated order in single
// precision: the operators are per-frame paths and never cross into the engine.
//
// Two equalities: `==` is approximate (squared distance below 9.9999994e-11, false with a
// NaN component) and `Equals` exact per component (NaN equals NaN, +0 equals -0).

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Mathf.h"

namespace KelvoEngine
{
namespace VectorMath
{
constexpr float kEqualityThreshold = std::bit_cast<float>(0x2edbe6feu);   // 9.9999994e-11
constexpr float kNormalizeThreshold = std::bit_cast<float>(0x3727c5acu);  // 1e-5
constexpr float kAngleThreshold = std::bit_cast<float>(0x26901d7du);      // 1e-15
constexpr float kSmallestDenormal = std::bit_cast<float>(0x00000001u);    // 1.4e-45

// The class library's float hash: the bit pattern, so +0 and -0 differ.
inline int32_t FloatHash(float f) { return std::bit_cast<int32_t>(f); }
// The class library's float equality: equal values, or both NaN.
inline bool FloatEquals(float a, float b) { return a == b || (a != a && b != b); }
[[noreturn]] void RaiseIndexOutOfRange(const char* message);
// The text of one float with the class library's formatting and a format string.
managed::Ref<System::String> FormatFloat(float value, const managed::Ref<System::String>& format);
// The object form of a value type's Equals: false for null or a box of another type, else
// the typed Equals of the unboxed value.
template<class V>
bool BoxedEquals(const V& self, const managed::Ref<System::Object>& other)
{
    if (other.GetObject() == nullptr || other->GetClass() != V::StaticClass())
        return false;
    return self.Equals(managed::Unbox<V>(other));
}
// The text pattern Vector4 and Quaternion share.
const managed::Ref<System::String>& FourComponentPattern();
}

struct Vector3;

struct Vector2
{
    KELVO_STRUCT(Vector2)

    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float inX, float inY) : x(inX), y(inY) {}
    void Set(float inX, float inY) { x = inX; y = inY; }

    // IndexOutOfRangeException outside 0..1, nothing written.
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    static Vector2 Lerp(const Vector2& a, const Vector2& b, float t)
    {
        t = Mathf::Clamp01(t);
        return Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    }
    static Vector2 Scale(const Vector2& a, const Vector2& b) { return Vector2(a.x * b.x, a.y * b.y); }
    void Scale(const Vector2& scale) { x *= scale.x; y *= scale.y; }
    // Divided by the magnitude above 1e-5, else the zero vector.
    void Normalize() { *this = get_normalized(); }
    Vector2 get_normalized() const
    {
        const float m = get_magnitude();
        return m > VectorMath::kNormalizeThreshold ? Vector2(x / m, y / m) : Vector2();
    }
    static float Dot(const Vector2& lhs, const Vector2& rhs) { return lhs.x * rhs.x + lhs.y * rhs.y; }
    float get_magnitude() const { return std::sqrt(x * x + y * y); }
    float get_sqrMagnitude() const { return x * x + y * y; }
    float SqrMagnitude() const { return x * x + y * y; }
    // Degrees, 0 when either vector is (nearly) zero.
    static float Angle(const Vector2& from, const Vector2& to);
    static float Distance(const Vector2& a, const Vector2& b) { return Vector2(a.x - b.x, a.y - b.y).get_magnitude(); }

    static Vector2 op_Implicit_FromVector3(const Vector3& v);
    static Vector3 op_Implicit_ToVector3(const Vector2& v);

    static Vector2 get_zero();
    static Vector2 get_one();
    static Vector2 get_up();
    static Vector2 get_right();

    managed::Ref<System::String> ToString() const;
    managed::Ref<System::String> ToString(const managed::Ref<System::String>& format) const;
    int32_t GetHashCode() const { return VectorMath::FloatHash(x) ^ (VectorMath::FloatHash(y) << 2); }
    bool Equals(const Vector2& other) const { return VectorMath::FloatEquals(x, other.x) && VectorMath::FloatEquals(y, other.y); }
    // False for null or a box of another type.
    bool Equals(const managed::Ref<System::Object>& other) const;

    friend Vector2 operator+(const Vector2& a, const Vector2& b) { return Vector2(a.x + b.x, a.y + b.y); }
    friend Vector2 operator-(const Vector2& a, const Vector2& b) { return Vector2(a.x - b.x, a.y - b.y); }
    friend Vector2 operator*(const Vector2& a, const Vector2& b) { return Vector2(a.x * b.x, a.y * b.y); }
    friend Vector2 operator/(const Vector2& a, const Vector2& b) { return Vector2(a.x / b.x, a.y / b.y); }
    friend Vector2 operator-(const Vector2& a) { return Vector2(-a.x, -a.y); }
    friend Vector2 operator*(const Vector2& a, float d) { return Vector2(a.x * d, a.y * d); }
    friend Vector2 operator*(float d, const Vector2& a) { return Vector2(a.x * d, a.y * d); }
    friend Vector2 operator/(const Vector2& a, float d) { return Vector2(a.x / d, a.y / d); }
    friend bool operator==(const Vector2& a, const Vector2& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy < VectorMath::kEqualityThreshold;
    }
    friend bool operator!=(const Vector2& a, const Vector2& b) { return !(a == b); }
};

struct Vector3
{
    KELVO_STRUCT(Vector3)

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    constexpr Vector3(float inX, float inY) : x(inX), y(inY), z(0.0f) {}
    void Set(float inX, float inY, float inZ) { x = inX; y = inY; z = inZ; }

    // IndexOutOfRangeException outside 0..2, nothing written.
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    static Vector3 Lerp(const Vector3& a, const Vector3& b, float t)
    {
        t = Mathf::Clamp01(t);
        return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    }
    // Target itself once within reach (or when the distance is below the smallest denormal).
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta);
    static Vector3 Scale(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
    static Vector3 Cross(const Vector3& lhs, const Vector3& rhs)
    {
        return Vector3(lhs.y * rhs.z - lhs.z * rhs.y, lhs.z * rhs.x - lhs.x * rhs.z, lhs.x * rhs.y - lhs.y * rhs.x);
    }
    static Vector3 Reflect(const Vector3& inDirection, const Vector3& inNormal)
    {
        const float factor = -2.0f * Dot(inNormal, inDirection);
        return Vector3(inDirection.x + inNormal.x * factor, inDirection.y + inNormal.y * factor, inDirection.z + inNormal.z * factor);
    }
    // Divided by the magnitude above 1e-5, else the zero vector.
    static Vector3 Normalize(const Vector3& value)
    {
        const float m = Magnitude(value);
        return m > VectorMath::kNormalizeThreshold ? Vector3(value.x / m, value.y / m, value.z / m) : Vector3();
    }
    void Normalize() { *this = Normalize(*this); }
    Vector3 get_normalized() const { return Normalize(*this); }
    static float Dot(const Vector3& lhs, const Vector3& rhs) { return (lhs.x * rhs.x + lhs.y * rhs.y) + lhs.z * rhs.z; }
    // Degrees, 0 when either vector is (nearly) zero.
    static float Angle(const Vector3& from, const Vector3& to);
    static float Distance(const Vector3& a, const Vector3& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    static Vector3 ClampMagnitude(const Vector3& vector, float maxLength)
    {
        if (vector.get_sqrMagnitude() > maxLength * maxLength)
            return vector.get_normalized() * maxLength;
        return vector;
    }
    static float Magnitude(const Vector3& v) { return std::sqrt(v.z * v.z + (v.x * v.x + v.y * v.y)); }
    float get_magnitude() const { return Magnitude(*this); }
    static float SqrMagnitude(const Vector3& v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
    float get_sqrMagnitude() const { return SqrMagnitude(*this); }
    static Vector3 Min(const Vector3& lhs, const Vector3& rhs)
    {
        return Vector3(Mathf::Min(lhs.x, rhs.x), Mathf::Min(lhs.y, rhs.y), Mathf::Min(lhs.z, rhs.z));
    }
    static Vector3 Max(const Vector3& lhs, const Vector3& rhs)
    {
        return Vector3(Mathf::Max(lhs.x, rhs.x), Mathf::Max(lhs.y, rhs.y), Mathf::Max(lhs.z, rhs.z));
    }

    static Vector3 get_zero();
    static Vector3 get_one();
    static Vector3 get_forward();
    static Vector3 get_back();
    static Vector3 get_up();
    static Vector3 get_down();
    static Vector3 get_left();
    static Vector3 get_right();

    managed::Ref<System::String> ToString() const;
    managed::Ref<System::String> ToString(const managed::Ref<System::String>& format) const;
    int32_t GetHashCode() const
    {
        return VectorMath::FloatHash(x) ^ (VectorMath::FloatHash(y) << 2) ^ (VectorMath::FloatHash(z) >> 2);
    }
    bool Equals(const Vector3& other) const
    {
        return VectorMath::FloatEquals(x, other.x) && VectorMath::FloatEquals(y, other.y) && VectorMath::FloatEquals(z, other.z);
    }
    bool Equals(const managed::Ref<System::Object>& other) const;

    friend Vector3 operator+(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
    friend Vector3 operator-(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
    friend Vector3 operator-(const Vector3& a) { return Vector3(-a.x, -a.y, -a.z); }
    friend Vector3 operator*(const Vector3& a, float d) { return Vector3(a.x * d, a.y * d, a.z * d); }
    friend Vector3 operator*(float d, const Vector3& a) { return Vector3(a.x * d, a.y * d, a.z * d); }
    friend Vector3 operator/(const Vector3& a, float d) { return Vector3(a.x / d, a.y / d, a.z / d); }
    friend bool operator==(const Vector3& a, const Vector3& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return (dx * dx + dy * dy) + dz * dz < VectorMath::kEqualityThreshold;
    }
    friend bool operator!=(const Vector3& a, const Vector3& b) { return !(a == b); }
};

struct Vector4
{
    KELVO_STRUCT(Vector4)

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4(float inX, float inY) : x(inX), y(inY), z(0.0f), w(0.0f) {}

    // IndexOutOfRangeException outside 0..3, nothing written.
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    static float Dot(const Vector4& a, const Vector4& b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    float get_magnitude() const { return std::sqrt(Dot(*this, *this)); }
    float get_sqrMagnitude() const { return Dot(*this, *this); }
    static float SqrMagnitude(const Vector4& a) { return Dot(a, a); }

    static Vector4 op_Implicit_FromVector3(const Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }
    static Vector3 op_Implicit_ToVector3(const Vector4& v) { return Vector3(v.x, v.y, v.z); }
    static Vector4 op_Implicit_FromVector2(const Vector2& v) { return Vector4(v.x, v.y, 0.0f, 0.0f); }
    static Vector2 op_Implicit_ToVector2(const Vector4& v) { return Vector2(v.x, v.y); }

    static Vector4 get_zero();
    static Vector4 get_one();

    managed::Ref<System::String> ToString() const;
    int32_t GetHashCode() const
    {
        return VectorMath::FloatHash(x) ^ (VectorMath::FloatHash(y) << 2) ^ (VectorMath::FloatHash(z) >> 2) ^ (VectorMath::FloatHash(w) >> 1);
    }
    bool Equals(const Vector4& other) const
    {
        return VectorMath::FloatEquals(x, other.x) && VectorMath::FloatEquals(y, other.y) && VectorMath::FloatEquals(z, other.z) &&
            VectorMath::FloatEquals(w, other.w);
    }
    bool Equals(const managed::Ref<System::Object>& other) const;

    friend Vector4 operator+(const Vector4& a, const Vector4& b) { return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
    friend Vector4 operator-(const Vector4& a, const Vector4& b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
    friend Vector4 operator*(const Vector4& a, float d) { return Vector4(a.x * d, a.y * d, a.z * d, a.w * d); }
    friend Vector4 operator/(const Vector4& a, float d) { return Vector4(a.x / d, a.y / d, a.z / d, a.w / d); }
    friend bool operator==(const Vector4& a, const Vector4& b) { return SqrMagnitude(a - b) < VectorMath::kEqualityThreshold; }
    friend bool operator!=(const Vector4& a, const Vector4& b) { return !(a == b); }
};

struct Vector2Int
{
    KELVO_STRUCT(Vector2Int)

    int32_t x = 0;
    int32_t y = 0;

    constexpr Vector2Int() = default;
    constexpr Vector2Int(int32_t inX, int32_t inY) : x(inX), y(inY) {}
    int32_t get_x() const { return x; }
    int32_t get_y() const { return y; }

    static Vector2 op_Implicit_ToVector2(const Vector2Int& v) { return Vector2(static_cast<float>(v.x), static_cast<float>(v.y)); }
    static Vector2Int get_zero();
    static Vector2Int get_one();

    managed::Ref<System::String> ToString() const;
    int32_t GetHashCode() const { return x ^ (y << 2); }
    bool Equals(const Vector2Int& other) const { return x == other.x && y == other.y; }
    bool Equals(const managed::Ref<System::Object>& other) const;
    friend bool operator==(const Vector2Int& a, const Vector2Int& b) { return a.Equals(b); }
    friend bool operator!=(const Vector2Int& a, const Vector2Int& b) { return !a.Equals(b); }
};

struct Vector3Int
{
    KELVO_STRUCT(Vector3Int)

    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    constexpr Vector3Int() = default;
    constexpr Vector3Int(int32_t inX, int32_t inY, int32_t inZ) : x(inX), y(inY), z(inZ) {}
    int32_t get_x() const { return x; }
    int32_t get_y() const { return y; }
    int32_t get_z() const { return z; }

    static Vector3Int get_zero();
    static Vector3Int get_one();

    managed::Ref<System::String> ToString() const;
    int32_t GetHashCode() const { return x ^ (y << 4) ^ (y >> 28) ^ (z >> 4) ^ (z << 28); }
    friend bool operator==(const Vector3Int& a, const Vector3Int& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    friend bool operator!=(const Vector3Int& a, const Vector3Int& b) { return !(a == b); }
    bool Equals(const Vector3Int& other) const { return *this == other; }
    bool Equals(const managed::Ref<System::Object>& other) const;
};

inline Vector2 Vector2::op_Implicit_FromVector3(const Vector3& v) { return Vector2(v.x, v.y); }
inline Vector3 Vector2::op_Implicit_ToVector3(const Vector2& v) { return Vector3(v.x, v.y, 0.0f); }

static_assert(sizeof(Vector2) == 8 && offsetof(Vector2, y) == 4, "Vector2 is two packed floats");
static_assert(sizeof(Vector3) == 12 && offsetof(Vector3, y) == 4 && offsetof(Vector3, z) == 8, "Vector3 is three packed floats");
static_assert(sizeof(Vector4) == 16 && offsetof(Vector4, z) == 8 && offsetof(Vector4, w) == 12, "Vector4 is four packed floats");
static_assert(sizeof(Vector2Int) == 8 && offsetof(Vector2Int, y) == 4, "Vector2Int is two packed ints");
static_assert(sizeof(Vector3Int) == 12 && offsetof(Vector3Int, z) == 8, "Vector3Int is three packed ints");
}
