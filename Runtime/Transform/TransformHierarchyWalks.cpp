#include "Runtime/Transform/TransformHierarchyWalks.h"

#include <cmath>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace TransformHierarchyWalksDetail
{
constexpr float kInverseScaleEpsilon = 1e-9f;
constexpr float kNormalizeEpsilon = 1e-30f;

// The entries from index up to the root, nearest first, for the walks that must go from
// the root down. Deep trees spill to the temporary allocator.
class LevelChain
{
public:
    static constexpr int kInlineLevels = 64;

    LevelChain(const TransformHierarchy& h, int32_t index)
        : m_Overflow(kMemTempAlloc), m_Count(0)
    {
        for (int32_t e = index; e != -1; e = h.parentIndices[e])
        {
            if (m_Count < kInlineLevels)
                m_Inline[m_Count] = e;
            else
            {
                if (m_Overflow.empty())
                    m_Overflow.assign(m_Inline, m_Inline + kInlineLevels);
                m_Overflow.push_back(e);
            }
            ++m_Count;
        }
    }

    int Count() const { return m_Count; }
    // Level i counted from the entry (0) up to the root (Count() - 1).
    int32_t operator[](int i) const { return m_Count <= kInlineLevels ? m_Inline[i] : m_Overflow[i]; }

private:
    int32_t m_Inline[kInlineLevels];
    dynamic_array<int32_t> m_Overflow;
    int m_Count;
};

inline Vector3f NegateWhereNegative(const Vector3f& v, const Vector3f& scale)
{
    return Vector3f(scale.x < 0.0f ? -v.x : v.x, scale.y < 0.0f ? -v.y : v.y, scale.z < 0.0f ? -v.z : v.z);
}

// One level's point transform: position + rotate(rotation, scale ⊙ p).
inline Vector3f ApplyLevel(const TransformTRS& trs, const Vector3f& p)
{
    return trs.position + TransformRotateVector(trs.rotation, Scale(trs.scale, p));
}

// One level's inverse: inverseScale ⊙ rotate(conjugate(rotation), p - position).
inline Vector3f ApplyInverseLevel(const TransformTRS& trs, const Vector3f& p)
{
    return Scale(TransformInverseScale(trs.scale), TransformRotateVector(Conjugate(trs.rotation), p - trs.position));
}

// diag(inverseScale) x transposed rotation: the inverse of one level's rotation x scale.
void InverseRotationScaleMatrix(const TransformTRS& trs, Matrix3x3f& out)
{
    Matrix3x3f r;
    TransformRotationMatrix(trs.rotation, r);
    const Vector3f inverse = TransformInverseScale(trs.scale);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out(row, column) = inverse[row] * r(column, row);
}

void SetFrom3x3(Matrix4x4f& out, const Matrix3x3f& m, const Vector3f& translation)
{
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            out(row, column) = m(row, column);
        out(3, column) = 0.0f;
    }
    out(0, 3) = translation.x;
    out(1, 3) = translation.y;
    out(2, 3) = translation.z;
    out(3, 3) = 1.0f;
}

Vector3f Multiply3x3(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
        m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
        m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

void LevelMatrix(const TransformTRS& trs, Matrix4x4f& out)
{
    Matrix3x3f rs;
    TransformRotationScaleMatrix(trs.rotation, trs.scale, rs);
    SetFrom3x3(out, rs, trs.position);
}

void InverseLevelMatrix(const TransformTRS& trs, Matrix4x4f& out)
{
    Matrix3x3f m;
    InverseRotationScaleMatrix(trs, m);
    SetFrom3x3(out, m, Multiply3x3(m, -trs.position));
}
}

// ---------------------------------------------------------------------------------------
// Rotation helpers

Vector3f TransformRotateVector(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v);
    const Vector3f tt = Cross(u, t);
    const float w2 = 2.0f * q.w;
    return Vector3f(v.x + w2 * t.x + 2.0f * tt.x, v.y + w2 * t.y + 2.0f * tt.y, v.z + w2 * t.z + 2.0f * tt.z);
}

void TransformRotationMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m(0, 0) = 1.0f - 2.0f * (yy + zz);
    m(1, 0) = 2.0f * (xy + wz);
    m(2, 0) = 2.0f * (xz - wy);
    m(0, 1) = 2.0f * (xy - wz);
    m(1, 1) = 1.0f - 2.0f * (xx + zz);
    m(2, 1) = 2.0f * (yz + wx);
    m(0, 2) = 2.0f * (xz + wy);
    m(1, 2) = 2.0f * (yz - wx);
    m(2, 2) = 1.0f - 2.0f * (xx + yy);
}

