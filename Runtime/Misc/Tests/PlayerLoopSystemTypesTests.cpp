// The player-loop system type table: 112 script types in execution order.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopSystemTypes.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace PlayerLoopSystemTypesTestsDetail
{
std::vector<std::string> g_Requests;
// Hands out the address of a distinct byte per request, as class handles.
char g_Classes[kPlayerLoopSystemTypeCount];

ScriptingClassPtr RecordingResolver(const char* classNamespace, const char* name)
{
    const size_t index = g_Requests.size();
    g_Requests.push_back(std::string(classNamespace) + " " + name);
    if (std::strcmp(name, "PreUpdate/AIUpdate") == 0)
        return nullptr; // a class the script API does not have
    return reinterpret_cast<ScriptingClassPtr>(&g_Classes[index]);
}
}

using namespace PlayerLoopSystemTypesTestsDetail;

TEST(PlayerLoopSystemTypes, EntriesInExecutionOrder)
{
    struct Case
    {
        int32_t index;
        const char* name;
    };
    const Case cases[] = {
        {0, "Initialization/PlayerUpdateTime"},
        {4, "Initialization/XREarlyUpdate"},
        {5, "EarlyUpdate/PollPlayerConnection"},
        {13, "EarlyUpdate/ClearLines"},
        {36, "EarlyUpdate/PerformanceAnalyticsUpdate"},
        {37, "FixedUpdate/ClearLines"},
        {48, "FixedUpdate/ScriptRunDelayedFixedFrameRate"},
        {49, "PreUpdate/PhysicsUpdate"},
        {57, "PreUpdate/UpdateVideo"},
        {58, "Update/ScriptRunBehaviourUpdate"},
        {61, "Update/DirectorUpdate"},
        {62, "PreLateUpdate/AIUpdatePostScript"},
        {67, "PreLateUpdate/KNetUpdate"},
        {71, "PreLateUpdate/ConstraintManagerUpdate"},
        {72, "PostLateUpdate/PlayerSendFrameStarted"},
        {74, "PostLateUpdate/ScriptRunDelayedDynamicFrameRate"},
        {111, "PostLateUpdate/ProfilerEndFrame"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetPlayerLoopSystemTypeName(c.index)) << c.index;
    EXPECT_EQ(nullptr, GetPlayerLoopSystemTypeName(-1));
    EXPECT_EQ(nullptr, GetPlayerLoopSystemTypeName(kPlayerLoopSystemTypeCount));
}

TEST(PlayerLoopSystemTypes, TypesMatchTheNativeSystemsAtTheSamePlace)
{
    ASSERT_EQ(kPlayerLoopSystemCount, kPlayerLoopSystemTypeCount);
    struct Case
    {
        int32_t system;
        const char* name;
    };
    const Case cases[] = {
        {kPlayerUpdateTime, "Initialization/PlayerUpdateTime"},
        {kEarlyUpdateUpdateInputManager, "EarlyUpdate/UpdateInputManager"},
        {kEarlyUpdateScriptRunDelayedStartupFrame, "EarlyUpdate/ScriptRunDelayedStartupFrame"},
        {kFixedUpdateScriptRunBehaviourFixedUpdate, "FixedUpdate/ScriptRunBehaviourFixedUpdate"},
        {kFixedUpdateScriptRunDelayedFixedFrameRate, "FixedUpdate/ScriptRunDelayedFixedFrameRate"},
        {kUpdateScriptRunBehaviourUpdate, "Update/ScriptRunBehaviourUpdate"},
        {kUpdateScriptRunDelayedDynamicFrameRate, "Update/ScriptRunDelayedDynamicFrameRate"},
        {kPreLateUpdateScriptRunBehaviourLateUpdate, "PreLateUpdate/ScriptRunBehaviourLateUpdate"},
        {kPostLateUpdateScriptRunDelayedDynamicFrameRate, "PostLateUpdate/ScriptRunDelayedDynamicFrameRate"},
        {kPostLateUpdateUpdateRectTransform, "PostLateUpdate/UpdateRectTransform"},
        {kPostLateUpdateProcessWebSendMessages, "PostLateUpdate/ProcessWebSendMessages"},
        {kPostLateUpdatePlayerSendFrameComplete, "PostLateUpdate/PlayerSendFrameComplete"},
        {kPostLateUpdateInputEndFrame, "PostLateUpdate/InputEndFrame"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetPlayerLoopSystemTypeName(c.system)) << c.system;
}

TEST(PlayerLoopSystemTypes, FillAsksTheResolverForEveryEntryInOrder)
{
    g_Requests.clear();
    PlayerLoopSystemTypeResolver previous = SetPlayerLoopSystemTypeResolver(RecordingResolver);
    ScriptingClassPtr table[kPlayerLoopSystemTypeCount + 1];
    // A guard entry: nothing is written beyond the 112.
    table[kPlayerLoopSystemTypeCount] = reinterpret_cast<ScriptingClassPtr>(&g_Requests);
    FillPlayerLoopSystemTypes(table);
    SetPlayerLoopSystemTypeResolver(previous);

    ASSERT_EQ(static_cast<size_t>(kPlayerLoopSystemTypeCount), g_Requests.size());
    EXPECT_EQ("KelvoEngine.Experimental.PlayerLoop EarlyUpdate/PollPlayerConnection", g_Requests[5]);
    EXPECT_EQ("KelvoEngine.Experimental.PlayerLoop PostLateUpdate/ProfilerEndFrame", g_Requests[111]);
    for (int32_t k = 0; k < kPlayerLoopSystemTypeCount; ++k)
    {
        EXPECT_EQ(std::string("KelvoEngine.Experimental.PlayerLoop ") + GetPlayerLoopSystemTypeName(k), g_Requests[k]);
        if (k == 55)
            EXPECT_EQ(nullptr, table[k]) << "a missing class leaves its entry null";
        else
            EXPECT_EQ(reinterpret_cast<ScriptingClassPtr>(&g_Classes[k]), table[k]) << k;
    }
    EXPECT_EQ(reinterpret_cast<ScriptingClassPtr>(&g_Requests), table[kPlayerLoopSystemTypeCount]);
}

TEST(PlayerLoopSystemTypes, EntriesAreNullBeforeTheRuntimeRunsAndTheirNestedScriptClassesOnceItDoes)
{
    ScriptingClassPtr table[kPlayerLoopSystemTypeCount];
    if (!ScriptingRuntime::IsRuntimeStarted())
    {
        for (ScriptingClassPtr& entry : table)
            entry = reinterpret_cast<ScriptingClassPtr>(&table);
        FillPlayerLoopSystemTypes(table);
        for (int32_t k = 0; k < kPlayerLoopSystemTypeCount; ++k)
            EXPECT_EQ(nullptr, table[k]) << k;
        // Started as the runtime tests start it; it stays up for the rest of the process.
        ASSERT_NE(nullptr, ScriptingRuntime::StartRuntime("Kelvo Child Domain"));
    }
    FillPlayerLoopSystemTypes(table);
    for (int32_t k = 0; k < kPlayerLoopSystemTypeCount; ++k)
    {
        ASSERT_NE(nullptr, table[k]) << k;
        const std::string name = GetPlayerLoopSystemTypeName(k);
        EXPECT_EQ(name.substr(name.find('/') + 1), table[k]->GetName()) << k;
    }
    FillPlayerLoopSystemTypes(nullptr);
}
