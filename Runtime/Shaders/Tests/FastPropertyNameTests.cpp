#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/Tests/ShaderPropertyFixture.h"

namespace
{
using ShaderPropertyFixture::Hex;

TEST(FastPropertyNameTests, FixedIdsOfTheProcessTable)
{
    const struct
    {
        const char* name;
        uint32_t id;
        const char* text;
    } cases[] = {
        {"", 0, ""},
        {"<noninit>", 0xFFFFFFFFu, "<noninit>"},
        {"glstate_light1_diffuse", 0x40000001u, "kelvo_LightColor1"},
        {"_LightColor0", 0x40000023u, "_LightColor0"},
        {"kelvo_SpecCube1", 0xC0000017u, "kelvo_SpecCube1"},
        {"kelvo_CameraProjection", 0x80000010u, "kelvo_CameraProjection"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int32_t(c.id), ShaderPropertyID(c.name));
        EXPECT_STREQ(c.text, FastPropertyName::GetName(int32_t(c.id)));
    }
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(int32_t(0x40000000u | 121)));
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(int32_t(0x80000000u | 21)));
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(int32_t(0xC0000000u | 25)));
}

TEST(FastPropertyNameTests, StartupRegistersEmptyNameFirstThenQueuedNamesInOrder)
{
    FastPropertyNameTable table;
    int32_t a = 77, b = -1, builtin = -1;
    table.Init(a, "_Queued1");
    table.Init(b, "_Queued2");
    table.Init(builtin, "white");
    int32_t unqueued = 5;
    table.Init(unqueued, "_NotQueued", false);
    EXPECT_EQ(-1, unqueued) << "a value that cannot be written later is not queued";
    EXPECT_EQ(77, a) << "ids keep their value until start-up";
    EXPECT_EQ(3, table.GetDeferredCount());
    table.Startup();
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    EXPECT_EQ(int32_t(0xC0000000u), builtin);
    int32_t empty = -1, fresh = -1;
    table.Init(empty, "");
    table.Init(fresh, "_Fresh");
    EXPECT_EQ(0, empty);
    EXPECT_EQ(3, fresh);
    EXPECT_STREQ("_Queued2", table.GetName(2));
    EXPECT_STREQ("<noninit>", table.GetName(4));
    EXPECT_EQ(4, table.GetNextID());

    table.Shutdown();
    EXPECT_EQ(0, table.GetNextID());
    EXPECT_STREQ("<noninit>", table.GetName(1));
    int32_t late = 5;
    table.Init(late, "_AfterShutdown");
    EXPECT_EQ(-1, late) << "nothing resolves a request made after shutdown";
    table.Startup();
    int32_t again = -1;
    table.Init(again, "_Queued1");
    EXPECT_EQ(1, again) << "a new start hands out ids from the beginning";
}

TEST(FastPropertyNameTests, RequestsPastTheQueueAreRefusedWithTheirName)
{
    FastPropertyNameTable table;
    std::vector<int32_t> ids(FastPropertyNameTable::kDeferredCapacity + 1, 9);
    for (int32_t i = 0; i < FastPropertyNameTable::kDeferredCapacity; ++i)
        table.Init(ids[size_t(i)], "_Early");
    LogCapture log;
    table.Init(ids.back(), "_OneTooMany");
    EXPECT_EQ(1, log.CountContaining("_OneTooMany"));
    EXPECT_EQ(-1, ids.back());
    table.Startup();
    EXPECT_EQ(1, ids.front());
    EXPECT_EQ(1, ids[size_t(FastPropertyNameTable::kDeferredCapacity - 1)]);
    EXPECT_EQ(-1, ids.back());
    EXPECT_EQ(2, table.GetNextID());
}

TEST(FastPropertyNameTests, AnIdHoldingABuiltinValueGetsARunTimeIdForANewName)
{
    FastPropertyNameTable table;
    table.Startup();
    int32_t id = -1;
    table.Init(id, "kelvo_LightColor2");
    EXPECT_EQ(int32_t(0x40000002u), id);
    table.Init(id, "_NotBuiltin");
    EXPECT_EQ(1, id);
    EXPECT_STREQ("_NotBuiltin", table.GetName(1));
    int32_t again = int32_t(0xC0000003u);
    table.Init(again, "_NotBuiltin");
    EXPECT_EQ(1, again);
    EXPECT_EQ(2, table.GetNextID()) << "built-in names take no run-time id";
}

TEST(FastPropertyNameTests, ThreadsRegisteringTheSameNamesShareOneIdPerName)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 1000;
    FastPropertyNameTable table;
    table.Startup();
    const int32_t before = table.GetNextID();
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back("_Threaded" + std::to_string(i));
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kNames, -1));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int i = 0; i < kNames; ++i)
            {
                // Each thread walks the names from a different start.
                const int n = (i + t * 125) % kNames;
                table.Init(ids[size_t(t)][size_t(n)], names[size_t(n)].c_str());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(before + kNames, table.GetNextID());
    for (int i = 0; i < kNames; ++i)
    {
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(ids[0][size_t(i)], ids[size_t(t)][size_t(i)]) << names[size_t(i)];
        ASSERT_STREQ(names[size_t(i)].c_str(), table.GetName(ids[0][size_t(i)]));
    }
}

