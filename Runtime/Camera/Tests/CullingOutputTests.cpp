// Culling results: their buffers, shared objects and the visible-renderer callbacks.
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

namespace
{
// ---- the container

struct SlowWriter
{
    std::atomic<bool> done{false};
    int* buffer = nullptr;
};

void WriteLateJob(void* userData)
{
    SlowWriter& writer = *static_cast<SlowWriter*>(userData);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    writer.buffer[0] = 42; // freed too early, this is a use after free
    writer.done.store(true);
}

TEST(CullingOutputTests, DestroyingWaitsForRunningJobsBeforeFreeingBuffers)
{
    SlowWriter mainWriter, lightWriter;
    {
        CullingOutput output;
        mainWriter.buffer = static_cast<int*>(KELVO_MALLOC(kMemTempJobAlloc, 64));
        output.workBuffers[2] = mainWriter.buffer;
        ScheduleJob(output.mainFences[3], WriteLateJob, &mainWriter);

        output.lights.resize(1);
        lightWriter.buffer = static_cast<int*>(KELVO_MALLOC(kMemTempJobAlloc, 64));
        output.lights[0].workBuffers[5] = lightWriter.buffer;
        ScheduleJob(output.lights[0].fence, WriteLateJob, &lightWriter);
    }
    EXPECT_TRUE(mainWriter.done.load());
    EXPECT_TRUE(lightWriter.done.load());
}

TEST(CullingOutputTests, SyncFencesClearsEveryFence)
{
    std::atomic<int> ran{0};
    auto count = [](void* userData) { static_cast<std::atomic<int>*>(userData)->fetch_add(1); };
    CullingOutput output;
    output.lights.resize(2);
    JobFence* fences[] = {&output.mainFences[0], &output.mainFences[3], &output.furtherFences[1], &output.finalFence,
        &output.lights[1].fence};
    for (JobFence* fence : fences)
        ScheduleJob(*fence, count, &ran);
    output.SyncFences();
    EXPECT_EQ(5, ran.load());
    for (JobFence* fence : fences)
        EXPECT_TRUE(fence->IsEmpty());
}

struct CountedShared final : public SharedCullingObject
{
    explicit CountedShared(int& destroyed) : SharedCullingObject(kMemDefault), m_Destroyed(destroyed) {}
    ~CountedShared() override { ++m_Destroyed; }
    int& m_Destroyed;
};

TEST(CullingOutputTests, DestroyingACopyLeavesTheSourcesSharedObjectsAlive)
{
    int destroyed = 0;
    CountedShared* shared = KELVO_NEW(CountedShared, kMemDefault)(destroyed);
    {
        CullingOutput source;
        source.sharedReferences.push_back(shared);
        source.useSharedFlags[1] = true;
        {
            CullingOutput copy;
            CullingOutput::CopySharedReferences(source, copy);
            ASSERT_EQ(1u, copy.sharedReferences.size());
            EXPECT_TRUE(copy.useSharedFlags[1]);
            EXPECT_EQ(2, shared->GetRefCount());
        }
        EXPECT_EQ(0, destroyed);
        EXPECT_EQ(1, shared->GetRefCount());
    }
    EXPECT_EQ(1, destroyed);
}

TEST(CullingOutputTests, DestroyingReleasesTheSharedCullingDataReference)
{
    int destroyed = 0;
    CountedShared* shared = KELVO_NEW(CountedShared, kMemDefault)(destroyed);
    shared->Retain();
    {
        CullingOutput output;
        output.sharedCullingData = shared;
    }
    EXPECT_EQ(0, destroyed);
    shared->Release();
    EXPECT_EQ(1, destroyed);
}

struct ReleaseRecorder final : public IUmbra, public ITerrainManager
{
    void ReleaseOcclusionData(OcclusionCullingData* data) override { occlusion.push_back(data); }
    void ReleaseCullingHandle(TerrainCullingData* handle) override { terrain.push_back(handle); }
    std::vector<OcclusionCullingData*> occlusion;
    std::vector<TerrainCullingData*> terrain;
};

TEST(CullingOutputTests, DestroyingHandsOcclusionAndTerrainHandlesToTheirModules)
{
    ReleaseRecorder modules;
    SetIUmbra(&modules);
    SetITerrainManager(&modules);
    OcclusionCullingData* mainData = reinterpret_cast<OcclusionCullingData*>(uintptr_t(0x10));
    OcclusionCullingData* lightData = reinterpret_cast<OcclusionCullingData*>(uintptr_t(0x20));
    TerrainCullingData* terrainHandle = reinterpret_cast<TerrainCullingData*>(uintptr_t(0x30));
    {
        CullingOutput output;
        output.occlusionData = mainData;
        output.lights.resize(2);
        output.lights[1].occlusionData = lightData;
        output.terrainCulling = terrainHandle;
    }
    SetIUmbra(nullptr);
    SetITerrainManager(nullptr);
    EXPECT_EQ((std::vector<OcclusionCullingData*>{mainData, lightData}), modules.occlusion);
    EXPECT_EQ(std::vector<TerrainCullingData*>{terrainHandle}, modules.terrain);

    // Without the modules installed nothing is called and nothing crashes.
    CullingOutput alone;
    alone.occlusionData = mainData;
}

TEST(CullingOutputTests, ConstructionStartsEmptyWithItsDefaults)
{
    CullingOutput output;
    for (int kind = 0; kind < kVisibleRendererKindCount; ++kind)
    {
        EXPECT_TRUE(output.visibleByKind[kind].empty());
        EXPECT_EQ(kMemTempJobAlloc.identifier, output.visibleByKind[kind].get_memory_label().identifier);
    }
    EXPECT_TRUE(output.enabledFlags[0] && output.enabledFlags[1]);
    EXPECT_EQ(-1.0f, output.shadowDistance);
    EXPECT_TRUE(output.mainFences[0].IsEmpty());
    EXPECT_EQ(nullptr, output.workBuffers[5]);
}

// ---- callbacks

struct CallRecord
{
    std::vector<std::string> calls;
};
CallRecord g_Calls;
VisibleRendererCallbackList* g_SelfRemovingList = nullptr;

void First(BaseRenderer* const*, int count, const CullingViewInfo&)
{
    g_Calls.calls.push_back("first " + std::to_string(count));
}
void SelfRemoving(BaseRenderer* const*, int, const CullingViewInfo&)
{
    g_Calls.calls.push_back("self-removing");
    g_SelfRemovingList->Unregister(SelfRemoving);
}
void Third(BaseRenderer* const*, int, const CullingViewInfo& view)
{
    g_Calls.calls.push_back("third " + std::to_string(view.farPlane));
}
void WithUserData(const void* userData, BaseRenderer* const* renderers, int count, const CullingViewInfo&)
{
    g_Calls.calls.push_back(std::string(static_cast<const char*>(userData)) + " " + std::to_string(count) +
        (renderers[0] == reinterpret_cast<BaseRenderer*>(uintptr_t(8)) ? " ok" : " wrong"));
}

class VisibleRendererCallbackTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (int kind = 0; kind < kVisibleRendererKindCount; ++kind)
        {
            VisibleRendererCallbackList& list = GetVisibleRendererCallbacks(kind);
            list.Unregister(First);
            list.Unregister(SelfRemoving);
            list.Unregister(Third);
            list.Unregister(WithUserData, kUserText);
        }
        g_Calls.calls.clear();
    }
    static constexpr const char* kUserText = "user";
};

