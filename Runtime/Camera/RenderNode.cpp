#include "Runtime/Camera/RenderNode.h"
// The render node family's bodies: the queue, node filling from renderers, node preparation
// and the intermediate renderers (one header each).

#include <algorithm>
#include <new>
#include <utility>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/FixedSizeAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Threading/BlockRange.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/InstalledService.h"

RenderNodeQueue::RenderNodeQueue() : RenderNodeQueue(kMemTempAlloc)
{
}

RenderNodeQueue::RenderNodeQueue(MemLabelId label)
    : m_Nodes(label), m_Pages("RenderNodeQueue", label), m_ReaderFences(kMemDynamicArray)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    WaitForReaders();
    Cleanup(false);
}

void RenderNodeQueue::AddReaderFence(const JobFence& fence) const
{
    if (!fence.IsEmpty())
        m_ReaderFences.push_back(fence);
}

void RenderNodeQueue::WaitForReaders()
{
    for (JobFence& fence : m_ReaderFences)
        SyncFence(fence);
    m_ReaderFences.clear_dealloc();
}

void RenderNodeQueue::ReleaseNodeReferences(RenderNode& node)
{
    if ((node.referenceFlags & RenderNode::kHoldsCustomProperties) != 0 && node.customProperties != nullptr)
    {
        for (int32_t i = 0; i < node.customPropertiesCount; ++i)
        {
            // The filling retained each sheet; the const view is the readers'.
            if (ShaderPropertySheet* sheet = const_cast<ShaderPropertySheet*>(node.customProperties[i].sheet))
                sheet->Release();
        }
    }
    if ((node.referenceFlags & RenderNode::kHoldsMaterials) != 0 && node.materials != nullptr)
    {
        for (int32_t i = 0; i < node.materialCount; ++i)
            ReleaseSharedMaterialData(node.materials[i].data);
    }
    node.referenceFlags = 0;
}

void RenderNodeQueue::Cleanup(bool keepMemory)
{
    for (uint32_t i = 0; i < uint32_t(m_Nodes.size()); ++i)
    {
        if (m_Nodes[i].cleanupCallback != nullptr)
            m_Nodes[i].cleanupCallback(*this, i);
        ReleaseNodeReferences(m_Nodes[i]);
    }
    if (keepMemory)
        m_Nodes.resize_uninitialized(0);
    else
        m_Nodes.clear_dealloc();
    m_Pages.ReleasePages();
    m_CommittedCount = 0;
    m_ProjectorCount = 0;
}

// ======== the renderer base and node filling (BaseRenderer.h)

namespace BaseRendererDetail
{
// The record a material slot without a material gets.
RenderNodeMaterial DefaultMaterialEntry()
{
    Material* fallback = Material::GetDefaultMaterial();
    return RenderNodeMaterial{fallback != nullptr ? fallback->AcquireSharedData() : nullptr, -1};
}

// The job form: the default material's record only when it is ready (nothing is built).
RenderNodeMaterial DefaultMaterialEntryInJob()
{
    Material* fallback = Material::GetDefaultMaterial();
    return RenderNodeMaterial{fallback != nullptr ? fallback->TryAcquireSharedData() : nullptr, -1};
}

bool IsDefaultMaterialReady()
{
    Material* fallback = Material::GetDefaultMaterial();
    return fallback != nullptr && fallback->IsSharedDataReady();
}

RenderNodeMaterial* AllocateMaterials(const BaseRenderer& renderer, PagedBuffer& buffer, RenderNode& node)
{
    const int32_t count = renderer.GetMaterialCount();
    node.materialCount = count > 0 ? count : 0;
    node.materials = nullptr;
    if (count < 1)
        return nullptr;
    node.materials = static_cast<RenderNodeMaterial*>(AllocateFromPagedBuffer(buffer, uint32_t(count) * sizeof(RenderNodeMaterial)));
    if (node.materials == nullptr)
    {
        node.materialCount = 0;
        return nullptr;
    }
    node.referenceFlags |= RenderNode::kHoldsMaterials;
    return node.materials;
}
}

BaseRenderer::BaseRenderer(RendererType type)
{
    m_DrawSettings.rendererFlags = (m_DrawSettings.rendererFlags & ~RendererDrawSettings::kConstructorBits) |
        RendererDrawSettings::kInitialFlags | (uint32_t(type) & RendererDrawSettings::kTypeMask);
}

