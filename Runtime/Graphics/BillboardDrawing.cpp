#include "Runtime/Graphics/BillboardRenderer.h"
// Billboard drawing: geometry writing (single and in job-written batches), the per-draw
// properties, the camera vectors and the node callbacks.

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/BillboardAsset.h"
#include "Runtime/Graphics/RenderNodeDraws.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/SharedObject.h"

namespace BillboardDrawingDetail
{
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr uint8_t kFormatFloat = 0;
constexpr uint32_t kMaxBatchVertices = 65535;
const char* const kFaceCameraKeyword = "BILLBOARD_FACE_CAMERA_POS";

VertexChannelsInfo BillboardLayout()
{
    VertexChannelsInfo info{};
    info.channels[VertexChannelsInfo::kChannelPosition] = ChannelInfo{0, 0, kFormatFloat, 3};
    info.channels[VertexChannelsInfo::kChannelTexCoord0] = ChannelInfo{0, 12, kFormatFloat, 2};
    info.channels[VertexChannelsInfo::kChannelTexCoord0 + 1] = ChannelInfo{0, 20, kFormatFloat, 4};
    return info;
}

int32_t BuiltinVectorIndex(const char* name)
{
    for (int32_t i = 0; i < BuiltinParamNames::kVectorCount; ++i)
        if (std::strcmp(GetBuiltinVectorName(i), name) == 0)
            return i;
    return -1;
}

// The records of one DrawBatched call; jobs hold a reference while they write.
class RecordArray : public ThreadSharedObject<RecordArray>
{
public:
    explicit RecordArray(MemLabelId label) : ThreadSharedObject<RecordArray>(label), records(label) {}
    dynamic_array<BillboardRecord> records;
};

// One geometry job: its range of the shared records and where it writes.
struct GeometryJob
{
    BillboardData* data; // one reference, dropped by the job
    RecordArray* records; // one reference, dropped by the job
    const BillboardRecord* recordBase;
    uint32_t first, end;
    uint8_t* vertexMemory; // the batch's
    uint16_t* indexMemory; // the batch's
};

void RunGeometryJob(void* userData, unsigned index)
{
    GeometryJob& job = static_cast<GeometryJob*>(userData)[index];
    const BillboardData& data = *job.data;
    const uint32_t vertexCount = uint32_t(data.vertices.size());
    const size_t indexCount = data.indices.size();
    WriteBillboardGeometry(job.vertexMemory + size_t(job.first) * vertexCount * kBillboardVertexStride,
        job.indexMemory + size_t(job.first) * indexCount, data, job.recordBase, job.first, job.end, job.first * vertexCount);
    job.data->Release();
    if (job.records != nullptr)
        job.records->Release();
}

const BillboardNodeData* NodeDataOf(const RenderNode& node)
{
    const BillboardNodeData* data = static_cast<const BillboardNodeData*>(node.rendererData);
    return data != nullptr && data->data != nullptr ? data : nullptr;
}

bool IsDrawable(const BillboardNodeData& data)
{
    return data.parameters.widthScale > 0.0f && data.parameters.heightScale > 0.0f && !data.data->vertices.empty();
}

BillboardRecord RecordOf(const RenderNode& node, const BillboardNodeData& data)
{
    return BillboardRecord{data.data, Vector3f(node.worldMatrix.Get(0, 3), node.worldMatrix.Get(1, 3), node.worldMatrix.Get(2, 3)),
        data.parameters};
}

void ApplyProperties(GfxDevice& device, const BillboardData& data)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetBillboardProperties(sheet, data);
    device.SetShaderPropertiesCopied(sheet);
}

void DrawBatch(GfxDevice& device, VertexDeclaration* declaration, RecordArray& array, uint32_t first, uint32_t count)
{
    const BillboardData& data = *array.records[first].data;
    const uint64_t vertices = uint64_t(count) * data.vertices.size();
    const uint64_t indices = uint64_t(count) * data.indices.size();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    if (!vbo.GetChunk16(kBillboardVertexStride, vertices, indices, kPrimitiveTriangles, chunk))
        return;
    dynamic_array<BillboardJobRange> ranges(kMemTempAlloc);
    SplitBillboardJobs(count, ranges);
    dynamic_array<GeometryJob> jobs(kMemTempJobAlloc);
    jobs.resize_uninitialized(ranges.size());
    for (size_t j = 0; j < ranges.size(); ++j)
    {
        array.records[first].data->Retain();
        array.Retain();
        jobs[j] = GeometryJob{array.records[first].data, &array, array.records.data() + first, ranges[j].first, ranges[j].end,
            chunk.vertices, chunk.indices};
    }
    JobFence fence;
    ScheduleJobForEach(fence, &RunGeometryJob, jobs.data(), int(jobs.size()));
    SyncFence(fence);
    vbo.ReleaseChunk(vertices, indices);
    ApplyProperties(device, data);
    vbo.DrawChunk(declaration);
}
}

using namespace BillboardDrawingDetail;

// ---- geometry

