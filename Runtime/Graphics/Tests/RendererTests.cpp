#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Tests/RendererTestSupport.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTree.h"
#include "serialize/TypeTreeTransfer.h"

namespace RendererTestsDetail
{
using KelvoTesting::GameObjectWorld;
using SettingsTests::ObjectHolder;

// Counts the renderer's became-visible (0) and became-invisible (1) events.
struct EventCounter
{
    int visible = 0;
    int invisible = 0;
    static void Callback(void* user, void*, int32_t kind)
    {
        EventCounter& counter = *static_cast<EventCounter*>(user);
        (kind == Renderer::kEventBecameVisible ? counter.visible : counter.invisible) += 1;
    }
};

// A mesh filter as older files stored it: the mesh under its earlier field name.
struct StoredOldMeshFilter
{
    PPtr<Mesh> mesh;
    static const char* GetTypeString() { return "MeshFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mesh, "m_LodMesh");
    }
};

// Answers a fixed proxy volume index for every game object.
struct ProxyVolumeServices : RendererServices
{
    int32_t GetLightProbeProxyVolumeIndex(const GameObject&) const override { return 7; }
};

class RendererTests : public ::testing::Test
{
protected:
    void SetUp() override { RendererTestSupport::SetUpRendererWorld(world, table); }
    void TearDown() override { RendererTestSupport::TearDownRendererWorld(world, table); }

    MeshRenderer& MakeRenderer(const char* name, Transform* parent = nullptr)
    {
        GameObject& gameObject = world->CreateGameObject(name, parent, true);
        return world->AddComponent<MeshRenderer>(gameObject);
    }

    // A unit cube's eight corners as a mesh of one triangle submesh per given x range.
    Mesh* MakeBoxMesh(std::vector<std::pair<float, float>> xRanges)
    {
        Mesh* mesh = objects.Make<Mesh>();
        std::vector<float> positions;
        for (auto [low, high] : xRanges)
            for (float x : {low, high, high})
                positions.insert(positions.end(), {x, x == low ? 0.0f : 1.0f, x == high ? 1.0f : 0.0f});
        mesh->SetVertices(positions.data(), uint32_t(positions.size() / 3));
        mesh->SetSubMeshCount(uint32_t(xRanges.size()), false);
        for (uint32_t s = 0; s < xRanges.size(); ++s)
        {
            const uint32_t indices[3] = {s * 3, s * 3 + 1, s * 3 + 2};
            EXPECT_TRUE(mesh->SetIndices(indices, 3, s, kPrimitiveTriangles, 0, 0));
        }
        return mesh;
    }

    RendererScene& Scene() { return GetRendererScene(); }

