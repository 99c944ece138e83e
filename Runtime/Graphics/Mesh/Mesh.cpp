#include "Runtime/Graphics/Mesh/Mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Graphics/TriangleStrips.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Utilities/HandleAllocator.h"

namespace MeshFile
{
RuntimeStatic<HandleAllocator> g_MeshIDGenerator(kMemResource, "Rendering", "MeshIDGenerator");

HandleAllocator& IDGenerator()
{
    return g_MeshIDGenerator.IsCreated() ? *g_MeshIDGenerator.Get() : *g_MeshIDGenerator.Create();
}

void ReleaseShared(SharedMeshData*& data)
{
    ReleaseSharedMeshDataReference(data);
    data = nullptr;
}

// The devices hand back the references uploads and jobs took through this release; the
// first mesh installs it.
void EnsureDeviceRelease()
{
    static const bool installed = (SetSharedMeshDataRelease(&ReleaseSharedMeshDataReference), true);
    (void)installed;
}

}

namespace MeshFile
{
MeshCollisionBaker g_NoCollisionBaker;
std::atomic<MeshCollisionBaker*> g_CollisionBaker{nullptr};
}

MeshCollisionBaker& GetMeshCollisionBaker()
{
    MeshCollisionBaker* baker = MeshFile::g_CollisionBaker.load(std::memory_order_acquire);
    return baker != nullptr ? *baker : MeshFile::g_NoCollisionBaker;
}

void SetMeshCollisionBaker(MeshCollisionBaker* baker)
{
    MeshFile::g_CollisionBaker.store(baker, std::memory_order_release);
}

Mesh::Mesh(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode)
    , m_SharedData(KELVO_NEW(SharedMeshData, label)(label))
    , m_Buffers(KELVO_NEW(MeshBuffers, label)())
    , m_BoneNameHashes(label)
    , m_BoneBounds(label)
    , m_Users(label)
    , m_BoundsListeners(label)
{
    MeshFile::EnsureDeviceRelease();
    m_Buffers->label = label;
    m_SharedData->subMeshes.push_back(SubMesh{});
    m_SharedData->RefreshBatchView();
}

