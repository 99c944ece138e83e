// The mip job's level pass over 5,000 renderers with 4 texture references each and 2 cameras,
// against a straight loop evaluating the same formula over the same flat arrays (no slice
// bookkeeping, no active test, no clamping helper). The level pass should stay within 1.5x of
// the straight loop; compare the two times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Streaming/TextureStreamingJob.h"

namespace TextureStreamingBenchDetail
{
constexpr int32_t kRenderers = 5000;
constexpr int32_t kReferences = 4;
constexpr int32_t kTextures = 1000;
constexpr uint8_t kMinLevel = 0, kMaxLevel = 8;

struct LevelScene
{
    LevelScene()
        : data(KELVO_NEW(TextureStreamingData, kMemTextureStreaming)(kMemTextureStreaming)),
          results(KELVO_NEW(TextureStreamingResults, kMemTextureStreaming)(kMemTextureStreaming))
    {
        std::mt19937 random(86);
        std::uniform_real_distribution<float> position(-500.0f, 500.0f), extent(0.5f, 8.0f), factor(0.1f, 20.0f);
        for (int32_t t = 0; t < kTextures; ++t)
        {
            const int32_t index = data->TakeTextureRecord();
            data->textures[size_t(index)].texelCount = float(64 << (t % 5)) * float(64 << (t % 4));
        }
        data->RebuildTextureActive();
        for (int32_t r = 0; r < kRenderers; ++r)
        {
            data->renderers.push_back(StreamingRendererRecord{Vector3f(position(random), position(random), position(random)),
                Vector3f(extent(random), extent(random), extent(random)), -1, StreamingRendererRecord::kActive});
            const int32_t start = data->AllocateBlock(r, kReferences);
            for (int32_t k = 0; k < kReferences; ++k)
                data->references[size_t(start + k)] = StreamingTextureReference{int32_t(random() % kTextures), factor(random)};
        }
        cameras = {StreamingCameraRecord{Vector3f(0, 10, 0), 60.0f, 1080, 0.0f},
            StreamingCameraRecord{Vector3f(200, 5, -100), 45.0f, 720, 0.5f}};
        results->maxLevel = kMaxLevel;
        results->minLevel = kMinLevel;
        results->Resize(kTextures, kRenderers, kRenderers);
        context.cameras = cameras.data();
        context.cameraCount = int32_t(cameras.size());
        context.minLevel = kMinLevel;
        context.maxLevel = kMaxLevel;
        context.data = data;
        context.results = results;
    }
    ~LevelScene()
    {
        data->Release();
        results->Release();
    }

    TextureStreamingData* data;
    TextureStreamingResults* results;
    std::vector<StreamingCameraRecord> cameras;
    TextureStreamingJobContext context;
};

void RunLevelPass(benchmark::State& state)
{
    LevelScene scene;
    for (auto _ : state)
    {
        StreamingLevelPass(scene.context);
        benchmark::DoNotOptimize(scene.results->Slice(0).data());
    }
    state.SetItemsProcessed(state.iterations() * kRenderers * kReferences * 2);
}

// The formula written out once over the same arrays.
void RunStraightLoop(benchmark::State& state)
{
    LevelScene scene;
    std::vector<float> distance(kTextures);
    std::vector<uint8_t> wanted(kTextures);
    const TextureStreamingData& data = *scene.data;
    for (auto _ : state)
    {
        std::fill(distance.begin(), distance.end(), FLT_MAX);
        std::fill(wanted.begin(), wanted.end(), kMaxLevel);
        for (const StreamingCameraRecord& camera : scene.cameras)
        {
            const float root = float(camera.screenHeight) * 0.5f / std::tan(camera.fieldOfView / 360.0f * 2.0f * 3.1415927f * 0.5f);
            const float screen = root * root;
            for (const StreamingRendererRecord& renderer : data.renderers)
            {
                float d2 = 0.0f;
                for (int axis = 0; axis < 3; ++axis)
                {
                    const float p = (&camera.position.x)[axis], c = (&renderer.center.x)[axis], e = (&renderer.extents.x)[axis];
                    const float outside = std::max(std::fabs(p - c) - e, 0.0f);
                    d2 += outside * outside;
                }
                for (int32_t k = 0; k < renderer.ReferenceCount(); ++k)
                {
                    const StreamingTextureReference& ref = data.references[size_t(renderer.firstReference + k)];
                    const float m = d2 < 1e-6f ? 0.0f
                        : 0.5f * std::log2(d2 * data.textures[size_t(ref.textureIndex)].texelCount / (screen * ref.factor)) + camera.mipBias;
                    const uint8_t level = uint8_t(std::floor(std::min(std::max(m, float(kMinLevel)), float(kMaxLevel))));
                    wanted[size_t(ref.textureIndex)] = std::min(wanted[size_t(ref.textureIndex)], level);
                    distance[size_t(ref.textureIndex)] = std::min(distance[size_t(ref.textureIndex)], d2);
                }
            }
        }
        benchmark::DoNotOptimize(wanted.data());
        benchmark::DoNotOptimize(distance.data());
    }
    state.SetItemsProcessed(state.iterations() * kRenderers * kReferences * 2);
}
}

void BM_TextureStreamingLevelPass(benchmark::State& state)
{
    TextureStreamingBenchDetail::RunLevelPass(state);
}
void BM_TextureStreamingStraightLoopBaseline(benchmark::State& state)
{
    TextureStreamingBenchDetail::RunStraightLoop(state);
}
BENCHMARK(BM_TextureStreamingLevelPass);
BENCHMARK(BM_TextureStreamingStraightLoopBaseline);
