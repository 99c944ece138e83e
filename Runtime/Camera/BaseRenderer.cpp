#include "Runtime/Camera/BaseRenderer.h"
// The renderer base and how it fills render nodes.

#include <algorithm>
#include <new>
#include <utility>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/IntermediateRenderer.h"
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
