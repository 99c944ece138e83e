// CPU skinning of 50 renderers of 10,000 vertices each (four bones per vertex; position,
// normal and tangent: 40-byte vertices) through the job path: one SkinningJobInfo per
// renderer handed to GfxDevice::ScheduleGeometryJobs on 4 workers and synced per slot,
// against one thread running the portable loop over the same data. Aim: at least 2.5x.
//
// The requests carry no device buffer, so the jobs write into their renderers' arrays (as the
// cloth pass does): the recording device's mapping copies every byte, which a real device's
// mapped memory does not.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Skinning.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Threading/JobSystem.h"

namespace SkinningBenchDetail
{
constexpr int kRenderers = 50;
constexpr int kVertices = 10000;
constexpr int kBones = 32;
constexpr int kStride = 40;

struct Scene
{
    Scene()
    {
        KelvoTesting::EnsureBenchEngineCore();
        device = std::make_unique<KelvoTesting::JournalGfxDevice>();
        std::mt19937 rng(98);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        vertices.resize(size_t(kVertices) * kStride / 4);
        for (float& f : vertices)
            f = value(rng);
        influences.resize(kVertices);
        for (BoneWeights4& w : influences)
            for (int k = 0; k < 4; ++k)
            {
                w.weight[k] = 0.25f;
                w.boneIndex[k] = int32_t(rng() % kBones);
            }
        bones.resize(kBones);
        for (Matrix4x4f& m : bones)
            for (float& f : m.m_Data)
                f = value(rng);
        outputs.resize(kRenderers, std::vector<uint8_t>(size_t(kVertices) * kStride));
    }

    SkinningJobInfo* MakeInfo(int renderer)
    {
        SkinningJobInfo* info = AllocateSkinningJobInfo(kBones, 0);
        std::memcpy(info->skinMatrices, bones.data(), sizeof(Matrix4x4f) * kBones);
        info->source = reinterpret_cast<const uint8_t*>(vertices.data());
        info->output = outputs[size_t(renderer)].data();
        info->stride = kStride;
        info->influences = influences.data();
        info->bonesPerVertex = 4;
        info->boneCount = kBones;
        info->vertexCount = kVertices;
        info->hasNormals = 1;
        info->hasTangents = 1;
        return info;
    }

    std::unique_ptr<KelvoTesting::JournalGfxDevice> device;
    std::vector<float> vertices;
    std::vector<BoneWeights4> influences;
    std::vector<Matrix4x4f> bones;
    std::vector<std::vector<uint8_t>> outputs;
};

void BM_SkinningJobsFourWorkers(benchmark::State& state)
{
    Scene scene;
    const int previous = SetJobQueueWorkerCount(4);
    GfxDevice& device = *scene.device;
    std::vector<GeometryJobRequest> requests(kRenderers);
    for (auto _ : state)
    {
        for (int r = 0; r < kRenderers; ++r)
        {
            requests[size_t(r)] = GeometryJobRequest{};
            SkinningJobInfo* info = scene.MakeInfo(r);
            requests[size_t(r)].jobIndex = GetGeometryJobTable().GetJobCounter().Next();
            requests[size_t(r)].data = &info->mapped;
        }
        device.ScheduleGeometryJobs(&SkinningJobCallback, requests.data(), kRenderers);
        for (GeometryJobRequest& request : requests)
        {
            int32_t slot = int32_t(request.jobIndex);
            device.SyncGeometryJob(slot);
        }
        GetGeometryJobTable().GetJobCounter().TakeCount();
    }
    SetJobQueueWorkerCount(previous);
    benchmark::DoNotOptimize(scene.outputs[0].data());
    state.SetItemsProcessed(state.iterations() * kRenderers * kVertices);
}
BENCHMARK(BM_SkinningJobsFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkinningPortableOneThread(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        for (int r = 0; r < kRenderers; ++r)
            SkinVerticesPortable(scene.bones.data(), scene.vertices.data(), scene.outputs[size_t(r)].data(), kVertices,
                kStride, scene.influences.data(), 4, 12, 24);
    }
    benchmark::DoNotOptimize(scene.outputs[0].data());
    state.SetItemsProcessed(state.iterations() * kRenderers * kVertices);
}
BENCHMARK(BM_SkinningPortableOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
}
