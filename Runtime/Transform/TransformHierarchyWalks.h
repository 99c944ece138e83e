#pragma once
// World-space computations on TransformHierarchy entries. They follow the parent indices
// inside the block and never touch Transform objects, so jobs may run them while the
// hierarchy's fence holds their job. None of them synchronises the fence: the Transform
// queries do that before calling in.
//
// Conventions: rotate(q, v) = v + 2w(u x v) + 2u x (u x v) with u = (x, y, z) of the unit
// quaternion q; scale(a) ⊙ v multiplies per component; the inverse scale of a component
// whose magnitude is below 1e-9 is 0 (so a zero scale flattens instead of giving
// infinities). Quaternion products are Hamilton products (a * b applies b first).

#include <cstdint>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformAccess.h"

// ---- rotation helpers of the hierarchy maths

// rotate(q, v) in the operation order above.
Vector3f TransformRotateVector(const Quaternionf& q, const Vector3f& v);
// Rotation matrix of q with columns (1 - 2(y²+z²), 2(xy + wz), 2(xz - wy)),
// (2(xy - wz), 1 - 2(x²+z²), 2(yz + wx)), (2(xz + wy), 2(yz - wx), 1 - 2(x²+y²)).
void TransformRotationMatrix(const Quaternionf& q, Matrix3x3f& out);
// The reciprocal per component, 0 where the magnitude is below 1e-9.
Vector3f TransformInverseScale(const Vector3f& scale);
// q with x negated when the sign bits of scale y and z differ, y when those of x and z
// differ, z when those of x and y differ: q seen through the mirror of the scale's signs.
Quaternionf TransformAdjustRotationForScaleSigns(const Quaternionf& q, const Vector3f& scale);
// out = a * b.
void TransformMultiply3x3(const Matrix3x3f& a, const Matrix3x3f& b, Matrix3x3f& out);
// Rotation matrix times diag(scale): columns scaled.
void TransformRotationScaleMatrix(const Quaternionf& q, const Vector3f& scale, Matrix3x3f& out);

// ---- queries (index is a used entry)

Vector3f CalculateGlobalPosition(const TransformHierarchy& hierarchy, int32_t index);
Quaternionf CalculateGlobalRotation(const TransformHierarchy& hierarchy, int32_t index);
void CalculateGlobalPositionAndRotation(const TransformHierarchy& hierarchy, int32_t index, Vector3f& position, Quaternionf& rotation);
// Local point of the entry to world.
Vector3f TransformPointInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& point);
// Without the translations.
Vector3f TransformVectorInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& vector);
// Rotations and scale signs only.
Vector3f TransformDirectionInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& direction);

// From the root down to index, at each level p = inverseScale ⊙ rotate(conjugate(rotation), p - position).
void InverseTransformPointInHierarchy(const TransformHierarchy& hierarchy, int32_t index, Vector3f& point);
// From the root down to index, q = adjust(conjugate(rotation) * q, scale): the inverse of
// CalculateGlobalRotation.
void InverseTransformRotationInHierarchy(const TransformHierarchy& hierarchy, int32_t index, Quaternionf& rotation);
void InverseTransformPositionAndRotationInHierarchy(const TransformHierarchy& hierarchy, int32_t index, Vector3f& position, Quaternionf& rotation);
// From the root down to the parent: rotate by the conjugate rotation, then (with
// applySigns) negate the components whose scale component is below zero; at the entry
// itself rotate only. The inverse of TransformDirectionInHierarchy.
Vector3f InverseTransformDirectionInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& direction, bool applySigns);

// Product, root first, of each level's TRS matrix; bottom row (0, 0, 0, 1).
void CalculateLocalToWorldMatrix(const TransformHierarchy& hierarchy, int32_t index, Matrix4x4f& out);
// Product, entry first, of each level's inverse TRS (minus position, conjugate rotation,
// inverse scale); bottom row (0, 0, 0, 1).
void CalculateWorldToLocalMatrix(const TransformHierarchy& hierarchy, int32_t index, Matrix4x4f& out);
// World position and rotation with unit scale, and its rigid inverse.
void CalculateLocalToWorldMatrixNoScale(const TransformHierarchy& hierarchy, int32_t index, Matrix4x4f& out);
void CalculateWorldToLocalMatrixNoScale(const TransformHierarchy& hierarchy, int32_t index, Matrix4x4f& out);
// conjugate(world rotation) x the product, root first, of each level's rotation x scale.
void CalculateWorldRotationAndScale(const TransformHierarchy& hierarchy, int32_t index, Matrix3x3f& out);
// The product, root first, of each level's rotation x scale (the world rotation-scale).
void CalculateGlobalRotationScale(const TransformHierarchy& hierarchy, int32_t index, Matrix3x3f& out);
// Its inverse, taken level by level (inverse scale x transposed rotation, entry first),
// with the near-zero rule for the scales.
void CalculateInverseGlobalRotationScale(const TransformHierarchy& hierarchy, int32_t index, Matrix3x3f& out);
// Diagonal of CalculateWorldRotationAndScale.
Vector3f CalculateLossyScale(const TransformHierarchy& hierarchy, int32_t index);
// The entry's own flags combined with every ancestor's; flag 1 cleared when 2 is set.
int32_t CalculateTransformType(const TransformHierarchy& hierarchy, int32_t index);

// Sets an entry's world position, rotation and rotation-free scale matrix (as from
// CalculateWorldRotationAndScale): position and rotation are brought into the parent's
// space (taken as they are for the root), the rotation is normalised (identity when its
// squared length is at most 1e-30) and the local scale is the diagonal of
// conjugate(local rotation) x inverse(parent's world rotation-scale) x (world rotation x
// worldScale). The scale is reclassified; each value that really changed is marked
// (position: kinds 7 and 0 on the entry, 0 below; rotation: 7 and 1, 0 and 1 below; scale:
// 7 and 2, 0, 1 and 2 below) and the hierarchy is listed when anything changed. Main thread.
void SetWorldTRSInHierarchy(TransformHierarchy& hierarchy, int32_t index, const Vector3f& worldPosition, const Quaternionf& worldRotation, const Matrix3x3f& worldScale);
