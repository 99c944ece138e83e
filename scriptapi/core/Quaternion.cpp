#include "scriptapi/core/Quaternion.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoString.h"

namespace KelvoEngine
{
namespace QuaternionScript
{
struct Statics
{
    Quaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
};
managed::Static<Statics> s_Quaternion;

constexpr float kMakePositiveLower = std::bit_cast<float>(0xbbbbbf2fu); // -0.005729578
constexpr float kMakePositiveUpper = std::bit_cast<float>(0x43b3ff44u); // 359.99426

float MakePositive(float angle)
{
    if (angle < kMakePositiveLower)
        return angle + 360.0f;
    if (angle > kMakePositiveUpper)
        return angle - 360.0f;
    return angle;
}
}

Quaternion Quaternion::get_identity()
{
    return QuaternionScript::s_Quaternion->identity;
}

Quaternion Quaternion::Inverse(const Quaternion& rotation)
{
    Quaternion result;
    KELVO_ICALL(void(const Quaternion*, Quaternion*),
        "KelvoEngine.Quaternion::Inverse_Injected(KelvoEngine.Quaternion&,KelvoEngine.Quaternion&)")(&rotation, &result);
    return result;
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t)
{
    Quaternion result;
    KELVO_ICALL(void(const Quaternion*, const Quaternion*, float, Quaternion*),
        "KelvoEngine.Quaternion::Slerp_Injected(KelvoEngine.Quaternion&,KelvoEngine.Quaternion&,System.Single,KelvoEngine.Quaternion&)")(
        &a, &b, t, &result);
    return result;
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t)
{
    Quaternion result;
    KELVO_ICALL(void(const Quaternion*, const Quaternion*, float, Quaternion*),
        "KelvoEngine.Quaternion::Lerp_Injected(KelvoEngine.Quaternion&,KelvoEngine.Quaternion&,System.Single,KelvoEngine.Quaternion&)")(
        &a, &b, t, &result);
    return result;
}

Quaternion Quaternion::AngleAxis(float angle, const Vector3& axis)
{
    Quaternion result;
    KELVO_ICALL(void(float, const Vector3*, Quaternion*),
        "KelvoEngine.Quaternion::AngleAxis_Injected(System.Single,KelvoEngine.Vector3&,KelvoEngine.Quaternion&)")(angle, &axis, &result);
    return result;
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& upwards)
{
    Quaternion result;
    KELVO_ICALL(void(const Vector3*, const Vector3*, Quaternion*),
        "KelvoEngine.Quaternion::LookRotation_Injected(KelvoEngine.Vector3&,KelvoEngine.Vector3&,KelvoEngine.Quaternion&)")(
        &forward, &upwards, &result);
    return result;
}

Quaternion Quaternion::Internal_FromEulerRad(const Vector3& euler)
{
    Quaternion result;
    KELVO_ICALL(void(const Vector3*, Quaternion*),
        "KelvoEngine.Quaternion::Internal_FromEulerRad_Injected(KelvoEngine.Vector3&,KelvoEngine.Quaternion&)")(&euler, &result);
    return result;
}

Vector3 Quaternion::Internal_ToEulerRad(const Quaternion& rotation)
{
    Vector3 result;
    KELVO_ICALL(void(const Quaternion*, Vector3*),
        "KelvoEngine.Quaternion::Internal_ToEulerRad_Injected(KelvoEngine.Quaternion&,KelvoEngine.Vector3&)")(&rotation, &result);
    return result;
}

Vector3 Quaternion::Internal_MakePositive(Vector3 euler)
{
    euler.x = QuaternionScript::MakePositive(euler.x);
    euler.y = QuaternionScript::MakePositive(euler.y);
    euler.z = QuaternionScript::MakePositive(euler.z);
    return euler;
}

managed::Ref<System::String> Quaternion::ToString() const
{
    return KelvoString::Format(VectorMath::FourComponentPattern(), x, y, z, w);
}

bool Quaternion::Equals(const managed::Ref<System::Object>& other) const
{
    return VectorMath::BoxedEquals(*this, other);
}
}

KELVO_REFLECT(KelvoEngine::Quaternion)
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
    KELVO_FIELD(z);
    KELVO_FIELD(w);
}
