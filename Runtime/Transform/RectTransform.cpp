#include "Runtime/Transform/RectTransform.h"
#include "serialize/TransferBase.h"

#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "serialize/NameConversionRegistry.h"

namespace RectTransformDetail
{
int32_t g_ChangeSystem = -1;
int32_t g_HierarchyChangeSystem = -1;
int32_t g_NestingDepth = 0;

const RectTransformScriptBridge g_NoScripts;
const RectTransformScriptBridge* g_ScriptBridge = &g_NoScripts;
const SpriteSizingSource g_NoSprites;
const SpriteSizingSource* g_SpriteSizing = &g_NoSprites;

// Raises the nesting counter for the length of a layout call.
class NestingScope
{
public:
    NestingScope() { ++g_NestingDepth; }
    ~NestingScope() { --g_NestingDepth; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
};

uint64_t OwnSystemBit()
{
    return g_ChangeSystem >= 0 ? uint64_t(1) << g_ChangeSystem : 0;
}

void QueueHierarchy(Transform& transform)
{
    transform.QueueChanges();
}

// The rect transform behind an instance id, when it is still alive.
UI::RectTransform* LiveRectTransform(int32_t instanceID)
{
    Transform* transform = dynamic_kelvo_cast<Transform>(Object::IDToPointer(instanceID));
    return transform != nullptr ? transform->AsRectTransform() : nullptr;
}

// The owners of collected entries, as ids: folding sends messages whose handlers may
// restructure or destroy the trees the accesses point into.
void CollectRectOwnerIDs(const TransformAccess* accesses, size_t count, dynamic_array<int32_t>& ids)
{
    ids.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const Transform* owner = accesses[i].hierarchy->transforms[accesses[i].index];
        if (owner != nullptr && owner->AsRectTransform() != nullptr)
            ids.push_back(owner->GetInstanceID());
    }
}

// ---- the animation binding

UI::RectTransform& AsRect(Object& target)
{
    return static_cast<UI::RectTransform&>(target);
}

float GetLocalPositionZ(Object& t) { return AsRect(t).GetLocalPosition().z; }
void SetLocalPositionZ(Object& t, float value)
{
    UI::RectTransform& rect = AsRect(t);
    const Vector3f position = rect.GetLocalPosition();
    if (position.z == value)
        return;
    rect.SetLocalPositionWithSystems(Vector3f(position.x, position.y, value), 0);
    rect.OnAfterLoad(UI::RectTransform::kAfterLoadAnimatedDepth);
}


Vector2f AnchoredPositionOf(UI::RectTransform& r) { return r.GetAnchoredPosition(); }
Vector2f AnchorMinOf(UI::RectTransform& r) { return r.GetAnchorMin(); }
Vector2f AnchorMaxOf(UI::RectTransform& r) { return r.GetAnchorMax(); }
Vector2f SizeDeltaOf(UI::RectTransform& r) { return r.GetSizeDelta(); }
Vector2f PivotOf(UI::RectTransform& r) { return r.GetPivot(); }

template<int Axis, Vector2f (*Get)(UI::RectTransform&)>
float GetLayoutAxis(Object& t) { return Get(AsRect(t))[Axis]; }

// One component of a layout value through its setter; a change lets scripts re-apply what
// they drive.
template<int Axis, Vector2f (*Get)(UI::RectTransform&), bool (UI::RectTransform::*Set)(const Vector2f&)>
void SetLayoutAxis(Object& t, float value)
{
    UI::RectTransform& rect = AsRect(t);
    Vector2f v = Get(rect);
    v[Axis] = value;
    if ((rect.*Set)(v))
        rect.SendReapplyDrivenProperties();
}

template<int Axis, Vector2f (*Get)(UI::RectTransform&), bool (UI::RectTransform::*Set)(const Vector2f&)>
void RegisterLayoutAxis(GenericPropertyBindingT<16>& binding, const char* path)
{
    binding.Register(path, "float", &GetLayoutAxis<Axis, Get>, &SetLayoutAxis<Axis, Get, Set>, 0);
}

class RectTransformPropertyBinding : public GenericPropertyBindingT<16>
{
public:
    RectTransformPropertyBinding()
    {
        using R = UI::RectTransform;
        Register("m_LocalPosition.z", "float", &GetLocalPositionZ, &SetLocalPositionZ, 0);
        RegisterLayoutAxis<0, &AnchoredPositionOf, &R::SetAnchoredPosition>(*this, "m_AnchoredPosition.x");
        RegisterLayoutAxis<1, &AnchoredPositionOf, &R::SetAnchoredPosition>(*this, "m_AnchoredPosition.y");
        RegisterLayoutAxis<0, &AnchorMinOf, &R::SetAnchorMin>(*this, "m_AnchorMin.x");
        RegisterLayoutAxis<1, &AnchorMinOf, &R::SetAnchorMin>(*this, "m_AnchorMin.y");
        RegisterLayoutAxis<0, &AnchorMaxOf, &R::SetAnchorMax>(*this, "m_AnchorMax.x");
        RegisterLayoutAxis<1, &AnchorMaxOf, &R::SetAnchorMax>(*this, "m_AnchorMax.y");
        RegisterLayoutAxis<0, &SizeDeltaOf, &R::SetSizeDelta>(*this, "m_SizeDelta.x");
        RegisterLayoutAxis<1, &SizeDeltaOf, &R::SetSizeDelta>(*this, "m_SizeDelta.y");
        RegisterLayoutAxis<0, &PivotOf, &R::SetPivot>(*this, "m_Pivot.x");
        RegisterLayoutAxis<1, &PivotOf, &R::SetPivot>(*this, "m_Pivot.y");
    }
};

RectTransformPropertyBinding* g_AnimationBinding = nullptr; // Animation label; owned by the class hooks
}

