#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Skinning.h"
#include "Runtime/Testing/GuardedBuffer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"

namespace SkinningTestsDetail
{
// The inputs and float64 results of tools/fixtures/skinning_reference.py.
struct Reference
{
    struct Expected
    {
        double value;
        double magnitude;
    };
    std::vector<Matrix4x4f> bones;
    std::vector<std::vector<float>> vertices; // 10 floats each
    std::vector<BoneWeights4> influences;
    std::map<std::tuple<int, int, int, int>, Expected> expected; // bones, layout, vertex, component

    static const Reference& Get()
    {
        static const Reference reference = Load();
        return reference;
    }

private:
    static Reference Load()
    {
        Reference r;
        std::istringstream in(KelvoTesting::ReadSourceTreeFile("Runtime/Graphics/Mesh/Tests/fixtures/SkinningReference.txt"));
        std::string kind;
        auto hex = [&in]() {
            std::string word;
            in >> word;
            return std::strtof(word.c_str(), nullptr);
        };
        while (in >> kind)
        {
            if (kind == "bone")
            {
                Matrix4x4f m;
                for (int i = 0; i < 16; ++i)
                    m.m_Data[i] = hex();
                r.bones.push_back(m);
            }
            else if (kind == "vertex")
            {
                std::vector<float> v(10);
                for (float& f : v)
                    f = hex();
                r.vertices.push_back(v);
            }
            else if (kind == "influence")
            {
                BoneWeights4 w;
                for (float& f : w.weight)
                    f = hex();
                for (int32_t& i : w.boneIndex)
                    in >> i;
                r.influences.push_back(w);
            }
            else if (kind == "expect")
            {
                int bones, layout, vertex, component;
                Expected e;
                in >> bones >> layout >> vertex >> component >> e.value >> e.magnitude;
                r.expected[{bones, layout, vertex, component}] = e;
            }
        }
        return r;
    }
};

// The channels of a layout: (normal offset, tangent offset), -1 when absent.
std::pair<int32_t, int32_t> LayoutChannels(int32_t stride)
{
    switch (stride)
    {
        case 12: return {-1, -1};
        case 24: return {12, -1};
        case 28: return {-1, 12};
        default: return {12, 24};
    }
}

std::vector<uint8_t> PackVertices(const Reference& r, int32_t stride)
{
    const auto [normal, tangent] = LayoutChannels(stride);
    std::vector<uint8_t> bytes(r.vertices.size() * size_t(stride));
    for (size_t v = 0; v < r.vertices.size(); ++v)
    {
        uint8_t* out = bytes.data() + v * size_t(stride);
        std::memcpy(out, &r.vertices[v][0], 12);
        if (normal >= 0)
            std::memcpy(out + normal, &r.vertices[v][3], 12);
        if (tangent >= 0)
            std::memcpy(out + tangent, &r.vertices[v][6], 16);
    }
    return bytes;
}

// The records for a bone count, derived as the mesh derives them.
std::vector<uint8_t> PackInfluences(const Reference& r, int32_t bones)
{
    std::vector<uint8_t> bytes;
    for (const BoneWeights4& w : r.influences)
    {
        if (bones == 1)
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&w.boneIndex[0]);
            bytes.insert(bytes.end(), p, p + 4);
        }
        else if (bones == 2)
        {
            const float sum = w.weight[0] + w.weight[1];
            BoneWeights2 two = {{w.weight[0] / sum, w.weight[1] / sum}, {w.boneIndex[0], w.boneIndex[1]}};
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&two);
            bytes.insert(bytes.end(), p, p + sizeof(two));
        }
        else
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&w);
            bytes.insert(bytes.end(), p, p + sizeof(w));
        }
    }
    return bytes;
}

// A job record over caller-owned arrays (matrices copied into the record).
struct Job
{
    explicit Job(const Reference& r, int32_t bones, int32_t stride)
        : vertices(PackVertices(r, stride)), influences(PackInfluences(r, bones)), output(vertices.size(), 0)
    {
        info = AllocateSkinningJobInfo(int32_t(r.bones.size()), 0);
        std::memcpy(info->skinMatrices, r.bones.data(), r.bones.size() * sizeof(Matrix4x4f));
        info->source = vertices.data();
        info->output = output.data();
        info->stride = stride;
        info->influences = influences.data();
        info->bonesPerVertex = bones;
        info->vertexCount = int32_t(r.vertices.size());
        const auto [normal, tangent] = LayoutChannels(stride);
        info->hasNormals = normal >= 0;
        info->hasTangents = tangent >= 0;
    }
    ~Job() { ReleaseSkinningJobInfo(info); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    float Out(int v, int component) const
    {
        float f;
        std::memcpy(&f, output.data() + size_t(v) * size_t(info->stride) + size_t(component) * 4, 4);
        return f;
    }

    std::vector<uint8_t> vertices;
    std::vector<uint8_t> influences;
    std::vector<uint8_t> output;
    SkinningJobInfo* info = nullptr;
};

int ComponentCount(int32_t stride)
{
    return stride / 4;
}
}

