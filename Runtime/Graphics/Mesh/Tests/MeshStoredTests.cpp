#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace MeshStoredTestsDetail
{
using SettingsTests::ObjectHolder;
#include "Runtime/Graphics/Mesh/Tests/fixtures/StoredVertexData.inc"

// The type trees of the two version-1 layouts the fixture bytes follow.
struct StoredMaskVersion1
{
    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        uint32_t mask = 0, count = 0;
        int32_t size = 0;
        transfer.Transfer(mask, "m_CurrentChannels");
        transfer.Transfer(count, "m_VertexCount");
        transfer.TransferTypeless(&size, "m_DataSize", kHideInEditorMask);
    }
};

struct StoredChannel
{
    uint8_t stream = 0, offset = 0, format = 0, dimension = 0;
    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};

struct StoredChannelsVersion1
{
    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        uint32_t count = 0;
        int32_t size = 0;
        transfer.Transfer(count, "m_VertexCount");
        transfer.Transfer(channels, "m_Channels");
        transfer.Align();
        transfer.TransferTypeless(&size, "m_DataSize", kHideInEditorMask);
    }
    dynamic_array<StoredChannel> channels;
};

template<size_t N>
dynamic_array<uint8_t> Bytes(const uint8_t (&bytes)[N])
{
    return dynamic_array<uint8_t>(bytes, bytes + N);
}

std::vector<float> Floats(const VertexData& data, int32_t channel, uint32_t vertex, int count)
{
    std::vector<float> values(static_cast<size_t>(count));
    std::memcpy(values.data(), data.GetChannelCursor(channel, vertex).pointer, size_t(count) * 4);
    return values;
}

// Fixtures from tools/fixtures/make_stored_vertex_data.py, in both byte orders.
TEST(VertexDataStored, Version1MaskReadsAsPositionNormalColour)
{
    StoredMaskVersion1 standIn;
    TypeTree tree;
    BuildTypeTree(standIn, tree);
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        VertexData read;
        ASSERT_TRUE(SafeReadFromBuffer(read, tree, big ? Bytes(kLegacyMaskBig) : Bytes(kLegacyMaskLittle),
            big ? kSwapEndianess : kNoTransferFlags));
        EXPECT_EQ(2u, read.GetVertexCount());
        EXPECT_EQ(0x0Bu, read.GetChannelMask());
        EXPECT_EQ(12, read.GetChannel(kVertexChannelNormal).offset);
        EXPECT_EQ(24, read.GetChannel(kVertexChannelColor).offset);
        EXPECT_EQ(kVertexFormatColor, read.GetChannel(kVertexChannelColor).format);
        EXPECT_EQ(4, read.GetChannel(kVertexChannelColor).dimension);
        EXPECT_EQ(std::vector<float>({1.5f, 2.5f, 3.5f}), Floats(read, kVertexChannelPosition, 1, 3));
        EXPECT_EQ(std::vector<float>({0.0f, 1.0f, 1.0f}), Floats(read, kVertexChannelNormal, 1, 3));
        EXPECT_EQ(0, std::memcmp("\x0B\x15\x1F\x29", read.GetChannelCursor(kVertexChannelColor, 1).pointer, 4));
    }
}

TEST(VertexDataStored, Version1TangentStoredLastMovesToChannel2)
{
    StoredChannelsVersion1 standIn;
    standIn.channels.resize_initialized(6, StoredChannel{});
    TypeTree tree;
    BuildTypeTree(standIn, tree);
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        VertexData read;
        ASSERT_TRUE(SafeReadFromBuffer(read, tree, big ? Bytes(kTangentLastBig) : Bytes(kTangentLastLittle),
            big ? kSwapEndianess : kNoTransferFlags));
        EXPECT_EQ(0x1Fu, read.GetChannelMask());
        EXPECT_EQ(kVertexFormatFloat, read.GetChannel(kVertexChannelTangent).format);
        EXPECT_EQ(4, read.GetChannel(kVertexChannelTangent).dimension);
        EXPECT_EQ(4, read.GetChannel(kVertexChannelColor).dimension);
        EXPECT_EQ(std::vector<float>({1.0f, 0.0f, 1.0f, -1.0f}), Floats(read, kVertexChannelTangent, 1, 4));
        EXPECT_EQ(std::vector<float>({0.25f, 0.75f}), Floats(read, kVertexChannelTexCoord0, 1, 2));
        EXPECT_EQ(std::vector<float>({1.5f, 2.5f, 3.5f}), Floats(read, kVertexChannelPosition, 1, 3));
    }
}

// Stored records were trusted: a size that does not match the layout read past the buffer.
TEST(VertexDataStored, DataOfAnotherSizeIsRefusedAndLeavesItEmpty)
{
    StoredChannelsVersion1 standIn;
    standIn.channels.resize_initialized(6, StoredChannel{});
    TypeTree tree;
    BuildTypeTree(standIn, tree);
    dynamic_array<uint8_t> bytes = Bytes(kTangentLastLittle);
    const uint32_t three = 3; // three vertices need 156 bytes, 104 are stored
    std::memcpy(bytes.data(), &three, 4);
    VertexData read;
    LogCapture log;
    EXPECT_TRUE(SafeReadFromBuffer(read, tree, bytes));
    EXPECT_TRUE(log.Contains("Invalid vertex data: 104 bytes stored, the layout needs 156"));
    EXPECT_EQ(0u, read.GetVertexCount());
    EXPECT_EQ(0u, read.GetChannelMask());
    EXPECT_EQ(nullptr, read.GetDataPtr());
}

