// Main-thread time to destroy plain objects: batched (the main thread only unregisters; the
// "BatchDeleteObjects" thread runs destructors and frees) against destroying them one by
// one with Object::DestroyAndFree.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace BatchDeleteBenchDetail
{
constexpr int kObjectCount = 100000;

class Plain : public EditorExtension
{
    KELVO_DECLARE_OBJECT(Plain, EditorExtension)
public:
    Plain(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}

protected:
    ~Plain() override = default;
};

// The engine core as the player starts it, once, after every static initialiser has run.
void StartEngineOnce()
{
    static bool started = [] {
        InitializeMainThreadID();
        AttachMainThreadMemory();
        ExecuteInitializations();
        return InitializeRuntimeTypes();
    }();
    (void)started;
}

std::vector<int32_t> MakeObjects()
{
    std::vector<int32_t> ids;
    ids.reserve(kObjectCount);
    for (int i = 0; i < kObjectCount; ++i)
        ids.push_back(Object::CreateFromType(nullptr, &Plain::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault)->GetInstanceID());
    return ids;
}

void BM_DestroyAndFreeOneByOne(benchmark::State& state)
{
    StartEngineOnce();
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<int32_t> ids = MakeObjects();
        state.ResumeTiming();
        for (int32_t id : ids)
            Object::DestroyAndFree(Object::IDToPointer(id));
    }
}
BENCHMARK(BM_DestroyAndFreeOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteObjectsBatched(benchmark::State& state)
{
    StartEngineOnce();
    StartBatchDeleteThread();
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<int32_t> ids = MakeObjects();
        state.ResumeTiming();
        DeleteObjectsBatched(ids.data(), ids.size());
        state.PauseTiming();
        // The thread's work is not the main thread's time: let it finish outside the timing.
        StopBatchDeleteThread();
        StartBatchDeleteThread();
        state.ResumeTiming();
    }
    StopBatchDeleteThread();
}
BENCHMARK(BM_DeleteObjectsBatched)->Unit(benchmark::kMillisecond)->UseRealTime();
}

using namespace BatchDeleteBenchDetail;
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(Plain)
KELVO_IMPLEMENT_CLASS(Plain, 903301, "BatchDeleteBench", false);
