#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace BridgeTests;

TEST_F(BridgeFixture, ManagedAttributeManagerLifetimeAndAnswersWithoutTheScriptSide)
{
    EXPECT_EQ(GetManagedAttributeManager(), nullptr);
    CreateManagedAttributeManager();
    ManagedAttributeManager* attributes = GetManagedAttributeManager();
    ASSERT_NE(attributes, nullptr);
    CreateManagedAttributeManager();
    EXPECT_EQ(GetManagedAttributeManager(), attributes);

    // Without the script side's helper the answers are empty, and asking twice is answered
    // from the caches.
    LogCapture quiet;
    std::vector<ScriptingClassPtr> required = {ScriptThing::StaticClass()};
    attributes->GetRequiredComponentClasses(ScriptThing::StaticClass(), required);
    EXPECT_TRUE(required.empty());
    EXPECT_EQ(attributes->GetParentClassDisallowingMultipleInclusion(ScriptThing::StaticClass()), nullptr);
    EXPECT_EQ(attributes->GetDefaultExecutionOrder(ScriptThing::StaticClass()), 0);
    EXPECT_EQ(attributes->GetDefaultExecutionOrder(ScriptThing::StaticClass()), 0);
    ManagedAttributeManager::ClearCaches();

    DestroyManagedAttributeManager();
    EXPECT_EQ(GetManagedAttributeManager(), nullptr);
    ManagedAttributeManager::ClearCaches(); // nothing to clear
}