Mesh* MakeRichMesh(ObjectHolder& objects)
{
    Mesh* mesh = objects.Make<Mesh>();
    mesh->SetName("Rich");
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 2};
    mesh->SetVertices(positions, 4);
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->SetUVs(0, uv, 2, 4);
    mesh->SetSubMeshCount(2, false);
    const uint32_t first[3] = {0, 1, 2}, second[4] = {0, 1, 2, 3};
    EXPECT_TRUE(mesh->SetIndices(first, 3, 0, kPrimitiveTriangles, 0, 0));
    EXPECT_TRUE(mesh->SetIndices(second, 4, 1, kPrimitiveQuads, 0, 0));
    const BoneWeights4 weights[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}},
        {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    EXPECT_TRUE(mesh->SetBoneWeights(weights, 4));
    Matrix4x4f poses[2];
    poses[1].Get(0, 3) = 5;
    mesh->SetBindPoses(poses, 2);
    const uint32_t hashes[2] = {11, 22};
    mesh->SetBoneNameHashes(hashes, 2);
    BlendShapeData shapes;
    BlendShapeVertex delta;
    delta.index = 3;
    delta.vertex = Vector3f(0, 0, 1);
    shapes.vertices.push_back(delta);
    shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
    MeshBlendShapeChannel channel;
    channel.name = "lift";
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100.0f);
    mesh->SwapBlendShapeData(shapes);
    mesh->SetMeshUsageFlags(Mesh::kUsageBakeTriangleMesh);
    return mesh;
}

TEST(MeshStored, BinaryAndTypeTreeFormsRoundTrip)
{
    ObjectHolder objects;
    Mesh* mesh = MakeRichMesh(objects);
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*mesh);
    Mesh* copy = objects.Make<Mesh>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
    EXPECT_STREQ("Rich", copy->GetName());
    ASSERT_EQ(2u, copy->GetSubMeshCount());
    EXPECT_EQ(kPrimitiveQuads, copy->GetSubMesh(1).topology);
    EXPECT_EQ(6u, copy->GetSubMesh(1).firstByte);
    EXPECT_EQ(mesh->GetChannelMask(), copy->GetChannelMask());
    EXPECT_EQ(0, std::memcmp(mesh->GetVertexData().GetDataPtr(), copy->GetVertexData().GetDataPtr(),
                     size_t(mesh->GetVertexData().GetDataSize())));
    EXPECT_EQ(5.0f, copy->GetBindPoses()[1].Get(0, 3));
    EXPECT_EQ(22u, copy->GetBoneNameHashes()[1]);
    ASSERT_EQ(1u, copy->GetBlendShapeData().channels.size());
    EXPECT_STREQ("lift", copy->GetBlendShapeData().channels[0].name.c_str());
    EXPECT_EQ(3u, copy->GetBlendShapeData().vertices[0].index);
    EXPECT_EQ(Mesh::kUsageBakeTriangleMesh, copy->GetMeshUsageFlags());
    EXPECT_EQ(mesh->GetLocalAABB().GetMax().z, copy->GetLocalAABB().GetMax().z);
    SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*copy));

    TypeTree tree;
    GenerateTypeTree(*mesh, tree, kNoTransferFlags);
    Mesh* safe = objects.Make<Mesh>();
    ASSERT_TRUE(SafeReadObjectFromBuffer(*safe, tree, bytes));
    SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*safe));
}

// Stored sub-mesh ranges and indices were trusted and read past the buffers.
TEST(MeshStored, RangesOrIndicesPastTheDataLeaveTheMeshEmpty)
{
    ObjectHolder objects;
    Mesh* mesh = MakeRichMesh(objects);
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*mesh);
    // The index buffer: count 7 (3 + 4 16-bit indices = 14 bytes) right before its bytes.
    const uint16_t indices[7] = {0, 1, 2, 0, 1, 2, 3};
    size_t at = 0;
    for (size_t i = 0; i + 18 <= bytes.size(); ++i)
    {
        int32_t count;
        std::memcpy(&count, bytes.data() + i, 4);
        if (count == 14 && std::memcmp(bytes.data() + i + 4, indices, 14) == 0)
            at = i + 4;
    }
    ASSERT_NE(0u, at);
    struct Case
    {
        const char* name;
        size_t offset;
        uint16_t value;
        const char* fault;
    };
    const Case cases[] = {
        {"index past the vertices", at + 12, 4, "an index lies past the vertices"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint8_t> bad = bytes;
        std::memcpy(bad.data() + c.offset, &c.value, 2);
        Mesh* read = objects.Make<Mesh>();
        LogCapture log;
        EXPECT_TRUE(ReadObjectFromBuffer(*read, bad, kNoTransferFlags));
        EXPECT_TRUE(log.Contains(c.fault));
        EXPECT_TRUE(log.Contains("Mesh 'Rich' has invalid stored data"));
        EXPECT_EQ(0u, read->GetVertexCount());
        EXPECT_EQ(1u, read->GetSubMeshCount());
        EXPECT_TRUE(read->GetSharedMeshData().indexBuffer.empty());
    }

    // A range past the index buffer: the second sub-mesh's count grows to 40.
    dynamic_array<uint8_t> bad = bytes;
    const size_t nameEnd = 4 + ((std::strlen("Rich") + 3) & ~size_t(3));
    // m_SubMeshes: count, then 48-byte records; indexCount is the second field.
    const uint32_t forty = 40;
    std::memcpy(bad.data() + nameEnd + 4 + 48 + 4, &forty, 4);
    Mesh* read = objects.Make<Mesh>();
    LogCapture log;
    EXPECT_TRUE(ReadObjectFromBuffer(*read, bad, kNoTransferFlags));
    EXPECT_TRUE(log.Contains("a sub-mesh range lies past the index buffer"));
    EXPECT_EQ(0u, read->GetVertexCount());
}
}
