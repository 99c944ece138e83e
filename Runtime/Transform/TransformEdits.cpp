// The Transform's setters with their change marking, re-parenting and sibling order.

#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"

namespace TransformEditsDetail
{
constexpr uint32_t kValueKinds = (1u << kTransformChangePosition) | (1u << kTransformChangeRotation) | (1u << kTransformChangeScale);

uint64_t SystemsForKinds(uint32_t kinds)
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    return dispatch != nullptr ? dispatch->GetSystemsForKinds(kinds) : 0;
}

void Queue(TransformHierarchy& h)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(h);
}

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float sqr = Dot(q, q);
    if (sqr > 1e-30f)
    {
        const float length = sqrtf(sqr);
        return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    }
    return Quaternionf::identity();
}

// Whose setters write: the transform's block and entry (its fence synchronised); a
// transform without a block writes its serialized copy.
struct Target
{
    TransformHierarchy* h;
    int32_t index;
};

Target Acquire(Transform& t)
{
    TransformAccess access = t.GetTransformAccess();
    return Target{access.hierarchy, static_cast<int32_t>(access.index)};
}

bool IsBusyActivating(const GameObject* gameObject)
{
    const uint32_t passes = GameObject::kActivatingChildren | GameObject::kActivatingComponents | GameObject::kDeactivatingChildren |
        GameObject::kDeactivatingComponents;
    return gameObject != nullptr && (gameObject->GetActivationPhase() & passes) != 0;
}

bool IsBeingDestroyed(const GameObject* gameObject)
{
    return gameObject != nullptr && gameObject->IsBeingDestroyed();
}

const char* NameOf(const Transform* t)
{
    return t != nullptr ? t->GetName() : "";
}

void RemoveFromChildren(Transform& father, Transform& child)
{
    dynamic_array<Transform*>& children = father.GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i] == &child)
        {
            children.erase(children.begin() + i);
            return;
        }
    }
}

Transform* TopOfFatherChain(Transform& t)
{
    Transform* top = &t;
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    return top;
}

// The transform's tree gets a block when it has none yet (trees linked by hand or
// released). False when memory runs out.
bool EnsureHierarchy(Transform& t)
{
    if (t.GetHierarchyNoSync() != nullptr)
        return true;
    BuildTransformHierarchy(*TopOfFatherChain(t));
    return t.GetHierarchyNoSync() != nullptr;
}

void DispatchSelfAndAncestors(TransformHierarchy& h, int32_t index, uint32_t kinds)
{
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->DispatchSelfAndAncestors(h, index, kinds);
}

void SendChildrenChanged(Transform* t)
{
    if (t == nullptr)
        return;
    MessageData none;
    t->SendMessage(kOnTransformChildrenChanged, none);
}
}

// ---------------------------------------------------------------------------------------
// Queries

Vector3f Transform::GetLocalEulerAngles(RotationOrder order) const
{
    using namespace TransformEditsDetail;
    const Quaternionf q = GetLocalRotation();
    const float4 e = quatToEuler(float4(q.x, q.y, q.z, q.w), order);
    return Vector3f(e.x * 57.29578f, e.y * 57.29578f, e.z * 57.29578f);
}

int32_t Transform::GetSiblingIndex() const
{
    using namespace TransformEditsDetail;
    if (m_Father == nullptr)
        return 0;
    const size_t slot = m_Father->FindChildSlot(*this);
    return static_cast<int32_t>(slot);
}

size_t Transform::FindChildSlot(const Transform& child) const
{
    using namespace TransformEditsDetail;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (m_Children[i] == &child)
            return i;
    }
    return m_Children.size();
}

