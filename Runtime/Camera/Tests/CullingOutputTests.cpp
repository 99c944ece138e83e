// The camera's culling and render-node code: culling results, the drawing helpers, the
// renderer base and node filling, the renderer scene, intermediate renderers, scene node
// culling, the culling driver and node preparation. One file for the family: each part's
// helpers live in a namespace of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Tests/TestRenderer.h"
#include "Runtime/Camera/Tests/TestSceneRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/MaterialFixture.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/JobSystem.h"

using KelvoTesting::SceneRenderer;
using KelvoTesting::TestRenderer;
using MaterialFixture::MaterialTest;

namespace
{
// ---- the container

struct SlowWriter
{
    std::atomic<bool> done{false};
    int* buffer = nullptr;
};

void WriteLateJob(void* userData)
{
    SlowWriter& writer = *static_cast<SlowWriter*>(userData);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    writer.buffer[0] = 42; // freed too early, this is a use after free
    writer.done.store(true);
}

TEST(CullingOutputTests, DestroyingWaitsForRunningJobsBeforeFreeingBuffers)
{
    SlowWriter mainWriter, lightWriter;
    {
        CullingOutput output;
        mainWriter.buffer = static_cast<int*>(KELVO_MALLOC(kMemTempJobAlloc, 64));
        output.workBuffers[2] = mainWriter.buffer;
        ScheduleJob(output.mainFences[3], WriteLateJob, &mainWriter);

        output.lights.resize(1);
        lightWriter.buffer = static_cast<int*>(KELVO_MALLOC(kMemTempJobAlloc, 64));
        output.lights[0].workBuffers[5] = lightWriter.buffer;
        ScheduleJob(output.lights[0].fence, WriteLateJob, &lightWriter);
    }
    EXPECT_TRUE(mainWriter.done.load());
    EXPECT_TRUE(lightWriter.done.load());
}

TEST(CullingOutputTests, SyncFencesClearsEveryFence)
{
    std::atomic<int> ran{0};
    auto count = [](void* userData) { static_cast<std::atomic<int>*>(userData)->fetch_add(1); };
    CullingOutput output;
    output.lights.resize(2);
    JobFence* fences[] = {&output.mainFences[0], &output.mainFences[3], &output.furtherFences[1], &output.finalFence,
        &output.lights[1].fence};
    for (JobFence* fence : fences)
        ScheduleJob(*fence, count, &ran);
    output.SyncFences();
    EXPECT_EQ(5, ran.load());
    for (JobFence* fence : fences)
        EXPECT_TRUE(fence->IsEmpty());
}

struct CountedShared final : public SharedCullingObject
{
    explicit CountedShared(int& destroyed) : SharedCullingObject(kMemDefault), m_Destroyed(destroyed) {}
    ~CountedShared() override { ++m_Destroyed; }
    int& m_Destroyed;
};

TEST(CullingOutputTests, DestroyingACopyLeavesTheSourcesSharedObjectsAlive)
{
    int destroyed = 0;
    CountedShared* shared = KELVO_NEW(CountedShared, kMemDefault)(destroyed);
    {
        CullingOutput source;
        source.sharedReferences.push_back(shared);
        source.useSharedFlags[1] = true;
        {
            CullingOutput copy;
            CullingOutput::CopySharedReferences(source, copy);
            ASSERT_EQ(1u, copy.sharedReferences.size());
            EXPECT_TRUE(copy.useSharedFlags[1]);
            EXPECT_EQ(2, shared->GetRefCount());
        }
        EXPECT_EQ(0, destroyed);
        EXPECT_EQ(1, shared->GetRefCount());
    }
    EXPECT_EQ(1, destroyed);
}

TEST(CullingOutputTests, DestroyingReleasesTheSharedCullingDataReference)
{
    int destroyed = 0;
    CountedShared* shared = KELVO_NEW(CountedShared, kMemDefault)(destroyed);
    shared->Retain();
    {
        CullingOutput output;
        output.sharedCullingData = shared;
    }
    EXPECT_EQ(0, destroyed);
    shared->Release();
    EXPECT_EQ(1, destroyed);
}

struct ReleaseRecorder final : public IUmbra, public ITerrainManager
{
    void ReleaseOcclusionData(OcclusionCullingData* data) override { occlusion.push_back(data); }
    void ReleaseCullingHandle(TerrainCullingData* handle) override { terrain.push_back(handle); }
    std::vector<OcclusionCullingData*> occlusion;
    std::vector<TerrainCullingData*> terrain;
};

TEST(CullingOutputTests, DestroyingHandsOcclusionAndTerrainHandlesToTheirModules)
{
    ReleaseRecorder modules;
    SetIUmbra(&modules);
    SetITerrainManager(&modules);
    OcclusionCullingData* mainData = reinterpret_cast<OcclusionCullingData*>(uintptr_t(0x10));
    OcclusionCullingData* lightData = reinterpret_cast<OcclusionCullingData*>(uintptr_t(0x20));
    TerrainCullingData* terrainHandle = reinterpret_cast<TerrainCullingData*>(uintptr_t(0x30));
    {
        CullingOutput output;
        output.occlusionData = mainData;
        output.lights.resize(2);
        output.lights[1].occlusionData = lightData;
        output.terrainCulling = terrainHandle;
    }
    SetIUmbra(nullptr);
    SetITerrainManager(nullptr);
    EXPECT_EQ((std::vector<OcclusionCullingData*>{mainData, lightData}), modules.occlusion);
    EXPECT_EQ(std::vector<TerrainCullingData*>{terrainHandle}, modules.terrain);

    // Without the modules installed nothing is called and nothing crashes.
    CullingOutput alone;
    alone.occlusionData = mainData;
}

TEST(CullingOutputTests, ConstructionStartsEmptyWithItsDefaults)
{
    CullingOutput output;
    for (int kind = 0; kind < kVisibleRendererKindCount; ++kind)
    {
        EXPECT_TRUE(output.visibleByKind[kind].empty());
        EXPECT_EQ(kMemTempJobAlloc.identifier, output.visibleByKind[kind].get_memory_label().identifier);
    }
    EXPECT_TRUE(output.enabledFlags[0] && output.enabledFlags[1]);
    EXPECT_EQ(-1.0f, output.shadowDistance);
    EXPECT_TRUE(output.mainFences[0].IsEmpty());
    EXPECT_EQ(nullptr, output.workBuffers[5]);
}

// ---- callbacks

struct CallRecord
{
    std::vector<std::string> calls;
};
CallRecord g_Calls;
VisibleRendererCallbackList* g_SelfRemovingList = nullptr;

void First(BaseRenderer* const*, int count, const CullingViewInfo&)
{
    g_Calls.calls.push_back("first " + std::to_string(count));
}
void SelfRemoving(BaseRenderer* const*, int, const CullingViewInfo&)
{
    g_Calls.calls.push_back("self-removing");
    g_SelfRemovingList->Unregister(SelfRemoving);
}
void Third(BaseRenderer* const*, int, const CullingViewInfo& view)
{
    g_Calls.calls.push_back("third " + std::to_string(view.farPlane));
}
void WithUserData(const void* userData, BaseRenderer* const* renderers, int count, const CullingViewInfo&)
{
    g_Calls.calls.push_back(std::string(static_cast<const char*>(userData)) + " " + std::to_string(count) +
        (renderers[0] == reinterpret_cast<BaseRenderer*>(uintptr_t(8)) ? " ok" : " wrong"));
}

class VisibleRendererCallbackTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (int kind = 0; kind < kVisibleRendererKindCount; ++kind)
        {
            VisibleRendererCallbackList& list = GetVisibleRendererCallbacks(kind);
            list.Unregister(First);
            list.Unregister(SelfRemoving);
            list.Unregister(Third);
            list.Unregister(WithUserData, kUserText);
        }
        g_Calls.calls.clear();
    }
    static constexpr const char* kUserText = "user";
};

