#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace RendererTypeCallbacksTestsDetail
{
using KelvoTesting::GameObjectWorld;

class RendererDouble final : public IRendererTypeMember
{
public:
    RendererDouble(Transform& transform, int32_t type) : transform(transform), type(type) {}
    int32_t GetRendererTypeIndex() const override { return type; }
    Transform& GetRendererTransform() const override { return transform; }
    int32_t GetRendererSceneHandle() const override { return sceneHandle; }

    Transform& transform;
    int32_t type;
    int32_t sceneHandle = 0;
};

// What the callbacks saw, in order; the update calls may come from workers.
struct Journal
{
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<std::pair<Transform*, uint64_t>> updated;
    std::vector<RendererTypeJobData> singleHeaders;

    void Add(const std::string& e)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(e);
    }
};
Journal* g_Journal = nullptr;

template<int kType>
struct TypeCallbacks
{
    struct JobData : RendererTypeJobData
    {
        int flag;
    };
    static void Update(void* data, int, const TransformAccess* accesses, const uint64_t* changed, int count)
    {
        std::lock_guard<std::mutex> hold(g_Journal->lock);
        g_Journal->events.push_back("update " + std::to_string(kType));
        for (int i = 0; i < count; ++i)
            g_Journal->updated.push_back({accesses[i].hierarchy->transforms[accesses[i].index], changed[i]});
        if (static_cast<JobData*>(data)->renderer != nullptr || count == 1)
            g_Journal->singleHeaders.push_back(*static_cast<JobData*>(data));
    }
    static RendererTypeJobData* CreateBatch(void*, int flag)
    {
        g_Journal->Add("create " + std::to_string(kType));
        JobData* data = new JobData();
        data->flag = flag;
        data->renderer = nullptr;
        return data;
    }
    static RendererTypeJobData* CreateSingle(void*, IRendererTypeMember& renderer, int flag)
    {
        g_Journal->Add("single " + std::to_string(kType));
        JobData* data = new JobData();
        data->flag = flag;
        data->renderer = &renderer;
        return data;
    }
    static void Finish(RendererTypeJobData* data, int flag)
    {
        g_Journal->Add("finish " + std::to_string(kType) + " flag " + std::to_string(flag) + " job flag " +
            std::to_string(static_cast<JobData*>(data)->flag));
        delete static_cast<JobData*>(data);
    }
};

template<int kType>
bool RegisterType(RendererTypeCallbacks& table, uint64_t extraMask = 0, bool single = true)
{
    using C = TypeCallbacks<kType>;
    return table.Register(kType, extraMask, &C::Update, &C::CreateBatch, single ? &C::CreateSingle : nullptr, &C::Finish);
}

class RendererTypeCallbacksTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = std::make_unique<GameObjectWorld>();
        table = std::make_unique<RendererTypeCallbacks>(GetTransformChangeDispatch());
        g_Journal = &journal;
    }
    void TearDown() override
    {
        table.reset();
        renderers.clear();
        world.reset();
        g_Journal = nullptr;
    }
    RendererDouble& MakeRenderer(const char* name, int32_t type)
    {
        GameObject& g = world->CreateGameObject(name, nullptr, true);
        renderers.push_back(std::make_unique<RendererDouble>(GameObjectWorld::TransformOf(g), type));
        return *renderers.back();
    }
    std::vector<Transform*> UpdatedTransforms()
    {
        std::vector<Transform*> out;
        for (auto& u : journal.updated)
            out.push_back(u.first);
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<GameObjectWorld> world;
    std::unique_ptr<RendererTypeCallbacks> table;
    std::vector<std::unique_ptr<RendererDouble>> renderers;
    Journal journal;
};

