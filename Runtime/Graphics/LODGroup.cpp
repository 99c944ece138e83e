#include "Runtime/Graphics/LODGroup.h"
// The LOD group component: registration, claimed renderers, bounds and the stored form.

#include <algorithm>
#include <cmath>
#include <type_traits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/BillboardAsset.h"
#include "Runtime/Graphics/BillboardRenderer.h"
#include "Runtime/Graphics/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"
#include "serialize/TypeTreeReadTransfer.h"

namespace LODGroupDetail
{
// A LOD as version 1 stored it.
struct LODStruct50
{
    float screenRelativeHeight = 0.0f;
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers{kMemTempAlloc};

    static const char* GetTypeString() { return "LODStruct50"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers", kAlignBytesFlag);
    }
};

// The version-1 per-LOD modes: 1 meant the fade through each band, 2 the cross-fade.
constexpr int32_t kOldFadeModeBand = 1;
constexpr int32_t kOldFadeModeCrossFade = 2;

void WriteEntry(Renderer& renderer, uint32_t groupIndex, uint8_t mask)
{
    if (!renderer.IsInScene())
        return;
    SceneNode& node = GetRendererScene().GetNode(renderer.GetSceneHandle());
    node.lodDataIndex = 0; // the global manager
    node.flags = (node.flags & ~SceneNode::kLODGroupMask) | (groupIndex & SceneNode::kLODGroupMask);
    node.lodMask = mask;
}

// The renderer's bounds in its own space: the mesh of its filter or its billboard; false for neither.
bool RendererLocalBounds(Renderer& renderer, AABB& out)
{
    if (MeshRenderer* meshRenderer = dynamic_kelvo_cast<MeshRenderer>(&renderer))
    {
        MeshFilter* filter = renderer.GetGameObject().QueryComponent<MeshFilter>();
        Mesh* mesh = filter != nullptr ? dynamic_kelvo_cast<Mesh>(Object::IDToPointer(filter->GetSharedMesh())) : nullptr;
        if (mesh == nullptr)
            return false;
        out = MeshRenderer::CalculateLocalAABB(*meshRenderer, *mesh);
        return true;
    }
    if (BillboardRenderer* billboard = dynamic_kelvo_cast<BillboardRenderer>(&renderer))
    {
        BillboardAsset* asset = billboard->GetBillboardAsset();
        if (asset == nullptr)
            return false;
        out = asset->GetLocalBounds();
        return true;
    }
    return false;
}

bool IsFinite(const AABB& box)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(e.x) && std::isfinite(e.y) &&
        std::isfinite(e.z);
}
}

using namespace LODGroupDetail;

template<class TransferFunction>
void LOD::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
    transfer.Transfer(renderers, "renderers", kAlignBytesFlag);
}

LODGroup::LODGroup(MemLabelId label, CreationMode mode)
    : Super(label, mode), m_LODs(label), m_ClaimedRenderers(label)
{
}

LODGroup::~LODGroup() = default;

void LODGroup::ReleaseMainThreadResources()
{
    Unregister();
    Super::ReleaseMainThreadResources();
}

void LODGroup::ReRegister()
{
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    Unregister();
    if (active)
        Register();
}

void LODGroup::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    ReRegister();
    UpdateRecord();
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_LODs.size() > kMaxLODs)
        m_LODs.resize_initialized(kMaxLODs);
}

void LODGroup::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_LocalReferencePoint = Vector3f(0, 0, 0);
    m_Size = 1.0f;
    m_LODs.clear();
}

void LODGroup::ResetFromContext()
{
    Super::ResetFromContext();
    for (float height : {0.6f, 0.3f, 0.1f})
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

void LODGroup::OnDeactivated(int32_t) { Unregister(); }

void LODGroup::SetEnabled(bool enabled)
{
    const uint8_t value = enabled ? 1 : 0;
    if (value == m_Enabled)
        return;
    m_Enabled = value;
    if (GetGameObjectPtr() != nullptr)
        ReRegister();
}

// ---- registration

Transform* LODGroup::GetGroupTransform() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
}

float LODGroup::GetWorldSpaceScale() const
{
    Transform* transform = GetGroupTransform();
    if (transform == nullptr)
        return 1.0f;
    const Vector3f scale = transform->GetLossyScale();
    return std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    Transform* transform = GetGroupTransform();
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

void LODGroup::Register()
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (m_Enabled == 0 || manager == nullptr || m_GroupIndex != 0)
        return;
    m_GroupIndex = manager->AddLODGroup(*this, GetWorldReferencePoint(), true, m_Size * GetWorldSpaceScale());
    if (m_GroupIndex != 0)
        RegisterRenderers();
}

void LODGroup::Unregister()
{
    if (m_GroupIndex == 0)
        return;
    UnregisterRenderers();
    if (LODGroupManager* manager = GetLODGroupManagerPtr())
        manager->RemoveLODGroup(m_GroupIndex);
    m_GroupIndex = 0;
}

void LODGroup::UpdateRecord()
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (m_GroupIndex == 0 || manager == nullptr)
        return;
    manager->UpdateLODGroupParameters(m_GroupIndex, *this, GetWorldReferencePoint(), m_Size * GetWorldSpaceScale());
    UnregisterRenderers();
    RegisterRenderers();
}

