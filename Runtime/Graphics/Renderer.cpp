#include "Runtime/Graphics/Renderer.h"
// The renderer base: membership, settings, materials, render nodes and the class-wide state.

#include <algorithm>
#include <new>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/OpenAddressingTable.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/LODGroup.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Streaming/TextureStreamingManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace RendererDetail
{
RendererServices g_DefaultServices;
RendererServices* g_Services = &g_DefaultServices;

struct CountTraits
{
    static uint32_t Hash(int32_t key) { return JenkinsIntegerHash(uint32_t(key)); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
    static constexpr int kStartShift = 2;
};
typedef OpenAddressingTable<int32_t, int32_t, CountTraits> SceneRendererCounts;

// Created on first use under "Renderer" (its buckets under "HashMap"); gone at class cleanup.
SceneRendererCounts* g_SceneRendererCounts = nullptr;
Transform* g_IdentityTransform = nullptr;
int32_t g_IdentityTransformID = 0;
int32_t g_ParentHierarchySystem = -1;
const char* const kParentHierarchySystemName = "Renderer::kSystemParentHierarchy";

SceneRendererCounts& Counts()
{
    if (g_SceneRendererCounts == nullptr)
        g_SceneRendererCounts = KELVO_NEW(SceneRendererCounts, kMemRenderer)(kMemHashMap);
    return *g_SceneRendererCounts;
}

void SetParentHierarchyInterest(Transform& transform, bool on)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    const TransformAccess access = transform.GetTransformAccess();
    if (dispatch == nullptr || g_ParentHierarchySystem < 0 || access.hierarchy == nullptr)
        return;
    dispatch->SetSystemInterested(*access.hierarchy, int32_t(access.index), g_ParentHierarchySystem, on);
}

RendererTypeCallbacks* TypeTable() { return GetRendererTypeCallbacksPtr(); }

void ClearSortingGroupsOf(GameObject& gameObject)
{
    const RTTI& rendererType = Renderer::GetTypeStatic();
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kelvo::Component* component = gameObject.ComponentAt(i);
        if (component != nullptr && component->GetTypeDescriptor().IsDerivedFrom(rendererType))
            static_cast<Renderer*>(component)->SetSortingGroupIndex(Renderer::kNoSortingGroupID);
    }
}

void WriteSceneHandleBelow(Transform& transform, int32_t handle)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        Renderer* renderer = gameObject->QueryComponent<Renderer>();
        if (renderer != nullptr && renderer->IsInScene())
            GetRendererScene().GetNode(renderer->GetSceneHandle()).sceneMask = uint64_t(int64_t(handle));
    }
    for (size_t i = 0; i < transform.GetChildCount(); ++i)
        WriteSceneHandleBelow(*transform.GetChild(i), handle);
}

// A byte read from a stream keeps only the bits of its field.
uint32_t Packed(uint8_t stored, uint32_t width) { return uint32_t(stored) & ((1u << width) - 1u); }

void ReplaceBits(uint32_t& flags, uint32_t shift, uint32_t width, uint32_t value)
{
    const uint32_t mask = ((1u << width) - 1u) << shift;
    flags = (flags & ~mask) | ((value << shift) & mask);
}

uint32_t Bits(uint32_t flags, uint32_t shift, uint32_t width) { return (flags >> shift) & ((1u << width) - 1u); }
}

// A stored "bool" read through its byte: a damaged stream must not put another value into a bool.
struct RendererStoredBool
{
    uint8_t value;
};

template<>
struct SerializeTraits<RendererStoredBool>
{
    typedef RendererStoredBool value_type;
    static const char* GetTypeString(const RendererStoredBool* = nullptr) { return "bool"; }
    static constexpr bool kIsBasicType = true;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 1;
    template<class TransferFunction>
    static void Transfer(RendererStoredBool& data, TransferFunction& transfer) { transfer.TransferBasicData(data.value); }
};

using namespace RendererDetail;

RendererServices& GetRendererServices() { return *g_Services; }

int32_t RendererServices::AddStreamingRenderer(Renderer& renderer)
{
    TextureStreamingManager* streaming = GetTextureStreamingManagerPtr();
    if (streaming == nullptr)
        return -1;
    streaming->AddRenderer(renderer);
    return renderer.GetStreamingIndex();
}

