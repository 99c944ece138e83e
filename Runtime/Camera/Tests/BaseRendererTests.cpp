// The renderer base and node filling.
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