void BaseRenderer::SetLightmapIndex(int32_t index, int32_t which)
{
    uint16_t stored = RendererDrawSettings::kNoLightmap;
    if (index >= -1 && index <= kLightmapIndexLimit)
        stored = uint16_t(index);
    else
        ErrorStringMsg("Lightmap index must be less than %d", kLightmapIndexLimit);
    if (which == kLightmapRealtime)
        m_DrawSettings.realtimeLightmapIndex = stored;
    else
        m_DrawSettings.lightmapIndex = stored;
}

void BaseRenderer::SetLightmapScaleOffset(const Vector4f& scaleOffset, int32_t which)
{
    if (which == kLightmapRealtime)
        m_DrawSettings.realtimeLightmapScaleOffset = scaleOffset;
    else
        m_DrawSettings.lightmapScaleOffset = scaleOffset;
}

// ---- node filling

int32_t ComputeTransformKind(const Matrix4x4f& matrix, float tolerance)
{
    return ClassifyScale(matrix, tolerance);
}

void InitRenderNodeFromRenderer(const BaseRenderer& renderer, RenderNode& node, float lodFade)
{
    // Slots are reused (and copies moved in) between preparations: nothing of an earlier node,
    // least of all its held references, may survive.
    node = RenderNode();
    node.nodeKind = 0;
    node.meshID = 0;
    node.proxyVolumeIndex = -1;
    node.anchorProbeIndex = -1;
    node.drawFlags = 0;
    node.lodMask = 0;
    node.worldMatrix = renderer.m_WorldMatrix;
    node.previousWorldMatrix = renderer.m_PreviousWorldMatrix;
    node.worldBounds = renderer.m_WorldBounds;
    node.localBounds = renderer.m_LocalBounds;
    node.transformType = renderer.m_TransformKind;
    node.drawSettings = renderer.GetDrawSettings();
    // The batching code's view of the same settings.
    node.rendererType = uint8_t(node.drawSettings.GetRendererType());
    node.renderingLayerMask = node.drawSettings.renderingLayerMask;
    node.lodFade = lodFade;
    node.layer = renderer.GetLayer();
    node.renderer = const_cast<BaseRenderer*>(&renderer);
}

void SetupRenderNodeCustomProperties(ShaderPropertySheet* const* sheets, int32_t count, PagedBuffer& buffer, RenderNode& node)
{
    // One entry for a single sheet as well: the draw code reads entries either way.
    const int32_t entries = count > 1 ? count : 1;
    ShaderPropertySheet* single = count == 1 ? sheets[0] : nullptr;
    node.customProperties = nullptr;
    node.customPropertiesCount = 0;
    node.customPropertiesHash = count > 1 ? RenderNode::kCustomPropertiesArray : 0;
    node.customPropertiesLayoutHash = 0;
    node.flags &= uint8_t(~RenderNode::kFlagCustomPropertiesPerSubMesh);
    if (count <= 1 && single == nullptr)
        return;
    void* memory = AllocateFromPagedBuffer(buffer, uint32_t(entries) * sizeof(RenderNodeCustomProperties));
    if (memory == nullptr)
        return;
    RenderNodeCustomProperties* table = static_cast<RenderNodeCustomProperties*>(memory);
    for (int32_t i = 0; i < entries; ++i)
    {
        ShaderPropertySheet* sheet = count > 1 ? sheets[i] : single;
        if (sheet != nullptr)
            sheet->Retain();
        new (&table[i]) RenderNodeCustomProperties{sheet, sheet != nullptr ? sheet->GetFullHash() << 1 : 0u,
            sheet != nullptr ? sheet->GetLayoutHash() : 0u};
    }
    node.customProperties = table;
    node.customPropertiesCount = entries;
    node.referenceFlags |= RenderNode::kHoldsCustomProperties;
    if (count > 1)
    {
        node.flags |= RenderNode::kFlagCustomPropertiesPerSubMesh;
        return;
    }
    node.customPropertiesHash = table[0].key;
    node.customPropertiesLayoutHash = table[0].layoutHash;
}

