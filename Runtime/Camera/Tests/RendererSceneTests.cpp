// The renderer scene.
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
