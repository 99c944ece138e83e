// Script transforms through their internal calls against the engine's Transform called
// directly, over the same 1,000 transforms (ten trees of a root and 99 children, so that the
// world values go through a parent): the world position read, the world position written,
// and a local point brought into world space. Aim: within 1.5x. The transforms stay alive
// until the process ends.

#include <benchmark/benchmark.h>

#include <vector>
#include "Runtime/Export/Tests/ScriptBenchSupport.h"
#include "Runtime/Transform/Transform.h"
#include "scriptapi/core/Transform.h"

namespace TransformBenchDetail
{
constexpr int kTrees = 10;
constexpr int kPerTree = 100;

struct Transforms
{
    std::vector<managed::Ref<KelvoEngine::Transform>> scripted;
    std::vector<Transform*> native;
};

// The same transforms as script objects and as engine objects; empty without scripting.
const Transforms& GetTransforms()
{
    static const Transforms transforms = [] {
        Transforms made;
        if (KelvoTesting::EnsureBenchScripting() == nullptr)
            return made;
        for (int tree = 0; tree < kTrees; ++tree)
        {
            managed::Ref<KelvoEngine::Transform> root = KelvoEngine::GameObject::Create(managed::Str("Root"))->get_transform();
            root->set_position(KelvoEngine::Vector3(static_cast<float>(tree), 1.0f, 2.0f));
            root->set_eulerAngles(KelvoEngine::Vector3(0.0f, 30.0f, 0.0f));
            made.scripted.push_back(root);
            for (int i = 1; i < kPerTree; ++i)
            {
                managed::Ref<KelvoEngine::Transform> child = KelvoEngine::GameObject::Create(managed::Str("Child"))->get_transform();
                child->SetParent(root, false);
                child->set_localPosition(KelvoEngine::Vector3(static_cast<float>(i), 0.5f, -1.0f));
                made.scripted.push_back(child);
            }
        }
        for (const managed::Ref<KelvoEngine::Transform>& transform : made.scripted)
            made.native.push_back(static_cast<Transform*>(transform->GetCachedPtr()));
        return made;
    }();
    return transforms;
}

bool Ready(benchmark::State& state)
{
    if (GetTransforms().scripted.empty())
    {
        state.SkipWithError("no scripting manager");
        return false;
    }
    return true;
}

void ScriptPositionGet(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state)
        for (const managed::Ref<KelvoEngine::Transform>& transform : GetTransforms().scripted)
            benchmark::DoNotOptimize(transform->get_position());
    state.SetItemsProcessed(state.iterations() * kTrees * kPerTree);
}
BENCHMARK(ScriptPositionGet);

void EnginePositionGet(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state)
        for (Transform* transform : GetTransforms().native)
            benchmark::DoNotOptimize(transform->GetPosition());
    state.SetItemsProcessed(state.iterations() * kTrees * kPerTree);
}
BENCHMARK(EnginePositionGet);

// Alternating between two positions, so that every write changes the value.
void ScriptPositionSet(benchmark::State& state)
{
    if (!Ready(state))
        return;
    float x = 0.0f;
    for (auto _ : state)
    {
        x = 1.0f - x;
        for (const managed::Ref<KelvoEngine::Transform>& transform : GetTransforms().scripted)
            transform->set_position(KelvoEngine::Vector3(x, 2.0f, 3.0f));
    }
    state.SetItemsProcessed(state.iterations() * kTrees * kPerTree);
}
BENCHMARK(ScriptPositionSet);

void EnginePositionSet(benchmark::State& state)
{
    if (!Ready(state))
        return;
    float x = 0.0f;
    for (auto _ : state)
    {
        x = 1.0f - x;
        for (Transform* transform : GetTransforms().native)
            transform->SetPosition(Vector3f(x, 2.0f, 3.0f));
    }
    state.SetItemsProcessed(state.iterations() * kTrees * kPerTree);
}
BENCHMARK(EnginePositionSet);

void ScriptTransformPoint(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state)
        for (const managed::Ref<KelvoEngine::Transform>& transform : GetTransforms().scripted)
            benchmark::DoNotOptimize(transform->TransformPoint(KelvoEngine::Vector3(1.0f, 2.0f, 3.0f)));
    state.SetItemsProcessed(state.iterations() * kTrees * kPerTree);
}
BENCHMARK(ScriptTransformPoint);

void EngineTransformPoint(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state)
        for (Transform* transform : GetTransforms().native)
            benchmark::DoNotOptimize(transform->TransformPoint(Vector3f(1.0f, 2.0f, 3.0f)));
    state.SetItemsProcessed(state.iterations() * kTrees * kPerTree);
}
BENCHMARK(EngineTransformPoint);
}