Vector3f TransformInverseScale(const Vector3f& s)
{
    using TransformHierarchyWalksDetail::kInverseScaleEpsilon;
    return Vector3f(std::fabs(s.x) < kInverseScaleEpsilon ? 0.0f : 1.0f / s.x,
        std::fabs(s.y) < kInverseScaleEpsilon ? 0.0f : 1.0f / s.y,
        std::fabs(s.z) < kInverseScaleEpsilon ? 0.0f : 1.0f / s.z);
}

Quaternionf TransformAdjustRotationForScaleSigns(const Quaternionf& q, const Vector3f& s)
{
    const bool nx = std::signbit(s.x), ny = std::signbit(s.y), nz = std::signbit(s.z);
    return Quaternionf(ny != nz ? -q.x : q.x, nx != nz ? -q.y : q.y, nx != ny ? -q.z : q.z, q.w);
}

void TransformMultiply3x3(const Matrix3x3f& a, const Matrix3x3f& b, Matrix3x3f& out)
{
    Matrix3x3f product;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            product(row, column) = a(row, 0) * b(0, column) + a(row, 1) * b(1, column) + a(row, 2) * b(2, column);
    out = product;
}

void TransformRotationScaleMatrix(const Quaternionf& q, const Vector3f& scale, Matrix3x3f& out)
{
    TransformRotationMatrix(q, out);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out(row, column) *= scale[column];
}

// ---------------------------------------------------------------------------------------
// Queries

Vector3f CalculateGlobalPosition(const TransformHierarchy& h, int32_t index)
{
    using namespace TransformHierarchyWalksDetail;
    Vector3f p = h.localTransforms[index].position;
    for (int32_t a = h.parentIndices[index]; a != -1; a = h.parentIndices[a])
        p = ApplyLevel(h.localTransforms[a], p);
    return p;
}

Quaternionf CalculateGlobalRotation(const TransformHierarchy& h, int32_t index)
{
    Quaternionf q = h.localTransforms[index].rotation;
    for (int32_t a = h.parentIndices[index]; a != -1; a = h.parentIndices[a])
        q = h.localTransforms[a].rotation * TransformAdjustRotationForScaleSigns(q, h.localTransforms[a].scale);
    return q;
}

void CalculateGlobalPositionAndRotation(const TransformHierarchy& h, int32_t index, Vector3f& position, Quaternionf& rotation)
{
    using namespace TransformHierarchyWalksDetail;
    Vector3f p = h.localTransforms[index].position;
    Quaternionf q = h.localTransforms[index].rotation;
    for (int32_t a = h.parentIndices[index]; a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& trs = h.localTransforms[a];
        p = ApplyLevel(trs, p);
        q = trs.rotation * TransformAdjustRotationForScaleSigns(q, trs.scale);
    }
    position = p;
    rotation = q;
}

Vector3f TransformPointInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& point)
{
    using namespace TransformHierarchyWalksDetail;
    Vector3f p = point;
    for (int32_t a = index; a != -1; a = h.parentIndices[a])
        p = ApplyLevel(h.localTransforms[a], p);
    return p;
}

Vector3f TransformVectorInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& vector)
{
    Vector3f v = vector;
    for (int32_t a = index; a != -1; a = h.parentIndices[a])
        v = TransformRotateVector(h.localTransforms[a].rotation, Scale(h.localTransforms[a].scale, v));
    return v;
}

Vector3f TransformDirectionInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& direction)
{
    using namespace TransformHierarchyWalksDetail;
    Vector3f d = TransformRotateVector(h.localTransforms[index].rotation, direction);
    for (int32_t a = h.parentIndices[index]; a != -1; a = h.parentIndices[a])
        d = TransformRotateVector(h.localTransforms[a].rotation, NegateWhereNegative(d, h.localTransforms[a].scale));
    return d;
}

void InverseTransformPointInHierarchy(const TransformHierarchy& h, int32_t index, Vector3f& point)
{
    using namespace TransformHierarchyWalksDetail;
    if (index < 0)
        return;
    const LevelChain chain(h, index);
    Vector3f p = point;
    for (int i = chain.Count() - 1; i >= 0; --i)
        p = ApplyInverseLevel(h.localTransforms[chain[i]], p);
    point = p;
}

