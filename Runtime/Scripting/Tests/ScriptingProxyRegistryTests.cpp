#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingProxyRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingProxyTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The proxy name a type gets: "::Scripting::", the namespace with "::" for ".", the type
// (nested types through "::", generic arity as "_N"), then "Proxy".
std::string ExpectedProxyName(const ScriptingProxyType& type)
{
    std::string name = "::Scripting::";
    for (const char* c = type.nameSpace; *c != '\0'; ++c)
        name += *c == '.' ? std::string("::") : std::string(1, *c);
    name += "::";
    for (const char* c = type.name; *c != '\0'; ++c)
        name += *c == '/' ? std::string("::") : *c == '`' ? std::string("_") : std::string(1, *c);
    return name + "Proxy";
}

class ScriptingProxyRegistryTests : public ::testing::Test
{
protected:
    void SetUp() override { Scripting::InstallScriptingGCHandleBackend(); }
    void TearDown() override { GetScriptingProxyRegistry()->CleanupAll(); }
};

TEST_F(ScriptingProxyRegistryTests, StartUpEnrolsEveryProxyGroupedByAssembly)
{
    ScriptingProxyRegistry* registry = GetScriptingProxyRegistry();
    ASSERT_NE(nullptr, registry);
    ASSERT_EQ(501u, registry->GetEntries().size());
    ASSERT_EQ(501u, GetScriptingProxyCount());
    const std::vector<std::pair<std::string, int>> expectedGroups = {{"KelvoEngine.TerrainModule.dll", 9},
        {"KelvoEngine.UIElementsModule.dll", 1}, {"KelvoEngine.AccessibilityModule.dll", 1}, {"KelvoEngine.AudioModule.dll", 7},
        {"KelvoEngine.DirectorModule.dll", 1}, {"KelvoEngine.TextCoreModule.dll", 11}, {"KelvoEngine.TilemapModule.dll", 5},
        {"KelvoEngine.UIModule.dll", 1}, {"KelvoEngine.VRModule.dll", 1}, {"KelvoEngine.IMGUIModule.dll", 13},
        {"KelvoEngine.ParticleSystemModule.dll", 5}, {"KelvoEngine.PhysicsModule.dll", 10}, {"KelvoEngine.TextRenderingModule.dll", 6},
        {"KelvoEngine.GridModule.dll", 1}, {"KelvoEngine.KelvoWebRequestModule.dll", 4}, {"KelvoEngine.VFXModule.dll", 6},
        {"KelvoEngine.CoreModule.dll", 302}, {"KelvoEngine.GameCenterModule.dll", 5}, {"KelvoEngine.Physics2DModule.dll", 7},
        {"KelvoEngine.AIModule.dll", 3}, {"KelvoEngine.AssetBundleModule.dll", 4}, {"KelvoEngine.ClothModule.dll", 2},
        {"KelvoEngine.InputModule.dll", 1}, {"KelvoEngine.ARModule.dll", 1}, {"KelvoEngine.KelvoAnalyticsModule.dll", 5},
        {"KelvoEngine.VideoModule.dll", 14}, {"KelvoEngine.AnimationModule.dll", 34}, {"KelvoEngine.XRModule.dll", 41}};
    std::vector<std::pair<std::string, int>> groups;
    int playerLoopTypes = 0;
    for (size_t i = 0; i < GetScriptingProxyCount(); ++i)
    {
        const ScriptingProxyType& type = GetScriptingProxyType(i);
        SCOPED_TRACE(type.proxyName);
        EXPECT_STREQ(type.proxyName, registry->GetEntries()[i].name);
        EXPECT_EQ(ExpectedProxyName(type), type.proxyName);
        if (groups.empty() || groups.back().first != type.assembly)
            groups.emplace_back(type.assembly, 0);
        ++groups.back().second;
        playerLoopTypes += std::string(type.nameSpace) == "KelvoEngine.Experimental.PlayerLoop";
    }
    EXPECT_EQ(expectedGroups, groups);
    EXPECT_EQ(124, playerLoopTypes);
    for (const char* name : {"::Scripting::KelvoEngine::ParticleSystem::ParticleProxy", "::Scripting::KelvoEngine::Events::KelvoEvent_2Proxy",
             "::Scripting::Kelvo::Collections::ReadOnlyAttributeProxy", "::Scripting::KelvoEngine::GUIStyleProxy",
             "::Scripting::KelvoEngine::Experimental::PlayerLoop::EarlyUpdate::ClearLinesProxy"})
        EXPECT_NE(nullptr, FindScriptingProxy(name)) << name;
}

TEST_F(ScriptingProxyRegistryTests, WithoutLoadedAssembliesEveryProxyStaysUnresolvedSilently)
{
    // No scripting manager: no type is found, and cleaning up twice changes nothing.
    ScriptingProxyTestSupport::ExpectAllProxiesUnresolved();
    {
        LogCapture log;
        GetScriptingProxyRegistry()->InitializeAll();
        EXPECT_TRUE(log.Messages().empty());
    }
    ScriptingProxyTestSupport::ExpectAllProxiesUnresolved();
    GetScriptingProxyRegistry()->CleanupAll();
    GetScriptingProxyRegistry()->CleanupAll();
    ScriptingProxyTestSupport::ExpectAllProxiesUnresolved();
}

std::vector<int>* g_Calls = nullptr;
template<int N>
void Record()
{
    g_Calls->push_back(N);
}

TEST(ScriptingProxyRegistryOrderTests, EntriesRunInRegistrationOrderSkippingNullsAndGrowPastTheReserve)
{
    std::vector<int> calls;
    g_Calls = &calls;
    ScriptingProxyRegistry registry;
    registry.Register("a", &Record<1>, &Record<-1>);
    registry.Register("b", nullptr, &Record<-2>);
    registry.Register("c", &Record<3>, nullptr);
    registry.InitializeAll();
    registry.CleanupAll();
    EXPECT_EQ((std::vector<int>{1, 3, -1, -2}), calls);
    for (size_t i = 0; i < ScriptingProxyRegistry::kInitialCapacity * 2; ++i)
        registry.Register("more", nullptr, nullptr);
    EXPECT_EQ(3 + ScriptingProxyRegistry::kInitialCapacity * 2, registry.GetEntries().size());
    EXPECT_STREQ("c", registry.GetEntries()[2].name);
    g_Calls = nullptr;
}
}
