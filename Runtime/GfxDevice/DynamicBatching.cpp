#include "Runtime/GfxDevice/DynamicBatching.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/MeshDrawSupport.h"
#include "Runtime/Threading/JobQueue.h"

namespace DynamicBatchingDetail
{
constexpr uint32_t kChannelNormal = 1, kChannelTangent = 2, kChannelColor = 3, kChannelTexCoord0 = 4;
constexpr uint32_t kColorAndTexCoordBits = 0xFF8u; // channels 3-11
constexpr uint32_t kTexCoordBits = 0xFF0u; // channels 4-11
constexpr uint32_t kChannelBits = (1u << VertexChannelsInfo::kChannelCount) - 1;
constexpr uint32_t kJobIndexBudgetMin = 4000;
// The job memory starts with this header; the chunk array the device sees follows it.
struct JobBlockHeader
{
    uint32_t capacity;
    uint32_t padding[3];
};
static_assert(sizeof(JobBlockHeader) == 16);

JobBlockHeader* HeaderOf(void* chunks)
{
    return reinterpret_cast<JobBlockHeader*>(static_cast<uint8_t*>(chunks) - sizeof(JobBlockHeader));
}

DynamicBatchJob* JobsOf(void* chunks)
{
    return reinterpret_cast<DynamicBatchJob*>(static_cast<GeometryJobChunk*>(chunks) + HeaderOf(chunks)->capacity);
}

SharedMeshData* MeshOf(const RenderNode& node, bool allowAdditionalStream)
{
    if (node.rendererType == RenderNode::kRendererMesh)
        return allowAdditionalStream || node.additionalStreamMesh == nullptr ? node.mesh : nullptr;
    return node.rendererType >= RenderNode::kRendererFirstOtherMeshType ? node.mesh : nullptr;
}

const SubMeshData& SubMeshOf(const SharedMeshData& mesh, uint32_t index)
{
    return mesh.subMeshes[std::min<size_t>(index, mesh.subMeshes.size() - 1)];
}

uint32_t ChannelBytes(const ChannelInfo& channel)
{
    return uint32_t(GetVertexFormatSize(channel.format)) * (channel.dimension & ChannelInfo::kDimensionMask);
}

ChannelInfo DefaultChannel(uint32_t channel)
{
    // Synthesized channels: float normals and tangents, 8-bit colour, float texture coordinates.
    if (channel == kChannelNormal)
        return ChannelInfo{0, 0, 0, 3};
    if (channel == kChannelTangent)
        return ChannelInfo{0, 0, 0, 4};
    if (channel == kChannelColor)
        return ChannelInfo{0, 0, 2, 4};
    return ChannelInfo{0, 0, 0, 2};
}

void DrawAlone(const RenderNodeQueue& queue, const RenderBatchItem& item)
{
    const RenderNode& node = queue.GetNode(item.nodeIndex);
    GetGfxDevice().SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    if (node.drawCallback != nullptr)
        node.drawCallback(queue, &item, 1);
}

void TransformPoint(const float* m, const float* in, float* out)
{
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row];
}

void TransformDirection(const float* m, const float* in, float* out, bool normalize)
{
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2];
    if (!normalize)
        return;
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i)
            out[i] /= length;
}

