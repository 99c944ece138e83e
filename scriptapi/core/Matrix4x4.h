#pragma once
// KelvoEngine.Matrix4x4: sixteen floats stored column by column (element (row r, column c) at
// flat index r + 4c, fields e00, e10, e20, e30, e01, ...), the layout the engine reads and
// writes through addresses; and KelvoEngine.FrustumPlanes, the six floats of a view frustum.
// Element access, products and point transforms are script-side and inline; TRS, inversion,
// projections and their decomposition are internal calls into the engine's maths.

#include <cstddef>
#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Quaternion.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
struct FrustumPlanes
{
    KELVO_STRUCT(FrustumPlanes)

    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float zNear = 0.0f;
    float zFar = 0.0f;
};

struct Matrix4x4
{
    KELVO_STRUCT(Matrix4x4)

    float e00 = 0.0f, e10 = 0.0f, e20 = 0.0f, e30 = 0.0f;
    float e01 = 0.0f, e11 = 0.0f, e21 = 0.0f, e31 = 0.0f;
    float e02 = 0.0f, e12 = 0.0f, e22 = 0.0f, e32 = 0.0f;
    float e03 = 0.0f, e13 = 0.0f, e23 = 0.0f, e33 = 0.0f;

    constexpr Matrix4x4() = default;
    // Column c's x, y, z, w become e0c, e1c, e2c, e3c.
    Matrix4x4(const Vector4& column0, const Vector4& column1, const Vector4& column2, const Vector4& column3);

    // ---- elements
    // The flat indexer at row + column x 4: only the flat index is checked.
    float get_Item(int32_t row, int32_t column) const { return get_Item(row + column * 4); }
    void set_Item(int32_t row, int32_t column, float value) { set_Item(row + column * 4, value); }
    // IndexOutOfRangeException "Invalid matrix index!" outside 0..15, nothing written.
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    // IndexOutOfRangeException "Invalid column index!" outside 0..3.
    Vector4 GetColumn(int32_t index) const;
    // Row index outside 0..3: IndexOutOfRangeException "Invalid matrix index!" before any
    // element is written.
    void SetRow(int32_t index, const Vector4& row);

    // ---- products (single precision, column by column)
    friend Matrix4x4 operator*(const Matrix4x4& lhs, const Matrix4x4& rhs)
    {
        Matrix4x4 result;
        const float* l = &lhs.e00;
        const float* r = &rhs.e00;
        float* out = &result.e00;
        for (int j = 0; j < 4; ++j)
        {
            const float r0 = r[4 * j], r1 = r[4 * j + 1], r2 = r[4 * j + 2], r3 = r[4 * j + 3];
            for (int i = 0; i < 4; ++i)
                out[4 * j + i] = ((l[i] * r0 + l[4 + i] * r1) + l[8 + i] * r2) + l[12 + i] * r3;
        }
        return result;
    }
    // Projective: divided through by the transformed w (multiplied by its reciprocal, no
    // guard against zero).
    Vector3 MultiplyPoint(const Vector3& point) const
    {
        const Vector3 p = MultiplyPoint3x4(point);
        const float w = 1.0f / (e33 + (e30 * point.x + e31 * point.y + e32 * point.z));
        return Vector3(p.x * w, p.y * w, p.z * w);
    }
    // Affine: rows 0 to 2 only.
    Vector3 MultiplyPoint3x4(const Vector3& point) const
    {
        return Vector3(e03 + (e00 * point.x + e01 * point.y + e02 * point.z), e13 + (e10 * point.x + e11 * point.y + e12 * point.z),
            e23 + (e20 * point.x + e21 * point.y + e22 * point.z));
    }

    static Matrix4x4 get_zero();
    static Matrix4x4 get_identity();

    // ---- engine maths
    static Matrix4x4 TRS(const Vector3& pos, const Quaternion& q, const Vector3& s);
    // A singular matrix gives the zero matrix.
    static Matrix4x4 Inverse(const Matrix4x4& m);
    Matrix4x4 get_inverse() const { return Inverse(*this); }
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 Frustum(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 Frustum(const FrustumPlanes& fp) { return Frustum(fp.left, fp.right, fp.bottom, fp.top, fp.zNear, fp.zFar); }
    FrustumPlanes DecomposeProjection() const;
    FrustumPlanes get_decomposeProjection() const { return DecomposeProjection(); }

    managed::Ref<System::String> ToString() const;
    int32_t GetHashCode() const;
    // Columns 0..3 with Vector4.Equals (exact, NaN equals NaN).
    bool Equals(const Matrix4x4& other) const;
    bool Equals(const managed::Ref<System::Object>& other) const;
};

static_assert(sizeof(Matrix4x4) == 64 && offsetof(Matrix4x4, e10) == 4 && offsetof(Matrix4x4, e01) == 16 &&
        offsetof(Matrix4x4, e23) == 56 && offsetof(Matrix4x4, e33) == 60,
    "Matrix4x4 is sixteen packed floats, column by column");
static_assert(sizeof(FrustumPlanes) == 24 && offsetof(FrustumPlanes, zNear) == 16 && offsetof(FrustumPlanes, zFar) == 20,
    "FrustumPlanes is six packed floats");
}
