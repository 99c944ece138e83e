#include "Runtime/Transform/Transform.h"
#include "serialize/TransferBase.h"

#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"
#include "serialize/AfterLoadQueue.h"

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

// ---- the tree links game objects use

Transform& AsTransform(Kelvo::Component& component)
{
    return static_cast<Transform&>(component);
}

Kelvo::Component* LinkGetParent(Kelvo::Component& transform)
{
    return AsTransform(transform).GetParent();
}

size_t LinkGetChildCount(Kelvo::Component& transform)
{
    return AsTransform(transform).GetChildCount();
}

Kelvo::Component* LinkGetChild(Kelvo::Component& transform, size_t index)
{
    return AsTransform(transform).GetChild(index);
}

// Replaces `from` by `to` in the father's child list, in the same slot.
void ReplaceChild(Transform& father, Transform& from, Transform& to)
{
    for (Transform*& child : father.GetChildrenInternal())
    {
        if (child == &from)
        {
            child = &to;
            return;
        }
    }
}

void RemoveChild(Transform& father, Transform& child)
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

// Hands all children of `from` to `to` (appended in order).
void MoveChildren(Transform& from, Transform& to)
{
    dynamic_array<Transform*>& source = from.GetChildrenInternal();
    dynamic_array<Transform*>& destination = to.GetChildrenInternal();
    for (Transform* child : source)
    {
        if (child == nullptr)
            continue;
        child->SetFatherInternal(&to);
        destination.push_back(child);
    }
    source.clear();
}

bool LinkTakeOverTransform(Kelvo::Component& oldComponent, Kelvo::Component& newComponent)
{
    Transform& from = AsTransform(oldComponent);
    Transform& to = AsTransform(newComponent);
    if (to.GetHierarchyNoSync() != nullptr || to.GetParent() != nullptr || to.GetChildCount() != 0 || to.GetSceneRootNodeInternal().IsLinked())
    {
        DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, to.GetInstanceID(),
            "Cannot swap in a %s that is already part of a transform tree.", to.GetClassName());
        return false;
    }
    if (from.GetHierarchyNoSync() == nullptr && BuildTransformHierarchy(*from.GetRoot()) == nullptr)
        return false;
    TransformHierarchy* h = from.GetHierarchyNoSync();
    SyncFence(h->fence);
    const uint32_t entry = from.GetTransformAccessNoSync().index;
    h->transforms[entry] = &to;
    to.SetTransformAccessInternal(h, entry);
    from.SetTransformAccessInternal(nullptr, 0);

    if (Transform* father = from.GetParent())
    {
        ReplaceChild(*father, from, to);
        to.SetFatherInternal(father);
        from.SetFatherInternal(nullptr);
    }
    else
        ReplaceRootInScene(from, to);
    MoveChildren(from, to);
    to.PullLocalValues();
    // The rectangle starts where the plain transform was.
    if (UI::RectTransform* rect = to.AsRectTransform())
    {
        const Vector3f& position = to.GetSerializedLocalPosition();
        rect->SetAnchoredPositionWithoutNotification(Vector2f(position.x, position.y));
    }
    return true;
}

void LinkFinishTransformSwap(Kelvo::Component& newComponent)
{
    Transform& t = AsTransform(newComponent);
    TransformHierarchy* h = t.GetHierarchyNoSync();
    if (h == nullptr)
        return;
    SyncFence(h->fence);
    const int32_t entry = static_cast<int32_t>(t.GetTransformAccessNoSync().index);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RecomputeInterest(*h, entry);
    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        hierarchyDispatch->RecomputeInterest(*h, entry);
        hierarchyDispatch->DispatchSingle(*h, entry, kHierarchyChangeReplaced);
    }
}

// The top of the father chain (the blocks may have been released).
Transform* TopOfFatherChain(Transform& t)
{
    Transform* top = &t;
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    return top;
}