TEST_F(VisibleRendererCallbackTest, OnlyKindsWithRenderersCallTheirCallbacksWithUserData)
{
    GetVisibleRendererCallbacks(3).Register(First);
    GetVisibleRendererCallbacks(5).Register(WithUserData, kUserText);
    dynamic_array<BaseRenderer*> lists[kVisibleRendererKindCount];
    lists[5].push_back(reinterpret_cast<BaseRenderer*>(uintptr_t(8)));
    lists[5].push_back(nullptr);
    lists[7].push_back(nullptr); // a kind without callbacks
    CullingViewInfo view;
    DispatchVisibleRenderers(lists, view);
    EXPECT_EQ(std::vector<std::string>{"user 2 ok"}, g_Calls.calls);
    EXPECT_EQ(3, GetRendererKind(64 + 3));
}

TEST_F(VisibleRendererCallbackTest, ACallbackThatUnregistersItselfLeavesTheOthersCalledInOrder)
{
    VisibleRendererCallbackList& list = GetVisibleRendererCallbacks(2);
    g_SelfRemovingList = &list;
    list.Register(First);
    list.Register(SelfRemoving);
    list.Register(Third);
    BaseRenderer* renderers[2] = {};
    CullingViewInfo view;
    view.farPlane = 9.0f;
    DispatchRendererKind(list, renderers, 2, view);
    EXPECT_EQ((std::vector<std::string>{"first 2", "self-removing", "third 9.000000"}), g_Calls.calls);
    EXPECT_EQ(2, list.GetCount());
    EXPECT_FALSE(list.NeedsCompaction());

    g_Calls.calls.clear();
    DispatchRendererKind(list, renderers, 1, view);
    EXPECT_EQ((std::vector<std::string>{"first 1", "third 9.000000"}), g_Calls.calls);
}
}

// ======== DeviceMatrixHelpers
// The drawing helpers: planes and world/screen conversions against numpy
// (tools/fixtures/camera_matrix_helpers.py), pixel rounding and the matrix savers.


namespace DeviceMatrixHelpersTestsDetail
{
struct FixtureLine
{
    std::string kind;
    std::vector<double> values;
};

std::vector<FixtureLine> ReadFixture()
{
    std::vector<FixtureLine> lines;
    std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Camera/Tests/fixtures/CameraMatrixHelpers.txt"));
    std::string text;
    while (std::getline(in, text))
    {
        std::istringstream words(text);
        FixtureLine line;
        words >> line.kind;
        double value;
        while (words >> value)
            line.values.push_back(value);
        lines.push_back(line);
    }
    return lines;
}

Matrix4x4f MatrixAt(const std::vector<double>& values, size_t at)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = float(values[at + size_t(i)]);
    return m;
}

Vector3f VectorAt(const std::vector<double>& values, size_t at)
{
    return Vector3f(float(values[at]), float(values[at + 1]), float(values[at + 2]));
}

Rectf RectAt(const std::vector<double>& values, size_t at)
{
    return Rectf(float(values[at]), float(values[at + 1]), float(values[at + 2]), float(values[at + 3]));
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return MatricesApproximatelyEqual(a, b, 0.0f);
}
}