void SetupRenderNodeMaterials(const BaseRenderer& renderer, PagedBuffer& buffer, RenderNode& node)
{
    RenderNodeMaterial* materials = BaseRendererDetail::AllocateMaterials(renderer, buffer, node);
    for (int32_t i = 0; materials != nullptr && i < node.materialCount; ++i)
    {
        Material* material = PPtr<Material>(renderer.GetMaterialID(i)).Get();
        materials[i] = material != nullptr ? RenderNodeMaterial{material->AcquireSharedData(), material->GetCustomRenderQueue()}
                                           : BaseRendererDetail::DefaultMaterialEntry();
    }
}

void SetupRenderNodeMaterialsInJob(const BaseRenderer& renderer, PagedBuffer& buffer, RenderNode& node)
{
    RenderNodeMaterial* materials = BaseRendererDetail::AllocateMaterials(renderer, buffer, node);
    for (int32_t i = 0; materials != nullptr && i < node.materialCount; ++i)
    {
        Material* material = dynamic_kelvo_cast<Material>(FindLoadedObject(renderer.GetMaterialID(i)));
        SharedMaterialData* data = material != nullptr ? material->TryAcquireSharedData() : nullptr;
        // The test before the job promised ready records, the default one's included.
        materials[i] = data != nullptr ? RenderNodeMaterial{data, material->GetCustomRenderQueue()}
                                       : BaseRendererDetail::DefaultMaterialEntryInJob();
    }
}

bool CanSetupRenderNodeMaterialsInJob(const BaseRenderer& renderer)
{
    const int32_t count = renderer.GetMaterialCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = renderer.GetMaterialID(i);
        Object* object = FindLoadedObject(id);
        if (object == nullptr)
        {
            if (id != 0 || !BaseRendererDetail::IsDefaultMaterialReady())
                return false;
            continue;
        }
        Material* material = dynamic_kelvo_cast<Material>(object);
        if (material == nullptr || !material->IsSharedDataReady())
            return false;
    }
    return true;
}

void ClearRenderNodeProbeUsage(RenderNode& node)
{
    node.drawSettings.rendererFlags &= ~RendererDrawSettings::kProbeUsageMask;
    node.proxyVolumeIndex = -1;
    node.anchorProbeIndex = -1;
}

void SetupRenderNodeLightProbes(int32_t probeAnchorID, int32_t* tetrahedronHint, int32_t proxyVolumeIndex,
    const void* lightProbeContext, RenderNode& node)
{
    // No anchor resolves to a probe or a cached position yet: the node's own bounds place it.
    (void)probeAnchorID;
    (void)lightProbeContext;
    node.probeBounds = node.worldBounds;
    node.anchorProbeIndex = -1;
    node.anchorProbeImportance = -1;
    node.proxyVolumeIndex = int16_t(proxyVolumeIndex);
    bool interpolate = false;
    switch (node.drawSettings.GetLightProbeUsage())
    {
        case 1:
        case 4: interpolate = true; break;
        case 2:
            if (proxyVolumeIndex == -1)
                node.drawSettings.SetLightProbeUsage(1);
            interpolate = true;
            break;
        case 3:
            node.lightProbeSample = LightProbeSample();
            node.lightProbeSample.tetrahedronIndex = tetrahedronHint != nullptr ? *tetrahedronHint : -1;
            break;
        default: break;
    }
    if (!interpolate)
        return;
    // Without light-probe data the search finds no tetrahedron; the rest of the sample stays.
    node.lightProbeSample.tetrahedronIndex = -1;
    if (tetrahedronHint != nullptr)
        *tetrahedronHint = node.lightProbeSample.tetrahedronIndex;
}

Object* FindLoadedObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Mutex::AutoLock lock(Object::GetObjectLock());
    return Object::IDToPointer(instanceID);
}

void* AllocateFromPagedBuffer(PagedBuffer& buffer, uint32_t bytes)
{
    // Side records hold pointers: keep them pointer-aligned in the page.
    const uint32_t padding = (alignof(void*) - buffer.GetPosition() % alignof(void*)) % alignof(void*);
    if (buffer.GetPage() != nullptr && buffer.Reserve(padding) != nullptr)
    {
        if (void* memory = buffer.Reserve(bytes))
            return memory;
    }
    const uint32_t pageSize = bytes > PageAllocator::kDefaultPageSize ? bytes : PageAllocator::kDefaultPageSize;
    if (!buffer.NewPage(pageSize))
        return nullptr;
    return buffer.Reserve(bytes);
}

// ======== render node preparation (RenderNodePreparation.h)

