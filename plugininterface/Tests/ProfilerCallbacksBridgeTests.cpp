#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "plugininterface/ProfilerCallbacksBridge.h"

namespace ProfilerCallbacksBridgeTestsDetail
{
// A profiler with 29 built-in categories, markers that are plain objects, a callback chain per
// marker and frame callbacks, all called on the test's thread.
class FakeProfiler final : public PluginProfilerServices
{
public:
    static constexpr uint16_t kBuiltinCategories = 29;

    void AddCategoryCreatedCallback(CategoryCreated callback, void* user) override
    {
        categoryHooks.emplace_back(callback, user);
        for (uint16_t category = 0; category < kBuiltinCategories; ++category)
            callback(category, user);
    }
    void RemoveCategoryCreatedCallback(CategoryCreated callback, void* user) override
    {
        Erase(categoryHooks, std::make_pair(callback, user));
    }
    const char* GetCategoryName(uint16_t category) override { return category == 3 ? "Physics" : "Other"; }
    uint32_t GetCategoryColor(uint16_t category) override { return 0xFF000000u | category; }
    void AddMarkerCreatedCallback(MarkerCreated callback, void* user) override
    {
        markerHooks.emplace_back(callback, user);
        for (const void* marker : markers)
            callback(marker, user);
    }
    void RemoveMarkerCreatedCallback(MarkerCreated callback, void* user) override
    {
        Erase(markerHooks, std::make_pair(callback, user));
    }
    void LinkMarkerCallback(const void* marker, PluginMarkerEventRecord* record) override
    {
        record->next = chains[marker];
        chains[marker] = record;
    }
    void UnlinkMarkerCallback(const void* marker, PluginMarkerEventRecord* record) override
    {
        for (PluginMarkerEventRecord** link = &chains[marker]; *link != nullptr; link = &(*link)->next)
        {
            if (*link == record)
            {
                *link = record->next;
                return;
            }
        }
    }
    void AddFrameCallback(FrameCallback callback, void* user) override { frameHooks.emplace_back(callback, user); }
    void RemoveFrameCallback(FrameCallback callback, void* user) override
    {
        Erase(frameHooks, std::make_pair(callback, user));
    }

    // ---- driving it
    void CreateMarker(const void* marker)
    {
        markers.push_back(marker);
        for (const auto& [callback, user] : markerHooks)
            callback(marker, user);
    }
    // The user data of every record that receives the marker's event.
    std::vector<void*> Fire(const void* marker)
    {
        std::vector<void*> reached;
        for (PluginMarkerEventRecord* record = chains[marker]; record != nullptr; record = record->next)
        {
            record->callback(marker, 0, 0, nullptr, record->userData);
            reached.push_back(record->userData);
        }
        return reached;
    }
    void EndFrame()
    {
        const auto hooks = frameHooks;
        for (const auto& [callback, user] : hooks)
            callback(user);
    }

    std::vector<std::pair<CategoryCreated, void*>> categoryHooks;
    std::vector<std::pair<MarkerCreated, void*>> markerHooks;
    std::vector<std::pair<FrameCallback, void*>> frameHooks;
    std::vector<const void*> markers;
    std::map<const void*, PluginMarkerEventRecord*> chains;

private:
    template<typename T>
    static void Erase(std::vector<T>& list, const T& item)
    {
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }
};

class FakeThreads final : public PluginThreadServices
{
public:
    void AddThreadCreatedCallback(PluginProfilerThreadCallback, void*) override { ++added; }
    void RemoveThreadCreatedCallback(PluginProfilerThreadCallback, void*) override { ++removed; }
    int added = 0, removed = 0;
};

std::vector<PluginProfilerCategoryDesc> g_Categories;
void OnCategory(const PluginProfilerCategoryDesc* desc, void*)
{
    g_Categories.push_back(*desc);
}

std::vector<std::pair<const void*, void*>> g_Created;
void OnMarkerCreated(const void* marker, void* user)
{
    g_Created.emplace_back(marker, user);
}

void OnEvent(const void*, int32_t, uint16_t, const void*, void*)
{
}
void OnOtherEvent(const void*, int32_t, uint16_t, const void*, void*)
{
}

void* UserData(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}
}