namespace DeviceMatrixHelpersTestsDetail
{

TEST(DeviceMatrixHelpersTests, PlanesAndPointConversionsMatchNumpy)
{
    const std::vector<FixtureLine> lines = ReadFixture();
    ASSERT_EQ(12u, lines.size());
    for (size_t n = 0; n < lines.size(); ++n)
    {
        SCOPED_TRACE(n);
        const FixtureLine& line = lines[n];
        if (line.kind == "planes")
        {
            Plane planes[kFrustumPlaneCount];
            ExtractProjectionPlanes(MatrixAt(line.values, 0), planes);
            for (int i = 0; i < kFrustumPlaneCount; ++i)
            {
                SCOPED_TRACE(i);
                EXPECT_NEAR(1.0f, Magnitude(planes[i].normal), 1e-6f);
                ExpectNear(VectorAt(line.values, 16 + size_t(i) * 4), planes[i].normal, 1e-5f);
                const float distance = float(line.values[16 + size_t(i) * 4 + 3]);
                EXPECT_NEAR(distance, planes[i].distance, std::fabs(distance) * 1e-5f + 1e-5f);
            }
            Plane robust[kFrustumPlaneCount];
            ExtractProjectionPlanesRobust(MatrixAt(line.values, 0), robust);
            ExpectNear(planes[5].normal, robust[5].normal, 1e-6f);
        }
        else if (line.kind == "screen")
        {
            Vector3f screen;
            ASSERT_TRUE(WorldToScreenPoint(VectorAt(line.values, 36), MatrixAt(line.values, 0), MatrixAt(line.values, 16),
                RectAt(line.values, 32), screen));
            ExpectNear(VectorAt(line.values, 39), screen, 1e-3f);
        }
        else
        {
            Vector3f world;
            ASSERT_TRUE(ScreenToWorldPoint(VectorAt(line.values, 36), MatrixAt(line.values, 0), MatrixAt(line.values, 16),
                RectAt(line.values, 32), world));
            ExpectNear(VectorAt(line.values, 39), world, 2e-3f);
        }
    }
}

TEST(DeviceMatrixHelpersTests, ScreenPointsRoundTripAndThePlaneOfTheCameraGivesFalse)
{
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f view;
    ASSERT_TRUE(InvertAffineMatrix(cameraToWorld, view));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    Matrix4x4f viewProjection, inverse;
    MultiplyMatrices4x4(projection, view, viewProjection);
    ASSERT_TRUE(InvertMatrixFull(viewProjection, inverse));
    const Rectf viewport(0, 0, 300, 200);

    Vector3f screen, back;
    ASSERT_TRUE(WorldToScreenPoint(Vector3f(2, 1, -7), cameraToWorld, viewProjection, viewport, screen));
    ASSERT_TRUE(ScreenToWorldPoint(screen, cameraToWorld, inverse, viewport, back));
    ExpectNear(Vector3f(2, 1, -7), back, 1e-4f);

    // A point beside the camera, on its plane: w is 0.
    Vector3f result(9, 9, 9);
    EXPECT_FALSE(WorldToScreenPoint(Vector3f(4, 2, 3), cameraToWorld, viewProjection, viewport, result));
    EXPECT_EQ(Vector3f(0, 0, 0), result);
}

TEST(DeviceMatrixHelpersTests, RectsRoundToWholePixels)
{
    struct Case
    {
        Rectf rect;
        RectInt expected;
    };
    const Case cases[] = {
        {Rectf(0.4f, 0.6f, 10.2f, 10.2f), RectInt{0, 1, 11, 10}},
        {Rectf(-0.6f, 0.0f, 4.0f, 2.0f), RectInt{-1, 0, 4, 2}},
        // A whole negative edge stays where it is (a biased truncation moved -2 to -3).
        {Rectf(-2.5f, -1.0f, 1.0f, 1.0f), RectInt{-2, -1, 1, 1}},
        // Unchecked conversions were undefined for these: NaN gives 0, huge values saturate.
        {Rectf(NAN, 0.0f, 1e30f, 2.0f), RectInt{0, 0, 0, 2}},
        {Rectf(0.0f, 0.0f, 1e30f, 1.0f), RectInt{0, 0, INT32_MAX, 1}},
        {Rectf(-1e30f, 0.0f, 0.0f, 1.0f), RectInt{INT32_MIN, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rect.x);
        const RectInt r = RoundRectToPixels(c.rect);
        EXPECT_EQ(c.expected.x, r.x);
        EXPECT_EQ(c.expected.y, r.y);
        EXPECT_EQ(c.expected.width, r.width);
        EXPECT_EQ(c.expected.height, r.height);
    }
}

TEST(DeviceMatrixHelpersTests, NestedSaversRestoreTheOuterState)
{
    KelvoTesting::JournalGfxDevice device;
    Matrix4x4f outerProjection, outerView, outerWorld;
    outerProjection.SetPerspective(50.0f, 1.0f, 1.0f, 10.0f);
    outerView.SetTranslate(Vector3f(0, 0, -5));
    outerWorld.SetScale(Vector3f(2, 2, 2));
    device.SetProjectionMatrix(outerProjection);
    device.SetViewMatrix(outerView);
    device.SetWorldMatrix(outerWorld);
    {
        GfxDeviceMatrixSaver outer(device);
        SetupPixelOrtho(Rectf(0, 0, 100, 50), device, true);
        const Matrix4x4f pixelProjection = device.GetProjectionMatrix();
        {
            GfxDeviceViewProjectionSaver inner(device);
            SetupUnitOrthoMatrices(device, -1.0f, 1.0f);
        }
        EXPECT_TRUE(SameMatrix(pixelProjection, device.GetProjectionMatrix()));
        EXPECT_TRUE(SameMatrix(Matrix4x4f(), device.GetViewMatrix()));
    }
    EXPECT_TRUE(SameMatrix(outerProjection, device.GetProjectionMatrix()));
    EXPECT_TRUE(SameMatrix(outerView, device.GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(outerWorld, device.GetWorldMatrix()));
    // The restored planes are those of the outer view and projection: the near plane faces -z.
    EXPECT_NEAR(-1.0f, GetDeviceFrustumPlanes()[4].normal.z, 1e-5f);
}

}

// ======== BaseRenderer
// The renderer base and node filling: initial settings, lightmap indices, transform kinds,
// custom properties, materials (main-thread and job forms), probes and the queue's cleanup.



namespace BaseRendererTestsDetail
{

ShaderPropertySheet* MakeSheet(float value)
{
    ShaderPropertySheet* sheet = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    sheet->SetFloat(1, value);
    sheet->ComputeHash();
    return sheet;
}

// The queue's node at `index` made the way a producer makes it.
RenderNode& AddNode(RenderNodeQueue& queue, PagedBuffer& buffer, TestRenderer& renderer)
{
    queue.GetNodes().push_back(RenderNode());
    RenderNode& node = queue.GetNodes().back();
    InitRenderNodeFromRenderer(renderer, node, 0.5f);
    renderer.SetupCustomProperties(buffer, node);
    SetupRenderNodeMaterials(renderer, buffer, node);
    return node;
}

std::vector<uint32_t>& CleanupLog()
{
    static std::vector<uint32_t> log;
    return log;
}
}

namespace BaseRendererTestsDetail
{

TEST(BaseRendererTests, ARendererStartsWithItsTypeAndTheInitialSettings)
{
    TestRenderer renderer;
    const RendererDrawSettings& settings = renderer.GetDrawSettings();
    EXPECT_EQ(0x80008000u, settings.sortingKey);
    EXPECT_EQ(0xFFFFF000u, settings.sortingGroup);
    EXPECT_EQ(0xFFFF, settings.lightmapIndex);
    EXPECT_EQ(0xFFFF, settings.realtimeLightmapIndex);
    EXPECT_EQ(uint32_t(kRendererMesh) | 1u << 6 | 1u << 8 | 1u << 10 | 1u << 18, settings.rendererFlags);
    EXPECT_EQ(1u, settings.renderingLayerMask);
    EXPECT_EQ(0xFFFFFu, renderer.GetSortingGroupIndex());
    renderer.SetSortingGroupOrder(7);
    renderer.SetSortingGroupIndex(3);
    EXPECT_EQ(3u << 12 | 7u, settings.sortingGroup);
    EXPECT_EQ(uint64_t(0x80008000u) << 32 | (3u << 12 | 7u), renderer.GetSortingKeys());
}

TEST(BaseRendererTests, LightmapIndicesOutsideTheTableBecomeNoneWithOneError)
{
    struct Case
    {
        int32_t index;
        uint16_t stored;
        int errors;
    };
    const Case cases[] = {{70000, 0xFFFF, 1}, {-1, 0xFFFF, 0}, {65535, 65535, 0}, {3, 3, 0}, {-2, 0xFFFF, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        TestRenderer renderer;
        LogCapture log;
        renderer.SetLightmapIndex(c.index, BaseRenderer::kLightmapRealtime);
        EXPECT_EQ(c.stored, renderer.GetDrawSettings().realtimeLightmapIndex);
        EXPECT_EQ(0xFFFF, renderer.GetDrawSettings().lightmapIndex);
        EXPECT_EQ(c.errors, log.CountContaining("Lightmap index must be less than 65535"));
    }
}

TEST(BaseRendererTests, TransformKindsSeparateUnitUniformAndNonUniformScale)
{
    struct Case
    {
        Vector3f scale;
        int32_t kind;
    };
    const Case cases[] = {{Vector3f(1, 1, 1), 0}, {Vector3f(1.000001f, 1, 1), 0}, {Vector3f(2, 2, 2), 1},
        {Vector3f(2, 2, 2.1f), 2}, {Vector3f(0, 0, 0), 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale.z);
        Matrix4x4f m;
        m.SetScale(c.scale);
        EXPECT_EQ(c.kind, ComputeTransformKind(m, 0.00001f));
    }
}

TEST_F(MaterialTest, NodesTakeTheirCommonPartSheetsAndMaterials)
{
    Material* first = MaterialOf(MakeShader("Test/First", {}));
    Material* second = MaterialOf(MakeShader("Test/Second", {}));
    second->SetCustomRenderQueue(2500);
    Keep(Material::GetDefaultMaterial());
    ShaderPropertySheet* shared = MakeSheet(1.0f);
    ShaderPropertySheet* own = MakeSheet(2.0f);
    ShaderPropertySheet* other = MakeSheet(3.0f);
    {
        RenderNodeQueue queue(kMemTempAlloc);
        PagedBuffer buffer(queue.GetPageAllocator());
        TestRenderer none;
        none.sharedSheet = shared;
        TestRenderer three;
        three.materialIDs = {first->GetInstanceID(), second->GetInstanceID(), 0};
        three.sharedSheet = shared;
        three.layer = 9;
        TestRenderer perMaterial;
        perMaterial.materialIDs = {first->GetInstanceID(), first->GetInstanceID(), 424242};
        perMaterial.sharedSheet = shared;
        perMaterial.perMaterialSheets = {own, other, nullptr};

        const RenderNode& noneNode = AddNode(queue, buffer, none);
        EXPECT_EQ(0, noneNode.materialCount);
        EXPECT_EQ(nullptr, noneNode.materials);
        ASSERT_EQ(1, noneNode.customPropertiesCount);
        EXPECT_EQ(shared, noneNode.customProperties[0].sheet);

        const RenderNode& threeNode = AddNode(queue, buffer, three);
        EXPECT_EQ(9, threeNode.layer);
        EXPECT_EQ(&three, threeNode.renderer);
        EXPECT_EQ(0.5f, threeNode.lodFade);
        EXPECT_EQ(-1, threeNode.proxyVolumeIndex);
        EXPECT_EQ(0u, threeNode.customPropertiesHash & RenderNode::kCustomPropertiesArray);
        EXPECT_EQ(shared->GetFullHash() << 1, threeNode.customPropertiesHash);
        ASSERT_EQ(3, threeNode.materialCount);
        EXPECT_EQ(first->GetSharedData(), threeNode.materials[0].data);
        EXPECT_EQ(-1, threeNode.materials[0].customRenderQueue);
        EXPECT_EQ(2500, threeNode.materials[1].customRenderQueue);
        // An empty slot draws with the default material and the shader's queue.
        EXPECT_EQ(Material::GetDefaultMaterial()->GetSharedData(), threeNode.materials[2].data);
        EXPECT_EQ(-1, threeNode.materials[2].customRenderQueue);

        const RenderNode& arrayNode = AddNode(queue, buffer, perMaterial);
        EXPECT_EQ(RenderNode::kCustomPropertiesArray, arrayNode.customPropertiesHash);
        ASSERT_EQ(3, arrayNode.customPropertiesCount);
        EXPECT_EQ(own, arrayNode.customProperties[0].sheet);
        EXPECT_EQ(other, arrayNode.customProperties[1].sheet);
        EXPECT_EQ(shared, arrayNode.customProperties[2].sheet);
        EXPECT_EQ(other->GetLayoutHash(), arrayNode.customProperties[1].layoutHash);
        // An id of nothing loaded (and not loadable) takes the default material as well.
        EXPECT_EQ(Material::GetDefaultMaterial()->GetSharedData(), arrayNode.materials[2].data);

        EXPECT_EQ(4, shared->GetRefCount());
        EXPECT_EQ(2, own->GetRefCount());
        queue.Cleanup(true);
        EXPECT_EQ(0u, queue.GetNodes().size());
        EXPECT_LE(3u, queue.GetNodes().capacity());
        EXPECT_EQ(0u, queue.GetPageAllocator().GetPageCount());
    }
    // Every reference the nodes took is given back.
    EXPECT_EQ(1, shared->GetRefCount());
    EXPECT_EQ(1, own->GetRefCount());
    EXPECT_EQ(1, other->GetRefCount());
    EXPECT_EQ(1, first->GetSharedData()->GetRefCount());
    for (ShaderPropertySheet* sheet : {shared, own, other})
        sheet->Release();
}

TEST_F(MaterialTest, CleanupCallbacksRunBeforeTheMaterialsAreReleased)
{
    Material* material = MaterialOf(MakeShader("Test/Plain", {}));
    RenderNodeQueue queue(kMemTempAlloc);
    PagedBuffer buffer(queue.GetPageAllocator());
    TestRenderer renderer;
    renderer.materialIDs = {material->GetInstanceID()};
    RenderNode& node = AddNode(queue, buffer, renderer);
    node.cleanupCallback = [](const RenderNodeQueue& q, uint32_t index) {
        // The record is still held by the node when the callback runs.
        CleanupLog().push_back(uint32_t(q.GetNode(index).materials[0].data->GetRefCount()));
    };
    CleanupLog().clear();
    queue.Cleanup(false);
    ASSERT_EQ(1u, CleanupLog().size());
    EXPECT_EQ(2u, CleanupLog()[0]);
    EXPECT_EQ(1, material->GetSharedData()->GetRefCount());
}

TEST_F(MaterialTest, JobFillingWaitsForLoadedReadyMaterials)
{
    Material* ready = MaterialOf(MakeShader("Test/Ready", {}));
    ready->AcquireSharedData()->Release();
    Material* changed = MaterialOf(MakeShader("Test/Changed", {}));
    changed->AcquireSharedData()->Release();
    changed->EnableKeyword("FOG_LINEAR");
    Keep(Material::GetDefaultMaterial())->AcquireSharedData()->Release();
    struct Case
    {
        std::vector<int32_t> ids;
        bool canRunInJob;
    };
    const Case cases[] = {{{}, true}, {{ready->GetInstanceID(), 0}, true}, {{ready->GetInstanceID(), 77777}, false},
        {{changed->GetInstanceID()}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ids.size());
        TestRenderer renderer;
        renderer.materialIDs = c.ids;
        EXPECT_EQ(c.canRunInJob, CanSetupRenderNodeMaterialsInJob(renderer));
    }
    RenderNodeQueue queue(kMemTempAlloc);
    PagedBuffer buffer(queue.GetPageAllocator());
    TestRenderer renderer;
    renderer.materialIDs = {ready->GetInstanceID(), 0};
    queue.GetNodes().push_back(RenderNode());
    SetupRenderNodeMaterialsInJob(renderer, buffer, queue.GetNodes()[0]);
    EXPECT_EQ(ready->GetSharedData(), queue.GetNodes()[0].materials[0].data);
    EXPECT_EQ(Material::GetDefaultMaterial()->GetSharedData(), queue.GetNodes()[0].materials[1].data);
}

TEST(BaseRendererTests, ProbeUsageFollowsTheProxyVolumeAndTheHint)
{
    struct Case
    {
        uint32_t usage;
        int32_t proxyVolume;
        uint32_t usageAfter;
        int32_t tetrahedron;
    };
    // Without light-probe data an interpolation finds no tetrahedron; usage 3 takes the hint.
    const Case cases[] = {{2, -1, 1, -1}, {2, 4, 2, -1}, {1, -1, 1, -1}, {3, -1, 3, 17}, {0, -1, 0, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usage);
        TestRenderer renderer;
        renderer.GetDrawSettingsForWriting().SetLightProbeUsage(c.usage);
        renderer.m_WorldBounds = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
        RenderNode node;
        InitRenderNodeFromRenderer(renderer, node, 0.0f);
        int32_t hint = 17;
        SetupRenderNodeLightProbes(0, &hint, c.proxyVolume, nullptr, node);
        EXPECT_EQ(c.usageAfter, node.drawSettings.GetLightProbeUsage());
        EXPECT_EQ(c.tetrahedron, node.lightProbeSample.tetrahedronIndex);
        EXPECT_EQ(c.proxyVolume, node.proxyVolumeIndex);
        EXPECT_EQ(Vector3f(1, 2, 3), node.probeBounds.m_Center);
        EXPECT_EQ(-1, node.anchorProbeIndex);
    }
    RenderNode node;
    node.drawSettings.rendererFlags |= RendererDrawSettings::kProbeUsageMask;
    node.proxyVolumeIndex = 2;
    ClearRenderNodeProbeUsage(node);
    EXPECT_EQ(0u, node.drawSettings.rendererFlags & RendererDrawSettings::kProbeUsageMask);
    EXPECT_EQ(-1, node.proxyVolumeIndex);
}

// Preparation jobs looked loaded objects up while the main thread created and destroyed
// objects, with nothing guarding the map.
TEST_F(MaterialTest, LoadedObjectLookupsAreSafeWhileObjectsComeAndGo)
{
    Material* material = MaterialOf(MakeShader("Test/Looked", {}));
    const int32_t id = material->GetInstanceID();
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::thread reader([&] {
        while (!done.load())
            found += FindLoadedObject(id) == material ? 1 : 0;
    });
    for (int i = 0; i < 200; ++i)
        Object::DestroyAndFree(Material::CreateFromShader(nullptr, 0));
    // The reader may not have had a turn yet: objects keep coming and going until it found one.
    while (found.load() == 0)
        Object::DestroyAndFree(Material::CreateFromShader(nullptr, 0));
    done = true;
    reader.join();
    EXPECT_LT(0, found.load());
    EXPECT_EQ(nullptr, FindLoadedObject(0));
    EXPECT_EQ(nullptr, FindLoadedObject(987654));
}

}

// ======== RendererScene
// The renderer scene: handles, swap-removal, placeholders, changes queued during culling and
// the became-visible / became-invisible notifications.


namespace RendererSceneTestsDetail
{

class RendererSceneTest : public ::testing::Test
{
protected:
    SceneRenderer& Make(const std::string& name)
    {
        m_Renderers.push_back(std::make_unique<SceneRenderer>(scene, name, log));
        return *m_Renderers.back();
    }
    SceneRenderer& Added(const std::string& name)
    {
        SceneRenderer& renderer = Make(name);
        renderer.AddToScene();
        return renderer;
    }
    // One camera's culling that saw the dynamic handles.
    void Cull(std::vector<int32_t> seen)
    {
        scene.SetCullingInProgress(true);
        scene.MarkVisible(nullptr, 0, seen.data(), int32_t(seen.size()));
        scene.SetCullingInProgress(false);
        scene.AfterCulling();
    }
    int Count(const std::string& entry) const
    {
        int n = 0;
        for (const std::string& line : log)
            n += line == entry ? 1 : 0;
        return n;
    }

    RendererScene scene;
    std::vector<std::string> log;

private:
    std::vector<std::unique_ptr<SceneRenderer>> m_Renderers;
};
}

namespace RendererSceneTestsDetail
{

TEST_F(RendererSceneTest, RemovalSwapsTheLastNodeInAndRewritesItsHandle)
{
    std::vector<SceneRenderer*> renderers;
    for (int i = 0; i < 6; ++i)
        renderers.push_back(&Added("R" + std::to_string(i)));
    EXPECT_EQ(5, renderers[5]->GetSceneHandle());
    EXPECT_EQ(2u, scene.GetNode(3).sceneMask);

    EXPECT_EQ(renderers[5], scene.RemoveRenderer(5));
    EXPECT_EQ(5, scene.GetNodeCount());
    EXPECT_EQ(&renderers[4]->GetBaseRenderer(), scene.GetNode(4).renderer);

    EXPECT_EQ(renderers[0], scene.RemoveRenderer(0));
    EXPECT_EQ(4, scene.GetNodeCount());
    EXPECT_EQ(&renderers[4]->GetBaseRenderer(), scene.GetNode(0).renderer);
    EXPECT_EQ(0, renderers[4]->GetSceneHandle());

    LogCapture capture;
    EXPECT_EQ(nullptr, scene.RemoveRenderer(4));
    EXPECT_EQ(nullptr, scene.RemoveRenderer(-1));
    EXPECT_EQ(2, capture.CountContaining("Invalid SceneHandle"));
}

TEST_F(RendererSceneTest, AStaticNodeBecomesAPlaceholder)
{
    SceneRenderer& first = Added("S0");
    Added("S1");
    Added("D0");
    scene.SetStaticCountForTests(2);
    EXPECT_EQ(&first, scene.RemoveRenderer(0));
    EXPECT_EQ(3, scene.GetNodeCount());
    EXPECT_EQ(nullptr, scene.GetNode(0).renderer);
    EXPECT_EQ(1, scene.GetDynamicCount());
}

TEST_F(RendererSceneTest, DisablingAndEnablingDuringOnePassLeavesOneNode)
{
    SceneRenderer& renderer = Added("R");
    Added("Other");
    scene.SetCullingInProgress(true);
    renderer.Disable();
    EXPECT_NE(0u, scene.GetNode(0).flags & SceneNode::kRemovalPending);
    renderer.AddToScene();
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_EQ(2, scene.GetNodeCount()) << "nothing moves during culling";
    scene.SetCullingInProgress(false);
    scene.AfterCulling();
    ASSERT_EQ(2, scene.GetNodeCount());
    int nodes = 0;
    for (int32_t i = 0; i < scene.GetNodeCount(); ++i)
        nodes += scene.GetNode(i).renderer == &renderer.GetBaseRenderer() ? 1 : 0;
    EXPECT_EQ(1, nodes);
    EXPECT_EQ(&renderer.GetBaseRenderer(), scene.GetNode(renderer.GetSceneHandle()).renderer);
    EXPECT_EQ(0u, scene.GetNode(renderer.GetSceneHandle()).flags & SceneNode::kRemovalPending);
}

TEST_F(RendererSceneTest, ARendererEnabledWhileNotifiedGetsItsNodeAfterThePass)
{
    SceneRenderer& seen = Added("Seen");
    SceneRenderer& late = Make("Late");
    seen.onVisible = [&] { late.AddToScene(); };
    scene.SetCullingInProgress(true);
    scene.MarkVisible(nullptr, 0, std::vector<int32_t>{0}.data(), 1);
    EXPECT_EQ(-1, late.GetSceneHandle());
    EXPECT_EQ(1, scene.GetNodeCount());
    scene.SetCullingInProgress(false);
    scene.AfterCulling();
    EXPECT_EQ(1, late.GetSceneHandle());
    EXPECT_EQ(&late.GetBaseRenderer(), scene.GetNode(1).renderer);
}

TEST_F(RendererSceneTest, VisibilityIsToldOncePerFrameAndInvisibilityInTheFirstUnseenFrame)
{
    Added("A");
    Added("B");
    // Frame 1: two cameras see A.
    Cull({0});
    Cull({0});
    scene.NotifyBecameInvisible();
    EXPECT_EQ(1, Count("A.OnBecameVisible"));
    EXPECT_EQ(0, Count("B.OnBecameVisible"));
    // Frame 2: still seen, nothing new; frame 3: unseen.
    Cull({0});
    scene.NotifyBecameInvisible();
    EXPECT_EQ(1, Count("A.OnBecameVisible"));
    EXPECT_EQ(0, Count("A.OnBecameInvisible"));
    scene.NotifyBecameInvisible();
    EXPECT_EQ(1, Count("A.OnBecameInvisible"));
    scene.NotifyBecameInvisible();
    EXPECT_EQ(1, Count("A.OnBecameInvisible"));
    EXPECT_EQ(0, scene.GetVisibility(0));
}

TEST_F(RendererSceneTest, WillRenderObjectReachesEachListedRendererInOrder)
{
    SceneRenderer& a = Added("A");
    SceneRenderer& b = Added("B");
    RendererSceneMember* list[] = {&b, &a};
    scene.SendWillRenderObject(list, 2);
    EXPECT_EQ((std::vector<std::string>{"B.OnWillRenderObject", "A.OnWillRenderObject"}), log);
    EXPECT_FALSE(scene.IsCullingInProgress());
}

}

// ======== IntermediateRenderer
// Intermediate renderers and their lists: refusal during culling, clearing, layers, sheets,
// bounds, sub-meshes and the nodes of mesh renderers whose mesh is gone.



namespace IntermediateRendererTestsDetail
{
constexpr const char* kRefusal = "Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as "
                                 "OnPreRender, called Graphics.DrawMesh.";

IntermediateRenderer* MakeRenderer(int32_t layer = 0)
{
    IntermediateRenderer* renderer = KELVO_NEW(IntermediateRenderer, kMemRenderer)();
    renderer->Initialize(Matrix4x4f(), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, layer, 1, true);
    return renderer;
}

// A mesh of two sub-meshes over a unit quad; the caller destroys it.
Mesh* MakeMesh()
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateFromType(&Object::GetTypeStatic(), &Mesh::GetTypeStatic(), 0,
        kMemBaseObject, kCreationModeDefault));
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(2, false);
    const uint32_t indices[3] = {0, 1, 2};
    EXPECT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0));
    EXPECT_TRUE(mesh->SetIndices(indices, 3, 1, kPrimitiveTriangles, 0, 0));
    return mesh;
}
}

