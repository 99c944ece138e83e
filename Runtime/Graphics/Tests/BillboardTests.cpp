#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BillboardAsset.h"
#include "Runtime/Graphics/Tests/LODBillboardTestSupport.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/JobSystem.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTree.h"
#include "serialize/TypeTreeTransfer.h"

// Inside the support namespace: its fixture and helpers need no qualification.
namespace LODBillboardTests
{

constexpr float kPi = 3.14159265358979323846f;

class BillboardTests : public LODWorldTest
{
protected:
    // A quad outline: x in [-0.5, 0.5], y in [0, 1], two triangles.
    BillboardAsset* MakeAsset(float width, float height, float bottom, bool withMaterial)
    {
        BillboardAsset* asset = objects.Make<BillboardAsset>();
        BillboardData& data = asset->GetDataForEditing();
        data.width = width;
        data.height = height;
        data.bottom = bottom;
        for (auto [x, y] : {std::pair{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}})
            data.vertices.push_back(Vector2f(x, y));
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            data.indices.push_back(index);
        data.imageTexCoords.push_back(Vector4f(0, 0, 0.5f, 0.5f));
        data.imageTexCoords.push_back(Vector4f(0.5f, 0, 0.5f, 0.5f));
        if (withMaterial)
            asset->SetMaterialID(objects.Make<Material>()->GetInstanceID());
        return asset;
    }

    BillboardRenderer& MakeBillboard(BillboardAsset* asset, const Vector3f& position, const Vector3f& scale)
    {
        GameObject& gameObject = MakeObject("billboard");
        TransformOf(gameObject).SetPosition(position);
        TransformOf(gameObject).SetLocalScale(scale);
        BillboardRenderer& renderer = world->AddComponent<BillboardRenderer>(gameObject);
        if (asset != nullptr)
            renderer.SetBillboard(asset->GetInstanceID());
        return renderer;
    }

    // One node per renderer, after the transform pass.
    void MakeNodes(RenderNodeQueue& queue, const std::vector<BillboardRenderer*>& renderers)
    {
        table->ProcessAllChanges(nullptr);
        queue.GetNodes().resize_initialized(renderers.size());
        PagedBuffer buffer(queue.GetPageAllocator());
        for (uint32_t i = 0; i < renderers.size(); ++i)
        {
            renderers[i]->UpdateTransformInfo();
            ASSERT_EQ(int32_t(i), renderers[i]->AddAsRenderNode(queue.GetNodes().data(), BaseRenderer::NodeSource{0, i, &buffer, nullptr}));
        }
    }