const RectTransformScriptBridge& SetRectTransformScriptBridge(const RectTransformScriptBridge* bridge)
{
    using namespace RectTransformDetail;
    const RectTransformScriptBridge& previous = *g_ScriptBridge;
    g_ScriptBridge = bridge != nullptr ? bridge : &g_NoScripts;
    return previous;
}

const RectTransformScriptBridge& GetRectTransformScriptBridge()
{
    return *RectTransformDetail::g_ScriptBridge;
}

const SpriteSizingSource& SetSpriteSizingSource(const SpriteSizingSource* source)
{
    using namespace RectTransformDetail;
    const SpriteSizingSource& previous = *g_SpriteSizing;
    g_SpriteSizing = source != nullptr ? source : &g_NoSprites;
    return previous;
}

const SpriteSizingSource& GetSpriteSizingSource()
{
    return *RectTransformDetail::g_SpriteSizing;
}

namespace UI
{
RectTransform::RectTransform(MemLabelId label, CreationMode mode)
    : Transform(label, mode)
    , m_Rect(0.0f, 0.0f, 0.0f, 0.0f)
    , m_ApplyAnchorsOnFold(false)
    , m_RectDirty(true)
{
    SetLayoutDefaults();
}

RectTransform::~RectTransform() = default;

void RectTransform::SetLayoutDefaults()
{
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_RectDirty = true;
}

void RectTransform::ResetToDefaults()
{
    Super::ResetToDefaults();
    SetLayoutDefaults();
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
}

void RectTransform::ResetDerivedValues()
{
    SetLayoutDefaults();
    ResetFromContext();
}

void RectTransform::ResetFromContext()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    Kelvo::Component* renderer = gameObject->QueryComponentByType(GetEngineClassType(kClassIDSpriteRenderer));
    if (renderer == nullptr)
        return;
    SpriteSizing sprite;
    if (!GetSpriteSizingSource().GetSpriteSizing(*renderer, sprite))
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    const Vector2f size(sprite.rectSize.x / sprite.pixelsPerUnit, sprite.rectSize.y / sprite.pixelsPerUnit);
    SetSizeDelta(size);
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot(Vector2f(-sprite.boundsMin.x / size.x, -sprite.boundsMin.y / size.y));
}

// ---------------------------------------------------------------------------------------
// Class hooks