TEST_F(VisibleRendererCallbackTest, OnlyKindsWithRenderersCallTheirCallbacksWithUserData)
{
    GetVisibleRendererCallbacks(3).Register(First);
    GetVisibleRendererCallbacks(5).Register(WithUserData, kUserText);
    dynamic_array<BaseRenderer*> lists[kVisibleRendererKindCount];
    lists[5].push_back(reinterpret_cast<BaseRenderer*>(uintptr_t(8)));
    lists[5].push_back(nullptr);
    lists[7].push_back(nullptr); // a kind without callbacks
    CullingViewInfo view;
    DispatchVisibleRenderers(lists, view);
    EXPECT_EQ(std::vector<std::string>{"user 2 ok"}, g_Calls.calls);
    EXPECT_EQ(3, GetRendererKind(64 + 3));
}

TEST_F(VisibleRendererCallbackTest, ACallbackThatUnregistersItselfLeavesTheOthersCalledInOrder)
{
    VisibleRendererCallbackList& list = GetVisibleRendererCallbacks(2);
    g_SelfRemovingList = &list;
    list.Register(First);
    list.Register(SelfRemoving);
    list.Register(Third);
    BaseRenderer* renderers[2] = {};
    CullingViewInfo view;
    view.farPlane = 9.0f;
    DispatchRendererKind(list, renderers, 2, view);
    EXPECT_EQ((std::vector<std::string>{"first 2", "self-removing", "third 9.000000"}), g_Calls.calls);
    EXPECT_EQ(2, list.GetCount());
    EXPECT_FALSE(list.NeedsCompaction());

    g_Calls.calls.clear();
    DispatchRendererKind(list, renderers, 1, view);
    EXPECT_EQ((std::vector<std::string>{"first 1", "third 9.000000"}), g_Calls.calls);
}
}
