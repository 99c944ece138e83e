#pragma once
// KelvoEngine.Quaternion: the script API's rotation, four floats (x, y, z) vector part and w
// scalar part, in the layout the engine reads through addresses. Products, rotating points,
// dot and equality are script-side and inline (per-frame paths); inversion, interpolation,
// Euler conversion in radians, angle-axis and look rotation are internal calls into the
// engine's maths, each returning through a zero-filled out value.
//
// Euler angles (x, y, z) in degrees describe Qy(y) x Qx(x) x Qz(z): on a vector Z acts first,
// then X, then Y. Read back, each angle lies in about [-0.0057, 359.9943].

#include <bit>
#include <cstddef>
#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
struct Quaternion
{
    KELVO_STRUCT(Quaternion)

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Quaternion() = default;
    // Stored as given, not normalised.
    constexpr Quaternion(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static Quaternion get_identity();

    // ---- engine maths
    // The conjugate only: a non-unit rotation is not divided by its squared norm.
    static Quaternion Inverse(const Quaternion& rotation);
    // t clamped to [0, 1], along the shorter arc.
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    // t clamped to [0, 1], along the shorter arc, normalised.
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
    // Degrees; a (nearly) zero axis gives the identity.
    static Quaternion AngleAxis(float angle, const Vector3& axis);
    // The rotation looking along forward with upwards as close to up as possible; when no
    // such basis exists, the shortest turn from +Z onto forward; a zero forward gives the
    // identity and the engine's log line "Look rotation viewing vector is zero".
    static Quaternion LookRotation(const Vector3& forward, const Vector3& upwards);
    static Quaternion LookRotation(const Vector3& forward) { return LookRotation(forward, Vector3::get_up()); }

    // ---- Euler angles in degrees
    static Quaternion Euler(float x, float y, float z) { return Internal_FromEulerRad(Vector3(x, y, z) * Mathf::kDeg2Rad); }
    static Quaternion Euler(const Vector3& euler) { return Internal_FromEulerRad(euler * Mathf::kDeg2Rad); }
    Vector3 get_eulerAngles() const { return Internal_MakePositive(Internal_ToEulerRad(*this) * Mathf::kRad2Deg); }
    void set_eulerAngles(const Vector3& value) { *this = Internal_FromEulerRad(value * Mathf::kDeg2Rad); }

    // ---- script-side algebra
    static float Dot(const Quaternion& a, const Quaternion& b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }

    managed::Ref<System::String> ToString() const;
    int32_t GetHashCode() const
    {
        return VectorMath::FloatHash(x) ^ (VectorMath::FloatHash(y) << 2) ^ (VectorMath::FloatHash(z) >> 2) ^ (VectorMath::FloatHash(w) >> 1);
    }
    bool Equals(const Quaternion& other) const
    {
        return VectorMath::FloatEquals(x, other.x) && VectorMath::FloatEquals(y, other.y) && VectorMath::FloatEquals(z, other.z) &&
            VectorMath::FloatEquals(w, other.w);
    }
    bool Equals(const managed::Ref<System::Object>& other) const;

    // Hamilton product: rhs acts first.
    friend Quaternion operator*(const Quaternion& lhs, const Quaternion& rhs)
    {
        return Quaternion(
            (lhs.w * rhs.x + lhs.x * rhs.w) + lhs.y * rhs.z - lhs.z * rhs.y,
            (lhs.w * rhs.y + lhs.y * rhs.w) + lhs.z * rhs.x - lhs.x * rhs.z,
            (lhs.w * rhs.z + lhs.z * rhs.w) + lhs.x * rhs.y - lhs.y * rhs.x,
            lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
    }
    // The point rotated by the rotation, which is not normalised first.
    friend Vector3 operator*(const Quaternion& rotation, const Vector3& point)
    {
        const float x2 = rotation.x * 2.0f, y2 = rotation.y * 2.0f, z2 = rotation.z * 2.0f;
        const float xx = rotation.x * x2, yy = rotation.y * y2, zz = rotation.z * z2;
        const float xy = rotation.x * y2, xz = rotation.x * z2, yz = rotation.y * z2;
        const float wx = rotation.w * x2, wy = rotation.w * y2, wz = rotation.w * z2;
        return Vector3(
            (1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
            (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z,
            (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z);
    }
    // Equal when the dot product exceeds 0.999999 (so q and -q differ).
    friend bool operator==(const Quaternion& lhs, const Quaternion& rhs) { return IsEqualUsingDot(Dot(lhs, rhs)); }
    friend bool operator!=(const Quaternion& lhs, const Quaternion& rhs) { return !(lhs == rhs); }

private:
    static bool IsEqualUsingDot(float dot) { return dot > std::bit_cast<float>(0x3f7fffefu); }
    static Quaternion Internal_FromEulerRad(const Vector3& euler);
    static Vector3 Internal_ToEulerRad(const Quaternion& rotation);
    // Each angle below -0.005729578 gains 360, each above 359.99426 loses 360.
    static Vector3 Internal_MakePositive(Vector3 euler);
};

static_assert(sizeof(Quaternion) == 16 && offsetof(Quaternion, y) == 4 && offsetof(Quaternion, z) == 8 && offsetof(Quaternion, w) == 12,
    "Quaternion is four packed floats");
}
