// LOD selection for 10,000 registered groups of 3 cross-faded LODs, scattered over 1 km:
// CalculateLODMasks against a plain loop that finds each group's first LOD by distance
// without fades (goal: at most 1.5 times its time).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#include "Platform/ScriptRuntime/Clock.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/LODGroup.h"
#include "Runtime/Graphics/LODGroupManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/EngineCoreStart.h"
#include "Runtime/Transform/Transform.h"

namespace LODGroupBenchDetail
{
constexpr int kGroups = 10000;

struct World
{
    World()
    {
        KelvoTesting::EnsureBenchEngineCore();
        manager = new LODGroupManager();
        SetLODGroupManager(manager);
        managed::InstallClock(&clock);
        static const char* const kComponents[] = {"Transform", "LODGroup", nullptr};
        for (int g = 0; g < kGroups; ++g)
        {
            GameObject& gameObject = CreateGameObjectWithComponents("g", kComponents);
            gameObject.QueryComponent<Transform>()->SetLocalPosition(
                Vector3f(float(g % 100) * 10.0f, 0.0f, float(g / 100) * 10.0f));
            LODGroup* group = gameObject.QueryComponent<LODGroup>();
            group->GetLODsForEditing().clear();
            for (float height : {0.6f, 0.3f, 0.1f})
            {
                LOD lod;
                lod.screenRelativeHeight = height;
                lod.fadeTransitionWidth = 0.2f;
                group->GetLODsForEditing().push_back(lod);
            }
            group->SetSize(10.0f);
            group->SetFadeMode(kLODFadeCrossFade);
            group->UpdateRecord();
        }
        parameters.cameraPosition = Vector3f(500, 20, 500);
    }

    LODGroupManager* manager;
    managed::VirtualClock clock{1.0};
    LODParameters parameters;
};

World& GetWorld()
{
    static World* s_World = new World(); // lives for the process
    return *s_World;
}

void BM_LODCalculateLODMasksTenThousandCrossFadedGroups(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        world.clock.now += 0.01;
        const LODMaskResult result = world.manager->CalculateLODMasks(1, world.parameters, 0.016f);
        benchmark::DoNotOptimize(result.masks[kGroups / 2]);
    }
    state.counters["groups"] = double(world.manager->GetRecordCount() - 1);
}
BENCHMARK(BM_LODCalculateLODMasksTenThousandCrossFadedGroups);

// Baseline: the first LOD whose distance lies past the camera's relative distance, no fades.
void BM_LODPlainFirstLODLoopTenThousandGroups(benchmark::State& state)
{
    World& world = GetWorld();
    const LODGroupManager& manager = *world.manager;
    std::vector<uint8_t> masks(manager.GetRecordCount());
    const float scale = 2.0f * std::tan(60.0f / 360.0f * 6.2831853f * 0.5f);
    for (auto _ : state)
    {
        for (uint32_t r = 1; r < manager.GetRecordCount(); ++r)
        {
            const LODSelectionRecord& record = manager.GetRecord(r);
            const float d = scale * Magnitude(record.worldReferencePoint - world.parameters.cameraPosition);
            uint8_t mask = 0;
            for (uint32_t i = 0; i < record.lodCount; ++i)
                if (record.distances[i] > d)
                {
                    mask = uint8_t(1u << i);
                    break;
                }
            masks[r] = mask;
        }
        benchmark::DoNotOptimize(masks.data());
    }
}
BENCHMARK(BM_LODPlainFirstLODLoopTenThousandGroups);
}