void LODGroup::RegisterRenderers()
{
    for (size_t i = 0; i < m_LODs.size(); ++i)
    {
        const uint8_t bit = uint8_t(1u << std::min<size_t>(i, 7));
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            Renderer* renderer = entry.renderer.Get();
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                WriteEntry(*renderer, m_GroupIndex, bit);
                m_ClaimedRenderers.push_back(renderer);
            }
            else if (owner != this)
                WarningStringObjectMsg(renderer->GetInstanceID(),
                    "Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').", renderer->GetName(),
                    GetName(), owner->GetName());
            else if (renderer->IsInScene())
                GetRendererScene().GetNode(renderer->GetSceneHandle()).lodMask |= bit;
        }
    }
}

void LODGroup::UnregisterRenderers()
{
    for (Renderer* renderer : m_ClaimedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        WriteEntry(*renderer, 0, 0);
    }
    m_ClaimedRenderers.clear();
}

void LODGroup::RemoveRenderer(Renderer& renderer)
{
    auto found = std::find(m_ClaimedRenderers.begin(), m_ClaimedRenderers.end(), &renderer);
    if (found == m_ClaimedRenderers.end())
        return;
    *found = m_ClaimedRenderers.back();
    m_ClaimedRenderers.pop_back();
}

void LODGroup::GetLODInfoForRenderer(const Renderer& renderer, int32_t& groupIndex, uint8_t& mask) const
{
    groupIndex = int32_t(m_GroupIndex);
    mask = 0;
    const int32_t id = renderer.GetInstanceID();
    for (size_t i = 0; i < m_LODs.size() && i < kMaxLODs; ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
            if (entry.renderer.GetInstanceID() == id)
                mask |= uint8_t(1u << i);
}

void LODGroup::SetGroupIndex(uint32_t index)
{
    m_GroupIndex = index;
    for (Renderer* renderer : m_ClaimedRenderers)
    {
        if (!renderer->IsInScene())
            continue;
        SceneNode& node = GetRendererScene().GetNode(renderer->GetSceneHandle());
        node.flags = (node.flags & ~SceneNode::kLODGroupMask) | (index & SceneNode::kLODGroupMask);
    }
}

bool LODGroup::IsLastLODBillboard() const
{
    if (m_LODs.empty() || m_LODs.back().renderers.size() != 1)
        return false;
    Renderer* renderer = m_LODs.back().renderers[0].renderer.Get();
    if (dynamic_kelvo_cast<BillboardRenderer>(renderer) != nullptr)
        return true;
    return dynamic_kelvo_cast<MeshRenderer>(renderer) != nullptr && m_LastLODIsBillboard != 0;
}

// ---- geometry

void LODGroup::CalculateLocalBounds(MinMaxAABB& out) const
{
    out = MinMaxAABB();
    Transform* transform = GetGroupTransform();
    if (transform == nullptr)
        return;
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    for (const LOD& lod : m_LODs)
    {
        for (const LODRenderer& entry : lod.renderers)
        {
            Renderer* renderer = entry.renderer.Get();
            AABB local;
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr || !RendererLocalBounds(*renderer, local) ||
                !IsFinite(local))
                continue;
            Transform* rendererTransform = renderer->GetGameObject().QueryComponent<Transform>();
            if (rendererTransform == nullptr)
                continue;
            Matrix4x4f toGroup;
            MultiplyMatrices4x4(worldToLocal, rendererTransform->GetLocalToWorldMatrix(), toGroup);
            const Vector3f low = local.GetMin(), high = local.GetMax();
            for (int corner = 0; corner < 8; ++corner)
            {
                const Vector3f p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z);
                out.Encapsulate(toGroup.MultiplyPoint3(p));
            }
        }
    }
}

// ---- stored form

template<class TransferFunction>
void LODGroup::TransferOldLODs(TransferFunction& transfer)
{
    dynamic_array<LODStruct50> old(kMemTempAlloc);
    transfer.Transfer(old, "m_LODs", kAlignBytesFlag);
    m_LODs.clear();
    for (LODStruct50& entry : old)
    {
        LOD lod;
        lod.screenRelativeHeight = entry.screenRelativeHeight;
        lod.fadeTransitionWidth = entry.fadeTransitionWidth;
        lod.renderers.assign(entry.renderers.begin(), entry.renderers.end());
        m_LODs.push_back(lod);
    }
    if (old.empty())
        return;
    if (old[0].fadeMode == kOldFadeModeBand)
        m_FadeMode = kLODFadeBandFade;
    else if (old[0].fadeMode == kOldFadeModeCrossFade)
        m_FadeMode = kLODFadeCrossFade;
}

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.TransferWithTypeString(m_AnimateCrossFading, "m_AnimateCrossFading", "bool");
    transfer.TransferWithTypeString(m_LastLODIsBillboard, "m_LastLODIsBillboard", "bool", kAlignBytesFlag);
    bool oldLODs = false;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        oldLODs = transfer.IsVersionSmallerOrEqual(1);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        if (oldLODs)
            TransferOldLODs(transfer);
    if (!oldLODs)
        transfer.Transfer(m_LODs, "m_LODs", kAlignBytesFlag);
    transfer.TransferWithTypeString(m_Enabled, "m_Enabled", "bool", kAlignBytesFlag);
    if constexpr (TransferFunction::IsReading())
    {
        m_AnimateCrossFading = m_AnimateCrossFading != 0 ? 1 : 0;
        m_LastLODIsBillboard = m_LastLODIsBillboard != 0 ? 1 : 0;
        m_Enabled = m_Enabled != 0 ? 1 : 0;
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(LODGroup, kClassIDLODGroup, "Core");
