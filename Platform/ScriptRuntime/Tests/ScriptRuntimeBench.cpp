// The runtime's hot paths against their plain C++ baselines, in one run:
//   invoke through reflection          vs a direct virtual call
//   Ref copy, Ref field access         vs a raw pointer
//   a resolved internal-call slot      vs a direct and an indirect function call

#include <benchmark/benchmark.h>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace ScriptRuntimeBench
{
using managed::Ref;

class Scorer : public System::Object
{
    KELVO_CLASS(Scorer, System::Object)
public:
    int32_t total = 0;
    // Out of line, like any script method a reflection call reaches: the direct call
    // baseline then measures a call, not an add the compiler inlined after guessing the
    // target.
    [[gnu::noinline]] virtual int32_t Add(int32_t points)
    {
        total += points;
        return total;
    }
    [[gnu::noinline]] virtual void Bump(int32_t points) { total += points; }
};

[[gnu::noinline]] int32_t NativeAdd(System::Object* self, int32_t points)
{
    Scorer* scorer = static_cast<Scorer*>(self);
    scorer->total += points;
    return scorer->total;
}

int32_t CallThroughSlot(Scorer* scorer, int32_t points)
{
    return KELVO_ICALL(int32_t(System::Object*, int32_t), "ScriptRuntimeBench.Scorer::NativeAdd(System.Int32)")(scorer, points);
}
}

KELVO_REFLECT_IN(ScriptRuntimeBench::Scorer, "Bench.dll")
{
    KELVO_FIELD(total);
    KELVO_METHOD(Add);
    KELVO_METHOD(Bump);
}

using namespace ScriptRuntimeBench;

static void BM_DirectVirtualCall(benchmark::State& state)
{
    Ref<Scorer> scorer = managed::New<Scorer>();
    Scorer* raw = scorer.Get();
    benchmark::DoNotOptimize(raw);
    for (auto _ : state)
    {
        raw->Bump(1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectVirtualCall);

static void BM_RuntimeInvokeVoid(benchmark::State& state)
{
    Ref<Scorer> scorer = managed::New<Scorer>();
    const managed::Method* method = Scorer::StaticClass()->FindMethod("Bump", 1);
    int32_t points = 1;
    void* arguments[] = {&points};
    for (auto _ : state)
    {
        Ref<System::Object> result = method->Invoke(scorer.GetObject(), arguments);
        benchmark::DoNotOptimize(result.GetObject());
    }
}
BENCHMARK(BM_RuntimeInvokeVoid);

static void BM_RuntimeInvokeBoxedResult(benchmark::State& state)
{
    Ref<Scorer> scorer = managed::New<Scorer>();
    const managed::Method* method = Scorer::StaticClass()->FindMethod("Add", 1);
    int32_t points = 1;
    void* arguments[] = {&points};
    for (auto _ : state)
    {
        Ref<System::Object> result = method->Invoke(scorer.GetObject(), arguments);
        benchmark::DoNotOptimize(result.GetObject());
    }
}
BENCHMARK(BM_RuntimeInvokeBoxedResult);

static void BM_RawPointerCopy(benchmark::State& state)
{
    Ref<Scorer> scorer = managed::New<Scorer>();
    Scorer* source = scorer.Get();
    for (auto _ : state)
    {
        Scorer* copy = source;
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawPointerCopy);

static void BM_RefCopy(benchmark::State& state)
{
    Ref<Scorer> source = managed::New<Scorer>();
    for (auto _ : state)
    {
        Ref<Scorer> copy = source;
        benchmark::DoNotOptimize(copy.GetObject());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RefCopy);

static void BM_RawPointerFieldAccess(benchmark::State& state)
{
    Ref<Scorer> scorer = managed::New<Scorer>();
    Scorer* raw = scorer.Get();
    benchmark::DoNotOptimize(raw);
    for (auto _ : state)
    {
        raw->total += 1;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawPointerFieldAccess);

static void BM_RefFieldAccess(benchmark::State& state)
{
    Ref<Scorer> scorer = managed::New<Scorer>();
    for (auto _ : state)
    {
        scorer->total += 1; // null check and keep-alive for the expression
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RefFieldAccess);

static void BM_DirectFunctionCall(benchmark::State& state)
{
    Ref<Scorer> scorer = managed::New<Scorer>();
    for (auto _ : state)
        benchmark::DoNotOptimize(NativeAdd(scorer.Get(), 1));
}
BENCHMARK(BM_DirectFunctionCall);

static void BM_IndirectFunctionCall(benchmark::State& state)
{
    Ref<Scorer> scorer = managed::New<Scorer>();
    int32_t (*volatile function)(System::Object*, int32_t) = &NativeAdd;
    for (auto _ : state)
        benchmark::DoNotOptimize(function(scorer.Get(), 1));
}
BENCHMARK(BM_IndirectFunctionCall);

static void BM_InternalCallSlot(benchmark::State& state)
{
    managed::RegisterInternalCall("ScriptRuntimeBench.Scorer::NativeAdd", &NativeAdd);
    Ref<Scorer> scorer = managed::New<Scorer>();
    CallThroughSlot(scorer.Get(), 0); // resolve once
    for (auto _ : state)
        benchmark::DoNotOptimize(CallThroughSlot(scorer.Get(), 1));
}
BENCHMARK(BM_InternalCallSlot);