struct RenderNodePreparation
{
    struct Range
    {
        RenderNodeRangeContext context;
        PagedBuffer buffer;
        dynamic_array<std::pair<int32_t, int32_t>> deferred{kMemTempJobAlloc}; // (list, position)
        uint32_t written = 0;
    };

    RenderNodeQueue* queue = nullptr;
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    const SceneNode* sources[kRenderNodeVisibleListCount] = {};
    uint32_t startCount = 0;
    int32_t flags = 0;
    int32_t rangeCount = 0;
    BlockRange blocks[kRenderNodeMaxRanges];
    Range ranges[kRenderNodeMaxRanges];
    JobFence fence;
};

namespace RenderNodePreparationDetail
{
struct Producers
{
    RenderNodeProducer mainThread = nullptr;
    RenderNodeProducer job = nullptr;
};
// Filled at start-up, read by jobs afterwards.
Producers g_Producers[kRendererTypeCount];

BaseRenderer& CurrentRenderer(const RenderNodeRangeContext& range)
{
    return *range.Current().renderer;
}

// The default main-thread producer: each renderer of the run builds its own node.
void DefaultMainThreadProducer(RenderNodeRangeContext& range)
{
    const int32_t type = GetCurrentRendererType(range);
    while (range.position < range.end && GetCurrentRendererType(range) == type)
    {
        const BaseRenderer::NodeSource source{0.0f, range.writeIndex, &GetRangePagedBuffer(range), nullptr};
        // The slot may hold a node moved away by the combine step: it starts clean.
        range.nodes[range.writeIndex] = RenderNode();
        const int32_t index = CurrentRenderer(range).AddAsRenderNode(range.nodes, source);
        if (index != -1)
            range.writeIndex = uint32_t(index) + 1;
        ++range.position;
    }
}

// The default job producer: the main thread builds every live renderer of the run.
void DefaultJobProducer(RenderNodeRangeContext& range)
{
    const int32_t type = GetCurrentRendererType(range);
    while (range.position < range.end && GetCurrentRendererType(range) == type)
    {
        if ((range.Current().flags & SceneNode::kRemovalPending) == 0)
            DeferRenderNode(range);
        ++range.position;
    }
}

RenderNodeProducer JobProducerOf(int32_t type)
{
    const Producers& producers = g_Producers[type];
    return producers.mainThread != nullptr && producers.job != nullptr ? producers.job : &DefaultJobProducer;
}

RenderNodeProducer MainThreadProducerOf(int32_t type)
{
    return g_Producers[type].mainThread != nullptr ? g_Producers[type].mainThread : &DefaultMainThreadProducer;
}

// Walks the part [start, start + count) of the concatenated lists.
void RangeJob(void* userData, unsigned rangeIndex)
{
    RenderNodePreparation& preparation = *static_cast<RenderNodePreparation*>(userData);
    RenderNodePreparation::Range& range = preparation.ranges[rangeIndex];
    const BlockRange& block = preparation.blocks[rangeIndex];
    int64_t listStart = 0;
    for (int32_t l = 0; l < kRenderNodeVisibleListCount; ++l)
    {
        const RenderNodeVisibleList& list = preparation.lists[l];
        const int64_t from = std::max<int64_t>(block.startIndex - listStart, 0);
        const int64_t to = std::min<int64_t>(block.startIndex + block.rangeSize - listStart, list.count);
        listStart += list.count;
        if (from >= to)
            continue;
        RenderNodeRangeContext& context = range.context;
        context.listIndex = l;
        context.indices = list.indices;
        context.sourceNodes = preparation.sources[l];
        context.position = int32_t(from);
        context.end = int32_t(to);
        while (context.position < context.end)
            JobProducerOf(GetCurrentRendererType(context))(context);
    }
    range.written = range.context.writeIndex - preparation.startCount - uint32_t(block.startIndex);
}

// Closes the gaps the ranges left with nodes from the ends of later ranges.
void CombineJob(void* userData)
{
    RenderNodePreparation& preparation = *static_cast<RenderNodePreparation*>(userData);
    dynamic_array<RenderNode>& nodes = preparation.queue->GetNodes();
    uint32_t total = 0;
    for (int32_t r = 0; r < preparation.rangeCount; ++r)
        total += preparation.ranges[r].written;
    const uint32_t base = preparation.startCount;
    int32_t source = preparation.rangeCount - 1;
    for (int32_t r = 0; r < preparation.rangeCount; ++r)
    {
        RenderNodePreparation::Range& range = preparation.ranges[r];
        const uint32_t start = uint32_t(preparation.blocks[r].startIndex);
        uint32_t at = start + range.written;
        const uint32_t end = start + uint32_t(preparation.blocks[r].rangeSize);
        while (at < end && at < total)
        {
            while (source > r && preparation.ranges[source].written == 0)
                --source;
            if (source <= r)
                break;
            RenderNodePreparation::Range& from = preparation.ranges[source];
            nodes[base + at++] = nodes[size_t(base + uint32_t(preparation.blocks[source].startIndex) + --from.written)];
            ++range.written;
        }
    }
    preparation.queue->SetCommittedCount(preparation.startCount + total);
}
}