    ObjectHolder objects;
    std::unique_ptr<GameObjectWorld> world;
    std::unique_ptr<RendererTypeCallbacks> table;
};

// ---- membership

TEST_F(RendererTests, DisablingAVisibleRendererSendsInvisibleOnceAndAnInvisibleOneNothing)
{
    MeshRenderer& seen = MakeRenderer("seen");
    MeshRenderer& unseen = MakeRenderer("unseen");
    ASSERT_TRUE(seen.IsInScene());
    EventCounter seenEvents, unseenEvents;
    seen.AddListener(&EventCounter::Callback, &seenEvents);
    unseen.AddListener(&EventCounter::Callback, &unseenEvents);
    seen.RendererBecameVisible();
    EXPECT_TRUE(seen.IsVisibleInScene());
    seen.SetEnabled(false);
    seen.SetEnabled(false);
    unseen.SetEnabled(false);
    EXPECT_EQ(1, seenEvents.visible);
    EXPECT_EQ(1, seenEvents.invisible);
    EXPECT_EQ(0, unseenEvents.invisible);
    seen.RemoveListener(&EventCounter::Callback, &seenEvents);
    unseen.RemoveListener(&EventCounter::Callback, &unseenEvents);
}

TEST_F(RendererTests, IsVisibleNeedsTheSceneHandleAsWellAsTheVisibleBit)
{
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetEnabled(false);
    renderer.GetDrawSettingsForWriting().rendererFlags |= RendererDrawSettings::kVisibleBit;
    EXPECT_FALSE(renderer.IsVisibleInScene());
}

TEST_F(RendererTests, AnAdditionWhileTheSceneCullsWaitsForThePendingList)
{
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetEnabled(false);
    Scene().SetCullingInProgress(true);
    renderer.SetEnabled(true);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    Scene().SetCullingInProgress(false);
    Scene().ApplyPendingChanges();
    EXPECT_NE(-1, renderer.GetSceneHandle());
    EXPECT_EQ(&renderer, Scene().GetNode(renderer.GetSceneHandle()).renderer->GetSceneMember());
}

TEST_F(RendererTests, AQueuedAdditionOfARendererDisabledMeanwhileIsDropped)
{
    // The pending addition used to survive the switch and join a disabled renderer.
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetEnabled(false);
    Scene().SetCullingInProgress(true);
    renderer.SetEnabled(true);
    renderer.SetEnabled(false);
    Scene().SetCullingInProgress(false);
    Scene().ApplyPendingChanges();
    EXPECT_EQ(-1, renderer.GetSceneHandle());
}

TEST_F(RendererTests, TheParentHierarchyInterestLastsUntilTheLastRendererOfTheObjectLeaves)
{
    MeshRenderer& first = MakeRenderer("r");
    GameObject& gameObject = first.GetGameObject();
    MeshRenderer& second = *static_cast<MeshRenderer*>(GameObject::AddComponentByFactory(gameObject, MeshRenderer::GetTypeStatic()));
    second.OnAfterLoad(kAfterLoadActivated);
    ASSERT_TRUE(second.IsInScene());
    const int32_t system = Renderer::GetParentHierarchySystem();
    ASSERT_GE(system, 0);
    Transform& transform = GameObjectWorld::TransformOf(gameObject);
    auto interested = [&] {
        const TransformAccess access = transform.GetTransformAccess();
        return GetTransformHierarchyChangeDispatch().IsSystemInterested(*access.hierarchy, int32_t(access.index), system);
    };
    EXPECT_EQ(2, Renderer::GetSceneRendererCount(gameObject.GetInstanceID()));
    EXPECT_TRUE(interested());
    first.SetEnabled(false);
    EXPECT_TRUE(interested());
    second.SetEnabled(false);
    EXPECT_FALSE(interested());
    EXPECT_EQ(0, Renderer::GetSceneRendererCount(gameObject.GetInstanceID()));
}

TEST_F(RendererTests, AReparentClearsTheSortingGroupAndALayerChangeRewritesTheNode)
{
    MeshRenderer& renderer = MakeRenderer("child");
    GameObject& parent = world->CreateGameObject("parent");
    renderer.SetSortingGroupIndex(5);
    GameObjectWorld::TransformOf(renderer.GetGameObject()).SetParent(&GameObjectWorld::TransformOf(parent), true);
    EXPECT_EQ(Renderer::kNoSortingGroupID, renderer.GetSortingGroupIndex());
    renderer.GetGameObject().SetLayer(5);
    EXPECT_EQ(5, Scene().GetNode(renderer.GetSceneHandle()).layer);
}

TEST_F(RendererTests, ReleasingARendererThatWasNeverDeactivatedTakesItsNodeOutOfTheScene)
{
    // A destroyed renderer's node stayed in the scene, and culling read the freed renderer.
    MeshRenderer& renderer = MakeRenderer("r");
    const int32_t nodes = Scene().GetNodeCount();
    renderer.ReleaseMainThreadResources();
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_EQ(nodes - 1, Scene().GetNodeCount());
}

// ---- settings

TEST_F(RendererTests, SortingKeysOrderByLayerThenOrder)
{
    struct Case
    {
        int16_t layer, order;
        uint32_t key;
    };
    const Case cases[] = {{0, 0, 0x80008000u}, {-1, -1, 0x7FFF7FFFu}, {1, 32767, 0x8001FFFFu}, {0, -32768, 0x80000000u}};
    MeshRenderer& renderer = MakeRenderer("r");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.layer << ", " << c.order);
        renderer.SetSortingLayer(c.layer);
        renderer.SetSortingOrder(c.order);
        renderer.OnSortingChanged();
        EXPECT_EQ(c.key, renderer.GetDrawSettings().sortingKey);
    }
}

TEST_F(RendererTests, MaterialCountsClampTheStaticBatchSlice)
{
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetMaterialCount(3);
    renderer.SetStaticBatchInfo(0, 5);
    renderer.CheckConsistency();
    EXPECT_EQ(3, renderer.GetSubMeshCount());
    renderer.SetMaterialCount(0);
    EXPECT_EQ(0, renderer.GetSubMeshCount());
}

TEST_F(RendererTests, SettingTheSameMaterialCountMarksNothing)
{
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetMaterialCount(2);
    renderer.UpdateTransformInfo();
    const TransformAccess access = GameObjectWorld::TransformOf(renderer.GetGameObject()).GetTransformAccess();
    const uint64_t before = access.hierarchy->changedMasks[access.index];
    renderer.SetMaterialCount(2);
    EXPECT_EQ(before, access.hierarchy->changedMasks[access.index]);
    renderer.SetMaterialCount(3);
    EXPECT_NE(before, access.hierarchy->changedMasks[access.index]);
}

TEST_F(RendererTests, AStaticBatchSliceWithoutRootRendersWithTheIdentityTransform)
{
    MeshRenderer& renderer = MakeRenderer("r");
    EXPECT_EQ(&GameObjectWorld::TransformOf(renderer.GetGameObject()), &renderer.GetRenderingTransform());
    renderer.SetMaterialCount(1);
    renderer.SetStaticBatchInfo(0, 1);
    Transform& identity = renderer.GetRenderingTransform();
    ASSERT_EQ(Renderer::GetIdentityTransform(), &identity);
    EXPECT_EQ(125u, identity.GetGameObject().GetHideFlags());
    EXPECT_STREQ("InternalIdentityTransform", identity.GetGameObject().GetName());
}

