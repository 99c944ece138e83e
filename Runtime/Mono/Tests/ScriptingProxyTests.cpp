// The script-type proxies as the scripting manager runs them: resolved at start-up against
// the loaded assemblies, forgotten when the manager goes.

#include <gtest/gtest.h>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingProxyRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingProxyTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class ScriptingProxyTests : public ScriptAssetTests::ScriptAssetFixture
{
};

TEST_F(ScriptingProxyTests, StartUpResolvesASilentlyMissingTypeAsUnresolved)
{
    ASSERT_NE(nullptr, monoManager);
    LogCapture log;
    GetScriptingProxyRegistry()->InitializeAll();
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(nullptr, FindScriptingProxy("::Scripting::KelvoEngine::TerrainProxy")->klass);
}

TEST_F(ScriptingProxyTests, StartUpResolvesLoadedTypesAndTheManagersEndForgetsThem)
{
    ASSERT_NE(nullptr, monoManager);
    ScriptingProxyRegistry* registry = GetScriptingProxyRegistry();
    // A type no loaded assembly defines stays unresolved.
    const ScriptingProxy* terrain = FindScriptingProxy("::Scripting::KelvoEngine::TerrainProxy");
    ASSERT_NE(nullptr, terrain);
    EXPECT_EQ(nullptr, terrain->klass);
    EXPECT_FALSE(terrain->emptyArray.HasTarget());

    const ScriptingProxy* rect = FindScriptingProxy("::Scripting::KelvoEngine::RectProxy");
    ASSERT_NE(nullptr, rect);
    ASSERT_NE(nullptr, rect->klass);
    EXPECT_STREQ("Rect", rect->klass->GetName());
    ScriptingObjectPtr empty = rect->emptyArray.Resolve();
    ASSERT_FALSE(empty.IsNull());
    EXPECT_EQ(0, Scripting::GetArrayLength(empty));
    EXPECT_EQ(rect->klass, ScriptingRuntime::ObjectGetClass(empty)->GetElementClass());

    // A nested type resolves through its declaring type.
    const ScriptingProxy* clearLines = FindScriptingProxy("::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::ClearLinesProxy");
    ASSERT_NE(nullptr, clearLines);
    ASSERT_NE(nullptr, clearLines->klass);
    EXPECT_STREQ("ClearLines", clearLines->klass->GetName());

    const ScriptingProxy* object = FindScriptingProxy("::Scripting::KelvoEngine::ObjectProxy");
    ASSERT_NE(nullptr, object);
    ASSERT_NE(nullptr, object->klass);
    ASSERT_EQ(1, object->fieldCount);
    EXPECT_STREQ("CachedPtr", object->fields[0].name);
    const managed::Field* cachedPtr = object->klass->FindField("m_CachedPtr");
    ASSERT_NE(nullptr, cachedPtr);
    EXPECT_EQ(cachedPtr, object->fields[0].field);
    EXPECT_EQ(16, object->fields[0].offset);
    EXPECT_TRUE(object->emptyArray.HasTarget());

    Object::DestroyAndFree(manager);
    manager = nullptr;
    monoManager = nullptr;
    ScriptingProxyTestSupport::ExpectAllProxiesUnresolved();
    registry->CleanupAll();
    ScriptingProxyTestSupport::ExpectAllProxiesUnresolved();
}

TEST_F(ScriptingProxyTests, AFieldTheClassLacksKeepsOffsetMinusOneAndTheProxyStaysUsable)
{
    // The GUI content class is not loaded here: its proxy and field records stay unresolved.
    const ScriptingProxy* content = FindScriptingProxy("::Scripting::KelvoEngine::GUIContentProxy");
    ASSERT_NE(nullptr, content);
    ASSERT_EQ(3, content->fieldCount);
    for (int32_t f = 0; f < content->fieldCount; ++f)
    {
        EXPECT_EQ(-1, content->fields[f].offset);
        EXPECT_EQ(nullptr, content->fields[f].field);
    }
    EXPECT_STREQ("Tooltip", content->fields[2].name);
}

}
