// The render-loop dispatch: render object lists, sort distances, the opaque orders, the
// camera events around the forward loop and the shared renderer scene's lifetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/SourceTree.h"

using namespace RenderLoopTestSupport;

namespace RenderLoopTestsDetail
{
// Builds the context's lists over the test scene, as DoRenderLoop does before drawing.
struct Lists
{
    Lists(RenderLoopScene& s, bool replacement = false)
    {
        CreateRenderLoopContext(s.camera, *s.scene, &context);
        SetupRenderLoopCamera(*context, replacement);
        BuildRenderObjectLists(*context);
    }
    ~Lists() { ReleaseRenderLoopContext(context); }
    Lists(const Lists&) = delete;
    Lists& operator=(const Lists&) = delete;

    RenderLoopContext* context = nullptr;
};

std::vector<uint32_t> NodesOf(const RenderObjectList& list)
{
    std::vector<uint32_t> nodes;
    for (const RenderObjectData& record : list)
        nodes.push_back(record.nodeIndex);
    return nodes;
}
}

using namespace RenderLoopTestsDetail;

TEST(RenderObjectListTests, QueuesSplitAtTheLastOpaqueQueueAndShadowOnlyNodesGiveNoRecord)
{
    RenderLoopScene s;
    Shader* shader = s.MakeShader("Test/Unlit", {Pass("P", "FORWARDBASE")});
    SharedMaterialData* material = s.MakeMaterial(shader);
    s.AddNode(Vector3f(0, 0, -5), {{material, 2500}});
    s.AddNode(Vector3f(0, 0, -5), {{material, 2501}});
    const uint32_t shadowsOnly = s.AddNode(Vector3f(0, 0, -5), {{material, 2000}});
    s.Node(shadowsOnly).drawSettings.rendererFlags |= 3u << RendererDrawSettings::kShadowCastingShift;
    s.AddNode(Vector3f(0, 0, -5), {{material, -1}, {material, 3000}}); // shader queue 2000, then transparent
    Lists lists(s);
    EXPECT_EQ((std::vector<uint32_t>{0, 3}), NodesOf(lists.context->opaque));
    EXPECT_EQ((std::vector<uint32_t>{1, 3}), NodesOf(lists.context->transparent));
    EXPECT_EQ(2000, lists.context->opaque[1].queue);
    EXPECT_EQ(2, lists.context->transparent[1].materialSlot) << "material index 1, shifted left by one";
    EXPECT_EQ(-1, lists.context->opaque[0].subShaderIndex);
}

TEST(RenderObjectListTests, AReplacementShaderKeepsOnlyMaterialsWithAMatchingSubShader)
{
    RenderLoopScene s;
    const int32_t renderType = kShaderTagRenderType;
    SerializedSubShader opaqueSub = SubShaderOf({Pass("P", "FORWARDBASE")});
    SetTag(opaqueSub.m_Tags, renderType, "Opaque");
    SerializedSubShader otherSub = SubShaderOf({Pass("P", "FORWARDBASE")});
    SetTag(otherSub.m_Tags, renderType, "Cutout");
    Shader* opaque = s.MakeShader("Test/Opaque", {opaqueSub});
    Shader* other = s.MakeShader("Test/Other", {otherSub});
    SerializedSubShader replacementSub = SubShaderOf({Pass("R", "FORWARDBASE")});
    SetTag(replacementSub.m_Tags, renderType, "Opaque");
    Shader* replacement = s.MakeShader("Test/Replacement", {SubShaderOf({Pass("X")}), replacementSub});
    s.AddNode(Vector3f(0, 0, -5), {{s.MakeMaterial(opaque), 2000}, {s.MakeMaterial(other), 2000}});
    s.camera.replacement = replacement;
    s.camera.replacementTag = renderType;
    Lists lists(s, true);
    ASSERT_EQ(1u, lists.context->opaque.size());
    EXPECT_EQ(replacement, lists.context->opaque[0].shader);
    EXPECT_EQ(1, lists.context->opaque[0].subShaderIndex);
}

