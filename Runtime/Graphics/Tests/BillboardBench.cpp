// Batched billboard geometry for 20,000 billboards of one 4-vertex asset (two batches of at
// most 16383): the geometry jobs on 4 workers against the same jobs on 1 worker (goal: at
// least 2 times faster).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>
#include "Runtime/Graphics/BillboardAsset.h"
#include "Runtime/Graphics/BillboardRenderer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Threading/JobSystem.h"

namespace BillboardBenchDetail
{
constexpr uint32_t kBillboards = 20000;

struct Batches
{
    Batches()
    {
        KelvoTesting::EnsureBenchEngineCore();
        data = KELVO_NEW(BillboardData, kMemRenderer)(kMemRenderer);
        for (auto [x, y] : {std::pair{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}})
            data->vertices.push_back(Vector2f(x, y));
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            data->indices.push_back(index);
        for (uint32_t i = 0; i < kBillboards; ++i)
            records.push_back(BillboardRecord{data, Vector3f(float(i % 200), 0.0f, float(i / 200)), {1, 1, 0.5f, 0}});
        const uint32_t limit = GetBillboardBatchLimit(4);
        vertices.resize(size_t(limit) * 4 * kBillboardVertexStride);
        indices.resize(size_t(limit) * 6);
    }

    void WriteAll()
    {
        const uint32_t limit = GetBillboardBatchLimit(4);
        for (uint32_t first = 0; first < kBillboards; first += limit)
            WriteBillboardBatch(vertices.data(), indices.data(), *data, records.data() + first,
                std::min(limit, kBillboards - first));
    }

    BillboardData* data; // lives for the process
    std::vector<BillboardRecord> records;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

Batches& GetBatches()
{
    static Batches* s_Batches = new Batches(); // lives for the process
    return *s_Batches;
}

void RunOnWorkers(benchmark::State& state, int workers)
{
    Batches& batches = GetBatches();
    const int previous = SetJobQueueWorkerCount(workers);
    for (auto _ : state)
    {
        batches.WriteAll();
        benchmark::DoNotOptimize(batches.vertices.data());
    }
    SetJobQueueWorkerCount(previous);
}

void BM_BillboardBatchGeometryTwentyThousandOnFourWorkers(benchmark::State& state) { RunOnWorkers(state, 4); }
BENCHMARK(BM_BillboardBatchGeometryTwentyThousandOnFourWorkers)->UseRealTime();

// Baseline: the same jobs on one worker.
void BM_BillboardBatchGeometryTwentyThousandOnOneWorker(benchmark::State& state) { RunOnWorkers(state, 1); }
BENCHMARK(BM_BillboardBatchGeometryTwentyThousandOnOneWorker)->UseRealTime();
}