namespace IntermediateRendererTestsDetail
{

TEST(IntermediateRendererTests, ListsRefuseAdditionsDuringCullingAndClearFromAnIndex)
{
    IntermediateRendererList list;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(list.Add(*MakeRenderer(), 5));
    EXPECT_EQ(5u, list.GetNodes()[2].sceneMask);
    EXPECT_EQ(1u, list.GetNodes()[2].flags >> SceneNode::kShadowCastingShift);
    list.ClearFrom(1);
    EXPECT_EQ(1u, list.GetCount());

    IntermediateRenderer* late = MakeRenderer();
    LogCapture log;
    list.SetCullingInProgress(true);
    EXPECT_FALSE(list.Add(*late, 1));
    list.SetCullingInProgress(false);
    EXPECT_EQ(1, log.CountContaining(kRefusal));
    EXPECT_EQ(1u, list.GetCount());
    late->Delete();
}

TEST(IntermediateRendererTests, InitialisationClampsTheLayerAndZeroesNonFiniteBounds)
{
    IntermediateRenderer* renderer = MakeRenderer(40);
    EXPECT_EQ(0, renderer->GetLayer());
    EXPECT_EQ(kRendererIntermediate, renderer->GetDrawSettings().GetRendererType());
    EXPECT_NE(0u, renderer->GetDrawSettings().rendererFlags & RendererDrawSettings::kVisibleBit);
    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2, 2, 2));
    renderer->Initialize(scaled, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 7, 31, 0, false);
    EXPECT_EQ(31, renderer->GetLayer());
    EXPECT_EQ(1u, renderer->m_TransformKind);
    EXPECT_EQ(Vector3f(2, 0, 0), renderer->m_WorldBounds.m_Center);
    EXPECT_EQ(0u, renderer->GetDrawSettings().rendererFlags & RendererDrawSettings::kReceiveShadowsBit);
    renderer->Initialize(Matrix4x4f(), AABB(Vector3f(NAN, 0, 0), Vector3f(1, 1, 1)), 7, 1, 0, false);
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->m_WorldBounds.m_Extent);
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->m_LocalBounds.m_Center);
    renderer->Delete();
}

