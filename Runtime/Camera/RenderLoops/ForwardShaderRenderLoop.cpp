#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/RendererLightmapSetup.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderingSettingsSource.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/SerializedPass.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace ForwardShaderRenderLoopDetail
{
constexpr int32_t kVertexLitPath = 0;
constexpr int32_t kRenderPathVertex = 0;
constexpr int32_t kRenderPathVertexLM = 1;
constexpr int32_t kRenderPathForward = 2;
constexpr uint32_t kFlagsNegativeScale = 1u << 15;
constexpr uint32_t kFlagsLODFading = 1u << 16;
constexpr uint32_t kFlagsReceivesShadows = 1u << 17;
constexpr int32_t kCameraTypeWithoutInstancing = 4;

thread_local ForwardLoopStats t_Stats;

uint32_t DistanceTopByte(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

uint32_t LightmapIndicesOf(const RenderNode& node)
{
    return uint32_t(node.drawSettings.lightmapIndex) | uint32_t(node.drawSettings.realtimeLightmapIndex) << 16;
}

int32_t ShaderIdOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

// Static batching: +1 a first, -1 b first, 0 undecided (both batched and equal, or neither).
int32_t CompareStaticBatches(const RenderObjectData& a, const RenderObjectData& b, const RenderNode& na,
    const RenderNode& nb, bool& decided)
{
    const bool sa = na.drawSettings.staticBatchSubMeshCount != 0, sb = nb.drawSettings.staticBatchSubMeshCount != 0;
    decided = sa || sb;
    if (sa != sb)
        return sa ? 1 : -1;
    if (!sa)
        return 0;
    if (a.materialSortKey != b.materialSortKey)
        return a.materialSortKey < b.materialSortKey ? 1 : -1;
    if (na.staticBatchRoot != nb.staticBatchRoot)
        return int32_t(na.staticBatchRoot) < int32_t(nb.staticBatchRoot) ? 1 : -1;
    if (na.firstSubMesh != nb.firstSubMesh)
        return na.firstSubMesh < nb.firstSubMesh ? 1 : -1;
    return 0;
}

const SubShader* SubShaderOf(const Shader* shader, int32_t index)
{
    const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (form == nullptr || index < 0 || size_t(index) >= form->subShaders.size())
        return nullptr;
    return form->subShaders[size_t(index)];
}

struct SortJobData
{
    ForwardShaderRenderLoop* loop;
    bool opaque;
    bool coarseDistance;
};

void SortEntries(void* userData)
{
    SortJobData* data = static_cast<SortJobData*>(userData);
    ForwardShaderRenderLoop& loop = *data->loop;
    const ForwardSortData sortData{loop.objects.data(), loop.context->nodes, data->coarseDistance};
    if (data->opaque)
        std::sort(loop.entries.begin(), loop.entries.end(),
            [&](const ForwardPassEntry& a, const ForwardPassEntry& b) { return CompareForwardOpaque(a, b, sortData); });
    else
        std::sort(loop.entries.begin(), loop.entries.end(), [&](const ForwardPassEntry& a, const ForwardPassEntry& b) {
            return CompareForwardTransparent(a, b, sortData);
        });
    KELVO_DELETE(data, kMemTempJobAlloc);
}

void ScheduleSort(JobFence& fence, ForwardShaderRenderLoop& loop, bool opaque, bool coarseDistance)
{
    SortJobData* data = KELVO_NEW(SortJobData, kMemTempJobAlloc)(SortJobData{&loop, opaque, coarseDistance});
    ScheduleJob(fence, &SortEntries, data);
}

// The draw state one entry compares with the previous one.
struct ForwardDrawState
{
    const SharedMaterialData* material = nullptr;
    const ShaderPass* pass = nullptr;
    uint32_t flags = 0;
    uint32_t lightmapIndices = 0;
    const ForwardLightsBlock* lights = nullptr;
};

bool ForwardObjectStateEquals(const ForwardDrawState& a, const ForwardDrawState& b)
{
    return a.material == b.material && a.pass == b.pass && a.flags == b.flags && a.lightmapIndices == b.lightmapIndices
        && a.lights != nullptr && b.lights != nullptr && ForwardLightBlocksEqual(*a.lights, *b.lights);
}

void DrawCallbackNode(const RenderNodeQueue& queue, uint32_t index)
{
    const RenderNode& node = queue.GetNode(index);
    if (node.drawCallback == nullptr)
        return;
    const RenderBatchItem item{index, 0, {0, 0}};
    node.drawCallback(queue, &item, 1);
}

LightmapTable TableOf(const LightmapSharedData* data)
{
    LightmapTable table;
    if (data == nullptr)
        return table;
    table.staticEntries = data->m_Lightmaps.data();
    table.staticCount = uint32_t(data->m_Lightmaps.size());
    table.dynamicEntries = data->m_RealtimeLightmaps.data();
    table.dynamicCount = uint32_t(data->m_RealtimeLightmaps.size());
    table.directionality = data->m_LightmapsMode;
    return table;
}
}

using namespace ForwardShaderRenderLoopDetail;

const ForwardLoopStats& GetLastForwardLoopStats()
{
    return t_Stats;
}

// ---- orders

// The draw-state keys both forward orders end with: static batch, lightmaps, shader, material
// and pass. Negative: `ea` draws first; 0: equal in all of them.
int32_t CompareDrawState(const ForwardPassEntry& ea, const ForwardPassEntry& eb, const ForwardSortData& data)
{
    const RenderObjectData& a = data.objects[ea.renderObjectIndex];
    const RenderObjectData& b = data.objects[eb.renderObjectIndex];
    const RenderNode& na = data.nodes[a.nodeIndex];
    const RenderNode& nb = data.nodes[b.nodeIndex];
    bool decided = false;
    const int32_t batch = CompareStaticBatches(a, b, na, nb, decided);
    if (decided)
        return batch > 0 ? -1 : 1;
    const uint32_t la = LightmapIndicesOf(na), lb = LightmapIndicesOf(nb);
    if (la != lb)
        return la < lb ? -1 : 1;
    if (a.shader != b.shader)
        return ShaderIdOf(a.shader) < ShaderIdOf(b.shader) ? -1 : 1;
    if (a.materialSortKey != b.materialSortKey)
        return a.materialSortKey < b.materialSortKey ? -1 : 1;
    if (ea.PassIndex() != eb.PassIndex())
        return ea.PassIndex() < eb.PassIndex() ? -1 : 1;
    return 0;
}

bool CompareForwardOpaque(const ForwardPassEntry& ea, const ForwardPassEntry& eb, const ForwardSortData& data)
{
    const RenderObjectData& a = data.objects[ea.renderObjectIndex];
    const RenderObjectData& b = data.objects[eb.renderObjectIndex];
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    const bool fa = (ea.passFlags & kForwardPassFirst) != 0, fb = (eb.passFlags & kForwardPassFirst) != 0;
    if (fa != fb)
        return fa;
    if (data.coarseDistance)
    {
        const uint32_t da = DistanceTopByte(a.distance), db = DistanceTopByte(b.distance);
        if (da != db)
            return da < db;
    }
    const RenderNode& na = data.nodes[a.nodeIndex];
    const RenderNode& nb = data.nodes[b.nodeIndex];
    if (const int32_t state = CompareDrawState(ea, eb, data); state != 0)
        return state < 0;
    if (a.instancingKey != b.instancingKey)
        return a.instancingKey > b.instancingKey;
    if (a.distance != b.distance)
        return a.distance > b.distance;
    if (na.secondaryOrder != nb.secondaryOrder)
        return na.secondaryOrder > nb.secondaryOrder;
    return ea.renderObjectIndex < eb.renderObjectIndex;
}

bool CompareForwardTransparent(const ForwardPassEntry& ea, const ForwardPassEntry& eb, const ForwardSortData& data)
{
    constexpr uint32_t kNoSortingGroupAbove = 0xFFFFEFFFu;
    const RenderObjectData& a = data.objects[ea.renderObjectIndex];
    const RenderObjectData& b = data.objects[eb.renderObjectIndex];
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (a.distance != b.distance)
        return a.distance < b.distance;
    if (a.sortingGroupKey != b.sortingGroupKey && !(a.sortingGroupKey > kNoSortingGroupAbove && b.sortingGroupKey > kNoSortingGroupAbove))
        return a.sortingGroupKey < b.sortingGroupKey;
    const RenderNode& na = data.nodes[a.nodeIndex];
    const RenderNode& nb = data.nodes[b.nodeIndex];
    if (na.secondaryOrder != nb.secondaryOrder)
        return na.secondaryOrder < nb.secondaryOrder;
    if (a.nodeIndex == b.nodeIndex && a.materialSortKey != b.materialSortKey
        && (a.materialSlot >> 1) != (b.materialSlot >> 1))
        return (a.materialSlot >> 1) < (b.materialSlot >> 1);
    const bool fa = (ea.passFlags & kForwardPassFirst) != 0, fb = (eb.passFlags & kForwardPassFirst) != 0;
    if (fa != fb)
        return fa;
    if (const int32_t state = CompareDrawState(ea, eb, data); state != 0)
        return state < 0;
    return ea.renderObjectIndex < eb.renderObjectIndex;
}

bool IsForwardPassUsable(bool softVegetation, int32_t passFlags, int32_t passType, bool lightmapped, bool vertexLit,
    bool hasAdditionalLights, const SharedMaterialData* material, int32_t lightModeTag)
{
    if ((passFlags & ShaderPass::kFlagSoftVegetation) != 0 && !softVegetation)
        return false;
    bool qualifies;
    if (vertexLit)
        qualifies = passType == kPassAlways || (passType == kPassVertex && !lightmapped)
            || (passType == kPassVertexLM && lightmapped);
    else
        qualifies = passType == kPassAlways || passType == kPassForwardBase
            || (passType == kPassForwardAdd && hasAdditionalLights);
    if (!qualifies || material == nullptr || lightModeTag == 0)
        return qualifies;
    for (int32_t disabled : material->disabledPasses)
        if (disabled == lightModeTag)
            return false;
    return true;
}

// ---- the loop records

ForwardShaderRenderLoop::ForwardShaderRenderLoop(RenderLoopContext& loopContext)
    : GfxDeviceAsyncArg(kMemTempJobAlloc)
    , context(&loopContext)
    , objects(kMemTempJobAlloc)
    , lightBlockOffsets(kMemTempJobAlloc)
    , lightBlocks(kMemTempJobAlloc)
    , entries(kMemTempJobAlloc)
{
    AddRenderLoopContextReference(loopContext);
}

ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    if (lightmapData != nullptr)
        lightmapData->Release();
    ReleaseRenderLoopContext(context);
}

