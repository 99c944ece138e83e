#include "Runtime/Math/Matrix4x4.h"

#include <math.h>
#include <string.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELVO_MATRIX_X86_FMA 1
#endif

namespace Matrix4x4Detail
{
#if KELVO_MATRIX_X86_FMA
__attribute__((target("fma"))) void MultiplyMatrices4x4Hardware(const float* a, const float* b, float* out)
{
    const __m128 a0 = _mm_loadu_ps(a + 0);
    const __m128 a1 = _mm_loadu_ps(a + 4);
    const __m128 a2 = _mm_loadu_ps(a + 8);
    const __m128 a3 = _mm_loadu_ps(a + 12);
    for (int c = 0; c < 4; ++c)
    {
        __m128 column = _mm_mul_ps(a0, _mm_set1_ps(b[c * 4 + 0]));
        column = _mm_fmadd_ps(a1, _mm_set1_ps(b[c * 4 + 1]), column);
        column = _mm_fmadd_ps(a2, _mm_set1_ps(b[c * 4 + 2]), column);
        column = _mm_fmadd_ps(a3, _mm_set1_ps(b[c * 4 + 3]), column);
        _mm_storeu_ps(out + c * 4, column);
    }
}

bool HasHardwareFusedMultiplyAdd()
{
    static const bool supported = __builtin_cpu_supports("fma");
    return supported;
}
#else
void MultiplyMatrices4x4Hardware(const float* a, const float* b, float* out)
{
    MultiplyMatrices4x4Portable(a, b, out);
}

bool HasHardwareFusedMultiplyAdd()
{
    return false;
}
#endif

void MultiplyMatrices4x4Portable(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            float e = a[0 + r] * b[c * 4 + 0];
            e = fmaf(a[4 + r], b[c * 4 + 1], e);
            e = fmaf(a[8 + r], b[c * 4 + 2], e);
            e = fmaf(a[12 + r], b[c * 4 + 3], e);
            out[c * 4 + r] = e;
        }
    }
}

// Row index, then the column index of each row's factor, and the permutation's sign.
struct DeterminantTerm
{
    signed char sign;
    signed char columns[4];
};

const DeterminantTerm kDeterminantTerms[24] = {
    {+1, {0, 1, 2, 3}}, {-1, {0, 1, 3, 2}}, {-1, {0, 2, 1, 3}}, {+1, {0, 2, 3, 1}},
    {+1, {0, 3, 1, 2}}, {-1, {0, 3, 2, 1}}, {-1, {1, 0, 2, 3}}, {+1, {1, 0, 3, 2}},
    {+1, {1, 2, 0, 3}}, {-1, {1, 2, 3, 0}}, {-1, {1, 3, 0, 2}}, {+1, {1, 3, 2, 0}},
    {+1, {2, 0, 1, 3}}, {-1, {2, 0, 3, 1}}, {-1, {2, 1, 0, 3}}, {+1, {2, 1, 3, 0}},
    {+1, {2, 3, 0, 1}}, {-1, {2, 3, 1, 0}}, {-1, {3, 0, 1, 2}}, {+1, {3, 0, 2, 1}},
    {+1, {3, 1, 0, 2}}, {-1, {3, 1, 2, 0}}, {-1, {3, 2, 0, 1}}, {+1, {3, 2, 1, 0}},
};

void WriteZero(Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = 0.0f;
}

// One elimination step of InvertMatrixFull: row -= factor * pivotRow over columns
// [first, 8), skipping the identity half's zeros where asked (they change nothing).
void EliminateRow(float* row, const float* pivotRow, float factor, int first, bool skipZeros)
{
    for (int j = first; j < 4; ++j)
        row[j] -= factor * pivotRow[j];
    for (int j = first > 4 ? first : 4; j < 8; ++j)
    {
        if (!skipZeros || pivotRow[j] != 0.0f)
            row[j] -= factor * pivotRow[j];
    }
}