TEST_F(RendererTests, TheStoredLayoutHasTheTwentyOneFieldsAndRoundTripsWithPackedBytesMasked)
{
    MeshRenderer& source = MakeRenderer("source");
    source.SetMaterialCount(2);
    source.SetMaterial(1234, 1);
    source.SetStaticBatchInfo(1, 1);
    source.SetShadowCastingMode(3);
    source.SetLightProbeUsage(2);
    source.SetSortingOrder(-7);
    source.SetLightmapIndex(9, BaseRenderer::kLightmapBaked);
    source.SetAdditionalVertexStreams(555);

    TypeTree tree;
    GenerateTypeTree(source, tree, kNoTransferFlags);
    std::vector<std::string> fields;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        if (it.GetNode().m_Level == 1)
            fields.push_back(std::string(it.Name()) + " " + it.Type() + " " +
                std::to_string(it.GetNode().m_MetaFlag & ~uint32_t(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)));
    }
    const std::vector<std::string> expected = {"m_GameObject PPtr<GameObject> 65", "m_Enabled bool 1", "m_CastShadows UInt8 0",
        "m_ReceiveShadows UInt8 256", "m_DynamicOccludee UInt8 256", "m_MotionVectors UInt8 0", "m_LightProbeUsage UInt8 0",
        "m_ReflectionProbeUsage UInt8 0", "m_RenderingLayerMask unsigned int 0", "m_RendererPriority int 0",
        "m_LightmapIndex UInt16 8388609", "m_LightmapIndexDynamic UInt16 8388609", "m_LightmapTilingOffset Vector4f 8388609",
        "m_LightmapTilingOffsetDynamic Vector4f 8388609", "m_Materials vector 0", "m_StaticBatchInfo StaticBatchInfo 1",
        "m_StaticBatchRoot PPtr<Transform> 1", "m_ProbeAnchor PPtr<Transform> 0",
        "m_LightProbeVolumeOverride PPtr<GameObject> 0", "m_SortingLayerID int 8388609", "m_SortingLayer SInt16 1",
        "m_SortingOrder SInt16 1", "m_AdditionalVertexStreams PPtr<Mesh> 0"};
    EXPECT_EQ(expected, fields);

    dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(source, kOmitGameObjectLink);
    // The six packed bytes follow m_Enabled; stored 0xFF, each keeps only its own bits.
    for (size_t at = 1; at <= 6; ++at)
        bytes[at] = 0xFF;
    MeshRenderer& copy = MakeRenderer("copy");
    ASSERT_TRUE(ReadObjectFromBuffer(copy, bytes, kOmitGameObjectLink));
    EXPECT_EQ(2, copy.GetMaterialCount());
    EXPECT_EQ(1234, copy.GetMaterialID(1));
    EXPECT_EQ(1, copy.GetSubMeshCount());
    EXPECT_EQ(-7, copy.GetSortingOrder());
    EXPECT_EQ(9, copy.GetDrawSettings().lightmapIndex);
    EXPECT_EQ(555, copy.GetAdditionalVertexStreams());
    EXPECT_EQ(3u, copy.GetShadowCastingMode());
    EXPECT_EQ(7u, copy.GetLightProbeUsage());
    EXPECT_EQ(3u, copy.GetReflectionProbeUsage());
    const uint32_t flags = copy.GetDrawSettings().rendererFlags;
    EXPECT_EQ(uint32_t(kRendererMesh), flags & RendererDrawSettings::kTypeMask);
    EXPECT_EQ(0x7EDC0u, flags & 0x7FFFFu & ~(RendererDrawSettings::kVisibleBit | 1u << 9 | RendererDrawSettings::kTypeMask));
    EXPECT_EQ(bytes.size(), SettingsTests::WrittenBytes(copy, kOmitGameObjectLink).size());
    // Every PPtr is 12 bytes: a count, two materials, root, anchor, override, then the rest.
    EXPECT_EQ(0, std::memcmp(SettingsTests::WrittenBytes(source, kOmitGameObjectLink).data() + 7,
        SettingsTests::WrittenBytes(copy, kOmitGameObjectLink).data() + 7, bytes.size() - 7));
}

// Counts registrations per anchor id, as the probe-anchor registry does.
struct AnchorServices : RendererServices
{
    void RegisterProbeAnchor(int32_t id) override
    {
        if (id != 0)
            ++counts[id];
    }
    void UnregisterProbeAnchor(int32_t id) override
    {
        if (id != 0)
            --counts[id];
    }
    std::map<int32_t, int> counts;
};

TEST_F(RendererTests, ARereadAnchorMovesExactlyTheRegistrationTheRendererHeld)
{
    // The move after a read used to unregister the previous anchor even when another was held.
    AnchorServices services;
    RendererServices* previous = SetRendererServices(&services);
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetProbeAnchor(11);
    EXPECT_EQ(1, services.counts[11]);
    dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(renderer, kOmitGameObjectLink);
    renderer.SetProbeAnchor(22);
    ASSERT_TRUE(ReadObjectFromBuffer(renderer, bytes, kOmitGameObjectLink));
    renderer.OnAfterLoad(kAfterLoadFromFile);
    EXPECT_EQ(1, services.counts[11]);
    EXPECT_EQ(0, services.counts[22]);
    renderer.SetEnabled(false);
    EXPECT_EQ(0, services.counts[11]);
    renderer.SetEnabled(true);
    EXPECT_EQ(1, services.counts[11]);
    renderer.SetEnabled(false);
    SetRendererServices(previous);
}

// ---- render nodes