int32_t Transform::GetDepth() const
{
    using namespace TransformEditsDetail;
    int32_t depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

Transform* Transform::GetChildChecked(int32_t index) const
{
    using namespace TransformEditsDetail;
    if (index < 0 || static_cast<size_t>(index) >= m_Children.size())
    {
        ErrorStringObject("Transform child out of bounds", GetInstanceID());
        return nullptr;
    }
    return m_Children[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------
// Setters

void Transform::SetLocalPositionWithSystems(const Vector3f& position, uint64_t systems)
{
    using namespace TransformEditsDetail;
    const Target t = Acquire(*this);
    if (t.h == nullptr)
    {
        m_LocalPosition = position;
        return;
    }
    TransformTRS& trs = t.h->localTransforms[t.index];
    if (trs.position == position)
        return;
    trs.position = position;
    MarkTransformChanges(*t.h, t.index, t.h->localChangeSystems | t.h->positionSystems | systems, t.h->positionSystems | systems);
}

void Transform::SetLocalRotationWithSystems(const Quaternionf& rotation, uint64_t systems)
{
    using namespace TransformEditsDetail;
    const Quaternionf q = NormalizeOrIdentity(rotation);
    const Target t = Acquire(*this);
    if (t.h == nullptr)
    {
        m_LocalRotation = q;
        return;
    }
    TransformTRS& trs = t.h->localTransforms[t.index];
    if (trs.rotation == q)
        return;
    trs.rotation = q;
    MarkTransformChanges(*t.h, t.index, t.h->localChangeSystems | t.h->rotationSystems | systems,
        t.h->positionSystems | t.h->rotationSystems | systems);
}

void Transform::SetLocalScaleWithSystems(const Vector3f& scale, uint64_t systems)
{
    using namespace TransformEditsDetail;
    const Target t = Acquire(*this);
    if (t.h == nullptr)
    {
        m_LocalScale = scale;
        return;
    }
    TransformTRS& trs = t.h->localTransforms[t.index];
    if (trs.scale == scale)
        return;
    trs.scale = scale;
    t.h->transformTypes[t.index] = ComputeTransformType(scale);
    MarkTransformChanges(*t.h, t.index, t.h->localChangeSystems | t.h->scaleSystems | systems,
        t.h->positionSystems | t.h->rotationSystems | t.h->scaleSystems | systems);
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    using namespace TransformEditsDetail;
    SetLocalPositionWithSystems(position, 0);
    QueueChanges();
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    using namespace TransformEditsDetail;
    SetLocalRotationWithSystems(rotation, 0);
    QueueChanges();
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    using namespace TransformEditsDetail;
    SetLocalScaleWithSystems(scale, 0);
    QueueChanges();
}

void Transform::SetLocalPositionExcluding(const Vector3f& position, uint64_t systems)
{
    using namespace TransformEditsDetail;
    const Target t = Acquire(*this);
    if (t.h == nullptr)
    {
        m_LocalPosition = position;
        return;
    }
    TransformTRS& trs = t.h->localTransforms[t.index];
    if (trs.position == position)
        return;
    trs.position = position;
    MarkTransformChanges(*t.h, t.index, (t.h->localChangeSystems | t.h->positionSystems) & ~systems, t.h->positionSystems & ~systems);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order)
{
    using namespace TransformEditsDetail;
    // Sign rows (A, B) per rotation order, lanes x, y, z, w.
    static const float kSigns[kRotationOrderCount][2][4] = {
        {{1, 1, 1, 1}, {-1, 1, -1, 1}},
        {{1, 1, 1, 1}, {1, 1, -1, -1}},
        {{1, -1, 1, 1}, {-1, 1, 1, 1}},
        {{1, 1, 1, 1}, {-1, 1, 1, -1}},
        {{1, -1, 1, 1}, {1, 1, -1, 1}},
        {{1, -1, 1, 1}, {1, 1, 1, -1}},
    };
    const int row = order >= 0 && order < kRotationOrderCount ? static_cast<int>(order) : static_cast<int>(kOrderDefault);
    // Half angles in turns; sine and cosine by one odd polynomial over a quarter turn.
    auto polynomial = [](float v) {
        const float v2 = v * v;
        const float v4 = v2 * v2;
        const float v8 = v4 * v4;
        return v * (6.283185f - 41.34166f * v2 + v4 * (81.60182f - 76.56862f * v2) + 39.657032f * v8);
    };
    auto wrap = [](float v) { return v - rintf(v); };
    float c[3];
    float s[3];
    const float angles[3] = {degrees.x, degrees.y, degrees.z};
    for (int i = 0; i < 3; ++i)
    {
        const float h = angles[i] * 0.017453292f * 0.5f * 0.15915494f;
        c[i] = polynomial(0.25f - fabsf(wrap(h)));
        s[i] = polynomial(0.25f - fabsf(wrap(h - 0.25f)));
    }
    const float cx = c[0], cy = c[1], cz = c[2];
    const float sx = s[0], sy = s[1], sz = s[2];
    const float a[4] = {cz * sx, sx * sz, cx * sz, cx * cz};
    const float b[4] = {cx * sz, cx * cz, cz * sx, sx * sz};
    float q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = kSigns[row][0][i] * (cy * a[i]) + kSigns[row][1][i] * (sy * b[i]);
    SetLocalRotation(Quaternionf(q[0], q[1], q[2], q[3]));
}

void Transform::SetPositionUnlisted(const Vector3f& position)
{
    using namespace TransformEditsDetail;
    const Target t = Acquire(*this);
    Vector3f local = position;
    if (t.h != nullptr && t.h->parentIndices[t.index] != -1)
        InverseTransformPointInHierarchy(*t.h, t.h->parentIndices[t.index], local);
    SetLocalPositionWithSystems(local, 0);
}

void Transform::SetRotationUnlisted(const Quaternionf& rotation)
{
    using namespace TransformEditsDetail;
    const Target t = Acquire(*this);
    Quaternionf local = rotation;
    if (t.h != nullptr && t.h->parentIndices[t.index] != -1)
        InverseTransformRotationInHierarchy(*t.h, t.h->parentIndices[t.index], local);
    SetLocalRotationWithSystems(local, 0);
}

void Transform::SetPosition(const Vector3f& position)
{
    using namespace TransformEditsDetail;
    SetPositionUnlisted(position);
    QueueChanges();
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    using namespace TransformEditsDetail;
    SetRotationUnlisted(rotation);
    QueueChanges();
}

bool Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    using namespace TransformEditsDetail;
    const Target t = Acquire(*this);
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    if (t.h != nullptr && t.h->parentIndices[t.index] != -1)
        InverseTransformPositionAndRotationInHierarchy(*t.h, t.h->parentIndices[t.index], localPosition, localRotation);
    localRotation = NormalizeOrIdentity(localRotation);
    if (t.h == nullptr)
    {
        const bool changed = m_LocalPosition != localPosition || m_LocalRotation != localRotation;
        m_LocalPosition = localPosition;
        m_LocalRotation = localRotation;
        return changed;
    }
    TransformTRS& trs = t.h->localTransforms[t.index];
    const bool positionChanged = trs.position != localPosition;
    const bool rotationChanged = trs.rotation != localRotation;
    if (!positionChanged && !rotationChanged)
        return false;
    trs.position = localPosition;
    trs.rotation = localRotation;
    const uint64_t k = (positionChanged ? t.h->positionSystems : 0) | (rotationChanged ? t.h->rotationSystems : 0);
    MarkTransformChanges(*t.h, t.index, t.h->localChangeSystems | k, k | (rotationChanged ? t.h->positionSystems : 0));
    Queue(*t.h);
    return true;
}

void Transform::MoveLocalPointTo(const Vector3f& target, const Vector3f& localPoint)
{
    using namespace TransformEditsDetail;
    SetPosition(target - TransformPoint(localPoint) + GetPosition());
}

void Transform::LookAt(const Vector3f& target, const Vector3f& worldUp)
{
    using namespace TransformEditsDetail;
    const Vector3f direction = target - GetPosition();
    Quaternionf rotation;
    if (!LookRotation(direction, worldUp, rotation))
    {
        const float length = Magnitude(direction);
        if (!(length > 1e-5f))
            return;
        Matrix3x3f m;
        FromToRotationMatrix(Vector3f::zAxis(), direction / length, m);
        MatrixToQuaternion(m, rotation);
    }
    SetRotation(rotation);
}

// ---------------------------------------------------------------------------------------
// Tree edits

void Transform::BroadcastMessageToSubtree(const MessageIdentifier& message, MessageData& data)
{
    using namespace TransformEditsDetail;
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessage(message, data);
    // A handler may change the tree: the count is read again and the children are
    // visited by index.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = m_Children[i])
            child->BroadcastMessageToSubtree(message, data);
    }
}

void Transform::ReleaseHierarchy()
{
    using namespace TransformEditsDetail;
    ReleaseTransformHierarchy(m_TransformAccess.hierarchy);
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    using namespace TransformEditsDetail;
    SyncHierarchyFence();
    if (parent != nullptr)
        parent->SyncHierarchyFence();
    if (parent == m_Father)
        return true;

    GameObject* gameObject = GetGameObjectPtr();
    GameObject* oldParentObject = m_Father != nullptr ? m_Father->GetGameObjectPtr() : nullptr;
    GameObject* newParentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    if (IsBeingDestroyed(gameObject))
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(),
            "Cannot set the parent of the GameObject '%s' while it is being destroyed.", GetName());
        return false;
    }
    if (IsBeingDestroyed(newParentObject))
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(),
            "Cannot set the parent of the GameObject '%s' while its new parent '%s' is being destroyed", GetName(), NameOf(parent));
        return false;
    }
    if (IsBusyActivating(oldParentObject) || IsBusyActivating(newParentObject))
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, GetInstanceID(),
            "Cannot set the parent of the GameObject '%s' while activating or deactivating the parent GameObject '%s'.", GetName(),
            m_Father != nullptr ? NameOf(m_Father) : NameOf(parent));
        return false;
    }
    if (parent != nullptr && parent->IsChildOf(*this))
        return false;

    // Both trees need their blocks, and the new one room for the subtree, before anything
    // changes: running out of memory then leaves everything as it was.
    if (!EnsureHierarchy(*this) || (parent != nullptr && !EnsureHierarchy(*parent)))
        return false;
    const uint32_t subtreeSize = static_cast<uint32_t>(m_TransformAccess.hierarchy->deepChildCount[m_TransformAccess.index]);
    if (parent != nullptr && parent->m_TransformAccess.hierarchy != m_TransformAccess.hierarchy &&
        !EnsureHierarchyCapacity(*parent, subtreeSize))
        return false;

    MessageData none;
    BroadcastMessageToSubtree(kOnBeforeTransformParentChanged, none);
    // A handler may have moved or destroyed things; the checks above are not repeated.

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldScale;
    // A rectangle keeps its world position and size through its own layout values.
    UI::RectTransform* rect = worldPositionStays ? AsRectTransform() : nullptr;
    Vector3f rectWorldPosition;
    Vector2f rectSize;
    if (rect != nullptr)
        rect->CapturePlacementBeforeReparent(rectWorldPosition, rectSize);
    if (worldPositionStays)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldScale = GetWorldRotationAndScale();
    }

    Scene* oldScene = GetScene();
    Transform* oldFather = m_Father;
    if (oldFather != nullptr)
        RemoveFromChildren(*oldFather, *this);

    TransformHierarchy* oldH = m_TransformAccess.hierarchy;
    SyncFence(oldH->fence);
    const int32_t first = static_cast<int32_t>(m_TransformAccess.index);
    const int32_t n = oldH->deepChildCount[first];
    const int32_t last = GetLastEntryOfSubtree(*oldH, first);
    const int32_t oldParentEntry = oldH->parentIndices[first];

    TransformHierarchy* newH = nullptr;
    int32_t newFirst = -1;
    uint32_t kinds = kHierarchyChangeParent | kHierarchyChangeAccessMoved;
    if (parent != nullptr)
    {
        newH = parent->m_TransformAccess.hierarchy;
        SyncFence(newH->fence);
        const int32_t insertAfter = parent->GetLastSubtreeEntry();
        const int32_t parentEntry = static_cast<int32_t>(parent->m_TransformAccess.index);
        parent->m_Children.push_back(this);
        m_Father = parent;
        if (newH == oldH)
        {
            UnlinkRange(*oldH, first, last);
            AddToDeepChildCounts(*oldH, oldParentEntry, -n);
            InsertRangeAfter(*oldH, insertAfter, first, last);
            AddToDeepChildCounts(*oldH, parentEntry, n);
            RebindRange(*oldH, first);
            newFirst = first;
            kinds = kHierarchyChangeParent;
        }
        else
        {
            const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
            const TransformEntryRange range =
                CopyRange(*oldH, first, *newH, dispatch != nullptr ? dispatch->GetTypeSystems() : 0, 0, ~uint32_t(0), false);
            for (int32_t e = first, i = 0; i < n && e != -1; ++i, e = oldH->nextIndices[e])
                oldH->transforms[e] = nullptr;
            if (oldFather != nullptr)
            {
                UnlinkRange(*oldH, first, last);
                AddToDeepChildCounts(*oldH, oldParentEntry, -n);
                FreeRange(*oldH, first, last);
            }
            InsertRangeAfter(*newH, insertAfter, range.first, range.last);
            AddToDeepChildCounts(*newH, parentEntry, n);
            RebindRange(*newH, range.first);
            newFirst = range.first;
            if (oldFather == nullptr)
            {
                DestroyTransformHierarchy(oldH);
                oldH = nullptr;
            }
        }
    }
    else
    {
        m_Father = nullptr;
        newH = CreateTransformHierarchy(static_cast<uint32_t>(n), GetMemoryLabel());
        if (newH == nullptr)
        {
            // Out of memory: the transform stays where it was.
            oldFather->m_Children.push_back(this);
            m_Father = oldFather;
            return false;
        }
        const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        CopyIntoFresh(*oldH, first, *newH, dispatch != nullptr ? dispatch->GetTypeSystems() : 0, 0, ~uint32_t(0), false);
        for (int32_t e = first, i = 0; i < n && e != -1; ++i, e = oldH->nextIndices[e])
            oldH->transforms[e] = nullptr;
        UnlinkRange(*oldH, first, last);
        FreeRange(*oldH, first, last);
        AddToDeepChildCounts(*oldH, oldParentEntry, -n);
        RebindRange(*newH, 0);
        newFirst = 0;
    }

    // The whole subtree moved: kinds 0, 1, 2 and 4 on every entry.
    const uint64_t moved = SystemsForKinds(kValueKinds | (1u << kTransformChangeParent));
    MarkTransformChanges(*newH, newFirst, moved, moved);
    Queue(*newH);
    if (oldH != nullptr && oldH != newH)
        Queue(*oldH);

    if (worldPositionStays)
    {
        SetWorldTRSInHierarchy(*newH, newFirst, worldPosition, worldRotation, worldScale);
        Queue(*newH);
        if (rect != nullptr)
            rect->RestorePlacementAfterReparent(rectWorldPosition, rectSize, true);
    }

    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        hierarchyDispatch->DispatchSubtree(*newH, newFirst, kinds);
        if (oldH != nullptr && oldParentEntry != -1)
            hierarchyDispatch->DispatchSelfAndAncestors(*oldH, oldParentEntry, kHierarchyChangeChildren);
        if (parent != nullptr)
            hierarchyDispatch->DispatchSelfAndAncestors(*newH, static_cast<int32_t>(parent->m_TransformAccess.index), kHierarchyChangeChildren);
    }

    if (gameObject != nullptr)
        gameObject->RefreshActivationAfterParentChange();

    BroadcastMessageToSubtree(kOnTransformParentChanged, none);
    SendChildrenChanged(oldFather);
    SendChildrenChanged(parent);

    if (oldFather == nullptr)
        RemoveRootFromScene(*this);
    else if (m_Father == nullptr && oldScene != nullptr && !GetPersistentFlag())
        AddRootToScene(*oldScene, *this);
    Scene* newScene = GetScene();
    if (gameObject != nullptr && newScene != oldScene)
        GameObjectSceneChanged(*gameObject, newScene, oldScene);
    return true;
}

