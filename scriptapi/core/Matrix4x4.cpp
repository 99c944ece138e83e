#include "scriptapi/core/Matrix4x4.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoString.h"

namespace KelvoEngine
{
using namespace managed::literals;

namespace MatrixScript
{
struct Statics
{
    Matrix4x4 zero;
    Matrix4x4 identity = Matrix4x4(Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f), Vector4(0.0f, 0.0f, 1.0f, 0.0f),
        Vector4(0.0f, 0.0f, 0.0f, 1.0f));
};
managed::Static<Statics> s_Matrix;

constexpr const char* kIndexMessage = "Invalid matrix index!";
constexpr const char* kColumnMessage = "Invalid column index!";
}

Matrix4x4::Matrix4x4(const Vector4& column0, const Vector4& column1, const Vector4& column2, const Vector4& column3)
    : e00(column0.x), e10(column0.y), e20(column0.z), e30(column0.w),
      e01(column1.x), e11(column1.y), e21(column1.z), e31(column1.w),
      e02(column2.x), e12(column2.y), e22(column2.z), e32(column2.w),
      e03(column3.x), e13(column3.y), e23(column3.z), e33(column3.w)
{
}

float Matrix4x4::get_Item(int32_t index) const
{
    if (index < 0 || index > 15)
        VectorMath::RaiseIndexOutOfRange(MatrixScript::kIndexMessage);
    return (&e00)[index];
}

void Matrix4x4::set_Item(int32_t index, float value)
{
    if (index < 0 || index > 15)
        VectorMath::RaiseIndexOutOfRange(MatrixScript::kIndexMessage);
    (&e00)[index] = value;
}

Vector4 Matrix4x4::GetColumn(int32_t index) const
{
    if (index < 0 || index > 3)
        VectorMath::RaiseIndexOutOfRange(MatrixScript::kColumnMessage);
    const float* column = &e00 + 4 * index;
    return Vector4(column[0], column[1], column[2], column[3]);
}

void Matrix4x4::SetRow(int32_t index, const Vector4& row)
{
    // Checked before the first write: a bad row leaves the matrix as it was.
    if (index < 0 || index > 3)
        VectorMath::RaiseIndexOutOfRange(MatrixScript::kIndexMessage);
    set_Item(index, 0, row.x);
    set_Item(index, 1, row.y);
    set_Item(index, 2, row.z);
    set_Item(index, 3, row.w);
}

Matrix4x4 Matrix4x4::get_zero() { return MatrixScript::s_Matrix->zero; }
Matrix4x4 Matrix4x4::get_identity() { return MatrixScript::s_Matrix->identity; }

Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& q, const Vector3& s)
{
    Matrix4x4 result;
    KELVO_ICALL(void(const Vector3*, const Quaternion*, const Vector3*, Matrix4x4*),
        "KelvoEngine.Matrix4x4::TRS_Injected(KelvoEngine.Vector3&,KelvoEngine.Quaternion&,KelvoEngine.Vector3&,KelvoEngine.Matrix4x4&)")(
        &pos, &q, &s, &result);
    return result;
}

Matrix4x4 Matrix4x4::Inverse(const Matrix4x4& m)
{
    Matrix4x4 result;
    KELVO_ICALL(void(const Matrix4x4*, Matrix4x4*), "KelvoEngine.Matrix4x4::Inverse_Injected(KelvoEngine.Matrix4x4&,KelvoEngine.Matrix4x4&)")(
        &m, &result);
    return result;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4 result;
    KELVO_ICALL(void(float, float, float, float, float, float, Matrix4x4*),
        "KelvoEngine.Matrix4x4::Ortho_Injected(System.Single,System.Single,System.Single,System.Single,System.Single,System.Single,"
        "KelvoEngine.Matrix4x4&)")(left, right, bottom, top, zNear, zFar, &result);
    return result;
}

Matrix4x4 Matrix4x4::Frustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4 result;
    KELVO_ICALL(void(float, float, float, float, float, float, Matrix4x4*),
        "KelvoEngine.Matrix4x4::Frustum_Injected(System.Single,System.Single,System.Single,System.Single,System.Single,System.Single,"
        "KelvoEngine.Matrix4x4&)")(left, right, bottom, top, zNear, zFar, &result);
    return result;
}

FrustumPlanes Matrix4x4::DecomposeProjection() const
{
    FrustumPlanes result;
    KELVO_ICALL(void(const Matrix4x4*, FrustumPlanes*),
        "KelvoEngine.Matrix4x4::DecomposeProjection_Injected(KelvoEngine.Matrix4x4&,KelvoEngine.FrustumPlanes&)")(this, &result);
    return result;
}

managed::Ref<System::String> Matrix4x4::ToString() const
{
    return KelvoString::Format(u"{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                               u"{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n"_s,
        e00, e01, e02, e03, e10, e11, e12, e13, e20, e21, e22, e23, e30, e31, e32, e33);
}

int32_t Matrix4x4::GetHashCode() const
{
    return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
        (GetColumn(3).GetHashCode() >> 1);
}

bool Matrix4x4::Equals(const Matrix4x4& other) const
{
    for (int32_t c = 0; c < 4; ++c)
        if (!GetColumn(c).Equals(other.GetColumn(c)))
            return false;
    return true;
}

bool Matrix4x4::Equals(const managed::Ref<System::Object>& other) const
{
    return VectorMath::BoxedEquals(*this, other);
}
}

KELVO_REFLECT(KelvoEngine::FrustumPlanes)
{
    KELVO_FIELD(left);
    KELVO_FIELD(right);
    KELVO_FIELD(bottom);
    KELVO_FIELD(top);
    KELVO_FIELD(zNear);
    KELVO_FIELD(zFar);
}
KELVO_REFLECT(KelvoEngine::Matrix4x4)
{
    KELVO_FIELD(e00);
    KELVO_FIELD(e10);
    KELVO_FIELD(e20);
    KELVO_FIELD(e30);
    KELVO_FIELD(e01);
    KELVO_FIELD(e11);
    KELVO_FIELD(e21);
    KELVO_FIELD(e31);
    KELVO_FIELD(e02);
    KELVO_FIELD(e12);
    KELVO_FIELD(e22);
    KELVO_FIELD(e32);
    KELVO_FIELD(e03);
    KELVO_FIELD(e13);
    KELVO_FIELD(e23);
    KELVO_FIELD(e33);
}
