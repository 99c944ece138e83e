// Raising an int event with four runtime listeners against invoking the four callbacks
// directly, in the same run: the event's merged list, type test and allow rule should cost at
// most twice the plain calls. After the first raise nothing is allocated: the merged list is
// kept and the typed path boxes nothing.

#include <benchmark/benchmark.h>
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoEvent.h"

namespace EventBench
{
using managed::Ref;
using KelvoEngine::Events::KelvoAction;

class Counter : public System::Object
{
    KELVO_CLASS(Counter, System::Object)
public:
    void Add(int32_t value) { total += value; }
    int64_t total = 0;
};

constexpr int kListeners = 4;

struct Setup
{
    Setup()
    {
        event = managed::New<KelvoEngine::Events::KelvoEvent<int32_t>>();
        for (int i = 0; i < kListeners; ++i)
        {
            counters[i] = managed::New<Counter>();
            callbacks[i] = managed::Bind<KelvoAction<int32_t>>(counters[i], &Counter::Add);
            event->AddListener(callbacks[i]);
        }
        event->Invoke(0); // the first raise builds the merged list
    }
    Ref<KelvoEngine::Events::KelvoEvent<int32_t>> event;
    Ref<Counter> counters[kListeners];
    Ref<KelvoAction<int32_t>> callbacks[kListeners];
};

void DirectCallbacks(benchmark::State& state)
{
    Setup setup;
    int32_t value = 1;
    for (auto _ : state)
    {
        for (int i = 0; i < kListeners; ++i)
            setup.callbacks[i]->Invoke(value);
        benchmark::DoNotOptimize(value);
    }
    benchmark::DoNotOptimize(setup.counters[0]->total);
}
BENCHMARK(DirectCallbacks);

void EventWithFourListeners(benchmark::State& state)
{
    Setup setup;
    int32_t value = 1;
    for (auto _ : state)
    {
        setup.event->Invoke(value);
        benchmark::DoNotOptimize(value);
    }
    benchmark::DoNotOptimize(setup.counters[0]->total);
}
BENCHMARK(EventWithFourListeners);
}

KELVO_REFLECT_IN(EventBench::Counter, "ScriptApiEventsBench.Tests.dll")
{
    KELVO_METHOD(Add);
}
