#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "PlatformDependent/dOvivuZivove/VertexKernels.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/GuardedBuffer.h"

namespace VertexKernelsTestsDetail
{
// Rounding bound: a few float epsilons of the sum of the absolute terms, which is what a
// handful of roundings (blend, then transform) can cost.
constexpr double kUlps = 4.0;

struct KernelPath
{
    std::string name;
    VertexKernelsDetail::KernelSet kernels;
};

VertexKernelsDetail::KernelSet NamedKernels()
{
    VertexKernelsDetail::KernelSet set{};
    using VertexKernelsDetail::SkinningKernelSlot;
    set.skinning[SkinningKernelSlot(1, kChannelsPosition)] = &SkinPosition1Bone;
    set.skinning[SkinningKernelSlot(1, kChannelsPositionNormal)] = &SkinPositionNormal1Bone;
    set.skinning[SkinningKernelSlot(1, kChannelsPositionNormalTangent)] = &SkinPositionNormalTangent1Bone;
    set.skinning[SkinningKernelSlot(2, kChannelsPosition)] = &SkinPosition2Bones;
    set.skinning[SkinningKernelSlot(2, kChannelsPositionNormal)] = &SkinPositionNormal2Bones;
    set.skinning[SkinningKernelSlot(2, kChannelsPositionNormalTangent)] = &SkinPositionNormalTangent2Bones;
    set.skinning[SkinningKernelSlot(4, kChannelsPosition)] = &SkinPosition4Bones;
    set.skinning[SkinningKernelSlot(4, kChannelsPositionNormal)] = &SkinPositionNormal4Bones;
    set.skinning[SkinningKernelSlot(4, kChannelsPositionNormalTangent)] = &SkinPositionNormalTangent4Bones;
    for (int i = 0; i < kVertexTransformKernelCount; ++i)
        set.transform[i] = VertexTransformKernelTable[i];
    set.sprite[kChannelsPosition] = &ExpandSpriteVertices;
    set.sprite[kChannelsPositionNormal] = &ExpandSpriteVerticesNormal;
    set.sprite[kChannelsPositionNormalTangent] = &ExpandSpriteVerticesNormalTangent;
    set.compose = &ComposeMatrixArrays4x4;
    return set;
}

// The named functions, the portable kernels and, where the processor has them, the
// fused-multiply-add instruction kernels.
std::vector<KernelPath> AllPaths()
{
    std::vector<KernelPath> paths;
    paths.push_back({"named", NamedKernels()});
    paths.push_back({"portable", VertexKernelsDetail::GetPortableKernels()});
    if (const VertexKernelsDetail::KernelSet* hardware = VertexKernelsDetail::GetHardwareKernels())
        paths.push_back({"hardware", *hardware});
    return paths;
}

const int kBoneCounts[3] = {1, 2, 4};
const VertexChannelSet kSets[3] = {kChannelsPosition, kChannelsPositionNormal, kChannelsPositionNormalTangent};
const int kExtraSizes[6] = {0, 4, 8, 12, 16, 20};

size_t InfluenceSize(int bones)
{
    return bones == 1 ? 4 : static_cast<size_t>(bones) * 8;
}

float Random(std::mt19937& rng, float low, float high)
{
    return std::uniform_real_distribution<float>(low, high)(rng);
}

Matrix4x4f RandomMatrix(std::mt19937& rng)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = Random(rng, -2.0f, 2.0f);
    for (int i = 12; i < 15; ++i)
        m.m_Data[i] = Random(rng, -8.0f, 8.0f);
    return m;
}

// A matrix in double with the magnitudes of its terms beside it.
struct Reference
{
    double m[16] = {};
    double magnitude[16] = {};

    void Add(const Matrix4x4f& matrix, double weight)
    {
        for (int i = 0; i < 16; ++i)
        {
            m[i] += weight * matrix.m_Data[i];
            magnitude[i] += fabs(weight) * fabs(matrix.m_Data[i]);
        }
    }