TEST_F(RendererTypeCallbacksTests, RegistrationMakesANamedSystemAndTheRendererSystemMask)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    ASSERT_TRUE(RegisterType<kRendererMesh>(*table, 1ull << 60));
    const int32_t system = table->GetSystem(kRendererMesh);
    ASSERT_GE(system, 0);
    EXPECT_STREQ("MeshRenderer", dispatch.GetSystemName(system));
    EXPECT_EQ((1ull << 60) | (1ull << system), table->GetInterestMask(kRendererMesh));
    EXPECT_EQ(1ull << system, dispatch.GetSystemsForKinds(RendererTypeCallbacks::kRendererChangeKinds) & (1ull << system));
    EXPECT_EQ(dispatch.GetSystemsForKinds(RendererTypeCallbacks::kRendererSystemKind), table->GetRendererSystemMask());

    ASSERT_TRUE(RegisterType<kRendererSprite>(*table));
    EXPECT_STREQ("SpriteRenderer", dispatch.GetSystemName(table->GetSystem(kRendererSprite)));
    EXPECT_NE(0u, table->GetRendererSystemMask() & (1ull << table->GetSystem(kRendererSprite)));
    EXPECT_STREQ("QuadTreeBatchedNodeRenderer", GetRendererTypeName(kRendererQuadTreeBatchedNode));
    EXPECT_EQ(nullptr, GetRendererTypeName(kRendererTypeCount));

    LogCapture log;
    EXPECT_FALSE(RegisterType<kRendererMesh>(*table));
    EXPECT_FALSE(table->Register(kRendererTypeCount, 0, nullptr, nullptr, nullptr, nullptr));
    const std::vector<std::string> messages = {"Renderer type MeshRenderer is already registered",
        "Renderer type 14 is out of range"};
    EXPECT_EQ(messages, log.Messages());

    // Destroying the table gives the systems back.
    const uint64_t systems = (1ull << table->GetSystem(kRendererMesh)) | (1ull << table->GetSystem(kRendererSprite));
    table.reset();
    EXPECT_EQ(0u, dispatch.GetRegisteredSystems() & systems);
}

TEST_F(RendererTypeCallbacksTests, AddedRendererIsUpdatedOnceByTheNextProcessingThoughItNeverMoved)
{
    ASSERT_TRUE(RegisterType<kRendererMesh>(*table));
    ASSERT_TRUE(RegisterType<kRendererLine>(*table));
    RendererDouble& mesh = MakeRenderer("mesh", kRendererMesh);
    RendererDouble& line = MakeRenderer("line", kRendererLine);
    table->AddRenderer(mesh);
    table->AddRenderer(line);
    EXPECT_FALSE(table->IsUpToDate(mesh));

    int context = 0;
    table->ProcessAllChanges(&context);
    const std::vector<std::string> expected = {"create 1", "create 6", "update 1", "update 6", "finish 1 flag 1 job flag 1",
        "finish 6 flag 1 job flag 1"};
    EXPECT_EQ(expected, journal.events);
    ASSERT_EQ(2u, journal.updated.size());
    EXPECT_EQ(&mesh.transform, journal.updated[0].first);
    EXPECT_EQ(&line.transform, journal.updated[1].first);
    EXPECT_TRUE(table->IsUpToDate(mesh));

    // Nothing moved since: the update callbacks see nothing.
    journal.events.clear();
    journal.updated.clear();
    table->ProcessAllChanges(&context);
    EXPECT_TRUE(journal.updated.empty());

    line.transform.SetPosition(Vector3f(1, 2, 3));
    table->ProcessChanges(&context, kRendererMesh);
    EXPECT_TRUE(journal.updated.empty());
    table->ProcessChanges(&context, kRendererLine);
    ASSERT_EQ(1u, journal.updated.size());
    EXPECT_EQ(&line.transform, journal.updated[0].first);

    // A removed renderer is no longer collected.
    table->RemoveRenderer(line);
    journal.updated.clear();
    line.transform.SetPosition(Vector3f(4, 5, 6));
    table->ProcessAllChanges(&context);
    EXPECT_TRUE(journal.updated.empty());
    table->ProcessChanges(&context, kRendererSprite);  // not registered: nothing
}