ForwardShaderRenderLoopScratch::ForwardShaderRenderLoopScratch(const GlobalShaderState& globalState,
    RenderLoopContext& loopContext)
    : GfxDeviceAsyncArgScratch(kMemTempJobAlloc), state(globalState), context(&loopContext)
{
    AddRenderLoopContextReference(loopContext);
}

ForwardShaderRenderLoopScratch::~ForwardShaderRenderLoopScratch()
{
    ReleaseReferences();
}

void ForwardShaderRenderLoopScratch::ReleaseReferences()
{
    RenderLoopContext* held = context;
    context = nullptr;
    if (held != nullptr)
        ReleaseRenderLoopContext(held);
}

// ---- preparation

ForwardShaderRenderLoop* PrepareForwardShaderRenderLoop(RenderLoopContext& context, const RenderObjectList& objects,
    bool opaque)
{
    (void)opaque;
    void* memory = KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ForwardShaderRenderLoop), alignof(ForwardShaderRenderLoop));
    ForwardShaderRenderLoop* loop = new (memory) ForwardShaderRenderLoop(context);
    if (context.scene != nullptr && context.scene->GetLightmapData() != nullptr)
    {
        loop->lightmapData = context.scene->GetLightmapData();
        loop->lightmapData->AddRef();
    }
    loop->objects = objects;
    loop->lightBlockOffsets.reserve(objects.size());
    loop->lightBlocks.reserve(objects.size() * ForwardShaderRenderLoop::kLightBlockReservePerObject);
    const QualitySettings* quality = GetQualitySettingsPtr();
    loop->shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    loop->loopFlags &= uint8_t(~ForwardShaderRenderLoop::kFlagGrabPass);

    const bool vertexLitPath = context.renderingPath == kVertexLitPath;
    const bool softVegetation = GetSoftVegetation();
    const RenderNode* nodes = context.nodes;
    for (size_t i = 0; i < loop->objects.size(); ++i)
    {
        RenderObjectData& object = loop->objects[i];
        const RenderNode& node = nodes[object.nodeIndex];
        const bool lightmapped = node.drawSettings.lightmapIndex < LightmapIndices::kNoLightmapMin;
        uint32_t lightFlags = (lightmapped ? kForwardLightLightmapped : 0u)
            | node.drawSettings.GetLightProbeUsage() << kForwardLightProbeModeShift;
        loop->lightBlockOffsets.push_back(int32_t(loop->lightBlocks.size()));

        const RuntimeShader* form = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
        int32_t subShaderIndex = object.subShaderIndex;
        bool vertexLit = false;
        if (subShaderIndex == -1 && form != nullptr)
        {
            const int32_t forward = form->renderPathSubShaders[kRenderPathForward];
            if (vertexLitPath || forward == -1)
            {
                subShaderIndex = form->renderPathSubShaders[lightmapped ? kRenderPathVertexLM : kRenderPathVertex];
                if (subShaderIndex == -1)
                    subShaderIndex = form->renderPathSubShaders[lightmapped ? kRenderPathVertex : kRenderPathVertexLM];
                vertexLit = true;
                lightFlags |= kForwardLightVertexLit;
            }
            else
                subShaderIndex = forward;
        }
        object.subShaderIndex = int16_t(subShaderIndex);
        const SubShader* subShader = SubShaderOf(object.shader, subShaderIndex);
        if (!vertexLit && subShader != nullptr)
        {
            if (!subShader->forwardAddPresent)
                lightFlags |= kForwardLightNoAddPass;
            if (subShader->forwardBaseDirectionalOnly)
                lightFlags |= kForwardLightOnlyDirectional;
        }
        BuildForwardLightsBlock(loop->lightBlocks, lightFlags, 0.0f);
        if (subShader == nullptr)
            continue;
        const ForwardLightsBlock& block = ForwardLightsBlockAt(loop->lightBlocks, loop->lightBlockOffsets.back());
        const bool additionalLights = block.additionalLightCount > 0;
        const SharedMaterialData* material = node.materials[object.materialSlot >> 1].data;
        int32_t usable = 0;
        for (int32_t p = 0; p < subShader->GetPassCount() && usable < 2; ++p)
        {
            const ShaderPass& pass = *subShader->GetPass(p);
            if (IsForwardPassUsable(softVegetation, pass.GetPassFlags(), pass.GetPassType(), lightmapped, vertexLit,
                    additionalLights, material, pass.GetTagValue(kShaderTagLightMode)))
                ++usable;
        }
        bool first = true;
        for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
        {
            ShaderPass& pass = *subShader->GetPass(p);
            if (!IsForwardPassUsable(softVegetation, pass.GetPassFlags(), pass.GetPassType(), lightmapped, vertexLit,
                    additionalLights, material, pass.GetTagValue(kShaderTagLightMode)))
                continue;
            uint32_t flags = uint32_t(p) | uint32_t(pass.GetPassType()) << 8;
            if (first)
                flags |= kForwardPassFirst;
            if (usable >= 2)
                flags |= kForwardPassMultiple;
            if (pass.GetKind() == kShaderPassGrab)
            {
                flags |= kForwardPassGrab;
                loop->loopFlags |= ForwardShaderRenderLoop::kFlagGrabPass;
            }
            loop->entries.push_back(ForwardPassEntry{&pass, int32_t(i), flags});
            first = false;
        }
    }
    return loop;
}