TEST_F(RendererTests, RenderNodesCarryTheRendererAndPerMaterialSheetsOnStackOrHeap)
{
    for (int32_t count : {Renderer::kStackSheetEntries, Renderer::kStackSheetEntries + 1})
    {
        SCOPED_TRACE(count);
        MeshRenderer& renderer = MakeRenderer("r");
        renderer.SetMaterialCount(count);
        ShaderPropertySheet* shared = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        shared->SetVector(ShaderPropertyID("_Tint"), Vector4f(1, 2, 3, 4));
        renderer.SetPropertyBlock(shared);
        ShaderPropertySheet* own = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        own->SetVector(ShaderPropertyID("_Tint"), Vector4f(5, 6, 7, 8));
        renderer.SetPerMaterialProperties(count - 1, own);
        RenderNodeQueue queue;
        PagedBuffer buffer(queue.GetPageAllocator());
        std::vector<RenderNode> nodes(1);
        nodes[0].drawFlags = 0xDEAD;
        const BaseRenderer::NodeSource source{0.25f, 0, &buffer, nullptr};
        ASSERT_EQ(0, renderer.Renderer::AddAsRenderNode(nodes.data(), source));
        const RenderNode& node = nodes[0];
        EXPECT_EQ(renderer.GetInstanceID(), node.instanceID);
        EXPECT_EQ(0, node.lodMask);
        EXPECT_EQ(nullptr, node.rendererData);
        EXPECT_EQ(nullptr, node.cleanupCallback);
        EXPECT_EQ(-1, node.proxyVolumeIndex);
        ASSERT_EQ(count, node.customPropertiesCount);
        // The block's values went into the renderer's own sheet, which fills every slot without one.
        ASSERT_NE(nullptr, renderer.GetCustomProperties());
        EXPECT_EQ(shared->GetFullHash(), renderer.GetCustomProperties()->GetFullHash());
        for (int32_t slot = 0; slot + 1 < count; ++slot)
            ASSERT_EQ(renderer.GetCustomProperties(), node.customProperties[slot].sheet) << slot;
        EXPECT_EQ(own, node.customProperties[count - 1].sheet);
        queue.GetNodes().push_back(node);
        queue.Cleanup(false);
        shared->Release();
        own->Release();
        world->DestroyGameObject(renderer.GetGameObject());
    }
}

TEST_F(RendererTests, TheProxyVolumeIndexNeedsLightProbeUsageTwo)
{
    ProxyVolumeServices services;
    RendererServices* previous = SetRendererServices(&services);
    MeshRenderer& renderer = MakeRenderer("r");
    for (uint32_t usage : {0u, 1u, 2u, 3u})
    {
        SCOPED_TRACE(usage);
        renderer.SetLightProbeUsage(usage);
        EXPECT_EQ(usage == 2 ? 7 : -1, renderer.GetLightProbeProxyVolumeIndex());
    }
    SetRendererServices(previous);
}

// ---- mesh filter and mesh renderer

TEST_F(RendererTests, ARendererAddedLaterGetsTheFiltersMesh)
{
    Mesh* mesh = MakeBoxMesh({{0, 1}});
    GameObject& gameObject = world->CreateGameObject("g");
    MeshFilter& filter = world->AddComponent<MeshFilter>(gameObject);
    filter.SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = world->AddComponent<MeshRenderer>(gameObject);
    EXPECT_EQ(mesh->GetInstanceID(), renderer.GetSharedMesh());
    EXPECT_EQ(mesh, renderer.GetCachedMesh());
}

TEST_F(RendererTests, AnOldMeshFilterReadsItsMeshFromTheEarlierFieldName)
{
    Mesh* mesh = MakeBoxMesh({{0, 1}});
    GameObject& gameObject = world->CreateGameObject("g");
    MeshFilter& filter = world->AddComponent<MeshFilter>(gameObject);
    StoredOldMeshFilter stored;
    stored.mesh = mesh;
    ASSERT_TRUE(SafeReadObjectFromValue(stored, filter));
    EXPECT_EQ(mesh->GetInstanceID(), filter.GetSharedMesh());
}

TEST_F(RendererTests, AGameObjectBeingDestroyedTakesTheRenderersMeshFirst)
{
    Mesh* mesh = MakeBoxMesh({{0, 1}});
    GameObject& gameObject = world->CreateGameObject("g");
    MeshFilter& filter = world->AddComponent<MeshFilter>(gameObject);
    MeshRenderer& renderer = world->AddComponent<MeshRenderer>(gameObject);
    filter.SetSharedMesh(mesh->GetInstanceID());
    filter.WillDestroyComponent();
    EXPECT_EQ(mesh->GetInstanceID(), renderer.GetSharedMesh()) << "only a game object being destroyed resets it";
    gameObject.SetBeingDestroyed(true);
    filter.WillDestroyComponent();
    gameObject.SetBeingDestroyed(false);
    EXPECT_EQ(0, renderer.GetSharedMesh());
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
}

TEST_F(RendererTests, AMeshChangeClearsTheStaticBatchSliceAndTheInstantiatedMeshKeepsIt)
{
    Mesh* first = MakeBoxMesh({{0, 1}, {1, 2}});
    Mesh* second = MakeBoxMesh({{0, 1}});
    GameObject& gameObject = world->CreateGameObject("g");
    MeshFilter& filter = world->AddComponent<MeshFilter>(gameObject);
    MeshRenderer& renderer = world->AddComponent<MeshRenderer>(gameObject);
    renderer.SetMaterialCount(2);
    filter.SetSharedMesh(first->GetInstanceID());
    renderer.SetStaticBatchInfo(1, 1);
    Mesh* copy = filter.GetInstantiatedMesh();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(first, copy);
    EXPECT_EQ(1, renderer.GetFirstSubMesh());
    EXPECT_EQ(1, renderer.GetSubMeshCount());
    filter.SetSharedMesh(second->GetInstanceID());
    EXPECT_EQ(0, renderer.GetSubMeshCount());
    world->DestroyGameObject(gameObject);
    Object::DestroyAndFree(copy);
}

