#pragma once
// KelvoEngine.Pose: a position and a rotation (28 bytes, in this order). Two poses are equal
// when the positions are within the vectors' approximate equality and the rotations within
// the quaternions'.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Quaternion.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
struct Pose
{
    KELVO_STRUCT(Pose)

    Vector3 position;
    Quaternion rotation;

    Pose() = default;
    Pose(const Vector3& inPosition, const Quaternion& inRotation) : position(inPosition), rotation(inRotation) {}

    // (zero, identity).
    static Pose get_identity();

    bool Equals(const Pose& other) const { return position == other.position && rotation == other.rotation; }
    // False for null and for anything but a boxed Pose.
    bool Equals(const managed::Ref<System::Object>& other) const;
    int32_t GetHashCode() const { return position.GetHashCode() ^ (rotation.GetHashCode() << 1); }
    managed::Ref<System::String> ToString() const;

    friend bool operator==(const Pose& a, const Pose& b) { return a.Equals(b); }
    friend bool operator!=(const Pose& a, const Pose& b) { return !a.Equals(b); }
};

static_assert(sizeof(Pose) == 28, "a pose is a vector and a quaternion back to back");
}