void RendererServices::RemoveStreamingRenderer(Renderer& renderer, int32_t)
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManagerPtr())
        streaming->RemoveRenderer(renderer);
}

RendererServices* SetRendererServices(RendererServices* services)
{
    RendererServices* previous = g_Services;
    g_Services = services != nullptr ? services : &g_DefaultServices;
    return previous == &g_DefaultServices ? nullptr : previous;
}

Renderer::Renderer(MemLabelId label, CreationMode mode, RendererType type)
    : Kelvo::Component(label, mode)
    , BaseRenderer(type)
    , m_Materials(label)
    , m_PerMaterialSheets(label)
{
}

Renderer::~Renderer()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = nullptr;
    ReleasePerMaterialSheets(0);
}

// ---- class

void Renderer::InitializeClass()
{
    RegisterMessageHandler<&Renderer::OnLayersChanged>(kOnLayersChanged);
    GetRendererServices().RegisterAnimationBindings();
    if (!GetGlobalCallbacks().gameObjectChangedScene.IsRegistered(&Renderer::OnRootMovedToScene))
        GetGlobalCallbacks().gameObjectChangedScene.Register(&Renderer::OnRootMovedToScene);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr(); dispatch != nullptr && g_ParentHierarchySystem < 0)
        g_ParentHierarchySystem = dispatch->RegisterSystem(kParentHierarchySystemName, kHierarchyChangeParent, &Renderer::OnParentHierarchyChanged);
}

void Renderer::PostInitializeClass()
{
    if (GetIdentityTransform() != nullptr)
        return;
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateFromType(&GameObject::GetTypeStatic(), &GameObject::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    if (gameObject == nullptr)
        return;
    gameObject->SetHideFlags(kIdentityHideFlags);
    gameObject->ResetToDefaults();
    gameObject->SetName("InternalIdentityTransform");
    gameObject->OnAfterLoad(kAfterLoadCreatedByCode);
    GameObject::AddComponentByFactory(*gameObject, Transform::GetTypeStatic());
    g_IdentityTransform = gameObject->QueryComponent<Transform>();
    g_IdentityTransformID = g_IdentityTransform != nullptr ? g_IdentityTransform->GetInstanceID() : 0;
}

void Renderer::CleanupClass()
{
    g_IdentityTransform = nullptr;
    g_IdentityTransformID = 0;
    GetRendererServices().UnregisterAnimationBindings();
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr(); dispatch != nullptr && g_ParentHierarchySystem >= 0)
        dispatch->UnregisterSystem(g_ParentHierarchySystem);
    g_ParentHierarchySystem = -1;
    GetGlobalCallbacks().gameObjectChangedScene.Unregister(&Renderer::OnRootMovedToScene);
    if (g_SceneRendererCounts != nullptr)
        KELVO_DELETE(g_SceneRendererCounts, kMemRenderer);
    g_SceneRendererCounts = nullptr;
}

Transform* Renderer::GetIdentityTransform()
{
    // The object may have been destroyed with its scene: trust the pointer only while its id leads to it.
    if (g_IdentityTransform == nullptr || FindLoadedObject(g_IdentityTransformID) != g_IdentityTransform)
        return nullptr;
    return g_IdentityTransform;
}

int32_t Renderer::GetParentHierarchySystem() { return g_ParentHierarchySystem; }

int32_t Renderer::GetSceneRendererCount(int32_t gameObjectID)
{
    if (g_SceneRendererCounts == nullptr)
        return 0;
    const auto* entry = g_SceneRendererCounts->find(gameObjectID);
    return entry != nullptr ? entry->value : 0;
}

// ---- Object and component

void Renderer::ReleaseMainThreadResources()
{
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(*this);
    m_LODGroup = nullptr;
    if (IsInScene())
        RemoveFromScene();
    else
        GetRendererScene().CancelPendingAddition(*this);
    Super::ReleaseMainThreadResources();
}