TEST(RenderObjectListTests, SortDistancesFollowTheModeAndNaNBecomesAFixedValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        int32_t mode;
        Vector3f point;
        float fudge;
        float distance;
        float viewDepth;
    };
    const Case cases[] = {
        {"perspective, fudge 0: squared distance", kTransparencySortPerspective, Vector3f(3, 0, -4), 0.0f, -25.0f, 4.0f},
        {"perspective with fudge", kTransparencySortPerspective, Vector3f(3, 0, -4), 1.0f, -36.0f, 4.0f},
        {"a fudge past the distance turns positive", kTransparencySortPerspective, Vector3f(3, 0, -4), -7.0f, 4.0f, 4.0f},
        {"orthographic", kTransparencySortOrthographic, Vector3f(3, 0, -4), 0.5f, -4.5f, 4.0f},
        {"custom axis", kTransparencySortCustomAxis, Vector3f(3, 2, -4), 1.0f, -3.0f, 4.0f},
        {"NaN point", kTransparencySortPerspective, Vector3f(nan, 0, 0), 0.0f, 0.0f, 0.0f},
        {"NaN fudge", kTransparencySortOrthographic, Vector3f(0, 0, -2), nan, 0.0f, 2.0f},
    };
    RenderLoopScene s;
    s.camera.sortAxis = Vector3f(0, 1, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s.camera.sortMode = c.mode;
        Lists lists(s);
        float distance = 1.0f, viewDepth = 1.0f;
        CalculateSortDistance(*lists.context, c.point, distance, viewDepth, c.fudge);
        EXPECT_FLOAT_EQ(c.distance, distance);
        EXPECT_FLOAT_EQ(c.viewDepth, viewDepth);
    }
}

TEST(RenderObjectListTests, DefaultSortModeFollowsTheProjectionAndSortingGroupsSupplyCentreAndKey)
{
    RenderLoopScene s;
    SharedMaterialData* material = s.MakeMaterial(s.MakeShader("Test/Unlit", {Pass("P", "FORWARDBASE")}));
    const uint32_t grouped = s.AddNode(Vector3f(0, 0, -10), {{material, 3000}});
    s.Node(grouped).drawSettings.sortingGroup = 1u << 12 | 7u;
    s.AddNode(Vector3f(0, 0, -10), {{material, 3000}});
    s.scene->GetQueue().GetSortingGroups().push_back(RenderNodeSortingGroup{Vector3f(0, 0, -1), 11u});
    s.scene->GetQueue().GetSortingGroups().push_back(RenderNodeSortingGroup{Vector3f(0, 0, -2), 22u});
    {
        Lists lists(s);
        EXPECT_EQ(kTransparencySortPerspective, lists.context->sortMode);
        ASSERT_EQ(2u, lists.context->transparent.size());
        EXPECT_FLOAT_EQ(-4.0f, lists.context->transparent[0].distance) << "the group's centre";
        EXPECT_EQ(22u, lists.context->transparent[0].sortingKey);
        EXPECT_EQ(1u << 12 | 7u, lists.context->transparent[0].sortingGroupKey);
        EXPECT_FLOAT_EQ(-100.0f, lists.context->transparent[1].distance) << "no group: its own centre";
        EXPECT_EQ(RendererDrawSettings::kInitialSortingKey, lists.context->transparent[1].sortingKey);
    }
    s.camera.orthographic = true;
    Lists lists(s);
    EXPECT_EQ(kTransparencySortOrthographic, lists.context->sortMode);
}

// ---- the orders against tools/fixtures/render_object_orders.py

namespace RenderLoopTestsDetail
{
struct OrderFixture
{
    std::vector<RenderObjectData> objects;
    std::vector<RenderNode> nodes;
    std::vector<ForwardPassEntry> entries;
    // Per comparator name, the rank of each record (equal ranks: tied).
    std::map<std::string, std::vector<int32_t>> ranks;
};

OrderFixture ReadOrderFixture()
{
    OrderFixture fixture;
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Camera/RenderLoops/Tests/fixtures/RenderObjectOrders.txt"));
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "record")
        {
            RenderObjectData r{};
            RenderNode node;
            uint32_t staticCount, lightmap, passFlags;
            int32_t queue;
            in >> r.sortingKey >> queue >> r.distance >> staticCount >> node.staticBatchRoot >> node.firstSubMesh
                >> lightmap >> r.materialSortKey >> r.instancingKey >> node.secondaryOrder >> r.sortingGroupKey
                >> r.materialSlot >> passFlags;
            r.queue = int16_t(queue);
            node.drawSettings.staticBatchSubMeshCount = uint16_t(staticCount);
            node.drawSettings.lightmapIndex = uint16_t(lightmap & 0xFFFF);
            node.drawSettings.realtimeLightmapIndex = uint16_t(lightmap >> 16);
            r.nodeIndex = uint32_t(fixture.nodes.size());
            fixture.entries.push_back(ForwardPassEntry{nullptr, int32_t(fixture.objects.size()), passFlags});
            fixture.objects.push_back(r);
            fixture.nodes.push_back(node);
        }
        else if (kind == "rank")
        {
            std::string name;
            in >> name;
            int32_t rank;
            while (in >> rank)
                fixture.ranks[name].push_back(rank);
        }
    }
    return fixture;
}