void WriteIndices(const DynamicBatchJob& job, uint8_t* destination)
{
    uint16_t* out = reinterpret_cast<uint16_t*>(destination);
    uint32_t vertexBase = uint32_t(job.firstVertex);
    for (int32_t e = 0; e < job.entryCount; ++e)
    {
        const DynamicBatchEntry& entry = job.entries[e];
        const int32_t rebase = int32_t(vertexBase) - entry.firstVertex;
        const uint16_t* in = entry.indices;
        const int32_t count = entry.indices != nullptr ? entry.indexCount : 0;
        if (job.topology == kPrimitiveQuads)
        {
            for (int32_t q = 0; q + 3 < count; q += 4)
            {
                const uint16_t quad[6] = {in[q], in[q + 1], in[q + 2], in[q], in[q + 2], in[q + 3]};
                for (uint16_t index : quad)
                    *out++ = uint16_t(index + rebase);
            }
        }
        else if (job.topology == kPrimitiveTriangleStrip)
        {
            // Degenerate triangles join the strips; an odd strip gets one more to keep the winding.
            if (e > 0 && count > 0)
            {
                *out = out[-1];
                ++out;
                *out++ = uint16_t(in[0] + rebase);
            }
            for (int32_t i = 0; i < count; ++i)
                *out++ = uint16_t(in[i] + rebase);
            if (count & 1)
            {
                *out = out[-1];
                ++out;
            }
        }
        else
            for (int32_t i = 0; i < count; ++i)
                *out++ = uint16_t(in[i] + rebase);
        vertexBase += uint32_t(entry.vertexCount);
    }
}

void BatchJob(void* chunks, unsigned index)
{
    const GeometryJobChunk& range = static_cast<GeometryJobChunk*>(chunks)[index];
    const DynamicBatchJob& job = JobsOf(chunks)[index];
    if (range.vertexData != nullptr)
    {
        uint8_t* out = static_cast<uint8_t*>(range.vertexData);
        for (int32_t e = 0; e < job.entryCount; ++e)
        {
            const DynamicBatchEntry& entry = job.entries[e];
            out += size_t(CopyTransformedVertices(out, entry.worldMatrix, entry.vertexData, uint32_t(entry.firstVertex),
                uint32_t(entry.vertexCount), entry.sourceLayout, entry.transformFlags, -1)) * uint32_t(job.vertexStride);
        }
    }
    if (range.indexData != nullptr)
        WriteIndices(job, static_cast<uint8_t*>(range.indexData));
}

void CleanUpJobs(void* chunks)
{
    KELVO_FREE(kMemTempJobAlloc, HeaderOf(chunks));
}

// Allocates the ranges and jobs of one group in one block.
GeometryJobChunk* AllocateGroup(uint32_t capacity)
{
    const size_t bytes = sizeof(JobBlockHeader) + capacity * (sizeof(GeometryJobChunk) + sizeof(DynamicBatchJob));
    JobBlockHeader* header = static_cast<JobBlockHeader*>(KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
    header->capacity = capacity;
    return reinterpret_cast<GeometryJobChunk*>(header + 1);
}

// The vertex layout of the batch: one stream, available and synthesized channels in order.
uint32_t BuildBatchLayout(uint32_t requested, uint32_t present, const VertexChannelsInfo& first,
    VertexChannelsInfo& layout)
{
    uint32_t offset = 0;
    ChannelInfo previous{};
    for (uint32_t c = 0; c < uint32_t(VertexChannelsInfo::kChannelCount); ++c)
    {
        if (present & (1u << c))
        {
            ChannelInfo record = (first.channels[c].dimension != 0) ? first.channels[c] : DefaultChannel(c);
            record.stream = 0;
            record.offset = uint8_t(offset);
            offset += ChannelBytes(record);
            layout.channels[c] = previous = record;
        }
        else if (requested & (1u << c))
            layout.channels[c] = previous; // shares the previous channel's data
    }
    return offset;
}

struct GroupBuilder
{
    GfxDevice& device;
    const RenderNodeQueue& queue;
    int32_t topology;
    uint32_t stride;
    int32_t availableChannels;
    VertexDeclaration* declaration;
    uint32_t budget;
    int32_t synthesizedFlags;

    GeometryJobChunk* ranges = nullptr;
    DynamicBatchJob* jobs = nullptr;
    uint32_t capacity = 0;
    uint32_t jobCount = 0;
    DynamicBatchJob* open = nullptr;
    uint32_t groupVertices = 0, groupIndices = 0;

    void Begin(uint32_t itemsLeft)
    {
        capacity = std::min(itemsLeft, kDynamicBatchMaxJobsPerGroup);
        ranges = AllocateGroup(capacity);
        jobs = JobsOf(ranges);
        jobCount = 0;
        open = nullptr;
        groupVertices = groupIndices = 0;
    }
    void OpenJob()
    {
        open = &jobs[jobCount];
        open->topology = topology;
        open->firstVertex = int32_t(groupVertices);
        open->availableChannels = availableChannels;
        open->vertexStride = int32_t(stride);
        open->entryCount = 0;
        GeometryJobChunk& range = ranges[jobCount];
        range = GeometryJobChunk{nullptr, nullptr, 0, 0, stride, 2};
    }
    void CloseJob()
    {
        if (open == nullptr)
            return;
        if (open->entryCount > 0)
            ++jobCount;
        open = nullptr;
    }
    void End()
    {
        CloseJob();
        if (jobCount == 0)
        {
            CleanUpJobs(ranges);
            return;
        }
        device.ReserveSharedGeometryBuffer(2, groupVertices, stride);
        device.ReserveSharedGeometryBuffer(GeometryBufferChunk::kKindIndices, groupIndices, 2);
        GeometryBufferChunk vertexChunk{nullptr, 0, 2, 0, nullptr};
        GeometryBufferChunk indexChunk{nullptr, 0, GeometryBufferChunk::kKindIndices, 0, nullptr};
        const int32_t handle = int32_t(GetGeometryJobTable().GetJobCounter().Next());
        const uint32_t totalVertices = groupVertices, totalIndices = groupIndices;
        device.ScheduleDynamicGeometryJob(handle, BatchJob, CleanUpJobs, nullptr, ranges, int32_t(jobCount),
            &vertexChunk, &indexChunk);
        device.SetWorldMatrixAndType(Matrix4x4f(), 0);
        const int32_t drawTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
        const DrawBuffersRange range{drawTopology, 0, totalIndices, 0, 0, totalVertices, 0, 0};
        device.DrawGeometryJobBuffers(&vertexChunk, stride, &indexChunk, 2, handle, &range, 1, declaration);
        ranges = nullptr;
    }
};
}