using namespace SkinningTestsDetail;

TEST(SkinningTests, KernelsAgreeWithTheFloat64ReferenceAndTheVectorisedSet)
{
    const Reference& r = Reference::Get();
    ASSERT_EQ(5u, r.bones.size());
    ASSERT_EQ(7u, r.vertices.size());
    for (int32_t bones : {1, 2, 4})
        for (int32_t stride : {12, 24, 40, 28})
        {
            SCOPED_TRACE(testing::Message() << bones << " bones, stride " << stride);
            Job job(r, bones, stride);
            ApplyBoneSkinning(*job.info);
            for (int v = 0; v < int(r.vertices.size()); ++v)
                for (int c = 0; c < ComponentCount(stride); ++c)
                {
                    const Reference::Expected& e = r.expected.at({bones, stride, v, c});
                    // A few float32 roundings of terms no larger than the magnitude.
                    EXPECT_NEAR(e.value, job.Out(v, c), 4.0 * std::ldexp(e.magnitude, -24)) << "vertex " << v << " component " << c;
                }
            // The portable loop gives the vectorised kernels' bytes.
            if (stride != 28)
            {
                Job portable(r, bones, stride);
                const auto [normal, tangent] = LayoutChannels(stride);
                SkinVerticesPortable(portable.info->skinMatrices, portable.vertices.data(), portable.output.data(),
                    portable.info->vertexCount, stride, portable.influences.data(), bones, normal, tangent);
                EXPECT_EQ(job.output, portable.output);
                EXPECT_TRUE(SkinVerticesVectorised(*portable.info));
            }
        }
}

// Pins: a stream with tangents but no normals took the position kernel and left the
// tangents unskinned.
TEST(SkinningTests, TangentsWithoutNormalsAreSkinnedAtTheirOffset)
{
    const Reference& r = Reference::Get();
    Job job(r, 4, 28);
    EXPECT_FALSE(SkinVerticesVectorised(*job.info));
    ApplyBoneSkinning(*job.info);
    for (int v = 0; v < int(r.vertices.size()); ++v)
    {
        EXPECT_NE(r.vertices[v][6], job.Out(v, 3)) << "vertex " << v;
        EXPECT_EQ(r.vertices[v][9], job.Out(v, 6)) << "tangent w is copied";
    }
}

TEST(SkinningTests, OneBoneUsesTheIndexOnlyAndTangentWKeepsItsSign)
{
    const Reference& r = Reference::Get();
    Job job(r, 1, 40);
    // Weights that would scale the bone if they were read.
    job.influences.assign(job.influences.size(), 0);
    for (size_t v = 0; v < r.vertices.size(); ++v)
        std::memcpy(job.influences.data() + v * 4, &r.influences[v].boneIndex[0], 4);
    ApplyBoneSkinning(*job.info);
    for (int v = 0; v < int(r.vertices.size()); ++v)
    {
        const Matrix4x4f& bone = r.bones[size_t(r.influences[size_t(v)].boneIndex[0])];
        const Vector3f p = bone.MultiplyPoint3(Vector3f(r.vertices[v][0], r.vertices[v][1], r.vertices[v][2]));
        EXPECT_NEAR(p.x, job.Out(v, 0), 1e-5f);
        EXPECT_EQ(r.vertices[v][9], job.Out(v, 9));
        EXPECT_EQ(v % 2 == 0 ? 1.0f : -1.0f, job.Out(v, 9));
        // The bones scale: a skinned unit normal is not renormalised.
        const float length = std::sqrt(job.Out(v, 3) * job.Out(v, 3) + job.Out(v, 4) * job.Out(v, 4) + job.Out(v, 5) * job.Out(v, 5));
        EXPECT_GT(std::fabs(length - 1.0f), 1e-3f) << "vertex " << v;
    }
}

