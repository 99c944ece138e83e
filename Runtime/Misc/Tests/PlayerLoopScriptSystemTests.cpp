// A player-loop node with a script method and no update slot: the method runs on the node's
// delegate target, and a script exception is logged while the next node still runs.

#include <gtest/gtest.h>

#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"

namespace PlayerLoopScriptSystemTestsDetail
{
int g_NativeRuns = 0;
void CountNativeRun()
{
    ++g_NativeRuns;
}

PlayerLoopUpdateFunction g_NativeSlot = &CountNativeRun;
}

using namespace BridgeTests;
using namespace PlayerLoopScriptSystemTestsDetail;

class PlayerLoopScriptSystemTests : public BridgeFixture
{
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        LoadTestAssemblies();
    }
    void TearDown() override
    {
        // The nodes' handles are released with the arrays.
        DestroyPlayerLoops();
        BridgeFixture::TearDown();
    }
};

TEST_F(PlayerLoopScriptSystemTests, AScriptSystemRunsOnItsTargetAndAnExceptionIsLoggedBeforeTheNextNodeRuns)
{
    managed::Ref<ScriptThing> thing = managed::As<ScriptThing>(Scripting::NewObjectWithConstructor(ScriptThing::StaticClass(), nullptr));
    ASSERT_FALSE(thing.IsNull());
    ScriptingObjectPtr target = thing;
    const ScriptingMethodPtr tick = ScriptingInvocation(target, "Tick").method;
    const ScriptingMethodPtr failing = ScriptingInvocation(target, "FailInt").method;
    ASSERT_NE(nullptr, tick);
    ASSERT_NE(nullptr, failing);

    // root: throwing script system, counting script system, native system.
    dynamic_array<PlayerLoopNode>& nodes = GetPlayerLoopReplacementArray();
    nodes.resize_initialized(4);
    nodes[0].subtreeSize = 3;
    nodes[1].delegateTarget.AcquireStrong(target);
    nodes[1].delegateMethod = failing;
    nodes[2].delegateTarget.AcquireStrong(target);
    nodes[2].delegateMethod = tick;
    nodes[3].updateSlot = &g_NativeSlot;
    ASSERT_TRUE(nodes[1].delegateTarget.HasTarget());
    SetPendingPlayerLoop(&nodes[0]);

    g_NativeRuns = 0;
    EntryCapture log;
    PlayerLoop();
    EXPECT_EQ(1, thing->ticks);
    EXPECT_EQ(1, g_NativeRuns);
    EXPECT_EQ(1, log.Count("no int"));
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("ArgumentException", log.entries[0].exceptionType);

    // The loop stays in place: the next frame runs the same nodes.
    g_NativeRuns = 0;
    PlayerLoop();
    EXPECT_EQ(2, thing->ticks);
    EXPECT_EQ(1, g_NativeRuns);
}
