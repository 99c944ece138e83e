#pragma once
// Binding tests that make game objects from script code: a game-object world with the
// script component's message handlers, the frame services and the script component rules,
// put in place by Install and taken back by Uninstall (in reverse order).

#include <functional>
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
    // extraHandlers: class hooks of further components the test makes (run after the script
    // component's handlers are registered).
    void Install(const std::function<void(MessageHandler&)>& extraHandlers = nullptr)
    {
        world = std::make_unique<GameObjectWorld>([extraHandlers](MessageHandler& handler) {
            MonoBehaviour::RegisterMessageHandlers(handler);
            if (extraHandlers)
                extraHandlers(handler);
        });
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
