#include "Runtime/Graphics/MeshRenderer.h"
// The mesh renderer: cached meshes, bounds, mesh render data, node producers and the transform pass.

#include <algorithm>
#include <atomic>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/RenderNodeDraws.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"

namespace MeshRendererDetail
{
std::atomic<int32_t> g_SceneMeshRenderers{0};
int32_t g_TransformFrame = 0;

void RetainBuffers(MeshBuffers* buffers)
{
    if (buffers != nullptr)
        buffers->refCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseBuffers(MeshBuffers* buffers)
{
    if (buffers != nullptr && buffers->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const MemLabelId label = buffers->label;
        KELVO_DELETE(buffers, label);
    }
}

// The narrow mesh interface of the draw helpers over a node's render data.
class RenderDataSource final : public MeshDrawSource
{
public:
    RenderDataSource(GfxDevice& device, const MeshRenderData& data) : m_Device(device), m_Data(data) {}
    bool PrepareDrawBuffers(uint32_t channelMask, const MeshExtraStreams*, MeshDrawBuffers& out) override
    {
        return PrepareMeshBuffers(out, m_Device, m_Data, channelMask, false);
    }
    uint32_t GetSubMeshCount() const override { return uint32_t(m_Data.meshData->subMeshes.size()); }
    DrawBuffersRange GetSubMeshRange(uint32_t subMesh, bool tessellation) const override
    {
        return GetSubMeshDrawRange(m_Data.meshData->subMeshes[subMesh], tessellation);
    }

private:
    GfxDevice& m_Device;
    const MeshRenderData& m_Data;
};

// ---- transform pass

struct TransformJobData : RendererTypeJobData
{
    int32_t frame;
    MeshRenderer* single; // the single-renderer variant's renderer
    std::atomic<int32_t> deferredCount;
    int32_t deferredCapacity;
    MeshRenderer** deferred; // deferredCapacity slots after the record
};

TransformJobData* CreateJobData(int32_t capacity, MeshRenderer* single)
{
    capacity = std::max(capacity, 1);
    const size_t bytes = sizeof(TransformJobData) + sizeof(MeshRenderer*) * size_t(capacity);
    void* memory = KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, alignof(TransformJobData));
    TransformJobData* data = new (memory) TransformJobData();
    data->context = nullptr;
    data->systemBit = 0;
    data->renderer = single;
    data->frame = g_TransformFrame;
    data->single = single;
    data->deferredCount.store(0, std::memory_order_relaxed);
    data->deferredCapacity = capacity;
    data->deferred = reinterpret_cast<MeshRenderer**>(data + 1);
    return data;
}

// Matrix, bounds and transform type of the renderer placed by the entry.
void UpdateRendererTransform(MeshRenderer& renderer, const TransformHierarchy& hierarchy, int32_t index, int32_t frame)
{
    Matrix4x4f world;
    CalculateLocalToWorldMatrix(hierarchy, index, world);
    uint32_t type = uint32_t(CalculateTransformType(hierarchy, index));
    if (type & kNonUniformScaleTransform)
        type &= ~uint32_t(kUniformScaleTransform);
    renderer.m_TransformKind = type;
    if (renderer.GetTransformStamp() != frame)
    {
        renderer.m_PreviousWorldMatrix = renderer.GetTransformStamp() == -1 ? world : renderer.m_WorldMatrix;
        renderer.SetTransformStamp(frame);
    }
    renderer.m_WorldMatrix = world;
    TransformAABB(renderer.m_LocalBounds, world, renderer.m_WorldBounds);
    if (renderer.IsInScene())
        GetRendererScene().GetBounds()[renderer.GetSceneHandle()] = renderer.m_WorldBounds;
}

void TransformJob(void* jobData, int, const TransformAccess* accesses, const uint64_t*, int count)
{
    TransformJobData& data = *static_cast<TransformJobData*>(jobData);
    Transform* identity = Renderer::GetIdentityTransform();
    const TransformHierarchy* identityHierarchy = identity != nullptr ? identity->GetTransformAccessNoSync().hierarchy : nullptr;
    for (int i = 0; i < count; ++i)
    {
        const TransformAccess& access = accesses[i];
        Transform* transform = access.hierarchy->transforms[access.index];
        MeshRenderer* renderer = data.single != nullptr ? data.single : FindMeshRenderer(*transform);
        if (renderer == nullptr)
            continue;
        TransformAccess placing = access;
        if (renderer->IsStaticBatched())
        {
            placing = renderer->GetRenderingTransform().GetTransformAccessNoSync();
            if (placing.hierarchy != access.hierarchy && placing.hierarchy != identityHierarchy)
            {
                const int32_t slot = data.deferredCount.fetch_add(1, std::memory_order_relaxed);
                if (slot < data.deferredCapacity)
                    data.deferred[slot] = renderer;
                continue;
            }
        }
        UpdateRendererTransform(*renderer, *placing.hierarchy, int32_t(placing.index), data.frame);
    }
}

RendererTypeJobData* CreateBatchJobData(void*, int) { return CreateJobData(g_SceneMeshRenderers.load(), nullptr); }

RendererTypeJobData* CreateSingleJobData(void*, IRendererTypeMember& renderer, int)
{
    return CreateJobData(1, static_cast<MeshRenderer*>(&renderer));
}

void FinishTransformJob(RendererTypeJobData* jobData, int)
{
    TransformJobData* data = static_cast<TransformJobData*>(jobData);
    const int32_t count = std::min(data->deferredCount.load(), data->deferredCapacity);
    for (int32_t i = 0; i < count; ++i)
    {
        MeshRenderer& renderer = *data->deferred[i];
        const TransformAccess placing = renderer.GetRenderingTransform().GetTransformAccess();
        UpdateRendererTransform(renderer, *placing.hierarchy, int32_t(placing.index), data->frame);
    }
    data->~TransformJobData();
    KELVO_FREE(kMemTempJobAlloc, data);
}

// ---- node producers

bool HasPendingChanges(const Mesh* mesh)
{
    return mesh != nullptr && (mesh->GetChangeFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged)) != 0;
}

