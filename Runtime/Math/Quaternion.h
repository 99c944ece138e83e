#pragma once
// Rotations: quaternions, the six Euler rotation orders and the conversions between
// them, interpolation, look-at and from-to rotations. Pure functions, any thread.
// Angles are radians.

#include "Runtime/Math/FloatVector.h"
#include "Runtime/Math/Vector3.h"

struct Matrix3x3f;
struct Matrix4x4f;

// (x, y, z) vector part, w scalar part. Not assumed to be normalised unless a function
// says so.
struct Quaternionf
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    static constexpr Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
};

static_assert(sizeof(Quaternionf) == 16, "Quaternionf must be four packed floats");

// Hamilton product: in a * b the rotation b acts first.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
inline float Magnitude(const Quaternionf& q) { return sqrtf(Dot(q, q)); }
// Divides by the length; no zero test.
inline Quaternionf Normalize(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// The order in which the three axis rotations are applied, first to last. The value is
// serialized (curve rotation orders), so the numbering is fixed. The int base keeps any
// value read from data a valid enum value.
enum RotationOrder : int
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    // Transforms and scripts.
    kOrderDefault = kOrderZXY
};

// Every conversion treats an order outside 0..5 as the default order.
Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order);

// q must be normalised. In gimbal lock the angle of the axis applied first is 0.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order);

// Estimate-based form for per-frame paths; lanes x, y, z hold the angles. Same angles as
// QuaternionToEuler up to the estimates, except in gimbal lock, where the angle of the
// axis applied last is 0 instead.
float4 quatToEuler(const float4& q, RotationOrder order);

// t is not clamped.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);

// Angle in radians between two unit rotations.
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);

// q is used as it is (not normalised first).
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
// The 4x4 form reads the upper-left 3x3 block. The result is normalised.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q);

// The rotation whose z axis points along view with y as close to up as possible.
// False when view or view x up is too short (identity written) or when the basis does
// not come out orthonormal (out left as it was).
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out);
// False leaves out as it was.
bool LookRotation(const Vector3f& view, const Vector3f& up, Quaternionf& out);

// The shortest rotation taking the unit vector from onto the unit vector to; opposite
// vectors give a half-turn about an axis perpendicular to from.
void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out);
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);
