#include "Runtime/Math/Matrix3x3.h"

#include <math.h>

#include <utility>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

Matrix3x3f Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    Matrix3x3f out;
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            out(r, c) = m(r, c);
    }
    return out;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = Matrix3x3f();
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& v)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= v[c];
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

Matrix3x3f& Matrix3x3f::Multiply(const Matrix3x3f& b)
{
    const Matrix3x3f a = *this;
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c);
    }
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    const Matrix3x3f& m = *this;
    return m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) + m(0, 2) * m(1, 0) * m(2, 1) -
        m(2, 0) * m(1, 1) * m(0, 2) - m(2, 2) * m(0, 1) * m(1, 0) - m(0, 0) * m(2, 1) * m(1, 2);
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f m;
    m.SetFromMatrix3x3(*this);
    const bool inverted = InvertMatrixFull(m, m);
    *this = FromMatrix4x4(m);
    return inverted;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool inverted = Invert();
    Transpose();
    return inverted;
}

bool CompareApproximately4(const float a[4], const float b[4], float epsilon)
{
    for (int i = 0; i < 4; ++i)
    {
        // Written so that a NaN difference fails.
        if (!(fabsf(a[i] - b[i]) <= epsilon))
            return false;
    }
    return true;
}