TEST_F(RendererTests, LocalBoundsOfAStaticBatchSliceSpanItsSubmeshesAndIgnoreARangePastTheMesh)
{
    Mesh* mesh = MakeBoxMesh({{-1, 0}, {0, 3}});
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetMaterialCount(4);
    renderer.SetSharedMesh(mesh->GetInstanceID());
    renderer.SetStaticBatchInfo(0, 2);
    AABB box = MeshRenderer::CalculateLocalAABB(renderer, *mesh);
    EXPECT_FLOAT_EQ(1.0f, box.m_Center.x);
    EXPECT_FLOAT_EQ(2.0f, box.m_Extent.x);
    // A stored slice reaching past the mesh read past its submesh array.
    renderer.SetStaticBatchInfo(1, 3);
    box = MeshRenderer::CalculateLocalAABB(renderer, *mesh);
    EXPECT_FLOAT_EQ(1.5f, box.m_Center.x);
    EXPECT_FLOAT_EQ(1.5f, box.m_Extent.x);
    renderer.SetStaticBatchInfo(2, 3);
    box = MeshRenderer::CalculateLocalAABB(renderer, *mesh);
    EXPECT_FLOAT_EQ(0.0f, box.m_Extent.x);
}

TEST_F(RendererTests, ADeletedMeshNullsTheCachedPointersAndNoNodeIsMade)
{
    Mesh* mesh = MakeBoxMesh({{0, 1}});
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetSharedMesh(mesh->GetInstanceID());
    renderer.SetAdditionalVertexStreams(mesh->GetInstanceID());
    renderer.OnDidModifyMeshDelete();
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
    EXPECT_EQ(nullptr, renderer.GetCachedAdditionalMesh());
    EXPECT_EQ(mesh->GetInstanceID(), renderer.GetSharedMesh());
    RenderNodeQueue queue;
    PagedBuffer buffer(queue.GetPageAllocator());
    RenderNode node;
    EXPECT_EQ(0xFFFFFFFFu, uint32_t(renderer.AddAsRenderNode(&node, BaseRenderer::NodeSource{0, 0, &buffer, nullptr})));
    renderer.UpdateCachedMesh();
    EXPECT_EQ(mesh, renderer.GetCachedMesh());
}

TEST_F(RendererTests, MeshRenderDataHoldsOneReferenceOnEachRecordUntilReleased)
{
    Mesh* mesh = MakeBoxMesh({{0, 1}});
    Mesh* extra = MakeBoxMesh({{0, 1}});
    const int32_t data = mesh->GetSharedMeshData().refCount.load();
    const int32_t buffers = mesh->GetMeshBuffers().refCount.load();
    MeshRenderData record;
    MeshRenderData::Init(record, *mesh, extra, nullptr, nullptr);
    EXPECT_EQ(data + 1, mesh->GetSharedMeshData().refCount.load());
    EXPECT_EQ(buffers + 1, mesh->GetMeshBuffers().refCount.load());
    EXPECT_EQ(2, extra->GetMeshBuffers().refCount.load());
    MeshRenderData::Release(record);
    EXPECT_EQ(data, mesh->GetSharedMeshData().refCount.load());
    EXPECT_EQ(buffers, mesh->GetMeshBuffers().refCount.load());
    EXPECT_EQ(1, extra->GetMeshBuffers().refCount.load());
}

TEST_F(RendererTests, AMeshRendererNodeCarriesTheMeshAndReleasesItsDataOnCleanup)
{
    Mesh* mesh = MakeBoxMesh({{0, 1}});
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetSharedMesh(mesh->GetInstanceID());
    const int32_t references = mesh->GetSharedMeshData().refCount.load();
    RenderNodeQueue queue;
    queue.GetNodes().resize_initialized(1);
    PagedBuffer buffer(queue.GetPageAllocator());
    ASSERT_EQ(0, renderer.AddAsRenderNode(queue.GetNodes().data(), BaseRenderer::NodeSource{0, 0, &buffer, nullptr}));
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(mesh->GetMeshID(), node.meshID);
    EXPECT_EQ(&mesh->GetSharedMeshData(), node.mesh);
    EXPECT_EQ(references + 1, mesh->GetSharedMeshData().refCount.load());
    queue.Cleanup(false);
    EXPECT_EQ(references, mesh->GetSharedMeshData().refCount.load());
}

TEST_F(RendererTests, AMeshWithPendingEditsIsBuiltByTheMainThreadPassWhichUploadsIt)
{
    KelvoTesting::JournalGfxDevice device;
    Mesh* mesh = MakeBoxMesh({{0, 1}});
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetSharedMesh(mesh->GetInstanceID());
    ASSERT_NE(0, mesh->GetChangeFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged));
    const int32_t handle = renderer.GetSceneHandle();
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    lists[0] = RenderNodeVisibleList{&handle, 1};
    const SceneNode* sources[kRenderNodeVisibleListCount] = {Scene().GetNodes()};
    for (int workers : {0, 4})
    {
        SCOPED_TRACE(workers);
        mesh->SetChannelsDirty(1, true);
        const int previous = SetJobQueueWorkerCount(workers);
        RenderNodeQueue queue;
        EXPECT_TRUE(FinishRenderNodeQueue(PrepareRenderNodeQueue(queue, lists, sources, 0, 0, JobFence())));
        SetJobQueueWorkerCount(previous);
        ASSERT_EQ(1u, queue.GetCommittedCount());
        EXPECT_EQ(mesh->GetMeshID(), queue.GetNode(0).meshID);
        EXPECT_EQ(renderer.GetInstanceID(), queue.GetNode(0).instanceID);
        EXPECT_EQ(0, mesh->GetChangeFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged));
        queue.Cleanup(false);
    }
    mesh->UnloadGPUData();
}

