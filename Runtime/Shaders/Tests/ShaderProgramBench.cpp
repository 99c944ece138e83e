// Keyword variant selection: ShaderProgram::FindSubProgram answering from its cache against
// best-match scoring of the same requests over 64 variants, in the same run. Aim: the cache
// at least 5 times faster.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/ShaderProgram.h"

namespace ShaderProgramBenchDetail
{
constexpr int kVariants = 64;
constexpr int kRequests = 16;

// 64 variants over 6 keywords (every subset), and 16 requests among them.
struct Programs
{
    Programs()
    {
        // The benchmark main does not start the engine: the keyword registry starts here.
        if (!ShaderKeywordRegistry::IsInitialized())
            ShaderKeywordRegistry::Initialize();
        int32_t keywords[6];
        for (int k = 0; k < 6; ++k)
            keywords[k] = GetKeywordIndex(("BENCH_KEYWORD_" + std::to_string(k)).c_str());
        program = KELVO_NEW(ShaderProgram, kMemShader)(kVariants, 1);
        for (int v = 0; v < kVariants; ++v)
        {
            ShaderKeywordSet set;
            for (int k = 0; k < 6; ++k)
                if (v & (1 << k))
                    set.Enable(keywords[k]);
            program->AddSubProgram(KELVO_NEW(SubProgram, kMemShader)("Bench", 30, nullptr, 0, nullptr, set));
            if (v % (kVariants / kRequests) == 3)
                requests.push_back(set);
        }
    }
    ~Programs() { program->Release(); }

    ShaderProgram* program;
    std::vector<ShaderKeywordSet> requests;
};

Programs& Shared()
{
    static Programs programs;
    return programs;
}
}

static void BM_FindSubProgramCached(benchmark::State& state)
{
    ShaderProgramBenchDetail::Programs& programs = ShaderProgramBenchDetail::Shared();
    int32_t status = 0;
    for (const ShaderKeywordSet& request : programs.requests)
        programs.program->FindSubProgram(request, nullptr, status);
    for (auto _ : state)
        for (const ShaderKeywordSet& request : programs.requests)
            benchmark::DoNotOptimize(programs.program->FindSubProgram(request, nullptr, status));
}
BENCHMARK(BM_FindSubProgramCached);

static void BM_FindSubProgramScoringBaseline(benchmark::State& state)
{
    ShaderProgramBenchDetail::Programs& programs = ShaderProgramBenchDetail::Shared();
    for (auto _ : state)
        for (const ShaderKeywordSet& request : programs.requests)
            benchmark::DoNotOptimize(programs.program->FindBestMatch(request));
}
BENCHMARK(BM_FindSubProgramScoringBaseline);