    // Checks out[0..2] against this matrix applied to v[0..2] (w 1 for a point, 0 else).
    void Expect(const float* v, bool point, const float* out, const char* what) const
    {
        for (int r = 0; r < 3; ++r)
        {
            double exact = point ? m[12 + r] : 0.0;
            double bound = point ? magnitude[12 + r] : 0.0;
            for (int k = 0; k < 3; ++k)
            {
                exact += m[k * 4 + r] * v[k];
                bound += magnitude[k * 4 + r] * fabs(v[k]);
            }
            EXPECT_LE(fabs(out[r] - exact), kUlps * FLT_EPSILON * bound) << what << " lane " << r << ": " << out[r]
                                                                           << " against " << exact;
        }
    }
};

float ReadFloat(const unsigned char* p)
{
    float f;
    memcpy(&f, p, sizeof(f));
    return f;
}

// One vertex of the channel set at p: position, normal, tangent x, y, z, w.
void ExpectVertex(const Reference& ref, VertexChannelSet set, const float* position, const float* normal,
    const float* tangent, const unsigned char* out)
{
    float got[10];
    memcpy(got, out, static_cast<size_t>(kPackedVertexSize[set]));
    ref.Expect(position, true, got, "position");
    if (set != kChannelsPosition)
        ref.Expect(normal, false, got + 3, "normal");
    if (set == kChannelsPositionNormalTangent)
    {
        ref.Expect(tangent, false, got + 6, "tangent");
        EXPECT_EQ(tangent[3], got[9]) << "tangent w";
    }
}

using KelvoTesting::GuardedBuffer;

// Random packed vertices of a channel set (tangent w alternating 1 and -1).
std::vector<float> RandomVertices(std::mt19937& rng, VertexChannelSet set, int count)
{
    const int floats = kPackedVertexSize[set] / 4;
    std::vector<float> v(static_cast<size_t>(floats) * count);
    for (int i = 0; i < count; ++i)
    {
        float* p = &v[static_cast<size_t>(i) * floats];
        for (int k = 0; k < floats; ++k)
            p[k] = k < 3 ? Random(rng, -10.0f, 10.0f) : Random(rng, -1.0f, 1.0f);
        if (set == kChannelsPositionNormalTangent)
            p[9] = (i & 1) ? -1.0f : 1.0f;
    }
    return v;
}

// Influence records with unnormalised weights in [0, 1] and indices below boneCount.
std::vector<unsigned char> RandomInfluences(std::mt19937& rng, int bones, int count, int boneCount)
{
    std::vector<unsigned char> records(InfluenceSize(bones) * count);
    std::uniform_int_distribution<uint32_t> pick(0, static_cast<uint32_t>(boneCount - 1));
    for (int i = 0; i < count; ++i)
    {
        unsigned char* r = &records[InfluenceSize(bones) * i];
        for (int b = 0; b < bones; ++b)
        {
            const uint32_t index = pick(rng);
            if (bones == 1)
            {
                memcpy(r, &index, 4);
                continue;
            }
            const float weight = Random(rng, 0.0f, 1.0f);
            memcpy(r + 4 * b, &weight, 4);
            memcpy(r + 4 * bones + 4 * b, &index, 4);
        }
    }
    return records;
}

Reference BlendedReference(const Matrix4x4f* bones, int boneCount, const unsigned char* influence)
{
    Reference ref;
    for (int b = 0; b < boneCount; ++b)
    {
        float weight = 1.0f;
        uint32_t index;
        if (boneCount == 1)
            memcpy(&index, influence, 4);
        else
        {
            memcpy(&weight, influence + 4 * b, 4);
            memcpy(&index, influence + 4 * boneCount + 4 * b, 4);
        }
        ref.Add(bones[index], weight);
    }
    return ref;
}

Reference SingleReference(const Matrix4x4f& m)
{
    Reference ref;
    ref.Add(m, 1.0);
    return ref;
}

