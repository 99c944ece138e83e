// Mesh renderers in the scene, 10,000 of them in 100 hierarchies of 100 (a root and 99 children):
//
// - One frame of the transform pass after 1% of them moved, through the renderer type table on 4
//   workers, against recomputing every renderer's world matrix and bounds on the main thread.
// - Node preparation of 5,000 visible mesh renderers: the job producer on 4 workers against the
//   main-thread producer (every renderer deferred to the main thread). Each tree draws its own mesh.

#include <benchmark/benchmark.h>

#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace MeshRendererBenchDetail
{
constexpr int kTrees = 100;
constexpr int kPerTree = 100;
constexpr int kMovedStride = 100; // 1% moved
constexpr int kVisible = 5000;
constexpr int kWorkers = 4;

// The world of renderers, made once for every benchmark of the file.
struct World
{
    World()
    {
        KelvoTesting::EnsureBenchEngineCore([](MessageHandler&) {
            Renderer::InitializeClass();
            MeshRenderer::InitializeClass();
            MeshFilter::InitializeClass();
        });
        device = new KelvoTesting::JournalGfxDevice();
        table = new RendererTypeCallbacks(GetTransformChangeDispatch());
        SetRendererTypeCallbacks(table);
        MeshRenderer::RegisterTypeCallbacks(*table);
        Renderer::PostInitializeClass();
        // One mesh per tree: renderers of a scene share meshes, but not all of them one.
        for (int t = 0; t < kTrees; ++t)
        {
            Mesh* mesh = static_cast<Mesh*>(Object::CreateFromType(&Object::GetTypeStatic(), &Mesh::GetTypeStatic(), 0,
                kMemBaseObject, kCreationModeDefault));
            mesh->ResetToDefaults();
            const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, float(t)};
            const uint32_t indices[3] = {0, 1, 2};
            mesh->SetVertices(positions, 3);
            mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0);
            mesh->UploadBuffers();
            meshes.push_back(mesh);
        }
        // Every renderer draws one material whose record is built, as after the first frame.
        Material* material = static_cast<Material*>(Object::CreateFromType(&Object::GetTypeStatic(),
            &Material::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        material->ResetToDefaults();
        ReleaseSharedMaterialData(material->AcquireSharedData());
        static const char* const kComponents[] = {"Transform", "MeshRenderer", nullptr};
        for (int t = 0; t < kTrees; ++t)
        {
            Transform* root = nullptr;
            for (int e = 0; e < kPerTree; ++e)
            {
                GameObject& gameObject = CreateGameObjectWithComponents("r", kComponents);
                Transform* transform = gameObject.QueryComponent<Transform>();
                if (root != nullptr)
                    transform->SetParent(root, false);
                else
                    root = transform;
                transform->SetLocalPosition(Vector3f(float(e), float(t), 0));
                MeshRenderer* renderer = gameObject.QueryComponent<MeshRenderer>();
                renderer->SetMaterialCount(1);
                renderer->SetMaterial(material->GetInstanceID(), 0);
                renderer->SetSharedMesh(meshes[size_t(t)]->GetInstanceID());
                renderers.push_back(renderer);
            }
        }
        table->ProcessAllChanges(nullptr);
        device->ClearJournal();
    }

    // Children only: a root would mark its whole tree.
    void MoveSome(float step)
    {
        for (size_t i = kMovedStride / 2; i < renderers.size(); i += kMovedStride)
            renderers[i]->GetRendererTransform().SetLocalPosition(Vector3f(step, 1, 0));
    }

    KelvoTesting::JournalGfxDevice* device;
    RendererTypeCallbacks* table;
    std::vector<Mesh*> meshes;
    std::vector<MeshRenderer*> renderers;
};

World& GetWorld()
{
    static World* s_World = new World(); // lives for the process: the benchmarks share it
    return *s_World;
}

void BM_MeshRendererTransformPassMovedOnFourWorkers(benchmark::State& state)
{
    World& world = GetWorld();
    const int previous = SetJobQueueWorkerCount(kWorkers);
    float step = 0;
    for (auto _ : state)
    {
        world.MoveSome(step += 1);
        world.table->ProcessAllChanges(nullptr);
    }
    SetJobQueueWorkerCount(previous);
    benchmark::DoNotOptimize(world.renderers[50]->m_WorldBounds);
}
BENCHMARK(BM_MeshRendererTransformPassMovedOnFourWorkers)->UseRealTime();

// Baseline: every renderer's matrix and bounds again on the main thread, moved or not.
void BM_MeshRendererRecomputeEveryRendererOnMainThread(benchmark::State& state)
{
    World& world = GetWorld();
    float step = 0;
    for (auto _ : state)
    {
        world.MoveSome(step += 1);
        for (MeshRenderer* renderer : world.renderers)
        {
            renderer->m_WorldMatrix = renderer->GetRendererTransform().GetLocalToWorldMatrix();
            TransformAABB(renderer->m_LocalBounds, renderer->m_WorldMatrix, renderer->m_WorldBounds);
        }
    }
    world.table->ProcessAllChanges(nullptr);
    benchmark::DoNotOptimize(world.renderers[50]->m_WorldBounds);
}
BENCHMARK(BM_MeshRendererRecomputeEveryRendererOnMainThread)->UseRealTime();

void PrepareNodes(benchmark::State& state, RenderNodeProducer jobProducer)
{
    World& world = GetWorld();
    RendererScene& scene = GetRendererScene();
    std::vector<int32_t> indices;
    for (MeshRenderer* renderer : world.renderers)
        if (int32_t(indices.size()) < kVisible)
            indices.push_back(renderer->GetSceneHandle());
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    lists[0] = RenderNodeVisibleList{indices.data(), int32_t(indices.size())};
    const SceneNode* sources[kRenderNodeVisibleListCount] = {scene.GetNodes()};
    RegisterRenderNodeProducers(kRendererMesh, &PrepareMeshRenderNodes, jobProducer);
    const int previous = SetJobQueueWorkerCount(kWorkers);
    RenderNodeQueue queue;
    for (auto _ : state)
    {
        FinishRenderNodeQueue(PrepareRenderNodeQueue(queue, lists, sources, 0, 0, JobFence()));
        benchmark::DoNotOptimize(queue.GetCommittedCount());
        queue.Cleanup(true);
    }
    SetJobQueueWorkerCount(previous);
    RegisterRenderNodeProducers(kRendererMesh, &PrepareMeshRenderNodes, &PrepareMeshRenderNodesJob);
}

void BM_MeshRenderNodesJobProducerOnFourWorkers(benchmark::State& state)
{
    PrepareNodes(state, &PrepareMeshRenderNodesJob);
}
BENCHMARK(BM_MeshRenderNodesJobProducerOnFourWorkers)->UseRealTime();

// Baseline: no job producer, so every visible renderer is built on the main thread.
void BM_MeshRenderNodesMainThreadProducer(benchmark::State& state)
{
    PrepareNodes(state, nullptr);
}
BENCHMARK(BM_MeshRenderNodesMainThreadProducer)->UseRealTime();
}
