#pragma once
// The mip job of texture streaming: from the cameras, the renderer bounds of one slice and the
// texture references of a data snapshot it computes the finest level each streamed texture is
// wanted at (levelling), merges the slices, fits the levels into the memory budget by priority
// and distance (budgeting) and orders the load and unload requests the main thread issues.
//
// Level of one camera, renderer and reference (single precision throughout):
//   F = (screen height x 0.5 / tan(fov / 2))^2, fov in radians as fov / 360 x 2 x pi x 0.5
//   d2 = squared distance from the camera to the renderer's box (0 inside)
//   m = 0 when d2 < 1e-6, else 0.5 x log2(d2 x texel count / (F x factor)) + camera bias
//   level = floor(m) clamped to [minLevel, maxLevel]
// A camera whose F is 0 or not finite (field of view 0 or 180, screen height 0) is skipped,
// and m is clamped before it becomes an integer.
//
// TextureStreamingResults is written only by the job while it runs and read by the main
// thread only after the job's fence; it is reference counted like the data.

#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Streaming/TextureStreamingData.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

struct StreamingCameraRecord
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f; // vertical, degrees
    int32_t screenHeight = 0; // pixels
    float mipBias = 0.0f;
};

struct StreamingSliceResult
{
    float distance; // squared
    uint8_t wantedLevel;
};

struct StreamingCombinedResult
{
    float distance;
    uint8_t wantedLevel;
    uint8_t budgetedLevel;
    uint32_t sortKey;
};

class TextureStreamingResults : public ThreadSharedObject<TextureStreamingResults>
{
public:
    explicit TextureStreamingResults(MemLabelId label);
    ~TextureStreamingResults() override;

    // Sizes the arrays for the textures and renderers (slice count recomputed); new entries
    // get the largest distance and maxLevel, new sorted entries their own index.
    void Resize(int32_t textureCount, int32_t rendererCount, int32_t renderersPerSlice);
    void SetRequestCapacity(int32_t capacity);
    int32_t GetSliceCount() const { return m_SliceCount; }

    uint8_t maxLevel = 0;
    uint8_t minLevel = 0;
    int32_t rendererCount = 0;
    int32_t renderersPerSlice = 512;
    dynamic_array<StreamingCombinedResult> combined;
    dynamic_array<int32_t> sorted;
    dynamic_array<int32_t> requestOrder; // capacity: the file request cap
    int32_t requestCount = 0;

    dynamic_array<StreamingSliceResult>& Slice(int32_t index) { return *m_Slices[size_t(index)]; }

private:
    void ResizeSlice(dynamic_array<StreamingSliceResult>& slice, size_t count) const;
    int32_t m_SliceCount = 0;
    dynamic_array<dynamic_array<StreamingSliceResult>*> m_Slices; // owned, label TextureStreaming
};

// What the job produces besides the results.
struct TextureStreamingStatistics
{
    uint64_t nonStreamed = 0;
    uint64_t budget = 0;
    uint64_t current = 0;
    uint64_t target = 0;
    uint64_t desired = 0;
    uint64_t full = 0;
};

struct TextureStreamingJobContext
{
    int32_t sliceIndex = 0;
    const StreamingCameraRecord* cameras = nullptr;
    int32_t cameraCount = 0;
    uint64_t memoryBudget = 0;
    uint64_t nonStreamedMemory = 0;
    uint8_t maxLevel = 0;
    uint8_t minLevel = 0;
    int32_t maxRequests = 0;
    const TextureStreamingData* data = nullptr; // one reference held for the job
    TextureStreamingResults* results = nullptr;
    TextureStreamingStatistics statistics;
};

// The screen factor F of a camera; 0 when it is 0 or not finite (the camera is skipped).
float ComputeStreamingScreenFactor(const StreamingCameraRecord& camera);
// The level of one reference seen from one camera (F from above, not 0).
int32_t ComputeStreamingMipLevel(float distanceSquared, float texelCount, float screenFactor, float factor,
    float mipBias, int32_t minLevel, int32_t maxLevel);
// Squared distance from the point to the box (0 inside).
float StreamingDistanceSquared(const Vector3f& point, const Vector3f& center, const Vector3f& extents);

// ---- the job's steps (the job runs them in order)
void StreamingLevelPass(TextureStreamingJobContext& context);
void StreamingMergeSlices(TextureStreamingJobContext& context);
void StreamingBudget(TextureStreamingJobContext& context);
void StreamingRequestOrder(TextureStreamingJobContext& context);
// All of the above; the job system's entry point takes the context as user data.
void TextureStreamingJob(TextureStreamingJobContext& context);
void TextureStreamingJobEntry(void* context);