using namespace ProfilerCallbacksBridgeTestsDetail;

TEST(ProfilerCallbacksBridgeTests, CategoryCallbacksSeeEveryBuiltinCategoryAndAFifthFails)
{
    FakeProfiler profiler;
    ProfilerCallbacksBridge bridge(&profiler, nullptr);
    g_Categories.clear();
    EXPECT_EQ(0, bridge.AddCategoryCallback(&OnCategory, UserData(1)));
    ASSERT_EQ(29u, g_Categories.size());
    EXPECT_EQ(3, g_Categories[3].id);
    EXPECT_EQ(0, g_Categories[3].reserved);
    EXPECT_EQ(0xFF000003u, g_Categories[3].color);
    EXPECT_STREQ("Physics", g_Categories[3].name);
    for (intptr_t n = 2; n <= 4; ++n)
        EXPECT_EQ(0, bridge.AddCategoryCallback(&OnCategory, UserData(n)));
    EXPECT_EQ(-1, bridge.AddCategoryCallback(&OnCategory, UserData(5)));
    EXPECT_EQ(4u, profiler.categoryHooks.size()) << "the refused registration changed nothing";
    EXPECT_EQ(-1, bridge.RemoveCategoryCallback(&OnCategory, UserData(5))) << "never added";
    EXPECT_EQ(0, bridge.RemoveCategoryCallback(&OnCategory, UserData(2)));
    EXPECT_EQ(3u, profiler.categoryHooks.size());
}

TEST(ProfilerCallbacksBridgeTests, MarkerCreatedSlotsStayWhereTheyAreWhenOneIsRemoved)
{
    FakeProfiler profiler;
    int existing = 0, later = 0;
    profiler.CreateMarker(&existing);
    ProfilerCallbacksBridge bridge(&profiler, nullptr);
    g_Created.clear();
    for (intptr_t n = 1; n <= 3; ++n)
        EXPECT_EQ(0, bridge.AddMarkerCreatedCallback(&OnMarkerCreated, UserData(n)));
    EXPECT_EQ(3u, g_Created.size()) << "each is told about the existing marker at once";
    EXPECT_EQ(0, bridge.RemoveMarkerCreatedCallback(&OnMarkerCreated, UserData(2)));
    EXPECT_EQ(0, bridge.RemoveMarkerCreatedCallback(&OnMarkerCreated, UserData(9))) << "never added: still 0";
    g_Created.clear();
    profiler.CreateMarker(&later);
    const std::vector<std::pair<const void*, void*>> expected{{&later, UserData(1)}, {&later, UserData(3)}};
    EXPECT_EQ(expected, g_Created);
    EXPECT_EQ(0, bridge.AddMarkerCreatedCallback(&OnMarkerCreated, UserData(4)));
    EXPECT_EQ(0, bridge.AddMarkerCreatedCallback(&OnMarkerCreated, UserData(5)));
    EXPECT_EQ(-1, bridge.AddMarkerCreatedCallback(&OnMarkerCreated, UserData(6)));
}

TEST(ProfilerCallbacksBridgeTests, RemovingWithoutAMarkerAndAnyUserDataRemovesEveryMatch)
{
    FakeProfiler profiler;
    ProfilerCallbacksBridge bridge(&profiler, nullptr);
    int a = 0, b = 0;
    EXPECT_EQ(0, bridge.AddMarkerEventCallback(&a, &OnEvent, UserData(1)));
    EXPECT_EQ(0, bridge.AddMarkerEventCallback(&a, &OnOtherEvent, UserData(2)));
    EXPECT_EQ(0, bridge.AddMarkerEventCallback(&b, &OnEvent, UserData(3)));
    EXPECT_EQ(0, bridge.AddMarkerEventCallback(&b, &OnEvent, UserData(4)));
    EXPECT_EQ((std::vector<void*>{UserData(2), UserData(1)}), profiler.Fire(&a)) << "newest first";
    EXPECT_EQ(0, bridge.RemoveMarkerEventCallback(nullptr, &OnEvent, nullptr));
    EXPECT_EQ(1, bridge.GetMarkerRegistrationCount());
    EXPECT_EQ(std::vector<void*>{UserData(2)}, profiler.Fire(&a));
    EXPECT_TRUE(profiler.Fire(&b).empty());
    EXPECT_EQ(-1, bridge.RemoveMarkerEventCallback(nullptr, &OnEvent, nullptr)) << "nothing left to match";
}

