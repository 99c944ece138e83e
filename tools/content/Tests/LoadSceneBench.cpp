// Loading a level of 10,000 objects (5,000 root game objects with a transform each) written
// by the content builder: the scene manager's LoadSceneSync (a first-scene load through the
// preload manager's operation and its loading thread) against the persistent manager's
// LoadFileCompletelyAndAwake of the same file, the direct read. Each iteration starts from
// nothing loaded; the unloading is not timed. Wall time: the scene load reads on its thread.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Transform/Transform.h"
#include "serialize/PathNamePersistentManager.h"
#include "serialize/SerializedFile.h"
#include "tools/content/ContentBuilder.h"

namespace LoadSceneBenchDetail
{
constexpr int kGameObjectCount = 5000;
constexpr const char* kLevel = "benchlevel";

// The engine pieces a scene load needs, and the level's file written once per process.
struct BenchWorld
{
    std::string levelPath;
    PathNamePersistentManager* manager = nullptr;

    BenchWorld()
    {
        KelvoTesting::EnsureBenchEngineCore();
        InitializeAsyncReadManager();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        char folder[] = "/tmp/kelvo-loadscene-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        manager = CreatePersistentManager();
        {
            ContentBuilder builder(*manager);
            for (int i = 0; i < kGameObjectCount; ++i)
                builder.CreateGameObject(kLevel, 2 * i + 1, 2 * i + 2, "Object");
            if (!builder.WriteFiles(folder))
                return;
        }
        levelPath = std::string(folder) + "/" + kLevel;
        manager->SetPathRedirection(core::string(kLevel), core::string(levelPath.c_str()));
        GetSceneManager().SetLoadOperationFactory(&GetPreloadSceneLoadOperationFactory());
    }
};

BenchWorld& World()
{
    static BenchWorld world;
    return world;
}

// Everything the load made goes, and the file is read again next time.
void UnloadLevel()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&GameObject::GetTypeStatic(), ids);
    for (int32_t id : ids)
        Object::DestroyAndFree(Object::IDToPointer(id));
    ids.clear();
    Object::FindInstanceIDsOfType(&Transform::GetTypeStatic(), ids);
    for (int32_t id : ids)
        Object::DestroyAndFree(Object::IDToPointer(id));
    World().manager->UnloadStream(core::string(kLevel), true);
}

void BM_LoadSceneSync(benchmark::State& state)
{
    BenchWorld& world = World();
    if (world.levelPath.empty())
    {
        state.SkipWithError("the level could not be written");
        return;
    }
    RuntimeSceneManager& scenes = GetSceneManager();
    ResolvedScene level;
    level.scenePath = "Assets/Bench.kelvo";
    level.sceneFile = kLevel;
    level.buildIndex = 0;
    for (auto _ : state)
    {
        SceneLoadParameters parameters;
        parameters.loadMode = kSceneLoadAdditive;
        Scene* scene = scenes.LoadSceneSync(level, parameters);
        state.PauseTiming();
        const int32_t roots = scene != nullptr ? scene->GetRootCount() : 0;
        if (scene != nullptr)
            scenes.UnloadScene(scene, true);
        if (roots != kGameObjectCount)
            state.SkipWithError("the level did not load whole");
        UnloadLevel();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * kGameObjectCount);
}
BENCHMARK(BM_LoadSceneSync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFileCompletelyAndAwakeBaseline(benchmark::State& state)
{
    BenchWorld& world = World();
    if (world.levelPath.empty())
    {
        state.SkipWithError("the level could not be written");
        return;
    }
    for (auto _ : state)
    {
        const LoadFileCompletelyResult result = world.manager->LoadFileCompletelyAndAwake(kLevel);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        if (result != LoadFileCompletelyResult::kLoaded)
            state.SkipWithError("the level did not load");
        UnloadLevel();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * kGameObjectCount);
}
BENCHMARK(BM_LoadFileCompletelyAndAwakeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
}