TEST(IntermediateRendererTests, ASheetSetTwiceHoldsOneReference)
{
    ShaderPropertySheet* sheet = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    IntermediateRenderer* renderer = MakeRenderer();
    renderer->SetPropertySheet(sheet);
    renderer->SetPropertySheet(sheet);
    EXPECT_EQ(2, sheet->GetRefCount());
    renderer->SetPropertySheet(nullptr);
    EXPECT_EQ(1, sheet->GetRefCount());
    renderer->SetPropertySheet(sheet);
    renderer->Delete();
    EXPECT_EQ(1, sheet->GetRefCount());
    sheet->Release();
}

// A renderer refused during culling was in no list and its pool block was lost every frame.
TEST(IntermediateRendererTests, MeshRenderersRefusedDuringCullingAreFreed)
{
    Mesh* mesh = MakeMesh();
    RendererScene& scene = GetRendererScene();
    scene.SetCullingInProgress(true);
    LogCapture log;
    EXPECT_EQ(nullptr, MeshIntermediateRenderer::Create(Matrix4x4f(), mesh, 0, 0, 0, false, 0, 1, 0));
    scene.SetCullingInProgress(false);
    EXPECT_EQ(1, log.CountContaining(kRefusal));
    EXPECT_EQ(0u, scene.GetIntermediateRenderers().GetCount());
    Object::DestroyAndFree(mesh);
}

