// The object system's two hot lookups against their obvious baselines:
// - the instance-id map (open addressing, tag before key) against std::unordered_map;
// - the registry's is-a test (one subtraction, one comparison) against dynamic_cast over a
//   class chain of the same depth, and against walking base pointers.

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"

namespace ObjectBenchDetail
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

constexpr int kObjectCount = 50000;

std::vector<int32_t> Ids()
{
    std::vector<int32_t> ids;
    for (int i = 0; i < kObjectCount; ++i)
        ids.push_back(-12 - 2 * i);
    return ids;
}

void BM_InstanceIDMapLookup(benchmark::State& state)
{
    InstanceIDMap map(kMemHashMap, kInstanceIDMapInitialBuckets);
    const std::vector<int32_t> ids = Ids();
    for (int32_t id : ids)
        map.insert(id, reinterpret_cast<Object*>(uintptr_t(16)));
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(ids[i])->value);
        i = (i + 7919) % ids.size();
    }
}
BENCHMARK(BM_InstanceIDMapLookup);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    std::unordered_map<int32_t, void*> map;
    map.reserve(kInstanceIDMapInitialBuckets);
    const std::vector<int32_t> ids = Ids();
    for (int32_t id : ids)
        map.emplace(id, reinterpret_cast<void*>(uintptr_t(16)));
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(ids[i])->second);
        i = (i + 7919) % ids.size();
    }
}
BENCHMARK(BM_UnorderedMapLookup);

// Engine classes numbered in a registry of their own.
struct NumberedTable
{
    NumberedTable() : records(new EngineTypeRecords()), registry(new RuntimeTypeRegistry(kMemBaseObject))
    {
        RegisterEngineClasses(*registry, *records, false);
        registry->Initialize();
        registry->ForEachRegisteredType([&](const RTTI& r) { all.push_back(&r); });
    }
    std::unique_ptr<EngineTypeRecords> records;
    std::unique_ptr<RuntimeTypeRegistry> registry;
    std::vector<const RTTI*> all;
};

void BM_IsAByRuntimeTypeIndex(benchmark::State& state)
{
    NumberedTable table;
    const RTTI& behaviour = *table.registry->FindTypeByPersistentClassId(kClassIDBehaviour);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(table.all[i]->IsDerivedFrom(behaviour));
        i = (i + 1) % table.all.size();
    }
}
BENCHMARK(BM_IsAByRuntimeTypeIndex);

void BM_IsAByWalkingBases(benchmark::State& state)
{
    NumberedTable table;
    const RTTI* behaviour = table.registry->FindTypeByPersistentClassId(kClassIDBehaviour);
    size_t i = 0;
    for (auto _ : state)
    {
        bool found = false;
        for (const RTTI* r = table.all[i]; r != nullptr && !found; r = r->base)
            found = r == behaviour;
        benchmark::DoNotOptimize(found);
        i = (i + 1) % table.all.size();
    }
}
BENCHMARK(BM_IsAByWalkingBases);

// A C++ chain as deep as Object <- EditorExtension <- Component <- Behaviour <- Collider2D <- BoxCollider2D.
struct Level0 { virtual ~Level0() = default; };
struct Level1 : Level0 {};
struct Level2 : Level1 {};
struct Level3 : Level2 {};
struct Level4 : Level3 {};
struct Level5 : Level4 {};
struct Sideways : Level2 {};

void BM_IsAByDynamicCast(benchmark::State& state)
{
    std::vector<std::unique_ptr<Level0>> objects;
    objects.emplace_back(new Level5());
    objects.emplace_back(new Sideways());
    objects.emplace_back(new Level1());
    objects.emplace_back(new Level4());
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(dynamic_cast<Level3*>(objects[i].get()));
        i = (i + 1) % objects.size();
    }
}
BENCHMARK(BM_IsAByDynamicCast);
}
