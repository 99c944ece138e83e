// World positions after the roots moved, and collecting the moved transforms for one
// system, through the hierarchy blocks and the change dispatch, against the obvious
// baseline: one heap node per transform with a father pointer, walked recursively up the
// father chain.
//
// Trees of 100 transforms: a root and chains of `depth` transforms hanging from it, so
// every tree has exactly that depth. Arguments: transform count, depth.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"

namespace TransformBenchDetail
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

constexpr int kTreeSize = 100;

// Parent of entry i (pre-order) in a tree whose chains are `depth` long.
int ParentOf(int i, int depth)
{
    if (i == 0)
        return -1;
    return ((i - 1) % depth == 0) ? 0 : i - 1;
}

Quaternionf SomeRotation(int i)
{
    return Normalize(Quaternionf(0.1f * static_cast<float>(i % 7), 0.2f, -0.05f * static_cast<float>(i % 3), 1.0f));
}

// ---- the engine's form: one block per tree
struct BlockWorld
{
    TransformChangeDispatch* previous;
    TransformChangeDispatch dispatch;
    int32_t system;
    std::vector<TransformHierarchy*> blocks;

    BlockWorld(int transforms, int depth)
        : previous(GetTransformChangeDispatchPtr())
    {
        SetTransformChangeDispatchInstance(&dispatch);
        system = dispatch.RegisterSystem("Renderer", 15);
        for (int t = 0; t < transforms / kTreeSize; ++t)
        {
            TransformHierarchy* h = CreateTransformHierarchy(kTreeSize, kMemTransform);
            ClaimFirstEntries(*h, kTreeSize - 1);
            for (int e = 0; e < kTreeSize; ++e)
            {
                h->parentIndices[e] = ParentOf(e, depth);
                h->deepChildCount[e] = 1;
                SetLocalTRS(*h, e, Vector3f(0.5f, 1.0f, -0.25f), SomeRotation(e), Vector3f(1.0f, 1.0f, 1.0f));
                dispatch.SetSystemInterested(*h, e, system, true);
            }
            for (int e = kTreeSize - 1; e > 0; --e)
                h->deepChildCount[h->parentIndices[e]] += h->deepChildCount[e];
            blocks.push_back(h);
        }
    }
    ~BlockWorld()
    {
        for (TransformHierarchy* h : blocks)
            DestroyTransformHierarchy(h);
        SetTransformChangeDispatchInstance(previous);
    }

    // Every root moves: its own entry and the whole tree are marked.
    void MoveRoots(float x)
    {
        const uint64_t bit = uint64_t(1) << system;
        for (TransformHierarchy* h : blocks)
        {
            h->localTransforms[0].position.x = x;
            MarkTransformChanges(*h, 0, bit, bit);
            dispatch.QueueHierarchy(*h);
        }
    }
};

// ---- the baseline: one heap node per transform, in scattered order
struct Node
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    Node* father;
    bool moved;
};

struct NodeWorld
{
    std::vector<std::unique_ptr<Node>> storage;
    std::vector<Node*> nodes; // tree order
    std::vector<Node*> roots;

    NodeWorld(int transforms, int depth)
    {
        const int count = transforms / kTreeSize * kTreeSize;
        for (int i = 0; i < count; ++i)
            storage.push_back(std::make_unique<Node>());
        // Scatter the nodes over the allocations, as objects created over time are.
        std::vector<Node*> pool;
        for (auto& n : storage)
            pool.push_back(n.get());
        std::mt19937 random(7);
        std::shuffle(pool.begin(), pool.end(), random);
        for (int t = 0; t < count / kTreeSize; ++t)
        {
            for (int e = 0; e < kTreeSize; ++e)
            {
                Node* n = pool[static_cast<size_t>(t * kTreeSize + e)];
                const int parent = ParentOf(e, depth);
                *n = Node{Vector3f(0.5f, 1.0f, -0.25f), SomeRotation(e), Vector3f(1.0f, 1.0f, 1.0f),
                    parent < 0 ? nullptr : nodes[static_cast<size_t>(t * kTreeSize + parent)], false};
                nodes.push_back(n);
                if (parent < 0)
                    roots.push_back(n);
            }
        }
    }
};

Vector3f RotateBy(const Quaternionf& q, const Vector3f& v)
{
    return TransformRotateVector(q, v);
}

// p in n's space to world, recursively up the father chain.
Vector3f NaiveWorld(const Node* n, const Vector3f& p)
{
    const Vector3f out = n->position + RotateBy(n->rotation, Scale(n->scale, p));
    return n->father != nullptr ? NaiveWorld(n->father, out) : out;
}

bool NaiveMoved(const Node* n)
{
    return n->moved || (n->father != nullptr && NaiveMoved(n->father));
}

void BM_WorldPositionsFromBlocks(benchmark::State& state)
{
    BlockWorld world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<Vector3f> out(static_cast<size_t>(world.blocks.size() * kTreeSize));
    float x = 0.0f;
    for (auto _ : state)
    {
        world.MoveRoots(x += 1.0f);
        size_t k = 0;
        for (TransformHierarchy* h : world.blocks)
        {
            for (int32_t e = 0; e != -1; e = h->nextIndices[e])
                out[k++] = CalculateGlobalPosition(*h, e);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

void BM_WorldPositionsNaive(benchmark::State& state)
{
    NodeWorld world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<Vector3f> out(world.nodes.size());
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        for (Node* root : world.roots)
            root->position.x = x;
        for (size_t i = 0; i < world.nodes.size(); ++i)
            out[i] = NaiveWorld(world.nodes[i], Vector3f(0, 0, 0));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

// 1% of the transforms move (every 100th tree's root: its whole tree of 100).
void BM_CollectMovedFromDispatch(benchmark::State& state)
{
    BlockWorld world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    const uint64_t bit = uint64_t(1) << world.system;
    world.dispatch.GetChangedTransforms(bit, changed);
    for (auto _ : state)
    {
        for (size_t t = 0; t < world.blocks.size(); t += 100)
        {
            TransformHierarchy& h = *world.blocks[t];
            h.localTransforms[0].position.y += 1.0f;
            MarkTransformChanges(h, 0, bit, bit);
            world.dispatch.QueueHierarchy(h);
        }
        benchmark::DoNotOptimize(world.dispatch.GetChangedTransforms(bit, changed));
    }
}

void BM_CollectMovedNaive(benchmark::State& state)
{
    NodeWorld world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<Node*> changed;
    changed.reserve(world.nodes.size());
    for (auto _ : state)
    {
        for (size_t t = 0; t < world.roots.size(); t += 100)
        {
            world.roots[t]->position.y += 1.0f;
            world.roots[t]->moved = true;
        }
        changed.clear();
        for (Node* n : world.nodes)
        {
            if (NaiveMoved(n))
                changed.push_back(n);
        }
        for (size_t t = 0; t < world.roots.size(); t += 100)
            world.roots[t]->moved = false;
        benchmark::DoNotOptimize(changed.data());
    }
}

void Arguments(benchmark::internal::Benchmark* b)
{
    for (int transforms : {10000, 100000})
    {
        for (int depth : {1, 2, 4, 8})
            b->Args({transforms, depth});
    }
}

BENCHMARK(BM_WorldPositionsFromBlocks)->Apply(Arguments);
BENCHMARK(BM_WorldPositionsNaive)->Apply(Arguments);
BENCHMARK(BM_CollectMovedFromDispatch)->Apply(Arguments);
BENCHMARK(BM_CollectMovedNaive)->Apply(Arguments);
}
