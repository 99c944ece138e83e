// The bundle's name lookups against plain standard-library baselines in the same run:
// - FindContainerEntries of 20000 entries by full path (mixed case, '\' separators, under
//   the lower-case flag) and by bare name, against a std::multimap<std::string> keyed by the
//   lower-cased path with the same key preparation;
// - the xxHash-keyed string maps of the registry (scene paths), against std::unordered_map
//   with std::hash over the same strings.
// Lookups per second is the figure to compare.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Modules/AssetBundle/AssetBundle.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace AssetBundleBenchDetail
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

constexpr int kEntryCount = 20000;

std::string EntryPath(int i)
{
    return "assets/level" + std::to_string(i % 37) + "/props/prop" + std::to_string(i) + ".prefab";
}

// What a script passes: the path in its stored case with Windows separators.
std::string QueryPath(int i)
{
    std::string path = "Assets\\Level" + std::to_string(i % 37) + "\\Props\\Prop" + std::to_string(i) + ".prefab";
    return path;
}

std::string QueryName(int i)
{
    return "prop" + std::to_string(i);
}

AssetBundle* MakeBundle()
{
    static AssetBundle* bundle = [] {
        ExecuteInitializations();
        InitializeRuntimeTypes();
        Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &AssetBundle::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
        AssetBundle* made = static_cast<AssetBundle*>(object);
        made->SetPathFlags(AssetBundle::kDefaultPathFlags);
        for (int i = 0; i < kEntryCount; ++i)
        {
            AssetInfo info;
            info.asset = PPtr<Object>(2 * i + 2);
            made->GetContainer().emplace(core::string(EntryPath(i).c_str()), info);
        }
        made->RebuildIndexes();
        return made;
    }();
    return bundle;
}

void RunBundleFind(benchmark::State& state, std::string (*query)(int))
{
    AssetBundle* bundle = MakeBundle();
    std::vector<core::string> queries;
    for (int i = 0; i < 1024; ++i)
        queries.push_back(core::string(query(i * 19 % kEntryCount).c_str()));
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bundle->FindContainerEntries(queries[i]).first);
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BundleFindByPath(benchmark::State& state)
{
    RunBundleFind(state, &QueryPath);
}
BENCHMARK(BM_BundleFindByPath);

void BM_BundleFindByName(benchmark::State& state)
{
    RunBundleFind(state, &QueryName);
}
BENCHMARK(BM_BundleFindByName);

// Baseline: the same key preparation, then a standard multimap.
std::string PrepareKey(const std::string& text)
{
    std::string key = text;
    for (char& c : key)
    {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

void BM_BaselineMultimapFindByPath(benchmark::State& state)
{
    std::multimap<std::string, int> container;
    for (int i = 0; i < kEntryCount; ++i)
        container.emplace(EntryPath(i), i);
    std::vector<std::string> queries;
    for (int i = 0; i < 1024; ++i)
        queries.push_back(QueryPath(i * 19 % kEntryCount));
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(container.equal_range(PrepareKey(queries[i])).first);
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineMultimapFindByPath);

template<class Map>
void RunStringMap(benchmark::State& state)
{
    Map map;
    std::vector<typename Map::key_type> keys;
    for (int i = 0; i < kEntryCount; ++i)
    {
        keys.emplace_back(("Assets/Scenes/World" + std::to_string(i % 41) + "/Level" + std::to_string(i) + ".kelvo").c_str());
        map.emplace(keys.back(), keys.back());
    }
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(keys[i]));
        i = (i + 7919) % keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SceneMapFind(benchmark::State& state)
{
    RunStringMap<std::unordered_map<core::string, core::string, AssetBundleStringHash>>(state);
}
BENCHMARK(BM_SceneMapFind);

void BM_BaselineStdHashMapFind(benchmark::State& state)
{
    RunStringMap<std::unordered_map<std::string, std::string>>(state);
}
BENCHMARK(BM_BaselineStdHashMapFind);
}