TEST(VertexKernels, SkinningKernelsAgreeWithADoublePrecisionReference)
{
    constexpr int kVertices = 37;
    constexpr int kBoneMatrices = 9;
    for (const KernelPath& path : AllPaths())
    {
        for (int bones : kBoneCounts)
        {
            for (VertexChannelSet set : kSets)
            {
                SCOPED_TRACE(path.name + ", " + std::to_string(bones) + " bones, set " + std::to_string(set));
                std::mt19937 rng(1234u + static_cast<uint32_t>(bones * 3 + set));
                std::vector<Matrix4x4f> matrices;
                for (int i = 0; i < kBoneMatrices; ++i)
                    matrices.push_back(RandomMatrix(rng));
                const std::vector<float> in = RandomVertices(rng, set, kVertices);
                const std::vector<unsigned char> influences = RandomInfluences(rng, bones, kVertices, kBoneMatrices);
                const size_t size = static_cast<size_t>(kPackedVertexSize[set]);
                std::vector<unsigned char> out(size * kVertices + 16, 0xA5);

                path.kernels.skinning[VertexKernelsDetail::SkinningKernelSlot(bones, set)](matrices.data(),
                    in.data(), in.data() + in.size(), influences.data(), out.data());

                for (int v = 0; v < kVertices; ++v)
                {
                    SCOPED_TRACE("vertex " + std::to_string(v));
                    const float* vertex = in.data() + (size / 4) * v;
                    const unsigned char* influence = &influences[InfluenceSize(bones) * v];
                    const Reference ref = BlendedReference(matrices.data(), bones, influence);
                    ExpectVertex(ref, set, vertex, vertex + 3, vertex + 6, &out[size * v]);
                }
                for (size_t i = size * kVertices; i < out.size(); ++i)
                    ASSERT_EQ(0xA5, out[i]) << "written past the output at " << i;
            }
        }
    }
}

TEST(VertexKernels, TransformTableEntriesAgreeWithADoublePrecisionReference)
{
    // Input records: position, normal, tangent, 20 extra bytes, 4 bytes of padding.
    constexpr int kStride = 64;
    constexpr int kTangentAt = 24;
    constexpr int kExtraAt = 40;
    constexpr int kVertices = 23;
    for (const KernelPath& path : AllPaths())
    {
        for (VertexChannelSet set : kSets)
        {
            for (int extra : kExtraSizes)
            {
                SCOPED_TRACE(path.name + ", set " + std::to_string(set) + ", " + std::to_string(extra) + " extra");
                std::mt19937 rng(99u + static_cast<uint32_t>(set * 7 + extra));
                const Matrix4x4f matrix = RandomMatrix(rng);
                std::vector<unsigned char> in(static_cast<size_t>(kStride) * kVertices);
                for (int v = 0; v < kVertices; ++v)
                {
                    float f[10];
                    for (float& x : f)
                        x = Random(rng, -10.0f, 10.0f);
                    f[9] = (v & 1) ? -1.0f : 1.0f;
                    memcpy(&in[static_cast<size_t>(kStride) * v], f, sizeof(f));
                    for (int b = 0; b < 24; ++b)
                        in[static_cast<size_t>(kStride) * v + kExtraAt + b] = static_cast<unsigned char>(v * 31 + b);
                }
                const size_t outStride = static_cast<size_t>(kPackedVertexSize[set] + extra);
                std::vector<unsigned char> out(outStride * kVertices + 16, 0xA5);

                const int entry = set * kVertexTransformEntriesPerGroup + extra / 4;
                const bool withTangents = set == kChannelsPositionNormalTangent;
                const unsigned char* tangents = withTangents ? in.data() + kTangentAt : nullptr;
                path.kernels.transform[entry](in.data(), in.data() + in.size(), in.data() + kExtraAt, matrix,
                    out.data(), kStride, tangents);

                const Reference ref = SingleReference(matrix);
                for (int v = 0; v < kVertices; ++v)
                {
                    SCOPED_TRACE("vertex " + std::to_string(v));
                    const unsigned char* record = &in[static_cast<size_t>(kStride) * v];
                    float f[10];
                    memcpy(f, record, sizeof(f));
                    const unsigned char* o = &out[outStride * v];
                    ExpectVertex(ref, set, f, f + 3, f + 6, o);
                    EXPECT_EQ(0, memcmp(o + kPackedVertexSize[set], record + kExtraAt, static_cast<size_t>(extra)));
                }
                for (size_t i = outStride * kVertices; i < out.size(); ++i)
                    ASSERT_EQ(0xA5, out[i]) << "written past the output at " << i;
            }
        }
    }
}