void SwapWhenLarger(float*& upper, float*& lower, int column)
{
    if (fabsf(lower[column]) > fabsf(upper[column]))
    {
        float* t = upper;
        upper = lower;
        lower = t;
    }
}

void TransformDirection(const Matrix4x4f& m, const float* in, float* out)
{
    const float x = in[0], y = in[1], z = in[2];
    out[0] = m.m_Data[0] * x + m.m_Data[4] * y + m.m_Data[8] * z;
    out[1] = m.m_Data[1] * x + m.m_Data[5] * y + m.m_Data[9] * z;
    out[2] = m.m_Data[2] * x + m.m_Data[6] * y + m.m_Data[10] * z;
}

void TransformPoint(const Matrix4x4f& m, const float* in, float* out)
{
    const float x = in[0], y = in[1], z = in[2];
    out[0] = m.m_Data[12] + (m.m_Data[0] * x + m.m_Data[4] * y + m.m_Data[8] * z);
    out[1] = m.m_Data[13] + (m.m_Data[1] * x + m.m_Data[5] * y + m.m_Data[9] * z);
    out[2] = m.m_Data[14] + (m.m_Data[2] * x + m.m_Data[6] * y + m.m_Data[10] * z);
}
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    for (int i = 0; i < 16; ++i)
        m_Data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    Get(0, 3) = t.x;
    Get(1, 3) = t.y;
    Get(2, 3) = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    Get(0, 0) = s.x;
    Get(1, 1) = s.y;
    Get(2, 2) = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndBasis(Vector3f(0.0f, 0.0f, 0.0f), x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = x[c];
        Get(1, c) = y[c];
        Get(2, c) = z[c];
        Get(3, c) = 0.0f;
    }
    Get(0, 3) = 0.0f;
    Get(1, 3) = 0.0f;
    Get(2, 3) = 0.0f;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndBasis(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    for (int r = 0; r < 3; ++r)
    {
        Get(r, 0) = x[r];
        Get(r, 1) = y[r];
        Get(r, 2) = z[r];
        Get(r, 3) = p[r];
    }
    Get(3, 0) = 0.0f;
    Get(3, 1) = 0.0f;
    Get(3, 2) = 0.0f;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromMatrix3x3(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m(r, c);
        Get(3, c) = 0.0f;
    }
    Get(0, 3) = 0.0f;
    Get(1, 3) = 0.0f;
    Get(2, 3) = 0.0f;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    Get(0, 3) = t.x;
    Get(1, 3) = t.y;
    Get(2, 3) = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    Get(0, 3) = t.x;
    Get(1, 3) = t.y;
    Get(2, 3) = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(Conjugate(q), *this);
    return Translate(-t);
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    for (int i = 0; i < 16; ++i)
        m_Data[i] = 0.0f;
    const float width = right - left, height = top - bottom, depth = zFar - zNear;
    Get(0, 0) = 2.0f / width;
    Get(0, 3) = -(left + right) / width;
    Get(1, 1) = 2.0f / height;
    Get(1, 3) = -(bottom + top) / height;
    Get(2, 2) = -2.0f / depth;
    Get(2, 3) = -(zNear + zFar) / depth;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    for (int i = 0; i < 16; ++i)
        m_Data[i] = 0.0f;
    const float width = right - left, height = top - bottom, depth = zFar - zNear;
    Get(0, 0) = 2.0f * zNear / width;
    Get(0, 2) = (left + right) / width;
    Get(1, 1) = 2.0f * zNear / height;
    Get(1, 2) = (bottom + top) / height;
    Get(2, 2) = -(zNear + zFar) / depth;
    Get(2, 3) = -2.0f * zFar * zNear / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovy, float aspect, float zNear, float zFar)
{
    const float halfAngle = ((fovy * 0.5f) / 360.0f) * 2.0f * 3.1415927f;
    float s, c;
    sincosf(halfAngle, &s, &c);
    const float cotangent = c / s;
    SetPerspectiveCotan(cotangent, zNear, zFar);
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    for (int i = 0; i < 16; ++i)
        m_Data[i] = 0.0f;
    const float depth = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / depth;
    Get(2, 3) = 2.0f * zNear * zFar / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& o)
{
    Matrix4x4f product;
    MultiplyMatrices4x4(*this, o, product);
    CopyMatrix4x4(m_Data, product.m_Data);
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float zNear, float zFar)
{
    const float depth = zFar - zNear;
    const bool orthographic = Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f;
    if (orthographic)
    {
        Get(2, 2) = -2.0f / depth;
        Get(2, 3) = -(zNear + zFar) / depth;
    }
    else
    {
        Get(2, 2) = -(zNear + zFar) / depth;
        Get(2, 3) = -2.0f * zFar * zNear / depth;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = r + 1; c < 4; ++c)
        {
            const float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    }
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    double sum = 0.0;
    for (const Matrix4x4Detail::DeterminantTerm& term : Matrix4x4Detail::kDeterminantTerms)
    {
        double product = (double)term.sign;
        for (int r = 0; r < 4; ++r)
            product *= (double)Get(r, term.columns[r]);
        sum += product;
    }
    return (float)sum;
}