MeshRenderer& RendererOf(const RenderNodeRangeContext& range)
{
    return static_cast<MeshRenderer&>(*range.Current().renderer);
}

bool IsSkipped(const RenderNodeRangeContext& range)
{
    return (range.Current().flags & SceneNode::kRemovalPending) != 0 || RendererOf(range).GetCachedMesh() == nullptr;
}

void FillNodeFromRange(RenderNodeRangeContext& range, bool inJob)
{
    MeshRenderer& renderer = RendererOf(range);
    const SceneNode& entry = range.Current();
    PagedBuffer& buffer = GetRangePagedBuffer(range);
    RenderNode& node = range.nodes[range.writeIndex];
    InitRenderNodeFromRenderer(renderer, node, 0.0f);
    renderer.SetupPerMaterialProperties(buffer, node);
    node.lodMask = entry.lodMask;
    node.instanceID = renderer.GetInstanceID();
    if (inJob)
        SetupRenderNodeMaterialsInJob(renderer, buffer, node);
    else
        SetupRenderNodeMaterials(renderer, buffer, node);
    if (!renderer.FillMeshNode(node, buffer, !renderer.IsStaticBatched()))
        return;
    ++range.writeIndex;
}
}

using namespace MeshRendererDetail;

// ---- MeshRenderData

void MeshRenderData::Init(MeshRenderData& data, Mesh& mesh, Mesh* additionalMesh, GfxBuffer* overrideVertexBuffer,
    const VertexStream* extraStream)
{
    data.meshData = mesh.AcquireSharedMeshData();
    data.buffers = const_cast<MeshBuffers*>(&mesh.GetMeshBuffers());
    RetainBuffers(data.buffers);
    data.additionalData = additionalMesh != nullptr ? additionalMesh->AcquireSharedMeshData() : nullptr;
    data.additionalBuffers = additionalMesh != nullptr ? const_cast<MeshBuffers*>(&additionalMesh->GetMeshBuffers()) : nullptr;
    RetainBuffers(data.additionalBuffers);
    data.overrideVertexBuffer = overrideVertexBuffer;
    data.extraStream = extraStream;
}

