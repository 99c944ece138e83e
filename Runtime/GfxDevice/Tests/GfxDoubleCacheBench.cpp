// GfxDoubleCache hits (the draw path's vertex-declaration lookups) against the obvious
// baselines in the same run: a std::unordered_map under a std::mutex (what a locked cache
// costs when several threads look up at once) and an unlocked std::unordered_map on one
// thread (the floor for a single thread). All hash the 56-byte layout with the same XXH32.

#include <benchmark/benchmark.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"

namespace GfxDoubleCacheBenchDetail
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

constexpr int kLayouts = 48;

std::vector<VertexChannelsInfo> Layouts()
{
    std::vector<VertexChannelsInfo> layouts;
    for (int i = 0; i < kLayouts; ++i)
    {
        VertexChannelsInfo info;
        info.channels[0] = ChannelInfo{0, 0, 0, 3};
        info.channels[1 + i % 13] = ChannelInfo{static_cast<uint8_t>(i % 4), 12, 0, static_cast<uint8_t>(1 + i / 13)};
        layouts.push_back(info);
    }
    return layouts;
}

const std::vector<VertexChannelsInfo>& SharedLayouts()
{
    static const std::vector<VertexChannelsInfo> s_Layouts = Layouts();
    return s_Layouts;
}

struct Creator
{
    intptr_t Create(const VertexChannelsInfo& info) { return 16 + info.channels[1].dimension; }
};

GfxDoubleCache<VertexChannelsInfo, intptr_t>& SharedCache()
{
    static GfxDoubleCache<VertexChannelsInfo, intptr_t>* s_Cache = [] {
        auto* cache = new GfxDoubleCache<VertexChannelsInfo, intptr_t>();
        Creator creator;
        for (const VertexChannelsInfo& info : SharedLayouts())
            cache->Get(info, creator);
        return cache;
    }();
    return *s_Cache;
}

typedef std::unordered_map<VertexChannelsInfo, intptr_t, GfxGenericHash<VertexChannelsInfo>> StdMap;

StdMap FilledMap()
{
    StdMap map;
    Creator creator;
    for (const VertexChannelsInfo& info : SharedLayouts())
        map.emplace(info, creator.Create(info));
    return map;
}

void BM_DoubleCacheHits(benchmark::State& state)
{
    GfxDoubleCache<VertexChannelsInfo, intptr_t>& cache = SharedCache();
    const std::vector<VertexChannelsInfo>& layouts = SharedLayouts();
    Creator creator;
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.Get(layouts[i], creator));
        i = (i + 1) % layouts.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoubleCacheHits)->Threads(1)->Threads(4)->UseRealTime();

void BM_MutexMapHits(benchmark::State& state)
{
    static StdMap s_Map = FilledMap();
    static std::mutex s_Mutex;
    const std::vector<VertexChannelsInfo>& layouts = SharedLayouts();
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        benchmark::DoNotOptimize(s_Map.find(layouts[i])->second);
        i = (i + 1) % layouts.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexMapHits)->Threads(1)->Threads(4)->UseRealTime();

void BM_UnlockedMapHits(benchmark::State& state)
{
    const StdMap map = FilledMap();
    const std::vector<VertexChannelsInfo>& layouts = SharedLayouts();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(layouts[i])->second);
        i = (i + 1) % layouts.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnlockedMapHits);
}
