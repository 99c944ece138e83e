#pragma once
// GPU instancing draw submission: a list of instances becomes instanced draw calls. The list
// is cut into batches of at most the layout's maxInstances; per batch the memory of each
// instancing constant buffer is sized and taken from the device, a job packs the per-instance
// values into it (InstancingPacking.h), the memory goes to the device with the job's fence,
// and the draws are issued. The device waits for the fence before it reads the memory, so the
// rendering thread never waits for a packing job itself.
//
// Runs on the thread that renders. The job data (label TempJobAlloc) is shared between the
// scheduler and the job through an atomic count and keeps its own copies and sheet references;
// a render-node queue is told each packing fence and outlives the job.

#include <cstdint>
#include "Runtime/GfxDevice/InstancingPacking.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class MeshDrawSource;
class RenderNodeQueue;
struct MeshDrawBuffers;
struct RenderNode;
struct Vector4f;

// The per-batch arrays, one element per instancing buffer of the layout (TempAlloc).
struct InstancingBufferArrays
{
    InstancingBufferArrays();
    dynamic_array<void*> data;
    dynamic_array<uint64_t> keys; // name ID low 32 bits, bound size high 32 bits
    dynamic_array<uint64_t> sizes; // bytes of this batch's block
};

// Sizes the blocks for n instances, rewrites the key sizes when arrays are sized at run time
// (and binds the new keys with the bound count), and takes the memory from the device.
void AllocateInstancingBuffers(const InstancingLayout& layout, GfxDevice& device, InstancingBufferArrays& arrays,
    uint32_t instanceCount);

// Fills the buffers, streams and range of the node's sub-mesh; false when it cannot be drawn.
typedef bool (*InstancedPrepareDrawFunc)(const RenderNode& node, uint32_t channelArgument, uint32_t subMeshIndex,
    MeshDrawBuffers& out);

// Draws the instances of one pass from their per-instance records (slotCount 16-byte slots,
// shaped by the layout's GetInstanceDataLayout). One prepare call per change of static-batch
// root or sub-mesh; a failed prepare skips its runs' draws, their batches are still packed.
void DrawInstancedRenderNodes(const InstancingLayout& layout, const RenderNodeQueue& queue,
    const InstanceDataSlot* records, uint32_t slotCount, uint32_t channelArgument, InstancedPrepareDrawFunc prepare);

// The light-probe values of a draw of one mesh many times; each may be null.
struct InstancingLightProbeValues
{
    const Vector4f* shA = nullptr; // 3 vectors
    const Vector4f* shB = nullptr; // 4 vectors
    const Vector4f* occlusion = nullptr;
    int32_t occlusionChannel = -1;
};

// The command-buffer draw: one instance per element of the sheet's "kelvo_ObjectToWorldArray".
// Draws nothing (and schedules nothing) without matrices or when the sub-mesh cannot be prepared.
void DrawMeshInstancedFromSheet(const InstancingLayout& layout, const ShaderPropertySheet& instanceSheet,
    const InstancingLightProbeValues& probes, MeshDrawSource& mesh, uint32_t subMeshIndex, uint32_t channelMask);

// Per batch: schedule(start, count, fence, arrays, layout, context) packs into arrays.data;
// draw(start, count, device, context) issues the draws.
typedef void (*InstancedBatchScheduleFunc)(uint32_t start, uint32_t count, JobFence& fence,
    const InstancingBufferArrays& arrays, const InstancingLayout& layout, void* context);
typedef void (*InstancedBatchDrawFunc)(uint32_t start, uint32_t count, GfxDevice& device, void* context);
// Cuts instanceCount instances into batches of maxInstances; nothing for 0. A layout that is
// not instanceable draws nothing (callers draw such passes plainly).
void DrawInstancedBatches(const InstancingLayout& layout, uint32_t instanceCount, InstancedBatchScheduleFunc schedule,
    InstancedBatchDrawFunc draw, void* context);

// Create the job data and schedule the packing job into the fence.
void ScheduleRenderNodePackingJob(JobFence& fence, const InstancingLayout& layout, void* const* buffers,
    uint32_t count, const RenderNodeInstanceData& data);
void ScheduleSheetPackingJob(JobFence& fence, const InstancingLayout& layout, void* const* buffers, uint32_t first,
    uint32_t count, const InstancingSource& source);

// One batch of default values for draws whose instance data comes from elsewhere: false when
// the arrays are not sized at run time.
bool UploadDefaultInstancingValues(const InstancingLayout& layout);