void WriteBillboardGeometry(uint8_t* vertexMemory, uint16_t* indexMemory, const BillboardData& data,
    const BillboardRecord* records, uint32_t first, uint32_t end, uint32_t baseVertex)
{
    const uint32_t vertexCount = uint32_t(data.vertices.size());
    const size_t indexCount = data.indices.size();
    uint16_t* indexOut = indexMemory;
    for (uint32_t r = first; r < end; ++r)
    {
        for (size_t i = 0; i < indexCount; ++i)
            indexOut[i] = uint16_t(data.indices[i] + baseVertex);
        indexOut += indexCount;
        baseVertex += vertexCount;
    }
    float* out = reinterpret_cast<float*>(vertexMemory);
    for (uint32_t r = first; r < end; ++r)
    {
        const BillboardRecord& record = records[r];
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            out[0] = record.position.x;
            out[1] = record.position.y;
            out[2] = record.position.z;
            out[3] = data.vertices[v].x;
            out[4] = data.vertices[v].y;
            out[5] = record.parameters.widthScale;
            out[6] = record.parameters.heightScale;
            out[7] = record.parameters.rotation;
            out[8] = record.parameters.unused;
            out += kBillboardVertexStride / sizeof(float);
        }
    }
}

void SplitBillboardJobs(uint32_t count, dynamic_array<BillboardJobRange>& out)
{
    out.clear();
    if (count == 0)
        return;
    const uint32_t jobs = count < kBillboardsPerJob ? 1 : count / kBillboardsPerJob;
    const uint32_t size = count / jobs;
    for (uint32_t j = 0; j < jobs; ++j)
        out.push_back(BillboardJobRange{j * size, j + 1 == jobs ? count : (j + 1) * size});
}

uint32_t GetBillboardBatchLimit(uint32_t verticesPerBillboard)
{
    return verticesPerBillboard == 0 ? 0 : kMaxBatchVertices / verticesPerBillboard;
}

void WriteBillboardBatch(uint8_t* vertexMemory, uint16_t* indexMemory, const BillboardData& data,
    const BillboardRecord* records, uint32_t count)
{
    dynamic_array<BillboardJobRange> ranges(kMemTempAlloc);
    SplitBillboardJobs(count, ranges);
    dynamic_array<GeometryJob> jobs(kMemTempJobAlloc);
    jobs.resize_uninitialized(ranges.size());
    BillboardData& shared = const_cast<BillboardData&>(data); // only its count changes
    for (size_t j = 0; j < ranges.size(); ++j)
    {
        shared.Retain();
        jobs[j] = GeometryJob{&shared, nullptr, records, ranges[j].first, ranges[j].end, vertexMemory, indexMemory};
    }
    JobFence fence;
    ScheduleJobForEach(fence, &RunGeometryJob, jobs.data(), int(jobs.size()));
    SyncFence(fence);
}

void SetBillboardProperties(ShaderPropertySheet& sheet, const BillboardData& data)
{
    const int32_t images = int32_t(data.imageTexCoords.size());
    sheet.Reserve(images + 2);
    sheet.SetVector(ShaderPropertyID("kelvo_BillboardInfo"), Vector4f(float(images), float(images) / kTwoPi, 0, 0));
    sheet.SetVector(ShaderPropertyID("kelvo_BillboardSize"), Vector4f(data.width, data.height, data.bottom, 0));
    if (images > 0)
        sheet.SetArray(ShaderPropertyID("kelvo_BillboardImageTexCoords"), kShaderPropVector, data.imageTexCoords.data(), images);
}

VertexDeclaration* GetBillboardVertexDeclaration(GfxDevice& device)
{
    // The layout never changes: build it once.
    static const VertexChannelsInfo s_Layout = BillboardLayout();
    return device.GetVertexDeclaration(s_Layout);
}

// ---- camera vectors

int32_t GetBillboardTangentIndex()
{
    static const int32_t s_Index = BuiltinVectorIndex("kelvo_BillboardTangent");
    return s_Index;
}

int32_t GetBillboardNormalIndex()
{
    static const int32_t s_Index = BuiltinVectorIndex("kelvo_BillboardNormal");
    return s_Index;
}

int32_t GetBillboardCameraParamsIndex()
{
    static const int32_t s_Index = BuiltinVectorIndex("kelvo_BillboardCameraParams");
    return s_Index;
}

BillboardCameraVectors CalculateBillboardCameraVectors(const Matrix4x4f& viewMatrix)
{
    const Vector3f forward(viewMatrix.Get(2, 0), viewMatrix.Get(2, 1), viewMatrix.Get(2, 2));
    const Vector3f up(0, 1, 0);
    const Vector3f side = Cross(forward, up);
    BillboardCameraVectors out;
    // Looking straight up or down there is no side: the camera's own x axis serves.
    out.tangent = SqrMagnitude(side) <= 1e-6f ? Vector3f(viewMatrix.Get(0, 0), viewMatrix.Get(0, 1), viewMatrix.Get(0, 2))
                                               : Normalize(side);
    out.normal = Normalize(Cross(up, out.tangent));
    out.angle = std::atan2(-out.tangent.x, out.tangent.z);
    if (out.angle < 0.0f)
        out.angle += kTwoPi;
    return out;
}

void SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
    const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition)
{
    const int32_t keyword = GetKeywordIndex(kFaceCameraKeyword);
    if (faceCameraPosition)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
    const BillboardCameraVectors vectors = CalculateBillboardCameraVectors(viewMatrix);
    builtins.vectors[GetBillboardTangentIndex()] = Vector4f(vectors.tangent.x, vectors.tangent.y, vectors.tangent.z, 0);
    builtins.vectors[GetBillboardNormalIndex()] = Vector4f(vectors.normal.x, vectors.normal.y, vectors.normal.z, 0);
    builtins.vectors[GetBillboardCameraParamsIndex()] = Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, vectors.angle);
    builtins.dirty = 1;
}

ScopedBillboardCameraParams::ScopedBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins)
    : m_Keywords(keywords), m_Builtins(builtins)
{
    m_KeywordWasOn = keywords.IsEnabled(GetKeywordIndex(kFaceCameraKeyword));
    m_Saved[0] = builtins.vectors[GetBillboardTangentIndex()];
    m_Saved[1] = builtins.vectors[GetBillboardNormalIndex()];
    m_Saved[2] = builtins.vectors[GetBillboardCameraParamsIndex()];
}

ScopedBillboardCameraParams::~ScopedBillboardCameraParams()
{
    if (!m_WasSet)
        return;
    const int32_t keyword = GetKeywordIndex(kFaceCameraKeyword);
    if (m_KeywordWasOn)
        m_Keywords.Enable(keyword);
    else
        m_Keywords.Disable(keyword);
    m_Builtins.vectors[GetBillboardTangentIndex()] = m_Saved[0];
    m_Builtins.vectors[GetBillboardNormalIndex()] = m_Saved[1];
    m_Builtins.vectors[GetBillboardCameraParamsIndex()] = m_Saved[2];
    m_Builtins.dirty = 1;
}

void ScopedBillboardCameraParams::Set(bool faceCameraPosition, const Matrix4x4f& viewMatrix, const Vector3f& cameraPosition)
{
    m_WasSet = true;
    SetBillboardCameraParams(m_Keywords, m_Builtins, faceCameraPosition, viewMatrix, cameraPosition);
}

// ---- node callbacks

namespace BillboardDrawingDetail
{
void DrawSingle(GfxDevice& device, const RenderNode& node)
{
    const BillboardNodeData* data = NodeDataOf(node);
    if (data == nullptr || !IsDrawable(*data))
        return;
    const BillboardData& geometry = *data->data;
    const BillboardRecord record = RecordOf(node, *data);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    const uint32_t vertices = uint32_t(geometry.vertices.size());
    const uint32_t indices = uint32_t(geometry.indices.size());
    if (!vbo.GetChunk16(kBillboardVertexStride, vertices, indices, kPrimitiveTriangles, chunk))
        return;
    WriteBillboardGeometry(chunk.vertices, chunk.indices, geometry, &record, 0, 1, 0);
    vbo.ReleaseChunk(vertices, indices);
    ApplyProperties(device, geometry);
    vbo.DrawChunk(GetBillboardVertexDeclaration(device));
}

void DrawBatched(GfxDevice& device, const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t count)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    VertexDeclaration* declaration = GetBillboardVertexDeclaration(device);
    RecordArray* array = KELVO_NEW(RecordArray, kMemTempJobAlloc)(kMemTempJobAlloc);
    array->records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(items[i].nodeIndex);
        const BillboardNodeData* data = NodeDataOf(node);
        if (data != nullptr && IsDrawable(*data))
            array->records.push_back(RecordOf(node, *data));
    }
    // Each batch takes the first record left and as many following records of the same data as
    // fit; the records of other data keep their order for the batches after it.
    BillboardRecord* records = array->records.data();
    const uint32_t total = uint32_t(array->records.size());
    for (uint32_t start = 0; start < total;)
    {
        const BillboardData* data = records[start].data;
        const uint32_t limit = GetBillboardBatchLimit(uint32_t(data->vertices.size()));
        BillboardRecord* end = std::stable_partition(records + start, records + total,
            [data](const BillboardRecord& record) { return record.data == data; });
        const uint32_t count = std::min(uint32_t(end - (records + start)), limit);
        DrawBatch(device, declaration, *array, start, count);
        start += count;
    }
    array->Release();
}
}

void DrawBillboardNodes(const RenderNodeQueue& queue, const RenderBatchItem* items, uint32_t count)
{
    if (count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const RenderNode& first = queue.GetNode(items[0].nodeIndex);
    ApplyRenderNodeCustomProperties(device, first, items[0].subMeshIndex);
    if (count == 1)
        DrawSingle(device, first);
    else
        DrawBatched(device, queue, items, count);
}

void ReleaseBillboardNodeData(const RenderNodeQueue& queue, uint32_t nodeIndex)
{
    BillboardNodeData* data = const_cast<BillboardNodeData*>(static_cast<const BillboardNodeData*>(queue.GetNode(nodeIndex).rendererData));
    if (data == nullptr || data->data == nullptr)
        return;
    data->data->Release();
    data->data = nullptr;
}