// ---- producers

const SceneNode& RenderNodeRangeContext::Current() const
{
    return sourceNodes[indices[position]];
}

void RegisterRenderNodeProducers(int32_t rendererType, RenderNodeProducer mainThread, RenderNodeProducer job)
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount)
        return;
    RenderNodePreparationDetail::g_Producers[rendererType] = {mainThread, job};
}

PagedBuffer& GetRangePagedBuffer(RenderNodeRangeContext& range)
{
    return range.preparation->ranges[range.rangeIndex].buffer;
}

void DeferRenderNode(RenderNodeRangeContext& range)
{
    range.preparation->ranges[range.rangeIndex].deferred.push_back({range.listIndex, range.position});
}

int32_t GetCurrentRendererType(const RenderNodeRangeContext& range)
{
    return range.Current().renderer->GetDrawSettings().GetRendererType();
}

// ---- preparation

RenderNodePreparation* PrepareRenderNodeQueue(RenderNodeQueue& queue, const RenderNodeVisibleList* lists,
    const SceneNode* const* sources, uint32_t extraCount, int32_t flags, const JobFence& dependsOn)
{
    using namespace RenderNodePreparationDetail;
    int32_t total = 0;
    for (int32_t l = 0; l < kRenderNodeVisibleListCount; ++l)
        total += lists[l].count;
    if (total == 0 && extraCount == 0)
        return nullptr;
    RenderNodePreparation* preparation = KELVO_NEW(RenderNodePreparation, kMemTempJobAlloc)();
    preparation->queue = &queue;
    preparation->flags = flags;
    for (int32_t l = 0; l < kRenderNodeVisibleListCount; ++l)
    {
        preparation->lists[l] = lists[l];
        preparation->sources[l] = sources[l];
    }
    preparation->startCount = queue.GetCommittedCount();
    // Nodes from the committed ones on: ranges write at their block's start past them.
    queue.GetNodes().resize_initialized(preparation->startCount + uint32_t(total) + extraCount);
    preparation->rangeCount = total > 0 ? ConfigureBlockRanges(preparation->blocks, total, kRenderNodeMinimumRange) : 0;
    for (int32_t r = 0; r < kRenderNodeMaxRanges; ++r)
    {
        RenderNodePreparation::Range& range = preparation->ranges[r];
        range.buffer = PagedBuffer(queue.GetPageAllocator());
        const uint32_t first = r < preparation->rangeCount ? preparation->startCount + uint32_t(preparation->blocks[r].startIndex) : 0;
        range.context = RenderNodeRangeContext{queue.GetNodes().data(), first, 0, 0, 0, nullptr, nullptr, preparation, r};
    }
    if (preparation->rangeCount > 0)
        ScheduleJobForEachDepends(preparation->fence, &RangeJob, preparation, preparation->rangeCount, dependsOn, &CombineJob);
    return preparation;
}

bool FinishRenderNodeQueue(RenderNodePreparation* preparation)
{
    using namespace RenderNodePreparationDetail;
    if (preparation == nullptr)
        return false;
    SyncFence(preparation->fence);
    RenderNodeQueue& queue = *preparation->queue;
    uint32_t next = queue.GetCommittedCount();
    for (int32_t r = 0; r < preparation->rangeCount; ++r)
    {
        RenderNodePreparation::Range& range = preparation->ranges[r];
        RenderNodeRangeContext& context = range.context;
        context.writeIndex = next;
        for (const auto& [list, position] : range.deferred)
        {
            context.listIndex = list;
            context.indices = preparation->lists[list].indices;
            context.sourceNodes = preparation->sources[list];
            context.position = position;
            context.end = position + 1;
            MainThreadProducerOf(GetCurrentRendererType(context))(context);
        }
        next = context.writeIndex;
    }
    queue.SetCommittedCount(next);
    queue.GetNodes().resize_uninitialized(next + queue.GetProjectorCount());
    const bool changed = next + queue.GetProjectorCount() != preparation->startCount;
    KELVO_DELETE(preparation, kMemTempJobAlloc);
    return changed;
}

