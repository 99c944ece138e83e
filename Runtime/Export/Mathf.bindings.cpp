// Internal-call bodies of KelvoEngine.Mathf, KelvoEngine.Quaternion and KelvoEngine.Matrix4x4:
// the script maths that needs the engine's maths. Value types cross by address in the
// engine's own layouts (Vector3f, Quaternionf, Matrix4x4f, FrustumPlanes), which the script
// structs mirror; results go to the last address.

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace MathfBindings
{
int32_t ClosestPowerOfTwoBody(int32_t value)
{
    return static_cast<int32_t>(ClosestPowerOfTwo(static_cast<uint32_t>(value)));
}

// The sRGB transfer functions the property sheets convert colours with.
float GammaToLinearSpaceBody(float value)
{
    return ShaderGammaToLinear(value);
}

float LinearToGammaSpaceBody(float value)
{
    return ShaderLinearToGamma(value);
}

float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}
}

namespace QuaternionScripting
{
void Inverse(const Quaternionf& rotation, Quaternionf& out)
{
    out = Conjugate(rotation);
}

void Slerp(const Quaternionf& a, const Quaternionf& b, float t, Quaternionf& out)
{
    out = ::Slerp(a, b, MathfBindings::Clamp01(t));
}

// No guard against a zero length: a and -b never average to zero after the sign flip.
void Lerp(const Quaternionf& a, const Quaternionf& b, float t, Quaternionf& out)
{
    t = MathfBindings::Clamp01(t);
    Quaternionf to = b;
    if (Dot(a, b) < 0.0f)
        to = Quaternionf(-b.x, -b.y, -b.z, -b.w);
    out = Normalize(Quaternionf(a.x + (to.x - a.x) * t, a.y + (to.y - a.y) * t, a.z + (to.z - a.z) * t, a.w + (to.w - a.w) * t));
}

void FromEulerRad(const Vector3f& euler, Quaternionf& out)
{
    out = EulerToQuaternion(euler, kOrderDefault);
}

void ToEuler(const Quaternionf& rotation, Vector3f& out)
{
    const float length = Magnitude(rotation);
    const Quaternionf unit = length < 1e-5f ? Quaternionf::identity()
                                            : Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);
    out = QuaternionToEuler(unit, kOrderDefault);
}

void AngleAxis(float angle, const Vector3f& axis, Quaternionf& out)
{
    const float half = angle / 360.0f * 2.0f * 3.1415927f * 0.5f;
    const float length = Magnitude(axis);
    if (!(length > 1e-6f))
    {
        out = Quaternionf::identity();
        return;
    }
    const float s = sinf(half) / length;
    out = Quaternionf(axis.x * s, axis.y * s, axis.z * s, cosf(half));
}

// Without a basis (forward parallel to upwards), the shortest turn from +Z onto forward.
void LookRotation(const Vector3f& forward, const Vector3f& upwards, Quaternionf& out)
{
    Quaternionf rotation;
    if (::LookRotation(forward, upwards, rotation))
    {
        out = rotation;
        return;
    }
    const float length = Magnitude(forward);
    if (length > 1e-5f)
    {
        out = FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
        return;
    }
    LogString("Look rotation viewing vector is zero");
    out = Quaternionf::identity();
}
}

namespace MatrixScripting
{
void TRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, Matrix4x4f& out)
{
    out.SetTRS(position, rotation, scale);
}

// On a copy, so the out address may be the input's.
void Inverse(const Matrix4x4f& matrix, Matrix4x4f& out)
{
    const Matrix4x4f copy = matrix;
    (void)InvertMatrixFull(copy, out);
}

void Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f& out)
{
    out.SetOrtho(left, right, bottom, top, zNear, zFar);
}

void Frustum(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f& out)
{
    out.SetFrustum(left, right, bottom, top, zNear, zFar);
}

void DecomposeProjectionBody(const Matrix4x4f& matrix, FrustumPlanes& out)
{
    out = DecomposeProjection(matrix);
}
}

KELVO_BINDING("KelvoEngine.Mathf", "ClosestPowerOfTwo", MathfBindings::ClosestPowerOfTwoBody);
KELVO_BINDING("KelvoEngine.Mathf", "GammaToLinearSpace", MathfBindings::GammaToLinearSpaceBody);
KELVO_BINDING("KelvoEngine.Mathf", "LinearToGammaSpace", MathfBindings::LinearToGammaSpaceBody);
KELVO_BINDING("KelvoEngine.Matrix4x4", "DecomposeProjection_Injected", MatrixScripting::DecomposeProjectionBody);
KELVO_BINDING("KelvoEngine.Matrix4x4", "TRS_Injected", MatrixScripting::TRS);
KELVO_BINDING("KelvoEngine.Matrix4x4", "Inverse_Injected", MatrixScripting::Inverse);
KELVO_BINDING("KelvoEngine.Matrix4x4", "Ortho_Injected", MatrixScripting::Ortho);
KELVO_BINDING("KelvoEngine.Matrix4x4", "Frustum_Injected", MatrixScripting::Frustum);
KELVO_BINDING("KelvoEngine.Quaternion", "Inverse_Injected", QuaternionScripting::Inverse);
KELVO_BINDING("KelvoEngine.Quaternion", "Slerp_Injected", QuaternionScripting::Slerp);
KELVO_BINDING("KelvoEngine.Quaternion", "Lerp_Injected", QuaternionScripting::Lerp);
KELVO_BINDING("KelvoEngine.Quaternion", "Internal_FromEulerRad_Injected", QuaternionScripting::FromEulerRad);
KELVO_BINDING("KelvoEngine.Quaternion", "Internal_ToEulerRad_Injected", QuaternionScripting::ToEuler);
KELVO_BINDING("KelvoEngine.Quaternion", "AngleAxis_Injected", QuaternionScripting::AngleAxis);
KELVO_BINDING("KelvoEngine.Quaternion", "LookRotation_Injected", QuaternionScripting::LookRotation);