// The fused-multiply-add instructions and the library's fmaf round alike: every kernel
// gives the same bytes on either path.
TEST(VertexKernels, HardwareAndPortableKernelsGiveIdenticalBytes)
{
    const VertexKernelsDetail::KernelSet* hardware = VertexKernelsDetail::GetHardwareKernels();
    if (hardware == nullptr)
        GTEST_SKIP() << "no fused multiply-add instructions";
    const VertexKernelsDetail::KernelSet& portable = VertexKernelsDetail::GetPortableKernels();
    constexpr int kVertices = 17;
    std::mt19937 rng(31u);
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < 5; ++i)
        matrices.push_back(RandomMatrix(rng));
    // 64-byte records: read as packed vertices, as transform input and as sprite input.
    const std::vector<float> in = RandomVertices(rng, kChannelsPositionNormalTangent, 2 * kVertices);
    const std::vector<unsigned char> influences[3] = {RandomInfluences(rng, 1, kVertices, 5),
        RandomInfluences(rng, 2, kVertices, 5), RandomInfluences(rng, 4, kVertices, 5)};
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in.data());
    std::vector<unsigned char> fast(64 * kVertices), slow(64 * kVertices);
    for (int slot = 0; slot < 9; ++slot)
    {
        SCOPED_TRACE("skinning slot " + std::to_string(slot));
        const size_t size = static_cast<size_t>(kPackedVertexSize[slot % 3]) * kVertices;
        const unsigned char* influence = influences[slot / 3].data();
        hardware->skinning[slot](matrices.data(), bytes, bytes + size, influence, fast.data());
        portable.skinning[slot](matrices.data(), bytes, bytes + size, influence, slow.data());
        EXPECT_EQ(0, memcmp(fast.data(), slow.data(), size));
    }
    for (int entry = 0; entry < kVertexTransformKernelCount; ++entry)
    {
        SCOPED_TRACE("transform entry " + std::to_string(entry));
        const size_t size = static_cast<size_t>(kPackedVertexSize[entry / 6] + 4 * (entry % 6)) * kVertices;
        hardware->transform[entry](bytes, bytes + 64 * kVertices, bytes + 40, matrices[1], fast.data(), 64, bytes + 24);
        portable.transform[entry](bytes, bytes + 64 * kVertices, bytes + 40, matrices[1], slow.data(), 64, bytes + 24);
        EXPECT_EQ(0, memcmp(fast.data(), slow.data(), size));
    }
    for (int variant = 0; variant < 3; ++variant)
    {
        SCOPED_TRACE("sprite variant " + std::to_string(variant));
        const size_t size = static_cast<size_t>(kSpriteOutputVertexSize[variant]) * kVertices;
        hardware->sprite[variant](bytes, bytes + 20 * kVertices, matrices[2], fast.data(), 0xFF00FF00u);
        portable.sprite[variant](bytes, bytes + 20 * kVertices, matrices[2], slow.data(), 0xFF00FF00u);
        EXPECT_EQ(0, memcmp(fast.data(), slow.data(), size));
    }
}

TEST(VertexKernels, TwentyExtraBytesGiveStrides32And44And60)
{
    struct Case
    {
        VertexChannelSet set;
        VertexTransformKernel kernel;
        size_t stride;
    };
    const Case cases[] = {
        {kChannelsPosition, &TransformPositionCopy20, 32},
        {kChannelsPositionNormal, &TransformPositionNormalCopy20, 44},
        {kChannelsPositionNormalTangent, &TransformPositionNormalTangentCopy20, 60},
    };
    // Two vertices at x = 1 and x = 2, an identity matrix, extra bytes 0x11.. and 0x21..
    float in[2][10] = {{1.0f, 0, 0, 0, 1, 0, 1, 0, 0, -1}, {2.0f, 0, 0, 0, 1, 0, 1, 0, 0, -1}};
    unsigned char extra[2][40];
    for (int v = 0; v < 2; ++v)
        memset(extra[v], 0x11 + 0x10 * v, sizeof(extra[v]));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stride);
        EXPECT_EQ(static_cast<int>(c.stride), kPackedVertexSize[c.set] + 20);
        unsigned char out[160];
        memset(out, 0xA5, sizeof(out));
        c.kernel(in[0], in[2], extra[0], Matrix4x4f(), out, 40, &in[0][6]);
        EXPECT_EQ(2.0f, ReadFloat(out + c.stride));
        EXPECT_EQ(0x11, out[c.stride - 1]);
        EXPECT_EQ(0x21, out[2 * c.stride - 1]);
        EXPECT_EQ(0xA5, out[2 * c.stride]);
    }
}