void LinkMergeTransform(Kelvo::Component& fromComponent, Kelvo::Component& intoComponent, bool copyValues)
{
    Transform& from = AsTransform(fromComponent);
    Transform& into = AsTransform(intoComponent);
    if (&from == &into)
        return;
    // Both trees go back into their objects first: the edits below are on the objects.
    ReleaseTransformHierarchy(from.GetHierarchyNoSync());
    ReleaseTransformHierarchy(into.GetHierarchyNoSync());
    Transform* formerFather = from.GetParent();

    if (formerFather != nullptr)
    {
        if (into.GetParent() == nullptr && !into.GetSceneRootNodeInternal().IsLinked() && !into.IsChildOf(from))
        {
            ReplaceChild(*formerFather, from, into);
            into.SetFatherInternal(formerFather);
        }
        else
            RemoveChild(*formerFather, from);
        from.SetFatherInternal(nullptr);
    }
    else if (into.GetParent() == nullptr && !into.GetSceneRootNodeInternal().IsLinked())
        ReplaceRootInScene(from, into);
    RemoveRootFromScene(from);
    MoveChildren(from, into);
    if (copyValues)
    {
        into.SetSerializedLocalValues(from.GetSerializedLocalPosition(), from.GetSerializedLocalRotation(), from.GetSerializedLocalScale());
        if (UI::RectTransform* rect = into.AsRectTransform())
        {
            const Vector3f& position = from.GetSerializedLocalPosition();
            rect->SetAnchoredPositionWithoutNotification(Vector2f(position.x, position.y));
        }
    }

    BuildTransformHierarchy(*TopOfFatherChain(into));
    if (formerFather != nullptr)
    {
        Transform* top = TopOfFatherChain(*formerFather);
        if (top->GetHierarchyNoSync() == nullptr)
            BuildTransformHierarchy(*top);
    }
}

// Every owner of the subtree run that starts at `first` loses its hierarchy pointer, and
// the entries their back pointers. The chain links are left for the caller.
void ForgetEntries(TransformHierarchy& h, int32_t first)
{
    const int32_t count = h.deepChildCount[first];
    int32_t e = first;
    for (int32_t i = 0; i < count && e != -1; ++i, e = h.nextIndices[e])
    {
        Transform* owner = h.transforms[e];
        if (owner != nullptr && owner->GetHierarchyNoSync() == &h)
            owner->SetTransformAccessInternal(nullptr, 0);
        h.transforms[e] = nullptr;
    }
}

const GameObjectTransformLinks kGameObjectLinks = {&LinkGetParent, &LinkGetChildCount, &LinkGetChild, &LinkTakeOverTransform,
    &LinkFinishTransformSwap, &LinkMergeTransform};

// Loaded transforms without a hierarchy block get the block of their whole tree, so that
// finishing them reads complete trees.
class AfterLoadHierarchies : public AfterLoadHierarchyBuilder
{
public:
    void BuildMissingHierarchies(const dynamic_array<AfterLoadQueue::Entry>& entries) override
    {
        for (const AfterLoadQueue::Entry& entry : entries)
        {
            Transform* transform = dynamic_kelvo_cast<Transform>(Object::IDToPointer(entry.instanceID));
            if (transform == nullptr || transform->GetHierarchyNoSync() != nullptr)
                continue;
            Transform* root = transform;
            while (root->GetParent() != nullptr)
                root = root->GetParent();
            // An earlier entry of the same tree may have built it already.
            if (root->GetHierarchyNoSync() == nullptr)
                BuildTransformHierarchy(*root);
        }
    }
};
AfterLoadHierarchies g_AfterLoadHierarchies;

// The change dispatch's view of a transform's game object: the types of its components.
void ComponentTypesOfGameObject(const Transform& transform, dynamic_array<const RTTI*>& out)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (const ComponentPair& pair : gameObject->GetComponentContainer())
    {
        if (pair.component.IsNull())
            continue;
        if (const RTTI* type = RTTI::GetRuntimeTypeFromIndex(pair.typeIndex))
            out.push_back(type);
    }
}
}

Transform::Transform(MemLabelId label, CreationMode mode)
    : Kelvo::Component(label, mode)
    , m_TransformAccess{nullptr, 0}
    // Not zero: the add-component service attaches a new transform, which builds its
    // entry from these fields, before it resets the fields, and the entry is not pushed
    // again (mode 4). Identity values keep a transform made that way usable.
    , m_LocalRotation(Quaternionf::identity())
    , m_LocalPosition(0.0f, 0.0f, 0.0f)
    , m_LocalScale(1.0f, 1.0f, 1.0f)
    , m_Children(label)
    , m_Father(nullptr)
    , m_Scene(nullptr)
{
    m_SceneRootNode.owner = this;
}