uint64_t PackBatchSourceLayout(uint32_t secondOffset, uint32_t secondBytes, uint32_t secondStride, uint32_t stride0)
{
    return uint64_t(secondOffset) | uint64_t(secondBytes & 0xFF) << 32 | uint64_t(secondStride & 0xFF) << 40
        | uint64_t(stride0 & 0xFF) << 48;
}

uint32_t WidenBatchChannelMask(uint32_t channelMask)
{
    const uint32_t wanted = channelMask & DynamicBatchingDetail::kColorAndTexCoordBits;
    if (wanted == 0)
        return channelMask;
    const uint32_t low = uint32_t(std::countr_zero(wanted));
    const uint32_t high = 31u - uint32_t(std::countl_zero(wanted));
    const uint32_t filled = ((2u << high) - 1u) & ~((1u << low) - 1u);
    return channelMask | filled;
}

bool CanBatchDynamically(const SharedMeshData& mesh, uint32_t channelMask, uint32_t vertexCount,
    uint32_t subMeshNotBatchable)
{
    const uint32_t channels = uint32_t(std::popcount(channelMask & DynamicBatchingDetail::kChannelBits));
    return vertexCount <= kDynamicBatchMeshVertexLimit && mesh.vertexData != nullptr
        && channels * vertexCount <= kDynamicBatchChannelVertexLimit && mesh.readable != 0
        && subMeshNotBatchable == 0 && mesh.notBatchable == 0;
}

uint32_t BatchIndexCount(int32_t topology, uint32_t indexCount, bool firstInGroup)
{
    if (topology == kPrimitiveTriangleStrip)
        return indexCount + (indexCount & 1) + (firstInGroup ? 0 : 2);
    if (topology == kPrimitiveQuads)
        return indexCount / 4 * 6;
    return indexCount;
}

