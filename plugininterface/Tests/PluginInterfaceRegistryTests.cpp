#include <gtest/gtest.h>

#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/GfxDeviceEvents.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "plugininterface/PluginInterfaceRegistry.h"
#include "plugininterface/PluginRenderEvents.h"
#include "plugininterface/ProfilerCallbacksBridge.h"

namespace PluginInterfaceRegistryTestsDetail
{
PluginGraphicsInterface& Graphics()
{
    void* found = GetPluginInterfaceTable()->FindInterface(&kPluginGraphicsInterfaceGUID);
    EXPECT_NE(nullptr, found);
    return *static_cast<PluginGraphicsInterface*>(found);
}

std::vector<int32_t> g_DeviceEvents;
void RecordDeviceEvent(int32_t eventType)
{
    g_DeviceEvents.push_back(eventType);
}

bool g_QueryAnswers[2] = {};
std::vector<int32_t> g_QueryKinds;
bool QueryFirst(int32_t, int32_t kind)
{
    g_QueryKinds.push_back(kind);
    return g_QueryAnswers[0];
}
bool QuerySecond(int32_t, int32_t kind)
{
    g_QueryKinds.push_back(kind);
    return g_QueryAnswers[1];
}
std::vector<int32_t> g_Events;
void RecordEvent(int32_t eventId, void*)
{
    g_Events.push_back(eventId);
}
}

using namespace PluginInterfaceRegistryTestsDetail;

TEST(PluginInterfaceRegistryTests, TheRendererKindIsNoDeviceUntilAnInitialiseEvent)
{
    // As at start-up, before any device.
    SetPluginRendererKind(kGfxRendererNull);
    PluginGraphicsInterface& graphics = Graphics();
    EXPECT_EQ(4, graphics.QueryRendererKind());
    SendGfxDeviceEvent(nullptr, kGfxRendererOpenGLES3x, kGfxDeviceEventInitialize);
    EXPECT_EQ(kGfxRendererOpenGLES3x, graphics.QueryRendererKind());
    SendGfxDeviceEvent(nullptr, kGfxRendererMetal, kGfxDeviceEventShutdown);
    EXPECT_EQ(kGfxRendererOpenGLES3x, graphics.QueryRendererKind()) << "only initialise events set it";
    EXPECT_EQ(kGfxRendererOpenGLES3x, GetCurrentRendererType());
    SetPluginRendererKind(kGfxRendererNull);
}

TEST(PluginInterfaceRegistryTests, EventIdsAreReservedFromEleven)
{
    RegisterPluginGraphicsInterface();
    PluginGraphicsInterface& graphics = Graphics();
    EXPECT_EQ(16, graphics.AllocateEventIds(5));
    EXPECT_EQ(21, graphics.AllocateEventIds(5));
}