Transform::~Transform() = default;

void Transform::ReleaseMainThreadResources()
{
    // Children that are not destroyed with this transform must not keep pointing at it.
    for (Transform* child : m_Children)
    {
        if (child != nullptr && child->m_Father == this)
            child->m_Father = nullptr;
    }
    // Only the subtree of this transform goes: a transform inside a tree is detached from
    // it first, so the rest of the tree keeps its block and its parent no dangling child.
    if (m_Father != nullptr)
    {
        RemoveFromParentForDestroy();
        return;
    }
    RemoveRootFromScene(*this);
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

void Transform::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    if (m_TransformAccess.hierarchy == nullptr && BuildTransformHierarchy(*TransformDetail::TopOfFatherChain(*this)) == nullptr)
        return;
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h == nullptr)
        return;
    SyncFence(h->fence);
    if (mode == kAfterLoadInactiveComponent)
    {
        PushLocalValues();
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        {
            const uint32_t values = (1u << kTransformChangePosition) | (1u << kTransformChangeRotation) | (1u << kTransformChangeScale);
            MarkTransformChanges(*h, static_cast<int32_t>(m_TransformAccess.index),
                dispatch->GetSystemsForKinds(values | (1u << kTransformChangeLocalValues)), dispatch->GetSystemsForKinds(values));
            dispatch->QueueHierarchy(*h);
        }
    }
    if (!m_SceneRootNode.IsLinked() && m_Father == nullptr && !GetPersistentFlag())
    {
        const TransformSceneServices* scenes = GetTransformSceneServices();
        Scene* scene = scenes != nullptr && scenes->getSceneForNewRoot != nullptr ? scenes->getSceneForNewRoot() : nullptr;
        if (scene != nullptr)
        {
            AddRootToScene(*scene, *this);
            if (GameObject* gameObject = GetGameObjectPtr())
                GameObjectSceneChanged(*gameObject, scene, nullptr);
        }
    }
}

void Transform::RemoveFromParentForDestroy()
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr();
    if (h != nullptr)
    {
        SyncFence(h->fence);
        if (hierarchyDispatch != nullptr)
            hierarchyDispatch->DispatchSubtree(*h, static_cast<int32_t>(m_TransformAccess.index), kHierarchyChangeDestroyed);
    }
    Transform* father = m_Father;
    if (father == nullptr)
    {
        if (h != nullptr)
        {
            TransformDetail::ForgetEntries(*h, 0);
            DestroyTransformHierarchy(h);
        }
        return;
    }
    dynamic_array<Transform*>& siblings = father->m_Children;
    if (!siblings.empty() && siblings.back() == this)
        siblings.pop_back();
    else
        TransformDetail::RemoveChild(*father, *this);
    m_Father = nullptr;
    if (h != nullptr)
    {
        const int32_t first = static_cast<int32_t>(m_TransformAccess.index);
        const int32_t count = h->deepChildCount[first];
        const int32_t last = GetLastEntryOfSubtree(*h, first);
        const int32_t parentEntry = h->parentIndices[first];
        TransformDetail::ForgetEntries(*h, first);
        UnlinkRange(*h, first, last);
        FreeRange(*h, first, last);
        AddToDeepChildCounts(*h, parentEntry, -count);
        if (hierarchyDispatch != nullptr)
            hierarchyDispatch->DispatchSelfAndAncestors(*h, parentEntry, kHierarchyChangeChildren);
    }
    MessageData none;
    father->SendMessage(kOnTransformChildrenChanged, none);
}

void Transform::DetachSubtreeForDestroy()
{
    // Without a parent this reports the subtree destroyed and destroys the root's block.
    RemoveFromParentForDestroy();
    RemoveRootFromScene(*this);
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(this);
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        for (Transform* child : t->m_Children)
        {
            if (child == nullptr || child->m_Father != t)
                continue;
            child->m_Father = nullptr;
            pending.push_back(child);
        }
        t->m_Children.clear_dealloc();
    }
}

void Transform::OnDidAddComponent(Kelvo::Component* component)
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h == nullptr || component == nullptr)
        return;
    SyncFence(h->fence);
    const int32_t entry = static_cast<int32_t>(m_TransformAccess.index);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->OnComponentAdded(*h, entry, component->GetType());
    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->OnComponentAdded(*h, entry, component->GetType());
}

