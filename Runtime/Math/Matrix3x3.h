#pragma once
// 3x3 float matrix, column-major: row r, column c is element c * 3 + r. Used for normal
// matrices, skinning and rotation code; inversion goes through the full 4x4 inversion.

struct Matrix4x4f;
struct Vector3f;

struct Matrix3x3f
{
    float m_Data[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator()(int row, int column) { return m_Data[column * 3 + row]; }
    const float& operator()(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }

    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    // The upper-left 3x3 block of m.
    static Matrix3x3f FromMatrix4x4(const Matrix4x4f& m);

    Matrix3x3f& SetIdentity();
    // this = this x diag(v): column 0 times v.x, column 1 times v.y, column 2 times v.z.
    Matrix3x3f& Scale(const Vector3f& v);
    // In place.
    Matrix3x3f& Transpose();
    // this = this x b.
    Matrix3x3f& Multiply(const Matrix3x3f& b);

    // m00 m11 m22 + m01 m12 m20 + m02 m10 m21 - m20 m11 m02 - m22 m01 m10 - m00 m21 m12,
    // in this order.
    float GetDeterminant() const;
    // Inverts in place through the full 4x4 inversion; false (and a zero matrix) when the
    // matrix is singular.
    bool Invert();
    // Invert, then Transpose (the normal matrix of a transform); the inversion's result.
    bool InvertTranspose();
};

// True when every one of the four components of a and b differs by at most epsilon; a NaN
// component fails.
bool CompareApproximately4(const float a[4], const float b[4], float epsilon);
