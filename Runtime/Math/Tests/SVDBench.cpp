// The pseudo-inverse by singular value decomposition over 10,000 general matrices (eight
// side by side), against the plain inversion through the full 4x4 Gauss-Jordan inversion. Aim: within 2x.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/SVD.h"

namespace SVDBenchDetail
{
constexpr int kMatrixCount = 10000;

std::vector<Matrix3x3f> MakeMatrices()
{
    std::vector<Matrix3x3f> matrices(kMatrixCount);
    uint32_t state = 7;
    for (Matrix3x3f& m : matrices)
    {
        for (int i = 0; i < 9; ++i)
        {
            state = state * 1664525u + 1013904223u;
            m[i] = float(state >> 8) / float(1u << 24) * 4.0f - 2.0f;
        }
    }
    return matrices;
}

// The same matrices as columns.
std::vector<float3x3> MakeColumnMatrices()
{
    std::vector<float3x3> out;
    for (const Matrix3x3f& m : MakeMatrices())
    {
        float3x3 columns;
        columns.c0 = float4(m[0], m[1], m[2], 0.0f);
        columns.c1 = float4(m[3], m[4], m[5], 0.0f);
        columns.c2 = float4(m[6], m[7], m[8], 0.0f);
        out.push_back(columns);
    }
    return out;
}
}

static void BM_SvdInverse(benchmark::State& state)
{
    const std::vector<float3x3> matrices = SVDBenchDetail::MakeColumnMatrices();
    std::vector<float3x3> out(matrices.size());
    for (auto _ : state)
    {
        svdInverse(matrices.data(), out.data(), int(matrices.size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(matrices.size()));
}
BENCHMARK(BM_SvdInverse);

// One matrix per call, for comparison with the batch.
static void BM_SvdInverseOneByOne(benchmark::State& state)
{
    const std::vector<float3x3> matrices = SVDBenchDetail::MakeColumnMatrices();
    std::vector<float3x3> out(matrices.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < matrices.size(); ++i)
            out[i] = svdInverse(matrices[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(matrices.size()));
}
BENCHMARK(BM_SvdInverseOneByOne);

// Baseline.
static void BM_Matrix3x3Invert(benchmark::State& state)
{
    const std::vector<Matrix3x3f> matrices = SVDBenchDetail::MakeMatrices();
    std::vector<Matrix3x3f> out(matrices.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < matrices.size(); ++i)
        {
            out[i] = matrices[i];
            benchmark::DoNotOptimize(out[i].Invert());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(matrices.size()));
}
BENCHMARK(BM_Matrix3x3Invert);
