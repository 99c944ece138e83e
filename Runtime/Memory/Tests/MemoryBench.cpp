// Labelled allocation against the system heap, on one thread and on four at once: the
// default allocator (small-block heap with per-thread caches; headers and the address map
// above 1 KB) should stay within 1.5x of malloc/free for mixed 16 B - 1 KB blocks
// (argument 10), and TempAlloc (a bump of the calling thread's stack, no lock, no atomic)
// should be several times faster than malloc for scratch blocks (argument 0) and for
// allocate/free pairs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Threading/CurrentThread.h"

namespace MemoryBenchDetail
{
// The benchmark main does not start the engine: install the allocators here, as the
// player does at start-up.
struct EngineMemory
{
    EngineMemory()
    {
        InitializeMainThreadID();
        AttachMainThreadMemory();
    }
};
EngineMemory g_EngineMemory;

// Sizes spread evenly over the powers of two from 16 B to maxShift (fixed seed per thread).
std::vector<size_t> MixedSizes(size_t count, uint32_t seed, unsigned maxShift)
{
    std::vector<size_t> sizes(count);
    uint32_t state = seed * 2654435761u + 1;
    size_t limit = size_t(1) << maxShift;
    for (size_t& size : sizes)
    {
        state = state * 1664525u + 1013904223u;
        unsigned shift = 4 + (state >> 8) % (maxShift - 3);
        size_t base = size_t(1) << shift;
        size = base + ((state >> 20) % base);
        if (size > limit)
            size = limit;
    }
    return sizes;
}

constexpr size_t kLiveBlocks = 256;

// Keeps kLiveBlocks blocks alive: every step frees one and takes a new one in its place.
// The argument is the largest size as a power of two (16: 64 KB, 10: 1 KB).
template<class Allocate, class Free>
void RunMixed(benchmark::State& state, Allocate allocate, Free release)
{
    std::vector<size_t> sizes = MixedSizes(4096, static_cast<uint32_t>(state.thread_index()) + 1, static_cast<unsigned>(state.range(0)));
    std::vector<void*> live(kLiveBlocks, nullptr);
    size_t step = 0;
    for (auto _ : state)
    {
        size_t slot = step % kLiveBlocks;
        release(live[slot]);
        char* p = static_cast<char*>(allocate(sizes[step % sizes.size()]));
        p[0] = 1;
        live[slot] = p;
        ++step;
    }
    for (void* p : live)
        release(p);
    state.SetItemsProcessed(state.iterations());
}

void BM_MixedMalloc(benchmark::State& state)
{
    RunMixed(state, [](size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

// The same requests with the room the default allocator adds for its header (size +
// alignment + 7): what the system heap itself costs on the default allocator's path. The
// system heap's trimming reacts to the slightly larger sizes, so this separates its cost
// from the allocator's own.
void BM_MixedMallocWithHeaderRoom(benchmark::State& state)
{
    RunMixed(state, [](size_t size) { return std::malloc(size + 16 + 7); }, [](void* p) { std::free(p); });
}

void BM_MixedDefaultLabel(benchmark::State& state)
{
    RunMixed(state,
        [](size_t size) { return AllocateLabelled(size, kMemDefault, 16, "", __LINE__); },
        [](void* p) { FreeLabelled(p, kMemDefault); });
}

// A function's scratch memory: 32 blocks taken, then freed in reverse. The argument is
// the size range: 0 small blocks (16 B to 512 B), 1 buffers (512 B to 4 KB).
constexpr int kBatch = 32;

template<class Allocate, class Free>
void RunScratch(benchmark::State& state, Allocate allocate, Free release)
{
    void* blocks[kBatch];
    const bool buffers = state.range(0) != 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            size_t size = buffers ? static_cast<size_t>(512 + (i * 1181) % 3585) : static_cast<size_t>(16 + (i * 47) % 497);
            char* p = static_cast<char*>(allocate(size));
            p[0] = 1;
            blocks[i] = p;
        }
        benchmark::ClobberMemory();
        for (int i = kBatch - 1; i >= 0; --i)
            release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// One block taken and freed at once, sizes cycling over 16 B to 512 B.
template<class Allocate, class Free>
void RunPairs(benchmark::State& state, Allocate allocate, Free release)
{
    size_t step = 0;
    for (auto _ : state)
    {
        char* p = static_cast<char*>(allocate(16 + (step * 47) % 497));
        p[0] = 1;
        benchmark::DoNotOptimize(p);
        release(p);
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
}

// Benchmark threads other than the main one get a scratch stack as engine threads do.
struct ScratchStackForThread
{
    ScratchStackForThread()
        : attached(TLSAllocator<StackAllocator>::GetCurrentAllocator() == nullptr)
    {
        if (attached)
            GetMemoryManager().AttachThread(MemoryManager::kMainThreadStackSize);
    }
    ~ScratchStackForThread()
    {
        if (attached)
            GetMemoryManager().DetachThread();
    }
    bool attached;
};

void BM_PairMalloc(benchmark::State& state)
{
    RunPairs(state, [](size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void BM_PairTempAlloc(benchmark::State& state)
{
    ScratchStackForThread stack;
    RunPairs(state,
        [](size_t size) { return AllocateLabelled(size, kMemTempAlloc, 16, "", __LINE__); },
        [](void* p) { FreeLabelled(p, kMemTempAlloc); });
}

void BM_ScratchMalloc(benchmark::State& state)
{
    RunScratch(state, [](size_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void BM_ScratchTempAlloc(benchmark::State& state)
{
    ScratchStackForThread stack;
    RunScratch(state,
        [](size_t size) { return AllocateLabelled(size, kMemTempAlloc, 16, "", __LINE__); },
        [](void* p) { FreeLabelled(p, kMemTempAlloc); });
}
}

BENCHMARK(MemoryBenchDetail::BM_MixedMalloc)->Arg(16)->Arg(10)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(MemoryBenchDetail::BM_MixedMallocWithHeaderRoom)->Arg(16)->Arg(10)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(MemoryBenchDetail::BM_MixedDefaultLabel)->Arg(16)->Arg(10)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(MemoryBenchDetail::BM_PairMalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(MemoryBenchDetail::BM_PairTempAlloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(MemoryBenchDetail::BM_ScratchMalloc)->Arg(0)->Arg(1)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(MemoryBenchDetail::BM_ScratchTempAlloc)->Arg(0)->Arg(1)->Threads(1)->Threads(4)->UseRealTime();