Mesh::~Mesh()
{
    MeshFile::ReleaseShared(m_SharedData);
    if (m_Buffers != nullptr && m_Buffers->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KELVO_DELETE(m_Buffers, GetMemoryLabel());
}

void Mesh::ReleaseMainThreadResources()
{
    NotifyUsers(kOnDidModifyMeshDelete);
    m_Users.clear();
    dynamic_array<MeshBoundsListener*> listeners(m_BoundsListeners, kMemTempAlloc);
    m_BoundsListeners.clear();
    for (MeshBoundsListener* listener : listeners)
        listener->OnMeshReleased();
    ReleaseCollisionMeshes();
    UnloadGPUData();
    if (m_MeshID != 0)
    {
        MeshFile::IDGenerator().FreeIndex(m_MeshID);
        m_MeshID = 0;
    }
}

void Mesh::OnAfterLoad(AfterLoadMode)
{
    // Streamed vertex data is uploaded when its read finishes.
    if (m_StreamData.path.empty())
        UploadMeshData(!m_IsReadable);
    EnsureMeshID();
}

void Mesh::OnAfterLoadThreaded()
{
    if (!m_StreamData.path.empty())
        return;
    MeshCollisionBaker& baker = GetMeshCollisionBaker();
    if ((m_MeshUsageFlags & kUsageBakeTriangleMesh) && m_CollisionData.triangleMesh == nullptr)
        m_CollisionData.triangleMesh = baker.CreateFromMesh(*this, kCollisionMeshTriangle);
    if ((m_MeshUsageFlags & kUsageBakeConvexMesh) && m_CollisionData.convexMesh == nullptr)
        m_CollisionData.convexMesh = baker.CreateFromMesh(*this, kCollisionMeshConvex);
}

void Mesh::MoveVertexDataToStream(const StreamingInfo& info)
{
    UnshareMeshData();
    m_SharedData->vertices.FreeBytes();
    m_SharedData->RefreshBatchView();
    m_StreamData = info;
}

void* Mesh::GetTriangleCollisionMesh()
{
    if (m_CollisionData.triangleMesh == nullptr)
        m_CollisionData.triangleMesh = GetMeshCollisionBaker().CreateFromMesh(*this, kCollisionMeshTriangle);
    return m_CollisionData.triangleMesh;
}

void* Mesh::GetConvexCollisionMesh()
{
    if (m_CollisionData.convexMesh == nullptr)
        m_CollisionData.convexMesh = GetMeshCollisionBaker().CreateFromMesh(*this, kCollisionMeshConvex);
    return m_CollisionData.convexMesh;
}

void Mesh::ReleaseCollisionMeshes()
{
    MeshCollisionBaker& baker = GetMeshCollisionBaker();
    if (m_CollisionData.triangleMesh != nullptr)
        baker.Release(kCollisionMeshTriangle, m_CollisionData.triangleMesh);
    if (m_CollisionData.convexMesh != nullptr)
        baker.Release(kCollisionMeshConvex, m_CollisionData.convexMesh);
    m_CollisionData = CollisionMeshData();
}

void Mesh::EnsureMeshID()
{
    if (m_MeshID == 0)
        m_MeshID = MeshFile::IDGenerator().AllocateIndex();
}

void Mesh::UnshareMeshData()
{
    if (m_SharedData->refCount.load(std::memory_order_acquire) == 1)
        return;
    SharedMeshData* copy = KELVO_NEW(SharedMeshData, GetMemoryLabel())(GetMemoryLabel());
    copy->CopyFrom(*m_SharedData);
    MeshFile::ReleaseShared(m_SharedData);
    m_SharedData = copy;
}

SharedMeshData* Mesh::AcquireSharedMeshData()
{
    m_SharedData->refCount.fetch_add(1, std::memory_order_relaxed);
    return m_SharedData;
}

// ---- users

void Mesh::AddUser(Object& user)
{
    if (std::find(m_Users.begin(), m_Users.end(), &user) == m_Users.end())
        m_Users.push_back(&user);
}

void Mesh::RemoveUser(Object& user)
{
    auto found = std::find(m_Users.begin(), m_Users.end(), &user);
    if (found == m_Users.end())
        return;
    std::copy(found + 1, m_Users.end(), found);
    m_Users.pop_back();
}

void Mesh::NotifyUsers(const MessageIdentifier& message)
{
    MessageData data(*this, &Mesh::GetTypeStatic());
    // A handler may remove its owner from the list: walk a copy.
    dynamic_array<Object*> users(m_Users, kMemTempAlloc);
    for (Object* user : users)
        SendMessageToObject(*user, message, data);
}

void Mesh::AddBoundsListener(MeshBoundsListener& listener)
{
    if (std::find(m_BoundsListeners.begin(), m_BoundsListeners.end(), &listener) == m_BoundsListeners.end())
        m_BoundsListeners.push_back(&listener);
}

void Mesh::RemoveBoundsListener(MeshBoundsListener& listener)
{
    auto found = std::find(m_BoundsListeners.begin(), m_BoundsListeners.end(), &listener);
    if (found == m_BoundsListeners.end())
        return;
    std::copy(found + 1, m_BoundsListeners.end(), found);
    m_BoundsListeners.pop_back();
}

void Mesh::NotifyBoundsChanged()
{
    NotifyUsers(kOnDidModifyMeshBounds);
    dynamic_array<MeshBoundsListener*> listeners(m_BoundsListeners, kMemTempAlloc);
    for (MeshBoundsListener* listener : listeners)
        listener->OnMeshBoundsChanged();
}

void Mesh::InvalidateDerivedData()
{
    m_CollisionData.MarkOutOfDate();
    m_BoneBounds.clear();
}

void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_ChangeFlags |= kVerticesChanged;
    if (indicesChanged)
        m_ChangeFlags |= kIndicesChanged;
    if (indicesChanged || (channelMask & ChannelBit(kVertexChannelPosition)))
        InvalidateDerivedData();
    m_SharedData->RefreshBatchView();
    NotifyUsers(kOnDidModifyMesh);
}

void Mesh::MarkDynamic()
{
    if (m_ChangeFlags & kDynamic)
        return;
    m_ChangeFlags |= kDynamic;
    SetChannelsDirty(GetChannelMask(), true);
}