uint32_t CopyTransformedVertices(uint8_t* destination, const float* m, const uint8_t* vertexData,
    uint32_t firstVertex, uint32_t vertexCount, uint64_t sourceLayout, int32_t flags, int32_t)
{
    using DynamicBatchingDetail::TransformDirection;
    const uint32_t stride0 = uint32_t(sourceLayout >> 48) & 0xFF;
    const uint8_t* source = vertexData + size_t(firstVertex) * stride0;
    const uint32_t color = 0xFFFFFFFFu;
    const float up[3] = {0.0f, 0.0f, 1.0f};
    const float along[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t v = 0; v < vertexCount; ++v, source += stride0)
    {
        float in[4], out[3];
        uint32_t read = 12;
        std::memcpy(in, source, 12);
        DynamicBatchingDetail::TransformPoint(m, in, out);
        std::memcpy(destination, out, 12);
        destination += 12;
        if (flags & (kBatchNormalAvailable | kBatchNormalSynthesized))
        {
            if (flags & kBatchNormalAvailable)
            {
                std::memcpy(in, source + read, 12);
                TransformDirection(m, in, out, (flags & kBatchNormalizeNormals) != 0);
                read += 12;
            }
            else
                std::memcpy(out, up, 12);
            std::memcpy(destination, out, 12);
            destination += 12;
        }
        else if (flags & kBatchNormalFromScaledMesh)
            read += 12;
        if (flags & (kBatchTangentAvailable | kBatchTangentSynthesized))
        {
            if (flags & kBatchTangentAvailable)
            {
                std::memcpy(in, source + read, 16);
                TransformDirection(m, in, out, false);
                read += 16;
            }
            else
            {
                std::memcpy(in, along, 16);
                std::memcpy(out, along, 12);
            }
            std::memcpy(destination, out, 12);
            std::memcpy(destination + 12, &in[3], 4);
            destination += 16;
        }
        if (flags & kBatchColorSynthesized)
        {
            std::memcpy(destination, &color, 4);
            destination += 4;
        }
        const uint32_t rest = stride0 > read ? stride0 - read : 0;
        std::memcpy(destination, source + read, rest);
        destination += rest;
        if (flags & kBatchTexCoordSynthesized)
        {
            std::memset(destination, 0, 8);
            destination += 8;
        }
    }
    return vertexCount;
}

