// Scene node culling.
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
