#pragma once
// Binding tests that make game objects from script code: a game-object world with the
// script component's message handlers, the frame services and the script component rules,
// put in place by Install and taken back by Uninstall (in reverse order).

#include <memory>
#include <gtest/gtest.h>
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Testing/FrameServices.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Utilities/PlayMode.h"

namespace KelvoTesting
{
class ScriptWorld
{
public:
    void Install()
    {
        world = std::make_unique<GameObjectWorld>([](MessageHandler& handler) { MonoBehaviour::RegisterMessageHandlers(handler); });
        ASSERT_TRUE(frame.Install());
        previousRules = Scripting::InstallScriptComponentRules();
    }
    void Uninstall()
    {
        SetWorldPlayingForTests(true);
        world.reset();
        SetComponentScriptRules(previousRules);
        frame.Uninstall();
    }

    std::unique_ptr<GameObjectWorld> world;
    FrameServices frame;
    const ComponentScriptRules* previousRules = nullptr;
};
}
