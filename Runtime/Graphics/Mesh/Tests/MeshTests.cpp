#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace MeshTestsDetail
{
using SettingsTests::ObjectHolder;

// A quad of 4 vertices in the xy plane, two triangles.
Mesh* MakeQuad(ObjectHolder& objects)
{
    Mesh* mesh = objects.Make<Mesh>();
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->SetVertices(positions, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0, 0));
    return mesh;
}

std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& values)
{
    return std::vector<uint32_t>(values.begin(), values.end());
}

TEST(MeshData, NewMeshHasOneEmptySubMesh)
{
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    EXPECT_EQ(1u, mesh->GetSubMeshCount());
    EXPECT_EQ(0.0f, mesh->GetLocalAABB().m_Extent.x);
    EXPECT_TRUE(mesh->IsReadable());
    EXPECT_EQ(0u, mesh->GetPrimitiveCount());
    EXPECT_EQ(0u, mesh->GetVertexCount());
    EXPECT_EQ(Mesh::kVerticesChanged | Mesh::kIndicesChanged, mesh->GetChangeFlags());
}

TEST(MeshData, PrimitiveCountsByTopology)
{
    struct Case
    {
        int32_t topology;
        uint32_t indexCount;
        uint32_t primitives;
    };
    const Case cases[] = {
        {kPrimitiveQuads, 8, 4}, {kPrimitiveTriangleStrip, 4, 2}, {kPrimitiveLines, 6, 3}, {kPrimitiveLineStrip, 3, 2},
        {kPrimitivePoints, 5, 5}, {kPrimitiveTriangles, 6, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.topology);
        ObjectHolder objects;
        Mesh* mesh = objects.Make<Mesh>();
        const float positions[30] = {};
        mesh->SetVertices(positions, 10);
        const uint32_t indices[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        ASSERT_TRUE(mesh->SetIndices(indices, c.indexCount, 0, c.topology, 0, 0));
        EXPECT_EQ(c.primitives, mesh->GetPrimitiveCount());
    }
}

TEST(MeshData, ClearKeepsOrDropsTheLayout)
{
    ObjectHolder objects;
    for (bool keep : {true, false})
    {
        SCOPED_TRACE(keep);
        Mesh* mesh = MakeQuad(objects);
        const uint8_t colors[16] = {};
        mesh->SetColors32(colors, 4);
        const uint32_t mask = mesh->GetChannelMask();
        mesh->Clear(keep);
        EXPECT_EQ(0u, mesh->GetVertexCount());
        EXPECT_EQ(keep ? mask : 0u, mesh->GetChannelMask());
        EXPECT_EQ(1u, mesh->GetSubMeshCount());
        EXPECT_EQ(0u, mesh->GetSubMesh(0).indexCount);
    }
}

TEST(MeshData, WritingOneOfTwoSharingMeshesLeavesTheOtherIntact)
{
    ObjectHolder objects;
    Mesh* mesh = MakeQuad(objects);
    SharedMeshData* held = mesh->AcquireSharedMeshData();
    EXPECT_EQ(2, held->refCount.load());
    const float moved[12] = {5, 5, 5, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->SetVertices(moved, 4);
    EXPECT_EQ(1, held->refCount.load());
    EXPECT_NE(held, &mesh->GetSharedMeshData());
    float first[3];
    std::memcpy(first, held->vertices.GetDataPtr(), 12);
    EXPECT_EQ(0.0f, first[0]);
    std::memcpy(first, mesh->GetVertexData().GetDataPtr(), 12);
    EXPECT_EQ(5.0f, first[0]);
    held->refCount.fetch_sub(1);
    SharedMeshData* last = held;
    KELVO_DELETE(last, kMemBaseObject);
}

TEST(MeshData, MeshMetricOfABadSetLogs)
{
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    mesh->SetName("Box");
    LogCapture log;
    EXPECT_EQ(1.0f, mesh->GetMeshMetric(2));
    EXPECT_EQ(std::vector<std::string>{"Invalid uvSetIndex 2 for GetMeshMetric on Box"}, log.Messages());
}

TEST(MeshData, MeshIdsStartAtOneAndReuseTheLastFreed)
{
    ObjectHolder objects;
    Mesh* a = objects.Make<Mesh>();
    Mesh* b = objects.Make<Mesh>();
    Mesh* c = objects.Make<Mesh>();
    a->EnsureMeshID();
    b->EnsureMeshID();
    c->EnsureMeshID();
    // The generator is process-wide: earlier tests may have left freed ids to reuse first.
    EXPECT_GE(a->GetMeshID(), 1u);
    EXPECT_NE(a->GetMeshID(), b->GetMeshID());
    EXPECT_NE(b->GetMeshID(), c->GetMeshID());
    const uint32_t freedA = a->GetMeshID(), freedB = b->GetMeshID();
    a->ReleaseMainThreadResources();
    b->ReleaseMainThreadResources();
    Mesh* d = objects.Make<Mesh>();
    d->EnsureMeshID();
    EXPECT_EQ(freedB, d->GetMeshID());
    Mesh* e = objects.Make<Mesh>();
    e->EnsureMeshID();
    EXPECT_EQ(freedA, e->GetMeshID());
}

TEST(MeshEditing, RefusalsAndTheirMessages)
{
    struct Case
    {
        const char* name;
        std::function<bool(Mesh&)> edit;
        std::string message;
    };
    const float few[6] = {};
    const uint32_t seven[7] = {0, 1, 2, 0, 2, 3, 1};
    const uint32_t far[3] = {0, 1, 9};
    const float normals[9] = {};
    const Case cases[] = {
        {"too few vertices", [&](Mesh& m) { m.SetVertices(few, 2); return false; },
            "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
            "triangles array."},
        {"normals of the wrong length", [&](Mesh& m) { m.SetNormals(normals, 3); return false; },
            "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."},
        {"7 triangle indices", [&](Mesh& m) { return m.SetIndices(seven, 7, 0, kPrimitiveTriangles, 0, 0); },
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"a far index", [&](Mesh& m) { return m.SetIndices(far, 3, 0, kPrimitiveTriangles, 0, 0); },
            "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
        {"a negative base vertex", [&](Mesh& m) { return m.SetIndices(far, 2, 0, kPrimitiveLines, 0, -1); },
            "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 2, VertexCount: 4"},
        {"submesh out of range", [&](Mesh& m) { return m.SetIndices(far, 3, 4, kPrimitiveTriangles, 0, 0); },
            "Failed setting triangles. Submesh index is out of bounds."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectHolder objects;
        Mesh* mesh = MakeQuad(objects);
        const uint8_t flags = mesh->GetChangeFlags();
        (void)flags;
        LogCapture log;
        EXPECT_FALSE(c.edit(*mesh));
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        EXPECT_EQ(4u, mesh->GetVertexCount());
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh->GetIndices(indices, 0, false);
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3}), ToVector(indices));
    }
    ObjectHolder objects;
    Mesh* mesh = MakeQuad(objects);
    EXPECT_TRUE(mesh->SetIndices(seven, 6, 0, kPrimitiveLines, 0, 0));
}

TEST(MeshEditing, AnIndexAbove65535IsRefusedFor16BitIndices)
{
    // Fault pinned: the low 16 bits of such an index were stored, pointing at another vertex.
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    std::vector<float> positions(70000 * 3, 0.0f);
    mesh->SetVertices(positions.data(), 70000);
    const uint32_t indices[3] = {0, 1, 65536};
    LogCapture log;
    EXPECT_FALSE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0));
    EXPECT_EQ(1, log.CountContaining("referencing out of bounds vertices"));
}

