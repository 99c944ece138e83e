#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace MeshUploadTestsDetail
{
using SettingsTests::ObjectHolder;

Mesh* MakeMesh(ObjectHolder& objects, uint32_t vertexCount)
{
    Mesh* mesh = objects.Make<Mesh>();
    std::vector<float> positions(size_t(vertexCount) * 3);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = float(i % 7);
    mesh->SetVertices(positions.data(), vertexCount);
    return mesh;
}

std::vector<uint16_t> IndexBytes(const KelvoTesting::JournalGfxDevice& device, const GfxBuffer* buffer)
{
    (void)device;
    const auto* owned = static_cast<const KelvoTesting::JournalGfxDevice::Buffer*>(buffer);
    std::vector<uint16_t> values(owned->bytes.size() / 2);
    std::memcpy(values.data(), owned->bytes.data(), values.size() * 2);
    return values;
}

TEST(MeshUpload, AbnormalBoundsEmptyTheMeshOnce)
{
    KelvoTesting::JournalGfxDevice device;
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    mesh->SetName("Broken");
    const float positions[9] = {0, 0, 0, NAN, 1, 0, 1, 1, 0};
    mesh->SetVertices(positions, 3);
    LogCapture log;
    mesh->UploadBuffers();
    mesh->UploadBuffers();
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ(0u, log.Messages()[0].find("Mesh 'Broken': abnormal mesh bounds - most likely it has some invalid vertices "
                                         "(+/-inifinity or NANs) due to errors exporting.\nMesh bounds min=("));
    EXPECT_NE(std::string::npos, log.Messages()[0].find("Please make sure the mesh is exported without any errors."));
    EXPECT_EQ(0u, mesh->GetVertexCount());
    EXPECT_EQ(0, device.LiveBufferCount());
}

TEST(MeshUpload, QuadsUploadTheirTrianglesAfterTheMeshIndices)
{
    KelvoTesting::JournalGfxDevice device;
    ObjectHolder objects;
    Mesh* mesh = MakeMesh(objects, 8);
    mesh->SetSubMeshCount(2, false);
    const uint32_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(mesh->SetIndices(quads, 8, 0, kPrimitiveQuads, 0, 0));
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 1, kPrimitiveTriangles, 0, 0));
    mesh->UploadBuffers();
    const GfxBuffer* indexBuffer = mesh->GetMeshBuffers().indexBuffer;
    ASSERT_NE(nullptr, indexBuffer);
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(expected, IndexBytes(device, indexBuffer));
    EXPECT_EQ(22u, mesh->GetSubMesh(0).convertedFirstByte);
    EXPECT_EQ(12u, mesh->GetSubMesh(0).convertedIndexCount);
    const DrawBuffersRange range = mesh->GetSubMeshDrawRange(0, false);
    EXPECT_EQ(kPrimitiveTriangles, range.topology);
    EXPECT_EQ(22u, range.firstIndex);
    EXPECT_EQ(12u, range.indexCount);
}

TEST(MeshUpload, NewIndicesAloneRecreateOnlyTheIndexBuffer)
{
    KelvoTesting::JournalGfxDevice device;
    ObjectHolder objects;
    Mesh* mesh = MakeMesh(objects, 4);
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0));
    mesh->UploadBuffers();
    GfxBuffer* vertices = mesh->GetMeshBuffers().vertexBuffers[0];
    device.ClearJournal();
    const uint32_t other[3] = {1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(other, 3, 0, kPrimitiveTriangles, 0, 0));
    mesh->UploadBuffers();
    EXPECT_EQ(vertices, mesh->GetMeshBuffers().vertexBuffers[0]);
    EXPECT_EQ(1u, device.LinesStartingWith("CreateGfxBuffer").size());
    EXPECT_EQ("CreateGfxBuffer 1 6", device.LinesStartingWith("CreateGfxBuffer")[0]);
}

