// One frame of renderer updates for 10,000 renderers of which 10% moved: the table's
// ProcessAllChanges, which hands only the changed transforms to the type's update callback,
// against the obvious loop that updates every renderer every frame. Both run the same update
// callback: each renderer's world matrix from its transform and its box in world space.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/FlatTransformTrees.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace RendererTypeCallbacksBenchDetail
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

constexpr int kTrees = 100;
constexpr int kEntries = 100; // 10,000 renderers
constexpr int kMovedStride = 10; // every 10th renderer moves: 10%

struct BoundsJobData : RendererTypeJobData
{
    float sum;
};

// What a renderer's transform-change update does: its world matrix from the transform and its
// local box carried into world space.
void UpdateBounds(void* jobData, int, const TransformAccess* accesses, const uint64_t*, int count)
{
    const AABB localBox(Vector3f(0.0f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const TransformTRS& trs = accesses[i].hierarchy->localTransforms[accesses[i].index];
        Matrix4x4f world;
        world.SetTRS(trs.position, trs.rotation, trs.scale);
        const AABB box = TransformAABB(localBox, world);
        sum += box.m_Center.x + box.m_Extent.y;
    }
    static_cast<BoundsJobData*>(jobData)->sum += sum;
}

BoundsJobData g_JobData;
RendererTypeJobData* CreateBatch(void*, int)
{
    return &g_JobData;
}
void Finish(RendererTypeJobData*, int)
{
}

// Flat trees of renderers without Transform objects: the table reads only the blocks.
struct World
{
    TransformChangeDispatch* previous;
    TransformChangeDispatch dispatch;
    RendererTypeCallbacks table;
    uint64_t interest = 0;
    std::vector<TransformHierarchy*> blocks;
    std::vector<TransformAccess> everyRenderer;

    World() : previous(GetTransformChangeDispatchPtr()), table(dispatch)
    {
        SetTransformChangeDispatchInstance(&dispatch);
        table.Register(kRendererMesh, 0, &UpdateBounds, &CreateBatch, nullptr, &Finish);
        const int32_t system = table.GetSystem(kRendererMesh);
        interest = table.GetInterestMask(kRendererMesh);
        for (int t = 0; t < kTrees; ++t)
        {
            TransformHierarchy* h = KelvoTesting::CreateFlatTransformTree(kEntries);
            for (int e = 0; e < kEntries; ++e)
            {
                dispatch.SetSystemInterested(*h, e, system, true);
                everyRenderer.push_back(TransformAccess{h, uint32_t(e)});
            }
            blocks.push_back(h);
        }
    }
    ~World()
    {
        for (TransformHierarchy* h : blocks)
            DestroyTransformHierarchy(h);
        SetTransformChangeDispatchInstance(previous);
    }

    // Leaves only: the root (entry 0) would mark its whole tree.
    void MoveSome(bool queue)
    {
        for (TransformHierarchy* h : blocks)
        {
            for (int e = kMovedStride / 2; e < kEntries; e += kMovedStride)
                MarkTransformChanges(*h, e, interest, interest);
            if (queue)
                dispatch.QueueHierarchy(*h);
        }
    }
};

void BM_RendererTypeProcessAllChanges(benchmark::State& state)
{
    World world;
    for (auto _ : state)
    {
        world.MoveSome(true);
        world.table.ProcessAllChanges(nullptr);
    }
    benchmark::DoNotOptimize(g_JobData.sum);
}
BENCHMARK(BM_RendererTypeProcessAllChanges);

// Baseline: every renderer is updated every frame, moved or not.
void BM_RendererTypeUpdateEveryRenderer(benchmark::State& state)
{
    World world;
    std::vector<uint64_t> changed(world.everyRenderer.size(), world.interest);
    for (auto _ : state)
    {
        world.MoveSome(false);
        for (TransformHierarchy* h : world.blocks)
            for (int e = 0; e < kEntries; ++e)
                h->changedMasks[e] &= ~world.interest;
        UpdateBounds(&g_JobData, 0, world.everyRenderer.data(), changed.data(), int(world.everyRenderer.size()));
    }
    benchmark::DoNotOptimize(g_JobData.sum);
}
BENCHMARK(BM_RendererTypeUpdateEveryRenderer);
}