TEST(VertexKernels, SpriteKernelsAgreeWithADoublePrecisionReference)
{
    constexpr int kVertices = 19;
    const uint32_t colour = 0x80402010u;
    for (const KernelPath& path : AllPaths())
    {
        for (VertexChannelSet set : kSets)
        {
            SCOPED_TRACE(path.name + ", variant " + std::to_string(set));
            std::mt19937 rng(7u + static_cast<uint32_t>(set));
            const Matrix4x4f matrix = RandomMatrix(rng);
            std::vector<float> in(5 * kVertices);
            for (float& x : in)
                x = Random(rng, -10.0f, 10.0f);
            const size_t outSize = static_cast<size_t>(kSpriteOutputVertexSize[set]);
            std::vector<unsigned char> out(outSize * kVertices + 16, 0xA5);

            path.kernels.sprite[set](in.data(), in.data() + in.size(), matrix, out.data(), colour);

            const Reference ref = SingleReference(matrix);
            const float* m = matrix.m_Data;
            const float normal[3] = {-m[8], -m[9], -m[10]};
            const float tangent[4] = {m[0], m[1], m[2], -1.0f};
            for (int v = 0; v < kVertices; ++v)
            {
                SCOPED_TRACE("vertex " + std::to_string(v));
                const float* vertex = &in[5 * static_cast<size_t>(v)];
                const unsigned char* o = &out[outSize * v];
                float position[3];
                memcpy(position, o, sizeof(position));
                ref.Expect(vertex, true, position, "position");
                if (set != kChannelsPosition)
                {
                    EXPECT_EQ(0, memcmp(o + 12, normal, 12)) << "normal";
                }
                if (set == kChannelsPositionNormalTangent)
                {
                    EXPECT_EQ(0, memcmp(o + 24, tangent, 16)) << "tangent";
                }
                EXPECT_EQ(0, memcmp(o + outSize - 12, &colour, 4)) << "colour";
                EXPECT_EQ(0, memcmp(o + outSize - 8, vertex + 3, 8)) << "texture coordinates";
            }
            for (size_t i = outSize * kVertices; i < out.size(); ++i)
                ASSERT_EQ(0xA5, out[i]) << "written past the output at " << i;
        }
    }
}

TEST(VertexKernels, ComposeMatrixArraysEqualsTwoProductsAndMayWriteOverItsFirstArray)
{
    constexpr int kCount = 33;
    std::mt19937 rng(2024u);
    const Matrix4x4f m = RandomMatrix(rng);
    std::vector<Matrix4x4f> a, b;
    for (int i = 0; i < kCount; ++i)
    {
        a.push_back(RandomMatrix(rng));
        b.push_back(RandomMatrix(rng));
    }
    std::vector<Matrix4x4f> expected(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        Matrix4x4f t;
        MultiplyMatrices4x4(m, a[i], t);
        MultiplyMatrices4x4(t, b[i], expected[i]);
    }
    for (const KernelPath& path : AllPaths())
    {
        SCOPED_TRACE(path.name);
        std::vector<Matrix4x4f> separate(kCount);
        path.kernels.compose(m, a.data(), b.data(), separate.data(), kCount);
        std::vector<Matrix4x4f> inPlace = a;
        path.kernels.compose(m, inPlace.data(), b.data(), inPlace.data(), kCount);
        for (int i = 0; i < kCount; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(0, memcmp(expected[i].m_Data, separate[i].m_Data, 64));
            EXPECT_EQ(0, memcmp(separate[i].m_Data, inPlace[i].m_Data, 64));
        }
    }
}