TEST(MeshUpload, DynamicMeshesUpdateInPlace)
{
    KelvoTesting::JournalGfxDevice device;
    ObjectHolder objects;
    Mesh* mesh = MakeMesh(objects, 4);
    mesh->MarkDynamic();
    mesh->UploadBuffers();
    GfxBuffer* vertices = mesh->GetMeshBuffers().vertexBuffers[0];
    const float moved[12] = {9, 9, 9};
    mesh->SetVertices(moved, 4);
    device.ClearJournal();
    mesh->UploadBuffers();
    EXPECT_EQ(vertices, mesh->GetMeshBuffers().vertexBuffers[0]);
    EXPECT_TRUE(device.LinesStartingWith("CreateGfxBuffer").empty());
    const auto* owned = static_cast<const KelvoTesting::JournalGfxDevice::Buffer*>(vertices);
    float first;
    std::memcpy(&first, owned->bytes.data(), 4);
    EXPECT_EQ(9.0f, first);
}

TEST(MeshUpload, DroppingTheCpuCopyKeepsSkinnedMeshes)
{
    KelvoTesting::JournalGfxDevice device;
    ObjectHolder objects;
    Mesh* plain = MakeMesh(objects, 3);
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(plain->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0));
    plain->UploadMeshData(true);
    EXPECT_FALSE(plain->IsReadable());
    EXPECT_EQ(nullptr, plain->GetVertexData().GetDataPtr());
    EXPECT_TRUE(plain->GetSharedMeshData().indexBuffer.empty());
    EXPECT_NE(nullptr, plain->GetMeshBuffers().vertexBuffers[0]);

    Mesh* skinned = MakeMesh(objects, 3);
    skinned->AddChannels(ChannelBit(kVertexChannelBlendWeight) | ChannelBit(kVertexChannelBlendIndices));
    skinned->UploadMeshData(true);
    EXPECT_NE(nullptr, skinned->GetVertexData().GetDataPtr());
}

// The upload hands the worker the shared block by pointer; a write right after it must take
// a private copy and leave the worker the bytes of the upload, the worker dropping the last
// reference of the old block.
TEST(MeshUpload, AWriteRightAfterTheUploadLeavesTheWorkerTheEarlierBytes)
{
    auto* journal = new KelvoTesting::JournalGfxDevice(kGfxRendererOpenGLES3x);
    GfxDevice* previousReal = GetRealGfxDevicePtr();
    GfxDeviceClient* client = new GfxDeviceClient(kMemGfxDevice, 0, GfxDeviceClient::kDefaultStreamSize, nullptr, true);
    client->AttachRealDevice(journal, true);
    client->StartWorkerThread();
    GfxDevice* previous = SetGfxDevice(client);
    {
        ObjectHolder objects;
        Mesh* mesh = MakeMesh(objects, 3);
        mesh->UploadBuffers();
        const MeshBuffers& buffers = mesh->GetMeshBuffers();
        GfxBuffer* uploaded = buffers.vertexBuffers[0];
        VertexDeclaration* declaration =
            buffers.format->GetVertexDeclaration(*client, ChannelBit(kVertexChannelPosition), nullptr);
        const float later[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
        mesh->SetVertices(later, 3);
        const VertexStream stream{uploaded, 12, 0};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        client->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration);
        client->FinishRendering();
        std::vector<uint8_t> expected(36);
        for (int i = 0; i < 9; ++i)
        {
            const float value = float(i % 7);
            std::memcpy(&expected[size_t(i) * 4], &value, 4);
        }
        ASSERT_EQ(1u, journal->DrawnVertices().size());
        EXPECT_EQ(expected, journal->DrawnVertices()[0]);
        EXPECT_EQ(1, mesh->GetSharedMeshData().refCount.load());
        mesh->UnloadGPUData();
        client->FinishRendering();
    }
    SetGfxDevice(previous);
    delete client;
    SetRealGfxDevice(previousReal);
}
}