// ======== intermediate renderers (IntermediateRenderer.h)

namespace IntermediateRendererDetail
{
constexpr uint32_t kLayerCount = 32;
constexpr uint32_t kShadowAndVisibleBits = 0x7Fu << RendererDrawSettings::kShadowCastingShift; // bits 6-12
constexpr uint32_t kMeshNodeDrawFlags = 3;
constexpr uint32_t kPoolPageSize = 65536;

InstalledService<CameraIntermediateRendererLists> g_CameraLists;
// Label PoolAlloc; made by the start-up run, deleted by the clean-up run.
FixedSizeAllocator* g_MeshPool = nullptr;

void CreateMeshPool(void*)
{
    g_MeshPool = KELVO_NEW(FixedSizeAllocator, kMemPoolAlloc)(kMemPoolAlloc, false, "MeshIntermediateRenderer",
        uint32_t(sizeof(MeshIntermediateRenderer)), kPoolPageSize, 16);
}

void DestroyMeshPool(void*)
{
    KELVO_DELETE(g_MeshPool, kMemPoolAlloc);
}

StaticInitializeAndCleanup g_MeshPoolRegistration(CreateMeshPool, DestroyMeshPool, -1);

FixedSizeAllocator& MeshPool()
{
    // Code that runs outside the start-up window (some tests) still gets a pool.
    if (g_MeshPool == nullptr)
        CreateMeshPool(nullptr);
    return *g_MeshPool;
}
}

// ---- IntermediateRenderer

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate)
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    SetPropertySheet(nullptr);
}

void IntermediateRenderer::Delete()
{
    KelvoDeleteObject(this, kMemRenderer);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialID, int32_t layer,
    uint32_t shadowCastingMode, bool receiveShadows)
{
    using namespace IntermediateRendererDetail;
    m_Material = materialID;
    m_Layer = uint32_t(layer) < kLayerCount ? layer : 0;
    uint32_t& flags = m_DrawSettings.rendererFlags;
    flags = (flags & ~kShadowAndVisibleBits) | (shadowCastingMode & 3u) << RendererDrawSettings::kShadowCastingShift |
        (receiveShadows ? RendererDrawSettings::kReceiveShadowsBit : 0u) | RendererDrawSettings::kVisibleBit;
    m_WorldMatrix = matrix;
    m_TransformKind = uint32_t(ComputeTransformKind(matrix, kTransformKindTolerance));
    if (localBounds.IsFinite())
    {
        m_LocalBounds = localBounds;
        m_WorldBounds = TransformAABB(localBounds, matrix);
    }
    else
    {
        m_LocalBounds = AABB();
        m_WorldBounds = AABB();
    }
}

void IntermediateRenderer::SetPropertySheet(ShaderPropertySheet* sheet)
{
    if (sheet == m_CustomProperties)
        return;
    if (sheet != nullptr)
        sheet->Retain();
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = sheet;
}

int32_t IntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeSource& source)
{
    RenderNode& node = nodes[source.nodeIndex];
    InitRenderNodeFromRenderer(*this, node, source.lodFade);
    ShaderPropertySheet* sheet = m_CustomProperties;
    SetupRenderNodeCustomProperties(&sheet, sheet != nullptr ? 1 : 0, *source.buffer, node);
    node.lodMask = 0;
    node.instanceID = 0;
    ClearRenderNodeProbeUsage(node);
    SetupRenderNodeMaterials(*this, *source.buffer, node);
    node.rendererData = nullptr;
    node.drawCallback = nullptr;
    node.cleanupCallback = nullptr;
    node.drawFlags = 0;
    return int32_t(source.nodeIndex);
}

// ---- lists

IntermediateRendererList::IntermediateRendererList() : m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray)
{
}