TEST(VertexKernels, TwoHalfWeightsOnOneBoneGiveThatBonesMatrix)
{
    std::mt19937 rng(5u);
    const Matrix4x4f bones[3] = {RandomMatrix(rng), RandomMatrix(rng), RandomMatrix(rng)};
    const std::vector<float> in = RandomVertices(rng, kChannelsPositionNormalTangent, 1);
    const uint32_t one = 2;
    unsigned char two[16];
    const float half[2] = {0.5f, 0.5f};
    const uint32_t indices[2] = {2, 2};
    memcpy(two, half, 8);
    memcpy(two + 8, indices, 8);
    for (const KernelPath& path : AllPaths())
    {
        for (VertexChannelSet set : kSets)
        {
            SCOPED_TRACE(path.name + ", set " + std::to_string(set));
            unsigned char single[40], blended[40];
            path.kernels.skinning[VertexKernelsDetail::SkinningKernelSlot(1, set)](bones, in.data(),
                reinterpret_cast<const unsigned char*>(in.data()) + kPackedVertexSize[set], &one, single);
            path.kernels.skinning[VertexKernelsDetail::SkinningKernelSlot(2, set)](bones, in.data(),
                reinterpret_cast<const unsigned char*>(in.data()) + kPackedVertexSize[set], two, blended);
            EXPECT_EQ(0, memcmp(single, blended, static_cast<size_t>(kPackedVertexSize[set])));
        }
    }
}

TEST(VertexKernels, WeightsThatDoNotSumToOneScaleTheResult)
{
    // Scale (2, 3, 4) and translation (1, 2, 3); every weight set sums to 2.
    Matrix4x4f bone;
    bone.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    bone.m_Data[12] = 1.0f;
    bone.m_Data[13] = 2.0f;
    bone.m_Data[14] = 3.0f;
    const float in[10] = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -1.0f};
    unsigned char two[16], four[32];
    const float twoWeights[2] = {1.5f, 0.5f};
    const float fourWeights[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const uint32_t zeros[4] = {0, 0, 0, 0};
    memcpy(two, twoWeights, 8);
    memcpy(two + 8, zeros, 8);
    memcpy(four, fourWeights, 16);
    memcpy(four + 16, zeros, 16);
    const float expected[10] = {6.0f, 10.0f, 14.0f, 4.0f, 0.0f, 0.0f, 0.0f, 6.0f, 0.0f, -1.0f};
    for (const KernelPath& path : AllPaths())
    {
        for (int bones : {2, 4})
        {
            SCOPED_TRACE(path.name + ", " + std::to_string(bones) + " bones");
            float out[10];
            path.kernels.skinning[VertexKernelsDetail::SkinningKernelSlot(bones, kChannelsPositionNormalTangent)](&bone,
                in, in + 10, bones == 2 ? two : four, out);
            for (int k = 0; k < 10; ++k)
                EXPECT_EQ(expected[k], out[k]) << "float " << k;
        }
    }
}

