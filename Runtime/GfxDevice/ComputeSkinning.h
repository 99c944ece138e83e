#pragma once
// The records of the base device's compute skinning and blend-shape operations
// (SkinWithCompute, ApplyBlendShapesWithCompute, UpdateSkinBonePoses in GfxDevice.h). The work
// runs in the built-in compute shaders "Internal-Skinning.compute" and
// "Internal-BlendShape.compute", found once per process (again after the built-in lookup
// changes); while a shader cannot be found every call returns without doing anything.
// Main thread.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threading/JobQueue.h"

// Channel flags of the kernels: positions are required, normals and tangents optional.
enum SkinningChannelFlags : uint32_t
{
    kSkinChannelPosition = 1u << 0,
    kSkinChannelNormal = 1u << 1,
    kSkinChannelTangent = 1u << 2,
};
// The kernels run 64 threads per group.
constexpr int32_t kSkinningThreadsPerGroup = 64;

struct ComputeSkinningInfo
{
    const VertexStream* sourceStreams; // [0] the mesh's vertices, [1] the bone weights and indices
    int32_t streamCount; // not used
    GfxBuffer* boneBuffer;
    GfxBuffer* outputBuffer;
    int32_t vertexCount;
    int32_t bonesPerVertex; // 1, 2 or 4
    uint32_t channelFlags; // SkinningChannelFlags
};

struct ComputeBlendShapeInfo
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* blendShapeBuffer;
    int32_t firstVertex;
    int32_t vertexCount;
    uint32_t channelFlags;
    float weight;
};

// A frame's bone matrices, shared by reference count between the thread that fills them and
// the device that uploads them; the last owner frees it with its own label.
struct SkinBoneData
{
    MemLabelId label;
    std::atomic<int32_t> refCount;
    const float* matrices; // boneCount matrices of 16 floats
    uint64_t boneCount;
    JobFence fence; // the job that fills the matrices; empty when none
};

// Whether the kernels accept the flags: positions and nothing but normals and tangents besides.
bool AreSkinningChannelFlagsValid(uint32_t channelFlags);
// The skinning kernel: four per bone count (1, 2, 4), then normals and tangents.
int32_t GetSkinningKernel(int32_t bonesPerVertex, uint32_t channelFlags);
