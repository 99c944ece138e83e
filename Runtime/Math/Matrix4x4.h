#pragma once
// 4x4 float matrix, column-major: row r, column c is element c * 4 + r. Affine
// transforms keep their translation in elements 12, 13, 14 and a bottom row (0, 0, 0, 1);
// points transform as M (p, 1), directions by the upper-left 3x3.
//
// Serialized as e00, e01, e02, e03, e10, ... e33 (eRC = row R, column C).
//
// Projections are right-handed with clip depth in [-1, 1]; perspective ones have e32 = -1.

#include <stddef.h>

#include "Runtime/Math/Vector3.h"

struct Matrix3x3f;
struct Quaternionf;

struct Matrix4x4f
{
    float m_Data[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator()(int row, int column) { return m_Data[column * 4 + row]; }
    const float& operator()(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }

    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    // Each setter writes all 16 elements.
    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndBasis(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetFromMatrix3x3(const Matrix3x3f& m);
    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    // The inverse of SetTR(t, q) for a unit q.
    Matrix4x4f& SetTRInverse(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    // fovy in degrees.
    Matrix4x4f& SetPerspective(float fovy, float aspect, float zNear, float zFar);
    // cotangent: the cotangent of half the vertical field of view.
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);

    // this = this * o.
    Matrix4x4f& operator*=(const Matrix4x4f& o);
    // this = this * diag(s, 1).
    Matrix4x4f& Scale(const Vector3f& s);
    // this = this * translation(t).
    Matrix4x4f& Translate(const Vector3f& t);
    // Replaces the depth terms of an orthographic or perspective projection.
    Matrix4x4f& AdjustDepthRange(float zNear, float zFar);
    Matrix4x4f& Transpose();

    float GetDeterminant() const;
    float GetAxisXLength() const;

    Vector3f MultiplyPoint3(const Vector3f& p) const;
    Vector3f MultiplyVector3(const Vector3f& v) const;
};

static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4f must be 16 packed floats");

// left, right, bottom, top, zNear, zFar.
struct FrustumPlanes
{
    float left = 0.0f, right = 0.0f, bottom = 0.0f, top = 0.0f, zNear = 0.0f, zFar = 0.0f;
};

// out = a * b, each element ((a0 b0 + a1 b1) + a2 b2) + a3 b3 with the first product
// rounded and the later terms added by fused multiply-adds. out may be a or b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// Product of two affine matrices; the bottom row of out is (0, 0, 0, 1) whatever a and b
// hold. out may be a or b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// Copies 16 floats from src to dst.
void CopyMatrix4x4(float* dst, const float* src);

// Gauss-Jordan with partial pivoting. False (and a zero matrix) for an exactly zero
// pivot. out may be in.
bool InvertMatrixFull(const Matrix4x4f& in, Matrix4x4f& out);
// Inverse of the upper 3x3 and translation; in's bottom row is ignored and out's is
// (0, 0, 0, 1). False (and a zero matrix) when det^2 < 1e-25. out may be in.
bool InvertAffineMatrix(const Matrix4x4f& in, Matrix4x4f& out);

// |a[i] - b[i]| <= epsilon for all 16 elements; NaN differences fail.
bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);

enum ScaleClass
{
    kNoScale = 0,
    kUniformScale = 1,
    kNonUniformScale = 2
};
// From the squared lengths of the first three columns: 0 all within 1 +- epsilon, 1 all
// lengths within a ratio of 1 + epsilon, 2 otherwise (also for a zero column).
int ClassifyScale(const Matrix4x4f& m, float epsilon);

// Lengths of the first three columns; x is negated when the upper 3x3 mirrors.
Vector3f ExtractScale(const Matrix4x4f& m);

FrustumPlanes DecomposeProjection(const Matrix4x4f& m);

// out = upper 3x3 * in. in and out may be the same array.
void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
// Strides in bytes; each element is three floats. in and out may be the same memory.
void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count);
// Affine point transform (the projective row is ignored).
void TransformPointsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count);

namespace Matrix4x4Detail
{
// The two implementations behind MultiplyMatrices4x4 (fused multiply-add instructions or
// the library's fmaf); they give identical results. Exposed for the tests. out must not
// overlap a or b.
void MultiplyMatrices4x4Hardware(const float* a, const float* b, float* out);
void MultiplyMatrices4x4Portable(const float* a, const float* b, float* out);
bool HasHardwareFusedMultiplyAdd();
}
