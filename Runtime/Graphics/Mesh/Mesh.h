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
// Bounds listeners (MeshBoundsListener) are told, after the users, when the bounds change and
// when the mesh is released. Baked collision meshes come from the physics module through
// MeshCollisionBaker (nothing when the module is absent).
//
// Stored form (version 9, after m_Name): m_SubMeshes (SubMesh version 2), m_Shapes,
// m_BindPose, m_BoneNameHashes, m_RootBoneNameHash, m_MeshCompression, m_IsReadable,
// m_KeepVertices, m_KeepIndices (align), m_IndexFormat, m_IndexBuffer (align), m_VertexData,
// m_CompressedMesh, m_LocalAABB, m_MeshUsageFlags, m_BakedConvexCollisionMesh,
// m_BakedTriangleCollisionMesh (always written empty), m_MeshMetrics[0], m_MeshMetrics[1]
// (align), m_StreamData. Stored sub-mesh ranges and indices are checked on read.
//
// Main thread only, except the shared block's reference count (atomic) and
// OnAfterLoadThreaded (loading thread; touches only the collision data).

#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/MeshCollisionBaker.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/SerializeTraits.h"

struct MessageIdentifier;
namespace MeshTransferFile
{
struct StoredVertexArrays;
struct StoredBoneWeights4;
}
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
    MemLabelId label = kMemVertexData; // the record's own label: the last holder frees it with it
};

// The range to draw a sub-mesh with; quads (without patch support) and strips (with it) use
// their triangle-list form.
DrawBuffersRange GetSubMeshDrawRange(const SubMeshData& subMesh, bool patchFlag);

// An object told about a mesh's bounds and release (no data passes); it removes itself
// with Mesh::RemoveBoundsListener before it goes.
class MeshBoundsListener
{
public:
    virtual void OnMeshReleased() = 0;
    virtual void OnMeshBoundsChanged() = 0;

protected:
    ~MeshBoundsListener() = default;
};

class Mesh : public NamedObject
{
    KELVO_DECLARE_OBJECT(Mesh, NamedObject)
    // Unpacking writes the index buffer in the mesh's stored index format.
    friend struct CompressedMesh;

public:
    // Change bits.
    static constexpr uint8_t kVerticesChanged = 1, kIndicesChanged = 2, kDynamic = 4;
    // SetIndices options.
    static constexpr uint32_t kIndices16Bit = 1, kOnlyResizeRange = 8, kWholeMeshSubMesh = 0x10,
                              kKeepSubMeshBounds = 0x20, kNoRangeCheck = 0x40;
    // m_MeshUsageFlags: baked collision meshes made while the mesh loads.
    static constexpr int32_t kUsageBakeConvexMesh = 1 << 3, kUsageBakeTriangleMesh = 1 << 4;
    // Transfer option: write the raw index and vertex data even when a compression level is set.
    static constexpr uint32_t kTransferDontCompress = 0x4000;
    static constexpr int32_t kSerializedVersion = 9;

    Mesh(MemLabelId label, CreationMode mode);

    // ---- lifetime and sharing
    void ReleaseMainThreadResources() override;
    // Uploads (dropping readability when m_IsReadable is false) unless the vertex data is
    // streamed, then gives the mesh an id.
    void OnAfterLoad(AfterLoadMode mode) override;
    // Loading thread: the baked collision meshes m_MeshUsageFlags asks for (triangle first).
    void OnAfterLoadThreaded() override;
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
    void AddBoundsListener(MeshBoundsListener& listener);
    void RemoveBoundsListener(MeshBoundsListener& listener);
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
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    // The content builder's step: the vertex bytes now live at info in a resource file; the
    // mesh keeps its layout without bytes and stores info as m_StreamData.
    void MoveVertexDataToStream(const StreamingInfo& info);
    // The mesh filter this mesh was made for as its private copy; 0 otherwise.
    int32_t GetOwnerID() const { return m_OwnerID; }
    // The physics meshes, made through the baker on first request and kept.
    void* GetTriangleCollisionMesh();
    void* GetConvexCollisionMesh();
    const CollisionMeshData& GetCollisionMeshData() const { return m_CollisionData; }

