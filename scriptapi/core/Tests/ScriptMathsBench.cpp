// The script maths on per-frame paths against the engine's own maths in the same run:
// rotating points, quaternion products, Vector3 arithmetic and 4x4 matrix products. The
// script forms follow a fixed evaluation order (no fused multiply-adds) and should cost at
// most 1.3 times the engine's.

#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "scriptapi/core/Matrix4x4.h"
#include "scriptapi/core/Quaternion.h"

namespace ScriptMathsBench
{
constexpr int kCount = 256;

float Sample(int i, int lane)
{
    return static_cast<float>((i * 37 + lane * 11) % 97) / 97.0f - 0.5f;
}

struct Inputs
{
    Inputs()
    {
        for (int i = 0; i < kCount; ++i)
        {
            scriptRotations.emplace_back(Sample(i, 0), Sample(i, 1), Sample(i, 2), Sample(i, 3) + 1.0f);
            engineRotations.emplace_back(Sample(i, 0), Sample(i, 1), Sample(i, 2), Sample(i, 3) + 1.0f);
            scriptPoints.emplace_back(Sample(i, 4), Sample(i, 5), Sample(i, 6));
            enginePoints.emplace_back(Sample(i, 4), Sample(i, 5), Sample(i, 6));
        }
        for (int i = 0; i < 16; ++i)
        {
            (&scriptMatrixA.e00)[i] = Sample(i, 7);
            (&scriptMatrixB.e00)[i] = Sample(i, 8);
            engineMatrixA[i] = Sample(i, 7);
            engineMatrixB[i] = Sample(i, 8);
        }
    }
    std::vector<KelvoEngine::Quaternion> scriptRotations;
    std::vector<Quaternionf> engineRotations;
    std::vector<KelvoEngine::Vector3> scriptPoints;
    std::vector<Vector3f> enginePoints;
    KelvoEngine::Matrix4x4 scriptMatrixA, scriptMatrixB;
    Matrix4x4f engineMatrixA, engineMatrixB;
};

const Inputs& GetInputs()
{
    static const Inputs inputs;
    return inputs;
}

void RotatePointScript(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        KelvoEngine::Vector3 sum;
        for (int i = 0; i < kCount; ++i)
            sum = sum + in.scriptRotations[i] * in.scriptPoints[i];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(RotatePointScript);

// The engine has no direct point rotation: q p q* with its quaternion product.
void RotatePointEngineBaseline(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < kCount; ++i)
        {
            const Quaternionf& q = in.engineRotations[i];
            const Vector3f& p = in.enginePoints[i];
            const Quaternionf r = (q * Quaternionf(p.x, p.y, p.z, 0.0f)) * Conjugate(q);
            sum = sum + Vector3f(r.x, r.y, r.z);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(RotatePointEngineBaseline);

void QuaternionProductScript(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        KelvoEngine::Quaternion product(0.0f, 0.0f, 0.0f, 1.0f);
        for (int i = 0; i < kCount; ++i)
            product = product * in.scriptRotations[i];
        benchmark::DoNotOptimize(product);
    }
}
BENCHMARK(QuaternionProductScript);

void QuaternionProductEngineBaseline(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        Quaternionf product = Quaternionf::identity();
        for (int i = 0; i < kCount; ++i)
            product = product * in.engineRotations[i];
        benchmark::DoNotOptimize(product);
    }
}
BENCHMARK(QuaternionProductEngineBaseline);

void Vector3ArithmeticScript(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        KelvoEngine::Vector3 sum;
        float dots = 0.0f;
        for (int i = 0; i + 1 < kCount; ++i)
        {
            sum = sum + (in.scriptPoints[i] - in.scriptPoints[i + 1]) * 0.5f;
            dots += KelvoEngine::Vector3::Dot(sum, in.scriptPoints[i]);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(dots);
    }
}
BENCHMARK(Vector3ArithmeticScript);

void Vector3ArithmeticEngineBaseline(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        float dots = 0.0f;
        for (int i = 0; i + 1 < kCount; ++i)
        {
            sum = sum + (in.enginePoints[i] - in.enginePoints[i + 1]) * 0.5f;
            dots += Dot(sum, in.enginePoints[i]);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(dots);
    }
}
BENCHMARK(Vector3ArithmeticEngineBaseline);

void MatrixProductScript(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    KelvoEngine::Matrix4x4 a = in.scriptMatrixA;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        KelvoEngine::Matrix4x4 product = a * in.scriptMatrixB;
        benchmark::DoNotOptimize(product);
    }
}
BENCHMARK(MatrixProductScript);

void MatrixProductEngineBaseline(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    Matrix4x4f a = in.engineMatrixA;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        Matrix4x4f product;
        Matrix4x4Detail::MultiplyMatrices4x4Portable(a.GetPtr(), in.engineMatrixB.GetPtr(), product.GetPtr());
        benchmark::DoNotOptimize(product);
    }
}
BENCHMARK(MatrixProductEngineBaseline);
}