TEST(PluginInterfaceRegistryTests, TheFirstRegistrationOfAnIdentifierWinsForBothLookups)
{
    PluginInterfaceTable& table = *GetPluginInterfaceTable();
    const PluginInterfaceGUID guid{0x1234000000000001ull, 0xFFFF000000000002ull};
    int first = 0, second = 0;
    EXPECT_EQ(nullptr, table.FindInterface(&guid));
    table.AddInterface(&guid, &first);
    table.AddInterfaceByHalves(guid.high, guid.low, &second);
    EXPECT_EQ(&first, table.FindInterface(&guid));
    EXPECT_EQ(&first, table.FindInterfaceByHalves(guid.high, guid.low));
    // The halves order as unsigned numbers: a high half with its top bit set is a distinct key.
    EXPECT_EQ(nullptr, table.FindInterfaceByHalves(guid.high, 0x7FFF000000000002ull));
    EXPECT_EQ(&Graphics(), table.FindInterfaceByHalves(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
}

TEST(PluginInterfaceRegistryTests, DeviceEventCallbacksJoinAndLeaveTheDeviceEventList)
{
    PluginGraphicsInterface& graphics = Graphics();
    g_DeviceEvents.clear();
    graphics.AddDeviceEventCallback(&RecordDeviceEvent);
    GetGlobalCallbacks().deviceEvent.Invoke(kGfxDeviceEventInitialize);
    graphics.RemoveDeviceEventCallback(&RecordDeviceEvent);
    GetGlobalCallbacks().deviceEvent.Invoke(kGfxDeviceEventShutdown);
    EXPECT_EQ(std::vector<int32_t>{kGfxDeviceEventInitialize}, g_DeviceEvents);
}

TEST(PluginInterfaceRegistryTests, RenderQueriesWithoutPluginsAreFalseForEveryKind)
{
    ClearPluginRenderEventEntries();
    for (const int32_t kind : std::vector<int32_t>{kPluginQueryNone, kPluginQueryAny, kPluginQueryNotify, 3, -1})
        EXPECT_FALSE(QueryPluginRenderFlags(8, kind)) << kind;
}

TEST(PluginInterfaceRegistryTests, RenderQueriesCombineThePluginsAnswersByKind)
{
    ClearPluginRenderEventEntries();
    AddPluginRenderEventEntry({nullptr, &RecordEvent, &QueryFirst});
    AddPluginRenderEventEntry({nullptr, nullptr, &QuerySecond});
    AddPluginRenderEventEntry({nullptr, &RecordEvent, nullptr});
    struct Case
    {
        bool first, second;
        int32_t kind;
        bool expected;
    };
    const Case cases[] = {
        {false, false, kPluginQueryAny, false}, {false, true, kPluginQueryAny, true},
        {false, false, kPluginQueryNone, true}, {true, false, kPluginQueryNone, false},
        {true, true, kPluginQueryNotify, false}, {true, true, 5, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.first) + std::to_string(c.second));
        g_QueryAnswers[0] = c.first;
        g_QueryAnswers[1] = c.second;
        EXPECT_EQ(c.expected, QueryPluginRenderFlags(8, c.kind));
    }
    g_QueryKinds.clear();
    QueryPluginRenderFlags(8, kPluginQueryNotify);
    EXPECT_EQ((std::vector<int32_t>{2, 2}), g_QueryKinds) << "every plug-in is told";
    g_Events.clear();
    SendPluginRenderEvent(7, nullptr);
    EXPECT_EQ((std::vector<int32_t>{7, 7}), g_Events);
    ClearPluginRenderEventEntries();
    EXPECT_EQ(0, GetPluginRenderEventEntryCount());
}

TEST(PluginInterfaceRegistryTests, TheProfilerTableIsRegisteredAndFailsWithoutAProfiler)
{
    void* found = GetPluginInterfaceTable()->FindInterfaceByHalves(0x572FDB38CE3C4B1Full, 0xA6071A9A7C4F52D8ull);
    ASSERT_EQ(GetPluginProfilerCallbacksInterface(), found);
    PluginProfilerCallbacksInterface& profiler = *GetPluginProfilerCallbacksInterface();
    auto category = [](const PluginProfilerCategoryDesc*, void*) {};
    auto created = [](const void*, void*) {};
    auto event = [](const void*, int32_t, uint16_t, const void*, void*) {};
    auto frame = [](void*) {};
    auto thread = [](const void*, void*) {};
    int marker = 0;
    EXPECT_EQ(-1, profiler.AddCategoryCallback(category, nullptr));
    EXPECT_EQ(-1, profiler.RemoveCategoryCallback(category, nullptr));
    EXPECT_EQ(-1, profiler.AddMarkerCreatedCallback(created, nullptr));
    EXPECT_EQ(-1, profiler.RemoveMarkerCreatedCallback(created, nullptr));
    EXPECT_EQ(-1, profiler.AddMarkerEventCallback(&marker, event, nullptr));
    EXPECT_EQ(-1, profiler.RemoveMarkerEventCallback(&marker, event, nullptr));
    EXPECT_EQ(-1, profiler.AddFrameCallback(frame, nullptr));
    EXPECT_EQ(-1, profiler.RemoveFrameCallback(frame, nullptr));
    EXPECT_EQ(-1, profiler.AddThreadCallback(thread, nullptr));
    EXPECT_EQ(-1, profiler.RemoveThreadCallback(thread, nullptr));
}
