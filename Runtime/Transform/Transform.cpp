#include "Runtime/Transform/Transform.h"

#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"

namespace TransformDetail
{
int32_t g_HasChangedSystem = -1;
Transform::ComponentTypesProvider g_ComponentTypesProvider = nullptr;

// A one-entry block over a transform's serialized values, so that the queries of a
// transform without a hierarchy run the same code as a root entry.
struct SingleEntryView
{
    TransformHierarchy hierarchy;
    TransformTRS trs;
    int32_t parent;
    int32_t deepCount;
    int32_t type;
    int32_t next;
    int32_t previous;

    void Fill(const Transform& t)
    {
        trs.position = t.GetSerializedLocalPosition();
        trs.positionUnused = 0.0f;
        trs.rotation = t.GetSerializedLocalRotation();
        trs.scale = t.GetSerializedLocalScale();
        trs.scaleUnused = 0.0f;
        parent = -1;
        deepCount = 1;
        type = ComputeTransformType(trs.scale);
        next = -1;
        previous = -1;
        hierarchy = TransformHierarchy();
        hierarchy.capacity = 1;
        hierarchy.firstFree = -1;
        hierarchy.localTransforms = &trs;
        hierarchy.parentIndices = &parent;
        hierarchy.deepChildCount = &deepCount;
        hierarchy.transformTypes = &type;
        hierarchy.nextIndices = &next;
        hierarchy.prevIndices = &previous;
        hierarchy.changeListIndex = -1;
    }
};

// The transform's block and entry after synchronising, or the one-entry view.
class QueryTarget
{
public:
    explicit QueryTarget(const Transform& t)
    {
        const TransformAccess access = t.GetTransformAccessNoSync();
        if (access.hierarchy != nullptr)
        {
            SyncFence(access.hierarchy->fence);
            m_Hierarchy = access.hierarchy;
            m_Index = static_cast<int32_t>(access.index);
        }
        else
        {
            m_View.Fill(t);
            m_Hierarchy = &m_View.hierarchy;
            m_Index = 0;
        }
    }
    const TransformHierarchy& Hierarchy() const { return *m_Hierarchy; }
    int32_t Index() const { return m_Index; }
    const TransformTRS& Entry() const { return m_Hierarchy->localTransforms[m_Index]; }

private:
    SingleEntryView m_View;
    const TransformHierarchy* m_Hierarchy;
    int32_t m_Index;
};
}

Transform::Transform(MemLabelId label, CreationMode mode)
    : EditorExtension(label, mode)
    , m_TransformAccess{nullptr, 0}
    , m_LocalRotation(0.0f, 0.0f, 0.0f, 0.0f)
    , m_LocalPosition(0.0f, 0.0f, 0.0f)
    , m_LocalScale(0.0f, 0.0f, 0.0f)
    , m_Children(label)
    , m_Father(nullptr)
{
}

Transform::~Transform() = default;

const RTTI& Transform::GetTypeStatic()
{
    static const RTTI& s_Type = GetEngineClassType(kClassIDTransform);
    return s_Type;
}

const RTTI& Transform::GetTypeDescriptor() const
{
    return GetTypeStatic();
}

void Transform::ReleaseMainThreadResources()
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h == nullptr)
        return;
    SyncFence(h->fence);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->DispatchSubtree(*h, 0, kHierarchyChangeDestroyed);
    const int32_t used = h->deepChildCount[0];
    int32_t e = 0;
    for (int32_t i = 0; i < used && e != -1; ++i, e = h->nextIndices[e])
    {
        Transform* owner = h->transforms[e];
        if (owner != nullptr && owner->m_TransformAccess.hierarchy == h)
            owner->m_TransformAccess = TransformAccess{nullptr, 0};
        h->transforms[e] = nullptr;
    }
    m_TransformAccess = TransformAccess{nullptr, 0};
    DestroyTransformHierarchy(h);
}

void Transform::ResetToDefaults()
{
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero();
    m_LocalScale = Vector3f::one();
}

void Transform::InitializeClass()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || TransformDetail::g_HasChangedSystem != -1)
        return;
    const uint32_t kinds = (1u << kTransformChangePosition) | (1u << kTransformChangeRotation) | (1u << kTransformChangeScale);
    TransformDetail::g_HasChangedSystem = dispatch->RegisterSystemForType("gHasChangedDeprecatedSystem", GetTypeStatic(), kinds);
    dispatch->SetHasChangedSystem(TransformDetail::g_HasChangedSystem);
}

void Transform::CleanupClass()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
    {
        TransformDetail::g_HasChangedSystem = -1;
        return;
    }
    dispatch->SetHasChangedSystem(-1);
    dispatch->UnregisterSystem(TransformDetail::g_HasChangedSystem);
}

int32_t Transform::GetHasChangedSystem()
{
    return TransformDetail::g_HasChangedSystem;
}

TransformAccess Transform::GetTransformAccess()
{
    SyncHierarchyFence();
    return m_TransformAccess;
}

void Transform::SyncHierarchyFence() const
{
    if (m_TransformAccess.hierarchy != nullptr)
        SyncFence(m_TransformAccess.hierarchy->fence);
}