void RectTransform::InitializeClass()
{
    using namespace RectTransformDetail;
    RegisterAllowNameConversion(GetTypeStatic().className, "m_Position", "m_AnchoredPosition");
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && g_ChangeSystem == -1)
        g_ChangeSystem = dispatch->RegisterSystemForType("gRectTransformGlobalTChangeSystem", GetTypeStatic(), 1u << kTransformChangePosition);
    TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr();
    if (hierarchyDispatch != nullptr && g_HierarchyChangeSystem == -1)
        g_HierarchyChangeSystem = hierarchyDispatch->RegisterSystemForType("gRectTransformParentHierarchyChangeSystem", GetTypeStatic(),
            kHierarchyChangeParent, &RectTransform::OnParentHierarchyChanged);
    RegisterMessageHandler<&RectTransform::OnBeforeTransformParentChanged>(kOnBeforeTransformParentChanged);
    if (IAnimation* animation = GetIAnimation(); animation != nullptr && g_AnimationBinding == nullptr)
    {
        g_AnimationBinding = KELVO_NEW(RectTransformPropertyBinding, kMemAnimation)();
        animation->RegisterIAnimationBinding(GetTypeStatic(), kAnimationBindingKind, g_AnimationBinding);
    }
}

void RectTransform::CleanupClass()
{
    using namespace RectTransformDetail;
    KELVO_DELETE(g_AnimationBinding, kMemAnimation);
    g_AnimationBinding = nullptr;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(g_ChangeSystem);
    g_ChangeSystem = -1;
    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->UnregisterSystem(g_HierarchyChangeSystem);
    g_HierarchyChangeSystem = -1;
}

int32_t RectTransform::GetChangeSystem()
{
    return RectTransformDetail::g_ChangeSystem;
}

int32_t RectTransform::GetHierarchyChangeSystem()
{
    return RectTransformDetail::g_HierarchyChangeSystem;
}

void RectTransform::OnParentHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    using namespace RectTransformDetail;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectRectOwnerIDs(accesses, count, ids);
    for (int32_t id : ids)
    {
        if (RectTransform* rect = LiveRectTransform(id))
        {
            NestingScope nesting;
            rect->UpdateRectRecursive(true);
        }
    }
}

void RectTransform::OnBeforeTransformParentChanged()
{
    ApplyAllPendingPositionChanges();
}

// ---------------------------------------------------------------------------------------
// Lifecycle

void RectTransform::OnAfterLoad(AfterLoadMode mode)
{
    using namespace RectTransformDetail;
    Super::OnAfterLoad(mode);
    NestingScope nesting;
    if ((mode & kAfterLoadActivated) != 0)
        ApplyPendingPositionChanges(true);
    const bool loud = (mode & kSilentAfterLoadBits) == 0;
    m_ApplyAnchorsOnFold = true;
    UpdateRectRecursive(loud);
    m_ApplyAnchorsOnFold = false;
    if (mode == kAfterLoadActivated || loud)
        SendReapplyDrivenProperties();
}

void RectTransform::OnDeactivated(int32_t mode)
{
    if (mode == kDeactivateForDestroy)
    {
        MessageData none;
        BroadcastMessageToSubtree(kOnRectTransformRemoved, none);
    }
    SendReapplyDrivenProperties();
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (GetManagerFromContext(kManagerScriptingManager) == nullptr)
        return;
    ScriptingMethodPtr method = GetRectTransformScriptBridge().GetSendReapplyDrivenPropertiesMethod();
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(Scripting::GetOrCreateScriptingWrapper(this));
    invocation.contextInstanceID = GetInstanceID();
    invocation.Invoke();
}

// ---------------------------------------------------------------------------------------
// Layout values

Rectf RectTransform::GetRect()
{
    using namespace RectTransformDetail;
    NestingScope nesting;
    ApplyPendingPositionChanges(true);
    if (m_RectDirty)
        UpdateRectRecursive(false);
    return m_Rect;
}

Vector2f RectTransform::GetAnchoredPosition()
{
    using namespace RectTransformDetail;
    NestingScope nesting;
    ApplyPendingPositionChanges(true);
    return m_AnchoredPosition;
}

bool RectTransform::SetLayoutValue(Vector2f& field, const Vector2f& value)
{
    using namespace RectTransformDetail;
    NestingScope nesting;
    ApplyPendingPositionChanges(true);
    if (CompareApproximatelyULP(field, value))
        return false;
    field = value;
    UpdateRectRecursive(true);
    return true;
}

bool RectTransform::SetAnchorMin(const Vector2f& value)
{
    return SetLayoutValue(m_AnchorMin, value);
}

bool RectTransform::SetAnchorMax(const Vector2f& value)
{
    return SetLayoutValue(m_AnchorMax, value);
}

