// The null test of engine objects (==, != and the bool test, live and destroyed) against
// reading m_CachedPtr through a reference: no native call, the same few loads.

#include <benchmark/benchmark.h>
#include "scriptapi/core/Component.h"

namespace ObjectBench
{
using managed::Ref;

// Two script game objects without the engine: one bound to a stand-in address, one whose
// native object is gone.
struct Pair
{
    Pair()
    {
        live = managed::Cast<KelvoEngine::GameObject>(KelvoEngine::GameObject::StaticClass()->CreateUninitialized());
        gone = managed::Cast<KelvoEngine::GameObject>(KelvoEngine::GameObject::StaticClass()->CreateUninitialized());
        live->m_CachedPtr = &native;
    }
    ~Pair() { live->m_CachedPtr = nullptr; }
    int64_t native = 0;
    Ref<KelvoEngine::GameObject> live;
    Ref<KelvoEngine::GameObject> gone;
};

void NullTestOperators(benchmark::State& state)
{
    Pair pair;
    int32_t count = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pair.live);
        benchmark::DoNotOptimize(pair.gone);
        count += pair.live != nullptr;
        count += pair.gone == nullptr;
        count += static_cast<bool>(pair.live);
        count += !static_cast<bool>(pair.gone);
    }
    benchmark::DoNotOptimize(count);
}
BENCHMARK(NullTestOperators);

void NullTestBaselineCachedPtr(benchmark::State& state)
{
    Pair pair;
    int32_t count = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pair.live);
        benchmark::DoNotOptimize(pair.gone);
        count += pair.live.GetObject() != nullptr && pair.live->m_CachedPtr != nullptr;
        count += pair.gone.GetObject() == nullptr || pair.gone->m_CachedPtr == nullptr;
        count += pair.live.GetObject() != nullptr && pair.live->m_CachedPtr != nullptr;
        count += pair.gone.GetObject() == nullptr || pair.gone->m_CachedPtr == nullptr;
    }
    benchmark::DoNotOptimize(count);
}
BENCHMARK(NullTestBaselineCachedPtr);
}