void MeshRenderData::Release(MeshRenderData& data)
{
    if (data.meshData != nullptr)
        ReleaseSharedMeshDataReference(data.meshData);
    if (data.additionalData != nullptr)
        ReleaseSharedMeshDataReference(data.additionalData);
    ReleaseBuffers(data.buffers);
    ReleaseBuffers(data.additionalBuffers);
    data = MeshRenderData{};
}

bool PrepareMeshBuffers(MeshDrawBuffers& out, GfxDevice& device, const MeshRenderData& data, uint32_t channelMask,
    bool withExtraStream)
{
    out = MeshDrawBuffers();
    const MeshBuffers* buffers = data.buffers;
    if (buffers == nullptr || buffers->format == nullptr || data.meshData == nullptr)
        return false;
    DrawBuffersStreams streams;
    streams.indexBuffer = buffers->indexBuffer;
    auto append = [&streams](const MeshBuffers& from) {
        for (int s = 0; s < MeshBuffers::kStreamCount && from.vertexBuffers[s] != nullptr; ++s)
        {
            if (streams.streamCount >= DrawBuffersStreams::kMaxStreams)
                return;
            streams.buffers[streams.streamCount] = from.vertexBuffers[s];
            streams.strides[streams.streamCount++] = from.strides[s];
        }
    };
    append(*buffers);
    const MeshVertexFormat* second = nullptr;
    if (data.additionalBuffers != nullptr && data.additionalBuffers->format != nullptr)
    {
        append(*data.additionalBuffers);
        second = data.additionalBuffers->format;
    }
    else
        AddDefaultVertexStream(device, streams, data.meshData->vertices.GetVertexCount(), channelMask,
            buffers->format->GetAvailableChannels());
    if (withExtraStream && data.extraStream != nullptr && streams.streamCount < DrawBuffersStreams::kMaxStreams)
    {
        streams.buffers[streams.streamCount] = data.extraStream->buffer;
        streams.strides[streams.streamCount++] = data.extraStream->stride;
    }
    out.indexBuffer = streams.indexBuffer;
    out.indexStride = int32_t(data.meshData->GetIndexStride());
    for (int s = 0; s < streams.streamCount; ++s)
        out.streams[s] = VertexStream{streams.buffers[s], streams.strides[s], 0};
    out.streamCount = streams.streamCount;
    out.declaration = buffers->format->GetVertexDeclaration(device, channelMask, second);
    if (data.overrideVertexBuffer != nullptr)
    {
        out.streams[0].buffer = data.overrideVertexBuffer;
        out.streamCount = std::max(out.streamCount, 1);
    }
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

bool PrepareSubMeshDraw(MeshDrawBuffers& out, GfxDevice& device, const MeshRenderData& data, uint32_t channelMask,
    uint32_t subMesh)
{
    if (data.meshData == nullptr)
        return false;
    RenderDataSource source(device, data);
    return PrepareSubMeshDraw(device, source, subMesh, channelMask, nullptr, out);
}

void DrawMeshRendererNodes(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t count)
{
    GfxDevice& device = GetGfxDevice();
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(items[i].nodeIndex);
        const MeshRenderData* data = static_cast<const MeshRenderData*>(node.rendererData);
        MeshDrawBuffers buffers;
        if (data == nullptr || !PrepareSubMeshDraw(buffers, device, *data, data->meshData->availableChannels, items[i].subMeshIndex))
            continue;
        device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
        ApplyRenderNodeCustomProperties(device, node, items[i].subMeshIndex);
        device.DrawBuffers(buffers.indexBuffer, buffers.indexStride, buffers.streams, buffers.streamCount, &buffers.range, 1,
            buffers.declaration);
    }
}

void ReleaseMeshRendererNodeData(const RenderNodeQueue& queue, uint32_t nodeIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    if (node.rendererData != nullptr)
        MeshRenderData::Release(*const_cast<MeshRenderData*>(static_cast<const MeshRenderData*>(node.rendererData)));
}

// ---- producers