bool RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    return SetLayoutValue(m_AnchoredPosition, value);
}

bool RectTransform::SetSizeDelta(const Vector2f& value)
{
    return SetLayoutValue(m_SizeDelta, value);
}

bool RectTransform::SetPivot(const Vector2f& value)
{
    return SetLayoutValue(m_Pivot, value);
}

// ---------------------------------------------------------------------------------------
// The derivation

Rectf RectTransform::GetParentRect()
{
    Transform* father = GetParent();
    RectTransform* parent = father != nullptr ? father->AsRectTransform() : nullptr;
    if (parent == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    if (parent->m_RectDirty)
        parent->UpdateRectRecursive(false);
    return parent->m_Rect;
}

RectTransform::AnchorPoints RectTransform::CalculateAnchorPoints()
{
    const Rectf p = GetParentRect();
    AnchorPoints points;
    points.min = Vector2f(p.x + p.width * m_AnchorMin.x, p.y + p.height * m_AnchorMin.y);
    points.max = Vector2f(p.x + p.width * m_AnchorMax.x, p.y + p.height * m_AnchorMax.y);
    return points;
}

Vector2f RectTransform::CalculateLocalPositionFromAnchors()
{
    const AnchorPoints a = CalculateAnchorPoints();
    return Vector2f(a.min.x + m_AnchoredPosition.x + (a.max.x - a.min.x) * m_Pivot.x,
        a.min.y + m_AnchoredPosition.y + (a.max.y - a.min.y) * m_Pivot.y);
}

Rectf RectTransform::CalculateRectInParent()
{
    const AnchorPoints a = CalculateAnchorPoints();
    const float width = m_SizeDelta.x + (a.max.x - a.min.x);
    const float height = m_SizeDelta.y + (a.max.y - a.min.y);
    return Rectf(a.min.x + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x, a.min.y + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y,
        width, height);
}

uint32_t RectTransform::RecomputeLocalPositionAndRect()
{
    using namespace RectTransformDetail;
    uint32_t result = 0;
    const Vector3f current = GetLocalPosition();
    Vector2f xy;
    {
        NestingScope nesting;
        xy = CalculateLocalPositionFromAnchors();
    }
    const Vector3f wanted(xy.x, xy.y, current.z);
    if (wanted != current)
    {
        // The class's own system is not told of its own write; every other one is.
        SetLocalPositionExcluding(wanted, OwnSystemBit());
        QueueHierarchy(*this);
        result |= kPositionChanged;
    }
    const Rectf inParent = CalculateRectInParent();
    const Rectf rect(-inParent.width * m_Pivot.x, -inParent.height * m_Pivot.y, inParent.width, inParent.height);
    if (rect != m_Rect)
    {
        m_Rect = rect;
        result |= kRectChanged;
    }
    m_RectDirty = false;
    return result;
}

void RectTransform::UpdateRectRecursive(bool sendMessages, const Rectf* givenRect)
{
    if (givenRect != nullptr)
    {
        if (*givenRect == m_Rect)
            return;
        m_Rect = *givenRect;
    }
    else if ((RecomputeLocalPositionAndRect() & kRectChanged) == 0)
        return;

    // The messages below run script code that may destroy or move children, or this
    // transform: the list is read again for every child and the walk ends when this
    // transform is gone.
    const int32_t selfID = GetInstanceID();
    for (size_t i = 0; i < GetChildCount(); ++i)
    {
        Transform* child = GetChild(i);
        if (RectTransform* rect = child != nullptr ? child->AsRectTransform() : nullptr)
            rect->UpdateRectRecursive(sendMessages);
        if (Object::IDToPointer(selfID) != this)
            return;
    }
    if (sendMessages)
    {
        MessageData none;
        SendMessage(kOnRectTransformDimensionsChange, none);
    }
}

void RectTransform::ApplyPendingPositionChanges(bool notify)
{
    using namespace RectTransformDetail;
    if (g_NestingDepth > 1 || GetHierarchyNoSync() == nullptr || g_ChangeSystem < 0)
        return;
    const TransformAccess access = GetTransformAccess();
    TransformHierarchy& h = *access.hierarchy;
    const uint64_t bit = OwnSystemBit();
    int32_t start = static_cast<int32_t>(access.index);
    while (h.parentIndices[start] != -1 && (h.changedMasks[h.parentIndices[start]] & bit) != 0)
        start = h.parentIndices[start];

    // Bits first, folding afterwards: folding sends messages that may change the tree.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    const int32_t count = h.deepChildCount[start];
    int32_t e = start;
    for (int32_t i = 0; i < count && e != -1; ++i, e = h.nextIndices[e])
    {
        if ((h.changedMasks[e] & bit) == 0)
            continue;
        h.changedMasks[e] &= ~bit;
        Transform* owner = h.transforms[e];
        if (owner != nullptr && owner->AsRectTransform() != nullptr)
            ids.push_back(owner->GetInstanceID());
    }
    const int32_t selfID = GetInstanceID();
    for (int32_t id : ids)
    {
        if (RectTransform* rect = LiveRectTransform(id))
            rect->UpdateAnchoredPositionFromLocalPosition(notify);
    }
    if (Object::IDToPointer(selfID) == this)
        QueueHierarchy(*this);
}

void RectTransform::UpdateAnchoredPositionFromLocalPosition(bool notify)
{
    using namespace RectTransformDetail;
    Vector3f position = GetLocalPosition();
    if (m_ApplyAnchorsOnFold)
    {
        const Vector2f xy = CalculateLocalPositionFromAnchors();
        position = Vector3f(xy.x, xy.y, position.z);
        SetLocalPositionExcluding(position, OwnSystemBit());
        m_ApplyAnchorsOnFold = false;
    }
    const AnchorPoints a = CalculateAnchorPoints();
    const Vector2f reference(a.min.x + (a.max.x - a.min.x) * m_Pivot.x, a.min.y + (a.max.y - a.min.y) * m_Pivot.y);
    const Vector2f anchored(position.x - reference.x, position.y - reference.y);
    if (notify)
        SetAnchoredPosition(anchored);
    else
        m_AnchoredPosition = anchored;
}

void RectTransform::ApplyAllPendingPositionChanges()
{
    using namespace RectTransformDetail;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || g_ChangeSystem < 0)
        return;
    dynamic_array<TransformAccess> accesses(kMemTempAlloc);
    dispatch->GetChangedTransforms(OwnSystemBit(), accesses);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectRectOwnerIDs(accesses.data(), accesses.size(), ids);
    for (int32_t id : ids)
    {
        RectTransform* rect = LiveRectTransform(id);
        if (rect == nullptr)
            continue;
        rect->UpdateAnchoredPositionFromLocalPosition(true);
        if (Object::IDToPointer(id) == rect)
            QueueHierarchy(*rect);
    }
}