void Renderer::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    const bool wasInScene = IsInScene();
    RefreshSceneState();
    // The anchor registration follows the anchor actually registered, whatever joined or left.
    if (wasInScene && IsInScene() && m_RegisteredProbeAnchor != m_ProbeAnchor.GetInstanceID())
    {
        GetRendererServices().UnregisterProbeAnchor(m_RegisteredProbeAnchor);
        m_RegisteredProbeAnchor = m_ProbeAnchor.GetInstanceID();
        GetRendererServices().RegisterProbeAnchor(m_RegisteredProbeAnchor);
    }
    m_PreviousProbeAnchor = PPtr<Transform>();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    ApplySubMeshLimit(GetMaterialCount());
}

void Renderer::ResetFromContext() { SetMaterialCount(1); }

void Renderer::OnHandledMessageMaskChanged(uint32_t)
{
    SceneNode* node = GetSceneNode();
    if (node == nullptr)
        return;
    node->flags &= ~SceneNode::kHasWillRenderObject;
    if (GetGameObjectPtr() != nullptr && GetGameObject().WantsMaskedMessage(kOnWillRenderObject))
        node->flags |= SceneNode::kHasWillRenderObject;
}

void Renderer::OnDeactivated(int32_t)
{
    if (IsInScene())
        RemoveFromScene();
    else
        GetRendererScene().CancelPendingAddition(*this);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    UpdateSceneMembership();
}

// ---- the renderer's own virtual operations

void Renderer::RendererBecameVisible()
{
    m_DrawSettings.rendererFlags |= RendererDrawSettings::kVisibleBit;
    NotifyListeners(kEventBecameVisible);
    MessageData none;
    SendMessage(kOnBecameVisible, none);
}

void Renderer::RendererBecameInvisible()
{
    m_DrawSettings.rendererFlags &= ~RendererDrawSettings::kVisibleBit;
    MessageData none;
    SendMessage(kOnBecameInvisible, none);
    NotifyListeners(kEventBecameInvisible);
}

void Renderer::OnAddedToScene()
{
    m_RegisteredProbeAnchor = m_ProbeAnchor.GetInstanceID();
    GetRendererServices().RegisterProbeAnchor(m_RegisteredProbeAnchor);
}

void Renderer::OnRemovedFromScene()
{
    GetRendererServices().UnregisterProbeAnchor(m_RegisteredProbeAnchor);
    m_RegisteredProbeAnchor = 0;
}

int32_t Renderer::GetLayer() const { return GetGameObjectPtr() != nullptr ? int32_t(GetGameObject().GetLayer()) : 0; }

void Renderer::SetIsRenderable(bool renderable)
{
    m_Renderable = renderable ? 1 : 0;
    UpdateSceneMembership();
}

void Renderer::SetMaterial(int32_t instanceID, int32_t index)
{
    KELVO_ASSERT(index >= 0 && index < GetMaterialCount());
    m_Materials[size_t(index)] = PPtr<Material>(instanceID);
}

void Renderer::OnSortingChanged()
{
    m_DrawSettings.sortingKey = (uint32_t(uint16_t(m_SortingLayer)) ^ 0x8000u) << 16 | uint32_t(int32_t(m_SortingOrder) + 32768);
    if (GetSortingGroupIndex() != kNoSortingGroupID)
        GetRendererServices().UpdateSortingGroup(*this);
}

// ---- scene membership

uint64_t Renderer::GetSceneMask() const
{
    return GetGameObjectPtr() != nullptr ? uint64_t(int64_t(GetGameObject().GetSceneHandle())) : ~0ull;
}

Transform& Renderer::GetRendererTransform() const { return *GetGameObject().QueryComponent<Transform>(); }

bool Renderer::ShouldBeInScene() const
{
    return m_Enabled != 0 && m_Renderable != 0 && GetGameObjectPtr() != nullptr && GetGameObject().IsActive() &&
        GetGameObject().QueryComponent<Transform>() != nullptr;
}

void Renderer::UpdateSceneMembership()
{
    const bool should = ShouldBeInScene();
    if (should && !IsInScene())
        AddToScene();
    else if (!should && IsInScene())
        RemoveFromScene();
    else if (!should)
        GetRendererScene().CancelPendingAddition(*this); // a queued addition must not outlive the switch
}

