#pragma once
// The Game Center entry points of the shell: the internal calls of the script classes
// `GameCenterPlatform` and `GcLeaderboard` land here, and the code below drives GameKit.
//
// GameKit is reached by name: on first use the framework bundle
// ("/System/Library/Frameworks/GameKit.framework") is loaded and its seven classes looked up,
// once per process whether that works or not. Without GameKit, authentication reports
// "GameCenter is not supported", the queries answer false or empty texts, and the other
// operations deliver nothing (an empty id list to GameCenterLoadUsers still delivers its
// callback).
//
// Results go back to script code in two ways (GameCenterDelivery.h): data setters and some
// callbacks are called at once, by name, on the thread where the result arrives (a GameKit
// completion thread, attached to the script runtime first); completion callbacks are queued
// and the player-loop system "PostLateUpdate/ExecuteGameCenterCallbacks" delivers one per
// frame on the main thread (GameCenterDispatchPending).
//
// Entry points run on the main thread. A callback object passed in is held by a strong handle
// until its callback has been delivered. The state GameKit completions share with the main
// thread (the local user's image, the achievement cache, the per-request counters) is guarded.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class UIViewController;

// Game Center state, one per process, made on first use by GetGameCenterState.
struct GameCenterState
{
    bool available = false; // GKLocalPlayer was found; fixed at creation
};

// ---- the local player and other players
GameCenterState* GetGameCenterState();
// Starts authentication. Without GameKit "AuthenticateCallbackWrapper" (0, "GameCenter is not
// supported") is called at once; an authenticated player gets (1, none) at once. Otherwise the
// platform's authentication handler is installed: a sign-in screen is presented on the root
// controller and takes the engine's focus; once the handler runs without one, the focus comes
// back, and (1, none) after the player's photo or (0, the error's text) is queued.
void GameCenterAuthenticate(GameCenterState* state);
bool GameCenterIsAuthenticated(GameCenterState* state);
// Empty when unavailable or when the platform has no text.
core::string GameCenterLocalUserName(GameCenterState* state);
core::string GameCenterLocalUserId(GameCenterState* state);
bool GameCenterLocalUserIsUnderage(GameCenterState* state);
// The kept photo when authenticated and there is one; otherwise a new 76 x 76 placeholder,
// which is kept.
ScriptingObjectPtr GameCenterLocalUserImage(GameCenterState* state);
// "ClearFriends" n, "SetFriends" and "SetFriendImage" per friend, then "TriggerFriendsCallbackWrapper"
// (callback, 1) queued once every photo arrived.
void GameCenterLoadFriends(const ScriptingObjectPtr& callback);
// The same for players by id ("ClearUsers", "SetUser", "SetUserImage"), then
// "TriggerUsersCallbackWrapper" (callback) queued; an empty or null list queues it at once.
void GameCenterLoadUsers(const ScriptingArrayPtr& playerIDs, const ScriptingObjectPtr& callback);

// ---- achievements
void GameCenterLoadAchievementDescriptions(const ScriptingObjectPtr& callback);
void GameCenterLoadAchievements(const ScriptingObjectPtr& callback);
// Null achievement id: the empty text. "ProgressCallbackWrapper" (callback, success) is queued.
void GameCenterReportProgress(const char* achievementID, double percent, const ScriptingObjectPtr& callback);
// "TriggerResetAchievementCallback" (success) is queued; the achievement cache is kept.
void GameCenterResetAllAchievements();
void GameCenterSetShowDefaultAchievementBanner(bool show);

// ---- scores and leaderboards
// "ScoreCallbackWrapper" (callback, success) is queued.
void GameCenterReportScore(int64_t score, const char* leaderboardID, const ScriptingObjectPtr& callback);
// The top score of all time; "ScoreLoaderCallbackWrapper" (callback, scores) is called at once
// when they arrive (an empty array after an error).
void GameCenterLoadScores(const char* leaderboardID, const ScriptingObjectPtr& callback);

// Links a script `GcLeaderboard` to its platform leaderboard. Made and freed by the scripting
// bridge; a load in flight keeps what it needs, so freeing the holder during one is safe.
struct GcLeaderboardHolder;
// A new holder with neither a platform leaderboard nor a script object.
GcLeaderboardHolder* GcLeaderboardHolderInit();
// The script object is held weakly: the script object keeps its holder, not the other way.
void GcLeaderboardHolderSetScriptObject(GcLeaderboardHolder* holder, const ScriptingObjectPtr& leaderboard);
// Makes the platform leaderboard (for the players when ids are given; a plain one when they
// fail to load), stores it in the holder and loads the range of scores: on success "SetScores",
// "SetLocalScore" (when there is a local score), "SetMaxRange" and "SetTitle" on the script
// object, then "LeaderboardCallbackWrapper" (callback, 1) queued; on failure only (callback, 0).
void GameCenterLeaderboardLoadScores(GcLeaderboardHolder* holder, const ScriptingArrayPtr& playerIDs, const char* leaderboardID,
    int32_t firstRank, int32_t count, int32_t playerScope, int32_t timeScope, const ScriptingObjectPtr& callback);
// The platform leaderboard's loading flag; false without one (or a null holder).
bool GcLeaderboardHolderIsLoading(GcLeaderboardHolder* holder);
// Releases the platform leaderboard; a null holder does nothing.
void GcLeaderboardHolderRelease(GcLeaderboardHolder* holder);
void GcLeaderboardHolderFree(GcLeaderboardHolder* holder);

// ---- the Game Center screens
// Presented on the root controller, taking the engine's focus until the player closes them.
void GameCenterShowAchievementsUI();
// Time scope 2 (all time), which a screen without a leaderboard id ignores.
void GameCenterShowLeaderboardUI();
void GameCenterShowSpecificLeaderboardUI(const char* leaderboardID, int32_t timeScope);

// ---- delivery
// The player-loop system's callback: delivers the oldest queued callback, if any (main thread).
void GameCenterDispatchPending();

// ---- for tests
// Where screens are presented: the shell's root controller unless a source is given (null:
// back to the shell's).
void SetGameCenterRootControllerSource(UIViewController* (*source)());
// Forgets the process-wide state (the GameKit lookup, the state record, the flags, the cache,
// the screens' wrappers, the queued callbacks and their handles) as a new process would start.
void ResetGameCenterForTests();
