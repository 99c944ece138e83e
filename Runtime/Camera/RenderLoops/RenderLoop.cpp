#include "Runtime/Camera/RenderLoops/RenderLoop.h"

#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RendererLightmapSetup.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace RenderLoopDetail
{
// A camera render's matrices, position, sort settings and replacement, read from the Camera.
// The camera operations are the camera's own.
class CameraRenderLoopView final : public RenderLoopCamera
{
public:
    explicit CameraRenderLoopView(Camera& camera) : m_Camera(camera) {}

    Matrix4x4f GetViewMatrix() const override { return m_Camera.GetWorldToCameraMatrix(); }
    Matrix4x4f GetProjectionMatrix(bool jittered) const override
    {
        return jittered || !m_Camera.UsesNonJitteredProjection() ? m_Camera.GetProjectionMatrix()
                                                                  : m_Camera.GetNonJitteredProjectionMatrix();
    }
    Vector3f GetPosition() const override { return m_Camera.GetCameraToWorldMatrix().GetPosition(); }
    RectInt GetRenderRectangle() const override { return m_Camera.GetPixelRectRounded(); }
    int32_t GetCameraType() const override { return m_Camera.GetCameraType(); }
    bool GetOrthographic() const override { return m_Camera.GetOrthographic(); }
    // The graphics settings' sort (the camera's own settings join with the camera path).
    int32_t GetTransparencySortMode() const override
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr ? settings->m_TransparencySortMode : kTransparencySortDefault;
    }
    Vector3f GetTransparencySortAxis() const override
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr ? settings->m_TransparencySortAxis : Vector3f(0.0f, 0.0f, 1.0f);
    }
    Shader* GetReplacementShader() const override { return m_Camera.GetReplacementShader(); }
    int32_t GetReplacementTag() const override
    {
        return m_Camera.GetReplacementTag().empty() ? 0 : ShaderTagRegistry::GetID(m_Camera.GetReplacementTag().c_str());
    }
    uint32_t GetDepthTextureMode() const override { return m_Camera.GetDepthTextureMode(); }
    bool GetClearsWithSkybox() const override { return m_Camera.GetClearFlags() == Camera::kClearSkybox; }
    bool GetUseJitteredProjectionForTransparent() const override
    {
        return m_Camera.GetUseJitteredProjectionForTransparent();
    }
    void SetupRender(GlobalShaderState& state, int32_t flags) override
    {
        m_Camera.SetupRender(state, m_Camera.MakeRenderState(), uint32_t(flags));
    }
    void Clear(GlobalShaderState& state) override { m_Camera.Clear(state); }
    void RenderSkybox() override { m_Camera.RenderSkybox(); }
    // Command buffers that draw renderers read the node queue of the render in progress.
    void FireCameraEvent(int32_t event, GlobalShaderState& state) override
    {
        const RenderLoopContext* context = m_Camera.GetRenderLoop().context;
        m_Camera.FireCameraEvent(event, state, context != nullptr ? context->nodeQueue : nullptr);
    }
    // The image-effect chain has no runner yet: the camera's target stays as it is.
    void RenderImageEffects(bool) override {}

private:
    Camera& m_Camera;
};

// NaN compares false both ways and breaks the strict weak order of the sorts: a fixed value
// keeps such records in range.
float Sanitize(float value)
{
    return std::isnan(value) ? 0.0f : value;
}

