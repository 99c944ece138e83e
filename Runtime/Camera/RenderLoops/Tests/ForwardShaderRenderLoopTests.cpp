// The forward loop on the journal device: pass entries, callback nodes between the objects'
// draws, batching, and the per-object built-in values the trackers write.
#include <gtest/gtest.h>

#include <algorithm>
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RendererLightmapSetup.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/BuiltinParamNames.h"

using namespace RenderLoopTestSupport;

namespace ForwardShaderRenderLoopTestsDetail
{
// The loop's preparation over the scene's opaque (or transparent) list; released with it.
struct Prepared
{
    Prepared(RenderLoopScene& s, bool opaque, int32_t renderingPath = 1)
    {
        CreateRenderLoopContext(s.camera, *s.scene, &context);
        context->renderingPath = renderingPath;
        SetupRenderLoopCamera(*context, false);
        BuildRenderObjectLists(*context);
        loop = PrepareForwardShaderRenderLoop(*context, opaque ? context->opaque : context->transparent, opaque);
    }
    ~Prepared()
    {
        loop->Release();
        ReleaseRenderLoopContext(context);
    }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    std::vector<uint32_t> Flags() const
    {
        std::vector<uint32_t> flags;
        for (const ForwardPassEntry& entry : loop->entries)
            flags.push_back(entry.passFlags);
        return flags;
    }

    RenderLoopContext* context = nullptr;
    ForwardShaderRenderLoop* loop = nullptr;
};

uint32_t Entry(uint32_t passIndex, int32_t type, uint32_t bits)
{
    return passIndex | uint32_t(type) << 8 | bits;
}

void RunLoop(RenderLoopScene& s, int32_t renderingPath = 1)
{
    RenderLoop loop(s.camera);
    CameraShadowCache cache;
    DoRenderLoop(loop, renderingPath, s.cull, cache);
}

// One queue through the loop: preparation, sort and execution.
void RunQueue(RenderLoopScene& s, bool opaque)
{
    RenderLoopContext* context = nullptr;
    CreateRenderLoopContext(s.camera, *s.scene, &context);
    SetupRenderLoopCamera(*context, false);
    BuildRenderObjectLists(*context);
    DoForwardShaderRenderLoop(*context, opaque ? context->opaque : context->transparent, s.cull, opaque, false, false, 0);
    ReleaseRenderLoopContext(context);
}

const Vector4f& BuiltinVector(const char* name)
{
    return GetGfxDevice().GetBuiltinParamValues().vectors[BuiltinVectorIndex(name)];
}
}

using namespace ForwardShaderRenderLoopTestsDetail;

TEST(ForwardPassEntryTests, FirstAndMultipleBitsFollowTheUsablePasses)
{
    RenderLoopScene s;
    Shader* one = s.MakeShader("Test/One", {Pass("B", "FORWARDBASE"), Pass("A", "FORWARDADD")});
    Shader* two = s.MakeShader("Test/Two", {Pass("B", "FORWARDBASE"), Pass("A", "FORWARDADD"), Pass("U")});
    Shader* none = s.MakeShader("Test/Deferred", {Pass("D", "DEFERRED")});
    s.AddNode(Vector3f(0, 0, -5), {{s.MakeMaterial(one), 2000}});
    s.AddNode(Vector3f(0, 0, -5), {{s.MakeMaterial(two), 2000}});
    s.AddNode(Vector3f(0, 0, -5), {{s.MakeMaterial(none), 2000}});
    Prepared prepared(s, true);
    EXPECT_EQ((std::vector<uint32_t>{Entry(0, kPassForwardBase, kForwardPassFirst),
                  Entry(0, kPassForwardBase, kForwardPassFirst | kForwardPassMultiple),
                  Entry(2, kPassAlways, kForwardPassMultiple)}),
        prepared.Flags())
        << "no FORWARDADD without additional lights; nothing for a shader without forward or vertex-lit passes";
    EXPECT_EQ(3u, prepared.loop->lightBlockOffsets.size()) << "every object has its light set";
}