    static std::vector<RenderBatchItem> ItemsOf(uint32_t count)
    {
        std::vector<RenderBatchItem> items(count);
        for (uint32_t i = 0; i < count; ++i)
            items[i] = RenderBatchItem{i, 0, {0, 0}};
        return items;
    }
};

const float* FloatsOf(const std::vector<uint8_t>& bytes) { return reinterpret_cast<const float*>(bytes.data()); }

// ---- asset and renderer

TEST_F(BillboardTests, BoundsAndRendererDefaults)
{
    BillboardAsset* asset = MakeAsset(2, 4, 1, false);
    const AABB bounds = asset->GetLocalBounds();
    EXPECT_EQ(Vector3f(0, 3, 0), bounds.m_Center);
    EXPECT_EQ(Vector3f(1, 2, 1), bounds.m_Extent);
    BillboardRenderer& renderer = MakeBillboard(asset, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_EQ(0u, renderer.GetShadowCastingMode());
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(0u, renderer.GetLightProbeUsage());
    EXPECT_EQ(0u, renderer.GetReflectionProbeUsage());
    EXPECT_EQ(Vector3f(0, 3, 0), renderer.GetLocalAABB().m_Center);
    EXPECT_EQ(1u, asset->GetUsers().GetCount());
    EXPECT_EQ(0, renderer.GetMaterialCount());

    // Releasing the asset leaves the renderer without it and with empty bounds.
    asset->ReleaseMainThreadResources();
    EXPECT_EQ(nullptr, renderer.GetBillboardAsset());
    EXPECT_EQ(Vector3f(0, 0, 0), renderer.GetLocalAABB().m_Extent);
}

TEST_F(BillboardTests, TheTransformPassStoresYawAndScalesWithoutRotatingTheMatrix)
{
    BillboardAsset* asset = MakeAsset(2, 4, 1, false);
    BillboardRenderer& renderer = MakeBillboard(asset, Vector3f(1, 2, 3), Vector3f(2, 3, 5));
    Transform& transform = TransformOf(renderer.GetGameObject());
    transform.SetRotation(EulerToQuaternion(Vector3f(0, -kPi / 2, 0), kOrderZXY));
    for (int workers : {0, 2})
    {
        SCOPED_TRACE(workers);
        const int previous = SetJobQueueWorkerCount(workers);
        renderer.BoundsChanged();
        table->ProcessAllChanges(nullptr);
        SetJobQueueWorkerCount(previous);
        const BillboardParameters& p = renderer.GetParameters();
        EXPECT_NEAR(2.0f, p.widthScale, 1e-5f);
        EXPECT_NEAR(3.0f, p.heightScale, 1e-5f);
        EXPECT_NEAR(3 * kPi / 2, p.rotation, 1e-5f);
        EXPECT_EQ(0.0f, p.unused);
        Matrix4x4f expected;
        expected.SetScale(Vector3f(2, 3, 2));
        expected.Get(0, 3) = 1, expected.Get(1, 3) = 2, expected.Get(2, 3) = 3;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected[i], renderer.m_WorldMatrix[i], 1e-5f) << i;
        EXPECT_NEAR(2.0f + 3.0f * 3.0f, renderer.m_WorldBounds.m_Center.y, 1e-5f);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(Vector3f(2, 6, 2)[axis], renderer.m_WorldBounds.m_Extent[axis], 1e-5f);
        EXPECT_EQ(renderer.m_WorldBounds.m_Center, GetRendererScene().GetBounds()[renderer.GetSceneHandle()].m_Center);
    }
}

TEST_F(BillboardTests, NodesNeedAMaterialAndHoldTheDataTheyWereMadeWith)
{
    BillboardAsset* bare = MakeAsset(1, 1, 0, false);
    BillboardRenderer& withoutMaterial = MakeBillboard(bare, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    RenderNodeQueue queue;
    queue.GetNodes().resize_initialized(1);
    {
        PagedBuffer buffer(queue.GetPageAllocator());
        EXPECT_EQ(-1, withoutMaterial.AddAsRenderNode(queue.GetNodes().data(), BaseRenderer::NodeSource{0, 0, &buffer, nullptr}));
    }
    queue.Cleanup(false);

    BillboardAsset* asset = MakeAsset(2, 4, 1, true);
    BillboardRenderer& renderer = MakeBillboard(asset, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_EQ(1, renderer.GetMaterialCount());
    MakeNodes(queue, {&renderer});
    const BillboardNodeData* data = static_cast<const BillboardNodeData*>(queue.GetNode(0).rendererData);
    ASSERT_NE(nullptr, data);
    BillboardData* old = data->data;
    EXPECT_EQ(asset->GetData(), old);
    EXPECT_EQ(2, old->GetRefCount());

    // Reading the asset again makes its data unique: the node keeps drawing the old block.
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*asset);
    BillboardAsset* source = MakeAsset(7, 7, 7, true);
    ASSERT_TRUE(ReadObjectFromBuffer(*asset, SettingsTests::WrittenBytes(*source), kNoTransferFlags));
    EXPECT_NE(old, asset->GetData());
    EXPECT_EQ(2.0f, old->width);
    EXPECT_EQ(7.0f, asset->GetData()->width);
    EXPECT_EQ(1, old->GetRefCount());
    old->Retain();
    queue.Cleanup(false);
    EXPECT_EQ(1, old->GetRefCount()) << "the node's reference was given back";
    old->Release();
    (void)bytes;
}

// ---- geometry

TEST_F(BillboardTests, VerticesHoldPositionOutlineAndParametersAndIndicesAreRebased)
{
    BillboardAsset* asset = MakeAsset(2, 4, 1, false);
    const BillboardData& data = *asset->GetData();
    const BillboardRecord records[2] = {{nullptr, Vector3f(1, 2, 3), {1, 2, 0.5f, 0}},
        {nullptr, Vector3f(-4, 5, -6), {3, 4, 1.5f, 0}}};
    std::vector<uint8_t> vertices(2 * 4 * kBillboardVertexStride);
    std::vector<uint16_t> indices(12);
    WriteBillboardGeometry(vertices.data(), indices.data(), data, records, 0, 2, 10);
    const std::vector<uint16_t> expectedIndices = {10, 11, 12, 10, 12, 13, 14, 15, 16, 14, 16, 17};
    EXPECT_EQ(expectedIndices, indices);
    const float* v = FloatsOf(vertices);
    const float second[9] = {-4, 5, -6, 0.5f, 0, 3, 4, 1.5f, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(second[i], v[5 * 9 + i]) << i;
    EXPECT_EQ(1.0f, v[0]);
    EXPECT_EQ(-0.5f, v[3]);
}

TEST_F(BillboardTests, BatchesHoldAtMost65535VerticesAndSplitIntoJobsOfAtLeast512)
{
    EXPECT_EQ(16383u, GetBillboardBatchLimit(4));
    EXPECT_EQ(0u, GetBillboardBatchLimit(0));
    struct Case
    {
        uint32_t count;
        std::vector<uint32_t> sizes;
    };
    const Case cases[] = {{400, {400}}, {1500, {750, 750}}, {1100, {550, 550}}, {2000, {666, 666, 668}}, {0, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        dynamic_array<BillboardJobRange> ranges(kMemTempAlloc);
        SplitBillboardJobs(c.count, ranges);
        std::vector<uint32_t> sizes;
        uint32_t next = 0;
        for (const BillboardJobRange& range : ranges)
        {
            EXPECT_EQ(next, range.first);
            sizes.push_back(range.end - range.first);
            next = range.end;
        }
        EXPECT_EQ(c.sizes, sizes);
    }
}

TEST_F(BillboardTests, TwentyThousandBillboardsOfOneAssetDrawInTwoJobWrittenBatches)
{
    KelvoTesting::JournalGfxDevice device;
    BillboardAsset* asset = MakeAsset(1, 1, 0, true);
    BillboardAsset* other = MakeAsset(1, 1, 0, true);
    BillboardData* data = asset->AcquireData();
    BillboardData* otherData = other->AcquireData();
    RenderNodeQueue queue;
    const uint32_t count = 20002;
    queue.GetNodes().resize_initialized(count);
    std::vector<BillboardNodeData> nodeData(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        RenderNode& node = queue.GetNodes()[i];
        node.worldMatrix.SetIdentity();
        node.worldMatrix.Get(0, 3) = float(i);
        // Node 1 shows the other asset; node 2 has a zero width scale and is left out.
        nodeData[i] = BillboardNodeData{i == 1 ? otherData : data, {i == 2 ? 0.0f : 1.0f, 1, 0, 0}};
        node.rendererData = &nodeData[i];
    }
    const std::vector<RenderBatchItem> items = ItemsOf(count);
    for (int workers : {0, 4})
    {
        SCOPED_TRACE(workers);
        const int previous = SetJobQueueWorkerCount(workers);
        const size_t before = device.DrawnRanges().size();
        DrawBillboardNodes(queue, items.data(), count);
        SetJobQueueWorkerCount(previous);
        ASSERT_EQ(before + 3, device.DrawnRanges().size());
        // 20,000 drawable billboards of the asset: 16383, the other 3617, then the other asset's one.
        const uint32_t expected[3] = {16383, 3617, 1};
        for (int b = 0; b < 3; ++b)
        {
            EXPECT_EQ(expected[b] * 6, device.DrawnRanges()[before + size_t(b)].indexCount) << b;
            EXPECT_EQ(expected[b] * 4, device.DrawnRanges()[before + size_t(b)].vertexCount) << b;
        }
        // Nodes 0, 3 .. 16384 make the first batch; node 1 waits for the last.
        EXPECT_EQ(16385.0f, FloatsOf(device.DrawnVertices()[before + 1])[0]);
        EXPECT_EQ(1.0f, FloatsOf(device.DrawnVertices()[before + 2])[0]);
        const std::vector<uint8_t>& second = device.DrawnIndices()[before + 1];
        uint16_t lastIndex;
        std::memcpy(&lastIndex, second.data() + (3617 * 6 - 1) * 2, 2);
        EXPECT_EQ(3617 * 4 - 1, lastIndex);
    }
    data->Release();
    otherData->Release();
}

TEST_F(BillboardTests, NothingIsDrawnForANonPositiveScaleOrAnAssetWithoutVertices)
{
    KelvoTesting::JournalGfxDevice device;
    BillboardAsset* asset = MakeAsset(1, 1, 0, true);
    BillboardAsset* empty = MakeAsset(1, 1, 0, true);
    empty->GetDataForEditing().vertices.clear();
    empty->GetDataForEditing().indices.clear();
    struct Case
    {
        const char* what;
        BillboardAsset* asset;
        float width, height;
        uint32_t count;
    };
    const Case cases[] = {{"zero width", asset, 0, 1, 1}, {"negative height", asset, 1, -1, 1}, {"drawable", asset, 1, 1, 1},
        {"no vertices, single", empty, 1, 1, 1}, {"no vertices, batched", empty, 1, 1, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BillboardData* data = c.asset->AcquireData();
        RenderNodeQueue queue;
        queue.GetNodes().resize_initialized(c.count);
        std::vector<BillboardNodeData> nodeData(c.count, BillboardNodeData{data, {c.width, c.height, 0, 0}});
        for (uint32_t i = 0; i < c.count; ++i)
            queue.GetNodes()[i].rendererData = &nodeData[i];
        const size_t before = device.DrawnRanges().size();
        const std::vector<RenderBatchItem> items = ItemsOf(c.count);
        DrawBillboardNodes(queue, items.data(), c.count);
        EXPECT_EQ(std::string(c.what) == "drawable" ? 1u : 0u, device.DrawnRanges().size() - before);
        data->Release();
    }
}

// ---- stored form

TEST_F(BillboardTests, TheAssetRoundTripsInBinaryFormAndRemapsOnlyItsMaterial)
{
    BillboardAsset* source = MakeAsset(2, 4, 1, true);
    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferFlags);
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*source);
    {
        BillboardAsset* copy = objects.Make<BillboardAsset>();
        ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags));
        EXPECT_EQ(4u, copy->GetData()->vertices.size());
        EXPECT_EQ(6u, copy->GetData()->indices.size());
        EXPECT_EQ(source->GetMaterialID(), copy->GetMaterialID());
        SettingsTests::ExpectSameBytes(bytes, SettingsTests::WrittenBytes(*copy));
    }
    std::vector<int32_t> visited;
    for (int32_t id : SettingsTests::RemapVisits(*source))
        if (id != 0)
            visited.push_back(id);
    EXPECT_EQ(std::vector<int32_t>{source->GetMaterialID()}, visited);

}

TEST_F(BillboardTests, StoredGeometryThatWouldReadPastItsVerticesIsRefused)
{
    struct Case
    {
        const char* what;
        uint32_t vertices;
        std::vector<uint16_t> indices;
        const char* reason;
    };
    const Case cases[] = {{"an index at the vertex count", 3, {0, 1, 3}, "an index past the vertices"},
        {"indices without vertices", 0, {0, 0, 0}, "indices without vertices"},
        {"too many vertices", 65536, {0, 1, 2}, "more than 65535 vertices"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BillboardAsset* source = MakeAsset(2, 2, 0, true);
        BillboardData& data = source->GetDataForEditing();
        data.vertices.resize_initialized(c.vertices, Vector2f(0, 0));
        data.indices.assign(c.indices.data(), c.indices.data() + c.indices.size());
        const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*source);
        BillboardAsset* copy = MakeAsset(1, 1, 0, true);
        LogCapture log;
        ReadObjectFromBuffer(*copy, bytes, kNoTransferFlags);
        EXPECT_TRUE(log.Contains(std::string("is refused: ") + c.reason + ". It is read as empty.")) << c.reason;
        EXPECT_TRUE(copy->GetData()->vertices.empty());
        EXPECT_TRUE(copy->GetData()->indices.empty());
        EXPECT_TRUE(copy->GetData()->imageTexCoords.empty());
    }
}

// ---- camera vectors and properties

TEST_F(BillboardTests, CameraVectorsMatchNumpy)
{
    for (const ValueLine& line : ReadValueLines("camera"))
    {
        Matrix4x4f view;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                view.Get(r, c) = float(line.in[size_t(r * 4 + c)]);
        const BillboardCameraVectors vectors = CalculateBillboardCameraVectors(view);
        const float got[7] = {vectors.tangent.x, vectors.tangent.y, vectors.tangent.z, vectors.normal.x, vectors.normal.y,
            vectors.normal.z, vectors.angle};
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(std::stod(line.out[size_t(i)]), got[i], 2e-6) << i;
    }
}

TEST_F(BillboardTests, ScopedCameraParamsRestoreTheKeywordAndTheThreeVectors)
{
    const bool registryWasUp = ShaderKeywordRegistry::IsInitialized();
    if (!registryWasUp)
        ShaderKeywordRegistry::Initialize();
    const int32_t keyword = GetKeywordIndex("BILLBOARD_FACE_CAMERA_POS");
    int32_t tangent = -1;
    for (int32_t k = 0; k < BuiltinParamNames::kVectorCount; ++k)
        if (std::string(GetBuiltinVectorName(k)) == "kelvo_BillboardTangent")
            tangent = k;
    ASSERT_EQ(tangent, GetBillboardTangentIndex());
    ASSERT_NE(-1, GetBillboardNormalIndex());
    ASSERT_NE(-1, GetBillboardCameraParamsIndex());
    ShaderKeywordSet keywords;
    BuiltinShaderParamValues builtins;
    builtins.vectors[GetBillboardTangentIndex()] = Vector4f(9, 9, 9, 9);
    builtins.dirty = 0;
    {
        ScopedBillboardCameraParams scope(keywords, builtins);
        Matrix4x4f view;
        view.SetIdentity();
        scope.Set(true, view, Vector3f(1, 2, 3));
        EXPECT_TRUE(keywords.IsEnabled(keyword));
        EXPECT_EQ(1, builtins.dirty);
        // Identity view: F = +z, T = normalize(F x up) = (-1, 0, 0), N = (0, 0, 1), angle π/2.
        EXPECT_EQ(Vector4f(-1, 0, 0, 0), builtins.vectors[GetBillboardTangentIndex()]);
        EXPECT_EQ(Vector4f(0, 0, 1, 0), builtins.vectors[GetBillboardNormalIndex()]);
        const Vector4f params = builtins.vectors[GetBillboardCameraParamsIndex()];
        EXPECT_EQ(Vector3f(1, 2, 3), Vector3f(params.x, params.y, params.z));
        EXPECT_NEAR(kPi / 2, params.w, 1e-6f);
        builtins.dirty = 0;
    }
    EXPECT_FALSE(keywords.IsEnabled(keyword));
    EXPECT_EQ(Vector4f(9, 9, 9, 9), builtins.vectors[GetBillboardTangentIndex()]);
    EXPECT_EQ(1, builtins.dirty);
    {
        ScopedBillboardCameraParams unused(keywords, builtins);
        builtins.vectors[GetBillboardTangentIndex()] = Vector4f(5, 5, 5, 5);
    }
    EXPECT_EQ(Vector4f(5, 5, 5, 5), builtins.vectors[GetBillboardTangentIndex()]) << "nothing to restore without a Set";
    if (!registryWasUp)
        ShaderKeywordRegistry::Cleanup();
}

TEST_F(BillboardTests, PropertiesCarryTheAssetsValues)
{
    BillboardAsset* asset = MakeAsset(2, 4, 1, false);
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetBillboardProperties(sheet, *asset->GetData());
    const int32_t info = sheet.FindVector(ShaderPropertyID("kelvo_BillboardInfo"));
    const int32_t size = sheet.FindVector(ShaderPropertyID("kelvo_BillboardSize"));
    const int32_t rects = sheet.FindVector(ShaderPropertyID("kelvo_BillboardImageTexCoords"));
    ASSERT_NE(-1, info);
    ASSERT_NE(-1, size);
    ASSERT_NE(-1, rects);
    EXPECT_EQ(Vector4f(2, 2 / (2 * kPi), 0, 0), sheet.GetVector(info));
    EXPECT_EQ(Vector4f(2, 4, 1, 0), sheet.GetVector(size));
    EXPECT_EQ(Vector4f(0, 0, 0.5f, 0.5f), sheet.GetVector(rects));
}
}
