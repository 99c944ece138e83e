// Collecting one frame's changed transforms through the change dispatch against the obvious
// baseline, polling every entry of every hierarchy for its change bit. 2000 trees of 64
// transforms; each frame 2% of the trees get changes on a handful of entries.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/FlatTransformTrees.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace TransformChangeDispatchBenchDetail
{
struct EngineMemory
{
    EngineMemory()
    {
        InitializeMainThreadID();
        AttachMainThreadMemory();
    }
};
EngineMemory g_EngineMemory;

constexpr int kTrees = 2000;
constexpr int kEntries = 64;
constexpr int kChangedTreeStride = 50; // every 50th tree changes: 2%

// Flat trees (a root and its children) without Transform objects: the dispatch only
// looks at the blocks.
struct World
{
    TransformChangeDispatch* previous;
    TransformChangeDispatch dispatch;
    int32_t system;
    std::vector<TransformHierarchy*> blocks;

    World()
        : previous(GetTransformChangeDispatchPtr())
    {
        SetTransformChangeDispatchInstance(&dispatch);
        system = dispatch.RegisterSystem("Renderer", 15);
        for (int t = 0; t < kTrees; ++t)
        {
            TransformHierarchy* h = KelvoTesting::CreateFlatTransformTree(kEntries);
            for (int e = 0; e < kEntries; ++e)
                dispatch.SetSystemInterested(*h, e, system, true);
            blocks.push_back(h);
        }
    }
    ~World()
    {
        for (TransformHierarchy* h : blocks)
            DestroyTransformHierarchy(h);
        SetTransformChangeDispatchInstance(previous);
    }

    void ChangeSome()
    {
        const uint64_t bit = uint64_t(1) << system;
        for (int t = 0; t < kTrees; t += kChangedTreeStride)
        {
            for (int e = 5; e < kEntries; e += 16)
                MarkTransformChanges(*blocks[t], e, bit, bit);
            dispatch.QueueHierarchy(*blocks[t]);
        }
    }
};

void BM_ChangeDispatchCollect(benchmark::State& state)
{
    World world;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    const uint64_t bit = uint64_t(1) << world.system;
    for (auto _ : state)
    {
        world.ChangeSome();
        benchmark::DoNotOptimize(world.dispatch.GetChangedTransforms(bit, changed));
    }
}
BENCHMARK(BM_ChangeDispatchCollect);

// Baseline: every frame every entry of every tree is visited.
void BM_PollEveryEntry(benchmark::State& state)
{
    World world;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    const uint64_t bit = uint64_t(1) << world.system;
    for (auto _ : state)
    {
        world.ChangeSome();
        changed.clear();
        for (TransformHierarchy* h : world.blocks)
        {
            for (int32_t e = 0; e != -1; e = h->nextIndices[e])
            {
                if (h->changedMasks[e] & bit)
                {
                    h->changedMasks[e] &= ~bit;
                    changed.push_back(TransformAccess{h, static_cast<uint32_t>(e)});
                }
            }
        }
        benchmark::DoNotOptimize(changed.size());
    }
}
BENCHMARK(BM_PollEveryEntry);
}
