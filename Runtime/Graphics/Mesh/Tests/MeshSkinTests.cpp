#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/PlayMode.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace MeshSkinTestsDetail
{
using SettingsTests::ObjectHolder;

// The four vertices and weights of tools/fixtures/mesh_bone_bounds.py.
Mesh* MakeSkinned(ObjectHolder& objects)
{
    Mesh* mesh = objects.Make<Mesh>();
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 1, 3};
    mesh->SetVertices(positions, 4);
    const BoneWeights4 weights[4] = {{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}}, {{0.25f, 0.75f, 0, 0}, {0, 1, 0, 0}}};
    EXPECT_TRUE(mesh->SetBoneWeights(weights, 4));
    Matrix4x4f poses[2];
    poses[0].Get(0, 3) = 1, poses[0].Get(1, 3) = 2, poses[0].Get(2, 3) = 3;
    const float rows[16] = {0, -1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        poses[1].Get(i / 4, i % 4) = rows[i];
    mesh->SetBindPoses(poses, 2);
    return mesh;
}

BlendShapeData OneDeltaPerFrame(const std::vector<std::pair<uint32_t, Vector3f>>& deltas)
{
    BlendShapeData shapes;
    for (const auto& [index, vertex] : deltas)
    {
        BlendShapeVertex delta;
        delta.index = index;
        delta.vertex = vertex;
        MeshBlendShape frame;
        frame.firstVertex = uint32_t(shapes.vertices.size());
        frame.vertexCount = 1;
        shapes.vertices.push_back(delta);
        shapes.shapes.push_back(frame);
        shapes.fullWeights.push_back(100.0f);
    }
    MeshBlendShapeChannel channel;
    channel.name = "shape";
    channel.frameCount = int32_t(deltas.size());
    shapes.channels.push_back(channel);
    return shapes;
}

void ExpectBoxes(const dynamic_array<MinMaxAABB>& boxes, const float (&expected)[12])
{
    ASSERT_EQ(2u, boxes.size());
    for (int b = 0; b < 2; ++b)
    {
        SCOPED_TRACE(b);
        const float* e = expected + b * 6;
        EXPECT_FLOAT_EQ(e[0], boxes[b].m_Min.x);
        EXPECT_FLOAT_EQ(e[1], boxes[b].m_Min.y);
        EXPECT_FLOAT_EQ(e[2], boxes[b].m_Min.z);
        EXPECT_FLOAT_EQ(e[3], boxes[b].m_Max.x);
        EXPECT_FLOAT_EQ(e[4], boxes[b].m_Max.y);
        EXPECT_FLOAT_EQ(e[5], boxes[b].m_Max.z);
    }
}

TEST(MeshBlendShapes, ADeltaWidensTheBoundsAndOnePastTheVerticesIsSkipped)
{
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh->SetVertices(positions, 3);
    BlendShapeData shapes = OneDeltaPerFrame({{1, Vector3f(0, 0, 4)}, {2, Vector3f(-2, 0, 0)}});
    mesh->SwapBlendShapeData(shapes);
    EXPECT_EQ(-2.0f, mesh->GetLocalAABB().GetMin().x);
    EXPECT_EQ(4.0f, mesh->GetLocalAABB().GetMax().z);

    // Shrinking leaves the delta of vertex 2 behind: it read past the positions before.
    mesh->SetVertices(positions, 2);
    EXPECT_EQ(0.0f, mesh->GetLocalAABB().GetMin().x);
    EXPECT_EQ(4.0f, mesh->GetLocalAABB().GetMax().z);
}