TEST_F(RendererTests, AnInstantiatedMaterialIsMadeOnceAndGrowsTheList)
{
    Material* shared = objects.Make<Material>();
    MeshRenderer& renderer = MakeRenderer("r");
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(shared->GetInstanceID(), 1);
    Material* instance = renderer.GetInstantiatedMaterial(1, true);
    ASSERT_NE(nullptr, instance);
    EXPECT_NE(shared, instance);
    EXPECT_EQ(instance->GetInstanceID(), renderer.GetMaterialID(1));
    EXPECT_EQ(instance, renderer.GetInstantiatedMaterial(1, true));
    Material* grown = renderer.GetInstantiatedMaterial(4, true);
    EXPECT_EQ(5, renderer.GetMaterialCount());
    EXPECT_EQ(grown != nullptr ? grown->GetInstanceID() : 0, renderer.GetMaterialID(4));
    EXPECT_EQ(grown, renderer.GetInstantiatedMaterial(4, true));
    EXPECT_EQ(5, renderer.GetMaterialCount());
    for (Material* made : {instance, grown})
        if (made != nullptr && made != Material::GetDefaultMaterial())
            Object::DestroyAndFree(made);
}

// ---- transform pass

// A random local scale with some negative and non-uniform components.
Vector3f RandomScale(std::mt19937& random)
{
    std::uniform_real_distribution<float> size(0.5f, 2.0f);
    std::bernoulli_distribution negative(0.3);
    return Vector3f(size(random) * (negative(random) ? -1.0f : 1.0f), size(random) * (negative(random) ? -1.0f : 1.0f),
        size(random) * (negative(random) ? -1.0f : 1.0f));
}

// What the pass must produce: the world matrix, M c and |M| e, the combined type.
void ExpectTransformInfo(MeshRenderer& renderer)
{
    Transform& transform = GameObjectWorld::TransformOf(renderer.GetGameObject());
    const Matrix4x4f expected = transform.GetLocalToWorldMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], renderer.m_WorldMatrix[i], 1e-4f) << i;
    const AABB& local = renderer.m_LocalBounds;
    for (int row = 0; row < 3; ++row)
    {
        float centre = expected.Get(row, 3), extent = 0.0f;
        for (int column = 0; column < 3; ++column)
        {
            centre += expected.Get(row, column) * local.m_Center[column];
            extent += std::fabs(expected.Get(row, column)) * local.m_Extent[column];
        }
        EXPECT_NEAR(centre, renderer.m_WorldBounds.m_Center[row], 1e-3f);
        EXPECT_NEAR(extent, renderer.m_WorldBounds.m_Extent[row], 1e-3f);
    }
    uint32_t type = uint32_t(transform.GetTransformType());
    if (type & kNonUniformScaleTransform)
        type &= ~uint32_t(kUniformScaleTransform);
    EXPECT_EQ(type, renderer.m_TransformKind);
}

TEST_F(RendererTests, TheTransformPassMatchesTheTransformsOnRandomHierarchiesWithAnyWorkerCount)
{
    Mesh* mesh = MakeBoxMesh({{-1, 2}});
    std::mt19937 random(79);
    std::uniform_real_distribution<float> offset(-3.0f, 3.0f);
    std::vector<MeshRenderer*> renderers;
    for (int tree = 0; tree < 4; ++tree)
    {
        Transform* parent = nullptr;
        for (int depth = 0; depth < 5; ++depth)
        {
            MeshRenderer& renderer = MakeRenderer("r", parent);
            Transform& transform = GameObjectWorld::TransformOf(renderer.GetGameObject());
            transform.SetLocalScale(RandomScale(random));
            transform.SetLocalPosition(Vector3f(offset(random), offset(random), offset(random)));
            transform.SetLocalEulerAngles(Vector3f(offset(random) * 30, offset(random) * 30, offset(random) * 30));
            renderer.SetSharedMesh(mesh->GetInstanceID());
            renderers.push_back(&renderer);
            parent = &transform;
        }
    }
    for (int workers : {0, 4})
    {
        SCOPED_TRACE(workers);
        const int previous = SetJobQueueWorkerCount(workers);
        MeshRenderer::SetTransformFrame(workers + 1);
        table->ProcessAllChanges(nullptr);
        SetJobQueueWorkerCount(previous);
        for (MeshRenderer* renderer : renderers)
        {
            ExpectTransformInfo(*renderer);
            EXPECT_EQ(workers + 1, renderer->GetTransformStamp());
        }
        if (workers == 0)
        {
            for (MeshRenderer* renderer : renderers)
                EXPECT_EQ(0, std::memcmp(&renderer->m_WorldMatrix, &renderer->m_PreviousWorldMatrix, sizeof(Matrix4x4f)))
                    << "the first update copies the new matrix";
        }
        for (MeshRenderer* renderer : renderers)
            GameObjectWorld::TransformOf(renderer->GetGameObject()).SetLocalPosition(Vector3f(offset(random), 0, 1));
    }
}