void InverseTransformRotationInHierarchy(const TransformHierarchy& h, int32_t index, Quaternionf& rotation)
{
    using namespace TransformHierarchyWalksDetail;
    if (index < 0)
        return;
    const LevelChain chain(h, index);
    Quaternionf q = rotation;
    for (int i = chain.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& trs = h.localTransforms[chain[i]];
        q = TransformAdjustRotationForScaleSigns(Conjugate(trs.rotation) * q, trs.scale);
    }
    rotation = q;
}

void InverseTransformPositionAndRotationInHierarchy(const TransformHierarchy& h, int32_t index, Vector3f& position, Quaternionf& rotation)
{
    using namespace TransformHierarchyWalksDetail;
    if (index < 0)
        return;
    const LevelChain chain(h, index);
    Vector3f p = position;
    Quaternionf q = rotation;
    for (int i = chain.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& trs = h.localTransforms[chain[i]];
        p = ApplyInverseLevel(trs, p);
        q = TransformAdjustRotationForScaleSigns(Conjugate(trs.rotation) * q, trs.scale);
    }
    position = p;
    rotation = q;
}

Vector3f InverseTransformDirectionInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& direction, bool applySigns)
{
    using namespace TransformHierarchyWalksDetail;
    if (index < 0)
        return direction;
    const LevelChain chain(h, index);
    Vector3f d = direction;
    for (int i = chain.Count() - 1; i >= 1; --i)
    {
        const TransformTRS& trs = h.localTransforms[chain[i]];
        d = TransformRotateVector(Conjugate(trs.rotation), d);
        if (applySigns)
            d = NegateWhereNegative(d, trs.scale);
    }
    return TransformRotateVector(Conjugate(h.localTransforms[index].rotation), d);
}

void CalculateLocalToWorldMatrix(const TransformHierarchy& h, int32_t index, Matrix4x4f& out)
{
    using namespace TransformHierarchyWalksDetail;
    Matrix4x4f m;
    LevelMatrix(h.localTransforms[index], m);
    for (int32_t a = h.parentIndices[index]; a != -1; a = h.parentIndices[a])
    {
        Matrix4x4f level;
        LevelMatrix(h.localTransforms[a], level);
        MultiplyMatrices3x4(level, m, m);
    }
    out = m;
}

void CalculateWorldToLocalMatrix(const TransformHierarchy& h, int32_t index, Matrix4x4f& out)
{
    using namespace TransformHierarchyWalksDetail;
    Matrix4x4f m;
    InverseLevelMatrix(h.localTransforms[index], m);
    for (int32_t a = h.parentIndices[index]; a != -1; a = h.parentIndices[a])
    {
        Matrix4x4f level;
        InverseLevelMatrix(h.localTransforms[a], level);
        MultiplyMatrices3x4(m, level, m);
    }
    out = m;
}

void CalculateLocalToWorldMatrixNoScale(const TransformHierarchy& h, int32_t index, Matrix4x4f& out)
{
    using namespace TransformHierarchyWalksDetail;
    Vector3f p;
    Quaternionf q;
    CalculateGlobalPositionAndRotation(h, index, p, q);
    Matrix3x3f r;
    TransformRotationMatrix(q, r);
    SetFrom3x3(out, r, p);
}

void CalculateWorldToLocalMatrixNoScale(const TransformHierarchy& h, int32_t index, Matrix4x4f& out)
{
    using namespace TransformHierarchyWalksDetail;
    Vector3f p;
    Quaternionf q;
    CalculateGlobalPositionAndRotation(h, index, p, q);
    Matrix3x3f r;
    TransformRotationMatrix(q, r);
    Matrix3x3f transposed;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            transposed(row, column) = r(column, row);
    SetFrom3x3(out, transposed, -Multiply3x3(transposed, p));
}

void CalculateGlobalRotationScale(const TransformHierarchy& h, int32_t index, Matrix3x3f& out)
{
    Matrix3x3f m;
    TransformRotationScaleMatrix(h.localTransforms[index].rotation, h.localTransforms[index].scale, m);
    for (int32_t a = h.parentIndices[index]; a != -1; a = h.parentIndices[a])
    {
        Matrix3x3f level;
        TransformRotationScaleMatrix(h.localTransforms[a].rotation, h.localTransforms[a].scale, level);
        TransformMultiply3x3(level, m, m);
    }
    out = m;
}

