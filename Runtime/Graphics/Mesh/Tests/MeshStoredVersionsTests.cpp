// The mesh's stored form with compression, the older versions the tolerant reader meets and
// the checks of stored blend shapes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshLegacyRecords.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace MeshStoredVersionsTestsDetail
{
using SettingsTests::ObjectHolder;
#include "Runtime/Graphics/Mesh/Tests/fixtures/StoredMeshes.inc"

template<size_t N>
dynamic_array<uint8_t> Bytes(const uint8_t (&bytes)[N])
{
    return dynamic_array<uint8_t>(bytes, bytes + N);
}

// ---- stand-ins whose type trees describe the fixture bytes

struct StoredAABB
{
    Vector3f center, extent;
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
    }
};

template<int Version>
struct StoredSubMesh
{
    uint32_t firstByte = 0, indexCount = 0, baseVertex = 0, firstVertex = 0, vertexCount = 0, isTriStrip = 0;
    int32_t topology = 0;
    StoredAABB localAABB;
    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(baseVertex, "baseVertex");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
        if constexpr (Version == 1)
            transfer.Transfer(isTriStrip, "isTriStrip");
    }
};

using MeshTransferFile::StoredColor32;
using StoredWeights = MeshTransferFile::StoredBoneWeights4;

struct MeshVersion5
{
    core::string name;
    dynamic_array<StoredSubMesh<1>> subMeshes;
    int32_t indexFormat = 0;
    dynamic_array<uint8_t> indexBuffer;
    dynamic_array<Vector3f> vertices, normals;
    dynamic_array<Vector2f> uv;
    dynamic_array<StoredColor32> colors;
    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Align();
        transfer.Transfer(indexFormat, "m_IndexFormat");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
    }
};

struct MeshVersion7
{
    core::string name;
    dynamic_array<StoredSubMesh<2>> subMeshes;
    int32_t indexFormat = 0;
    dynamic_array<uint8_t> indexBuffer;
    dynamic_array<StoredWeights> skin;
    VertexData vertexData;
    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(7);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Align();
        transfer.Transfer(indexFormat, "m_IndexFormat");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(vertexData, "m_VertexData");
    }
};

template<class StandIn>
TypeTree TreeOf()
{
    StandIn standIn;
    if constexpr (std::is_same_v<StandIn, MeshVersion5>)
        standIn.subMeshes.resize_initialized(1, StoredSubMesh<1>{});
    else
        standIn.subMeshes.resize_initialized(1, StoredSubMesh<2>{});
    TypeTree tree;
    BuildTypeTree(standIn, tree);
    return tree;
}

std::vector<float> Channel(const Mesh& mesh, int32_t channel, uint32_t dimension)
{
    dynamic_array<float> out;
    mesh.GetChannelAsFloats(channel, dimension, out);
    return std::vector<float>(out.begin(), out.end());
}

