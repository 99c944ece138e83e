// Main-thread time to destroy a tree of 10,000 active game objects (a transform and one
// behaviour each, ten children per parent): DestroyObjectChecked, which deactivates and
// tells the tree and hands it to the batch deletion, against Object::DestroyAndFree on each
// object (parents first, each game object's components before it).

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace GameObjectDestroyBenchDetail
{
constexpr int kGameObjectCount = 10000;
constexpr int kChildrenPerParent = 10;

class DestroyBenchBehaviour : public Behaviour
{
    KELVO_DECLARE_OBJECT(DestroyBenchBehaviour, Behaviour)
public:
    DestroyBenchBehaviour(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void RegisterWithManager() override {}
    void UnregisterFromManager() override {}
};

void EnsureEngineCore()
{
    KelvoTesting::EnsureBenchEngineCore();
}

// The tree in creation order: a parent before its children.
std::vector<GameObject*> MakeTree()
{
    std::vector<GameObject*> tree;
    tree.reserve(kGameObjectCount);
    const char* const components[] = {"Transform", "DestroyBenchBehaviour", nullptr};
    for (int i = 0; i < kGameObjectCount; ++i)
    {
        GameObject& gameObject = CreateGameObjectWithComponents("Bench", 0, false, components);
        if (i > 0)
        {
            Transform* parent = tree[static_cast<size_t>((i - 1) / kChildrenPerParent)]->QueryComponent<Transform>();
            gameObject.QueryComponent<Transform>()->SetParent(parent, false);
        }
        tree.push_back(&gameObject);
    }
    tree.front()->SetActive(true);
    for (size_t i = 1; i < tree.size(); ++i)
        tree[i]->SetActive(true);
    return tree;
}

void BM_DestroyAndFreeEachObject(benchmark::State& state)
{
    EnsureEngineCore();
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<GameObject*> tree = MakeTree();
        std::vector<int32_t> ids;
        for (GameObject* gameObject : tree)
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                ids.push_back(gameObject->ComponentAt(i)->GetInstanceID());
            ids.push_back(gameObject->GetInstanceID());
        }
        state.ResumeTiming();
        for (int32_t id : ids)
            Object::DestroyAndFree(Object::IDToPointer(id));
    }
}
BENCHMARK(BM_DestroyAndFreeEachObject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DestroyObjectChecked(benchmark::State& state)
{
    EnsureEngineCore();
    StartBatchDeleteThread();
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<GameObject*> tree = MakeTree();
        state.ResumeTiming();
        DestroyObjectChecked(tree.front());
        state.PauseTiming();
        // The thread's work is not the main thread's time: let it finish outside the timing.
        StopBatchDeleteThread();
        StartBatchDeleteThread();
        state.ResumeTiming();
    }
    StopBatchDeleteThread();
}
BENCHMARK(BM_DestroyObjectChecked)->Unit(benchmark::kMillisecond)->UseRealTime();
}

using namespace GameObjectDestroyBenchDetail;
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(DestroyBenchBehaviour)
KELVO_IMPLEMENT_CLASS(DestroyBenchBehaviour, 903320, "GameObjectDestroyBench", false);