    // ---- skin and blend shapes
    // Per-vertex bone weights for 1, 2 or 4 bones (int32_t, BoneWeights2, BoneWeights4);
    // null without blend indices or for another count. Computed once, then cached.
    const void* GetSkin(int32_t bonesPerVertex);
    // Whether every bone index lies in [0, boneCount); a negative index answers false until
    // the weights change.
    bool GetMaxBoneIndex(int32_t boneCount);
    // One box per bind pose in bone space; empty after "Bone index is not within the number
    // of bones." (logged with the instance id).
    const dynamic_array<MinMaxAABB>& GetBoneBounds();
    // count 0 or the vertex count ("Mesh.boneWeights is out of bounds. ..." otherwise).
    bool SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    void SetBindPoses(const Matrix4x4f* poses, uint32_t count);
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_SharedData->bindPoses; }
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count);
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    // Takes the shapes (swapped in), then recalculates the bounds.
    void SwapBlendShapeData(BlendShapeData& shapes);

    // ---- bounds
    void CalculateBounds();
    void CalculateSubMeshBounds(uint32_t subMesh);
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t subMesh);
    void SetBounds(const AABB& bounds);

    // ---- clearing
    void Clear(bool keepVertexLayout);

    // ---- editing (logs and changes nothing on refusal)
    // "Mesh.vertices is too small. ..." when fewer vertices than an index needs.
    void SetVertices(const float* positions, uint32_t count);
    void SetNormals(const float* normals, uint32_t count);
    void SetTangents(const float* tangents, uint32_t count);
    void SetColors32(const uint8_t* colors, uint32_t count);
    // Four floats per vertex; the colour channel becomes Float x 4.
    void SetColors(const float* colors, uint32_t count);
    // Set 0-7, dimension 1-4 (anything else does nothing); the channel becomes Float x dimension.
    void SetUVs(uint32_t set, const float* values, uint32_t dimension, uint32_t count);
    // Script channel arrays: 0 vertices, 1 normals, 2 tangents, 3 colours (type 0 floats,
    // otherwise 32-bit colours), 4-11 texture coordinates of dimension 2-4; 12 and 13 log
    // "Mesh component setting not implemented".
    void SetArrayForChannel(int32_t channel, int32_t type, uint32_t dimension, const void* values, uint32_t count);
    // Four bytes per vertex (converted unless stored as Color); four floats for GetColors.
    void GetColors32(dynamic_array<uint8_t>& out) const;
    void GetColors(dynamic_array<float>& out) const;
    // dimension floats per vertex of the set's channel, converted.
    void GetUVs(uint32_t set, dynamic_array<float>& out, uint32_t dimension) const;
    // The channel converted to dimension floats per vertex (zeros for an absent channel).
    void GetChannelAsFloats(int32_t channel, uint32_t dimension, dynamic_array<float>& out) const;
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options,
        int32_t baseVertex);
    void GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh, bool addBaseVertex) const;
    void GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool addBaseVertex) const;
    // Every sub-mesh's triangles with base vertices added.
    void GetAllTriangles(dynamic_array<uint32_t>& out) const;
    // A new format leaves one default sub-mesh and no indices.
    void SetIndexFormat(uint32_t format);
    void ResizeIndexBuffer(uint32_t indexCount);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    void RecalculateNormals();
    // Positions as Float x 3 (converted when stored otherwise).
    void GetVertices(dynamic_array<float>& out) const;
    // The mesh a mesh filter hands out: current when it was made for this filter, else a
    // copy of current named "<name> Instance" (or current reset, or a new mesh, when there is
    // no CPU data to copy). Outside play mode logs "Instantiating mesh due to calling
    // MeshFilter.mesh during edit mode. ..." and still makes the copy.
    static Mesh* GetInstantiatedMesh(Mesh* current, Object& filter);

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
    // The blend-shape deltas on the device (40 bytes each, compute access); null without any.
    GfxBuffer* CreateBlendShapeBuffer();
    // The bone weights of GetSkin on the device; null without blend indices.
    GfxBuffer* GetSkinBuffer(int32_t bonesPerVertex);

protected:
    ~Mesh() override;

private:
    // Writes count x size bytes per vertex into a channel that has exactly format x dimension.
    bool SetChannelBytes(int32_t channel, const char* name, uint32_t format, uint32_t dimension, const void* values,
        uint32_t count);
    void AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool addBaseVertex) const;
    uint32_t ReadIndex(uint32_t byteOffset) const;
    void InvalidateDerivedData();
    // Drops the weight caches, bone bounds, max bone index and skin buffers.
    void InvalidateSkin();
    void DeleteSkinBuffers();
    void NotifyBoundsChanged();
    void ReleaseCollisionMeshes();
    // A stored mesh whose sub-mesh ranges or indices do not fit its data; logs and empties it.
    // Blend shapes that do not fit are logged and dropped, the geometry kept.
    void CheckLoadedGeometry();
    // Older stored forms (tolerant reader): the loose vertex arrays and the bone weights.
    void ApplyStoredVertexArrays(const MeshTransferFile::StoredVertexArrays& arrays);
    void ApplyStoredSkin(const MeshTransferFile::StoredBoneWeights4* skin, size_t count);

    SharedMeshData* m_SharedData; // owned reference, label of the mesh
    MeshBuffers* m_Buffers; // owned reference, label of the mesh
    GfxBuffer* m_BlendShapeBuffer = nullptr;
    GfxBuffer* m_SkinBuffers[3] = {}; // four, two and one bone per vertex
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_ChangeFlags = kVerticesChanged | kIndicesChanged;
    AABB m_LocalAABB{};
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_BoneBounds;
    uint32_t m_RootBoneNameHash = 0;
    // -1 not computed, -2 a negative bone index was found.
    int32_t m_MaxBoneIndex = -1;
    CollisionMeshData m_CollisionData;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    dynamic_array<Object*> m_Users; // told of every change; they remove themselves
    dynamic_array<MeshBoundsListener*> m_BoundsListeners;
    int32_t m_OwnerID = 0;
    StreamingInfo m_StreamData;
    float m_MeshMetrics[2] = {1.0f, 1.0f};
};
