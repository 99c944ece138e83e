#pragma once
// KelvoEngine.Transform as scripts see it: position, rotation and scale in local and world
// space, the scene tree (parent, ordered children, siblings), rotating, looking at, the point
// and direction conversions and the path search. The engine keeps every value in its
// hierarchy; the script class holds nothing and forwards each member to one internal call,
// values by address. Only the Euler-angle and direction properties, Rotate, LookAt, Find,
// the parent setter's warning and the child enumerator add logic here. Main thread only.

#include <cstdint>
#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Matrix4x4.h"
#include "scriptapi/core/Quaternion.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
// The frame a rotation is given in; every value but Local acts as World.
enum class RotationSpace : int32_t
{
    World = 0,
    Local = 1,
};

class Transform : public Component, public System::Collections::IEnumerable
{
    KELVO_CLASS(Transform, Component)
public:
    // ---- placement
    Vector3 get_position();
    void set_position(Vector3 value);
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    // Degrees, through the quaternion's Euler conversions.
    Vector3 get_eulerAngles() { return get_rotation().get_eulerAngles(); }
    void set_eulerAngles(const Vector3& value) { set_rotation(Quaternion::Euler(value)); }
    Vector3 get_localEulerAngles() { return get_localRotation().get_eulerAngles(); }
    void set_localEulerAngles(const Vector3& value) { set_localRotation(Quaternion::Euler(value)); }
    // The world rotation applied to the unit axes.
    Vector3 get_right() { return get_rotation() * Vector3::get_right(); }
    Vector3 get_up() { return get_rotation() * Vector3::get_up(); }
    Vector3 get_forward() { return get_rotation() * Vector3::get_forward(); }
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    // The world scale as far as a vector can express it.
    Vector3 get_lossyScale();
    Matrix4x4 get_worldToLocalMatrix();
    Matrix4x4 get_localToWorldMatrix();

    // ---- tree
    managed::Ref<Transform> get_parent() { return GetParent(); }
    // On a rect transform a warning first (with the transform as context); then re-parents
    // keeping the world placement.
    void set_parent(const managed::Ref<Transform>& value);
    // The same without the warning.
    managed::Ref<Transform> get_internalParent() { return GetParent(); }
    void set_internalParent(const managed::Ref<Transform>& value) { SetParent(value, true); }
    managed::Ref<Transform> get_root() { return GetRoot(); }
    int32_t get_childCount();
    managed::Ref<Transform> GetParent();
    managed::Ref<Transform> GetRoot();
    // Null makes the transform a root. The engine refuses a parent below the transform, and
    // changes while objects are destroyed or (de)activated, leaving the tree as it was.
    void SetParent(const managed::Ref<Transform>& parent) { SetParent(parent, true); }
    void SetParent(const managed::Ref<Transform>& parent, bool worldPositionStays);
    // KelvoException "Transform child out of bounds" outside 0 .. childCount - 1.
    managed::Ref<Transform> GetChild(int32_t index);
    // True for the transform itself and its ancestors; ArgumentNullException "parent" for a
    // null or destroyed argument.
    bool IsChildOf(const managed::Ref<Transform>& parent);
    void SetAsFirstSibling();
    void SetAsLastSibling();
    // Negative indices and those past the end mean last; nothing for a root.
    void SetSiblingIndex(int32_t index);
    // 0 for a root.
    int32_t GetSiblingIndex();
    // A "/"-separated path of child names below this transform ("" is itself, ".." its
    // parent); null when nothing matches. ArgumentNullException "name" for null.
    managed::Ref<Transform> Find(const managed::Ref<System::String>& name);
    // The engine's path search; isActiveOnly filters the first level only.
    static managed::Ref<Transform> FindRelativeTransformWithPath(const managed::Ref<Transform>& transform,
        const managed::Ref<System::String>& path, bool isActiveOnly);

    // ---- turning
    // Degrees; Local turns about the own axes, any other space about the world axes.
    void Rotate(const Vector3& eulers, RotationSpace relativeTo);
    void Rotate(const Vector3& eulers) { Rotate(eulers, RotationSpace::Local); }
    void Rotate(float xAngle, float yAngle, float zAngle) { Rotate(Vector3(xAngle, yAngle, zAngle), RotationSpace::Local); }
    // Nothing for a null or destroyed target.
    void LookAt(const managed::Ref<Transform>& target);
    // The forward axis towards the point, up near worldUp; nothing when the point is (nearly)
    // the transform's own position.
    void LookAt(Vector3 worldPosition, Vector3 worldUp) { Internal_LookAt(worldPosition, worldUp); }
    void LookAt(const Vector3& worldPosition) { Internal_LookAt(worldPosition, Vector3::get_up()); }
    void Internal_LookAt(Vector3 worldPosition, Vector3 worldUp);

    // ---- conversions
    Vector3 TransformDirection(Vector3 direction);
    Vector3 TransformVector(Vector3 vector);
    Vector3 TransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(Vector3 position);

    // ---- children in sibling order
    managed::Ref<System::Collections::IEnumerator> GetEnumerator() override;

    // Walks the children by index; the count is read again at every step.
    class Enumerator : public System::Object, public System::Collections::IEnumerator
    {
        KELVO_CLASS(Enumerator, System::Object)
    public:
        Enumerator() = default;
        explicit Enumerator(const managed::Ref<Transform>& outer) : outer(outer) {}

        // The outer transform's child at the index: "Transform child out of bounds" before
        // the first step and past the end.
        managed::Ref<System::Object> get_Current() override;
        bool MoveNext() override;
        void Reset() override { currentIndex = -1; }

        managed::Ref<Transform> outer;
        int32_t currentIndex = -1;
    };
};
}

KELVO_ENUM(KelvoEngine::RotationSpace);
