#include "scriptapi/core/Transform.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/RectTransform.h"

namespace KelvoEngine
{
namespace TransformScript
{
// Distinct from every other script warning: tests and users find it by its text.
constexpr const char* kRectParentWarning =
    "A rect transform was re-parented through the parent property, which keeps its world placement; SetParent with worldPositionStays "
    "false keeps its local layout instead.";
}

// The setters hand the engine the address of their own copy of the value.

Vector3 Transform::get_position()
{
    Vector3 value;
    KELVO_ICALL(void(Transform*, Vector3*), "KelvoEngine.Transform::get_position_Injected(KelvoEngine.Vector3&)")(this, &value);
    return value;
}

void Transform::set_position(Vector3 value)
{
    KELVO_ICALL(void(Transform*, Vector3*), "KelvoEngine.Transform::set_position_Injected(KelvoEngine.Vector3&)")(this, &value);
}

Vector3 Transform::get_localPosition()
{
    Vector3 value;
    KELVO_ICALL(void(Transform*, Vector3*), "KelvoEngine.Transform::get_localPosition_Injected(KelvoEngine.Vector3&)")(this, &value);
    return value;
}

void Transform::set_localPosition(Vector3 value)
{
    KELVO_ICALL(void(Transform*, Vector3*), "KelvoEngine.Transform::set_localPosition_Injected(KelvoEngine.Vector3&)")(this, &value);
}

Quaternion Transform::get_rotation()
{
    Quaternion value;
    KELVO_ICALL(void(Transform*, Quaternion*), "KelvoEngine.Transform::get_rotation_Injected(KelvoEngine.Quaternion&)")(this, &value);
    return value;
}

void Transform::set_rotation(Quaternion value)
{
    KELVO_ICALL(void(Transform*, Quaternion*), "KelvoEngine.Transform::set_rotation_Injected(KelvoEngine.Quaternion&)")(this, &value);
}

Quaternion Transform::get_localRotation()
{
    Quaternion value;
    KELVO_ICALL(void(Transform*, Quaternion*), "KelvoEngine.Transform::get_localRotation_Injected(KelvoEngine.Quaternion&)")(this, &value);
    return value;
}

void Transform::set_localRotation(Quaternion value)
{
    KELVO_ICALL(void(Transform*, Quaternion*), "KelvoEngine.Transform::set_localRotation_Injected(KelvoEngine.Quaternion&)")(this, &value);
}

Vector3 Transform::get_localScale()
{
    Vector3 value;
    KELVO_ICALL(void(Transform*, Vector3*), "KelvoEngine.Transform::get_localScale_Injected(KelvoEngine.Vector3&)")(this, &value);
    return value;
}

void Transform::set_localScale(Vector3 value)
{
    KELVO_ICALL(void(Transform*, Vector3*), "KelvoEngine.Transform::set_localScale_Injected(KelvoEngine.Vector3&)")(this, &value);
}

Vector3 Transform::get_lossyScale()
{
    Vector3 value;
    KELVO_ICALL(void(Transform*, Vector3*), "KelvoEngine.Transform::get_lossyScale_Injected(KelvoEngine.Vector3&)")(this, &value);
    return value;
}

Matrix4x4 Transform::get_worldToLocalMatrix()
{
    Matrix4x4 value;
    KELVO_ICALL(void(Transform*, Matrix4x4*), "KelvoEngine.Transform::get_worldToLocalMatrix_Injected(KelvoEngine.Matrix4x4&)")(this, &value);
    return value;
}

Matrix4x4 Transform::get_localToWorldMatrix()
{
    Matrix4x4 value;
    KELVO_ICALL(void(Transform*, Matrix4x4*), "KelvoEngine.Transform::get_localToWorldMatrix_Injected(KelvoEngine.Matrix4x4&)")(this, &value);
    return value;
}

// ---- tree

void Transform::set_parent(const managed::Ref<Transform>& value)
{
    if (GetClass() == RectTransform::StaticClass())
        Debug::LogWarning(managed::Str(TransformScript::kRectParentWarning), managed::Ref<EngineObject>(this));
    SetParent(value, true);
}

int32_t Transform::get_childCount()
{
    return KELVO_ICALL(int32_t(Transform*), "KelvoEngine.Transform::get_childCount()")(this);
}

managed::Ref<Transform> Transform::GetParent()
{
    return KELVO_ICALL(managed::Ref<Transform>(Transform*), "KelvoEngine.Transform::GetParent()")(this);
}

managed::Ref<Transform> Transform::GetRoot()
{
    return KELVO_ICALL(managed::Ref<Transform>(Transform*), "KelvoEngine.Transform::GetRoot()")(this);
}

void Transform::SetParent(const managed::Ref<Transform>& parent, bool worldPositionStays)
{
    KELVO_ICALL(void(Transform*, Transform*, int32_t), "KelvoEngine.Transform::SetParent(KelvoEngine.Transform,System.Boolean)")(
        this, parent.Get(), worldPositionStays ? 1 : 0);
}

managed::Ref<Transform> Transform::GetChild(int32_t index)
{
    return KELVO_ICALL(managed::Ref<Transform>(Transform*, int32_t), "KelvoEngine.Transform::GetChild(System.Int32)")(this, index);
}

bool Transform::IsChildOf(const managed::Ref<Transform>& parent)
{
    return KELVO_ICALL(int32_t(Transform*, Transform*), "KelvoEngine.Transform::IsChildOf(KelvoEngine.Transform)")(this, parent.Get()) != 0;
}

void Transform::SetAsFirstSibling()
{
    KELVO_ICALL(void(Transform*), "KelvoEngine.Transform::SetAsFirstSibling()")(this);
}

void Transform::SetAsLastSibling()
{
    KELVO_ICALL(void(Transform*), "KelvoEngine.Transform::SetAsLastSibling()")(this);
}

void Transform::SetSiblingIndex(int32_t index)
{
    KELVO_ICALL(void(Transform*, int32_t), "KelvoEngine.Transform::SetSiblingIndex(System.Int32)")(this, index);
}

int32_t Transform::GetSiblingIndex()
{
    return KELVO_ICALL(int32_t(Transform*), "KelvoEngine.Transform::GetSiblingIndex()")(this);
}

managed::Ref<Transform> Transform::Find(const managed::Ref<System::String>& name)
{
    if (name.IsNull())
        managed::Raise<System::ArgumentNullException>("name");
    return FindRelativeTransformWithPath(managed::Ref<Transform>(this), name, false);
}

managed::Ref<Transform> Transform::FindRelativeTransformWithPath(const managed::Ref<Transform>& transform, const managed::Ref<System::String>& path,
    bool isActiveOnly)
{
    return KELVO_ICALL(managed::Ref<Transform>(Transform*, System::String*, int32_t),
        "KelvoEngine.Transform::FindRelativeTransformWithPath(KelvoEngine.Transform,System.String,System.Boolean)")(
        transform.Get(), path.Get(), isActiveOnly ? 1 : 0);
}

// ---- turning

void Transform::Rotate(const Vector3& eulers, RotationSpace relativeTo)
{
    const Quaternion q = Quaternion::Euler(eulers.x, eulers.y, eulers.z);
    if (relativeTo == RotationSpace::Local)
    {
        set_localRotation(get_localRotation() * q);
        return;
    }
    // Three reads of the world rotation, grouped as written: r1 x ((r2^-1 x q) x r3).
    const Quaternion r1 = get_rotation();
    const Quaternion r2 = get_rotation();
    const Quaternion r3 = get_rotation();
    set_rotation(r1 * ((Quaternion::Inverse(r2) * q) * r3));
}

void Transform::LookAt(const managed::Ref<Transform>& target)
{
    if (!target)
        return;
    LookAt(target->get_position(), Vector3::get_up());
}

void Transform::Internal_LookAt(Vector3 worldPosition, Vector3 worldUp)
{
    KELVO_ICALL(void(Transform*, Vector3*, Vector3*), "KelvoEngine.Transform::Internal_LookAt_Injected(KelvoEngine.Vector3&,KelvoEngine.Vector3&)")(
        this, &worldPosition, &worldUp);
}

// ---- conversions: the result comes back through an out value

Vector3 Transform::TransformDirection(Vector3 direction)
{
    Vector3 result;
    KELVO_ICALL(void(Transform*, Vector3*, Vector3*), "KelvoEngine.Transform::TransformDirection_Injected(KelvoEngine.Vector3&,KelvoEngine.Vector3&)")(
        this, &direction, &result);
    return result;
}

Vector3 Transform::TransformVector(Vector3 vector)
{
    Vector3 result;
    KELVO_ICALL(void(Transform*, Vector3*, Vector3*), "KelvoEngine.Transform::TransformVector_Injected(KelvoEngine.Vector3&,KelvoEngine.Vector3&)")(
        this, &vector, &result);
    return result;
}

Vector3 Transform::TransformPoint(Vector3 position)
{
    Vector3 result;
    KELVO_ICALL(void(Transform*, Vector3*, Vector3*), "KelvoEngine.Transform::TransformPoint_Injected(KelvoEngine.Vector3&,KelvoEngine.Vector3&)")(
        this, &position, &result);
    return result;
}

Vector3 Transform::InverseTransformPoint(Vector3 position)
{
    Vector3 result;
    KELVO_ICALL(void(Transform*, Vector3*, Vector3*),
        "KelvoEngine.Transform::InverseTransformPoint_Injected(KelvoEngine.Vector3&,KelvoEngine.Vector3&)")(this, &position, &result);
    return result;
}

// ---- children

managed::Ref<System::Collections::IEnumerator> Transform::GetEnumerator()
{
    return managed::New<Enumerator>(managed::Ref<Transform>(this));
}

managed::Ref<System::Object> Transform::Enumerator::get_Current()
{
    return outer->GetChild(currentIndex);
}

bool Transform::Enumerator::MoveNext()
{
    const int32_t childCount = outer->get_childCount();
    return ++currentIndex < childCount;
}
}

KELVO_REFLECT_ENUM_IN(KelvoEngine::RotationSpace, KELVO_ASSEMBLY_NAME, {"World", KelvoEngine::RotationSpace::World},
    {"Local", KelvoEngine::RotationSpace::Local});

KELVO_REFLECT(KelvoEngine::Transform)
{
    c.Interface<System::Collections::IEnumerable>();
}
KELVO_REFLECT_NESTED(KelvoEngine::Transform, Enumerator)
{
    KELVO_FIELD(outer).Private();
    KELVO_FIELD(currentIndex).Private();
    c.Interface<System::Collections::IEnumerator>();
}
