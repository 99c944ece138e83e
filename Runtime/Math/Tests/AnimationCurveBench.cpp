// Sampling a 16-key curve at steadily increasing times, as animation playback does: the
// segment cache (one cubic per call) against the uncached evaluation (segment search and
// Hermite form per call) at the same times. Aim: the cached path 3x faster.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"

namespace AnimationCurveBenchDetail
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

constexpr int kKeyCount = 16;
constexpr int kSamples = 4096;

AnimationCurve MakeCurve()
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < kKeyCount; ++i)
    {
        Keyframe key(float(i) * 0.5f, float((i * 7) % 5) - 2.0f);
        key.inSlope = float(i % 3) - 1.0f;
        key.outSlope = key.inSlope;
        keys.push_back(key);
    }
    AnimationCurve curve;
    curve.SetKeys(keys.data(), keys.size());
    return curve;
}

std::vector<float> SampleTimes()
{
    std::vector<float> times(kSamples);
    const float last = float(kKeyCount - 1) * 0.5f;
    for (int i = 0; i < kSamples; ++i)
        times[i] = last * float(i) / float(kSamples);
    return times;
}
}

template<bool kCached>
static void SampleCurve(benchmark::State& state)
{
    AnimationCurve curve = AnimationCurveBenchDetail::MakeCurve();
    const std::vector<float> times = AnimationCurveBenchDetail::SampleTimes();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float t : times)
            sum += kCached ? curve.Evaluate(t) : curve.EvaluateWithoutCache(t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(times.size()));
}

static void BM_CurveEvaluateCached(benchmark::State& state)
{
    SampleCurve<true>(state);
}
BENCHMARK(BM_CurveEvaluateCached);

// Baseline.
static void BM_CurveEvaluateWithoutCache(benchmark::State& state)
{
    SampleCurve<false>(state);
}
BENCHMARK(BM_CurveEvaluateWithoutCache);
