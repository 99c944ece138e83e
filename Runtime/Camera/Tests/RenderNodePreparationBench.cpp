// Preparing 10,000 render nodes in range jobs (0, 4 and the machine's workers) against the
// main-thread producers alone (every renderer deferred to the finish), same renderers, same
// run. Aim: at least twice as fast with 4 workers.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/TestRenderer.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/JobSystem.h"

namespace RenderNodePreparationBenchDetail
{
constexpr int kRendererCount = 10000;

// Builds the common part of each node of the run; no materials, so nothing needs the main thread.
void BuildRun(RenderNodeRangeContext& range)
{
    const int32_t type = GetCurrentRendererType(range);
    while (range.position < range.end && GetCurrentRendererType(range) == type)
    {
        RenderNode& node = range.nodes[range.writeIndex++];
        InitRenderNodeFromRenderer(*range.Current().renderer, node, 0.0f);
        ++range.position;
    }
}

struct Renderers
{
    Renderers()
    {
        KelvoTesting::EnsureBenchEngineCore();
        for (int i = 0; i < kRendererCount; ++i)
        {
            renderers.push_back(std::make_unique<KelvoTesting::TestRenderer>());
            SceneNode node;
            node.renderer = renderers.back().get();
            nodes.push_back(node);
            indices.push_back(i);
        }
        lists[1] = RenderNodeVisibleList{indices.data(), kRendererCount};
        sources[1] = nodes.data();
    }

    void Prepare()
    {
        RenderNodeQueue queue(kMemTempAlloc);
        FinishRenderNodeQueue(PrepareRenderNodeQueue(queue, lists, sources, 0, 0, JobFence()));
        benchmark::DoNotOptimize(queue.GetNodes().data());
    }

    std::vector<std::unique_ptr<KelvoTesting::TestRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<int32_t> indices;
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    const SceneNode* sources[kRenderNodeVisibleListCount] = {};
};

Renderers& Shared()
{
    static Renderers* renderers = new Renderers;
    return *renderers;
}
}

static void BM_PrepareRenderNodesInJobs(benchmark::State& state)
{
    using namespace RenderNodePreparationBenchDetail;
    Renderers& renderers = Shared();
    const int workers = state.range(0) < 0 ? CalculateJobQueueWorkerCount(-1, GetProcessorCount()) : int(state.range(0));
    const int previous = SetJobQueueWorkerCount(workers);
    RegisterRenderNodeProducers(kRendererMesh, &BuildRun, &BuildRun);
    for (auto _ : state)
        renderers.Prepare();
    RegisterRenderNodeProducers(kRendererMesh, nullptr, nullptr);
    SetJobQueueWorkerCount(previous);
}
BENCHMARK(BM_PrepareRenderNodesInJobs)->Arg(0)->Arg(4)->Arg(-1)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_PrepareRenderNodesMainThreadBaseline(benchmark::State& state)
{
    using namespace RenderNodePreparationBenchDetail;
    Renderers& renderers = Shared();
    // No job producer: every renderer is deferred and built by the main-thread producer.
    RegisterRenderNodeProducers(kRendererMesh, &BuildRun, nullptr);
    for (auto _ : state)
        renderers.Prepare();
    RegisterRenderNodeProducers(kRendererMesh, nullptr, nullptr);
}
BENCHMARK(BM_PrepareRenderNodesMainThreadBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