void Renderer::AddToScene()
{
    if (IsInScene() || !ShouldBeInScene())
        return;
    RendererScene& scene = GetRendererScene();
    m_SceneHandle = scene.AddRenderer(*this);
    if (m_SceneHandle == -1)
        return;
    OnHandledMessageMaskChanged(GetGameObject().GetHandledMessageMask());
    CopyFlagsIntoNode();
    UpdateLODInfoInNode();
    m_StreamingIndex = GetRendererServices().AddStreamingRenderer(*this);
    m_TransformStamp = -1;
    if (RendererTypeCallbacks* table = TypeTable())
        table->AddRenderer(*this);
    Transform& transform = GetRendererTransform();
    auto inserted = Counts().insert(GetGameObjectInstanceID(), 0);
    if (++inserted.first->value == 1)
        SetParentHierarchyInterest(transform, true);
    OnAddedToScene();
    UpdateSceneHandleInNode();
}

void Renderer::RemoveFromScene()
{
    if (!IsInScene())
        return;
    if (m_StreamingIndex != -1)
        GetRendererServices().RemoveStreamingRenderer(*this, m_StreamingIndex);
    m_StreamingIndex = -1;
    if (RendererTypeCallbacks* table = TypeTable(); table != nullptr && GetGameObjectPtr() != nullptr)
        table->RemoveRenderer(*this);
    const int32_t handle = m_SceneHandle;
    GetRendererScene().RemoveRenderer(handle);
    m_SceneHandle = -1;
    if ((m_DrawSettings.rendererFlags & RendererDrawSettings::kVisibleBit) != 0)
        RendererBecameInvisible();
    const int32_t id = GetGameObjectInstanceID();
    if (auto* entry = Counts().find(id); entry != nullptr && --entry->value <= 0)
    {
        if (GetGameObjectPtr() != nullptr)
            if (Transform* transform = GetGameObject().QueryComponent<Transform>())
                SetParentHierarchyInterest(*transform, false);
        Counts().erase(entry);
    }
    OnRemovedFromScene();
}

void Renderer::RefreshSceneState()
{
    UpdateSceneMembership();
    OnSortingChanged();
    CopyFlagsIntoNode();
}

void Renderer::WillRenderObject()
{
    MessageData none;
    SendMessage(kOnWillRenderObject, none);
}

SceneNode* Renderer::GetSceneNode() { return IsInScene() ? &GetRendererScene().GetNode(m_SceneHandle) : nullptr; }

void Renderer::CopyFlagsIntoNode()
{
    SceneNode* node = GetSceneNode();
    if (node == nullptr)
        return;
    node->flags = (node->flags & ~(3u << SceneNode::kShadowCastingShift)) | GetShadowCastingMode() << SceneNode::kShadowCastingShift;
    node->dynamicOccludee = (m_DrawSettings.rendererFlags & RendererDrawSettings::kDynamicOccludeeBit) != 0 ? 1 : 0;
}

void Renderer::UpdateLODInfoInNode()
{
    SceneNode* node = GetSceneNode();
    if (node == nullptr)
        return;
    int32_t group = 0;
    uint8_t mask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODInfoForRenderer(*this, group, mask);
    node->lodDataIndex = 0;
    node->flags = (node->flags & ~SceneNode::kLODGroupMask) | (uint32_t(group) & SceneNode::kLODGroupMask);
    node->lodMask = mask;
}

void Renderer::UpdateSceneHandleInNode()
{
    if (SceneNode* node = GetSceneNode())
        node->sceneMask = GetSceneMask();
}

// ---- materials and property sheets

void Renderer::ReleasePerMaterialSheets(size_t from)
{
    for (size_t i = from; i < m_PerMaterialSheets.size(); ++i)
    {
        if (m_PerMaterialSheets[i] != nullptr)
            m_PerMaterialSheets[i]->Release();
        m_PerMaterialSheets[i] = nullptr;
    }
}

void Renderer::ApplySubMeshLimit(int32_t count)
{
    const uint16_t limit = uint16_t(std::clamp(count, 0, 0xFFFF));
    m_DrawSettings.staticBatchSubMeshCount = std::min(limit, m_DrawSettings.staticBatchSubMeshCount);
}