void PrepareMeshRenderNodes(RenderNodeRangeContext& range)
{
    while (range.position < range.end && GetCurrentRendererType(range) == kRendererMesh)
    {
        if (!IsSkipped(range))
        {
            MeshRenderer& renderer = RendererOf(range);
            Mesh* additional = renderer.IsStaticBatched() ? nullptr : renderer.GetCachedAdditionalMesh();
            if (HasPendingChanges(renderer.GetCachedMesh()))
                renderer.GetCachedMesh()->UploadBuffers();
            if (HasPendingChanges(additional))
                additional->UploadBuffers();
            FillNodeFromRange(range, false);
        }
        ++range.position;
    }
}

void PrepareMeshRenderNodesJob(RenderNodeRangeContext& range)
{
    while (range.position < range.end && GetCurrentRendererType(range) == kRendererMesh)
    {
        if (!IsSkipped(range))
        {
            MeshRenderer& renderer = RendererOf(range);
            Mesh* additional = renderer.IsStaticBatched() ? nullptr : renderer.GetCachedAdditionalMesh();
            // Uploads and material builds belong to the main thread.
            if (HasPendingChanges(renderer.GetCachedMesh()) || HasPendingChanges(additional) ||
                !CanSetupRenderNodeMaterialsInJob(renderer))
                DeferRenderNode(range);
            else
                FillNodeFromRange(range, true);
        }
        ++range.position;
    }
}

// ---- MeshRenderer

MeshRenderer* FindMeshRenderer(const Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<MeshRenderer>() : nullptr;
}

MeshRenderer::MeshRenderer(MemLabelId label, CreationMode mode) : Renderer(label, mode, kRendererMesh)
{
    UpdateLocalAABB();
}

MeshRenderer::~MeshRenderer()
{
    Relink(m_CachedMesh, nullptr, m_CachedAdditionalMesh);
    Relink(m_CachedAdditionalMesh, nullptr, m_CachedMesh);
}

void MeshRenderer::InitializeClass()
{
    RegisterMessageHandler<&MeshRenderer::OnDidModifyMeshBounds>(kOnDidModifyMeshBounds);
    RegisterMessageHandler<&MeshRenderer::OnDidModifyMesh>(kOnDidModifyMesh);
    RegisterMessageHandler<&MeshRenderer::OnDidModifyMeshDelete>(kOnDidModifyMeshDelete);
    RegisterRenderNodeProducers(kRendererMesh, &PrepareMeshRenderNodes, &PrepareMeshRenderNodesJob);
    if (RendererTypeCallbacks* table = GetRendererTypeCallbacksPtr(); table != nullptr && !table->IsRegistered(kRendererMesh))
        RegisterTypeCallbacks(*table);
}

void MeshRenderer::CleanupClass() { RegisterRenderNodeProducers(kRendererMesh, nullptr, nullptr); }

bool MeshRenderer::RegisterTypeCallbacks(RendererTypeCallbacks& table)
{
    return table.Register(kRendererMesh, 0, &TransformJob, &CreateBatchJobData, &CreateSingleJobData, &FinishTransformJob);
}

int32_t MeshRenderer::GetSceneMeshRendererCount() { return g_SceneMeshRenderers.load(); }
void MeshRenderer::SetTransformFrame(int32_t frame) { g_TransformFrame = frame; }
int32_t MeshRenderer::GetTransformFrame() { return g_TransformFrame; }

void MeshRenderer::ReleaseMainThreadResources()
{
    Relink(m_CachedMesh, nullptr, m_CachedAdditionalMesh);
    Relink(m_CachedAdditionalMesh, nullptr, m_CachedMesh);
    Super::ReleaseMainThreadResources();
}

void MeshRenderer::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::OnAddedToScene()
{
    Super::OnAddedToScene();
    g_SceneMeshRenderers.fetch_add(1);
}

void MeshRenderer::OnRemovedFromScene()
{
    g_SceneMeshRenderers.fetch_sub(1);
    Super::OnRemovedFromScene();
}

void MeshRenderer::SetSharedMesh(int32_t meshID)
{
    m_SharedMesh = PPtr<Mesh>(meshID);
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(int32_t meshID)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(meshID);
    UpdateCachedMesh();
}