TEST(VertexKernels, TangentWOfMinusOneStaysMinusOne)
{
    std::mt19937 rng(11u);
    const Matrix4x4f bone = RandomMatrix(rng);
    float in[10] = {1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    unsigned char influence[32] = {};
    const float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    memcpy(influence, weights, sizeof(weights));
    for (const KernelPath& path : AllPaths())
    {
        SCOPED_TRACE(path.name);
        for (int bones : kBoneCounts)
        {
            float out[10] = {};
            const unsigned char* record = bones == 1 ? influence + 16 : influence; // index 0 either way
            path.kernels.skinning[VertexKernelsDetail::SkinningKernelSlot(bones, kChannelsPositionNormalTangent)](&bone,
                in, in + 10, record, out);
            EXPECT_EQ(-1.0f, out[9]) << bones << " bones";
        }
        for (int extra : kExtraSizes)
        {
            unsigned char out[60] = {};
            const unsigned char extraBytes[20] = {};
            path.kernels.transform[2 * kVertexTransformEntriesPerGroup + extra / 4](in, in + 10, extraBytes, bone, out,
                40, in + 6);
            EXPECT_EQ(-1.0f, ReadFloat(out + 36)) << extra << " extra bytes";
        }
    }
}

// Every kernel on one vertex whose input, influences, matrices and output each end at an
// inaccessible page: a read or write past any of them faults.
TEST(VertexKernels, AOneVertexRangeStaysInsideItsArrays)
{
    GuardedBuffer inPage, influencePage, bonePage, outPage, extraPage, tangentPage;
    ASSERT_TRUE(inPage.Valid() && influencePage.Valid() && bonePage.Valid() && outPage.Valid() && extraPage.Valid()
        && tangentPage.Valid());
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    for (const KernelPath& path : AllPaths())
    {
        SCOPED_TRACE(path.name);
        for (int bones : kBoneCounts)
        {
            for (VertexChannelSet set : kSets)
            {
                SCOPED_TRACE(std::to_string(bones) + " bones, set " + std::to_string(set));
                const size_t size = static_cast<size_t>(kPackedVertexSize[set]);
                unsigned char* in = inPage.At(size);
                // Bone 0 with weight 1; the input's filler bytes read as floats of about 0.0115.
                unsigned char* influence = influencePage.At(InfluenceSize(bones), 0);
                const float weight = 1.0f;
                if (bones > 1)
                    memcpy(influence, &weight, sizeof(weight));
                Matrix4x4f* bone = reinterpret_cast<Matrix4x4f*>(bonePage.At(64));
                memcpy(bone, &matrix, 64);
                unsigned char* out = outPage.At(size);
                const int slot = VertexKernelsDetail::SkinningKernelSlot(bones, set);
                const SkinningKernel kernel = path.kernels.skinning[slot];
                kernel(bone, in, in + size, influence, out);
                EXPECT_EQ(2.0f * ReadFloat(in), ReadFloat(out));
            }
        }
        for (VertexChannelSet set : kSets)
        {
            for (int extra : kExtraSizes)
            {
                SCOPED_TRACE("set " + std::to_string(set) + ", " + std::to_string(extra) + " extra bytes");
                // The input record is the position and normal only; the other sources end at their guards.
                const size_t read = set == kChannelsPosition ? 12 : 24;
                unsigned char* in = inPage.At(read);
                const unsigned char* extraBytes = extra > 0 ? extraPage.At(static_cast<size_t>(extra), 0x5A) : nullptr;
                const unsigned char* tangents = set == kChannelsPositionNormalTangent ? tangentPage.At(16) : nullptr;
                const size_t outSize = static_cast<size_t>(kPackedVertexSize[set] + extra);
                unsigned char* out = outPage.At(outSize);
                path.kernels.transform[set * kVertexTransformEntriesPerGroup + extra / 4](in, in + read, extraBytes,
                    matrix, out, static_cast<int32_t>(read), tangents);
                EXPECT_EQ(2.0f * ReadFloat(in), ReadFloat(out));
                if (extra > 0)
                {
                    EXPECT_EQ(0x5A, out[outSize - 1]);
                }
            }
        }
        for (VertexChannelSet set : kSets)
        {
            SCOPED_TRACE("sprite variant " + std::to_string(set));
            unsigned char* in = inPage.At(kSpriteInputVertexSize);
            const size_t outSize = static_cast<size_t>(kSpriteOutputVertexSize[set]);
            unsigned char* out = outPage.At(outSize);
            path.kernels.sprite[set](in, in + kSpriteInputVertexSize, matrix, out, 0x01020304u);
            EXPECT_EQ(2.0f * ReadFloat(in), ReadFloat(out));
            EXPECT_EQ(0x3C, out[outSize - 1]);
        }
        {
            SCOPED_TRACE("compose");
            Matrix4x4f* m = reinterpret_cast<Matrix4x4f*>(bonePage.At(64));
            Matrix4x4f* a = reinterpret_cast<Matrix4x4f*>(inPage.At(64));
            Matrix4x4f* b = reinterpret_cast<Matrix4x4f*>(tangentPage.At(64));
            Matrix4x4f* out = reinterpret_cast<Matrix4x4f*>(outPage.At(64));
            *m = matrix;
            *a = matrix;
            *b = matrix;
            path.kernels.compose(*m, a, b, out, 1);
            EXPECT_EQ(8.0f, out->m_Data[0]);
            path.kernels.compose(*m, a, b, a, 1);
            EXPECT_EQ(8.0f, a->m_Data[0]);
        }
    }
}
}
