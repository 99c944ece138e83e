#pragma once
// Singular value decomposition of general 3x3 matrices (singular, mirrored, scaled or
// sheared), and the two operations built on it: the pseudo-inverse and the rotation of the
// polar decomposition. The decomposition A = U diag(sigma) V^T follows the branch-free
// method of McAdams et al. (2011): Jacobi eigen-analysis of A^T A by approximate Givens
// rotations accumulated in a quaternion (five sweeps), sorting of the singular values by a
// conditional column exchange, and a QR decomposition by three Givens quaternions. U and V
// stay proper rotations; when det A < 0 the smallest singular value carries the sign.
//
// No division and no square-root instruction: reciprocals are rcpApprox, reciprocal
// square roots rsqrtApprox. Pure functions; any thread.

#include "Runtime/Math/FloatVector.h"

struct Matrix3x3f;
struct Matrix4x4f;
struct Quaternionf;

// V diag(1 / sigma) U^T, where a singular value below 1e-6 in magnitude counts as 0 and
// gives 0: the inverse of a non-singular A, the pseudo-inverse (A X A = A, X A X = X) of a
// singular one. The fourth lane of each column is ignored and written as 0.
float3x3 svdInverse(const float3x3& a);
// svdInverse of count matrices, eight at a time side by side (the same results as one
// by one). in and out may be the same array.
void svdInverse(const float3x3* in, float3x3* out, int count);

// The quaternion (x, y, z, w) of U V^T: for A = R S with R a rotation and S symmetric
// positive definite, R (its sign is not normalised). For a mirroring A, the rotation whose
// symmetric factor has one negative eigenvalue, the smallest in magnitude.
float4 svdRotation(const float3x3& a);

// The rotation of the upper 3x3 of m: the columns as they are when they are orthonormal
// with determinant 1 (within 1e-6), else the normalised columns when those are, else the
// rotation of the polar decomposition.
Quaternionf MatrixToRotation(const Matrix4x4f& m);

// ---- public for tests

namespace SVDDetail
{
enum RotationSource
{
    kRotationFromColumns = 0,
    kRotationFromNormalizedColumns = 1,
    kRotationFromDecomposition = 2
};
// The rotation matrix MatrixToRotation converts, and which path produced it.
RotationSource MatrixToRotationMatrix(const Matrix4x4f& m, Matrix3x3f& out);
}
