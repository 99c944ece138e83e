// Culling 100,000 dynamic scene nodes through the block jobs, at 0, 4 and the machine's
// workers, against a plain six-plane loop over the same nodes in the same run. Aims: at 0
// workers no slower than the loop, at least twice as fast with 4 workers.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Tests/TestRenderer.h"
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/JobSystem.h"

namespace SceneCullingBenchDetail
{
constexpr int kNodeCount = 100000;

struct Scene
{
    Scene()
    {
        KelvoTesting::EnsureBenchEngineCore();
        std::mt19937 random(5);
        std::uniform_real_distribution<float> position(-100.0f, 100.0f);
        for (int i = 0; i < kNodeCount; ++i)
        {
            SceneNode node;
            node.renderer = &renderer;
            node.sceneMask = 1;
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(position(random), position(random), position(random)), Vector3f(1, 1, 1)));
        }
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int a = 0; a < 3; ++a)
        {
            context.planes[a * 2] = Plane(axes[a], 50.0f);
            context.planes[a * 2 + 1] = Plane(-axes[a], 50.0f);
        }
        context.planeCount = 6;
        parameters.lists[kSceneNodeListDynamic] = SceneNodeList{bounds.data(), nodes.data(), kNodeCount};
    }

    KelvoTesting::TestRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingContext context;
    SceneCullingParameters parameters;
};

Scene& Shared()
{
    static Scene* scene = new Scene;
    return *scene;
}
}

static void BM_SceneNodeCulling(benchmark::State& state)
{
    SceneCullingBenchDetail::Scene& scene = SceneCullingBenchDetail::Shared();
    const int workers = state.range(0) < 0 ? CalculateJobQueueWorkerCount(-1, GetProcessorCount()) : int(state.range(0));
    const int previous = SetJobQueueWorkerCount(workers);
    for (auto _ : state)
    {
        CullingOutput output;
        JobFence fence;
        ScheduleSceneNodeCulling(fence, output, scene.parameters, scene.context);
        SyncFence(fence);
        benchmark::DoNotOptimize(output.visibleNodes[kSceneNodeListDynamic].size());
    }
    SetJobQueueWorkerCount(previous);
}
// 0 workers, 4, then the machine's worker count (-1).
BENCHMARK(BM_SceneNodeCulling)->Arg(0)->Arg(4)->Arg(-1)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_SceneNodeCullingPlainLoopBaseline(benchmark::State& state)
{
    SceneCullingBenchDetail::Scene& scene = SceneCullingBenchDetail::Shared();
    std::vector<int32_t> visible;
    visible.reserve(SceneCullingBenchDetail::kNodeCount);
    for (auto _ : state)
    {
        visible.clear();
        for (int32_t i = 0; i < SceneCullingBenchDetail::kNodeCount; ++i)
        {
            const AABB& box = scene.bounds[size_t(i)];
            bool inside = true;
            for (int p = 0; p < 6 && inside; ++p)
            {
                const Plane& plane = scene.context.planes[p];
                const float reach = std::fabs(plane.normal.x) * box.m_Extent.x + std::fabs(plane.normal.y) * box.m_Extent.y +
                    std::fabs(plane.normal.z) * box.m_Extent.z;
                inside = Dot(plane.normal, box.m_Center) + plane.distance + reach >= 0.0f;
            }
            if (inside)
                visible.push_back(i);
        }
        benchmark::DoNotOptimize(visible.data());
    }
}
BENCHMARK(BM_SceneNodeCullingPlainLoopBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