// Sorts indices with the comparator; every neighbour pair must keep the fixture's rank order.
template<class Less>
void ExpectOrderAgrees(const OrderFixture& fixture, const std::string& name, Less less)
{
    SCOPED_TRACE(name);
    const std::vector<int32_t>& rank = fixture.ranks.at(name);
    ASSERT_EQ(fixture.objects.size(), rank.size());
    std::vector<int32_t> order(rank.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    std::sort(order.begin(), order.end(), less);
    for (size_t i = 1; i < order.size(); ++i)
        ASSERT_LE(rank[size_t(order[i - 1])], rank[size_t(order[i])]) << "records " << order[i - 1] << ", " << order[i];
}
}

TEST(RenderObjectOrderTests, TheFourOrdersAgreeWithTheTupleKeyRestatement)
{
    const OrderFixture f = ReadOrderFixture();
    ASSERT_GE(f.objects.size(), 200u);
    for (bool coarse : {true, false})
    {
        const std::string suffix = coarse ? "_coarse" : "_fine";
        ExpectOrderAgrees(f, "opaque" + suffix, [&](int32_t a, int32_t b) {
            return CompareRenderObjectsOpaque(f.objects[size_t(a)], f.objects[size_t(b)], f.nodes.data(), coarse);
        });
        ExpectOrderAgrees(f, "tiebreak" + suffix, [&](int32_t a, int32_t b) {
            return CompareRenderObjectsOpaqueTieBreak(f.objects[size_t(a)], f.objects[size_t(b)], f.nodes.data(), coarse);
        });
        const ForwardSortData data{f.objects.data(), f.nodes.data(), coarse};
        ExpectOrderAgrees(f, "forward_opaque" + suffix, [&](int32_t a, int32_t b) {
            return CompareForwardOpaque(f.entries[size_t(a)], f.entries[size_t(b)], data);
        });
    }
    const ForwardSortData data{f.objects.data(), f.nodes.data(), false};
    ExpectOrderAgrees(f, "forward_transparent", [&](int32_t a, int32_t b) {
        return CompareForwardTransparent(f.entries[size_t(a)], f.entries[size_t(b)], data);
    });
}

TEST(RenderObjectOrderTests, StaticallyBatchedRecordsOfOneMaterialOrderByBatchThenFirstSubMesh)
{
    RenderNode nodes[3];
    for (RenderNode& node : nodes)
        node.drawSettings.staticBatchSubMeshCount = 2;
    nodes[0].staticBatchRoot = 9;
    nodes[1].staticBatchRoot = 4;
    nodes[1].firstSubMesh = 6;
    nodes[2].staticBatchRoot = 4;
    nodes[2].firstSubMesh = 2;
    RenderObjectData records[3]{};
    for (uint32_t i = 0; i < 3; ++i)
    {
        records[i].nodeIndex = i;
        records[i].materialSortKey = 5;
        records[i].distance = -float(i);
    }
    std::vector<uint32_t> order{0, 1, 2};
    std::sort(order.begin(), order.end(),
        [&](uint32_t a, uint32_t b) { return CompareRenderObjectsOpaque(records[a], records[b], nodes, false); });
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 0}), order);
}

// ---- DoRenderLoop

