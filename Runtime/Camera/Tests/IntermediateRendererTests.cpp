// Intermediate renderers.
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