TEST(SkinningTests, TheLastVertexIsWrittenWithItsExactSize)
{
    const Reference& r = Reference::Get();
    for (int32_t stride : {12, 24, 40, 28})
        for (int32_t bones : {1, 2, 4})
        {
            SCOPED_TRACE(testing::Message() << bones << " bones, stride " << stride);
            KelvoTesting::GuardedBuffer in, out, influence;
            ASSERT_TRUE(in.Valid() && out.Valid() && influence.Valid());
            Job job(r, bones, stride);
            uint8_t* input = in.At(job.vertices.size());
            std::memcpy(input, job.vertices.data(), job.vertices.size());
            uint8_t* records = influence.At(job.influences.size());
            std::memcpy(records, job.influences.data(), job.influences.size());
            job.info->source = input;
            job.info->influences = records;
            job.info->output = out.At(job.output.size());
            ApplyBoneSkinning(*job.info);
            Job reference(r, bones, stride);
            ApplyBoneSkinning(*reference.info);
            EXPECT_EQ(0, std::memcmp(reference.output.data(), job.info->output, reference.output.size()));
        }
}

TEST(SkinningTests, JobsWithoutBonesCopyAndBlendAndTurnClothPositions)
{
    const Reference& r = Reference::Get();
    // No bones, no blend shapes: a byte copy of stream 0.
    {
        Job job(r, 4, 40);
        job.info->bonesPerVertex = 0;
        job.info->skinMatrices = nullptr;
        RunSkinningJob(*job.info);
        EXPECT_EQ(job.vertices, job.output);
    }
    // Blend shapes without bones: source plus deltas.
    {
        Job job(r, 4, 40);
        job.info->bonesPerVertex = 0;
        job.info->skinMatrices = nullptr;
        BlendShapeData shapes;
        shapes.channels.push_back(MeshBlendShapeChannel{"c", 0, 0, 1});
        shapes.shapes.push_back(MeshBlendShape{0, 1, true, true});
        shapes.fullWeights.push_back(100.0f);
        BlendShapeVertex delta;
        delta.index = 2;
        delta.vertex = Vector3f(1.0f, 2.0f, 3.0f);
        shapes.vertices.push_back(delta);
        float weight = 50.0f;
        job.info->blendShapeData = &shapes;
        job.info->blendShapeWeights = &weight;
        job.info->blendShapeCount = 1;
        job.info->weightRange[0] = -INFINITY;
        job.info->weightRange[1] = INFINITY;
        RunSkinningJob(*job.info);
        EXPECT_EQ(r.vertices[2][0] + 0.5f, job.Out(2, 0));
        EXPECT_EQ(r.vertices[2][2] + 1.5f, job.Out(2, 2));
        EXPECT_EQ(0, std::memcmp(job.vertices.data(), job.output.data(), 80)) << "vertices 0 and 1 are copied";
    }
    // Cloth without bones: positions through the matrix's 3 x 3, no translation.
    {
        Job job(r, 4, 24);
        job.info->bonesPerVertex = 0;
        RunSkinningJob(*job.info);
        const Matrix4x4f& m = r.bones[0];
        for (int v = 0; v < int(r.vertices.size()); ++v)
        {
            const Vector3f p = m.MultiplyVector3(Vector3f(r.vertices[v][0], r.vertices[v][1], r.vertices[v][2]));
            EXPECT_EQ(p.x, job.Out(v, 0));
            EXPECT_EQ(p.z, job.Out(v, 2));
            EXPECT_EQ(r.vertices[v][3], job.Out(v, 3)) << "normals stay as copied";
        }
    }
}

TEST(SkinningTests, ThreeBonesPerVertexLeaveTheOutputUntouched)
{
    const Reference& r = Reference::Get();
    Job job(r, 4, 24);
    job.info->bonesPerVertex = 3;
    job.output.assign(job.output.size(), 0x5A);
    ApplyBoneSkinning(*job.info);
    EXPECT_EQ(std::vector<uint8_t>(job.output.size(), 0x5A), job.output);
}

TEST(SkinningTests, AJobRecordIsOneAlignedBlockWithMatricesOnACacheLine)
{
    LogCapture log;
    for (int32_t bones : {0, 1, 3, 31})
    {
        SCOPED_TRACE(bones);
        SkinningJobInfo* info = AllocateSkinningJobInfo(bones, 5);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(info) % 64);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(info->skinMatrices) % 64);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(info->skinMatrices) + 64 * std::max(bones, 1),
            reinterpret_cast<uint8_t*>(info->blendShapeWeights));
        EXPECT_TRUE(info->releaseAfterJob);
        EXPECT_EQ(1, info->refCount.load());
        EXPECT_EQ(nullptr, info->output);
        RetainSkinningJobInfo(*info);
        ReleaseSkinningJobInfo(info);
        EXPECT_EQ(1, info->refCount.load());
        ReleaseSkinningJobInfo(info);
    }
    EXPECT_FALSE(log.Contains("cachedPose should be cache line aligned"));
}
