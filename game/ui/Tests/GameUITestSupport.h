#pragma once
// Tests of the game's screens over the real core module: the scripting manager loads the core
// module, the game and the test's own image; the script world (game objects, rect transforms,
// frame services) and a scene manager of the test's own are put in place.

#include "Runtime/Export/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/RectTransform.h"

namespace GameUITesting
{
class GameWorldFixture : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    explicit GameWorldFixture(const char* testImage) : m_TestImage(testImage) {}
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
        manager->SetAssemblies({"KelvoEngine.dll", "KelvoEngine.CoreModule.dll", ScriptAssetTests::kScriptImage, "Game.dll", m_TestImage},
            {0, 2, 0, 0, 0});
        monoManager->LoadAssemblies();
        manager->BuildNativeTypeTables();
        scriptWorld.Install([](MessageHandler&) { UI::RectTransform::InitializeClass(); });
        m_PreviousScenes = SetSceneManager(&scenes);
        ResolvedScene resolved;
        resolved.scenePath = "Assets/Screens.kelvo";
        Scene* loaded = nullptr;
        scenes.LoadScene(resolved, SceneLoadParameters(), &loaded);
        loaded->SetState(Scene::kLoaded);
        scenes.SetActiveScene(loaded);
        scene = loaded;
    }
    void TearDown() override
    {
        scriptWorld.world.reset();
        SetSceneManager(m_PreviousScenes);
        scriptWorld.Uninstall();
        UI::RectTransform::CleanupClass();
        ScriptAssetFixture::TearDown();
    }

    KelvoTesting::ScriptWorld scriptWorld;
    RuntimeSceneManager scenes;
    Scene* scene = nullptr;

private:
    const char* m_TestImage;
    RuntimeSceneManager* m_PreviousScenes = nullptr;
};
}