void Renderer::SetMaterialCount(int32_t count)
{
    count = std::max(count, 0);
    if (size_t(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(size_t(count), PPtr<Material>());
    if (!m_PerMaterialSheets.empty() && m_PerMaterialSheets.size() != size_t(count))
    {
        ReleasePerMaterialSheets(size_t(count));
        m_PerMaterialSheets.resize_initialized(size_t(count), nullptr);
    }
    ApplySubMeshLimit(count);
    MarkTransformChanged();
}

Material* Renderer::GetInstantiatedMaterial(int32_t index, bool quiet)
{
    if (index < 0)
        return nullptr;
    const int32_t count = GetMaterialCount();
    Material* source = index < count ? PPtr<Material>(GetMaterialID(index)).Get() : nullptr;
    Material* instance = Material::GetInstantiatedMaterial(source, *this, quiet);
    if (index < count && instance == source)
        return instance;
    SetMaterialCount(std::max(count, index + 1));
    SetMaterial(instance != nullptr ? instance->GetInstanceID() : 0, index);
    return instance;
}

void Renderer::SetPerMaterialProperties(int32_t index, ShaderPropertySheet* sheet)
{
    if (index < 0 || index >= GetMaterialCount())
        return;
    if (m_PerMaterialSheets.empty())
        m_PerMaterialSheets.resize_initialized(m_Materials.size(), nullptr);
    if (sheet != nullptr)
        sheet->Retain();
    if (m_PerMaterialSheets[size_t(index)] != nullptr)
        m_PerMaterialSheets[size_t(index)]->Release();
    m_PerMaterialSheets[size_t(index)] = sheet;
}

ShaderPropertySheet* Renderer::GetPerMaterialProperties(int32_t index) const
{
    return index >= 0 && size_t(index) < m_PerMaterialSheets.size() ? m_PerMaterialSheets[size_t(index)] : nullptr;
}

ShaderPropertySheet& Renderer::GetOrCreateCustomProperties()
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    else if (m_CustomProperties->GetRefCount() > 1)
    {
        ShaderPropertySheet* unique = KELVO_NEW(ShaderPropertySheet, kMemShader)(*m_CustomProperties, kMemShader);
        m_CustomProperties->Release();
        m_CustomProperties = unique;
    }
    return *m_CustomProperties;
}

void Renderer::SetPropertyBlock(const ShaderPropertySheet* sheet)
{
    if (sheet == nullptr)
    {
        if (m_CustomProperties != nullptr)
            m_CustomProperties->Release();
        m_CustomProperties = nullptr;
        return;
    }
    if (m_CustomProperties != nullptr && m_CustomProperties->GetFullHash() == sheet->GetFullHash())
        return;
    GetOrCreateCustomProperties() = *sheet;
}

// ---- static batching

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_DrawSettings.staticBatchFirstSubMesh = firstSubMesh;
    m_DrawSettings.staticBatchSubMeshCount = subMeshCount;
}

void Renderer::ClearStaticBatchInfo()
{
    SetStaticBatchInfo(0, 0);
    BoundsChanged();
}

Transform& Renderer::GetRenderingTransform() const
{
    if (!IsStaticBatched())
        return GetRendererTransform();
    // Looked up under the object lock: the transform pass asks from its jobs.
    if (Transform* root = dynamic_kelvo_cast<Transform>(FindLoadedObject(m_StaticBatchRoot.GetInstanceID())))
        return *root;
    if (Transform* identity = GetIdentityTransform())
        return *identity;
    // Without the class's identity object the renderer's own transform is the only one there is.
    return GetRendererTransform();
}

Matrix4x4f Renderer::GetRenderingMatrix() const { return GetRenderingTransform().GetLocalToWorldMatrix(); }

// ---- transform info

void Renderer::UpdateTransformInfo()
{
    if (RendererTypeCallbacks* table = TypeTable(); table != nullptr && GetGameObjectPtr() != nullptr &&
        GetGameObject().QueryComponent<Transform>() != nullptr)
        table->UpdateSingleRenderer(*this, nullptr);
}

const AABB& Renderer::GetWorldAABB()
{
    UpdateTransformInfo();
    return m_WorldBounds;
}

const AABB& Renderer::GetLocalAABB()
{
    UpdateTransformInfo();
    return m_LocalBounds;
}

void Renderer::MarkTransformChanged()
{
    if (!IsInScene())
        return;
    if (RendererTypeCallbacks* table = TypeTable())
        table->MarkTransformChanged(*this);
}

void Renderer::BoundsChanged() { MarkTransformChanged(); }

// ---- settings