TEST(FastPropertyNameTests, FindByHashMatchesZlibCrcAndPrefersTheLastNameInOrder)
{
    const auto hashes = ShaderPropertyFixture::Lines("namehash");
    const auto collisions = ShaderPropertyFixture::Lines("collision");
    ASSERT_FALSE(hashes.empty());
    ASSERT_EQ(1u, collisions.size());
    FastPropertyNameTable table;
    table.Startup();
    for (const auto& line : hashes)
    {
        SCOPED_TRACE(line[1]);
        const uint32_t hash = Hex(line[2]);
        EXPECT_EQ(hash, ComputePropertyNameHash(line[1].c_str()));
        EXPECT_EQ(-1, table.FindByHash(hash)) << "not registered yet";
        int32_t id = -1;
        table.Init(id, line[1].c_str());
        EXPECT_EQ(id, table.FindByHash(hash));
    }
    // Registered in reverse order: the answer follows name order, not registration order.
    const auto& pair = collisions[0];
    const uint32_t shared = Hex(pair[3]);
    int32_t second = -1, first = -1;
    table.Init(second, pair[2].c_str());
    table.Init(first, pair[1].c_str());
    EXPECT_EQ(second, table.FindByHash(shared));
    EXPECT_EQ(-1, table.FindByHash(0x0FFFFFFFu ^ shared ^ 1));

    // The process table answers the same way.
    const int32_t mainTex = ShaderPropertyID("_FindByHashProbe");
    EXPECT_EQ(mainTex, FindPropertyIDByHash(ComputePropertyNameHash("_FindByHashProbe")));
}

TEST(ShaderTagRegistryTests, BuiltinTagsPassTypesAndNewTexts)
{
    EXPECT_EQ(1, ShaderTagRegistry::GetID("LIGHTMODE"));
    EXPECT_EQ(1, ShaderTagRegistry::GetID("LightMode"));
    EXPECT_EQ(1, ShaderTagRegistry::GetID("lightmode"));
    EXPECT_EQ("LIGHTMODE", ShaderTagRegistry::GetName(1));
    EXPECT_EQ(kShaderTagRenderPipeline, ShaderTagRegistry::GetID("RenderPipeline"));
    EXPECT_EQ(kShaderTagTrue, ShaderTagRegistry::GetID("TRUE"));
    const int32_t passTypes[] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int32_t type = 0; type < 15; ++type)
        EXPECT_EQ(passTypes[type], ShaderTagRegistry::GetPassTypeTagID(type)) << type;
    EXPECT_EQ(0, ShaderTagRegistry::GetPassTypeTagID(15));
    EXPECT_EQ(0, ShaderTagRegistry::GetPassTypeTagID(31));
    EXPECT_EQ("Vertex", ShaderTagRegistry::GetName(4)) << "the first registered spelling stays";

    EXPECT_EQ(0, ShaderTagRegistry::GetID(""));
    EXPECT_EQ("", ShaderTagRegistry::GetName(0));
    const int32_t fresh = ShaderTagRegistry::GetID("TagRegistryTestValue");
    EXPECT_GE(fresh, 28);
    EXPECT_EQ(fresh, ShaderTagRegistry::GetID("tagregistrytestvalue"));
    EXPECT_EQ(fresh + 1, ShaderTagRegistry::GetID("TagRegistryTestValue2"));
    EXPECT_EQ("TagRegistryTestValue", ShaderTagRegistry::GetName(fresh));
    EXPECT_EQ("<unknown tag>", ShaderTagRegistry::GetName(1000000));
    EXPECT_EQ("<unknown tag>", ShaderTagRegistry::GetName(-3));
}

TEST(ShaderTagRegistryTests, AFreshRegistryGivesTheFirstNewText28)
{
    // A registry made again from scratch hands out the same fixed ids.
    ShaderTagRegistry::Cleanup();
    EXPECT_EQ(0, ShaderTagRegistry::GetPassTypeTagID(0));
    ShaderTagRegistry::Initialize();
    EXPECT_EQ(28, ShaderTagRegistry::GetID("FirstNewTagText"));
    EXPECT_EQ(29, ShaderTagRegistry::GetID("SecondNewTagText"));
    EXPECT_EQ(28, ShaderTagRegistry::GetID("FIRSTNEWTAGTEXT"));
    EXPECT_EQ(18, ShaderTagRegistry::GetPassTypeTagID(0));
}

TEST(ShaderTagRegistryTests, ThreadsRegisteringTheSameTextsShareOneIdEach)
{
    constexpr int kThreads = 4;
    constexpr int kTexts = 300;
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kTexts));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTexts; ++i)
                ids[size_t(t)][size_t(i)] = ShaderTagRegistry::GetID(("ThreadTag" + std::to_string(i)).c_str());
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::vector<int32_t> sorted = ids[0];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end())) << "no two texts share an id";
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(ids[0], ids[size_t(t)]);
}
}
