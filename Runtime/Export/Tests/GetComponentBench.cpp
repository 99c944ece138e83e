// The typed GetComponent of an engine type from script code (the fast path: one internal
// call that writes the component's script object into the caller's slot) against the
// engine's own query of a game object by type, which it wraps: the query alone, and the query
// with the wrapper of what it found (what the fast path returns). Aim: within 3x. The game
// objects stay alive until the process ends.

#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/Tests/ScriptBenchSupport.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "scriptapi/core/Transform.h"

namespace GetComponentBenchDetail
{
// A script game object with its transform; null (and the benchmark skipped) without scripting.
managed::Ref<KelvoEngine::GameObject> MakeGameObject(benchmark::State& state)
{
    if (KelvoTesting::EnsureBenchScripting() == nullptr)
    {
        state.SkipWithError("no scripting manager");
        return managed::Ref<KelvoEngine::GameObject>();
    }
    return KelvoEngine::GameObject::Create(managed::Str("Pitcher"));
}

void TypedGetComponentFastPath(benchmark::State& state)
{
    managed::Ref<KelvoEngine::GameObject> gameObject = MakeGameObject(state);
    if (gameObject.GetObject() == nullptr)
        return;
    for (auto _ : state)
    {
        managed::Ref<KelvoEngine::Transform> transform = gameObject->GetComponent<KelvoEngine::Transform>();
        benchmark::DoNotOptimize(transform.Get());
    }
}
BENCHMARK(TypedGetComponentFastPath);

// The baseline: the engine's query by type and the wrapper of what it found.
void EngineQueryByType(benchmark::State& state)
{
    managed::Ref<KelvoEngine::GameObject> gameObject = MakeGameObject(state);
    if (gameObject.GetObject() == nullptr)
        return;
    GameObject& native = *static_cast<GameObject*>(gameObject->GetCachedPtr());
    for (auto _ : state)
    {
        Kelvo::Component* transform = native.QueryComponentByType(Transform::GetTypeStatic());
        ScriptingObjectPtr wrapper = Scripting::GetOrCreateScriptingWrapper(transform);
        benchmark::DoNotOptimize(wrapper.GetObject());
    }
}
BENCHMARK(EngineQueryByType);

void EngineQueryByTypeAlone(benchmark::State& state)
{
    managed::Ref<KelvoEngine::GameObject> gameObject = MakeGameObject(state);
    if (gameObject.GetObject() == nullptr)
        return;
    GameObject& native = *static_cast<GameObject*>(gameObject->GetCachedPtr());
    for (auto _ : state)
        benchmark::DoNotOptimize(native.QueryComponentByType(Transform::GetTypeStatic()));
}
BENCHMARK(EngineQueryByTypeAlone);
}