TEST_F(MaterialTest, MeshIntermediateNodesNeedTheirMeshAndClampTheSubMesh)
{
    Keep(Material::GetDefaultMaterial());
    Mesh* mesh = MakeMesh();
    mesh->EnsureMeshID();
    RendererScene& scene = GetRendererScene();
    MeshIntermediateRenderer* kept = MeshIntermediateRenderer::Create(Matrix4x4f(), mesh, 0, 3, 1, true, 1, 1, 0);
    MeshIntermediateRenderer* outOfRange = MeshIntermediateRenderer::Create(Matrix4x4f(), mesh, 0, 3, 1, true, 5, 1, 0);
    MeshIntermediateRenderer* noMesh = MeshIntermediateRenderer::Create(Matrix4x4f(), nullptr, 0, 3, 1, true, 0, 1, 0);
    ASSERT_NE(nullptr, kept);
    ASSERT_NE(nullptr, outOfRange);
    ASSERT_NE(nullptr, noMesh);
    EXPECT_EQ(1u, kept->GetSubMesh());
    EXPECT_EQ(0u, outOfRange->GetSubMesh());
    EXPECT_EQ(3u, scene.GetIntermediateRenderers().GetCount());
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.0f), kept->m_WorldBounds.m_Center);

    RenderNodeQueue queue(kMemTempAlloc);
    queue.GetNodes().resize_initialized(3);
    PagedBuffer buffer(queue.GetPageAllocator());
    const BaseRenderer::NodeSource source{1.0f, 0, &buffer, nullptr};
    ASSERT_EQ(0, kept->AddAsRenderNode(queue.GetNodes().data(), source));
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(mesh->GetMeshID(), node.meshID);
    EXPECT_EQ(3u, node.drawFlags);
    EXPECT_EQ(0, node.instanceID);
    EXPECT_EQ(1, node.materialCount);
    EXPECT_EQ(-1, noMesh->AddAsRenderNode(queue.GetNodes().data(), BaseRenderer::NodeSource{1.0f, 1, &buffer, nullptr}));
    // A mesh destroyed before rendering leaves no node.
    Object::DestroyAndFree(mesh);
    EXPECT_EQ(-1, kept->AddAsRenderNode(queue.GetNodes().data(), BaseRenderer::NodeSource{1.0f, 2, &buffer, nullptr}));
    queue.Cleanup(false);
    scene.ClearIntermediateRenderers();
    EXPECT_EQ(0u, scene.GetIntermediateRenderers().GetCount());
}

}

// ======== SceneCulling
// Scene node culling against a plain loop over the same nodes, at several worker counts, with
// and without an occlusion stand-in.


namespace SceneCullingTestsDetail
{
// Nodes spread over a cube with every flag mix that matters.
struct NodeSet
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
};

NodeSet MakeNodes(int count, uint32_t seed, BaseRenderer* renderer)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(-60.0f, 60.0f);
    NodeSet set;
    for (int i = 0; i < count; ++i)
    {
        SceneNode node;
        node.renderer = random() % 17 == 0 ? nullptr : renderer;
        node.layer = int32_t(random() % 4);
        node.sceneMask = random() % 13 == 0 ? 4u : 2u;
        node.flags = (random() % 4) << SceneNode::kShadowCastingShift;
        if (random() % 19 == 0)
            node.flags |= SceneNode::kRemovalPending;
        node.dynamicOccludee = uint8_t(random() % 3 != 0);
        set.nodes.push_back(node);
        set.bounds.push_back(AABB(Vector3f(position(random), position(random), position(random)), Vector3f(1, 1, 1)));
    }
    return set;
}

// A box frustum |x|, |y|, |z| <= 30, layer 3 culled out, layer 2 within 50 (spherical).
SceneCullingContext MakeContext()
{
    SceneCullingContext context;
    context.cullingMask = ~(1u << 3);
    context.sceneCullingMask = 2;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int a = 0; a < 3; ++a)
    {
        context.planes[a * 2] = Plane(axes[a], 30.0f);
        context.planes[a * 2 + 1] = Plane(-axes[a], 30.0f);
    }
    context.planeCount = 6;
    context.layerCullMode = kLayerCullSpherical;
    context.layerCullDistances[2] = 50.0f;
    return context;
}

// The occlusion stand-in hides every box whose centre has x > 10.
class HalfSpaceOcclusion : public SceneCullingOcclusion
{
public:
    void CullBoxes(const AABB* bounds, int32_t* indices, int32_t& count) const override
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            if (bounds[indices[i]].m_Center.x <= 10.0f)
                indices[kept++] = indices[i];
        }
        count = kept;
    }
};