void CalculateInverseGlobalRotationScale(const TransformHierarchy& h, int32_t index, Matrix3x3f& out)
{
    using namespace TransformHierarchyWalksDetail;
    Matrix3x3f m;
    if (index < 0)
    {
        out = m; // identity: above the root there is nothing to undo
        return;
    }
    InverseRotationScaleMatrix(h.localTransforms[index], m);
    for (int32_t a = h.parentIndices[index]; a != -1; a = h.parentIndices[a])
    {
        Matrix3x3f level;
        InverseRotationScaleMatrix(h.localTransforms[a], level);
        TransformMultiply3x3(m, level, m);
    }
    out = m;
}

void CalculateWorldRotationAndScale(const TransformHierarchy& h, int32_t index, Matrix3x3f& out)
{
    Matrix3x3f inverseRotation;
    TransformRotationMatrix(Conjugate(CalculateGlobalRotation(h, index)), inverseRotation);
    Matrix3x3f rotationScale;
    CalculateGlobalRotationScale(h, index, rotationScale);
    TransformMultiply3x3(inverseRotation, rotationScale, out);
}

Vector3f CalculateLossyScale(const TransformHierarchy& h, int32_t index)
{
    Matrix3x3f m;
    CalculateWorldRotationAndScale(h, index, m);
    return Vector3f(m(0, 0), m(1, 1), m(2, 2));
}

int32_t CalculateTransformType(const TransformHierarchy& h, int32_t index)
{
    int32_t flags = h.transformTypes[index];
    for (int32_t a = h.parentIndices[index]; a != -1; a = h.parentIndices[a])
        flags = CombineTransformTypeWithAncestor(flags, h.transformTypes[a]);
    if (flags & kNonUniformScaleTransform)
        flags &= ~kUniformScaleTransform;
    return flags;
}

// ---------------------------------------------------------------------------------------
// World placement

void SetWorldTRSInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& worldPosition, const Quaternionf& worldRotation, const Matrix3x3f& worldScale)
{
    using namespace TransformHierarchyWalksDetail;
    SyncFence(h.fence);
    const int32_t parent = h.parentIndices[index];
    Vector3f position = worldPosition;
    Quaternionf rotation = worldRotation;
    if (parent != -1)
        InverseTransformPositionAndRotationInHierarchy(h, parent, position, rotation);
    const float squared = Dot(rotation, rotation);
    if (squared > kNormalizeEpsilon)
    {
        const float length = sqrtf(squared);
        rotation = Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);
    }
    else
        rotation = Quaternionf::identity();

    // local scale = diag(conjugate(local rotation) x inverse(parent rotation-scale) x world rotation-scale)
    Matrix3x3f inverseParent;
    CalculateInverseGlobalRotationScale(h, parent, inverseParent);
    Matrix3x3f worldRotationMatrix;
    TransformRotationMatrix(worldRotation, worldRotationMatrix);
    Matrix3x3f worldRotationScale;
    TransformMultiply3x3(worldRotationMatrix, worldScale, worldRotationScale);
    Matrix3x3f inverseLocalRotation;
    TransformRotationMatrix(Conjugate(rotation), inverseLocalRotation);
    Matrix3x3f m;
    TransformMultiply3x3(inverseParent, worldRotationScale, m);
    TransformMultiply3x3(inverseLocalRotation, m, m);
    const Vector3f scale(m(0, 0), m(1, 1), m(2, 2));

    TransformTRS& trs = h.localTransforms[index];
    const bool positionChanged = trs.position != position;
    const bool rotationChanged = trs.rotation != rotation;
    const bool scaleChanged = trs.scale != scale;
    if (!positionChanged && !rotationChanged && !scaleChanged)
        return;
    SetLocalTRS(h, index, position, rotation, scale);

    uint64_t self = 0, below = 0;
    if (positionChanged)
    {
        self |= h.localChangeSystems | h.positionSystems;
        below |= h.positionSystems;
    }
    if (rotationChanged)
    {
        self |= h.localChangeSystems | h.rotationSystems;
        below |= h.positionSystems | h.rotationSystems;
    }
    if (scaleChanged)
    {
        self |= h.localChangeSystems | h.scaleSystems;
        below |= h.positionSystems | h.rotationSystems | h.scaleSystems;
    }
    MarkTransformChanges(h, index, self, below);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(h);
}