float Matrix4x4f::GetAxisXLength() const
{
    return sqrtf(m_Data[0] * m_Data[0] + m_Data[1] * m_Data[1] + m_Data[2] * m_Data[2]);
}

Vector3f Matrix4x4f::MultiplyPoint3(const Vector3f& p) const
{
    Vector3f out;
    Matrix4x4Detail::TransformPoint(*this, &p.x, &out.x);
    return out;
}

Vector3f Matrix4x4f::MultiplyVector3(const Vector3f& v) const
{
    Vector3f out;
    Matrix4x4Detail::TransformDirection(*this, &v.x, &out.x);
    return out;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // The kernels write columns while later ones still read a and b.
    Matrix4x4f product;
    float* target = (&out == &a || &out == &b) ? product.m_Data : out.m_Data;
    if (Matrix4x4Detail::HasHardwareFusedMultiplyAdd())
        Matrix4x4Detail::MultiplyMatrices4x4Hardware(a.m_Data, b.m_Data, target);
    else
        Matrix4x4Detail::MultiplyMatrices4x4Portable(a.m_Data, b.m_Data, target);
    if (target != out.m_Data)
        CopyMatrix4x4(out.m_Data, target);
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    Matrix4x4f product;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            product(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c);
        product(r, 3) = a(r, 3) + (a(r, 0) * b(0, 3) + a(r, 1) * b(1, 3) + a(r, 2) * b(2, 3));
    }
    product(3, 0) = 0.0f;
    product(3, 1) = 0.0f;
    product(3, 2) = 0.0f;
    product(3, 3) = 1.0f;
    out = product;
}

void CopyMatrix4x4(float* dst, const float* src)
{
    memmove(dst, src, 16 * sizeof(float));
}