TEST(ProfilerCallbacksBridgeTests, AMarkerRemovalTakesOnlyItsFirstMatch)
{
    FakeProfiler profiler;
    ProfilerCallbacksBridge bridge(&profiler, nullptr);
    int a = 0;
    bridge.AddMarkerEventCallback(&a, &OnEvent, UserData(1));
    bridge.AddMarkerEventCallback(&a, &OnEvent, UserData(2));
    EXPECT_EQ(-1, bridge.RemoveMarkerEventCallback(&a, &OnEvent, UserData(3)));
    EXPECT_EQ(0, bridge.RemoveMarkerEventCallback(&a, &OnEvent, nullptr));
    EXPECT_EQ(std::vector<void*>{UserData(2)}, profiler.Fire(&a));
}

TEST(ProfilerCallbacksBridgeTests, ARemovedRecordIsFreedAtTheSecondFrameCallback)
{
    FakeProfiler profiler;
    ProfilerCallbacksBridge bridge(&profiler, nullptr);
    ASSERT_EQ(1u, profiler.frameHooks.size()) << "the bridge's own frame callback";
    int a = 0;
    bridge.AddMarkerEventCallback(&a, &OnEvent, UserData(1));
    bridge.RemoveMarkerEventCallback(&a, &OnEvent, UserData(1));
    EXPECT_EQ(1, bridge.GetPendingFreeCount());
    profiler.EndFrame();
    EXPECT_EQ(1, bridge.GetPendingFreeCount()) << "the profiler may still walk the chain this frame";
    profiler.EndFrame();
    EXPECT_EQ(0, bridge.GetPendingFreeCount());
}

TEST(ProfilerCallbacksBridgeTests, FrameAndThreadCallbacksGoToTheirServices)
{
    FakeProfiler profiler;
    FakeThreads threads;
    auto frame = [](void*) {};
    auto thread = [](const void*, void*) {};
    {
        ProfilerCallbacksBridge bridge(&profiler, &threads);
        EXPECT_EQ(0, bridge.AddFrameCallback(frame, UserData(1)));
        EXPECT_EQ(2u, profiler.frameHooks.size());
        EXPECT_EQ(0, bridge.RemoveFrameCallback(frame, UserData(1)));
        EXPECT_EQ(0, bridge.AddThreadCallback(thread, nullptr));
        EXPECT_EQ(0, bridge.RemoveThreadCallback(thread, nullptr));
        EXPECT_EQ(1, threads.added);
        EXPECT_EQ(1, threads.removed);
        bridge.AddCategoryCallback(&OnCategory, nullptr);
    }
    EXPECT_TRUE(profiler.frameHooks.empty()) << "destruction removes every hook";
    EXPECT_TRUE(profiler.categoryHooks.empty());
    ProfilerCallbacksBridge withoutThreads(&profiler, nullptr);
    EXPECT_EQ(-1, withoutThreads.AddThreadCallback(thread, nullptr));
}

TEST(ProfilerCallbacksBridgeTests, DestructionUnlinksEveryRegisteredRecord)
{
    FakeProfiler profiler;
    int a = 0;
    {
        ProfilerCallbacksBridge bridge(&profiler, nullptr);
        bridge.AddMarkerEventCallback(&a, &OnEvent, UserData(1));
        bridge.AddMarkerEventCallback(&a, &OnEvent, UserData(2));
        bridge.RemoveMarkerEventCallback(&a, &OnEvent, UserData(2));
    }
    EXPECT_TRUE(profiler.Fire(&a).empty());
}
