// SkinPositionNormalTangent4Bones over 100,000 vertices against a plain scalar loop over the
// same data (aim: at least 1.5 times its rate), and ComposeMatrixArrays4x4 over 256 bones
// against two MultiplyMatrices4x4 calls per element (aim: at least the same rate).

#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "PlatformDependent/dOvivuZivove/VertexKernels.h"
#include "Runtime/Math/Matrix4x4.h"

namespace VertexKernelsBenchDetail
{
constexpr int kVertices = 100000;
constexpr int kSkinBones = 64;
constexpr int kComposeBones = 256;

struct Influence4
{
    float weight[4];
    uint32_t index[4];
};

struct SkinData
{
    std::vector<Matrix4x4f> bones;
    std::vector<float> in;
    std::vector<Influence4> influences;
    std::vector<float> out;

    SkinData()
    {
        std::mt19937 rng(42u);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_int_distribution<uint32_t> pick(0, kSkinBones - 1);
        bones.resize(kSkinBones);
        for (Matrix4x4f& m : bones)
            for (float& f : m.m_Data)
                f = unit(rng);
        in.resize(10 * static_cast<size_t>(kVertices));
        for (float& f : in)
            f = unit(rng);
        influences.resize(kVertices);
        for (Influence4& r : influences)
        {
            for (int k = 0; k < 4; ++k)
            {
                r.weight[k] = 0.25f + 0.1f * unit(rng);
                r.index[k] = pick(rng);
            }
        }
        out.resize(in.size());
    }
};

const SkinData& GetSkinData()
{
    static const SkinData data;
    return data;
}

// The obvious loop: blend the four matrices element by element, then transform.
void SkinScalar(const Matrix4x4f* bones, const float* in, const Influence4* influences, float* out, int count)
{
    for (int v = 0; v < count; ++v, in += 10, out += 10)
    {
        const Influence4& r = influences[v];
        float m[16];
        for (int e = 0; e < 16; ++e)
        {
            m[e] = bones[r.index[0]].m_Data[e] * r.weight[0] + bones[r.index[1]].m_Data[e] * r.weight[1]
                + bones[r.index[2]].m_Data[e] * r.weight[2] + bones[r.index[3]].m_Data[e] * r.weight[3];
        }
        for (int row = 0; row < 3; ++row)
        {
            out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row];
            out[3 + row] = m[row] * in[3] + m[4 + row] * in[4] + m[8 + row] * in[5];
            out[6 + row] = m[row] * in[6] + m[4 + row] * in[7] + m[8 + row] * in[8];
        }
        out[9] = in[9];
    }
}

void SkinFourBonesScalarBaseline(benchmark::State& state)
{
    const SkinData& data = GetSkinData();
    std::vector<float> out(data.out.size());
    for (auto _ : state)
    {
        SkinScalar(data.bones.data(), data.in.data(), data.influences.data(), out.data(), kVertices);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(SkinFourBonesScalarBaseline)->Unit(benchmark::kMicrosecond);

void SkinPositionNormalTangent4BonesKernel(benchmark::State& state)
{
    const SkinData& data = GetSkinData();
    std::vector<float> out(data.out.size());
    for (auto _ : state)
    {
        SkinPositionNormalTangent4Bones(data.bones.data(), data.in.data(), data.in.data() + data.in.size(),
            data.influences.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(SkinPositionNormalTangent4BonesKernel)->Unit(benchmark::kMicrosecond);

struct ComposeData
{
    Matrix4x4f root;
    std::vector<Matrix4x4f> bones;
    std::vector<Matrix4x4f> bindPoses;

    ComposeData() : bones(kComposeBones), bindPoses(kComposeBones)
    {
        std::mt19937 rng(7u);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (float& f : root.m_Data)
            f = unit(rng);
        for (int i = 0; i < kComposeBones; ++i)
        {
            for (float& f : bones[i].m_Data)
                f = unit(rng);
            for (float& f : bindPoses[i].m_Data)
                f = unit(rng);
        }
    }
};

const ComposeData& GetComposeData()
{
    static const ComposeData data;
    return data;
}

void ComposeTwoProductsBaseline(benchmark::State& state)
{
    const ComposeData& data = GetComposeData();
    std::vector<Matrix4x4f> out(kComposeBones);
    for (auto _ : state)
    {
        for (int i = 0; i < kComposeBones; ++i)
        {
            Matrix4x4f rootBone;
            MultiplyMatrices4x4(data.root, data.bones[i], rootBone);
            MultiplyMatrices4x4(rootBone, data.bindPoses[i], out[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComposeBones);
}
BENCHMARK(ComposeTwoProductsBaseline);

void ComposeMatrixArrays4x4Kernel(benchmark::State& state)
{
    const ComposeData& data = GetComposeData();
    std::vector<Matrix4x4f> out(kComposeBones);
    for (auto _ : state)
    {
        ComposeMatrixArrays4x4(data.root, data.bones.data(), data.bindPoses.data(), out.data(), kComposeBones);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComposeBones);
}
BENCHMARK(ComposeMatrixArrays4x4Kernel);
}
