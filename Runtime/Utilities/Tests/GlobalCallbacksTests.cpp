// The global callback record: 70 lists in a fixed order, each empty at start.

#include <gtest/gtest.h>

#include <cstddef>
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace GlobalCallbacksTestsDetail
{
// Constant-initialised as the process-wide record is: this fails to compile otherwise.
constinit GlobalCallbacks g_Fresh;

template<typename List>
void ExpectEmpty(List& list, int place)
{
    EXPECT_EQ(0, list.GetCount()) << "list " << place;
    EXPECT_FALSE(list.IsInvoking()) << "list " << place;
    EXPECT_FALSE(list.NeedsCompaction()) << "list " << place;
}

int g_Pauses = 0;
void CountPause(bool paused)
{
    g_Pauses += paused ? 1 : 100;
}
}

using namespace GlobalCallbacksTestsDetail;

TEST(GlobalCallbacks, SeventyListsInAFixedOrder)
{
    constexpr size_t kList = sizeof(CallbackArray<>);
    EXPECT_EQ(70u * kList, sizeof(GlobalCallbacks));
    // The named lists keep their places; the unassigned slots follow them.
    struct Case
    {
        size_t offset;
        size_t place;
    };
    const Case cases[] = {
        {offsetof(GlobalCallbacks, log), 0},
        {offsetof(GlobalCallbacks, didResetTime), 1},
        {offsetof(GlobalCallbacks, settingsLoaded), 2},
        {offsetof(GlobalCallbacks, playerCleanup), 7},
        {offsetof(GlobalCallbacks, applicationPause), 14},
        {offsetof(GlobalCallbacks, beforeDomainUnload), 17},
        {offsetof(GlobalCallbacks, deviceEvent), 18},
        {offsetof(GlobalCallbacks, graphicsCapsReady), 20},
        {offsetof(GlobalCallbacks, garbageCollectSharedAssets), 21},
        {offsetof(GlobalCallbacks, visibleRenderers), 22},
        {offsetof(GlobalCallbacks, activeSceneChanged), 36},
        {offsetof(GlobalCallbacks, gameObjectChangedScene), 38},
        {offsetof(GlobalCallbacks, lightProbesChanged), 39},
        {offsetof(GlobalCallbacks, unassigned), 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.place * kList, c.offset) << "place " << c.place;
    EXPECT_EQ(GlobalCallbacks::kNamedCount, 40);
    EXPECT_EQ(GlobalCallbacks::kUnassignedCount, 30);
}

TEST(GlobalCallbacks, EveryListStartsEmpty)
{
    GlobalCallbacks& r = g_Fresh;
    ExpectEmpty(r.log, 0);
    ExpectEmpty(r.didResetTime, 1);
    ExpectEmpty(r.settingsLoaded, 2);
    ExpectEmpty(r.managerAssetsLoaded, 3);
    ExpectEmpty(r.graphicsInitialized, 4);
    ExpectEmpty(r.beforeFirstScene, 5);
    ExpectEmpty(r.exitPlayMode, 6);
    ExpectEmpty(r.playerCleanup, 7);
    ExpectEmpty(r.levelLoaded, 8);
    ExpectEmpty(r.sceneUnloaded, 9);
    ExpectEmpty(r.loadingThreadIterations, 10);
    ExpectEmpty(r.loadingActivity, 11);
    ExpectEmpty(r.beforeDestroyAll, 12);
    ExpectEmpty(r.afterDestroyAll, 13);
    ExpectEmpty(r.applicationPause, 14);
    ExpectEmpty(r.lowMemory, 15);
    ExpectEmpty(r.afterUnload, 16);
    ExpectEmpty(r.beforeDomainUnload, 17);
    ExpectEmpty(r.deviceEvent, 18);
    ExpectEmpty(r.beforeGfxDeviceCreated, 19);
    ExpectEmpty(r.graphicsCapsReady, 20);
    ExpectEmpty(r.garbageCollectSharedAssets, 21);
    for (int i = 0; i < GlobalCallbacks::kVisibleRendererKindCount; ++i)
        ExpectEmpty(r.visibleRenderers[i], 22 + i);
    ExpectEmpty(r.activeSceneChanged, 36);
    ExpectEmpty(r.scenesMerged, 37);
    ExpectEmpty(r.gameObjectChangedScene, 38);
    ExpectEmpty(r.lightProbesChanged, 39);
    for (int i = 0; i < GlobalCallbacks::kUnassignedCount; ++i)
        ExpectEmpty(r.unassigned[i], GlobalCallbacks::kNamedCount + i);
}

TEST(GlobalCallbacks, ListsPassTheirArguments)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    g_Pauses = 0;
    ASSERT_TRUE(callbacks.applicationPause.Register(CountPause));
    callbacks.applicationPause.Invoke(true);
    callbacks.applicationPause.Invoke(false);
    callbacks.applicationPause.Unregister(CountPause);
    callbacks.applicationPause.Invoke(true);
    EXPECT_EQ(101, g_Pauses);
    EXPECT_EQ(0, callbacks.applicationPause.GetCount());
}
