#pragma once
// Binding tests over the real core module: the scripting manager loads the engine's core
// module, the script-asset test image and the test's own image, then the script world
// (game objects, frame services on the virtual clock, script component rules) is put in place.

#include "Runtime/Export/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"

namespace KelvoTesting
{
class CoreModuleWorldFixture : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    explicit CoreModuleWorldFixture(const char* testImage) : m_TestImage(testImage) {}
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
        manager->SetAssemblies({"KelvoEngine.dll", "KelvoEngine.CoreModule.dll", ScriptAssetTests::kScriptImage, m_TestImage}, {0, 2, 0, 0});
        monoManager->LoadAssemblies();
        manager->BuildNativeTypeTables();
        scriptWorld.Install();
    }
    void TearDown() override
    {
        scriptWorld.Uninstall();
        ScriptAssetFixture::TearDown();
    }

    ScriptWorld scriptWorld;

private:
    const char* m_TestImage;
};
}
