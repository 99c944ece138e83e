#include "Runtime/GfxDevice/InstancedDraws.h"

#include <algorithm>
#include <atomic>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace InstancedDrawsDetail
{
// The data a packing job keeps: copies of what the scheduler's frame may drop, one reference
// on the shared sheet. Freed by whoever drops the last reference.
struct PackingJobBase
{
    explicit PackingJobBase(const InstancingLayout& layout, void* const* buffers, uint32_t inFirst, uint32_t inCount)
        : properties(kMemTempJobAlloc), bufferData(kMemTempJobAlloc), first(inFirst), count(inCount)
    {
        properties.assign(layout.properties.begin(), layout.properties.end());
        bufferData.assign(buffers, buffers + layout.bufferKeys.size());
        builtinGroupMask = layout.builtinGroupMask;
        shared = layout.sharedProperties;
        if (shared != nullptr)
            const_cast<ShaderPropertySheet*>(shared)->Retain();
    }
    ~PackingJobBase()
    {
        if (shared != nullptr)
            const_cast<ShaderPropertySheet*>(shared)->Release();
    }
    InstancingPackProperties Properties() const
    {
        return InstancingPackProperties{properties.data(), uint32_t(properties.size()), builtinGroupMask};
    }

    std::atomic<int32_t> references{1};
    dynamic_array<InstancedProperty> properties;
    dynamic_array<void*> bufferData;
    uint32_t builtinGroupMask = 0;
    uint32_t first;
    uint32_t count;
    const ShaderPropertySheet* shared = nullptr;
};

struct RenderNodePackingJob : PackingJobBase
{
    using PackingJobBase::PackingJobBase;
    RenderNodeInstanceData data;
};

struct SheetPackingJob : PackingJobBase
{
    using PackingJobBase::PackingJobBase;
    InstancingSource source;
};

template<typename Job>
void ReleaseJob(Job* job)
{
    if (job->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KELVO_DELETE(job, kMemTempJobAlloc);
}

void RunRenderNodePacking(void* userData)
{
    RenderNodePackingJob* job = static_cast<RenderNodePackingJob*>(userData);
    PackRenderNodeInstances(job->Properties(), job->bufferData.data(), job->first, job->count, job->shared, job->data);
    ReleaseJob(job);
}

void RunSheetPacking(void* userData)
{
    SheetPackingJob* job = static_cast<SheetPackingJob*>(userData);
    PackSheetInstances(job->Properties(), job->bufferData.data(), job->first, job->count, job->shared, job->source);
    ReleaseJob(job);
}

uint32_t StaticBatchRootOf(const RenderNode& node)
{
    return node.staticBatchMarker != 0 ? node.staticBatchRoot : 0;
}

struct InstanceRun
{
    uint32_t first;
    uint32_t count;
    uint32_t offset; // of the run's first instance inside its batch
    uint8_t needsSetup;
};
static_assert(sizeof(InstanceRun) == 16);

// Runs break at a change of static-batch root or sub-mesh, and where a batch is full.
void CutIntoRuns(const InstancingLayout& layout, const RenderNodeQueue& queue, const InstanceDataSlot* records,
    uint32_t slotsPerInstance, uint32_t instanceCount, dynamic_array<InstanceRun>& runs)
{
    runs.push_back(InstanceRun{0, 1, 0, 1});
    for (uint32_t i = 1; i < instanceCount; ++i)
    {
        InstanceRun& run = runs.back();
        const InstanceDataSlot& runRecord = records[size_t(run.first) * slotsPerInstance];
        const InstanceDataSlot& record = records[size_t(i) * slotsPerInstance];
        const bool sameRoot = StaticBatchRootOf(queue.GetNode(record.GetNodeIndex()))
            == StaticBatchRootOf(queue.GetNode(runRecord.GetNodeIndex()));
        const bool sameSubMesh = record.GetSubMeshIndex() == runRecord.GetSubMeshIndex();
        const bool full = i - run.first + run.offset >= layout.maxInstances;
        if (sameRoot && sameSubMesh && !full)
        {
            ++run.count;
            continue;
        }
        const uint32_t offset = full ? 0 : run.offset + run.count;
        runs.push_back(InstanceRun{i, 1, offset, uint8_t(full && sameRoot && sameSubMesh ? 0 : 1)});
    }
}

// Puts the bound keys back to the declared sizes once the last batch is drawn.
void RestoreDeclaredKeys(const InstancingLayout& layout, GfxDevice& device, const InstancingBufferArrays& arrays)
{
    if (layout.runtimeArraySize && !arrays.keys.empty())
        device.SetInstancingConstantBuffers(arrays.keys.data(), layout.bufferKeys.data(),
            int32_t(layout.bufferKeys.size()), 0);
}

struct SheetDrawContext
{
    const InstancingSource* source;
    MeshDrawBuffers* buffers;
};

void ScheduleSheetBatch(uint32_t start, uint32_t count, JobFence& fence, const InstancingBufferArrays& arrays,
    const InstancingLayout& layout, void* context)
{
    const SheetDrawContext* draw = static_cast<const SheetDrawContext*>(context);
    ScheduleSheetPackingJob(fence, layout, arrays.data.data(), start, count, *draw->source);
}

void DrawSheetBatch(uint32_t, uint32_t count, GfxDevice& device, void* context)
{
    MeshDrawBuffers& buffers = *static_cast<SheetDrawContext*>(context)->buffers;
    buffers.range.instanceCount = count;
    device.DrawBuffers(buffers.indexBuffer, buffers.indexStride, buffers.streams, buffers.streamCount, &buffers.range,
        1, buffers.declaration);
}

// The per-draw values of the instance sheet the pass reads, its textures and buffers.
void CopyPerDrawValues(const InstancingLayout& layout, const ShaderPropertySheet& sheet, ShaderPropertySheet& out)
{
    for (int32_t kind = kShaderPropFloat; kind <= kShaderPropMatrix; ++kind)
    {
        for (int32_t i = sheet.GetSectionBegin(ShaderPropertyKind(kind)); i < sheet.GetSectionEnd(ShaderPropertyKind(kind)); ++i)
        {
            const InstancingLayout::Usage* usage = layout.FindUsage(sheet.GetNameID(i));
            if (usage != nullptr && usage->second == kInstancingUsagePerDraw)
                out.SetArray(sheet.GetNameID(i), ShaderPropertyKind(kind), sheet.GetValuePointer(i), sheet.GetArraySize(i));
        }
    }
    for (int32_t i = sheet.GetSectionBegin(kShaderPropTexture); i < sheet.GetSectionEnd(kShaderPropTexture); ++i)
    {
        const ShaderTextureValue& texture = sheet.GetTexture(i);
        out.SetTextureByID(sheet.GetNameID(i), texture.textureID, texture.dimension);
    }
    for (int32_t i = sheet.GetSectionBegin(kShaderPropBuffer); i < sheet.GetSectionEnd(kShaderPropBuffer); ++i)
        out.SetBufferID(sheet.GetNameID(i), sheet.GetBuffer(i));
}
}

using namespace InstancedDrawsDetail;

InstancingBufferArrays::InstancingBufferArrays() : data(kMemTempAlloc), keys(kMemTempAlloc), sizes(kMemTempAlloc)
{
}

void AllocateInstancingBuffers(const InstancingLayout& layout, GfxDevice& device, InstancingBufferArrays& arrays,
    uint32_t instanceCount)
{
    const size_t bufferCount = layout.bufferKeys.size();
    if (arrays.keys.size() != bufferCount)
        arrays.keys.assign(layout.bufferKeys.begin(), layout.bufferKeys.end());
    dynamic_array<uint64_t> previous(kMemTempAlloc);
    previous.assign(arrays.keys.begin(), arrays.keys.end());
    arrays.data.resize_initialized(bufferCount, nullptr);
    arrays.sizes.resize_initialized(bufferCount, 0);

    const uint32_t flags = GetInstancingSupportFlags();
    uint32_t bound = instanceCount;
    if (layout.runtimeArraySize && (flags & kInstancingRoundedArraySize) != 0)
        bound = std::min(layout.maxInstances, (instanceCount + 31u) / 32u * 32u);
    for (size_t b = 0; b < bufferCount; ++b)
    {
        const InstancedProperty& last = layout.properties[layout.lastPropertyOfBuffer[b]];
        const uint64_t end = uint64_t(last.offset) + last.GetByteSize();
        arrays.sizes[b] = uint64_t(instanceCount - 1) * last.stride + end;
        if (!layout.runtimeArraySize)
            continue;
        const uint64_t keySize = (flags & kInstancingExactBufferSize) != 0
            ? arrays.sizes[b]
            : (uint64_t(bound - 1) * last.stride + end + 2047u) / 2048u * 2048u;
        arrays.keys[b] = (arrays.keys[b] & 0xFFFFFFFFu) | keySize << 32;
    }
    if (layout.runtimeArraySize)
        device.SetInstancingConstantBuffers(previous.data(), arrays.keys.data(), int32_t(bufferCount), int32_t(bound));
    device.AllocateInstancingConstantBufferMemory(arrays.data.data(), arrays.keys.data(), arrays.sizes.data(),
        bufferCount);
}

void ScheduleRenderNodePackingJob(JobFence& fence, const InstancingLayout& layout, void* const* buffers,
    uint32_t count, const RenderNodeInstanceData& data)
{
    RenderNodePackingJob* job = KELVO_NEW(RenderNodePackingJob, kMemTempJobAlloc)(layout, buffers, 0, count);
    job->data = data;
    ScheduleJob(fence, &RunRenderNodePacking, job);
}

void ScheduleSheetPackingJob(JobFence& fence, const InstancingLayout& layout, void* const* buffers, uint32_t first,
    uint32_t count, const InstancingSource& source)
{
    SheetPackingJob* job = KELVO_NEW(SheetPackingJob, kMemTempJobAlloc)(layout, buffers, first, count);
    job->source = source;
    ScheduleJob(fence, &RunSheetPacking, job);
}

void DrawInstancedRenderNodes(const InstancingLayout& layout, const RenderNodeQueue& queue,
    const InstanceDataSlot* records, uint32_t slotCount, uint32_t channelArgument, InstancedPrepareDrawFunc prepare)
{
    RenderNodeInstanceData data;
    const uint32_t instanceCount = layout.GetInstanceDataLayout(slotCount, &data.slotsPerInstance, &data.shSlot,
        &data.occlusionSlot, &data.lightmapSlot);
    if (instanceCount == 0 || !layout.IsInstanceable() || layout.maxInstances == 0)
        return;
    data.queue = &queue;
    GfxDevice& device = GetGfxDevice();

    const RenderNode& firstNode = queue.GetNode(records[0].GetNodeIndex());
    constexpr uint32_t kMatrixBits = (1u << kInstancedObjectToWorld) | (1u << kInstancedWorldToObject);
    if ((layout.builtinMask & kMatrixBits) != 0)
        device.SetInvertedWinding((firstNode.transformType & RenderNode::kTransformNegativeScale) != 0);
    else
        device.SetWorldMatrixAndType(firstNode.worldMatrix, firstNode.transformType);

    dynamic_array<InstanceRun> runs(kMemTempAlloc);
    CutIntoRuns(layout, queue, records, data.slotsPerInstance, instanceCount, runs);

    ShaderPropertySheet baseInstance(kMemTempAlloc);
    InstancingBufferArrays arrays;
    MeshDrawBuffers buffers;
    bool prepared = false;
    for (const InstanceRun& run : runs)
    {
        if (run.offset == 0)
        {
            const uint32_t batchCount = std::min(layout.maxInstances, instanceCount - run.first);
            AllocateInstancingBuffers(layout, device, arrays, batchCount);
            JobFence fence;
            RenderNodeInstanceData batch = data;
            batch.records = records + size_t(run.first) * data.slotsPerInstance;
            ScheduleRenderNodePackingJob(fence, layout, arrays.data.data(), batchCount, batch);
            queue.AddReaderFence(fence);
            device.UpdateInstancingConstantBuffers(&fence, arrays.data.data(), arrays.keys.data(), arrays.sizes.data(),
                arrays.data.size());
        }
        if (run.needsSetup)
        {
            const InstanceDataSlot& record = records[size_t(run.first) * data.slotsPerInstance];
            buffers = MeshDrawBuffers();
            prepared = prepare(queue.GetNode(record.GetNodeIndex()), channelArgument, record.GetSubMeshIndex(), buffers);
        }
        if (!prepared)
            continue;
        baseInstance.SetFloat(GetBaseInstanceIDName(), float(run.offset) + 0.5f);
        device.SetShaderPropertiesCopied(baseInstance);
        DrawBuffersRange range = buffers.range;
        range.instanceCount = run.count;
        range.firstInstance = run.offset;
        device.DrawBuffers(buffers.indexBuffer, buffers.indexStride, buffers.streams, buffers.streamCount, &range, 1,
            buffers.declaration);
    }
    RestoreDeclaredKeys(layout, device, arrays);
}

void DrawInstancedBatches(const InstancingLayout& layout, uint32_t instanceCount, InstancedBatchScheduleFunc schedule,
    InstancedBatchDrawFunc draw, void* context)
{
    GfxDevice& device = GetGfxDevice();
    device.SetInvertedWinding(false);
    if (instanceCount == 0 || !layout.IsInstanceable() || layout.maxInstances == 0)
        return;
    InstancingBufferArrays arrays;
    for (uint32_t start = 0; start < instanceCount;)
    {
        const uint32_t count = std::min(instanceCount - start, layout.maxInstances);
        AllocateInstancingBuffers(layout, device, arrays, count);
        JobFence fence;
        schedule(start, count, fence, arrays, layout, context);
        device.UpdateInstancingConstantBuffers(&fence, arrays.data.data(), arrays.keys.data(), arrays.sizes.data(),
            arrays.data.size());
        draw(start, count, device, context);
        start += count;
    }
    RestoreDeclaredKeys(layout, device, arrays);
}

void DrawMeshInstancedFromSheet(const InstancingLayout& layout, const ShaderPropertySheet& instanceSheet,
    const InstancingLightProbeValues& probes, MeshDrawSource& mesh, uint32_t subMeshIndex, uint32_t channelMask)
{
    GfxDevice& device = GetGfxDevice();
    device.SetInvertedWinding(false);
    MeshDrawBuffers buffers;
    if (!PrepareSubMeshDraw(device, mesh, subMeshIndex, channelMask, nullptr, buffers))
        return;
    const int32_t matrices =
        instanceSheet.FindMatrix(GetBuiltinInstancedProperties()[kInstancedObjectToWorld].propertyNameID);
    const uint32_t instanceCount = matrices >= 0 ? uint32_t(instanceSheet.GetArraySize(matrices)) : 0;
    if (instanceCount == 0)
        return;

    InstancingSource source;
    source.Init(&instanceSheet, probes.shA, probes.shB, probes.occlusion, probes.occlusionChannel);
    ShaderPropertySheet perDraw(kMemTempAlloc);
    perDraw.SetFloat(GetBaseInstanceIDName(), 0.0f);
    CopyPerDrawValues(layout, instanceSheet, perDraw);
    device.SetShaderPropertiesCopied(perDraw);

    SheetDrawContext context{&source, &buffers};
    DrawInstancedBatches(layout, instanceCount, &ScheduleSheetBatch, &DrawSheetBatch, &context);
}

bool UploadDefaultInstancingValues(const InstancingLayout& layout)
{
    if (!layout.runtimeArraySize || !layout.IsInstanceable() || layout.maxInstances == 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    InstancingBufferArrays arrays;
    AllocateInstancingBuffers(layout, device, arrays, layout.maxInstances);
    const ShaderPropertySheet empty(kMemTempAlloc);
    const InstancingSource source;
    const InstancingPackProperties properties{layout.properties.data(), uint32_t(layout.properties.size()),
        layout.builtinGroupMask};
    PackSheetInstances(properties, arrays.data.data(), 0, 1, &empty, source);
    JobFence none;
    device.UpdateInstancingConstantBuffers(&none, arrays.data.data(), arrays.keys.data(), arrays.sizes.data(),
        arrays.data.size());
    return true;
}
