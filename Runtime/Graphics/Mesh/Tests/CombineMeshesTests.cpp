#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/Graphics/Mesh/CombineMeshes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace CombineMeshesTestsDetail
{
using SettingsTests::ObjectHolder;

// A triangle of 3 vertices whose x starts at `x`, indices 0 1 2.
Mesh* MakeCombineTriangle(ObjectHolder& objects, float x, const char* name = "triangle")
{
    Mesh* mesh = objects.Make<Mesh>();
    mesh->SetName(name);
    const float positions[9] = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
    mesh->SetVertices(positions, 3);
    const uint32_t indices[3] = {0, 1, 2};
    EXPECT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0));
    return mesh;
}

std::vector<uint32_t> CombinedIndices(const Mesh& mesh, uint32_t subMesh)
{
    dynamic_array<uint32_t> out;
    mesh.GetIndices(out, subMesh, true);
    return std::vector<uint32_t>(out.begin(), out.end());
}

std::vector<float> CombinedFloats(const dynamic_array<float>& values)
{
    return std::vector<float>(values.begin(), values.end());
}

CombineInstance CombineInput(Mesh* mesh, int32_t subMesh = 0)
{
    CombineInstance instance;
    instance.mesh = mesh;
    instance.subMeshIndex = subMesh;
    return instance;
}
}

using namespace CombineMeshesTestsDetail;

TEST(CombineMeshesTests, TwoTrianglesMergeIntoOneSubMeshOfSixVertices)
{
    ObjectHolder objects;
    const CombineInstance inputs[] = {
        CombineInput(MakeCombineTriangle(objects, 0)), CombineInput(MakeCombineTriangle(objects, 5))};
    Mesh* destination = objects.Make<Mesh>();
    CombineMeshes(inputs, 2, *destination, true, true);
    EXPECT_EQ(6u, destination->GetVertexCount());
    ASSERT_EQ(1u, destination->GetSubMeshCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), CombinedIndices(*destination, 0));
    dynamic_array<float> positions;
    destination->GetVertices(positions);
    EXPECT_EQ(5.0f, positions[9]);
    EXPECT_EQ(6.0f, destination->GetLocalAABB().GetMax().x);
    EXPECT_EQ(kMeshIndexFormat16, destination->GetIndexFormat());
}

TEST(CombineMeshesTests, AMirroringTransformReversesTheIndicesAndMirrorsThePositions)
{
    ObjectHolder objects;
    CombineInstance inputs[] = {CombineInput(MakeCombineTriangle(objects, 1))};
    inputs[0].transform.Get(0, 0) = -1.0f;
    for (bool useMatrices : {true, false})
    {
        SCOPED_TRACE(useMatrices);
        Mesh* destination = objects.Make<Mesh>();
        CombineMeshes(inputs, 1, *destination, true, useMatrices);
        EXPECT_EQ((std::vector<uint32_t>{2, 1, 0}), CombinedIndices(*destination, 0))
            << "the determinant decides in both modes";
        dynamic_array<float> positions;
        destination->GetVertices(positions);
        EXPECT_EQ(useMatrices ? -1.0f : 1.0f, positions[0]);
        EXPECT_EQ(useMatrices ? -2.0f : 2.0f, positions[3]);
    }
}

TEST(CombineMeshesTests, TextureCoordinatesFallBackAndTakeTheLightmapScaleOffset)
{
    ObjectHolder objects;
    Mesh* onlyUv0 = MakeCombineTriangle(objects, 0);
    const float uv0[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    onlyUv0->SetUVs(0, uv0, 2, 3);
    Mesh* both = MakeCombineTriangle(objects, 0);
    const float uv1[6] = {1, 1, 1, 1, 1, 1};
    both->SetUVs(0, uv0, 2, 3);
    both->SetUVs(1, uv1, 2, 3);
    CombineInstance inputs[] = {CombineInput(onlyUv0), CombineInput(both)};
    const float scaleOffset[4] = {0.5f, 0.5f, 0.25f, 0.0f};
    std::copy(scaleOffset, scaleOffset + 4, inputs[1].lightmapScaleOffset);
    Mesh* destination = objects.Make<Mesh>();
    CombineMeshes(inputs, 2, *destination, true, true);
    dynamic_array<float> result;
    destination->GetUVs(1, result, 2);
    EXPECT_EQ((std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.75f, 0.5f, 0.75f, 0.5f, 0.75f, 0.5f}),
        CombinedFloats(result));
}

TEST(CombineMeshesTests, MissingChannelsTakeTheirDefaults)
{
    ObjectHolder objects;
    Mesh* plain = MakeCombineTriangle(objects, 0);
    Mesh* coloured = MakeCombineTriangle(objects, 0);
    const uint8_t colors[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    coloured->SetColors32(colors, 3);
    const float normals[9] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    coloured->SetNormals(normals, 3);
    const CombineInstance inputs[] = {CombineInput(plain), CombineInput(coloured)};
    Mesh* destination = objects.Make<Mesh>();
    CombineMeshes(inputs, 2, *destination, true, true);
    dynamic_array<uint8_t> combined;
    destination->GetColors32(combined);
    ASSERT_EQ(24u, combined.size());
    EXPECT_EQ(255, combined[0]);
    EXPECT_EQ(1, combined[12]);
    dynamic_array<float> normal;
    destination->GetChannelAsFloats(kVertexChannelNormal, 3, normal);
    EXPECT_EQ((std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}), CombinedFloats(normal));
}