TEST(ForwardPassEntryTests, TheVertexLitPathDrawsVertexLMForLightmappedObjectsOnly)
{
    RenderLoopScene s;
    Shader* shader = s.MakeShader("Test/VertexLit", {Pass("V", "VERTEX"), Pass("L", "VERTEXLM"), Pass("B", "FORWARDBASE")});
    SharedMaterialData* material = s.MakeMaterial(shader);
    s.AddNode(Vector3f(0, 0, -5), {{material, 2000}});
    const uint32_t lightmapped = s.AddNode(Vector3f(0, 0, -5), {{material, 2000}});
    s.Node(lightmapped).drawSettings.lightmapIndex = 0xFFFD;
    Prepared prepared(s, true, 0);
    EXPECT_EQ((std::vector<uint32_t>{Entry(0, kPassVertex, kForwardPassFirst), Entry(1, kPassVertexLM, kForwardPassFirst)}),
        prepared.Flags());
}

TEST(ForwardPassEntryTests, AGrabPassRunsTheQueueAsOneJob)
{
    RenderLoopScene s;
    Shader* grab = s.MakeShader("Test/Grab", {GrabPass(), Pass("B", "FORWARDBASE")});
    s.AddNode(Vector3f(0, 0, -5), {{s.MakeMaterial(grab), 3000}});
    Prepared prepared(s, false);
    ASSERT_EQ(2u, prepared.loop->entries.size());
    EXPECT_NE(0u, prepared.loop->entries[0].passFlags & kForwardPassGrab);
    EXPECT_NE(0, prepared.loop->loopFlags & ForwardShaderRenderLoop::kFlagGrabPass);
    RunLoop(s);
    EXPECT_EQ(1u, GetLastForwardLoopStats().jobs);
    EXPECT_EQ(std::vector<std::string>{"0/0"}, DrawLog()) << "the grab draws nothing itself; the next pass draws";
}

TEST(ForwardPassEntryTests, CallbackNodesDrawBetweenTheObjectsByQueueAndTrailingOnesOnlyInTheirRange)
{
    RenderLoopScene s;
    SharedMaterialData* material = s.MakeMaterial(s.MakeShader("Test/Unlit", {Pass("B", "FORWARDBASE")}));
    s.AddNode(Vector3f(0, 0, -5), {{material, 1000}});
    s.AddNode(Vector3f(0, 0, -5), {{material, 2000}});
    s.AddNode(Vector3f(0, 0, -5), {{material, 3000}});
    s.AddCallbackNodes({1500, 2400, 2600, 4000, 5000});
    RunLoop(s);
    EXPECT_EQ((std::vector<std::string>{"0/0", "callback 1500", "1/0", "callback 2400", "callback 2600", "2/0",
                  "callback 4000"}),
        DrawLog());
}

TEST(ForwardLoopBatchingTests, ARunOfEqualDrawKeysIsOnePassSetUp)
{
    RenderLoopScene s;
    SharedMaterialData* material = s.MakeMaterial(s.MakeShader("Test/Unlit", {Pass("B", "FORWARDBASE")}));
    SharedMaterialData* other = s.MakeMaterial(s.MakeShader("Test/Other", {Pass("B", "FORWARDBASE")}));
    // Interleaved in the scene; the sort gathers each material's run.
    for (int i = 0; i < 6; ++i)
        s.AddNode(Vector3f(0, 0, -5), {{i % 3 == 2 ? other : material, 2000}});
    RunQueue(s, true);
    EXPECT_EQ(2u, GetLastForwardLoopStats().passSetups);
    EXPECT_EQ(6u, GetLastForwardLoopStats().draws);
    EXPECT_EQ(6u, DrawLog().size());
}