// ---- layout

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t formatChangeMask,
    const ChannelFormats& formats, const StreamLayout& layout)
{
    const uint32_t current = GetChannelMask();
    if (vertexCount == GetVertexCount() && channelMask == current && formatChangeMask == 0)
        return;
    UnshareMeshData();
    m_SharedData->vertices.Resize(vertexCount, formatChangeMask | (channelMask & ~current), current & ~channelMask,
        layout, formats);
    m_ChangeFlags |= kVerticesChanged;
    m_SharedData->RefreshBatchView();
}

void Mesh::AddChannels(uint32_t mask)
{
    const uint32_t all = GetChannelMask() | mask;
    ResizeVertices(GetVertexCount(), all, 0, kDefaultChannelFormats, GetStreamLayout(all));
}

void Mesh::RemoveChannels(uint32_t mask)
{
    const uint32_t rest = GetChannelMask() & ~mask;
    ResizeVertices(GetVertexCount(), rest, 0, kDefaultChannelFormats, GetStreamLayout(rest));
}

void Mesh::SetChannelFormat(int32_t channel, uint32_t format, uint32_t dimension)
{
    const ChannelInfo& info = GetVertexData().GetChannel(channel);
    if (GetVertexData().HasChannel(channel) && info.format == format && uint32_t(info.dimension & 0x0F) == dimension)
        return;
    ChannelFormats formats = kDefaultChannelFormats;
    formats.Set(channel, format, dimension);
    const uint32_t all = GetChannelMask() | ChannelBit(channel);
    ResizeVertices(GetVertexCount(), all, ChannelBit(channel), formats, GetStreamLayout(all));
}

StreamLayout Mesh::GetStreamLayout(uint32_t channelMask) const
{
    if ((channelMask & ChannelBit(kVertexChannelBlendIndices)) == 0 && m_Shapes.channels.empty())
        return GetVertexData().GetStreamLayout();
    StreamLayout layout{};
    const bool secondStream = (channelMask & 0xFF8u) != 0;
    const uint8_t otherStream = secondStream ? 1 : 0;
    for (int32_t c = 0; c < kMeshChannelCount; ++c)
    {
        uint8_t stream = c <= kVertexChannelTangent ? 0 : otherStream;
        if (c >= kVertexChannelBlendWeight)
            stream = uint8_t(otherStream + 1);
        layout.bytes[c] = uint8_t((stream << 4) | c);
    }
    return layout;
}

// ---- queries

uint32_t Mesh::ReadIndex(uint32_t byteOffset) const
{
    const uint8_t* p = m_SharedData->indexBuffer.data() + byteOffset;
    if (m_SharedData->indexFormat == kMeshIndexFormat32)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

bool Mesh::ValidateIndexRange(uint32_t vertexCount) const
{
    const uint32_t stride = m_SharedData->GetIndexStride();
    for (const SubMesh& subMesh : m_SharedData->subMeshes)
        for (uint32_t i = 0; i < subMesh.indexCount; ++i)
        {
            const uint64_t at = uint64_t(subMesh.firstByte) + uint64_t(i) * stride;
            if (at + stride > m_SharedData->indexBuffer.size())
                break;
            if (uint64_t(ReadIndex(uint32_t(at))) + subMesh.baseVertex >= vertexCount)
                return false;
        }
    return true;
}

void Mesh::UpdateSubMeshVertexRange(uint32_t index)
{
    UnshareMeshData();
    SubMesh& subMesh = m_SharedData->subMeshes[index];
    if (subMesh.indexCount == 0)
    {
        subMesh.baseVertex = subMesh.firstVertex = subMesh.vertexCount = 0;
        return;
    }
    uint32_t lowest = UINT32_MAX, highest = 0;
    const uint32_t stride = m_SharedData->GetIndexStride();
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        const uint32_t value = ReadIndex(subMesh.firstByte + i * stride);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    subMesh.firstVertex = lowest;
    subMesh.vertexCount = highest - lowest + 1;
}

uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t count = 0;
    for (const SubMesh& subMesh : m_SharedData->subMeshes)
    {
        const uint32_t n = subMesh.indexCount;
        switch (subMesh.topology)
        {
            case kPrimitiveTriangles: count += n / 3; break;
            case kPrimitiveTriangleStrip: count += n < 2 ? 0 : n - 2; break;
            case kPrimitiveQuads: count += (n / 4) * 2; break;
            case kPrimitiveLines: count += n / 2; break;
            case kPrimitiveLineStrip: count += n == 0 ? 0 : n - 1; break;
            case kPrimitivePoints: count += n; break;
            default: break;
        }
    }
    return count;
}