TEST(CombineMeshesTests, SkinnedInputsShiftTheirBoneIndicesPastTheBindPosesBefore)
{
    ObjectHolder objects;
    Mesh* skinned[2];
    for (int i = 0; i < 2; ++i)
    {
        skinned[i] = MakeCombineTriangle(objects, float(i));
        BoneWeights4 weights[3] = {};
        for (BoneWeights4& w : weights)
            w.weight[0] = 1.0f;
        weights[1].boneIndex[0] = 1;
        ASSERT_TRUE(skinned[i]->SetBoneWeights(weights, 3));
        std::vector<Matrix4x4f> poses(size_t(2 + i));
        skinned[i]->SetBindPoses(poses.data(), uint32_t(poses.size()));
    }
    const CombineInstance inputs[] = {CombineInput(skinned[0]), CombineInput(skinned[1])};
    Mesh* destination = objects.Make<Mesh>();
    CombineMeshes(inputs, 2, *destination, true, true);
    EXPECT_EQ(5u, destination->GetBindPoses().size());
    const auto* skin = static_cast<const BoneWeights4*>(destination->GetSkin(4));
    ASSERT_NE(nullptr, skin);
    const int32_t expected[6] = {0, 1, 0, 2, 3, 2};
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(expected[v], skin[v].boneIndex[0]) << v;
}

TEST(CombineMeshesTests, RefusedDestinationsStayUnchanged)
{
    ObjectHolder objects;
    Mesh* destination = MakeCombineTriangle(objects, 7, "target");
    Mesh* other = MakeCombineTriangle(objects, 0);
    struct Case
    {
        const char* name;
        bool readable;
        bool destinationAsInput;
        const char* message;
    };
    const Case cases[] = {
        {"listed as an input", true, true,
            "Cannot combine into a mesh that is also in the CombineInstances input: target"},
        {"not readable", false, false, "Cannot combine into mesh that does not allow access: target"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        destination->SetReadable(c.readable);
        const CombineInstance inputs[] = {
            CombineInput(other), CombineInput(c.destinationAsInput ? destination : other)};
        LogCapture log;
        CombineMeshes(inputs, 2, *destination, true, true);
        EXPECT_EQ(1, log.CountContaining(c.message));
        EXPECT_EQ(3u, destination->GetVertexCount());
        dynamic_array<float> positions;
        destination->GetVertices(positions);
        EXPECT_EQ(7.0f, positions[0]);
    }
}

TEST(CombineMeshesTests, BadInputsAreDroppedAloneAndSeparateSubMeshesCountOnlyValidOnes)
{
    ObjectHolder objects;
    Mesh* first = MakeCombineTriangle(objects, 0, "first");
    Mesh* second = MakeCombineTriangle(objects, 3, "second");
    const CombineInstance inputs[] = {
        CombineInput(first), CombineInput(nullptr), CombineInput(second, 4), CombineInput(second)};
    Mesh* destination = objects.Make<Mesh>();
    LogCapture log;
    CombineMeshes(inputs, 4, *destination, false, true);
    EXPECT_EQ(1, log.CountContaining("Combine mesh instance 1 is null."));
    EXPECT_EQ(1, log.CountContaining("Submesh index 4 is invalid for mesh second."));
    EXPECT_EQ(6u, destination->GetVertexCount());
    ASSERT_EQ(2u, destination->GetSubMeshCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), CombinedIndices(*destination, 0));
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5}), CombinedIndices(*destination, 1));
    EXPECT_EQ(3.0f, destination->GetSubMesh(1).localAABB.GetMin().x);
}

// 16-bit indices used to wrap once the combined vertices passed 65,536.
TEST(CombineMeshesTests, MoreVerticesThan16BitIndicesReachSwitchTo32BitIndices)
{
    ObjectHolder objects;
    constexpr uint32_t kVertices = 40000;
    std::vector<float> positions(size_t(kVertices) * 3, 0.0f);
    Mesh* big = objects.Make<Mesh>();
    big->SetVertices(positions.data(), kVertices);
    const uint32_t indices[3] = {0, 1, kVertices - 1};
    ASSERT_TRUE(big->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0));
    ASSERT_EQ(kMeshIndexFormat16, big->GetIndexFormat());
    const CombineInstance inputs[] = {CombineInput(big), CombineInput(big)};
    Mesh* destination = objects.Make<Mesh>();
    CombineMeshes(inputs, 2, *destination, true, false);
    EXPECT_EQ(kMeshIndexFormat32, destination->GetIndexFormat());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 39999, 40000, 40001, 79999}), CombinedIndices(*destination, 0));
}