// The fixture's hierarchies through the pass, against the independent double-precision results
// of tools/fixtures/renderer_transform_pass.py; with 0 and 4 workers.
TEST_F(RendererTests, TheTransformPassMatchesTheIndependentComputationOfTheFixture)
{
    std::istringstream lines(KelvoTesting::ReadSourceTreeFile("Runtime/Graphics/Tests/fixtures/RendererTransformPass.txt"));
    struct Expected
    {
        float matrix[16];
        float centre[3], extent[3];
        uint32_t type;
    };
    std::vector<MeshRenderer*> renderers;
    std::vector<Expected> expected;
    std::string word;
    while (lines >> word)
    {
        ASSERT_EQ("node", word);
        int parent;
        float v[16];
        lines >> parent;
        for (int i = 0; i < 16; ++i)
            lines >> v[i];
        MeshRenderer& renderer = MakeRenderer("n");
        Transform& transform = GameObjectWorld::TransformOf(renderer.GetGameObject());
        if (parent >= 0)
            transform.SetParent(&GameObjectWorld::TransformOf(renderers[size_t(parent)]->GetGameObject()), false);
        transform.SetLocalPosition(Vector3f(v[0], v[1], v[2]));
        transform.SetLocalRotation(Quaternionf(v[3], v[4], v[5], v[6]));
        transform.SetLocalScale(Vector3f(v[7], v[8], v[9]));
        renderer.m_LocalBounds = AABB(Vector3f(v[10], v[11], v[12]), Vector3f(v[13], v[14], v[15]));
        renderers.push_back(&renderer);
        Expected e;
        lines >> word;
        ASSERT_EQ("expect", word);
        for (float& m : e.matrix)
            lines >> m;
        for (float& c : e.centre)
            lines >> c;
        for (float& x : e.extent)
            lines >> x;
        lines >> e.type;
        expected.push_back(e);
    }
    ASSERT_EQ(42u, renderers.size());
    for (int workers : {0, 4})
    {
        SCOPED_TRACE(workers);
        for (MeshRenderer* renderer : renderers)
        {
            renderer->SetTransformStamp(-1);
            renderer->BoundsChanged();
        }
        const int previous = SetJobQueueWorkerCount(workers);
        table->ProcessAllChanges(nullptr);
        SetJobQueueWorkerCount(previous);
        for (size_t r = 0; r < renderers.size(); ++r)
        {
            SCOPED_TRACE(r);
            const MeshRenderer& renderer = *renderers[r];
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(expected[r].matrix[i], renderer.m_WorldMatrix[i], 2e-4f) << i;
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_NEAR(expected[r].centre[i], renderer.m_WorldBounds.m_Center[i], 2e-3f);
                EXPECT_NEAR(expected[r].extent[i], renderer.m_WorldBounds.m_Extent[i], 2e-3f);
            }
            EXPECT_EQ(expected[r].type, renderer.m_TransformKind);
            EXPECT_EQ(0, std::memcmp(&renderer.m_WorldMatrix, &renderer.m_PreviousWorldMatrix, sizeof(Matrix4x4f)));
        }
    }
}

TEST_F(RendererTests, AStaticBatchSlicePlacedInAnotherHierarchyIsDeferredToTheMainThread)
{
    Mesh* mesh = MakeBoxMesh({{-1, 2}});
    GameObject& root = world->CreateGameObject("root");
    Transform& rootTransform = GameObjectWorld::TransformOf(root);
    rootTransform.SetLocalPosition(Vector3f(5, 0, 0));
    rootTransform.SetLocalScale(Vector3f(-1, 2, 1));
    MeshRenderer& renderer = MakeRenderer("slice");
    renderer.SetSharedMesh(mesh->GetInstanceID());
    renderer.SetMaterialCount(1);
    renderer.SetStaticBatchInfo(0, 1);
    renderer.SetStaticBatchRoot(rootTransform.GetInstanceID());
    renderer.BoundsChanged();
    for (int workers : {0, 4})
    {
        SCOPED_TRACE(workers);
        const int previous = SetJobQueueWorkerCount(workers);
        table->ProcessAllChanges(nullptr);
        SetJobQueueWorkerCount(previous);
        const Matrix4x4f expected = rootTransform.GetLocalToWorldMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(expected[i], renderer.m_WorldMatrix[i]) << i;
        EXPECT_EQ(uint32_t(kNonUniformScaleTransform | kOddNegativeScaleTransform), renderer.m_TransformKind);
        GameObjectWorld::TransformOf(renderer.GetGameObject()).SetLocalPosition(Vector3f(1, 1, 1));
    }
}

// ---- drawn on Mesa

namespace RendererTestsGL
{
// The unlit colour program of the device tests, red, bound on the fixture's device.
struct UnlitScene
{
    UnlitScene() : previous(SetGfxDevice(fixture.device.get()))
    {
        const std::string source = KelvoTesting::ReadSourceTreeFile("Runtime/GfxDevice/opengles/Tests/fixtures/UnlitColor300.glsl");
        creation.name = "Test/Unlit";
        program.reset(GetGpuProgramBackend().CreateGlslProgram(std::vector<uint8_t>(source.begin(), source.end()), creation));
    }
    ~UnlitScene()
    {
        fixture.device->DestroyGpuProgram(program.release());
        SetGfxDevice(previous);
    }