uint32_t DistanceTopByte(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

uint32_t CustomPropertyValue(const RenderNode& node, int32_t materialIndex)
{
    if ((node.customPropertiesHash & RenderNode::kCustomPropertiesArray) != 0 && node.customProperties != nullptr
        && materialIndex < node.customPropertiesCount)
        return node.customProperties[materialIndex].key;
    return node.customPropertiesHash;
}

// The shared part of both opaque orders; `tieBreak` adds the secondary order value.
bool CompareOpaque(const RenderObjectData& a, const RenderObjectData& b, const RenderNode* nodes, bool coarseDistance,
    bool tieBreak)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (coarseDistance)
    {
        const uint32_t da = DistanceTopByte(a.distance), db = DistanceTopByte(b.distance);
        if (da != db)
            return da < db;
    }
    const RenderNode& na = nodes[a.nodeIndex];
    const RenderNode& nb = nodes[b.nodeIndex];
    const uint32_t sa = na.drawSettings.staticBatchSubMeshCount, sb = nb.drawSettings.staticBatchSubMeshCount;
    if ((sa == 0) != (sb == 0))
        return sa != 0;
    if (sa == 0)
    {
        const uint32_t la = uint32_t(na.drawSettings.lightmapIndex) | uint32_t(na.drawSettings.realtimeLightmapIndex) << 16;
        const uint32_t lb = uint32_t(nb.drawSettings.lightmapIndex) | uint32_t(nb.drawSettings.realtimeLightmapIndex) << 16;
        if (la != lb)
            return la < lb;
        if (a.materialSortKey == b.materialSortKey)
        {
            if (a.instancingKey != b.instancingKey)
                return a.instancingKey > b.instancingKey;
            if (a.distance != b.distance)
                return a.distance > b.distance;
            if (tieBreak)
                return na.secondaryOrder > nb.secondaryOrder;
            return false;
        }
    }
    else if (a.materialSortKey == b.materialSortKey)
    {
        if (na.staticBatchRoot != nb.staticBatchRoot)
            return int32_t(na.staticBatchRoot) < int32_t(nb.staticBatchRoot);
        return na.firstSubMesh < nb.firstSubMesh;
    }
    return a.materialSortKey < b.materialSortKey;
}
}

namespace RenderLoopDetail
{
// The loop's own view of the camera, or the Camera's values.
class LoopCameraView
{
public:
    explicit LoopCameraView(RenderLoop& loop)
    {
        if (loop.cameraView != nullptr)
            m_View = loop.cameraView;
        else
            m_View = new (m_Storage) CameraRenderLoopView(*loop.camera);
        m_Own = loop.cameraView == nullptr;
    }
    ~LoopCameraView()
    {
        if (m_Own)
            static_cast<CameraRenderLoopView*>(m_View)->~CameraRenderLoopView();
    }
    LoopCameraView(const LoopCameraView&) = delete;
    LoopCameraView& operator=(const LoopCameraView&) = delete;
    RenderLoopCamera& Get() { return *m_View; }

private:
    alignas(CameraRenderLoopView) unsigned char m_Storage[sizeof(CameraRenderLoopView)];
    RenderLoopCamera* m_View = nullptr;
    bool m_Own = false;
};
}

using namespace RenderLoopDetail;

RenderLoop::RenderLoop(Camera& owner) : camera(&owner)
{
}

RenderLoop::RenderLoop(RenderLoopCamera& view) : camera(nullptr), cameraView(&view)
{
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return KELVO_NEW(RenderLoop, kMemRenderer)(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop != nullptr)
        KELVO_DELETE(loop, kMemRenderer);
}

// ---- the context

RenderLoopContext::RenderLoopContext(MemLabelId memoryLabel)
    : label(memoryLabel), opaque(memoryLabel), transparent(memoryLabel)
{
}

void CreateRenderLoopContext(RenderLoopCamera& camera, SharedRendererScene& scene, RenderLoopContext** out)
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RenderLoopContext), alignof(RenderLoopContext));
    RenderLoopContext* context = new (memory) RenderLoopContext(kMemTempJobAlloc);
    context->camera = &camera;
    scene.AddRef();
    context->scene = &scene;
    context->nodeQueue = &scene.GetQueue();
    context->nodes = scene.GetQueue().GetNodes().data();
    context->stereoMode = 0;
    context->holder = out;
    *out = context;
}

