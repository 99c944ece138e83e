#pragma once
// What the Game Center files share about GameKit: its classes, found by name once per process,
// the root controller screens are presented on, and the hop to the main thread for work that
// touches views or the engine's focus.

#include <functional>
#include <memory>
#include <string>
#include "Platform/iOS/GameKit/GameKit.h"
#include "Runtime/Scripting/ScriptingTypes.h"


enum GameKitClassIndex
{
    kGameKitScore,
    kGameKitAchievement,
    kGameKitAchievementDescription,
    kGameKitLeaderboard,
    kGameKitPlayer,
    kGameKitGameCenterViewController,
    kGameKitLocalPlayer,
    kGameKitClassCount,
};

// True when the class was found. The first call loads the framework bundle and looks up every
// class, whether or not that works; it happens on the main thread (every entry point asks
// first), so completion threads only read the answer.
bool GameKitHasClass(GameKitClassIndex index);
// The shell's root controller (or the tests' source); null before the shell made one.
UIViewController* GameCenterRootController();
// Runs the task now on the main thread, else on the main queue's next turn.
void GameCenterRunOnMain(std::function<void()> task);

// A Game Center screen comes up on the root controller, animated, and takes the engine's focus;
// false (nothing shown, focus kept) without a root controller.
bool PresentGameCenterScreen(const std::shared_ptr<GKGameCenterViewController>& controller);
// The player closed it: it goes down, animated, and the engine has its focus again.
void DismissGameCenterScreen(GKGameCenterViewController& controller);

// Platform texts: as UTF-8 (empty for nil), as script strings (none for nil), and a script
// string array as platform texts in order (nothing for a null array; null elements left out).
std::string GameCenterUtf8(const NSStringRef& text);
ScriptingStringPtr GameCenterScriptText(const NSStringRef& text);
NSArrayResult<NSStringRef> GameCenterStringList(const ScriptingArrayPtr& strings);

// Each file's part of ResetGameCenterForTests.
void ResetGameCenterAchievementsForTests();
void ResetGameCenterLeaderboardsForTests();