Transform* Transform::GetRoot() const
{
    if (m_TransformAccess.hierarchy != nullptr && m_TransformAccess.hierarchy->transforms[0] != nullptr)
        return m_TransformAccess.hierarchy->transforms[0];
    const Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return const_cast<Transform*>(t);
}

int32_t Transform::CountTransformsInTree() const
{
    // Iterative: a deep tree must not exhaust the stack.
    dynamic_array<const Transform*> pending(kMemTempAlloc);
    pending.push_back(this);
    int32_t count = 0;
    while (!pending.empty())
    {
        const Transform* t = pending.back();
        pending.pop_back();
        ++count;
        for (Transform* child : t->m_Children)
        {
            if (child != nullptr)
                pending.push_back(child);
        }
    }
    return count;
}

int32_t Transform::GetLastSubtreeEntry() const
{
    const Transform* t = this;
    while (!t->m_Children.empty())
        t = t->m_Children.back();
    return static_cast<int32_t>(t->m_TransformAccess.index);
}

bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
    {
        if (t == &other)
            return true;
    }
    return false;
}

void Transform::SetSerializedLocalValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
}

void Transform::PullLocalValues()
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h == nullptr)
        return;
    SyncFence(h->fence);
    const TransformTRS& trs = h->localTransforms[m_TransformAccess.index];
    SetSerializedLocalValues(trs.position, trs.rotation, trs.scale);
}

void Transform::PushLocalValues()
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h == nullptr)
        return;
    SyncFence(h->fence);
    SetLocalTRS(*h, static_cast<int32_t>(m_TransformAccess.index), m_LocalPosition, m_LocalRotation, m_LocalScale);
}

// ---------------------------------------------------------------------------------------
// Queries

Vector3f Transform::GetLocalPosition() const
{
    return TransformDetail::QueryTarget(*this).Entry().position;
}

Quaternionf Transform::GetLocalRotation() const
{
    return TransformDetail::QueryTarget(*this).Entry().rotation;
}

Vector3f Transform::GetLocalScale() const
{
    return TransformDetail::QueryTarget(*this).Entry().scale;
}

Vector3f Transform::GetPosition() const
{
    const TransformDetail::QueryTarget target(*this);
    return CalculateGlobalPosition(target.Hierarchy(), target.Index());
}

Quaternionf Transform::GetRotation() const
{
    const TransformDetail::QueryTarget target(*this);
    return CalculateGlobalRotation(target.Hierarchy(), target.Index());
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    const TransformDetail::QueryTarget target(*this);
    CalculateGlobalPositionAndRotation(target.Hierarchy(), target.Index(), position, rotation);
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    const TransformDetail::QueryTarget target(*this);
    return TransformPointInHierarchy(target.Hierarchy(), target.Index(), point);
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    const TransformDetail::QueryTarget target(*this);
    return TransformVectorInHierarchy(target.Hierarchy(), target.Index(), vector);
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    const TransformDetail::QueryTarget target(*this);
    return TransformDirectionInHierarchy(target.Hierarchy(), target.Index(), direction);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    const TransformDetail::QueryTarget target(*this);
    Vector3f p = point;
    InverseTransformPointInHierarchy(target.Hierarchy(), target.Index(), p);
    return p;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    const TransformDetail::QueryTarget target(*this);
    return InverseTransformDirectionInHierarchy(target.Hierarchy(), target.Index(), direction, true);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    const TransformDetail::QueryTarget target(*this);
    Matrix4x4f m;
    CalculateLocalToWorldMatrix(target.Hierarchy(), target.Index(), m);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    const TransformDetail::QueryTarget target(*this);
    Matrix4x4f m;
    CalculateWorldToLocalMatrix(target.Hierarchy(), target.Index(), m);
    return m;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    const TransformDetail::QueryTarget target(*this);
    Matrix4x4f m;
    CalculateLocalToWorldMatrixNoScale(target.Hierarchy(), target.Index(), m);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    const TransformDetail::QueryTarget target(*this);
    Matrix4x4f m;
    CalculateWorldToLocalMatrixNoScale(target.Hierarchy(), target.Index(), m);
    return m;
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    const TransformDetail::QueryTarget target(*this);
    Matrix3x3f m;
    CalculateWorldRotationAndScale(target.Hierarchy(), target.Index(), m);
    return m;
}

Vector3f Transform::GetLossyScale() const
{
    const TransformDetail::QueryTarget target(*this);
    return CalculateLossyScale(target.Hierarchy(), target.Index());
}

int32_t Transform::GetTransformType() const
{
    const TransformDetail::QueryTarget target(*this);
    return CalculateTransformType(target.Hierarchy(), target.Index());
}

void Transform::QueueChanges()
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (h == nullptr || dispatch == nullptr)
        return;
    SyncFence(h->fence);
    dispatch->QueueHierarchy(*h);
}

void Transform::SetComponentTypesProvider(ComponentTypesProvider provider)
{
    TransformDetail::g_ComponentTypesProvider = provider;
}

void Transform::GetGameObjectComponentTypes(dynamic_array<const RTTI*>& out) const
{
    if (TransformDetail::g_ComponentTypesProvider != nullptr)
        TransformDetail::g_ComponentTypesProvider(*this, out);
}
