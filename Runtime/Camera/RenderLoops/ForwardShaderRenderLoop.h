#pragma once
// The forward render loop: draws one queue of a camera's visible objects (the opaque or the
// transparent render object list) with the forward passes of their materials, or with the
// vertex-lit passes on the vertex-lit path. Preparation (sub-shader and pass choice, one light
// set and one entry per usable pass) runs on the calling thread; the entries are sorted in a
// job and drawn by one or more render jobs that the device executes as an asynchronous command,
// each job with its own scratch, batcher and copy of the pass context.
//
// The loop and its scratches are reference counted atomically: jobs drop their references on
// the thread they ran on, and the last one frees.

#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceAsyncCommand.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class CullingOutput;
class LightmapSharedData;
class SharedMaterialData;

// Flags of DoForwardShaderRenderLoop: no XR pre-opaque draw (the deferred paths' call).
constexpr uint32_t kForwardLoopNoXRPreOpaque = 128;

// Pass-entry flag bits above the pass index (bits 0-7) and type (bits 8-15).
constexpr uint32_t kForwardPassFirst = 1u << 24;
constexpr uint32_t kForwardPassMultiple = 1u << 25;
constexpr uint32_t kForwardPassGrab = 1u << 26;

struct ForwardPassEntry
{
    ShaderPass* pass;
    int32_t renderObjectIndex;
    uint32_t passFlags;

    uint32_t PassIndex() const { return passFlags & 0xFFu; }
    int32_t PassType() const { return int32_t((passFlags >> 8) & 0xFFu); }
};

// What the pass-entry orders read besides the entries.
struct ForwardSortData
{
    const RenderObjectData* objects;
    const RenderNode* nodes;
    bool coarseDistance;
};
bool CompareForwardOpaque(const ForwardPassEntry& a, const ForwardPassEntry& b, const ForwardSortData& data);
bool CompareForwardTransparent(const ForwardPassEntry& a, const ForwardPassEntry& b, const ForwardSortData& data);

// Whether a pass of the type draws for the object (lightmapped, on the vertex-lit path, with
// additional per-pixel lights); `lightModeTag` is checked against the material's disabled passes.
bool IsForwardPassUsable(bool softVegetation, int32_t passFlags, int32_t passType, bool lightmapped, bool vertexLit,
    bool hasAdditionalLights, const SharedMaterialData* material, int32_t lightModeTag);

class ForwardShaderRenderLoop : public GfxDeviceAsyncArg
{
public:
    // Loop flag bits.
    static constexpr uint8_t kFlagShadows = 1;
    static constexpr uint8_t kFlagDynamicBatching = 2;
    static constexpr uint8_t kFlagInstancing = 4;
    static constexpr uint8_t kFlagSoftShadows = 8;
    static constexpr uint8_t kFlagGrabPass = 16;
    static constexpr uint32_t kLightBlockReservePerObject = 176;

    explicit ForwardShaderRenderLoop(RenderLoopContext& context);
    ~ForwardShaderRenderLoop() override;

    static void PerformRendering(ForwardShaderRenderLoop& loop, JobFence& sortFence, bool afterDeferred,
        bool clearFirst, bool opaque, uint32_t flags);
    static void StartRenderJobs(ForwardShaderRenderLoop& loop, JobFence& sortFence, bool opaque, bool shadowmask,
        const GlobalShaderState& state);
    static void RenderJob(GfxDeviceAsyncArgScratch* scratch, const GfxDeviceAsyncArg* arg);

    RenderLoopContext* context;
    LightmapSharedData* lightmapData = nullptr; // one reference held
    int32_t mainLight = -1;
    TextureID defaultSpotCookie = 0;
    TextureID attenuationTexture = 0;
    RenderObjectList objects;
    dynamic_array<int32_t> lightBlockOffsets;
    dynamic_array<uint8_t> lightBlocks;
    dynamic_array<ForwardPassEntry> entries;
    int32_t shadowProjection = 0;
    bool lightProbesExist = false;
    uint8_t loopFlags = 0;
    // Render jobs the device offered for the last run (1 with a grab pass).
    int32_t jobCount = 0;
};

struct ForwardShaderRenderLoopScratch : public GfxDeviceAsyncArgScratch
{
    ForwardShaderRenderLoopScratch(const GlobalShaderState& globalState, RenderLoopContext& loopContext);
    ~ForwardShaderRenderLoopScratch() override;
    void ReleaseReferences() override;

    GlobalShaderState state;
    RenderLoopContext* context;
    uint32_t begin = 0, end = 0; // pass-entry range
    uint32_t callbackCursor = 0;
    int32_t queueReached = 0;
    int32_t queueStart = 0, queueEnd = kLastOpaqueRenderQueue + 1;
    int32_t targetWidth = 0, targetHeight = 0;
    bool last = false;
    bool shadowmask = false;
};

// Statistics of the last forward loop run on this thread, for tests and profiling.
struct ForwardLoopStats
{
    uint32_t entries = 0;
    uint32_t jobs = 0;
    uint32_t passSetups = 0;
    uint32_t draws = 0;
};
const ForwardLoopStats& GetLastForwardLoopStats();

// Builds, sorts and draws one queue (see the file comment).
void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectList& objects, CullingOutput& cullResults,
    bool opaque, bool afterDeferred, bool clearFirst, uint32_t flags);

// The preparation alone (entries unsorted), for the loop's tests; the caller releases the loop.
ForwardShaderRenderLoop* PrepareForwardShaderRenderLoop(RenderLoopContext& context, const RenderObjectList& objects,
    bool opaque);
// Schedules the sort of the loop's entries.
void SortForwardOpaqueJob(JobFence& fence, ForwardShaderRenderLoop& loop, bool coarseDistance);
void SortForwardTransparentJob(JobFence& fence, ForwardShaderRenderLoop& loop);
