// Frustum culling of 100,000 boxes: the four-wide test over prepared planes against the
// plane-by-plane frustum test per box, same boxes and planes, counting the visible ones.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"

namespace IntersectionBenchDetail
{
constexpr int kBoxes = 100000;

struct Scene
{
    std::vector<AABB> boxes;
    Plane planes[6];
    OptimizedPlaneGroup groups[2];
    int paddedCount = 0;

    Scene()
    {
        std::mt19937 random(76);
        std::uniform_real_distribution<float> position(-100.0f, 100.0f), size(0.1f, 3.0f);
        for (int i = 0; i < kBoxes; ++i)
            boxes.emplace_back(Vector3f(position(random), position(random), position(random)),
                Vector3f(size(random), size(random), size(random)));
        // A box-shaped frustum of half-size 50 around the origin, slightly tilted.
        const float s = std::sqrt(0.5f);
        planes[0] = Plane(Vector3f(1, 0, 0), 50);
        planes[1] = Plane(Vector3f(-1, 0, 0), 50);
        planes[2] = Plane(Vector3f(0, s, s), 50);
        planes[3] = Plane(Vector3f(0, -s, -s), 50);
        planes[4] = Plane(Vector3f(0, -s, s), 50);
        planes[5] = Plane(Vector3f(0, s, -s), 50);
        paddedCount = PrepareOptimizedPlanes(planes, 6, groups);
    }
};

const Scene& GetScene()
{
    static const Scene s_Scene;
    return s_Scene;
}

void BM_IntersectAABBOptimizedPlanes(benchmark::State& state)
{
    const Scene& scene = GetScene();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : scene.boxes)
            visible += IntersectAABBOptimizedPlanes(box, scene.groups, scene.paddedCount) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_IntersectAABBOptimizedPlanes);

void BM_IntersectAABBFrustumPerBox(benchmark::State& state)
{
    const Scene& scene = GetScene();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : scene.boxes)
            visible += IntersectAABBFrustum(box, scene.planes) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_IntersectAABBFrustumPerBox);
}
