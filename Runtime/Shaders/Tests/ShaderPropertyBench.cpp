// Shader property names and sheets against the obvious standard-library baselines, in the
// same run:
// - resolving 300 already registered names to ids (the property table under its read lock)
//   against a std::unordered_map<std::string, int> under a std::shared_mutex, on 1 and 4
//   threads; aim: at most twice the baseline's time;
// - 20 finds by id in a material-sized sheet (8 floats, 12 vectors, 2 matrices, 6 textures)
//   against a std::unordered_map<int, int>; aim: at least as fast.

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace ShaderPropertyBenchDetail
{
constexpr int kNames = 300;

// The benchmark main does not start the engine: the name table starts on first use.
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = [] {
        FastPropertyName::InitializeNameTable();
        std::vector<std::string> result;
        for (int i = 0; i < kNames; ++i)
            result.push_back("_BenchProperty" + std::to_string(i));
        for (const std::string& name : result)
            ShaderPropertyID(name.c_str());
        return result;
    }();
    return names;
}

struct LockedMap
{
    std::unordered_map<std::string, int> ids;
    std::shared_mutex mutex;

    int Find(const char* name)
    {
        std::shared_lock<std::shared_mutex> lock(mutex);
        auto it = ids.find(name);
        return it != ids.end() ? it->second : -1;
    }
};

LockedMap& Baseline()
{
    static LockedMap* map = [] {
        LockedMap* result = new LockedMap;
        int id = 0;
        for (const std::string& name : Names())
            result->ids.emplace(name, id++);
        return result;
    }();
    return *map;
}

void BM_PropertyNameInit(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    for (auto _ : state)
    {
        for (const std::string& name : names)
        {
            FastPropertyName id;
            id.Init(name.c_str());
            benchmark::DoNotOptimize(id.index);
        }
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_PropertyNameBaselineSharedMutexMap(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    LockedMap& map = Baseline();
    for (auto _ : state)
    {
        for (const std::string& name : names)
            benchmark::DoNotOptimize(map.Find(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}

BENCHMARK(BM_PropertyNameInit)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PropertyNameBaselineSharedMutexMap)->Threads(1)->Threads(4)->UseRealTime();

// A material's sheet: ids 1000 + i, kinds in the proportions of a lit material.
struct MaterialSheet
{
    ShaderPropertySheet sheet{kMemTempAlloc};
    std::unordered_map<int, int> baseline;
    std::vector<std::pair<int32_t, ShaderPropertyKind>> probes;

    MaterialSheet()
    {
        Names();
        const struct
        {
            ShaderPropertyKind kind;
            int count;
        } layout[] = {{kShaderPropFloat, 8}, {kShaderPropVector, 12}, {kShaderPropMatrix, 2}, {kShaderPropTexture, 6}};
        int32_t id = 1000;
        for (const auto& part : layout)
        {
            for (int i = 0; i < part.count; ++i, ++id)
            {
                switch (part.kind)
                {
                    case kShaderPropFloat: sheet.SetFloat(id, float(i)); break;
                    case kShaderPropVector: sheet.SetVector(id, Vector4f(1, 2, 3, float(i))); break;
                    case kShaderPropMatrix: sheet.SetMatrix(id, Matrix4x4f()); break;
                    default: sheet.SetTextureByID(id, TextureID(i + 1), 2); break;
                }
                baseline.emplace(id, sheet.Find(part.kind, id));
            }
        }
        // 20 lookups spread over the kinds, as a pass's parameters are.
        for (int i = 0; i < 20; ++i)
        {
            const int32_t probe = 1000 + (i * 3) % 28;
            const ShaderPropertyKind kind = probe < 1008 ? kShaderPropFloat
                : probe < 1020                           ? kShaderPropVector
                : probe < 1022                           ? kShaderPropMatrix
                                                         : kShaderPropTexture;
            probes.emplace_back(probe, kind);
        }
    }
};

MaterialSheet& Material()
{
    static MaterialSheet* material = new MaterialSheet;
    return *material;
}

void BM_SheetFind20(benchmark::State& state)
{
    MaterialSheet& material = Material();
    for (auto _ : state)
    {
        for (const auto& probe : material.probes)
            benchmark::DoNotOptimize(material.sheet.Find(probe.second, probe.first));
    }
    state.SetItemsProcessed(state.iterations() * 20);
}

void BM_SheetFind20BaselineUnorderedMap(benchmark::State& state)
{
    MaterialSheet& material = Material();
    for (auto _ : state)
    {
        for (const auto& probe : material.probes)
        {
            auto it = material.baseline.find(probe.first);
            benchmark::DoNotOptimize(it != material.baseline.end() ? it->second : -1);
        }
    }
    state.SetItemsProcessed(state.iterations() * 20);
}

BENCHMARK(BM_SheetFind20);
BENCHMARK(BM_SheetFind20BaselineUnorderedMap);

// Both back to back in every iteration, so that a machine busy with other work weighs on
// both alike: "ratio" is the sheet's time over the map's (aim: at most 1).
void BM_SheetFind20RatioToUnorderedMap(benchmark::State& state)
{
    MaterialSheet& material = Material();
    constexpr int kRounds = 200;
    double sheetSeconds = 0.0, mapSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round)
        {
            for (const auto& probe : material.probes)
                benchmark::DoNotOptimize(material.sheet.Find(probe.second, probe.first));
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round)
        {
            for (const auto& probe : material.probes)
            {
                auto it = material.baseline.find(probe.first);
                benchmark::DoNotOptimize(it != material.baseline.end() ? it->second : -1);
            }
        }
        const auto end = std::chrono::steady_clock::now();
        sheetSeconds += std::chrono::duration<double>(middle - start).count();
        mapSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["ratio"] = mapSeconds > 0.0 ? sheetSeconds / mapSeconds : 0.0;
}

// The same for name resolution on one thread (aim: at most 2).
void BM_PropertyNameInitRatioToSharedMutexMap(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    LockedMap& map = Baseline();
    double tableSeconds = 0.0, mapSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& name : names)
        {
            FastPropertyName id;
            id.Init(name.c_str());
            benchmark::DoNotOptimize(id.index);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (const std::string& name : names)
            benchmark::DoNotOptimize(map.Find(name.c_str()));
        const auto end = std::chrono::steady_clock::now();
        tableSeconds += std::chrono::duration<double>(middle - start).count();
        mapSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["ratio"] = mapSeconds > 0.0 ? tableSeconds / mapSeconds : 0.0;
}

BENCHMARK(BM_SheetFind20RatioToUnorderedMap);
BENCHMARK(BM_PropertyNameInitRatioToSharedMutexMap);
}