void Renderer::SetShadowCastingMode(uint32_t mode)
{
    ReplaceBits(m_DrawSettings.rendererFlags, RendererDrawSettings::kShadowCastingShift, 2, mode);
    CopyFlagsIntoNode();
}

void Renderer::SetReceiveShadows(bool on)
{
    ReplaceBits(m_DrawSettings.rendererFlags, 8, 1, on ? 1u : 0u);
}

void Renderer::SetReflectionProbeUsage(uint32_t usage)
{
    ReplaceBits(m_DrawSettings.rendererFlags, RendererDrawSettings::kReflectionProbeShift, 2, usage);
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    OnSortingChanged();
}

void Renderer::SetSortingLayer(int16_t layer)
{
    if (layer == m_SortingLayer)
        return;
    m_SortingLayer = layer;
    OnSortingChanged();
}

int32_t Renderer::GetSortingLayerID() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? int32_t(tags->SortingLayerIdAtValue(m_SortingLayer)) : 0;
}

void Renderer::GetLODInfo(int32_t& lodGroupIndex, uint8_t& lodMask) const
{
    lodGroupIndex = -1;
    lodMask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODInfoForRenderer(*this, lodGroupIndex, lodMask);
}

void Renderer::SetProbeAnchor(int32_t transformID)
{
    m_ProbeAnchor = PPtr<Transform>(transformID);
    if (!IsInScene() || m_RegisteredProbeAnchor == transformID)
        return;
    GetRendererServices().UnregisterProbeAnchor(m_RegisteredProbeAnchor);
    m_RegisteredProbeAnchor = transformID;
    GetRendererServices().RegisterProbeAnchor(transformID);
}

int32_t Renderer::GetLightProbeProxyVolumeIndex() const
{
    if (GetLightProbeUsage() != kLightProbeUsageProxyVolume)
        return -1;
    RendererServices& services = GetRendererServices();
    int32_t index = GetGameObjectPtr() != nullptr ? services.GetLightProbeProxyVolumeIndex(GetGameObject()) : -1;
    if (index == -1)
        if (GameObject* other = m_LightProbeVolumeOverride.Get())
            index = services.GetLightProbeProxyVolumeIndex(*other);
    return index;
}

// ---- render nodes

void Renderer::SetupPerMaterialProperties(PagedBuffer& buffer, RenderNode& node) const
{
    if (m_PerMaterialSheets.empty())
    {
        ShaderPropertySheet* single = m_CustomProperties;
        SetupRenderNodeCustomProperties(&single, 1, buffer, node);
        return;
    }
    const int32_t count = GetMaterialCount();
    ShaderPropertySheet* stackSheets[kStackSheetEntries];
    dynamic_array<ShaderPropertySheet*> heapSheets(kMemTempAlloc);
    ShaderPropertySheet** sheets = stackSheets;
    if (count > kStackSheetEntries)
    {
        heapSheets.resize_uninitialized(size_t(count));
        sheets = heapSheets.data();
    }
    for (int32_t i = 0; i < count; ++i)
    {
        ShaderPropertySheet* own = GetPerMaterialProperties(i);
        sheets[i] = own != nullptr ? own : m_CustomProperties;
    }
    SetupRenderNodeCustomProperties(sheets, count, buffer, node);
}

int32_t Renderer::AddAsRenderNode(RenderNode* nodes, const NodeSource& source)
{
    RenderNode& node = nodes[source.nodeIndex];
    int32_t group = -1;
    uint8_t lodMask = 0;
    GetLODInfo(group, lodMask);
    InitRenderNodeFromRenderer(*this, node, source.lodFade);
    SetupPerMaterialProperties(*source.buffer, node);
    node.lodMask = lodMask;
    node.instanceID = GetInstanceID();
    SetupRenderNodeLightProbes(m_ProbeAnchor.GetInstanceID(), &m_ProbeHint, GetLightProbeProxyVolumeIndex(),
        source.lightProbeContext, node);
    SetupRenderNodeMaterials(*this, *source.buffer, node);
    node.rendererData = nullptr;
    node.drawCallback = nullptr;
    node.cleanupCallback = nullptr;
    return int32_t(source.nodeIndex);
}

// ---- handlers

void Renderer::OnLayersChanged()
{
    if (SceneNode* node = GetSceneNode())
        node->layer = GetLayer();
}

