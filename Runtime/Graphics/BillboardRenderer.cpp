#include "Runtime/Graphics/BillboardRenderer.h"
// The billboard renderer: asset resolution, the transform pass of type 8 and render nodes.

#include <cmath>
#include <new>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/BillboardAsset.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"

namespace BillboardRendererDetail
{
constexpr float kTwoPi = 6.28318530717958647692f;

Vector3f AbsoluteOf(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

struct TransformJobData : RendererTypeJobData
{
    int32_t frame;
    BillboardRenderer* single; // the single-renderer variant's renderer
};

TransformJobData* CreateJobData(BillboardRenderer* single)
{
    TransformJobData* data = KELVO_NEW(TransformJobData, kMemTempJobAlloc)();
    data->context = nullptr;
    data->systemBit = 0;
    data->renderer = single;
    data->frame = MeshRenderer::GetTransformFrame();
    data->single = single;
    return data;
}

void TransformJob(void* jobData, int, const TransformAccess* accesses, const uint64_t*, int count)
{
    TransformJobData& data = *static_cast<TransformJobData*>(jobData);
    for (int i = 0; i < count; ++i)
    {
        const TransformAccess& access = accesses[i];
        Transform* transform = access.hierarchy->transforms[access.index];
        BillboardRenderer* renderer = data.single != nullptr ? data.single : FindBillboardRenderer(*transform);
        if (renderer == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        CalculateGlobalPositionAndRotation(*access.hierarchy, int32_t(access.index), position, rotation);
        const Vector3f scale = CalculateLossyScale(*access.hierarchy, int32_t(access.index));
        const uint32_t type = uint32_t(CalculateTransformType(*access.hierarchy, int32_t(access.index)));
        renderer->UpdateFromTransform(position, rotation, scale, type, data.frame);
    }
}

RendererTypeJobData* CreateBatchJobData(void*, int) { return CreateJobData(nullptr); }

RendererTypeJobData* CreateSingleJobData(void*, IRendererTypeMember& renderer, int)
{
    return CreateJobData(static_cast<BillboardRenderer*>(&renderer));
}

void FinishTransformJob(RendererTypeJobData* jobData, int)
{
    TransformJobData* data = static_cast<TransformJobData*>(jobData);
    KELVO_DELETE(data, kMemTempJobAlloc);
}
}

using namespace BillboardRendererDetail;

BillboardRenderer* FindBillboardRenderer(const Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<BillboardRenderer>() : nullptr;
}

BillboardRenderer::BillboardRenderer(MemLabelId label, CreationMode mode) : Renderer(label, mode, kRendererBillboard)
{
    SetShadowCastingMode(0);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(0);
    SetLightProbeUsage(0);
    UpdateLocalBounds();
}

BillboardRenderer::~BillboardRenderer() { Unlink(); }

void BillboardRenderer::InitializeClass()
{
    if (RendererTypeCallbacks* table = GetRendererTypeCallbacksPtr(); table != nullptr && !table->IsRegistered(kRendererBillboard))
        RegisterTypeCallbacks(*table);
}

void BillboardRenderer::CleanupClass() {}

bool BillboardRenderer::RegisterTypeCallbacks(RendererTypeCallbacks& table)
{
    return table.Register(kRendererBillboard, 0, &TransformJob, &CreateBatchJobData, &CreateSingleJobData, &FinishTransformJob);
}

void BillboardRenderer::ReleaseMainThreadResources()
{
    Unlink();
    m_Asset = nullptr;
    Super::ReleaseMainThreadResources();
}

void BillboardRenderer::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    ResolveBillboard();
}

int32_t BillboardRenderer::GetMaterialCount() const
{
    return m_Asset != nullptr && m_Asset->GetMaterialID() != 0 ? 1 : 0;
}

int32_t BillboardRenderer::GetMaterialID(int32_t) const { return m_Asset != nullptr ? m_Asset->GetMaterialID() : 0; }

void BillboardRenderer::SetBillboard(int32_t assetID)
{
    m_Billboard = PPtr<BillboardAsset>(assetID);
    ResolveBillboard();
}

void BillboardRenderer::ResolveBillboard()
{
    BillboardAsset* asset = m_Billboard.Get();
    if (asset == m_Asset)
        return;
    m_Asset = asset;
    UpdateLocalBounds();
    Unlink();
    if (asset != nullptr)
        asset->GetUsers().Link(*this);
}

void BillboardRenderer::UpdateLocalBounds()
{
    m_LocalBounds = m_Asset != nullptr ? m_Asset->GetLocalBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    BoundsChanged();
}

void BillboardRenderer::OnBillboardAssetReleased()
{
    m_Asset = nullptr;
    UpdateLocalBounds();
}

void BillboardRenderer::OnBillboardAssetChanged() { UpdateLocalBounds(); }

void BillboardRenderer::UpdateFromTransform(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
    uint32_t transformType, int32_t frame)
{
    const float yaw = QuaternionToEuler(rotation, kOrderZXY).y;
    m_Parameters.widthScale = scale.x;
    m_Parameters.heightScale = scale.y;
    m_Parameters.rotation = yaw - std::floor(yaw / kTwoPi) * kTwoPi;
    const Vector3f size(scale.x, scale.y, scale.x);
    Matrix4x4f translation, scaling, world;
    translation.SetTranslate(position);
    scaling.SetScale(size);
    MultiplyMatrices4x4(translation, scaling, world);
    if (GetTransformStamp() != frame)
    {
        m_PreviousWorldMatrix = GetTransformStamp() == -1 ? world : m_WorldMatrix;
        SetTransformStamp(frame);
    }
    m_WorldMatrix = world;
    if (transformType & kNonUniformScaleTransform)
        transformType &= ~uint32_t(kUniformScaleTransform);
    m_TransformKind = transformType;
    const AABB& local = m_LocalBounds;
    m_WorldBounds = AABB(position + Scale(local.m_Center, size), AbsoluteOf(Scale(local.m_Extent, size)));
    if (IsInScene())
        GetRendererScene().GetBounds()[GetSceneHandle()] = m_WorldBounds;
}

int32_t BillboardRenderer::AddAsRenderNode(RenderNode* nodes, const NodeSource& source)
{
    Material* material = GetMaterialCount() != 0 ? PPtr<Material>(GetMaterialID(0)).Get() : nullptr;
    if (material == nullptr || m_Asset == nullptr)
        return -1;
    const int32_t index = Super::AddAsRenderNode(nodes, source);
    BillboardNodeData* data = static_cast<BillboardNodeData*>(AllocateFromPagedBuffer(*source.buffer, sizeof(BillboardNodeData)));
    if (data == nullptr)
        return -1;
    data->data = m_Asset->AcquireData();
    data->parameters = m_Parameters;
    RenderNode& node = nodes[index];
    node.rendererData = data;
    node.drawCallback = &DrawBillboardNodes;
    node.cleanupCallback = &ReleaseBillboardNodeData;
    return index;
}

template<class TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Billboard, "m_Billboard");
}

KELVO_IMPLEMENT_ENGINE_CLASS(BillboardRenderer, kClassIDBillboardRenderer, "Core");