void AddRenderLoopContextReference(RenderLoopContext& context)
{
    context.refCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseRenderLoopContext(RenderLoopContext* context)
{
    if (context == nullptr || context->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (context->scene != nullptr)
        context->scene->Release();
    if (context->holder != nullptr)
        *context->holder = nullptr;
    const MemLabelId label = context->label;
    context->~RenderLoopContext();
    KELVO_FREE(label, context);
}

void SetupRenderLoopCamera(RenderLoopContext& context, bool replacementInUse)
{
    RenderLoopCamera& camera = *context.camera;
    context.viewMatrix = camera.GetViewMatrix();
    context.cameraPosition = camera.GetPosition();
    context.renderRect = camera.GetRenderRectangle();
    context.cameraType = camera.GetCameraType();
    context.sortMode = camera.GetTransparencySortMode();
    context.sortAxis = camera.GetTransparencySortAxis();
    if (context.sortMode == kTransparencySortDefault)
        context.sortMode = camera.GetOrthographic() ? kTransparencySortOrthographic : kTransparencySortPerspective;
    context.replacementInUse = replacementInUse;
}

void CalculateSortDistance(const RenderLoopContext& context, const Vector3f& point, float& distance, float& viewZ,
    float fudge)
{
    const Matrix4x4f& view = context.viewMatrix;
    const float z = view.Get(2, 0) * point.x + view.Get(2, 1) * point.y + view.Get(2, 2) * point.z + view.Get(2, 3);
    switch (context.sortMode)
    {
        case kTransparencySortOrthographic:
            distance = z - fudge;
            break;
        case kTransparencySortCustomAxis:
            distance = -(point.x * context.sortAxis.x + point.y * context.sortAxis.y + point.z * context.sortAxis.z + fudge);
            break;
        default:
        {
            const Vector3f d = point - context.cameraPosition;
            float squared = d.x * d.x + d.y * d.y + d.z * d.z;
            if (fudge != 0.0f)
            {
                const float s = std::sqrt(squared) + fudge;
                squared = s * s * (s < 0.0f ? -1.0f : 1.0f);
            }
            distance = -squared;
            break;
        }
    }
    distance = Sanitize(distance);
    viewZ = Sanitize(-z);
}

void BuildRenderObjectLists(RenderLoopContext& context)
{
    RenderNodeQueue& queue = *context.nodeQueue;
    context.nodes = queue.GetNodes().data();
    Shader* replacement = context.replacementInUse ? context.camera->GetReplacementShader() : nullptr;
    const int32_t replacementTag = context.camera->GetReplacementTag();
    const dynamic_array<RenderNodeSortingGroup>& groups = queue.GetSortingGroups();
    const uint32_t nodeCount = uint32_t(queue.GetNodes().size());
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        const RendererDrawSettings& settings = node.drawSettings;
        const uint32_t castMode = (settings.rendererFlags >> RendererDrawSettings::kShadowCastingShift) & 3u;
        if (castMode == 3 || node.nodeKind == RenderNode::kNodeKindCallback)
            continue;
        Vector3f point = node.worldBounds.GetCenter();
        uint32_t sortingKey = settings.sortingKey;
        const uint32_t groupIndex = settings.sortingGroup >> 12;
        if (groupIndex < groups.size())
        {
            point = groups[groupIndex].center;
            sortingKey = groups[groupIndex].sortingKey;
        }
        float distance, viewZ;
        CalculateSortDistance(context, point, distance, viewZ, 0.0f);
        for (int32_t j = 0; j < node.materialCount; ++j)
        {
            const RenderNodeMaterial& slot = node.materials[j];
            const SharedMaterialData* material = slot.data;
            if (material == nullptr || material->shader == nullptr)
                continue;
            Shader* shader = material->shader;
            int32_t subShader = -1;
            if (replacement != nullptr)
            {
                subShader = GetMaterialReplacementSubShaderIndex(shader, replacement, replacementTag,
                    material->GetTagOverride(replacementTag));
                if (subShader < 0)
                    continue;
                shader = replacement;
            }
            int32_t renderQueue = slot.customRenderQueue;
            if (renderQueue < 0)
            {
                const RuntimeShader* form = shader->GetParsedShader();
                renderQueue = form == nullptr ? 2000 : subShader >= 0 ? form->GetSubShaderQueue(subShader) : form->renderQueue;
            }
            RenderObjectData record;
            record.shader = shader;
            const bool instanced = (material->flags & SharedMaterialData::kFlagInstancingVariants) != 0;
            record.materialSortKey = uint32_t(shader->GetInstanceID()) << 20;
            if (!instanced)
                record.materialSortKey |= (CustomPropertyValue(node, j) >> 1) & 0xFFFFFu;
            record.nodeIndex = n;
            record.queue = int16_t(renderQueue);
            const uint32_t subMeshCount = settings.staticBatchSubMeshCount;
            record.subMeshIndex =
                uint16_t(node.firstSubMesh + (subMeshCount == 0 || uint32_t(j) < subMeshCount ? uint32_t(j) : subMeshCount - 1));
            record.subShaderIndex = int16_t(subShader);
            record.rendererPriority = settings.rendererPriority;
            record.materialSlot = uint16_t(j << 1);
            record.distance = distance;
            record.viewDepth = viewZ;
            record.instancingKey = instanced ? node.staticBatchRoot << 16 | record.subMeshIndex : 0;
            record.sortingKey = sortingKey;
            record.sortingGroupKey = settings.sortingGroup;
            (renderQueue <= kLastOpaqueRenderQueue ? context.opaque : context.transparent).push_back(record);
        }
    }
}

bool CompareRenderObjectsOpaque(const RenderObjectData& a, const RenderObjectData& b, const RenderNode* nodes,
    bool coarseDistance)
{
    return CompareOpaque(a, b, nodes, coarseDistance, false);
}

bool CompareRenderObjectsOpaqueTieBreak(const RenderObjectData& a, const RenderObjectData& b, const RenderNode* nodes,
    bool coarseDistance)
{
    return CompareOpaque(a, b, nodes, coarseDistance, true);
}

namespace RenderLoopDetail
{
bool g_NoDistanceSort = false;
}

bool UseCoarseDistanceOrder()
{
    return !RenderLoopDetail::g_NoDistanceSort;
}

void SetRenderLoopNoDistanceSort(bool noDistanceSort)
{
    RenderLoopDetail::g_NoDistanceSort = noDistanceSort;
}

// ---- the loop

void SetCameraMatricesForRender(RenderLoopCamera& camera, bool jittered)
{
    GfxDevice& device = GetGfxDevice();
    // One eye's matrices serve both on this platform's single-pass-free stereo path.
    device.SetProjectionMatrix(camera.GetProjectionMatrix(jittered));
    device.SetViewMatrix(camera.GetViewMatrix());
}

void RenderCameraFallbackObjects(int32_t renderingPath, RenderLoopContext& context, CullingOutput& cullResults,
    RenderObjectList& fallback)
{
    if (fallback.empty())
        return;
    RenderSettings* settings = renderingPath == 3 ? GetRenderSettingsPtr() : nullptr;
    const bool fog = settings != nullptr && settings->m_Fog;
    if (settings != nullptr)
        settings->m_Fog = false;
    DoForwardShaderRenderLoop(context, fallback, cullResults, true, true, false, kForwardLoopNoXRPreOpaque);
    if (settings != nullptr)
        settings->m_Fog = fog;
}

void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullingOutput& cullResults, CameraShadowCache& shadowCache)
{
    LoopCameraView view(loop);
    RenderLoopCamera& camera = view.Get();
    SharedRendererScene* scene = GetOrCreateSharedRendererScene(cullResults);
    CreateRenderLoopContext(camera, *scene, &loop.context);
    RenderLoopContext& context = *loop.context;
    context.shadowCache = &shadowCache;
    context.renderingPath = renderingPath;
    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();

    SetupRenderLoopCamera(context, camera.GetReplacementShader() != nullptr);
    BuildRenderObjectLists(context);

    // The deferred paths' own stages belong to their loops; their objects draw forward here.
    DoForwardShaderRenderLoop(context, context.opaque, cullResults, true, false, true, 0);

    GlobalShaderState& state = GetGlobalShaderState();
    if (camera.GetClearsWithSkybox())
    {
        camera.FireCameraEvent(kCameraEventBeforeSkybox, state);
        camera.RenderSkybox();
        camera.FireCameraEvent(kCameraEventAfterSkybox, state);
    }
    RenderImageEffectsOpaque(loop, true);
    SetCameraMatricesForRender(camera, camera.GetUseJitteredProjectionForTransparent());
    DoForwardShaderRenderLoop(context, context.transparent, cullResults, false, false, false, 0);
    SetCameraMatricesForRender(camera, true);
    device.SetWireframe(wireframe);
    ReleaseRenderLoopContext(&context);
}

void RenderImageEffectsOpaque(RenderLoop& loop, bool opaqueOnly)
{
    LoopCameraView view(loop);
    RenderLoopCamera& camera = view.Get();
    GlobalShaderState& state = GetGlobalShaderState();
    constexpr int32_t kKeywordStereoCubemapRender = 31;
    const bool stereoCubemap = state.keywords.IsEnabled(kKeywordStereoCubemapRender);
    state.keywords.Disable(kKeywordStereoCubemapRender);
    camera.FireCameraEvent(opaqueOnly ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects, state);
    camera.RenderImageEffects(opaqueOnly);
    camera.SetupRender(state, 4);
    camera.FireCameraEvent(opaqueOnly ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects, state);
    if (stereoCubemap)
        state.keywords.Enable(kKeywordStereoCubemapRender);
}