void Transform::OnDidRemoveComponent(Kelvo::Component*)
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h == nullptr)
        return;
    SyncFence(h->fence);
    const int32_t entry = static_cast<int32_t>(m_TransformAccess.index);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RecomputeInterest(*h, entry);
    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->RecomputeInterest(*h, entry);
}

void Transform::ResetToDefaults()
{
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero();
    m_LocalScale = Vector3f::one();
}

void Transform::InitializeClass()
{
    GameObject::SetTransformLinks(&TransformDetail::kGameObjectLinks);
    SetAfterLoadHierarchyBuilder(&TransformDetail::g_AfterLoadHierarchies);
    SetComponentTypesProvider(&TransformDetail::ComponentTypesOfGameObject);
    // Transforms follow the components of their game object into the change systems.
    RegisterMessageHandler<&Transform::OnDidAddComponent>(kOnDidAddComponent, &Kelvo::Component::GetTypeStatic());
    RegisterMessageHandler<&Transform::OnDidRemoveComponent>(kOnDidRemoveComponent, &Kelvo::Component::GetTypeStatic());
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || TransformDetail::g_HasChangedSystem != -1)
        return;
    const uint32_t kinds = (1u << kTransformChangePosition) | (1u << kTransformChangeRotation) | (1u << kTransformChangeScale);
    TransformDetail::g_HasChangedSystem = dispatch->RegisterSystemForType("gHasChangedDeprecatedSystem", GetTypeStatic(), kinds);
    dispatch->SetHasChangedSystem(TransformDetail::g_HasChangedSystem);
}

void Transform::CleanupClass()
{
    // Only our own: tests may have installed theirs meanwhile.
    if (GameObject::GetTransformLinks() == &TransformDetail::kGameObjectLinks)
        GameObject::SetTransformLinks(nullptr);
    if (TransformDetail::g_ComponentTypesProvider == &TransformDetail::ComponentTypesOfGameObject)
        SetComponentTypesProvider(nullptr);
    if (&GetAfterLoadHierarchyBuilder() == &TransformDetail::g_AfterLoadHierarchies)
        SetAfterLoadHierarchyBuilder(nullptr);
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

Scene* Transform::GetScene() const
{
    if (m_SceneRootNode.IsLinked())
        return m_Scene;
    const Transform* root = GetRoot();
    return root != nullptr ? root->m_Scene : nullptr;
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

// ---------------------------------------------------------------------------------------
// Serialization

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The live values are in the block; the stream holds the serialized copy.
    if constexpr (TransferFunction::IsWriting())
        PullLocalValues();
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kTransferAsCompactValue);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kTransferAsCompactValue);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kTransferAsCompactValue);

    if (!transfer.HasFlag(kSkipHierarchyReferences))
    {
        // References to objects that are not transforms are read as null.
        dynamic_array<DirectRef<Transform>> children(kMemTempAlloc);
        if constexpr (!TransferFunction::IsReading())
        {
            children.reserve(m_Children.size());
            for (Transform* child : m_Children)
                children.push_back(DirectRef<Transform>(child));
        }
        transfer.Transfer(children, "m_Children", kStrongReference | kHideInEditorMask);
        bool storeChildren = false;
        if constexpr (TransferFunction::IsReading())
            storeChildren = TransferDidRead(transfer);
        else if constexpr (TransferFunction::IsRemapping())
            storeChildren = transfer.IsWritingBack();
        if (storeChildren)
        {
            m_Children.resize_uninitialized(children.size());
            for (size_t i = 0; i < children.size(); ++i)
                m_Children[i] = children[i].Get();
        }

        DirectRef<Transform> father(m_Father);
        transfer.Transfer(father, "m_Father", kHideInEditorMask);
        bool storeFather = false;
        if constexpr (TransferFunction::IsReading())
            storeFather = TransferDidRead(transfer);
        else if constexpr (TransferFunction::IsRemapping())
            storeFather = transfer.IsWritingBack();
        if (storeFather)
            m_Father = father.Get();
    }

    if constexpr (TransferFunction::IsReading())
        PushLocalValues();
}

KELVO_IMPLEMENT_ENGINE_CLASS(Transform, kClassIDTransform, "Core");