    // Clears to blue and draws the submesh of the renderer's node as a camera at z -5 sees it.
    KelvoTesting::Frame DrawNode(MeshRenderer& renderer, uint32_t subMesh)
    {
        GfxDeviceGLES& device = *fixture.device;
        device.SetViewport(RectInt{0, 0, 128, 128});
        device.Clear(1 | 2, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 8}));
        device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
        GpuShaderStageProgram stages[kShaderStageCount];
        stages[kGpuProgramStageVertex] = {creation.parameters, program.get()};
        device.SetShadersThreadable(stages, nullptr, nullptr);
        ShaderPropertySheet sheet;
        sheet.SetVector(ShaderPropertyID("_Color"), Vector4f(1, 0, 0, 1));
        device.SetShaderPropertiesCopied(sheet);

        RenderNodeQueue queue;
        queue.GetNodes().resize_initialized(1);
        PagedBuffer buffer(queue.GetPageAllocator());
        renderer.UpdateTransformInfo();
        EXPECT_EQ(0, renderer.AddAsRenderNode(queue.GetNodes().data(), BaseRenderer::NodeSource{0, 0, &buffer, nullptr}));
        const RenderNode& node = queue.GetNode(0);
        Matrix4x4f projection, view, clip;
        projection.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
        view.SetScale(Vector3f(1, 1, -1));
        view.Get(2, 3) = -5.0f; // the camera at z -5 looks along +z
        MultiplyMatrices4x4(projection, view, clip);
        Matrix4x4f world;
        MultiplyMatrices4x4(clip, node.worldMatrix, world);
        device.SetWorldMatrix(world);
        MeshDrawBuffers draw;
        EXPECT_TRUE(PrepareSubMeshDraw(draw, device, *static_cast<const MeshRenderData*>(node.rendererData),
            ChannelBit(kVertexChannelPosition), subMesh));
        device.DrawBuffers(draw.indexBuffer, draw.indexStride, draw.streams, draw.streamCount, &draw.range, 1, draw.declaration);
        KelvoTesting::Frame frame = fixture.host.ReadColor();
        queue.Cleanup(false);
        return frame;
    }

    KelvoTesting::GLESDeviceFixture fixture{128, 128};
    GfxDevice* previous;
    GpuProgramCreationParams creation;
    std::unique_ptr<GpuProgram> program;
};

const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kBlue[4] = {0, 0, 255, 255};

bool PixelIs(const KelvoTesting::Frame& frame, int x, int y, const uint8_t (&rgba)[4])
{
    return std::memcmp(&frame.rgba[size_t(y * frame.width + x) * 4], rgba, 4) == 0;
}

// A unit cube around the origin: submesh 0 its 12 triangles, submesh 1 its faces as quads.
Mesh* MakeCube(ObjectHolder& objects)
{
    Mesh* mesh = objects.Make<Mesh>();
    std::vector<float> corners;
    for (int i = 0; i < 8; ++i)
        corners.insert(corners.end(), {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    mesh->SetVertices(corners.data(), 8);
    const uint32_t quads[24] = {0, 1, 3, 2, 4, 6, 7, 5, 0, 4, 5, 1, 2, 3, 7, 6, 0, 2, 6, 4, 1, 5, 7, 3};
    std::vector<uint32_t> triangles;
    for (int f = 0; f < 6; ++f)
    {
        const uint32_t* q = quads + f * 4;
        triangles.insert(triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    mesh->SetSubMeshCount(2, false);
    EXPECT_TRUE(mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, 0, 0));
    EXPECT_TRUE(mesh->SetIndices(quads, 24, 1, kPrimitiveQuads, 0, 0));
    return mesh;
}
}

TEST_F(RendererTests, AMeshFilterAndRendererCubeIsDrawnRedInTheMiddleOfABlueFrame)
{
    KELVO_REQUIRE_GL();
    using namespace RendererTestsGL;
    UnlitScene scene;
    ASSERT_NE(nullptr, scene.fixture.device);
    ASSERT_TRUE(scene.program->IsSupported());
    Mesh* cube = MakeCube(objects);
    GameObject& gameObject = world->CreateGameObject("cube");
    world->AddComponent<MeshFilter>(gameObject).SetSharedMesh(cube->GetInstanceID());
    MeshRenderer& renderer = world->AddComponent<MeshRenderer>(gameObject);
    ASSERT_EQ(cube, renderer.GetCachedMesh());
    const KelvoTesting::Frame frame = scene.DrawNode(renderer, 0);
    EXPECT_TRUE(PixelIs(frame, 64, 64, kRed));
    for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}})
        EXPECT_TRUE(PixelIs(frame, x, y, kBlue)) << x << ',' << y;
    const std::string path = (std::filesystem::temp_directory_path() / "kelvo-mesh-renderer-cube.png").string();
    ASSERT_TRUE(KelvoTesting::WritePng(path, frame));
    KelvoTesting::Frame reread;
    ASSERT_TRUE(KelvoTesting::ReadPng(path, reread));
    EXPECT_EQ(frame.rgba, reread.rgba);
    std::remove(path.c_str());

    const KelvoTesting::Frame quads = scene.DrawNode(renderer, 1);
    EXPECT_TRUE(quads.rgba == frame.rgba) << "the quads submesh covers the pixels of its triangle form";
    cube->UnloadGPUData();
}
}