// Fixtures from tools/fixtures/make_stored_meshes.py, in both byte orders.
TEST(MeshStoredVersions, Version5ArraysBecomeChannelsWithColoursOnlyWhereStored)
{
    const TypeTree tree = TreeOf<MeshVersion5>();
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ObjectHolder objects;
        Mesh* mesh = objects.Make<Mesh>();
        ASSERT_TRUE(SafeReadObjectFromBuffer(*mesh, tree, big ? Bytes(kVersion5Big) : Bytes(kVersion5Little),
            big ? kSwapEndianess : kNoTransferFlags));
        EXPECT_STREQ("Old", mesh->GetName());
        EXPECT_EQ(3u, mesh->GetVertexCount());
        EXPECT_EQ(ChannelBit(kVertexChannelPosition) | ChannelBit(kVertexChannelNormal) | ChannelBit(kVertexChannelColor)
                | ChannelBit(kVertexChannelTexCoord0),
            mesh->GetChannelMask());
        EXPECT_EQ(std::vector<float>({0, 0, 0, 1, 0, 0, 0, 1, 0}), Channel(*mesh, kVertexChannelPosition, 3));
        EXPECT_EQ(std::vector<float>({0, 0, 1, 0, 0, 1, 0, 0, 1}), Channel(*mesh, kVertexChannelNormal, 3));
        EXPECT_EQ(std::vector<float>({0, 0, 1, 0, 0, 1}), Channel(*mesh, kVertexChannelTexCoord0, 2));
        dynamic_array<uint8_t> colors;
        mesh->GetColors32(colors);
        EXPECT_EQ(std::vector<uint8_t>({10, 20, 30, 40, 50, 60, 70, 80, 0, 0, 0, 0}),
            std::vector<uint8_t>(colors.begin(), colors.end()));
        // The version-1 sub-mesh said "triangle strip".
        EXPECT_EQ(kPrimitiveTriangleStrip, mesh->GetSubMesh(0).topology);
        dynamic_array<uint32_t> indices;
        mesh->GetIndices(indices, 0, false);
        EXPECT_EQ(std::vector<uint32_t>({0, 1, 2}), std::vector<uint32_t>(indices.begin(), indices.end()));
    }
}

TEST(MeshStoredVersions, Version7SkinBecomesBoneWeightsWhenItFitsTheVertices)
{
    const TypeTree tree = TreeOf<MeshVersion7>();
    struct Case
    {
        const char* name;
        dynamic_array<uint8_t> bytes;
        TransferFlags flags;
        bool weights;
    };
    const Case cases[] = {{"little-endian", Bytes(kVersion7Little), kNoTransferFlags, true},
        {"big-endian", Bytes(kVersion7Big), kSwapEndianess, true},
        {"short skin", Bytes(kVersion7ShortSkin), kNoTransferFlags, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectHolder objects;
        Mesh* mesh = objects.Make<Mesh>();
        LogCapture log;
        ASSERT_TRUE(SafeReadObjectFromBuffer(*mesh, tree, c.bytes, c.flags));
        EXPECT_EQ(c.weights ? 0 : 1, log.CountContaining("Serialized bone weights have unexpected size"));
        EXPECT_EQ(std::vector<float>({0, 0, 0, 1, 0, 0, 0, 1, 0}), Channel(*mesh, kVertexChannelPosition, 3));
        EXPECT_EQ(uint32_t(kMeshIndexFormat32), mesh->GetIndexFormat());
        dynamic_array<uint32_t> indices;
        mesh->GetIndices(indices, 0, false);
        EXPECT_EQ(std::vector<uint32_t>({0, 1, 2}), std::vector<uint32_t>(indices.begin(), indices.end()));
        EXPECT_EQ(c.weights, mesh->GetVertexData().HasChannel(kVertexChannelBlendIndices));
        if (!c.weights)
            continue;
        const BoneWeights4* skin = static_cast<const BoneWeights4*>(mesh->GetSkin(4));
        ASSERT_NE(nullptr, skin);
        EXPECT_EQ(0.75f, skin[2].weight[0]);
        EXPECT_EQ(2, skin[2].boneIndex[0]);
        EXPECT_EQ(3, skin[2].boneIndex[1]);
    }
}

Mesh* MakeCompressible(ObjectHolder& objects, uint8_t level)
{
    Mesh* mesh = objects.Make<Mesh>();
    mesh->SetName("Packed");
    const float positions[12] = {0, 0, 0, 1.5f, 0, 0, 1.5f, 2, 0, 0, 2, -3};
    mesh->SetVertices(positions, 4);
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->SetUVs(0, uv, 2, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0, 0));
    mesh->SetMeshCompression(level);
    return mesh;
}

// The offset of a stored byte array holding exactly these bytes, or 0.
size_t FindArray(const dynamic_array<uint8_t>& bytes, const void* content, int32_t size)
{
    for (size_t i = 0; i + 4 + size_t(size) <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &size, 4) == 0 && std::memcmp(bytes.data() + i + 4, content, size_t(size)) == 0)
            return i;
    return 0;
}