// ---------------------------------------------------------------------------------------
// Re-parenting

void RectTransform::CapturePlacementBeforeReparent(Vector3f& worldPosition, Vector2f& size)
{
    using namespace RectTransformDetail;
    NestingScope nesting;
    ApplyPendingPositionChanges(true);
    const Rectf rect = GetRect();
    size = Vector2f(rect.width, rect.height);
    worldPosition = GetPosition();
}

void RectTransform::RestorePlacementAfterReparent(const Vector3f& worldPosition, const Vector2f& size, bool sendMessages)
{
    using namespace RectTransformDetail;
    NestingScope nesting;
    const Rectf inParent = CalculateRectInParent();
    m_SizeDelta.x += size.x - inParent.width;
    m_SizeDelta.y += size.y - inParent.height;
    RecomputeLocalPositionAndRect();
    const Vector3f d = worldPosition - GetPosition();
    const Transform* frame = GetParent() != nullptr ? GetParent() : this;
    const Matrix4x4f m = frame->GetWorldToLocalMatrix();
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRectRecursive(sendMessages);
}

// ---------------------------------------------------------------------------------------
// Serialization

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin", kTransferAsCompactValue);
    transfer.Transfer(m_AnchorMax, "m_AnchorMax", kTransferAsCompactValue);
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kTransferAsCompactValue);
    transfer.Transfer(m_SizeDelta, "m_SizeDelta", kTransferAsCompactValue);
    transfer.Transfer(m_Pivot, "m_Pivot", kTransferAsCompactValue);
    if constexpr (TransferFunction::IsReading())
        m_RectDirty = true;
}

KELVO_IMPLEMENT_ENGINE_CLASS(RectTransform, kClassIDRectTransform, "Core");
}
