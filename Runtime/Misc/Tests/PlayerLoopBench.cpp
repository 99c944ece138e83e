// One frame of the default player loop with every one of the 112 update slots holding a
// no-op, against the plain baseline: a loop calling the same 112 function pointers from an
// array. No time manager runs here, so no fixed step is due: the loop asks the FixedUpdate
// condition once and calls the 100 systems of the other phases. A second baseline calls just
// those 100 pointers.

#include <benchmark/benchmark.h>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Threading/CurrentThread.h"

namespace PlayerLoopBenchDetail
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

int g_Calls = 0;

__attribute__((noinline)) void NoOp()
{
    benchmark::ClobberMemory();
    ++g_Calls;
}

// Every slot holds the no-op for the benchmark's run; the previous functions come back.
struct NoOpSlots
{
    NoOpSlots()
    {
        for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
        {
            saved[k] = GetPlayerLoopUpdateFunction(k);
            SetPlayerLoopUpdateFunction(k, &NoOp);
        }
    }
    ~NoOpSlots()
    {
        for (int32_t k = 0; k < kPlayerLoopSystemCount; ++k)
            SetPlayerLoopUpdateFunction(k, saved[k]);
    }
    PlayerLoopUpdateFunction saved[kPlayerLoopSystemCount];
};

void BM_PlayerLoopFrame(benchmark::State& state)
{
    NoOpSlots slots;
    PlayerLoop(); // builds the default loop
    g_Calls = 0;
    for (auto _ : state)
        PlayerLoop();
    state.counters["calls/frame"] = static_cast<double>(g_Calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlayerLoopFrame);

void CallPointers(benchmark::State& state, int32_t count)
{
    PlayerLoopUpdateFunction functions[kPlayerLoopSystemCount];
    for (PlayerLoopUpdateFunction& function : functions)
        function = &NoOp;
    benchmark::DoNotOptimize(functions);
    g_Calls = 0;
    for (auto _ : state)
    {
        for (int32_t k = 0; k < count; ++k)
            functions[k]();
    }
    state.counters["calls/frame"] = static_cast<double>(g_Calls) / static_cast<double>(state.iterations());
}

void BM_PlainLoopOf112Pointers(benchmark::State& state)
{
    CallPointers(state, kPlayerLoopSystemCount);
}
BENCHMARK(BM_PlainLoopOf112Pointers);

void BM_PlainLoopOf100Pointers(benchmark::State& state)
{
    CallPointers(state, kPlayerLoopSystemCount - 12);
}
BENCHMARK(BM_PlainLoopOf100Pointers);
}
