// Applying a shader pass whose variants and state objects are cached, on the recording device,
// against the device's program and state setters called directly with what the pass binds, in
// the same run. Aim: the pass at most 1.5 times the direct calls' time. The device records a
// line per call either way; its record is emptied every iteration in both.

#include <benchmark/benchmark.h>

#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "Runtime/Testing/EngineCoreStart.h"

namespace ShaderPassBenchDetail
{
using namespace RuntimeShaderFixture;

struct Applied
{
    Applied()
    {
        KelvoTesting::EnsureBenchEngineCore();
        if (!ShaderKeywordRegistry::IsInitialized())
            ShaderKeywordRegistry::Initialize();
        device = new ShaderDevice();
        form = Build(ParsedShader("Bench/Pass", {SubShaderOf({Pass("P")})}));
        pass = form->subShaders[0]->GetPass(0);
        // The first apply creates the programs and the state objects; later ones find them.
        pass->Apply(0, nullptr, context, nullptr, nullptr, &record, nullptr);
        for (int s = 0; s < kShaderStageCount; ++s)
        {
            SubProgram* sub = record.programs[s];
            if (sub != nullptr && sub->GetGpuProgram() != nullptr)
                stages[s] = GpuShaderStageProgram{&sub->GetParameters(), sub->GetGpuProgram()};
        }
        objects = pass->GetStateCache().front().objects;
    }

    ShaderDevice* device;
    RuntimeShader* form;
    ShaderPass* pass;
    ShaderPassContext context;
    ShaderPassRecord record;
    GpuShaderStageProgram stages[kShaderStageCount];
    ShaderStateObjects objects;
};

Applied& Shared()
{
    static Applied* applied = new Applied;
    return *applied;
}
}

static void BM_ShaderPassApplyCached(benchmark::State& state)
{
    ShaderPassBenchDetail::Applied& applied = ShaderPassBenchDetail::Shared();
    if (applied.pass == nullptr)
        state.SkipWithError("no pass");
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(applied.pass->Apply(0, nullptr, applied.context, nullptr, nullptr, nullptr, nullptr));
        applied.device->device.ClearJournal();
    }
}
BENCHMARK(BM_ShaderPassApplyCached);

static void BM_ShaderPassDirectSettersBaseline(benchmark::State& state)
{
    ShaderPassBenchDetail::Applied& applied = ShaderPassBenchDetail::Shared();
    KelvoTesting::JournalGfxDevice& device = applied.device->device;
    const uint8_t* values[kShaderStageCount] = {};
    for (auto _ : state)
    {
        device.SetShadersThreadable(applied.stages, values, nullptr);
        device.SetBlendState(applied.objects.blend);
        device.SetDepthState(applied.objects.depth);
        device.SetRasterState(applied.objects.raster);
        device.SetStencilState(applied.objects.stencil, 0);
        benchmark::ClobberMemory();
        device.ClearJournal();
    }
}
BENCHMARK(BM_ShaderPassDirectSettersBaseline);
