#include "Runtime/Camera/IntermediateRenderer.h"
// Intermediate renderers: renderers drawn for one frame without a component.

#include <algorithm>
#include <new>
#include <utility>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNode.h"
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