void Renderer::OnParentHierarchyChanged(const TransformAccess* changed, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = changed[i].hierarchy->transforms[changed[i].index];
        if (transform != nullptr && transform->GetGameObjectPtr() != nullptr)
            ClearSortingGroupsOf(transform->GetGameObject());
    }
}

void Renderer::OnRootMovedToScene(GameObject* gameObject, int32_t)
{
    if (gameObject == nullptr)
        return;
    if (Transform* transform = gameObject->QueryComponent<Transform>())
        WriteSceneHandleBelow(*transform, gameObject->GetSceneHandle());
}

// ---- stored form

template<class TransferFunction>
void Renderer::TransferRendererFields(TransferFunction& transfer)
{
    uint32_t& flags = m_DrawSettings.rendererFlags;
    RendererStoredBool enabled{m_Enabled};
    uint8_t castShadows = uint8_t(Bits(flags, RendererDrawSettings::kShadowCastingShift, 2));
    uint8_t receiveShadows = uint8_t(Bits(flags, 8, 1));
    uint8_t dynamicOccludee = uint8_t(Bits(flags, 18, 1));
    uint8_t motionVectors = uint8_t(Bits(flags, RendererDrawSettings::kMotionVectorShift, 2));
    uint8_t lightProbeUsage = uint8_t(Bits(flags, RendererDrawSettings::kLightProbeShift, 3));
    uint8_t reflectionProbeUsage = uint8_t(Bits(flags, RendererDrawSettings::kReflectionProbeShift, 2));
    transfer.Transfer(enabled, "m_Enabled", kHideInEditorMask);
    transfer.Transfer(castShadows, "m_CastShadows");
    transfer.Transfer(receiveShadows, "m_ReceiveShadows", kTreatAsBoolean);
    transfer.Transfer(dynamicOccludee, "m_DynamicOccludee", kTreatAsBoolean);
    transfer.Transfer(motionVectors, "m_MotionVectors");
    transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
    transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        m_Enabled = enabled.value != 0 ? 1 : 0;
        ReplaceBits(flags, RendererDrawSettings::kShadowCastingShift, 2, Packed(castShadows, 2));
        ReplaceBits(flags, 8, 1, Packed(receiveShadows, 1));
        ReplaceBits(flags, 18, 1, Packed(dynamicOccludee, 1));
        ReplaceBits(flags, RendererDrawSettings::kMotionVectorShift, 2, Packed(motionVectors, 2));
        ReplaceBits(flags, RendererDrawSettings::kLightProbeShift, 3, Packed(lightProbeUsage, 3));
        ReplaceBits(flags, RendererDrawSettings::kReflectionProbeShift, 2, Packed(reflectionProbeUsage, 2));
    }
    transfer.Transfer(m_DrawSettings.renderingLayerMask, "m_RenderingLayerMask");
    transfer.Transfer(m_DrawSettings.rendererPriority, "m_RendererPriority");
    transfer.Transfer(m_DrawSettings.lightmapIndex, "m_LightmapIndex", kReferenceFieldMetaFlags);
    transfer.Transfer(m_DrawSettings.realtimeLightmapIndex, "m_LightmapIndexDynamic", kReferenceFieldMetaFlags);
    transfer.Transfer(m_DrawSettings.lightmapScaleOffset, "m_LightmapTilingOffset", kReferenceFieldMetaFlags);
    transfer.Transfer(m_DrawSettings.realtimeLightmapScaleOffset, "m_LightmapTilingOffsetDynamic", kReferenceFieldMetaFlags);
    transfer.Transfer(m_Materials, "m_Materials");
    StaticBatchInfo batch{m_DrawSettings.staticBatchFirstSubMesh, m_DrawSettings.staticBatchSubMeshCount};
    transfer.Transfer(batch, "m_StaticBatchInfo", kHideInEditorMask);
    m_DrawSettings.staticBatchFirstSubMesh = batch.firstSubMesh;
    m_DrawSettings.staticBatchSubMeshCount = batch.subMeshCount;
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
        m_PreviousProbeAnchor = m_ProbeAnchor;
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kReferenceFieldMetaFlags);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferRendererFields(transfer);
}

KELVO_IMPLEMENT_ENGINE_CLASS(Renderer, kClassIDRenderer, "Core");
