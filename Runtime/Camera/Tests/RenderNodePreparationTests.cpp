// Render node preparation.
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