void BuildDynamicBatch(GfxDevice& device, const RenderNodeQueue& queue, const RenderBatchItem* items,
    uint32_t itemCount, uint32_t requested, uint32_t available, const VertexChannelsInfo& firstLayout, int32_t topology)
{
    using namespace DynamicBatchingDetail;
    const uint32_t missing = requested & ~available;
    uint32_t synthesized = missing & ((1u << kChannelNormal) | (1u << kChannelTangent) | (1u << kChannelColor));
    if ((missing & kTexCoordBits) != 0 && (available & (1u << kChannelTexCoord0)) == 0)
        synthesized |= missing & kTexCoordBits;
    VertexChannelsInfo layout;
    const uint32_t stride = BuildBatchLayout(requested, available | synthesized, firstLayout, layout);
    const int32_t workers = std::max(1, GetJobQueueThreadCount());
    const uint32_t budget = std::max(kJobIndexBudgetMin, kDynamicBatchMaxIndices / uint32_t(workers));
    int32_t baseFlags = int32_t((available >> kChannelNormal) & 3);
    if (synthesized & (1u << kChannelNormal))
        baseFlags |= kBatchNormalSynthesized;
    if (synthesized & (1u << kChannelColor))
        baseFlags |= kBatchColorSynthesized;
    if (synthesized & kTexCoordBits)
        baseFlags |= kBatchTexCoordSynthesized;
    if (synthesized & (1u << kChannelTangent))
        baseFlags |= kBatchTangentSynthesized;

    // The meshes whose data the jobs read, each referenced once.
    dynamic_array<SharedMeshData*> meshes(kMemTempAlloc);
    meshes.reserve(itemCount);
    GroupBuilder group{device, queue, topology, stride, int32_t(available), device.GetVertexDeclarationCached(layout, 1),
        budget, baseFlags};
    const SharedMeshData* previousMesh = nullptr;
    uint32_t next = 0;
    while (next < itemCount)
    {
        group.Begin(itemCount - next);
        bool firstStrip = true;
        for (; next < itemCount && group.jobCount < group.capacity; ++next)
        {
            const RenderNode& node = queue.GetNode(items[next].nodeIndex);
            SharedMeshData* mesh = MeshOf(node, true);
            if (mesh == nullptr || mesh->subMeshes.empty())
                continue;
            const SubMeshData& subMesh = SubMeshOf(*mesh, items[next].subMeshIndex);
            const uint32_t indexCount = BatchIndexCount(topology, subMesh.indexCount, firstStrip);
            if (subMesh.vertexCount == 0 || subMesh.indexCount == 0)
                continue;
            if (group.groupIndices + indexCount >= kDynamicBatchMaxIndices)
            {
                if (group.jobCount != 0 || group.open != nullptr)
                    break;
                // Too large for any group (quads grow when they become triangles): drawn alone.
                DrawAlone(queue, items[next]);
                continue;
            }
            if (mesh != previousMesh)
            {
                meshes.push_back(mesh);
                mesh->refCount.fetch_add(1, std::memory_order_relaxed);
                previousMesh = mesh;
            }
            if (group.open == nullptr)
                group.OpenJob();
            DynamicBatchEntry& entry = group.open->entries[group.open->entryCount++];
            std::memcpy(entry.worldMatrix, node.worldMatrix.GetPtr(), sizeof(entry.worldMatrix));
            const bool inside = uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 <= mesh->indexDataSize;
            entry.indices = inside && mesh->indexData != nullptr
                ? reinterpret_cast<const uint16_t*>(mesh->indexData + subMesh.firstByte) : nullptr;
            entry.vertexData = mesh->vertexData;
            entry.indexCount = int32_t(subMesh.indexCount);
            entry.firstVertex = int32_t(subMesh.firstVertex);
            entry.vertexCount = int32_t(subMesh.vertexCount);
            entry.sourceLayout = PackBatchSourceLayout(0, 0, 0, mesh->stream0Stride);
            entry.transformFlags = baseFlags;
            if (available & (1u << kChannelNormal))
                entry.transformFlags |= (node.flags & RenderNode::kFlagScaled) ? kBatchNormalizeNormals : 0;
            else if (mesh->availableChannels & (1u << kChannelNormal))
                entry.transformFlags |= kBatchNormalFromScaledMesh;
            firstStrip = false;
            GeometryJobChunk& range = group.ranges[group.jobCount];
            range.vertexCount += subMesh.vertexCount;
            range.indexCount += indexCount;
            group.groupVertices += subMesh.vertexCount;
            group.groupIndices += indexCount;
            if (range.indexCount >= budget || group.open->entryCount == int32_t(kDynamicBatchMaxEntriesPerJob))
            {
                group.CloseJob();
                if (topology == kPrimitiveTriangleStrip)
                {
                    ++next;
                    break;
                }
            }
        }
        group.End();
    }
    for (SharedMeshData* mesh : meshes)
        device.ReleaseSharedMeshData(mesh);
}