TEST(MeshEditing, MoreVerticesGetWhiteColoursZeroNormalsAndNewBounds)
{
    ObjectHolder objects;
    Mesh* mesh = MakeQuad(objects);
    const uint8_t colors[16] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
    mesh->SetColors32(colors, 4);
    const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh->SetNormals(normals, 4);
    const float grown[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 4, 4, 4};
    mesh->SetVertices(grown, 5);
    const ChannelCursor color = mesh->GetVertexData().GetChannelCursor(kVertexChannelColor, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0xFF, color.pointer[i]);
    float normal[3];
    std::memcpy(normal, mesh->GetVertexData().GetChannelCursor(kVertexChannelNormal, 4).pointer, 12);
    EXPECT_EQ(0.0f, normal[2]);
    EXPECT_EQ(2.0f, mesh->GetLocalAABB().m_Center.x);

    const AABB before = mesh->GetLocalAABB();
    const float moved[15] = {9, 9, 9, 1, 0, 0, 1, 1, 0, 0, 1, 0, 4, 4, 4};
    mesh->SetVertices(moved, 5);
    EXPECT_EQ(before.m_Center.x, mesh->GetLocalAABB().m_Center.x); // same count: bounds kept
}

TEST(MeshEditing, ShorteningSubMesh0MovesSubMesh1Down)
{
    ObjectHolder objects;
    Mesh* mesh = MakeQuad(objects);
    mesh->SetSubMeshCount(2, false);
    const uint32_t second[3] = {1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles, 0, 0));
    EXPECT_EQ(12u, mesh->GetSubMesh(1).firstByte);
    const uint32_t shorter[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(shorter, 3, 0, kPrimitiveTriangles, 0, 0));
    EXPECT_EQ(6u, mesh->GetSubMesh(1).firstByte);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetIndices(indices, 1, false);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), ToVector(indices));
    mesh->SetSubMeshCount(1, false);
    EXPECT_EQ(6u, mesh->GetSharedMeshData().indexBuffer.size());
}