TEST(DoRenderLoopTests, AForwardRenderFiresTheLoopEventsInOrderAndClearsFirst)
{
    struct Case
    {
        const char* name;
        bool skybox;
        bool withObjects;
        std::vector<int32_t> events;
    };
    const Case cases[] = {
        {"objects", false, true, {10, 11, 12, 13, 16, 17}},
        {"skybox", true, true, {10, 11, 14, 15, 12, 13, 16, 17}},
        {"no objects", false, false, {10, 11, 12, 13, 16, 17}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderLoopScene s;
        s.camera.skybox = c.skybox;
        if (c.withObjects)
        {
            SharedMaterialData* material = s.MakeMaterial(s.MakeShader("Test/Unlit", {Pass("P", "FORWARDBASE")}));
            s.AddNode(Vector3f(0, 0, -5), {{material, 2000}});
            s.AddNode(Vector3f(0, 0, -6), {{material, 3000}});
        }
        RenderLoop loop(s.camera);
        CameraShadowCache cache;
        DoRenderLoop(loop, 1, s.cull, cache);
        EXPECT_EQ(c.events, s.camera.events);
        ASSERT_FALSE(s.camera.log.empty());
        EXPECT_EQ("Clear", s.camera.log.front()) << "the opaque queue clears before its first event";
        EXPECT_EQ(1, std::count(s.camera.log.begin(), s.camera.log.end(), "Clear"));
        EXPECT_EQ(1, std::count(s.camera.log.begin(), s.camera.log.end(), "SetupRender 4"));
        EXPECT_EQ(c.withObjects ? (std::vector<std::string>{"0/0", "1/0"}) : std::vector<std::string>{}, DrawLog());
        EXPECT_EQ(nullptr, loop.context) << "the context goes with the render";
        EXPECT_EQ(1, s.scene->GetRefCount()) << "only the culling results hold the scene afterwards";
    }
}

TEST(DoRenderLoopTests, TheSceneIsBuiltOncePerCullingResultAndReleasedWithTheLastHolder)
{
    RenderLoopScene s;
    SharedRendererScene* scene = s.scene;
    EXPECT_EQ(scene, GetOrCreateSharedRendererScene(s.cull));
    EXPECT_EQ(1, scene->GetRefCount());
    scene->AddRef(); // a pass that outlives the culling step
    ReleaseSharedRendererScene(s.cull);
    EXPECT_EQ(nullptr, s.cull.rendererScene);
    EXPECT_EQ(1, scene->GetRefCount());
    RenderLoopContext* context = nullptr;
    CreateRenderLoopContext(s.camera, *scene, &context);
    EXPECT_EQ(2, scene->GetRefCount());
    AddRenderLoopContextReference(*context);
    ReleaseRenderLoopContext(context);
    EXPECT_NE(nullptr, context) << "one reference left";
    ReleaseRenderLoopContext(context);
    EXPECT_EQ(nullptr, context) << "the last release clears the holder";
    EXPECT_EQ(1, scene->GetRefCount());
    scene->Release();
    s.scene = GetOrCreateSharedRendererScene(s.cull); // a new one for the fixture's release
    EXPECT_EQ(1, s.scene->GetRefCount());
}

TEST(DoRenderLoopTests, ProvidersRunInOrderWithTheCountOfThePreviousOne)
{
    struct Provider final : RenderNodeProvider
    {
        Provider(uint32_t add, std::vector<std::string>& log) : m_Add(add), m_Log(log) {}
        uint32_t AppendNodes(RenderNodeQueue&, uint32_t count, const void*, const void*, PageAllocator&) override
        {
            m_Log.push_back("append " + std::to_string(count));
            return count + m_Add;
        }
        void Finish() override { m_Log.push_back("finish"); }
        uint32_t m_Add;
        std::vector<std::string>& m_Log;
    };
    std::vector<std::string> log;
    Provider a(2, log), b(3, log);
    RenderNodeProviderList providers(kMemTempAlloc);
    providers.push_back(&a);
    providers.push_back(&b);
    RenderNodeQueue queue;
    EXPECT_EQ(6u, RunRenderNodeProviders(providers, queue, 1, nullptr, nullptr, queue.GetPageAllocator()));
    FinishRenderNodeProviders(providers);
    EXPECT_EQ((std::vector<std::string>{"append 1", "append 3", "finish", "finish"}), log);
    EXPECT_TRUE(providers.empty());
}

TEST(DoRenderLoopTests, OpaqueImageEffectsRunBetweenTheirEventsWithStereoCubemapsOff)
{
    RecordingCamera camera;
    RenderLoop loop(camera);
    GlobalShaderState& state = GetGlobalShaderState();
    constexpr int32_t kStereoCubemap = 31;
    state.keywords.Enable(kStereoCubemap);
    RenderImageEffectsOpaque(loop, true);
    RenderImageEffectsOpaque(loop, false);
    EXPECT_TRUE(state.keywords.IsEnabled(kStereoCubemap)) << "restored afterwards";
    state.keywords.Disable(kStereoCubemap);
    EXPECT_EQ((std::vector<std::string>{"Event 12", "ImageEffectsOpaque", "SetupRender 4", "Event 13", "Event 18",
                  "ImageEffects", "SetupRender 4", "Event 19"}),
        camera.log);
}
