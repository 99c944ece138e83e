// Camera::CullForFrame over 1,000 and 10,000 mesh renderers, half of them in view, at 0 job
// workers and at the machine's worker count, against a plain loop that tests each renderer's
// world bounds against the camera's six planes into an index list, in the same run.
// Aims: at 10,000 with all workers no slower than the loop; otherwise within 2x.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace CameraCullingBenchDetail
{
constexpr int kMaxRenderers = 10000;

// Renderers in a grid in front of the camera (even indices) and behind it (odd ones), made once;
// a benchmark activates as many as it needs.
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
        Mesh* mesh = static_cast<Mesh*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &Mesh::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        mesh->ResetToDefaults();
        const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 1};
        const uint32_t indices[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0, 0);
        static const char* const kComponents[] = {"Transform", "MeshRenderer", nullptr};
        for (int i = 0; i < kMaxRenderers; ++i)
        {
            GameObject& gameObject = CreateGameObjectWithComponents("r", kComponents);
            const float x = float((i / 2) % 40) - 20.0f, y = float((i / 2) / 40 % 40) - 20.0f;
            const float z = i % 2 == 0 ? 60.0f + float(i / 3200) : -60.0f;
            gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(x, y, z));
            MeshRenderer* renderer = gameObject.QueryComponent<MeshRenderer>();
            renderer->SetSharedMesh(mesh->GetInstanceID());
            objects.push_back(&gameObject);
        }
        static const char* const kCameraComponents[] = {"Transform", "Camera", nullptr};
        camera = CreateGameObjectWithComponents("camera", kCameraComponents).QueryComponent<Camera>();
        camera->SetUseOcclusionCulling(false);
        active = kMaxRenderers;
        table->ProcessAllChanges(nullptr);
    }

    void Activate(int count)
    {
        for (int i = 0; i < kMaxRenderers; ++i)
        {
            if ((i < count) != (i < active))
                objects[size_t(i)]->SetActive(i < count);
        }
        active = count;
        table->ProcessAllChanges(nullptr);
    }

    KelvoTesting::JournalGfxDevice* device;
    RendererTypeCallbacks* table;
    std::vector<GameObject*> objects;
    Camera* camera;
    int active;
};

World& GetWorld()
{
    static World* s_World = new World(); // lives for the process: the benchmarks share it
    return *s_World;
}

int Workers(int64_t arg)
{
    return arg < 0 ? CalculateJobQueueWorkerCount(-1, GetProcessorCount()) : int(arg);
}
}

static void BM_CameraCullForFrame(benchmark::State& state)
{
    using namespace CameraCullingBenchDetail;
    World& world = GetWorld();
    world.Activate(int(state.range(0)));
    const int previous = SetJobQueueWorkerCount(Workers(state.range(1)));
    size_t visible = 0;
    for (auto _ : state)
    {
        CullingOutput results;
        world.camera->CullForFrame(results);
        visible = results.visibleNodes[kSceneNodeListDynamic].size();
        benchmark::DoNotOptimize(visible);
    }
    SetJobQueueWorkerCount(previous);
    state.counters["visible"] = double(visible);
}
// Renderers, then workers (-1: the machine's count).
BENCHMARK(BM_CameraCullForFrame)->Args({1000, 0})->Args({1000, -1})->Args({10000, 0})->Args({10000, -1})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// Baseline: the camera's planes, each renderer's world bounds tested against them in turn.
static void BM_CameraCullNaivePlaneLoop(benchmark::State& state)
{
    using namespace CameraCullingBenchDetail;
    World& world = GetWorld();
    const int count = int(state.range(0));
    world.Activate(count);
    Plane planes[6];
    float baseDistance = 0.0f;
    world.camera->CalculateCullingPlanes(planes, baseDistance);
    std::vector<int32_t> visible;
    visible.reserve(size_t(count));
    for (auto _ : state)
    {
        visible.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            const AABB& box = world.objects[size_t(i)]->QueryComponent<MeshRenderer>()->m_WorldBounds;
            bool inside = true;
            for (int p = 0; p < 6 && inside; ++p)
            {
                const Plane& plane = planes[p];
                const float reach = std::fabs(plane.normal.x) * box.m_Extent.x + std::fabs(plane.normal.y) * box.m_Extent.y +
                    std::fabs(plane.normal.z) * box.m_Extent.z;
                inside = Dot(plane.normal, box.m_Center) + plane.distance + reach >= 0.0f;
            }
            if (inside)
                visible.push_back(i);
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = double(visible.size());
}
BENCHMARK(BM_CameraCullNaivePlaneLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