// The plain loop: the same tests, one node at a time, in order.
std::vector<int32_t> Expected(const NodeSet& set, const SceneCullingContext& context, int list, bool occlusion)
{
    std::vector<int32_t> visible;
    for (int32_t i = 0; i < int32_t(set.nodes.size()); ++i)
    {
        const SceneNode& node = set.nodes[size_t(i)];
        const AABB& box = set.bounds[size_t(i)];
        if ((node.flags >> SceneNode::kShadowCastingShift) == 3 || !IsSceneNodeVisible(node, context))
            continue;
        const bool inFrustum = IsInsideFrustum(box, context.planes, context.planeCount);
        const bool unoccluded = box.m_Center.x <= 10.0f;
        bool passes = inFrustum;
        if (occlusion && list != kSceneNodeListDynamic)
            passes = unoccluded;
        else if (occlusion)
            passes = node.dynamicOccludee != 0 ? unoccluded : inFrustum;
        if (passes && IsWithinLayerCullDistance(box, node, context))
            visible.push_back(i);
    }
    return visible;
}

}

namespace SceneCullingTestsDetail
{

TEST(SceneCullingTests, EveryListMatchesThePlainLoopAtEachWorkerCount)
{
    KelvoTesting::TestRenderer renderer;
    const int counts[kSceneNodeListCount] = {0, 3000, 700, 1, 255, 257};
    std::vector<NodeSet> sets;
    for (int l = 0; l < kSceneNodeListCount; ++l)
        sets.push_back(MakeNodes(counts[l], uint32_t(100 + l), &renderer));
    const SceneCullingContext context = MakeContext();
    const HalfSpaceOcclusion occlusion;
    for (int workers : {0, 1, 3})
    {
        for (bool withOcclusion : {false, true})
        {
            SCOPED_TRACE(testing::Message() << workers << " workers, occlusion " << withOcclusion);
            KelvoTesting::JobWorkerScope scope(workers);
            SceneCullingParameters parameters;
            for (int l = 0; l < kSceneNodeListCount; ++l)
                parameters.lists[l] = SceneNodeList{sets[size_t(l)].bounds.data(), sets[size_t(l)].nodes.data(), counts[l]};
            parameters.useOcclusion = withOcclusion;
            parameters.occlusion = withOcclusion ? &occlusion : nullptr;
            CullingOutput output;
            JobFence fence;
            ScheduleSceneNodeCulling(fence, output, parameters, context);
            SyncFence(fence);
            for (int l = 1; l < kSceneNodeListCount; ++l)
            {
                SCOPED_TRACE(l);
                const std::vector<int32_t> actual(output.visibleNodes[l].begin(), output.visibleNodes[l].end());
                EXPECT_EQ(Expected(sets[size_t(l)], context, l, withOcclusion), actual);
            }
            EXPECT_TRUE(output.visibleNodes[0].empty());
        }
    }
}

TEST(SceneCullingTests, TheStaticListUnderOcclusionKeepsTheQueriedNodesThatPassTheNodeTests)
{
    KelvoTesting::TestRenderer renderer;
    NodeSet set = MakeNodes(40, 7, &renderer);
    const SceneCullingContext context = MakeContext();
    const HalfSpaceOcclusion occlusion;
    SceneCullingParameters parameters;
    parameters.lists[kSceneNodeListStatic] = SceneNodeList{set.bounds.data(), set.nodes.data(), 40};
    parameters.useOcclusion = true;
    parameters.occlusion = &occlusion;
    CullingOutput output;
    for (int32_t i = 0; i < 40; i += 2)
        output.visibleNodes[kSceneNodeListStatic].push_back(i);
    JobFence fence;
    ScheduleSceneNodeCulling(fence, output, parameters, context);
    SyncFence(fence);
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 40; i += 2)
    {
        const SceneNode& node = set.nodes[size_t(i)];
        if ((node.flags >> SceneNode::kShadowCastingShift) != 3 && IsSceneNodeVisible(node, context) &&
            IsWithinLayerCullDistance(set.bounds[size_t(i)], node, context))
            expected.push_back(i);
    }
    EXPECT_EQ(expected, std::vector<int32_t>(output.visibleNodes[0].begin(), output.visibleNodes[0].end()));
}

TEST(SceneCullingTests, NodeTestsCoverShadowsOnlyDistancesAndLODs)
{
    KelvoTesting::TestRenderer renderer;
    SceneCullingContext context = MakeContext();
    SceneNode node;
    node.renderer = &renderer;
    node.sceneMask = 2;
    node.layer = 1;
    EXPECT_TRUE(IsSceneNodeVisible(node, context));
    node.layer = 3;
    EXPECT_FALSE(IsSceneNodeVisible(node, context)) << "layer outside the culling mask";
    node.layer = 1;
    node.sceneMask = 4;
    EXPECT_FALSE(IsSceneNodeVisible(node, context)) << "another scene";
    node.sceneMask = 2;
    // LOD group 2 of data set 0 shows LOD 1 only.
    const uint8_t activeLODs[] = {0, 0, 2};
    const uint8_t* sets[] = {activeLODs};
    context.lodActiveMasks = sets;
    node.flags = 2;
    node.lodMask = 1;
    EXPECT_FALSE(IsSceneNodeVisible(node, context));
    node.lodMask = 2;
    EXPECT_TRUE(IsSceneNodeVisible(node, context));

    const AABB far(Vector3f(1000, 0, 0), Vector3f(1, 1, 1));
    node.layer = 0; // distance 0: no limit
    EXPECT_TRUE(IsWithinLayerCullDistance(far, node, context));
    node.layer = 2;
    EXPECT_FALSE(IsWithinLayerCullDistance(far, node, context));
    context.layerCullMode = kLayerCullPlanar;
    context.planarCullNormal = Vector3f(-1, 0, 0);
    context.layerCullDistances[2] = 500.0f;
    EXPECT_FALSE(IsWithinLayerCullDistance(far, node, context)) << "wholly behind the plane";
    EXPECT_TRUE(IsWithinLayerCullDistance(AABB(Vector3f(500.5f, 0, 0), Vector3f(1, 1, 1)), node, context));
}

TEST(SceneCullingTests, BlockCountsFollowNodesAndWorkers)
{
    struct Case
    {
        int workers;
        int nodes;
        int blocks;
    };
    const Case cases[] = {{0, 100000, 1}, {1, 100000, 4}, {3, 300, 2}, {3, 256, 1}, {3, 100000, 8}, {16, 100000, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.workers << " " << c.nodes);
        KelvoTesting::JobWorkerScope scope(c.workers);
        EXPECT_EQ(c.blocks, GetSceneCullingBlockCount(c.nodes));
    }
}

}

// ======== CullScene
// CullScene over the process's renderer scene: notifications in order, per-type lists only
// for types someone listens to, and no light work without lights.


namespace CullSceneTestsDetail
{
int g_MeshCallbacks = 0;
void CountMeshRenderers(BaseRenderer* const*, int count, const CullingViewInfo&)
{
    g_MeshCallbacks += count;
}

SceneCullingContext WideContext()
{
    SceneCullingContext context;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int a = 0; a < 3; ++a)
    {
        context.planes[a * 2] = Plane(axes[a], 100.0f);
        context.planes[a * 2 + 1] = Plane(-axes[a], 100.0f);
    }
    context.planeCount = 6;
    return context;
}
}