TEST(MeshStoredVersions, ACompressedMeshStoresOnlyItsPackedForm)
{
    ObjectHolder objects;
    Mesh* mesh = MakeCompressible(objects, 1);
    const uint16_t rawIndices[6] = {0, 1, 2, 0, 2, 3};
    const dynamic_array<uint8_t> packed = SettingsTests::WrittenBytes(*mesh);
    const dynamic_array<uint8_t> raw = SettingsTests::WrittenBytes(*mesh, TransferFlags(Mesh::kTransferDontCompress));
    EXPECT_EQ(0u, FindArray(packed, rawIndices, 12));
    EXPECT_NE(0u, FindArray(raw, rawIndices, 12));
    EXPECT_LT(packed.size(), raw.size());

    TypeTree tree;
    GenerateTypeTree(*mesh, tree, kNoTransferFlags);
    for (bool tolerant : {false, true})
    {
        SCOPED_TRACE(tolerant ? "type tree" : "binary");
        Mesh* read = objects.Make<Mesh>();
        ASSERT_TRUE(tolerant ? SafeReadObjectFromBuffer(*read, tree, packed) : ReadObjectFromBuffer(*read, packed, kNoTransferFlags));
        EXPECT_EQ(1u, read->GetMeshCompression());
        dynamic_array<uint32_t> indices;
        read->GetIndices(indices, 0, false);
        EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 0, 2, 3}), std::vector<uint32_t>(indices.begin(), indices.end()));
        const std::vector<float> positions = Channel(*read, kVertexChannelPosition, 3);
        const std::vector<float> expected = Channel(*mesh, kVertexChannelPosition, 3);
        ASSERT_EQ(expected.size(), positions.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], positions[i], 5.0f / ((1 << 20) - 1)) << i;
        // Written again it is packed again, to the same bytes.
        SettingsTests::ExpectSameBytes(packed, SettingsTests::WrittenBytes(*read));
    }
    // Without compression the packed record is empty: the file matches a level-0 mesh's but
    // for the level byte.
    Mesh* plain = MakeCompressible(objects, 0);
    dynamic_array<uint8_t> plainBytes = SettingsTests::WrittenBytes(*plain);
    ASSERT_EQ(plainBytes.size(), raw.size());
    const size_t differing = [&] {
        size_t count = 0;
        for (size_t i = 0; i < raw.size(); ++i)
            count += raw[i] != plainBytes[i];
        return count;
    }();
    EXPECT_EQ(1u, differing);
}

class RecordingBaker : public MeshCollisionBaker
{
public:
    void* CreateFromBytes(CollisionMeshKind kind, const uint8_t* bytes, size_t size) override
    {
        kinds.push_back(kind);
        sizes.push_back(size);
        return &kinds;
    }
    void Release(CollisionMeshKind, void*) override {}
    std::vector<int32_t> kinds;
    std::vector<size_t> sizes;
};

struct StoredBakedMeshes
{
    dynamic_array<uint8_t> convex, triangle;
    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(9);
        transfer.Transfer(convex, "m_BakedConvexCollisionMesh");
        transfer.Align();
        transfer.Transfer(triangle, "m_BakedTriangleCollisionMesh");
        transfer.Align();
    }
};

TEST(MeshStoredVersions, BakedCollisionMeshesReachThePhysicsButAreNeverWritten)
{
    ObjectHolder objects;
    RecordingBaker baker;
    SetMeshCollisionBaker(&baker);
    StoredBakedMeshes stored;
    stored.convex.resize_initialized(5, 1);
    stored.triangle.resize_initialized(3, 2);
    Mesh* mesh = objects.Make<Mesh>();
    EXPECT_TRUE(SafeReadObjectFromValue(stored, *mesh));
    EXPECT_EQ(std::vector<int32_t>({kCollisionMeshConvex, kCollisionMeshTriangle}), baker.kinds);
    EXPECT_EQ(std::vector<size_t>({5, 3}), baker.sizes);
    // Written back, both arrays are empty: reading the bytes asks the physics for nothing.
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*mesh);
    Mesh* copy = objects.Make<Mesh>();
    baker.kinds.clear();
    EXPECT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    EXPECT_TRUE(baker.kinds.empty());
    SetMeshCollisionBaker(nullptr);
}

