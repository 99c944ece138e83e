#pragma once
// CPU skinning: the per-renderer job record, the job that adds blend shapes and blends bone
// matrices into a renderer's output vertices, and the kernel dispatch.
//
// Vertex layout contract: stream 0 holds, packed, the position (Float x 3), the normal
// (Float x 3) when present and the tangent (Float x 4) when present: strides 12, 24 or 40.
// A stream with tangents but no normals (28 bytes) is skinned too, by the portable kernel
// that takes channel offsets.
//
// Bone influence records (Mesh::GetSkin): 1 bone: a 32-bit index; 2 bones: BoneWeights2
// (16 bytes); 4 bones: BoneWeights4 (32 bytes). Indices are read as signed and must lie below
// the bone count (the preparation checks this before a job exists).
//
// SkinningJobInfo is one 64-byte aligned block (label TempJobAlloc):
// | part     | size                                  | where                          |
// |----------|---------------------------------------|--------------------------------|
// | record   | sizeof(SkinningJobInfo)               | 0                              |
// | matrices | boneCount x 64 (64 when boneCount 0)  | next 64-byte boundary          |
// | weights  | blendShapeCount x 4                   | right after the matrices       |
// Its first member is the GeometryJobData the device fills when it maps the output buffer.
// The reference count is atomic; releasing the last reference syncs the skin-matrix fence,
// hands the mesh-data reference back to the device and frees the block.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Threading/JobQueue.h"

struct BlendShapeData;
struct BlendShapeApplyInput;
struct SharedMeshData;
struct SkinBoneData;

struct SkinningJobInfo
{
    GeometryJobData mapped; // the device's mapping of the output buffer
    const uint8_t* source; // stream 0 of the mesh's vertex data
    void* output;
    int32_t stride; // stream 0 stride
    const void* influences; // records for bonesPerVertex, or null
    int32_t bonesPerVertex; // 0, 1, 2 or 4
    int32_t boneCount;
    int32_t vertexCount;
    uint8_t hasNormals;
    uint8_t hasTangents;
    Matrix4x4f* skinMatrices; // boneCount of them (one slot when boneCount is 0), or null
    float* blendShapeWeights; // blendShapeCount of them
    int32_t blendShapeCount;
    const BlendShapeData* blendShapeData;
    float weightRange[2]; // {min, max}
    JobFence fence; // the skin-matrix job that must finish first
    bool releaseAfterJob;
    SharedMeshData* meshData; // one reference for asynchronous jobs, or null
    std::atomic<int32_t> refCount;
};

// ---- the record
// A zeroed record for the counts with releaseAfterJob and the count at 1; the matrices are
// always present. Logs "cachedPose should be cache line aligned" when they are not 64-byte
// aligned (the block is used anyway).
SkinningJobInfo* AllocateSkinningJobInfo(int32_t boneCount, int32_t blendShapeCount);
void RetainSkinningJobInfo(SkinningJobInfo& info);
// At zero: syncs the fence, releases the mesh-data reference and frees the block.
void ReleaseSkinningJobInfo(SkinningJobInfo* info);
// The blend-shape part of the record as the blend-shape functions take it.
BlendShapeApplyInput GetBlendShapeApplyInput(const SkinningJobInfo& info);

// ---- pose data of the GPU path (SkinBoneData, ComputeSkinning.h)
// One 64-byte aligned block (label TempJobAlloc): the record, then boneCount matrices at a
// 64-byte boundary; count 1.
SkinBoneData* AllocateSkinBoneData(int32_t boneCount);
// Drops one reference; the last frees the block.
void ReleaseSkinBoneData(SkinBoneData* data);
// The matrices of a block made by AllocateSkinBoneData.
Matrix4x4f* GetSkinBoneMatrices(SkinBoneData& data);

// ---- the work
// Syncs the fence; with an output: copies (and with a matrix and no bones rotates positions by
// its 3 x 3), adds blend shapes, then skins.
void RunSkinningJob(SkinningJobInfo& info);
// The job entry of GfxDevice::ScheduleGeometryJobs (data is the SkinningJobInfo): takes the
// mapped pointer as output when there is one, runs the job and releases the info when
// releaseAfterJob is set.
void SkinningJobCallback(void* data);
// Blends bone matrices into the output; bones per vertex other than 1, 2 and 4 leave the
// output untouched.
void ApplyBoneSkinning(const SkinningJobInfo& info);

// ---- kernels
// The vectorised kernels for the three packed layouts (12, 24, 40 bytes, flags matching);
// false, doing nothing, for any other layout or bone count.
bool SkinVerticesVectorised(const SkinningJobInfo& info);
// The portable loop: any stride, the normal and the tangent at their offsets (-1 when
// absent). Same arithmetic as the vectorised kernels, so the same bytes. Reads and writes
// only the channels inside each vertex.
void SkinVerticesPortable(const Matrix4x4f* bones, const void* input, void* output, int32_t vertexCount,
    int32_t stride, const void* influences, int32_t bonesPerVertex, int32_t normalOffset, int32_t tangentOffset);