void Transform::SetSiblingIndex(int32_t index)
{
    using namespace TransformEditsDetail;
    SyncHierarchyFence();
    Transform* father = m_Father;
    if (father == nullptr)
        return;
    dynamic_array<Transform*>& siblings = father->m_Children;
    const size_t count = siblings.size();
    if (index >= 0 && static_cast<size_t>(index) < count && siblings[static_cast<size_t>(index)] == this)
        return;
    size_t target = static_cast<uint32_t>(index) > count - 1 ? count - 1 : static_cast<size_t>(index);
    RemoveFromChildren(*father, *this);
    siblings.insert(siblings.begin() + target, this);

    if (!EnsureHierarchy(*this))
        return;
    TransformHierarchy& h = *m_TransformAccess.hierarchy;
    SyncFence(h.fence);
    const int32_t first = static_cast<int32_t>(m_TransformAccess.index);
    const int32_t last = GetLastEntryOfSubtree(h, first);
    const int32_t fatherEntry = static_cast<int32_t>(father->m_TransformAccess.index);
    const int32_t insertAfter = target == 0 ? fatherEntry : siblings[target - 1]->GetLastSubtreeEntry();
    if (insertAfter != h.prevIndices[first])
    {
        UnlinkRange(h, first, last);
        InsertRangeAfter(h, insertAfter, first, last);
    }
    DispatchSelfAndAncestors(h, fatherEntry, kHierarchyChangeChildren);
    const uint64_t sibling = SystemsForKinds(1u << kTransformChangeSiblingOrder);
    MarkTransformChanges(h, first, sibling, sibling);
    Queue(h);
    SendChildrenChanged(father);
}