TEST(ForwardLoopBatchingTests, LoopFlagsFollowTheBuildSettingsThePathAndTheCameraType)
{
    struct Case
    {
        const char* name;
        bool dynamicBatching;
        int32_t cameraType;
        bool afterDeferred;
        uint8_t flags;
    };
    const Case cases[] = {
        {"dynamic batching on", true, 1, false,
            ForwardShaderRenderLoop::kFlagDynamicBatching | ForwardShaderRenderLoop::kFlagInstancing},
        {"after the deferred stages", true, 1, true, ForwardShaderRenderLoop::kFlagInstancing},
        {"setting off", false, 1, false, ForwardShaderRenderLoop::kFlagInstancing},
        {"camera type 4", false, 4, false, 0},
    };
    SettingsTests::ObjectHolder holder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderLoopScene s;
        BuildSettings* build = GetBuildSettingsPtr();
        const bool saved = build != nullptr && build->enableDynamicBatching;
        if (build != nullptr)
            build->enableDynamicBatching = c.dynamicBatching;
        s.camera.cameraType = c.cameraType;
        RenderLoopContext* context = nullptr;
        CreateRenderLoopContext(s.camera, *s.scene, &context);
        SetupRenderLoopCamera(*context, false);
        ForwardShaderRenderLoop* loop = PrepareForwardShaderRenderLoop(*context, context->opaque, true);
        loop->AddRef();
        JobFence fence;
        ForwardShaderRenderLoop::PerformRendering(*loop, fence, c.afterDeferred, false, true, 0);
        if (build != nullptr)
            EXPECT_EQ(c.flags, loop->loopFlags);
        else
            EXPECT_EQ(c.flags & ~ForwardShaderRenderLoop::kFlagDynamicBatching, loop->loopFlags);
        loop->Release();
        ReleaseRenderLoopContext(context);
        if (build != nullptr)
            build->enableDynamicBatching = saved;
    }
}

// ---- the batcher and the trackers

namespace ForwardShaderRenderLoopTestsDetail
{
struct BatcherScene
{
    BatcherScene() : batcher(GetGfxDevice(), s.scene->GetQueue(), true, false, false), trackers(batcher) {}

    RenderLoopScene s;
    DrawBatcher batcher;
    ObjectStateTrackers trackers;
    GlobalShaderState state;
};
}

TEST(DrawBatcherTests, DrawKeysShareABatchOnlyWhenEveryFieldAndTheStencilReferenceAgree)
{
    DrawKey a;
    a.flags = 3;
    a.lightmapIndices = 0xFFFFFFFFu;
    DrawKey b = a;
    EXPECT_EQ(0, CompareDrawKeys(a, b));
    b.stencilRef = 1;
    EXPECT_NE(0, CompareDrawKeys(a, b)) << "the stencil reference alone splits";
    EXPECT_EQ(0, CompareDrawKeysMaterial(a, b));
    b = a;
    b.lightmapIndices = 0;
    EXPECT_NE(0, CompareDrawKeys(a, b));
}

TEST(DrawBatcherTests, DisableBatchingTwoBatchesAtFadeZeroAndDrawsAloneWhileFading)
{
    for (float fade : {0.0f, 0.5f})
    {
        SCOPED_TRACE(fade);
        BatcherScene b;
        SerializedSubShader sub = SubShaderOf({Pass("B", "FORWARDBASE")});
        SetTag(sub.m_Tags, kShaderTagDisableBatching, "LODFading");
        Shader* shader = b.s.MakeShader("Test/LODFading", {sub});
        ASSERT_EQ(2, shader->GetParsedShader()->disableBatching);
        SharedMaterialData* material = b.s.MakeMaterial(shader);
        for (int i = 0; i < 3; ++i)
            b.s.Node(b.s.AddNode(Vector3f(0, 0, -5), {{material, 2000}})).lodFade = fade;
        ASSERT_TRUE(b.batcher.SetPass(b.state, *material, shader, *shader->GetParsedShader()->subShaders[0]->GetPass(0), 0,
            0, false));
        for (uint32_t i = 0; i < 3; ++i)
            b.batcher.AddDraw(i, 0);
        b.batcher.Finish();
        const std::vector<uint32_t> expected = fade == 0.0f ? std::vector<uint32_t>{3} : std::vector<uint32_t>{1, 1, 1};
        EXPECT_EQ(expected, SubmitSizes());
    }
}