namespace CullSceneTestsDetail
{
using KelvoTesting::SceneRenderer;

TEST(CullSceneTests, VisibleRenderersAreToldInOrderAndListedOnlyForListenedTypes)
{
    RendererScene& scene = GetRendererScene();
    std::vector<std::string> log;
    SceneRenderer mesh(scene, "Mesh", log);
    SceneRenderer line(scene, "Line", log);
    line.GetTestRenderer().GetDrawSettingsForWriting().rendererFlags =
        (line.GetTestRenderer().GetDrawSettings().rendererFlags & ~RendererDrawSettings::kTypeMask) | kRendererLine;
    mesh.AddToScene();
    line.AddToScene();
    scene.GetNode(mesh.GetSceneHandle()).flags |= SceneNode::kHasWillRenderObject;
    VisibleRendererCallbackList& meshCallbacks = GetVisibleRendererCallbacks(kRendererMesh);
    meshCallbacks.Register(&CountMeshRenderers);

    const SceneCullingContext context = WideContext();
    for (int camera = 0; camera < 2; ++camera)
    {
        SCOPED_TRACE(camera);
        SceneCullingParameters parameters;
        parameters.lists[kSceneNodeListDynamic] =
            SceneNodeList{scene.GetDynamicBounds(), scene.GetDynamicNodes(), scene.GetDynamicCount()};
        CullingOutput result;
        scene.SetCullingInProgress(true);
        CullScene(result, parameters, context);
        scene.SetCullingInProgress(false);
        scene.AfterCulling();
        EXPECT_EQ(2u, result.visibleNodes[kSceneNodeListDynamic].size());
        ASSERT_EQ(1u, result.visibleByKind[kRendererMesh].size());
        EXPECT_EQ(&mesh.GetBaseRenderer(), result.visibleByKind[kRendererMesh][0]);
        EXPECT_TRUE(result.visibleByKind[kRendererLine].empty()) << "nobody listens for lines";
        ASSERT_EQ(1u, result.willRenderRenderers.size());
        EXPECT_TRUE(result.lights.empty());
    }
    // Became-visible once per frame, will-render once per camera and after it.
    const std::vector<std::string> expected = {"Mesh.OnBecameVisible", "Line.OnBecameVisible", "Mesh.OnWillRenderObject",
        "Mesh.OnWillRenderObject"};
    EXPECT_EQ(expected, log);
    meshCallbacks.Unregister(&CountMeshRenderers);
    mesh.Disable();
    line.Disable();
    scene.NotifyBecameInvisible();
}

}

// ======== RenderNodePreparation
// Render node preparation: job-built nodes, deferred renderers after them, removals, and the
// same node set at every worker count.



namespace RenderNodePreparationTestsDetail
{

int g_MainThreadBuilt = 0;

// The mesh-like job producer: defers renderers whose materials are not ready.
void JobProducer(RenderNodeRangeContext& range)
{
    const int32_t type = GetCurrentRendererType(range);
    while (range.position < range.end && GetCurrentRendererType(range) == type)
    {
        const SceneNode& entry = range.Current();
        if ((entry.flags & SceneNode::kRemovalPending) == 0)
        {
            if (!CanSetupRenderNodeMaterialsInJob(*entry.renderer))
                DeferRenderNode(range);
            else
            {
                RenderNode& node = range.nodes[range.writeIndex++];
                InitRenderNodeFromRenderer(*entry.renderer, node, 0.0f);
                SetupRenderNodeMaterialsInJob(*entry.renderer, GetRangePagedBuffer(range), node);
            }
        }
        ++range.position;
    }
}

void MainThreadProducer(RenderNodeRangeContext& range)
{
    const int32_t type = GetCurrentRendererType(range);
    while (range.position < range.end && GetCurrentRendererType(range) == type)
    {
        const SceneNode& entry = range.Current();
        if ((entry.flags & SceneNode::kRemovalPending) == 0)
        {
            RenderNode& node = range.nodes[range.writeIndex++];
            InitRenderNodeFromRenderer(*entry.renderer, node, 0.0f);
            SetupRenderNodeMaterials(*entry.renderer, GetRangePagedBuffer(range), node);
            ++g_MainThreadBuilt;
        }
        ++range.position;
    }
}

struct ProducerScope
{
    ProducerScope() { RegisterRenderNodeProducers(kRendererMesh, &MainThreadProducer, &JobProducer); }
    ~ProducerScope() { RegisterRenderNodeProducers(kRendererMesh, nullptr, nullptr); }
};

}

namespace RenderNodePreparationTestsDetail
{

TEST_F(MaterialTest, ReadyRenderersAreBuiltInJobsAndDeferredOnesFollowThem)
{
    Material* material = MaterialOf(MakeShader("Test/Prepared", {}));
    material->AcquireSharedData()->Release();
    Keep(Material::GetDefaultMaterial())->AcquireSharedData()->Release();
    constexpr int kReady = 300;
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    std::vector<SceneNode> nodes;
    for (int i = 0; i < kReady + 2; ++i)
    {
        renderers.push_back(std::make_unique<TestRenderer>());
        renderers.back()->materialIDs = {material->GetInstanceID()};
        SceneNode node;
        node.renderer = renderers.back().get();
        nodes.push_back(node);
    }
    // One renderer's material is not in memory; one is being removed.
    TestRenderer* deferred = renderers[17].get();
    deferred->materialIDs = {565656};
    nodes[40].flags |= SceneNode::kRemovalPending;
    std::vector<int32_t> indices(nodes.size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = int32_t(i);
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    lists[1] = RenderNodeVisibleList{indices.data(), int32_t(indices.size())};
    const SceneNode* sources[kRenderNodeVisibleListCount] = {nullptr, nodes.data(), nullptr, nullptr, nullptr};
    ProducerScope producers;

    std::set<const BaseRenderer*> firstSet;
    for (int workers : {0, 1, 3})
    {
        SCOPED_TRACE(workers);
        KelvoTesting::JobWorkerScope scope(workers);
        g_MainThreadBuilt = 0;
        {
            RenderNodeQueue queue(kMemTempAlloc);
            RenderNodePreparation* preparation = PrepareRenderNodeQueue(queue, lists, sources, 0, 0, JobFence());
            ASSERT_NE(nullptr, preparation);
            EXPECT_TRUE(FinishRenderNodeQueue(preparation));
            ASSERT_EQ(uint32_t(kReady + 1), queue.GetCommittedCount());
            ASSERT_EQ(size_t(kReady + 1), queue.GetNodes().size());
            EXPECT_EQ(1, g_MainThreadBuilt);
            EXPECT_EQ(deferred, queue.GetNode(kReady).renderer) << "the deferred renderer comes after the job-built ones";
            std::set<const BaseRenderer*> built;
            for (const RenderNode& node : queue.GetNodes())
                built.insert(node.renderer);
            EXPECT_EQ(size_t(kReady + 1), built.size());
            EXPECT_EQ(0u, built.count(renderers[40].get()));
            if (firstSet.empty())
                firstSet = built;
            EXPECT_EQ(firstSet, built);
            EXPECT_EQ(kReady + 1, material->GetSharedData()->GetRefCount());
        }
        // The queue's cleanup gave every reference back.
        EXPECT_EQ(1, material->GetSharedData()->GetRefCount());
    }
    RenderNodeQueue empty(kMemTempAlloc);
    RenderNodeVisibleList none[kRenderNodeVisibleListCount];
    EXPECT_EQ(nullptr, PrepareRenderNodeQueue(empty, none, sources, 0, 0, JobFence()));
    EXPECT_FALSE(FinishRenderNodeQueue(nullptr));
}

TEST_F(MaterialTest, TypesWithoutProducersAreBuiltOnTheMainThreadByTheirRenderers)
{
    Keep(Material::GetDefaultMaterial());
    TestRenderer line(kRendererLine);
    SceneNode node;
    node.renderer = &line;
    const int32_t index = 0;
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    lists[0] = RenderNodeVisibleList{&index, 1};
    const SceneNode* sources[kRenderNodeVisibleListCount] = {&node, nullptr, nullptr, nullptr, nullptr};
    RenderNodeQueue queue(kMemTempAlloc);
    EXPECT_TRUE(FinishRenderNodeQueue(PrepareRenderNodeQueue(queue, lists, sources, 0, 0, JobFence())));
    ASSERT_EQ(1u, queue.GetNodes().size());
    EXPECT_EQ(1, line.addedAsNode);
    EXPECT_EQ(&line, queue.GetNode(0).renderer);
}

}
