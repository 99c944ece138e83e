#pragma once
// Three- and four-component float vectors. Every operation rounds each step to single
// precision in the written order (the build forbids fused multiply-adds), so results are
// the same on every machine.

#include <math.h>

struct Vector3f
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    static constexpr Vector3f zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
    static constexpr Vector3f one() { return Vector3f(1.0f, 1.0f, 1.0f); }
    static constexpr Vector3f xAxis() { return Vector3f(1.0f, 0.0f, 0.0f); }
    static constexpr Vector3f yAxis() { return Vector3f(0.0f, 1.0f, 0.0f); }
    static constexpr Vector3f zAxis() { return Vector3f(0.0f, 0.0f, 1.0f); }
};

// Vertex data and script values are laid out as plain floats.
static_assert(sizeof(Vector3f) == 12, "Vector3f must be three packed floats");

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator-(const Vector3f& a) { return Vector3f(-a.x, -a.y, -a.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(s * a.x, s * a.y, s * a.z); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

// Component-wise product.
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return sqrtf(Dot(v, v)); }

inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Divides by the length; no zero test (callers that may pass a zero vector use
// NormalizeRobust).
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }

// Makes a unit and b a unit vector perpendicular to a. A too-short a becomes (1, 0, 0);
// a b parallel to a is replaced by OrthogonalVector(a).
void OrthoNormalize(Vector3f& a, Vector3f& b);

// A unit vector perpendicular to n (n need not be a unit vector but must not be zero).
Vector3f OrthogonalVector(const Vector3f& n);

// Normalises without overflow or underflow by dividing through the largest component
// first. Components of magnitude <= epsilon count as zero; if all do, the result is
// (0, 1, 0) and invLength is 0. Otherwise invLength is 1 / |v|.
Vector3f NormalizeRobust(const Vector3f& v, float& invLength, float epsilon);

struct Vector4f
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4f& v) const { return !(*this == v); }
};

inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
