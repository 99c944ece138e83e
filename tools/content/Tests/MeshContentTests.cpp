// Meshes the content builder writes inline, compressed, and with their vertex bytes in a
// resource file, read back through the persistent manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "tools/content/ContentBuilder.h"
#include "tools/content/Tests/ContentTestSupport.h"

namespace MeshContentTestsDetail
{
using namespace ContentTestSupport;

constexpr const char* kAssetsFile = "meshes.assets";
constexpr const char* kResourceFile = "meshes.assets.resS";

void FillMesh(Mesh& mesh, const char* name)
{
    mesh.SetName(name);
    std::vector<float> positions(30 * 3);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = float(i % 17) * 0.125f - 1.0f;
    mesh.SetVertices(positions.data(), 30);
    mesh.SetNormals(std::vector<float>(90, 0.0f).data(), 30);
    std::vector<uint32_t> indices(30);
    for (uint32_t i = 0; i < 30; ++i)
        indices[i] = (i * 7) % 30;
    EXPECT_TRUE(mesh.SetIndices(indices.data(), 30, 0, kPrimitiveTriangles, 0, 0));
}

std::vector<float> Positions(const Mesh& mesh)
{
    dynamic_array<float> out;
    mesh.GetVertices(out);
    return std::vector<float>(out.begin(), out.end());
}

std::vector<uint32_t> Indices(const Mesh& mesh)
{
    dynamic_array<uint32_t> out;
    mesh.GetIndices(out, 0, false);
    return std::vector<uint32_t>(out.begin(), out.end());
}

class MeshContentTests : public ContentTests
{
};

TEST_F(MeshContentTests, InlineCompressedAndStreamedMeshesReadBack)
{
    const std::string data = m_Output.Path() + "/meshes/Data";
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> vertexBytes;
    VertexChannelsInfo layout{};
    {
        KelvoTesting::ScopedPersistentManager writer;
        ContentBuilder builder(*writer);
        Mesh* inlineMesh = builder.Create<Mesh>(kAssetsFile, 1);
        FillMesh(*inlineMesh, "Inline");
        positions = Positions(*inlineMesh);
        indices = Indices(*inlineMesh);
        Mesh* compressed = builder.Create<Mesh>(kAssetsFile, 2);
        FillMesh(*compressed, "Compressed");
        compressed->SetMeshCompression(1);
        Mesh* streamed = builder.Create<Mesh>(kAssetsFile, 3);
        FillMesh(*streamed, "Streamed");
        const VertexData& vertices = streamed->GetVertexData();
        vertexBytes.assign(vertices.GetDataPtr(), vertices.GetDataPtr() + vertices.GetDataSize());
        layout = vertices.GetChannels();
        ASSERT_TRUE(builder.StreamMeshVertices(*streamed, kResourceFile));
        Mesh* empty = builder.Create<Mesh>(kAssetsFile, 4);
        EXPECT_FALSE(builder.StreamMeshVertices(*empty, kResourceFile));
        EXPECT_EQ("the mesh '' has no vertices to stream", builder.GetRefusal());
    }
    {
        KelvoTesting::ScopedPersistentManager writer;
        ContentBuilder builder(*writer);
        FillMesh(*builder.Create<Mesh>(kAssetsFile, 1), "Inline");
        Mesh* compressed = builder.Create<Mesh>(kAssetsFile, 2);
        FillMesh(*compressed, "Compressed");
        compressed->SetMeshCompression(1);
        Mesh* streamed = builder.Create<Mesh>(kAssetsFile, 3);
        FillMesh(*streamed, "Streamed");
        ASSERT_TRUE(builder.StreamMeshVertices(*streamed, kResourceFile));
        ASSERT_TRUE(builder.WriteFiles(data)) << builder.GetRefusal();
    }
    EXPECT_EQ(vertexBytes, ReadFileBytes(data + "/" + kResourceFile));

    KelvoTesting::JournalGfxDevice device;
    KelvoTesting::ScopedPersistentManager reader;
    reader->SetPathRedirection(core::string(kAssetsFile), core::string((data + "/" + kAssetsFile).c_str()));
    auto load = [&](int64_t pathID) {
        return dynamic_kelvo_cast<Mesh>(PPtr<Object>::Deref(reader->PathAndPathIDToInstanceID(core::string(kAssetsFile), pathID)));
    };
    Mesh* inlineMesh = load(1);
    ASSERT_NE(nullptr, inlineMesh);
    EXPECT_EQ(positions, Positions(*inlineMesh));
    EXPECT_EQ(indices, Indices(*inlineMesh));

    Mesh* compressed = load(2);
    ASSERT_NE(nullptr, compressed);
    EXPECT_EQ(1u, compressed->GetMeshCompression());
    EXPECT_EQ(indices, Indices(*compressed));
    const std::vector<float> packed = Positions(*compressed);
    ASSERT_EQ(positions.size(), packed.size());
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_NEAR(positions[i], packed[i], 2.0f / ((1 << 20) - 1)) << i;

    Mesh* streamed = load(3);
    ASSERT_NE(nullptr, streamed);
    EXPECT_STREQ(kResourceFile, streamed->GetStreamData().path.c_str());
    EXPECT_EQ(0u, streamed->GetStreamData().offset);
    EXPECT_EQ(uint32_t(vertexBytes.size()), streamed->GetStreamData().size);
    EXPECT_EQ(30u, streamed->GetVertexCount());
    EXPECT_EQ(nullptr, streamed->GetVertexData().GetDataPtr());
    EXPECT_EQ(0, std::memcmp(&layout, &streamed->GetVertexData().GetChannels(), sizeof(layout)));
    EXPECT_EQ(indices, Indices(*streamed));
    for (Mesh* mesh : {inlineMesh, compressed, streamed})
        Object::DestroyAndFree(mesh);
}
}