void MeshRenderer::Relink(Mesh*& cached, Mesh* resolved, const Mesh* other)
{
    // The mesh lists each user once: one that is also the other link keeps it.
    if (cached != nullptr && cached != other)
        cached->RemoveUser(*this);
    cached = resolved;
    if (cached != nullptr)
        cached->AddUser(*this);
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = dynamic_kelvo_cast<Mesh>(Object::IDToPointer(m_SharedMesh.GetInstanceID()));
    if (mesh != m_CachedMesh)
    {
        if (m_CachedMesh != nullptr)
            ClearStaticBatchInfo();
        Relink(m_CachedMesh, mesh, m_CachedAdditionalMesh);
    }
    Mesh* additional = dynamic_kelvo_cast<Mesh>(Object::IDToPointer(m_AdditionalVertexStreams.GetInstanceID()));
    if (additional != m_CachedAdditionalMesh)
        Relink(m_CachedAdditionalMesh, additional, m_CachedMesh);
    UpdateLocalAABB();
}

void MeshRenderer::UpdateLocalAABB()
{
    m_LocalBounds = m_CachedMesh != nullptr ? CalculateLocalAABB(*this, *m_CachedMesh) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    BoundsChanged();
}

AABB MeshRenderer::CalculateLocalAABB(const Renderer& renderer, const Mesh& mesh)
{
    const uint32_t count = renderer.GetSubMeshCount();
    if (count == 0)
        return mesh.GetLocalAABB();
    // A stored range may reach past the mesh's submeshes: only those that exist count.
    const uint32_t first = renderer.GetFirstSubMesh();
    const uint32_t end = std::min(first + count, mesh.GetSubMeshCount());
    if (first >= end)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (end - first == 1)
        return mesh.GetSubMesh(first).localAABB;
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f low(inf, inf, inf), high(-inf, -inf, -inf);
    for (uint32_t s = first; s < end; ++s)
    {
        const AABB& box = mesh.GetSubMesh(s).localAABB;
        const Vector3f a = box.m_Center - box.m_Extent, b = box.m_Center + box.m_Extent;
        low = Vector3f(std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z));
        high = Vector3f(std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z));
    }
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

void MeshRenderer::OnDidModifyMeshDelete()
{
    // The mesh unlinks its users itself.
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
    UpdateLocalAABB();
}

uint32_t MeshRenderer::GetStaticBatchIndex() const
{
    return m_CachedMesh != nullptr && IsStaticBatched() ? uint32_t(m_CachedMesh->GetInstanceID()) : 0;
}

bool MeshRenderer::FillMeshNode(RenderNode& node, PagedBuffer& buffer, bool withAdditionalStreams)
{
    MeshRenderData* data = static_cast<MeshRenderData*>(AllocateFromPagedBuffer(buffer, sizeof(MeshRenderData)));
    if (data == nullptr || m_CachedMesh == nullptr)
        return false;
    Mesh* additional = withAdditionalStreams ? m_CachedAdditionalMesh : nullptr;
    MeshRenderData::Init(*data, *m_CachedMesh, additional, nullptr, nullptr);
    node.meshID = m_CachedMesh->GetMeshID();
    node.mesh = data->meshData;
    node.additionalStreamMesh = data->additionalData;
    node.rendererData = data;
    node.drawCallback = &DrawMeshRendererNodes;
    node.cleanupCallback = &ReleaseMeshRendererNodeData;
    node.firstSubMesh = GetFirstSubMesh();
    node.staticBatchMarker = IsStaticBatched() ? 1 : 0;
    node.staticBatchRoot = GetStaticBatchIndex();
    if (m_TreeWind == 0)
        node.flags |= 1;
    return true;
}

int32_t MeshRenderer::AddAsRenderNode(RenderNode* nodes, const NodeSource& source)
{
    if (m_CachedMesh == nullptr)
        return -1;
    if (HasPendingChanges(m_CachedMesh))
        m_CachedMesh->UploadBuffers();
    const int32_t index = Super::AddAsRenderNode(nodes, source);
    // Here the additional streams are bound even for a static batch slice.
    if (!FillMeshNode(nodes[index], *source.buffer, true))
        return -1;
    return index;
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams");
}

KELVO_IMPLEMENT_ENGINE_CLASS(MeshRenderer, kClassIDMeshRenderer, "Core");
