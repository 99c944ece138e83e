// TransformVertices over 100,000 vertices of position, normal, tangent and colour (the colour
// copied as 4 extra bytes), against a loop that tests every flag for every vertex and
// transforms with plain multiplies and adds. Aim: at least 1.2x the loop's rate.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/TransformVertices.h"
#include "Runtime/Math/Matrix4x4.h"

namespace TransformVerticesBenchDetail
{
constexpr uint32_t kVertices = 100000;
constexpr uint32_t kSourceStride = 44; // position, normal, tangent, colour
constexpr uint32_t kFlags = kTransformNormals | kTransformTangents;

struct Scene
{
    Scene() : source(kVertices * kSourceStride / 4), out(size_t(kVertices) * kSourceStride / 4)
    {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = std::sin(float(i) * 0.37f) * 2.0f;
        const float columns[16] = {0.8f, 0.3f, -0.2f, 0, -0.25f, 1.1f, 0.4f, 0, 0.1f, -0.5f, 0.9f, 0, 3, -2, 1, 1};
        std::memcpy(matrix.m_Data, columns, sizeof(columns));
    }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(source.data()); }
    std::vector<float> source;
    std::vector<float> out;
    Matrix4x4f matrix;
};

void Multiply3(const float* m, const float* v, float w, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * w;
}

// The straightforward form: every flag tested for every vertex.
void FlagTestingLoop(float* out, const Matrix4x4f& matrix, uint32_t count, const uint8_t* source, uint32_t stride,
    const uint8_t* extra, uint32_t extraSize, uint32_t flags, uint32_t colour)
{
    const float* m = matrix.m_Data;
    for (uint32_t v = 0; v < count; ++v, source += stride, extra += stride)
    {
        float in[10];
        std::memcpy(in, source, sizeof(in));
        Multiply3(m, in, 1.0f, out);
        out += 3;
        if (flags & kTransformNormals)
        {
            Multiply3(m, in + 3, 0.0f, out);
            out += 3;
        }
        if (flags & kWriteDefaultNormal)
        {
            std::memcpy(out, m + 8, 12);
            out += 3;
        }
        if (flags & kTransformTangents)
        {
            Multiply3(m, in + 6, 0.0f, out);
            out[3] = in[9];
            out += 4;
        }
        if (flags & kWriteDefaultTangent)
        {
            std::memcpy(out, m, 12);
            out[3] = 1.0f;
            out += 4;
        }
        if (flags & kWriteColor)
        {
            std::memcpy(out, &colour, 4);
            out += 1;
        }
        if (extraSize != 0)
        {
            std::memcpy(out, extra, extraSize);
            out += extraSize / 4;
        }
        if (flags & kWriteZeroTexCoord)
        {
            out[0] = out[1] = 0.0f;
            out += 2;
        }
    }
}

void BM_TransformVertices(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        TransformVertices(scene.out.data(), scene.matrix, kVertices, scene.Bytes(), kSourceStride, scene.Bytes() + 40,
            kSourceStride, 4, kFlags);
        benchmark::DoNotOptimize(scene.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_TransformVertices);

void BM_TransformVerticesGeneral(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        TransformVerticesGeneral(scene.out.data(), scene.matrix, kVertices, scene.Bytes(), kSourceStride,
            scene.Bytes() + 40, kSourceStride, 4, kFlags);
        benchmark::DoNotOptimize(scene.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_TransformVerticesGeneral);

void BM_TransformVerticesFlagLoop(benchmark::State& state)
{
    Scene scene;
    // Read through a volatile so the compiler cannot specialise the loop for the flags.
    volatile uint32_t flags = kFlags;
    for (auto _ : state)
    {
        FlagTestingLoop(scene.out.data(), scene.matrix, kVertices, scene.Bytes(), kSourceStride, scene.Bytes() + 40,
            4, flags, 0);
        benchmark::DoNotOptimize(scene.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_TransformVerticesFlagLoop);
}