float Mesh::GetMeshMetric(int32_t uvSet) const
{
    if (uvSet != 0 && uvSet != 1)
    {
        ErrorStringMsg("Invalid uvSetIndex %d for GetMeshMetric on %s", uvSet, GetName());
        return 1.0f;
    }
    return m_MeshMetrics[uvSet];
}

// ---- bounds

namespace MeshFile
{
Vector3f PositionAt(const VertexData& data, uint32_t vertex)
{
    const ChannelCursor cursor = data.GetChannelCursor(kVertexChannelPosition, vertex);
    Vector3f p(0.0f, 0.0f, 0.0f);
    if (cursor.pointer != nullptr)
        std::memcpy(&p, cursor.pointer, sizeof(float) * 3);
    return p;
}

AABB FromMinMax(const MinMaxAABB& box, bool any)
{
    AABB result{};
    if (any)
        result.FromMinMax(box.m_Min, box.m_Max);
    return result;
}
}

void Mesh::CalculateBounds()
{
    UnshareMeshData();
    MinMaxAABB box;
    const VertexData& data = GetVertexData();
    const bool floatPositions = GetTypedChannelCursor(data, kVertexChannelPosition, kVertexFormatFloat, 3).pointer;
    bool finite = true;
    for (uint32_t v = 0; floatPositions && v < data.GetVertexCount(); ++v)
    {
        const Vector3f p = MeshFile::PositionAt(data, v);
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        box.Encapsulate(p);
    }
    // Each frame's delta alone widens the box; a delta past the vertices is skipped.
    for (uint32_t i = 0; floatPositions && i < m_Shapes.vertices.size(); ++i)
    {
        const BlendShapeVertex& delta = m_Shapes.vertices[i];
        if (delta.index < data.GetVertexCount())
            box.Encapsulate(MeshFile::PositionAt(data, delta.index) + delta.vertex);
    }
    m_LocalAABB = MeshFile::FromMinMax(box, data.GetVertexCount() > 0);
    // A later vertex would hide a NaN from the min and max: keep the box not finite, so the
    // upload refuses the mesh.
    if (!finite)
        m_LocalAABB.m_Center = Vector3f(NAN, NAN, NAN);
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        CalculateSubMeshBounds(s);
}

void Mesh::CalculateSubMeshBounds(uint32_t index)
{
    SubMesh& subMesh = m_SharedData->subMeshes[index];
    if (subMesh.indexCount == 0)
    {
        subMesh.localAABB = AABB{};
        return;
    }
    MinMaxAABB box;
    const uint32_t stride = m_SharedData->GetIndexStride(), vertexCount = GetVertexCount();
    bool any = false;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        const uint64_t at = uint64_t(subMesh.firstByte) + uint64_t(i) * stride;
        if (at + stride > m_SharedData->indexBuffer.size())
            break;
        const uint64_t vertex = uint64_t(ReadIndex(uint32_t(at))) + subMesh.baseVertex;
        // An index past the vertices (data that skipped the checks) reads nothing.
        if (vertex >= vertexCount)
            continue;
        box.Encapsulate(MeshFile::PositionAt(GetVertexData(), uint32_t(vertex)));
        any = true;
    }
    subMesh.localAABB = MeshFile::FromMinMax(box, any);
}

void Mesh::RecalculateBounds()
{
    CalculateBounds();
    NotifyBoundsChanged();
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    CalculateSubMeshBounds(subMesh);
    NotifyBoundsChanged();
}

void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

// ---- clearing

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    const uint32_t oldMask = GetChannelMask();
    m_SharedData->subMeshes.clear();
    m_SharedData->subMeshes.push_back(SubMesh{});
    m_SharedData->indexBuffer.clear();
    m_Shapes.Clear();
    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, oldMask, 0, kDefaultChannelFormats, GetStreamLayout(oldMask));
        else
        {
            VertexData empty(GetMemoryLabel());
            m_SharedData->vertices.Swap(empty);
            m_ChangeFlags |= kVerticesChanged;
        }
    }
    InvalidateSkin();
    SetChannelsDirty(oldMask, true);
}