void SortForwardOpaqueJob(JobFence& fence, ForwardShaderRenderLoop& loop, bool coarseDistance)
{
    ScheduleSort(fence, loop, true, coarseDistance);
}

void SortForwardTransparentJob(JobFence& fence, ForwardShaderRenderLoop& loop)
{
    ScheduleSort(fence, loop, false, false);
}

void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectList& objects, CullingOutput&, bool opaque,
    bool afterDeferred, bool clearFirst, uint32_t flags)
{
    ForwardShaderRenderLoop* loop = PrepareForwardShaderRenderLoop(context, objects, opaque);
    JobFence sortFence;
    if (opaque)
        SortForwardOpaqueJob(sortFence, *loop, UseCoarseDistanceOrder());
    else
        SortForwardTransparentJob(sortFence, *loop);
    ForwardShaderRenderLoop::PerformRendering(*loop, sortFence, afterDeferred, clearFirst, opaque, flags);
}

// ---- execution

void ForwardShaderRenderLoop::PerformRendering(ForwardShaderRenderLoop& loop, JobFence& sortFence, bool afterDeferred,
    bool clearFirst, bool opaque, uint32_t)
{
    RenderLoopContext& context = *loop.context;
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& state = GetGlobalShaderState();
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    SetLightmapDecodeValues(lightmaps != nullptr ? lightmaps->GetLightmapDecodeValues() : Vector4f(1.0f, 1.0f, 0.0f, 0.0f),
        LightmapSettings::GetRealtimeLightmapDecodeValues(0), state);
    const Matrix4x4f savedView = device.GetViewMatrix();
    device.SetViewMatrix(context.viewMatrix);
    if (clearFirst)
        context.camera->Clear(state);
    ApplyAmbientToDevice();
    context.camera->FireCameraEvent(opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha, state);

    if (GetRenderingSettingsSource().GetDynamicBatching() && !afterDeferred)
        loop.loopFlags |= kFlagDynamicBatching;
    if (context.cameraType != kCameraTypeWithoutInstancing)
        loop.loopFlags |= kFlagInstancing;
    const Texture2D* attenuation = GetAttenuationTexture();
    loop.attenuationTexture = attenuation != nullptr ? attenuation->GetTextureID() : TextureID(0);

    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool shadowmask = quality != nullptr && quality->GetCurrent().shadowmaskMode == 0;
    StartRenderJobs(loop, sortFence, opaque, shadowmask, state);

    device.SetViewMatrix(savedView);
    context.camera->FireCameraEvent(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha, state);
    ReleaseAsyncCommandArg(device, &loop);
}

