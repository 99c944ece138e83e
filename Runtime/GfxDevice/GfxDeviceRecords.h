#pragma once
// Fixed-size argument records that cross the device boundary unchanged: the draw batch, the
// skinning header, the plug-in extension parameters, and the pooled GPU query object. The
// device carries them (the threaded client copies them into its command stream byte for byte);
// only their callers and the concrete devices give the fields meaning, so the layouts below are
// what must stay fixed.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/SharedObject.h"

// GfxDevice::DrawBatch: items drawn with per-item constant data (only the Metal device draws
// them; the others ignore the batch).
// | offset | size | meaning                          |
// |      0 |    4 | item count                       |
// |      4 |    4 | reserved (zero)                  |
// |      8 |    8 | item table                       |
// |     16 |    8 | per-item data                    |
// |     24 |    8 | per-item data size in bytes      |
// |     32 |   32 | further words, carried unchanged |
struct GfxDrawBatch
{
    uint32_t itemCount = 0;
    uint32_t reserved = 0;
    const void* items = nullptr;
    const void* itemData = nullptr;
    uint64_t itemDataSize = 0;
    uint64_t further[4] = {};
};
static_assert(sizeof(GfxDrawBatch) == 64);

// GfxDevice::SkinOnGPU: the header that goes with the source streams (stream-output skinning).
// | offset | size | meaning                                   |
// |      0 |    4 | source stream count                       |
// |      4 |    4 | padding (zero)                            |
// |      8 |    8 | pose buffer                               |
// |     16 |    8 | vertex count                              |
// |     24 |    4 | bones per vertex                          |
// |     28 |    4 | channel mask                              |
// |     32 |    8 | destination buffer                        |
// |     40 |    4 | destination stride                        |
// |     44 |    1 | last skinning of the frame (1) or not (0) |
// |     45 |    3 | zero                                      |
struct SkinMeshInfo
{
    int32_t streamCount = 0;
    uint32_t padding = 0;
    SkinPoseBuffer* poseBuffer = nullptr;
    uint64_t vertexCount = 0;
    int32_t bonesPerVertex = 0;
    int32_t channelMask = 0;
    GfxBuffer* destination = nullptr;
    int32_t destinationStride = 0;
    uint8_t lastThisFrame = 0;
    uint8_t zero[3] = {};
};
static_assert(sizeof(SkinMeshInfo) == 48);

// GfxDevice::IssuePluginExtensionEvent: the parameters an extension event hands a plug-in.
// | offset | size | meaning                                                 |
// |      0 |    4 | event kind (the plug-in's)                              |
// |      4 |    4 | flags (the plug-in's)                                   |
// |      8 |    8 | render surface the event is about, or null              |
// |     16 |   16 | the plug-in's own words                                 |
// A device receives the surface it renders to: the threaded client's worker replaces a client
// surface by its real one.
struct PluginExtensionParams
{
    uint32_t kind = 0;
    uint32_t flags = 0;
    RenderSurfaceHandle surface = nullptr;
    uint64_t userData[2] = {};
};
static_assert(sizeof(PluginExtensionParams) == 32);

// A per-camera GPU query scope handed to BeginPooledGpuQuery/EndPooledGpuQuery. Shared between
// the main thread and the device thread: every holder keeps one reference, and the last release
// frees the object (the pending-query pool that creates them keeps its own).
struct PooledGpuQuery : public ThreadSharedObject<PooledGpuQuery>
{
    explicit PooledGpuQuery(MemLabelId label) : ThreadSharedObject<PooledGpuQuery>(label) {}

    GpuQuery* query = nullptr; // the device's query object; none until the device made one
    int32_t category = 0;      // the camera kind SetGpuQueryCategory passed
};