TEST(StateTrackerTests, LODFadeWritesOnlyWhenTheSixteenthOrTheSignChanges)
{
    struct Case
    {
        float first, second;
        uint32_t writes;
    };
    const Case cases[] = {{0.51f, 0.52f, 1}, {0.49f, 0.51f, 2}, {0.0f, 0.0f, 0}, {-0.3f, -0.3000001f, 1}, {-0.3f, 0.3f, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        BatcherScene b;
        b.trackers.InitLODFadeState(b.state);
        b.trackers.writes = 0;
        b.trackers.SetLODFade(c.first);
        b.trackers.SetLODFade(c.second);
        EXPECT_EQ(c.writes, b.trackers.writes);
    }
    BatcherScene b;
    b.trackers.SetLODFade(0.51f);
    const Vector4f& fade = BuiltinVector("kelvo_LODFade");
    EXPECT_FLOAT_EQ(0.51f, fade.x);
    EXPECT_FLOAT_EQ(8.0f / 16.0f, fade.y);
}

TEST(StateTrackerTests, TheDefaultLightmapScaleOffsetIsWrittenOnceAfterALightmappedObject)
{
    BatcherScene b;
    const uint32_t lit = b.s.AddNode(Vector3f(0, 0, -5), {});
    b.s.Node(lit).drawSettings.lightmapIndex = 0;
    b.s.Node(lit).drawSettings.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    const uint32_t plain = b.s.AddNode(Vector3f(0, 0, -5), {});
    b.trackers.InitLightmapSTState();
    b.trackers.writes = 0;
    b.trackers.SetLightmapSTForNode(b.s.Node(lit));
    EXPECT_FLOAT_EQ(0.25f, BuiltinVector("kelvo_LightmapST").z);
    b.trackers.SetLightmapSTForNode(b.s.Node(plain));
    EXPECT_FLOAT_EQ(1.0f, BuiltinVector("kelvo_LightmapST").x);
    EXPECT_FLOAT_EQ(0.0f, BuiltinVector("kelvo_LightmapST").z);
    const uint32_t afterTwo = b.trackers.writes;
    EXPECT_EQ(4u, afterTwo) << "two vectors per object";
    b.trackers.SetLightmapSTForNode(b.s.Node(plain));
    EXPECT_EQ(afterTwo, b.trackers.writes) << "a second unlightmapped object writes nothing";
}

TEST(StateTrackerTests, MainLightColourAndProbesOcclusionSkipUnchangedValues)
{
    BatcherScene b;
    b.trackers.InitAll(b.state);
    b.trackers.writes = 0;
    const Vector4f color(1, 0.5f, 0.25f, 1);
    b.trackers.SetMainLightColor(&color, 0.0f);
    EXPECT_EQ(0u, b.trackers.writes) << "fade equal to the previous one";
    b.trackers.SetMainLightColor(&color, 0.5f);
    EXPECT_FLOAT_EQ(0.25f, BuiltinVector("_LightColor0").y);
    EXPECT_FLOAT_EQ(0.5f, BuiltinVector("kelvo_SHC").w);
    b.trackers.SetProbesOcclusion(Vector4f(0, 0, 0, 0.000001f));
    EXPECT_EQ(1u, b.trackers.writes);
    b.trackers.SetProbesOcclusion(Vector4f(1, 0, 0, 0));
    EXPECT_EQ(2u, b.trackers.writes);
}