Mesh* MakeShaped(ObjectHolder& objects)
{
    Mesh* mesh = objects.Make<Mesh>();
    mesh->SetName("Shaped");
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh->SetVertices(positions, 3);
    const uint32_t indices[3] = {0, 1, 2};
    EXPECT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0));
    BlendShapeData shapes;
    for (uint32_t v = 0; v < 2; ++v)
    {
        BlendShapeVertex delta;
        delta.index = v;
        delta.vertex = Vector3f(0, 0, 1);
        shapes.vertices.push_back(delta);
    }
    shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
    shapes.shapes.push_back(MeshBlendShape{1, 1, false, false});
    shapes.shapes.push_back(MeshBlendShape{1, 1, false, false});
    MeshBlendShapeChannel channel;
    channel.name = "lift";
    channel.frameCount = 2;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(50.0f);
    shapes.fullWeights.push_back(100.0f);
    mesh->SwapBlendShapeData(shapes);
    return mesh;
}

// Stored blend shapes were trusted: indices and ranges read past arrays, and full weights of 0
// or not increasing divided by 0.
TEST(MeshStoredVersions, BadBlendShapesAreDroppedAndTheGeometryKept)
{
    // Offsets in the written bytes: name (12), sub-meshes (4 + 48), then the shapes: 2 deltas
    // of 40 bytes (index last), 3 frames of 12, the channel ("lift": 8 + 12), 2 full weights.
    struct Case
    {
        const char* name;
        size_t offset;
        uint32_t was, value;
        const char* fault;
    };
    const uint32_t forty = 0x42200000u, fifty = 0x42480000u, hundred = 0x42C80000u;
    const Case cases[] = {
        {"vertex index", 144, 1, 3, "a blend-shape vertex lies past the vertices"},
        {"frame range", 168, 1, 2, "a blend-shape frame lies past its vertices"},
        {"channel frames", 208, 2, 4, "a blend-shape channel's frames lie outside the shapes"},
        {"full weights", 204, 0, 1, "a blend-shape channel's frames lie outside the full weights"},
        {"zero weight", 216, fifty, 0, "blend-shape full weights are 0 or do not increase"},
        {"falling weights", 220, hundred, forty, "blend-shape full weights are 0 or do not increase"},
    };
    ObjectHolder objects;
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*MakeShaped(objects));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bad = bytes;
        uint32_t was = 0;
        std::memcpy(&was, bad.data() + c.offset, 4);
        ASSERT_EQ(c.was, was);
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        Mesh* read = objects.Make<Mesh>();
        LogCapture log;
        EXPECT_TRUE(ReadObjectFromBuffer(*read, bad, kNoTransferFlags));
        EXPECT_TRUE(log.Contains(c.fault));
        EXPECT_TRUE(log.Contains("Mesh 'Shaped' has invalid blend shapes"));
        EXPECT_TRUE(read->GetBlendShapeData().channels.empty());
        EXPECT_TRUE(read->GetBlendShapeData().vertices.empty());
        EXPECT_EQ(3u, read->GetVertexCount());
        EXPECT_EQ(1u, read->GetSubMeshCount());
    }
    Mesh* good = objects.Make<Mesh>();
    LogCapture quiet;
    EXPECT_TRUE(ReadObjectFromBuffer(*good, bytes, kNoTransferFlags));
    EXPECT_EQ(1u, good->GetBlendShapeData().channels.size());
    EXPECT_TRUE(quiet.Messages().empty());
}
}