void ForwardShaderRenderLoop::StartRenderJobs(ForwardShaderRenderLoop& loop, JobFence& sortFence, bool opaque,
    bool shadowmask, const GlobalShaderState& state)
{
    GfxDevice& device = GetGfxDevice();
    const uint32_t count = uint32_t(loop.entries.size());
    int32_t jobs = 1;
    uint32_t minimum = 1;
    if ((loop.loopFlags & kFlagGrabPass) == 0)
    {
        jobs = std::max(1, device.GetMaxParallelRenderJobs(int32_t(count)));
        minimum = uint32_t(std::max(1, device.GetMinItemsPerRenderJob()));
    }
    const uint32_t perJob = std::max(minimum, count / uint32_t(jobs) + 1);
    SyncFence(sortFence);

    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    const uint32_t callbackFirst = queue.GetCallbackNodeFirst();
    dynamic_array<ForwardShaderRenderLoopScratch*> scratches(kMemTempJobAlloc);
    uint32_t start = 0;
    do
    {
        void* memory = KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ForwardShaderRenderLoopScratch),
            alignof(ForwardShaderRenderLoopScratch));
        ForwardShaderRenderLoopScratch* scratch = new (memory) ForwardShaderRenderLoopScratch(state, *loop.context);
        scratch->begin = start;
        scratch->end = std::min(count, start + perJob);
        scratch->callbackCursor = callbackFirst;
        scratch->queueStart = opaque ? 0 : kLastOpaqueRenderQueue + 1;
        scratch->queueEnd = opaque ? kLastOpaqueRenderQueue + 1 : kRenderQueueEnd;
        scratch->queueReached = scratch->queueStart;
        scratch->targetWidth = loop.context->renderRect.width;
        scratch->targetHeight = loop.context->renderRect.height;
        scratch->shadowmask = shadowmask;
        scratches.push_back(scratch);
        start = scratch->end;
    } while (start < count);
    scratches.back()->last = true;

    // With several jobs each one starts at the callback nodes and queue its first entry reached.
    if (scratches.size() > 1 && queue.GetCallbackNodeCount() != 0)
    {
        const uint32_t callbackEnd = callbackFirst + queue.GetCallbackNodeCount();
        uint32_t cursor = callbackFirst;
        int32_t reached = scratches[0]->queueStart;
        size_t job = 0;
        for (uint32_t e = 0; e < count; ++e)
        {
            if (job < scratches.size() && scratches[job]->begin == e)
            {
                scratches[job]->callbackCursor = cursor;
                scratches[job]->queueReached = reached;
                ++job;
            }
            const int32_t objectQueue = loop.objects[size_t(loop.entries[e].renderObjectIndex)].queue;
            if (objectQueue > reached)
            {
                while (cursor < callbackEnd && queue.GetNode(cursor).callbackRenderQueue <= objectQueue)
                    ++cursor;
                reached = objectQueue;
            }
        }
    }

    loop.jobCount = int32_t(scratches.size());
    t_Stats = ForwardLoopStats();
    t_Stats.entries = count;
    t_Stats.jobs = uint32_t(scratches.size());
    device.ExecuteAsync(int32_t(scratches.size()), &ForwardShaderRenderLoop::RenderJob,
        reinterpret_cast<GfxDeviceAsyncArgScratch**>(scratches.data()), &loop, nullptr);
    for (ForwardShaderRenderLoopScratch* scratch : scratches)
        scratch->Release();
}

