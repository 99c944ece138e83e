#pragma once
// Shared by the LOD group and billboard tests: the lines of the numpy fixture written by
// tools/fixtures/lod_billboard_values.py, and a world with the renderer classes, a renderer
// type table and a private LOD group manager installed as the global one.

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Clock.h"
#include "Runtime/Graphics/BillboardRenderer.h"
#include "Runtime/Graphics/LODGroup.h"
#include "Runtime/Graphics/LODGroupManager.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace LODBillboardTests
{
// One fixture line split at "->": the inputs after the kind word and the expected values.
struct ValueLine
{
    std::vector<double> in;
    std::vector<std::string> out;
};

// Every line of the kind, in file order.
inline std::vector<ValueLine> ReadValueLines(const char* kind)
{
    const std::string text = KelvoTesting::ReadSourceTreeFile("Runtime/Graphics/Tests/fixtures/LODBillboardValues.txt");
    std::vector<ValueLine> lines;
    std::istringstream file(text);
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word != kind)
            continue;
        ValueLine parsed;
        bool after = false;
        while (words >> word)
        {
            if (word == "->")
                after = true;
            else if (after)
                parsed.out.push_back(word);
            else
                parsed.in.push_back(std::stod(word));
        }
        lines.push_back(parsed);
    }
    EXPECT_FALSE(lines.empty()) << kind;
    return lines;
}

class LODWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = std::make_unique<KelvoTesting::GameObjectWorld>([](MessageHandler&) {
            Renderer::InitializeClass();
            MeshRenderer::InitializeClass();
            MeshFilter::InitializeClass();
        });
        table = std::make_unique<RendererTypeCallbacks>(GetTransformChangeDispatch());
        SetRendererTypeCallbacks(table.get());
        ASSERT_TRUE(MeshRenderer::RegisterTypeCallbacks(*table));
        ASSERT_TRUE(BillboardRenderer::RegisterTypeCallbacks(*table));
        Renderer::PostInitializeClass();
        manager = std::make_unique<LODGroupManager>();
        previousManager = SetLODGroupManager(manager.get());
        previousClock = managed::InstallClock(&clock);
    }
    void TearDown() override
    {
        if (Transform* identity = Renderer::GetIdentityTransform())
            world->DestroyGameObject(identity->GetGameObject());
        world.reset();
        SetLODGroupManager(previousManager);
        manager.reset();
        SetRendererTypeCallbacks(nullptr);
        table.reset();
        Renderer::CleanupClass();
        MeshRenderer::CleanupClass();
        MeshRenderer::SetTransformFrame(0);
        managed::InstallClock(previousClock);
    }

    GameObject& MakeObject(const char* name, bool active = true) { return world->CreateGameObject(name, nullptr, active); }
    static Transform& TransformOf(GameObject& gameObject) { return KelvoTesting::GameObjectWorld::TransformOf(gameObject); }

    // A group on a new object with LODs of the heights (no renderers).
    LODGroup& MakeGroup(const char* name, const std::vector<float>& heights, bool active = true)
    {
        GameObject& gameObject = MakeObject(name, active);
        LODGroup& group = world->AddComponent<LODGroup>(gameObject);
        group.GetLODsForEditing().clear();
        for (float height : heights)
        {
            LOD lod;
            lod.screenRelativeHeight = height;
            group.GetLODsForEditing().push_back(lod);
        }
        group.UpdateRecord();
        return group;
    }

    // The camera data is refreshed only when the clock moved on.
    LODMaskResult Select(int32_t camera, const LODParameters& parameters, float deltaTime = 0.0f)
    {
        clock.now += 0.01;
        return manager->CalculateLODMasks(camera, parameters, deltaTime);
    }

    SettingsTests::ObjectHolder objects;
    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
    std::unique_ptr<RendererTypeCallbacks> table;
    std::unique_ptr<LODGroupManager> manager;
    LODGroupManager* previousManager = nullptr;
    managed::VirtualClock clock{100.0};
    managed::Clock* previousClock = nullptr;
};
}