TEST(MeshEditing, TrianglesOfStripsQuadsAndLines)
{
    struct Case
    {
        const char* name;
        int32_t topology;
        std::vector<uint32_t> indices;
        std::vector<uint32_t> triangles;
        const char* message;
    };
    const Case cases[] = {
        {"strip", kPrimitiveTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}, nullptr},
        {"strip with a degenerate start", kPrimitiveTriangleStrip, {0, 0, 1, 2}, {1, 0, 2}, nullptr},
        {"9 quad indices", kPrimitiveQuads, {0, 1, 2, 3, 3, 2, 1, 0, 1}, {0, 1, 2, 0, 2, 3, 3, 2, 1, 3, 1, 0}, nullptr},
        {"lines", kPrimitiveLines, {0, 1}, {}, "Failed getting triangles. Submesh topology is lines or points."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectHolder objects;
        Mesh* mesh = MakeQuad(objects);
        ASSERT_TRUE(mesh->SetIndices(c.indices.data(), uint32_t(c.indices.size()), 0, c.topology, 0, 0));
        LogCapture log;
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        mesh->GetTriangles(triangles, 0, false);
        EXPECT_EQ(c.triangles, ToVector(triangles));
        EXPECT_EQ(c.message ? 1u : 0u, log.Messages().size());
    }
}

// Expected normals from numpy (tools/fixtures/mesh_normals.py): area-weighted face normals,
// normalised per vertex.
TEST(MeshEditing, RecalculateNormalsMatchesNumpy)
{
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    const float positions[12] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1};
    mesh->SetVertices(positions, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 3, 1};
    ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0, 0));
    mesh->RecalculateNormals();
    const float expected[12] = {0.0000000f, 0.4472136f, 0.8944272f, 0.0000000f, 0.4472136f, 0.8944272f, 0.0000000f,
        0.0000000f, 1.0000000f, 0.0000000f, 1.0000000f, 0.0000000f};
    for (uint32_t v = 0; v < 4; ++v)
    {
        SCOPED_TRACE(v);
        float n[3];
        std::memcpy(n, mesh->GetVertexData().GetChannelCursor(kVertexChannelNormal, v).pointer, 12);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(expected[v * 3 + k], n[k], 1e-6f);
    }
}
}