bool InvertMatrixFull(const Matrix4x4f& in, Matrix4x4f& out)
{
    using namespace Matrix4x4Detail;

    float rows[4][8];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            rows[i][j] = in(i, j);
            rows[i][4 + j] = i == j ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    // Column 0.
    SwapWhenLarger(r2, r3, 0);
    SwapWhenLarger(r1, r2, 0);
    SwapWhenLarger(r0, r1, 0);
    if (r0[0] == 0.0f)
    {
        WriteZero(out);
        return false;
    }
    EliminateRow(r1, r0, r1[0] / r0[0], 1, true);
    EliminateRow(r2, r0, r2[0] / r0[0], 1, true);
    EliminateRow(r3, r0, r3[0] / r0[0], 1, true);

    // Column 1.
    SwapWhenLarger(r2, r3, 1);
    SwapWhenLarger(r1, r2, 1);
    if (r1[1] == 0.0f)
    {
        WriteZero(out);
        return false;
    }
    EliminateRow(r2, r1, r2[1] / r1[1], 2, true);
    EliminateRow(r3, r1, r3[1] / r1[1], 2, true);

    // Column 2.
    SwapWhenLarger(r2, r3, 2);
    if (r2[2] == 0.0f)
    {
        WriteZero(out);
        return false;
    }
    EliminateRow(r3, r2, r3[2] / r2[2], 3, false);
    if (r3[3] == 0.0f)
    {
        WriteZero(out);
        return false;
    }

    // Back substitution.
    float s = 1.0f / r3[3];
    for (int j = 4; j < 8; ++j)
        r3[j] *= s;

    float m = r2[3];
    s = 1.0f / r2[2];
    for (int j = 4; j < 8; ++j)
        r2[j] = s * (r2[j] - r3[j] * m);
    m = r1[3];
    for (int j = 4; j < 8; ++j)
        r1[j] -= r3[j] * m;
    m = r0[3];
    for (int j = 4; j < 8; ++j)
        r0[j] -= r3[j] * m;

    m = r1[2];
    s = 1.0f / r1[1];
    for (int j = 4; j < 8; ++j)
        r1[j] = s * (r1[j] - r2[j] * m);
    m = r0[2];
    for (int j = 4; j < 8; ++j)
        r0[j] -= r2[j] * m;

    m = r0[1];
    s = 1.0f / r0[0];
    for (int j = 4; j < 8; ++j)
        r0[j] = s * (r0[j] - r1[j] * m);

    const float* result[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out(i, j) = result[i][4 + j];
    return true;
}

bool InvertAffineMatrix(const Matrix4x4f& input, Matrix4x4f& out)
{
    // A copy, so that out may be the input: the outputs are written while the inputs are
    // still being read.
    const Matrix4x4f in = input;
    const float e00 = in(0, 0), e01 = in(0, 1), e02 = in(0, 2);
    const float e10 = in(1, 0), e11 = in(1, 1), e12 = in(1, 2);
    const float e20 = in(2, 0), e21 = in(2, 1), e22 = in(2, 2);

    // Positive and negative terms summed apart, then added: less cancellation error.
    const float terms[6] = {
        e00 * e11 * e22, e10 * e21 * e02, e20 * e01 * e12,
        -e20 * e11 * e02, -e10 * e01 * e22, -e00 * e21 * e12,
    };
    float positive = 0.0f, negative = 0.0f;
    for (float term : terms)
    {
        if (term >= 0.0f)
            positive += term;
        else
            negative += term;
    }
    const float det = positive + negative;
    if ((double)(det * det) < 1e-25)
    {
        Matrix4x4Detail::WriteZero(out);
        return false;
    }

    const float k = 1.0f / det;
    out(0, 0) = (e11 * e22 - e21 * e12) * k;
    out(0, 1) = -(e01 * e22 - e21 * e02) * k;
    out(0, 2) = (e01 * e12 - e11 * e02) * k;
    out(1, 0) = -(e10 * e22 - e20 * e12) * k;
    out(1, 1) = (e00 * e22 - e20 * e02) * k;
    out(1, 2) = -(e00 * e12 - e10 * e02) * k;
    out(2, 0) = (e10 * e21 - e20 * e11) * k;
    out(2, 1) = -(e00 * e21 - e20 * e01) * k;
    out(2, 2) = (e00 * e11 - e10 * e01) * k;

    const float e03 = in(0, 3), e13 = in(1, 3), e23 = in(2, 3);
    for (int r = 0; r < 3; ++r)
        out(r, 3) = -(e03 * out(r, 0) + e13 * out(r, 1) + e23 * out(r, 2));
    out(3, 0) = 0.0f;
    out(3, 1) = 0.0f;
    out(3, 2) = 0.0f;
    out(3, 3) = 1.0f;
    return true;
}

bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
    {
        if (!(fabsf(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    }
    return true;
}

int ClassifyScale(const Matrix4x4f& m, float epsilon)
{
    float lengths[3];
    for (int c = 0; c < 3; ++c)
        lengths[c] = m(0, c) * m(0, c) + m(1, c) * m(1, c) + m(2, c) * m(2, c);
    float smallest = lengths[0], largest = lengths[0];
    for (int c = 1; c < 3; ++c)
    {
        smallest = lengths[c] < smallest ? lengths[c] : smallest;
        largest = lengths[c] > largest ? lengths[c] : largest;
    }

    if (smallest >= 1.0f - epsilon && largest <= 1.0f + epsilon)
        return kNoScale;
    if (smallest != 0.0f && 1.0f + epsilon > sqrtf(largest) / sqrtf(smallest))
        return kUniformScale;
    return kNonUniformScale;
}

Vector3f ExtractScale(const Matrix4x4f& m)
{
    Vector3f scale(Magnitude(m.GetAxisX()), Magnitude(m.GetAxisY()), Magnitude(m.GetAxisZ()));
    const float det3 = m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) + m(0, 2) * m(1, 0) * m(2, 1)
        - m(2, 0) * m(1, 1) * m(0, 2) - m(2, 2) * m(0, 1) * m(1, 0) - m(0, 0) * m(2, 1) * m(1, 2);
    if (det3 < 0.0f)
        scale.x = -scale.x;
    return scale;
}

FrustumPlanes DecomposeProjection(const Matrix4x4f& m)
{
    FrustumPlanes planes;
    const bool orthographic = m(3, 0) == 0.0f && m(3, 1) == 0.0f && m(3, 2) == 0.0f && m(3, 3) == 1.0f;
    if (orthographic)
    {
        planes.zNear = (m(2, 3) + 1.0f) / m(2, 2);
        planes.zFar = (m(2, 3) - 1.0f) / m(2, 2);
        planes.left = (-1.0f - m(0, 3)) / m(0, 0);
        planes.right = (1.0f - m(0, 3)) / m(0, 0);
        planes.bottom = (-1.0f - m(1, 3)) / m(1, 1);
        planes.top = (1.0f - m(1, 3)) / m(1, 1);
    }
    else
    {
        planes.zNear = m(2, 3) / (m(2, 2) - 1.0f);
        planes.zFar = m(2, 3) / (m(2, 2) + 1.0f);
        planes.left = planes.zNear * (m(0, 2) - 1.0f) / m(0, 0);
        planes.right = planes.zNear * (m(0, 2) + 1.0f) / m(0, 0);
        planes.bottom = planes.zNear * (m(1, 2) - 1.0f) / m(1, 1);
        planes.top = planes.zNear * (m(1, 2) + 1.0f) / m(1, 1);
    }
    return planes;
}

void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        float result[3];
        Matrix4x4Detail::TransformDirection(m, &in[i].x, result);
        out[i] = Vector3f(result[0], result[1], result[2]);
    }
}

void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count)
{
    const char* source = static_cast<const char*>(in);
    char* target = static_cast<char*>(out);
    for (int i = 0; i < count; ++i)
    {
        // Copies in and out: strided vertex data need not be float-aligned.
        float v[3], result[3];
        memcpy(v, source + (size_t)i * inStride, sizeof(v));
        Matrix4x4Detail::TransformDirection(m, v, result);
        memcpy(target + (size_t)i * outStride, result, sizeof(result));
    }
}

void TransformPointsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count)
{
    const char* source = static_cast<const char*>(in);
    char* target = static_cast<char*>(out);
    for (int i = 0; i < count; ++i)
    {
        float v[3], result[3];
        memcpy(v, source + (size_t)i * inStride, sizeof(v));
        Matrix4x4Detail::TransformPoint(m, v, result);
        memcpy(target + (size_t)i * outStride, result, sizeof(result));
    }
}
