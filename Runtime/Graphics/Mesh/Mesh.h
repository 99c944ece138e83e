#pragma once
// Mesh: the engine's geometry asset. The CPU data lives in a reference-counted SharedMeshData
// so that copies share one block until one of them writes (every writer calls
// UnshareMeshData first). Every change sets change bits (what the next upload must send) and
// tells the mesh's users through "OnDidModifyMesh"; bounds changes send
// "OnDidModifyMeshBounds", release sends "OnDidModifyMeshDelete".
//
// Mesh ids come from the process-wide "MeshIDGenerator": slot 0 is reserved, so the first id
// is 1, and the most recently freed id is handed out first.
//
// Main thread only, except the shared block's reference count (atomic).

#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Utilities/dynamic_array.h"

struct MessageIdentifier;
class GfxBuffer;
class MeshVertexFormat;

// The device buffers of a mesh's last upload. Reference-counted: renderers' per-frame
// snapshots hold references; a shared record is never changed (MakeBuffersUnique).
struct MeshBuffers
{
    static constexpr int kStreamCount = 4;
    std::atomic<int32_t> refCount{1};
    GfxBuffer* indexBuffer = nullptr;
    GfxBuffer* vertexBuffers[kStreamCount] = {};
    uint32_t strides[kStreamCount] = {};
    MeshVertexFormat* format = nullptr; // null before the first upload
};

class Mesh : public NamedObject
{
    KELVO_DECLARE_OBJECT(Mesh, NamedObject)
public:
    // Change bits.
    static constexpr uint8_t kVerticesChanged = 1, kIndicesChanged = 2, kDynamic = 4;
    // SetIndices options.
    static constexpr uint32_t kIndices16Bit = 1, kOnlyResizeRange = 8, kWholeMeshSubMesh = 0x10,
                              kKeepSubMeshBounds = 0x20, kNoRangeCheck = 0x40;

    Mesh(MemLabelId label, CreationMode mode);

    // ---- lifetime and sharing
    void ReleaseMainThreadResources() override;
    void UnshareMeshData();
    // One more reference; handed back through the device's ReleaseSharedMeshData.
    SharedMeshData* AcquireSharedMeshData();
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedData; }
    uint32_t GetMeshID() const { return m_MeshID; }
    // Gives the mesh an id from the generator when it has none.
    void EnsureMeshID();

    // ---- users
    void AddUser(Object& user);
    void RemoveUser(Object& user);
    void NotifyUsers(const MessageIdentifier& message);
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    void MarkDynamic();
    uint8_t GetChangeFlags() const { return m_ChangeFlags; }

    // ---- layout
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t formatChangeMask,
        const ChannelFormats& formats, const StreamLayout& layout);
    void AddChannels(uint32_t mask);
    void RemoveChannels(uint32_t mask);
    void SetChannelFormat(int32_t channel, uint32_t format, uint32_t dimension);
    StreamLayout GetStreamLayout(uint32_t channelMask) const;

    // ---- queries
    uint32_t GetVertexCount() const { return m_SharedData->vertices.GetVertexCount(); }
    uint32_t GetChannelMask() const { return m_SharedData->vertices.GetChannelMask(); }
    const VertexData& GetVertexData() const { return m_SharedData->vertices; }
    uint32_t GetSubMeshCount() const { return uint32_t(m_SharedData->subMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedData->subMeshes[index]; }
    uint32_t GetIndexFormat() const { return m_SharedData->indexFormat; }
    bool ValidateIndexRange(uint32_t vertexCount) const;
    void UpdateSubMeshVertexRange(uint32_t subMesh);
    uint32_t GetPrimitiveCount() const;
    // Set 0 or 1; another set logs "Invalid uvSetIndex %d for GetMeshMetric on %s" and gives 1.
    float GetMeshMetric(int32_t uvSet) const;
    bool IsReadable() const { return m_IsReadable; }
    void SetReadable(bool readable) { m_IsReadable = readable; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }

    // ---- bounds
    void CalculateBounds();
    void CalculateSubMeshBounds(uint32_t subMesh);
    void RecalculateBounds();
    void SetBounds(const AABB& bounds);

    // ---- clearing
    void Clear(bool keepVertexLayout);

    // ---- editing (logs and changes nothing on refusal)
    // "Mesh.vertices is too small. ..." when fewer vertices than an index needs.
    void SetVertices(const float* positions, uint32_t count);
    void SetNormals(const float* normals, uint32_t count);
    void SetTangents(const float* tangents, uint32_t count);
    void SetColors32(const uint8_t* colors, uint32_t count);
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options,
        int32_t baseVertex);
    void GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh, bool addBaseVertex) const;
    void GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool addBaseVertex) const;
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    void RecalculateNormals();
    // Positions as Float x 3 (converted when stored otherwise).
    void GetVertices(dynamic_array<float>& out) const;

    // ---- GPU side
    // Builds or updates the device buffers for the change bits. A position that is not
    // finite logs "Mesh '%s': abnormal mesh bounds - ..." and empties the mesh instead.
    void UploadBuffers();
    // Uploads when needed; with markNoLongerReadable a plain (not skinned) mesh then drops
    // its CPU bytes unless the keep flags say otherwise.
    void UploadMeshData(bool markNoLongerReadable);
    // Deletes the device buffers; the next upload makes them again.
    void UnloadGPUData();
    void MakeBuffersUnique();
    const MeshBuffers& GetMeshBuffers() const { return *m_Buffers; }
    // The draw streams and declaration for the requested channels; false when there is
    // nothing to draw.
    bool PrepareDrawBuffers(DrawBuffersStreams& out, uint32_t channelMask);
    // The range to draw a sub-mesh with; quads (without patch support) and strips (with it)
    // use their triangle-list form.
    DrawBuffersRange GetSubMeshDrawRange(uint32_t subMesh, bool patchFlag) const;

protected:
    ~Mesh() override;

private:
    // Writes count x size bytes per vertex into a channel that has exactly format x dimension.
    bool SetChannelBytes(int32_t channel, const char* name, uint32_t format, uint32_t dimension, const void* values,
        uint32_t count);
    void AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool addBaseVertex) const;
    uint32_t ReadIndex(uint32_t byteOffset) const;
    void InvalidateDerivedData();

    SharedMeshData* m_SharedData; // owned reference, label of the mesh
    MeshBuffers* m_Buffers; // owned reference, label of the mesh
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_ChangeFlags = kVerticesChanged | kIndicesChanged;
    AABB m_LocalAABB{};
    dynamic_array<MinMaxAABB> m_BoneBounds;
    int32_t m_MaxBoneIndex = -1;
    uint32_t m_MeshID = 0;
    dynamic_array<Object*> m_Users; // told of every change; they remove themselves
    float m_MeshMetrics[2] = {1.0f, 1.0f};
};