IntermediateRendererList::~IntermediateRendererList()
{
    ClearFrom(0);
}

bool IntermediateRendererList::Add(IntermediateRenderer& renderer, uint64_t sceneMask)
{
    if (m_CullingCounter > 0)
    {
        ErrorString("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, "
                    "called Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to in "
                    "OnPreCull, for example.");
        return false;
    }
    SceneNode node;
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    node.sceneMask = sceneMask;
    const uint32_t shadowMode = (renderer.GetDrawSettings().rendererFlags >> RendererDrawSettings::kShadowCastingShift) & 3u;
    node.flags |= shadowMode << SceneNode::kShadowCastingShift;
    m_Nodes.push_back(node);
    m_Bounds.push_back(renderer.m_WorldBounds);
    return true;
}

void IntermediateRendererList::ClearFrom(size_t first)
{
    for (size_t i = first; i < m_Nodes.size(); ++i)
        static_cast<IntermediateRenderer*>(m_Nodes[i].renderer)->Delete();
    if (first < m_Nodes.size())
    {
        m_Nodes.resize_uninitialized(first);
        m_Bounds.resize_uninitialized(first);
    }
}

CameraIntermediateRendererLists& GetCameraIntermediateRendererLists()
{
    return IntermediateRendererDetail::g_CameraLists.Get();
}

CameraIntermediateRendererLists* SetCameraIntermediateRendererLists(CameraIntermediateRendererLists* lists)
{
    return IntermediateRendererDetail::g_CameraLists.Install(lists);
}

bool AddIntermediateRendererToCameraOrScene(IntermediateRenderer& renderer, int32_t cameraID, uint64_t sceneMask)
{
    IntermediateRendererList* list = cameraID == 0 ? &GetRendererScene().GetIntermediateRenderers()
                                                   : GetCameraIntermediateRendererLists().GetListOfCamera(cameraID);
    return list != nullptr && list->Add(renderer, sceneMask);
}

// ---- MeshIntermediateRenderer

MeshIntermediateRenderer* MeshIntermediateRenderer::Create(const Matrix4x4f& matrix, Mesh* mesh, int32_t materialID,
    int32_t layer, uint32_t shadowCastingMode, bool receiveShadows, int32_t subMesh, uint64_t sceneMask, int32_t cameraID)
{
    void* block = IntermediateRendererDetail::MeshPool().AllocateBlock();
    if (block == nullptr)
        return nullptr;
    MeshIntermediateRenderer* renderer = new (block) MeshIntermediateRenderer();
    renderer->InitializeWithMesh(matrix, mesh, materialID, layer, shadowCastingMode, receiveShadows, subMesh);
    // A refused renderer is in no list and would never be freed: its block goes back now.
    if (!AddIntermediateRendererToCameraOrScene(*renderer, cameraID, sceneMask))
    {
        renderer->Delete();
        return nullptr;
    }
    return renderer;
}

void MeshIntermediateRenderer::Delete()
{
    this->~MeshIntermediateRenderer();
    IntermediateRendererDetail::MeshPool().Deallocate(this);
}

void MeshIntermediateRenderer::InitializeWithMesh(const Matrix4x4f& matrix, Mesh* mesh, int32_t materialID, int32_t layer,
    uint32_t shadowCastingMode, bool receiveShadows, int32_t subMesh)
{
    AABB bounds;
    m_Mesh = mesh != nullptr ? mesh->GetInstanceID() : 0;
    if (mesh != nullptr)
    {
        if (subMesh < 0 || uint32_t(subMesh) >= mesh->GetSubMeshCount())
            subMesh = 0;
        bounds = mesh->GetLocalAABB();
    }
    m_DrawSettings.staticBatchFirstSubMesh = uint16_t(subMesh < 0 ? 0 : subMesh);
    Initialize(matrix, bounds, materialID, layer, shadowCastingMode, receiveShadows);
}

int32_t MeshIntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeSource& source)
{
    Mesh* mesh = dynamic_kelvo_cast<Mesh>(FindLoadedObject(m_Mesh));
    if (mesh == nullptr)
        return -1;
    const int32_t index = IntermediateRenderer::AddAsRenderNode(nodes, source);
    RenderNode& node = nodes[index];
    node.meshID = mesh->GetMeshID();
    node.drawFlags = IntermediateRendererDetail::kMeshNodeDrawFlags;
    return index;
}