TEST_F(RendererTypeCallbacksTests, SingleUpdateRunsOnlyForAMovedRendererWithItsChangedBits)
{
    ASSERT_TRUE(RegisterType<kRendererMesh>(*table));
    RendererDouble& mesh = MakeRenderer("mesh", kRendererMesh);
    table->AddRenderer(mesh);
    int context = 0;
    table->ProcessAllChanges(&context);
    journal.events.clear();
    journal.updated.clear();
    journal.singleHeaders.clear();

    table->UpdateSingleRenderer(mesh, &context);
    EXPECT_TRUE(journal.events.empty());  // up to date

    mesh.transform.SetPosition(Vector3f(1, 0, 0));
    EXPECT_FALSE(table->IsUpToDate(mesh));
    int tableContext = 0;
    table->SetContext(&tableContext);
    table->UpdateSingleRenderer(mesh, &context);
    const std::vector<std::string> expected = {"single 1", "update 1", "finish 1 flag 1 job flag 1"};
    EXPECT_EQ(expected, journal.events);
    const uint64_t bit = 1ull << table->GetSystem(kRendererMesh);
    ASSERT_EQ(1u, journal.updated.size());
    EXPECT_EQ(bit, journal.updated[0].second);
    ASSERT_EQ(1u, journal.singleHeaders.size());
    EXPECT_EQ(&tableContext, journal.singleHeaders[0].context);
    EXPECT_EQ(bit, journal.singleHeaders[0].systemBit);
    EXPECT_EQ(&mesh, journal.singleHeaders[0].renderer);
    EXPECT_TRUE(table->IsUpToDate(mesh));

    // Without a scene handle the job data carries no renderer.
    mesh.sceneHandle = -1;
    table->MarkTransformChanged(mesh);
    journal.singleHeaders.clear();
    table->UpdateSingleRenderer(mesh, &context);
    ASSERT_EQ(1u, journal.singleHeaders.size());
    EXPECT_EQ(nullptr, journal.singleHeaders[0].renderer);
}

TEST_F(RendererTypeCallbacksTests, TypesWithoutSystemOrSingleCallbackAreNeverUpToDateOrUpdatedSingly)
{
    ASSERT_TRUE(RegisterType<kRendererTrail>(*table, 0, false));
    RendererDouble& unregistered = MakeRenderer("sprite", kRendererSprite);
    RendererDouble& trail = MakeRenderer("trail", kRendererTrail);
    table->AddRenderer(unregistered);
    table->AddRenderer(trail);
    EXPECT_FALSE(table->IsUpToDate(unregistered));
    table->UpdateSingleRenderer(unregistered, nullptr);
    table->UpdateSingleRenderer(trail, nullptr);
    EXPECT_TRUE(journal.events.empty());
}

TEST_F(RendererTypeCallbacksTests, ExtraCallbacksGetTheContextAndTheTableWord)
{
    static std::vector<std::pair<void*, void*>> calls;
    calls.clear();
    table->SetExtraCallback(kRendererSprite, [](void* context, void* word) { calls.push_back({context, word}); });
    table->SetExtraCallback(kRendererTypeCount, [](void*, void*) { calls.push_back({nullptr, nullptr}); });
    int context = 0, word = 0;
    table->SetContext(&word);
    table->InvokeExtraCallbacks(&context);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(&context, calls[0].first);
    EXPECT_EQ(&word, calls[0].second);
}

TEST_F(RendererTypeCallbacksTests, WorkerCountsGiveTheSameUpdates)
{
    ASSERT_TRUE(RegisterType<kRendererMesh>(*table));
    std::vector<RendererDouble*> all;
    for (int i = 0; i < 200; ++i)
    {
        all.push_back(&MakeRenderer("r", kRendererMesh));
        table->AddRenderer(*all.back());
    }
    int context = 0;
    table->ProcessAllChanges(&context);
    std::vector<std::vector<Transform*>> results;
    for (int workers : {0, 4})
    {
        const int previous = SetJobQueueWorkerCount(workers);
        journal.updated.clear();
        for (size_t i = 0; i < all.size(); i += 7)
            all[i]->transform.SetPosition(Vector3f(float(i) + 1.0f, float(workers) + 1.0f, 0));
        table->ProcessAllChanges(&context);
        results.push_back(UpdatedTransforms());
        SetJobQueueWorkerCount(previous);
    }
    EXPECT_EQ(29u, results[0].size());
    EXPECT_EQ(results[0], results[1]);
}
}