void ForwardShaderRenderLoop::RenderJob(GfxDeviceAsyncArgScratch* baseScratch, const GfxDeviceAsyncArg* arg)
{
    ForwardShaderRenderLoopScratch& scratch = *static_cast<ForwardShaderRenderLoopScratch*>(baseScratch);
    const ForwardShaderRenderLoop& loop = *static_cast<const ForwardShaderRenderLoop*>(arg);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    const RenderNode* nodes = queue.GetNodes().data();
    GlobalShaderState& state = scratch.state;

    DrawBatcher batcher(device, queue, (loop.loopFlags & kFlagDynamicBatching) != 0,
        (loop.loopFlags & kFlagInstancing) != 0, false);
    ObjectStateTrackers trackers(batcher);
    trackers.InitAll(state);
    const LightmapTable table = TableOf(loop.lightmapData);

    const uint32_t callbackEnd = queue.GetCallbackNodeFirst() + queue.GetCallbackNodeCount();
    uint32_t cursor = scratch.callbackCursor;
    int32_t reached = scratch.queueReached;
    while (cursor < callbackEnd && queue.GetNode(cursor).callbackRenderQueue < scratch.queueStart)
        ++cursor;

    ForwardDrawState previous;
    bool havePrevious = false;
    bool previousWasAdd = false;
    for (uint32_t e = scratch.begin; e < scratch.end; ++e)
    {
        const ForwardPassEntry& entry = loop.entries[e];
        const RenderObjectData& object = loop.objects[size_t(entry.renderObjectIndex)];
        const RenderNode& node = nodes[object.nodeIndex];
        if (object.queue > reached)
        {
            batcher.Flush();
            while (cursor < callbackEnd && queue.GetNode(cursor).callbackRenderQueue <= object.queue)
            {
                havePrevious = false;
                DrawCallbackNode(queue, cursor++);
            }
            reached = object.queue;
        }
        if ((entry.passFlags & kForwardPassGrab) != 0)
        {
            // The grab itself is the grab-pass code's; the batch before it must be drawn first.
            batcher.Flush();
            havePrevious = false;
            continue;
        }
        const SharedMaterialData* material = node.materials[object.materialSlot >> 1].data;
        const int32_t passType = entry.PassType();
        const ForwardLightsBlock& lights =
            ForwardLightsBlockAt(loop.lightBlocks, loop.lightBlockOffsets[size_t(entry.renderObjectIndex)]);
        ForwardDrawState current;
        current.material = material;
        current.pass = entry.pass;
        current.flags = uint32_t(object.subShaderIndex) & 0x7FFFu;
        if ((node.transformType & RenderNode::kTransformNegativeScale) != 0)
            current.flags |= kFlagsNegativeScale;
        if (node.lodFade > 0.0f)
            current.flags |= kFlagsLODFading;
        if ((loop.loopFlags & kFlagShadows) != 0 && (node.drawSettings.rendererFlags & RendererDrawSettings::kReceiveShadowsBit) != 0)
            current.flags |= kFlagsReceivesShadows;
        current.lightmapIndices = LightmapIndicesOf(node);
        current.lights = &lights;

        const bool isAdd = passType == kPassForwardAdd;
        const bool setUp = isAdd || previousWasAdd || !havePrevious || !ForwardObjectStateEquals(previous, current);
        previousWasAdd = isAdd;
        if (setUp)
        {
            batcher.Flush();
            previous = current;
            havePrevious = true;
            SetLODFadeKeyword(state, (current.flags & kFlagsLODFading) != 0);
            SetWorldTransformParamsW(device, (current.flags & kFlagsNegativeScale) != 0);
        }

        trackers.SetLightmapSTForNode(node);
        if (passType == kPassVertexLM)
            trackers.SetLightmapMatrix(node);
        trackers.SetLODFade(node.lodFade);
        if (passType == kPassForwardBase)
        {
            trackers.SetLightProbeSHOnDevice(lights.sh, lights.probeMode != 0, state);
            trackers.SetMainLightColor(nullptr, lights.mainLight >= 0 ? 1.0f : 0.0f);
        }
        else
            trackers.SetLightProbeSHOnDevice(ProbeSHValues::Default(), false, state);
        trackers.SetReflectionProbeState(ReflectionProbeState());

        if (material == nullptr)
            continue;
        const LightmapIndices indices{node.drawSettings.lightmapIndex, node.drawSettings.realtimeLightmapIndex};
        if (isAdd)
        {
            // One draw per additional per-pixel light; a light set without lights draws nothing.
            for (int32_t l = 0; l < lights.additionalLightCount; ++l)
                batcher.DrawSingle(state, *material, object.shader, *entry.pass, int32_t(entry.PassIndex()),
                    object.nodeIndex, object.subMeshIndex);
            continue;
        }
        if (setUp)
        {
            if (passType == kPassVertex || passType == kPassVertexLM)
            {
                device.SetWorldMatrix(Matrix4x4f());
                SetupVertexLightsFromBlock(lights, state);
            }
            else if (passType == kPassForwardBase)
            {
                SetupForwardBaseLights(lights, state);
                if (lights.mainLight < 0)
                    state.keywords.Disable(kKeywordShadowsShadowmask);
            }
            else
                SetupVertexLightBuiltins(state);
            SetupRendererLightmaps(table, indices, state, false);
            batcher.SetPass(state, *material, object.shader, *entry.pass, int32_t(entry.PassIndex()), node.drawFlags,
                false);
        }
        batcher.AddDraw(object.nodeIndex, object.subMeshIndex);
    }
    batcher.Finish();
    state.keywords.Disable(kKeywordInstancingOn);
    state.keywords.Disable(kKeywordProceduralInstancingOn);
    device.SetInvertedWinding(false);
    if (scratch.last)
        while (cursor < callbackEnd && queue.GetNode(cursor).callbackRenderQueue < scratch.queueEnd)
            DrawCallbackNode(queue, cursor++);
    t_Stats.passSetups += batcher.passSetups;
    t_Stats.draws += batcher.drawsSubmitted;
}