void DrawRenderNodesBatched(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t itemCount,
    const DynamicBatchingSettings& settings, uint32_t channelMask)
{
    using namespace DynamicBatchingDetail;
    if (itemCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const RenderNode& firstNode = queue.GetNode(items[0].nodeIndex);
    if (firstNode.rendererProperties != nullptr)
        device.SetShaderPropertiesShared(*firstNode.rendererProperties);
    const uint32_t batchMask = WidenBatchChannelMask(channelMask);
    uint32_t at = 0;
    while (at < itemCount)
    {
        const RenderNode& node = queue.GetNode(items[at].nodeIndex);
        const SharedMeshData* mesh = MeshOf(node, true);
        if (mesh == nullptr || mesh->vertexInputState == nullptr || mesh->subMeshes.empty())
        {
            ++at;
            continue;
        }
        const SubMeshData& subMesh = SubMeshOf(*mesh, items[at].subMeshIndex);
        const bool strips = subMesh.topology == kPrimitiveTriangleStrip;
        uint32_t indexTotal = subMesh.indexCount + (strips ? 1 : 0);
        uint32_t end = at + 1;
        if (node.staticBatchMarker != 0)
        {
            for (; end < itemCount; ++end)
            {
                const RenderNode& other = queue.GetNode(items[end].nodeIndex);
                const SharedMeshData* otherMesh = MeshOf(other, true);
                if (other.staticBatchRoot != node.staticBatchRoot || otherMesh == nullptr)
                    break;
                if (otherMesh->subMeshes.empty())
                    continue;
                const SubMeshData& otherSub = SubMeshOf(*otherMesh, items[end].subMeshIndex);
                const uint32_t added = otherSub.indexCount + (strips ? 3 : 0);
                if (otherMesh->vertexInputState != mesh->vertexInputState
                    || ((otherMesh->availableChannels ^ mesh->availableChannels) & channelMask) != 0
                    || otherSub.topology != subMesh.topology || indexTotal + added > kStaticBatchMaxIndices)
                    break;
                indexTotal += added;
            }
            if (node.drawCallback != nullptr)
                node.drawCallback(queue, items + at, end - at);
            at = end;
            continue;
        }
        if (node.additionalStreamMesh != nullptr || subMesh.topology == kPrimitiveLineStrip
            || !settings.dynamicBatching || indexTotal >= kDynamicBatchMaxIndices
            || (node.flags & RenderNode::kFlagNeverBatchDynamically) != 0
            || !CanBatchDynamically(*mesh, batchMask, subMesh.vertexCount, subMesh.notBatchable))
        {
            DrawAlone(queue, items[at]);
            ++at;
            continue;
        }
        const uint32_t runAvailable = mesh->availableChannels & batchMask;
        uint32_t vertexTotal = subMesh.vertexCount;
        for (; end < itemCount; ++end)
        {
            const RenderNode& other = queue.GetNode(items[end].nodeIndex);
            if (other.staticBatchMarker != 0 || (other.flags & RenderNode::kFlagNeverBatchDynamically) != 0)
                break;
            const SharedMeshData* otherMesh = MeshOf(other, false);
            if (otherMesh == nullptr)
                break;
            if (otherMesh->subMeshes.empty())
                continue;
            const SubMeshData& otherSub = SubMeshOf(*otherMesh, items[end].subMeshIndex);
            const uint32_t added = otherSub.indexCount + (strips ? 3 : 0);
            bool same = otherSub.topology == subMesh.topology
                && CanBatchDynamically(*otherMesh, batchMask, otherSub.vertexCount, otherSub.notBatchable)
                && vertexTotal + otherSub.vertexCount <= kDynamicBatchMaxVertices
                && indexTotal + added <= kDynamicBatchMaxIndices && otherMesh->vertexInputState == mesh->vertexInputState
                && (otherMesh->availableChannels & batchMask) == runAvailable;
            for (uint32_t c = 3; same && c < uint32_t(VertexChannelsInfo::kChannelCount); ++c)
                if (batchMask & (1u << c))
                    same = otherMesh->channels.channels[c].format == mesh->channels.channels[c].format
                        && otherMesh->channels.channels[c].dimension == mesh->channels.channels[c].dimension;
            if (!same)
                break;
            vertexTotal += otherSub.vertexCount;
            indexTotal += added;
        }
        if (vertexTotal == 0 || indexTotal == 0)
        {
            at = end;
            continue;
        }
        if (end - at >= 2)
            BuildDynamicBatch(device, queue, items + at, end - at, batchMask & kChannelBits, runAvailable,
                mesh->channels, subMesh.topology);
        else
            DrawAlone(queue, items[at]);
        at = end;
    }
}