TEST(MeshSkin, TwoBoneWeightsAreRenormalisedAndOneBoneTakesTheFirst)
{
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    mesh->SetVertices(positions, 2);
    const BoneWeights4 weights[2] = {{{0.25f, 0.25f, 0.5f, 0}, {3, 1, 2, 0}}, {{1, 0, 0, 0}, {2, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 2));
    const auto* two = static_cast<const BoneWeights2*>(mesh->GetSkin(2));
    ASSERT_NE(nullptr, two);
    EXPECT_EQ(0.5f, two[0].weight[0]);
    EXPECT_EQ(0.5f, two[0].weight[1]);
    EXPECT_EQ(3, two[0].boneIndex[0]);
    const auto* one = static_cast<const int32_t*>(mesh->GetSkin(1));
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(3, one[0]);
    EXPECT_EQ(2, one[1]);
    EXPECT_EQ(nullptr, mesh->GetSkin(3));
    // The four-bone records are the stream itself.
    EXPECT_EQ(mesh->GetVertexData().GetChannelCursor(kVertexChannelBlendWeight, 0).pointer, mesh->GetSkin(4));

    LogCapture log;
    EXPECT_FALSE(mesh->SetBoneWeights(weights, 1));
    EXPECT_TRUE(log.Contains("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                             "Mesh.vertices array."));
}

TEST(MeshSkin, ANegativeBoneIndexStaysRefusedUntilTheWeightsChange)
{
    ObjectHolder objects;
    Mesh* mesh = MakeSkinned(objects);
    EXPECT_TRUE(mesh->GetMaxBoneIndex(2));
    EXPECT_FALSE(mesh->GetMaxBoneIndex(1));
    BoneWeights4 weights[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {-1, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {0, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 4));
    EXPECT_FALSE(mesh->GetMaxBoneIndex(2));
    EXPECT_FALSE(mesh->GetMaxBoneIndex(100));
    weights[1].boneIndex[0] = 1;
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 4));
    EXPECT_TRUE(mesh->GetMaxBoneIndex(2));
}

// Expected boxes from numpy (tools/fixtures/mesh_bone_bounds.py).
TEST(MeshSkin, BoneBoundsMatchNumpy)
{
    ObjectHolder objects;
    Mesh* mesh = MakeSkinned(objects);
    const float plain[12] = {1.000000f, 2.000000f, 3.000000f, 2.000000f, 3.000000f, 6.000000f, -2.000000f, 0.000000f,
        0.000000f, 0.000000f, 2.000000f, 3.000000f};
    ExpectBoxes(mesh->GetBoneBounds(), plain);

    BlendShapeData shapes = OneDeltaPerFrame({{1, Vector3f(0, 0, -4)}, {3, Vector3f(5, 0, 0)}, {9, Vector3f(50, 0, 0)}});
    mesh->SwapBlendShapeData(shapes);
    const float withShape[12] = {1.000000f, 2.000000f, -1.000000f, 6.000000f, 3.000000f, 6.000000f, -2.000000f,
        0.000000f, 0.000000f, 0.000000f, 10.000000f, 3.000000f};
    ExpectBoxes(mesh->GetBoneBounds(), withShape);

    // Fewer bind poses than the bones the weights name.
    Matrix4x4f one;
    mesh->SetBindPoses(&one, 1);
    LogCapture log;
    EXPECT_TRUE(mesh->GetBoneBounds().empty());
    EXPECT_TRUE(log.Contains("Bone index is not within the number of bones."));
}

// Weights stored as Float16 beside the positions were overwritten by 32-byte records from
// the start of that stream.
TEST(MeshSkin, BoneWeightsGetTheirOwnStreamWhateverTheLayoutBefore)
{
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    const float positions[6] = {1, 2, 3, 4, 5, 6};
    mesh->SetVertices(positions, 2);
    mesh->SetChannelFormat(kVertexChannelBlendWeight, kVertexFormatFloat16, 4);
    const BoneWeights4 weights[2] = {{{0.75f, 0.25f, 0, 0}, {1, 2, 0, 0}}, {{1, 0, 0, 0}, {3, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 2));
    const VertexData& data = mesh->GetVertexData();
    const ChannelInfo& w = data.GetChannel(kVertexChannelBlendWeight);
    EXPECT_EQ(kVertexFormatFloat, w.format);
    EXPECT_EQ(ChannelBit(kVertexChannelBlendWeight) | ChannelBit(kVertexChannelBlendIndices),
        data.GetStream(w.stream).channelMask);
    dynamic_array<float> read(kMemTempAlloc);
    mesh->GetVertices(read);
    EXPECT_EQ(std::vector<float>({1, 2, 3, 4, 5, 6}), std::vector<float>(read.begin(), read.end()));
    const auto* four = static_cast<const BoneWeights4*>(mesh->GetSkin(4));
    ASSERT_NE(nullptr, four);
    EXPECT_EQ(0.75f, four[0].weight[0]);
    EXPECT_EQ(3, four[1].boneIndex[0]);
}

TEST(MeshChannels, UVsAndColoursTable)
{
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    mesh->SetVertices(positions, 2);
    const float values[8] = {0.5f, 1.0f, 0.0f, 0.25f, 1.0f, 0.0f, 0.5f, 1.0f};
    struct Case
    {
        const char* name;
        uint32_t set, dimension, count;
        bool present;
        const char* message;
    };
    const Case cases[] = {
        {"set 8", 8, 2, 2, false, nullptr},
        {"dimension 5", 1, 5, 2, false, nullptr},
        {"wrong length", 1, 3, 3, false, "Mesh.uv2 is out of bounds. The supplied array needs to be the same size as the "
                                         "Mesh.vertices array."},
        {"uv2 of 3", 1, 3, 2, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        mesh->SetUVs(c.set, values, c.dimension, c.count);
        EXPECT_EQ(c.present, mesh->GetVertexData().HasChannel(kVertexChannelTexCoord0 + 1));
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message));
        else
            EXPECT_TRUE(log.Messages().empty());
    }
    dynamic_array<float> uv(kMemTempAlloc);
    mesh->GetUVs(1, uv, 2);
    EXPECT_EQ(std::vector<float>({0.5f, 1.0f, 0.25f, 1.0f}), std::vector<float>(uv.begin(), uv.end()));

    // Float colours, then 32-bit colours into the same channel: each setter gives the
    // channel its own format first.
    mesh->SetColors(values, 2);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    mesh->GetColors32(bytes);
    EXPECT_EQ(std::vector<uint8_t>({128, 255, 0, 64, 255, 0, 128, 255}), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const uint8_t colors32[8] = {255, 0, 51, 255, 0, 0, 0, 0};
    mesh->SetColors32(colors32, 2);
    EXPECT_EQ(kVertexFormatColor, mesh->GetVertexData().GetChannel(kVertexChannelColor).format);
    dynamic_array<float> colors(kMemTempAlloc);
    mesh->GetColors(colors);
    EXPECT_FLOAT_EQ(0.2f, colors[2]);

    LogCapture log;
    mesh->SetArrayForChannel(kVertexChannelBlendWeight, 0, 4, values, 2);
    EXPECT_TRUE(log.Contains("Mesh component setting not implemented"));
}

TEST(MeshInstances, TheFilterGetsOneNamedCopy)
{
    KelvoTesting::JournalGfxDevice device;
    ObjectHolder objects;
    Mesh* shared = objects.Make<Mesh>();
    shared->SetName("Rock");
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    shared->SetVertices(positions, 3);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(shared->SetIndices(triangle, 3, 0, kPrimitiveTriangles, 0, 0));
    Mesh* filter = objects.Make<Mesh>(); // any object stands for the filter's id and name
    filter->SetName("Filter");
    Mesh* copy = Mesh::GetInstantiatedMesh(shared, *filter);
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(shared, copy);
    EXPECT_STREQ("Rock Instance", copy->GetName());
    EXPECT_EQ(3u, copy->GetVertexCount());
    EXPECT_EQ(3u, copy->GetSubMesh(0).indexCount);
    EXPECT_EQ(copy, Mesh::GetInstantiatedMesh(copy, *filter));

    // No current mesh outside play mode: the error, then a new empty mesh for the filter.
    SetWorldPlayingForTests(false);
    LogCapture log;
    Mesh* made = Mesh::GetInstantiatedMesh(nullptr, *filter);
    SetWorldPlayingForTests(true);
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(log.Contains("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. "
                             "Please use MeshFilter.sharedMesh instead."));
    EXPECT_STREQ("Filter", made->GetName());
    EXPECT_EQ(filter->GetInstanceID(), made->GetOwnerID());
    EXPECT_NE(0u, made->GetMeshID());
    Object::DestroyAndFree(copy);
    Object::DestroyAndFree(made);
}

// Records what the meshes ask of the physics module.
class RecordingBaker : public MeshCollisionBaker
{
public:
    void* CreateFromMesh(Mesh&, CollisionMeshKind kind) override
    {
        log.push_back("mesh " + std::to_string(kind));
        return &meshes[kind];
    }
    void* CreateFromBytes(CollisionMeshKind kind, const uint8_t*, size_t size) override
    {
        log.push_back("bytes " + std::to_string(kind) + " " + std::to_string(size));
        return &meshes[kind];
    }
    void Release(CollisionMeshKind kind, void*) override { log.push_back("release " + std::to_string(kind)); }
    std::vector<std::string> log;
    int meshes[2] = {};
};

class CountingBoundsListener : public MeshBoundsListener
{
public:
    void OnMeshReleased() override { events.push_back("released"); }
    void OnMeshBoundsChanged() override { events.push_back("bounds"); }
    std::vector<std::string> events;
};

TEST(MeshLifetime, LoadingBakesReleaseTellsListenersAndFreesTheBakes)
{
    KelvoTesting::JournalGfxDevice device;
    RecordingBaker baker;
    SetMeshCollisionBaker(&baker);
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh->SetVertices(positions, 3);
    mesh->SetMeshUsageFlags(Mesh::kUsageBakeConvexMesh | Mesh::kUsageBakeTriangleMesh);
    mesh->OnAfterLoadThreaded();
    EXPECT_EQ(std::vector<std::string>({"mesh 0", "mesh 1"}), baker.log);
    mesh->OnAfterLoad(kAfterLoadFromFile);
    EXPECT_NE(0u, mesh->GetMeshID());
    EXPECT_NE(nullptr, mesh->GetMeshBuffers().vertexBuffers[0]);

    // A position change marks the baked meshes out of date.
    EXPECT_FALSE(mesh->GetCollisionMeshData().outOfDate);
    mesh->SetVertices(positions, 3);
    EXPECT_TRUE(mesh->GetCollisionMeshData().outOfDate);

    CountingBoundsListener listener;
    mesh->AddBoundsListener(listener);
    mesh->RecalculateBounds();
    mesh->SetBounds(AABB());
    mesh->ReleaseMainThreadResources();
    EXPECT_EQ(std::vector<std::string>({"bounds", "bounds", "released"}), listener.events);
    EXPECT_EQ(std::vector<std::string>({"mesh 0", "mesh 1", "release 0", "release 1"}), baker.log);
    EXPECT_EQ(0, device.LiveBufferCount());
    SetMeshCollisionBaker(nullptr);
}

// Hears the mesh messages.
std::vector<std::string> g_MeshMessages;
class MeshUserProbe : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(MeshUserProbe, Kelvo::Component)
public:
    MeshUserProbe(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}
    void OnModified() { g_MeshMessages.push_back("modified"); }
    void OnBounds() { g_MeshMessages.push_back("bounds"); }
    void OnDelete() { g_MeshMessages.push_back("delete"); }
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(MeshUserProbe)
KELVO_IMPLEMENT_CLASS(MeshUserProbe, 907701, "MeshSkinTests", false);

void RegisterProbeHandlers(MessageHandler& handler)
{
    RegisterMessageHandler<&MeshUserProbe::OnModified>(handler, kOnDidModifyMesh);
    RegisterMessageHandler<&MeshUserProbe::OnBounds>(handler, kOnDidModifyMeshBounds);
    RegisterMessageHandler<&MeshUserProbe::OnDelete>(handler, kOnDidModifyMeshDelete);
}

TEST(MeshLifetime, UsersHearChangesBoundsAndRelease)
{
    KelvoTesting::GameObjectWorld world(&RegisterProbeHandlers);
    GameObject& go = world.CreateGameObject("user");
    MeshUserProbe& probe = world.AddComponent<MeshUserProbe>(go);
    ObjectHolder objects;
    Mesh* mesh = objects.Make<Mesh>();
    mesh->AddUser(probe);
    g_MeshMessages.clear();
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh->SetVertices(positions, 3);
    mesh->ReleaseMainThreadResources();
    EXPECT_EQ(std::vector<std::string>({"modified", "bounds", "delete"}), g_MeshMessages);
}

TEST(MeshUpload, ComputeSkinningStreamsGetUsage17AndAnID)
{
    KelvoTesting::JournalGfxDevice device;
    GraphicsCaps& caps = *GetGraphicsCaps();
    const bool saved = caps.hasComputeSkinning;
    caps.hasComputeSkinning = true;
    ObjectHolder objects;
    Mesh* mesh = MakeSkinned(objects);
    const float uv[8] = {};
    mesh->SetUVs(0, uv, 2, 4);
    mesh->UploadBuffers();
    const MeshBuffers& buffers = mesh->GetMeshBuffers();
    for (int s = 0; s < 3; ++s)
    {
        SCOPED_TRACE(s);
        ASSERT_NE(nullptr, buffers.vertexBuffers[s]);
        const GfxBufferDesc& desc = buffers.vertexBuffers[s]->GetDesc();
        const bool skinned = s != 1; // stream 1 holds only the texture coordinates
        EXPECT_EQ(skinned ? 17u : 1u, desc.usageBits);
        EXPECT_EQ(skinned, desc.id != 0);
    }
    GfxBuffer* skin = mesh->GetSkinBuffer(2);
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(17u, skin->GetDesc().usageBits);
    EXPECT_EQ(16u, skin->GetDesc().stride);
    EXPECT_EQ(mesh->GetSkinBuffer(2), skin);
    caps.hasComputeSkinning = saved;
}
}
