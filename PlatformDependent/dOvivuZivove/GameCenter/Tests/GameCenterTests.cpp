// The Game Center module over the GameKit stand-in: GameKit by name, authentication and the
// local player, friends and players, delivery once per frame, achievements, scores and
// leaderboards, and the Game Center screens. Script callbacks land in the recording stand-ins of
// GameCenterTestSupport.

#include <gtest/gtest.h>

#include <algorithm>
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/GameKit/Tests/GameKitTestSupport.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenter.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/Tests/GameCenterTestSupport.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

using namespace GameCenterTests;
using GameKitTestSupport::PngBytes;

namespace GameCenterTestsDetail
{
constexpr int64_t kBigScore = (int64_t(1) << 33) + 5;

IOSHost::GameKitScript Players()
{
    IOSHost::GameKitScript script;
    script.localPlayer = {"G:1", "Me", PngBytes(64, 32)};
    script.players = {{"G:2", "Two", PngBytes(8, 8)}, {"G:3", "Three", {}}, {"G:4", "Four", PngBytes(16, 16)}};
    script.friendIDs = {"G:2", "G:3", "G:4"};
    return script;
}

ScriptingArrayPtr StringArray(std::initializer_list<const char*> texts)
{
    Ref<managed::Array<Ref<System::String>>> array = managed::NewArray<Ref<System::String>>(static_cast<int32_t>(texts.size()));
    int32_t i = 0;
    for (const char* text : texts)
        (*array)[i++] = managed::Str(text);
    return array;
}

int32_t Count(const std::vector<std::string>& lines, const std::string& prefix)
{
    return static_cast<int32_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

bool Logged(const std::string& text)
{
    for (const std::string& line : IOSHost::GetKeptLog())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
}

using namespace GameCenterTestsDetail;

class GameCenter : public GameCenterFixture
{
};

// ---- without GameKit

TEST_F(GameCenter, WithoutGameKitOnlyTheUnsupportedAnswerAndAnEmptyIdListsCallbackArrive)
{
    IOSHost::SetGameKitAvailable(false);
    GameCenterState* state = GetGameCenterState();
    EXPECT_FALSE(state->available);
    GameCenterAuthenticate(state);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper 0 GameCenter is not supported"});
    EXPECT_FALSE(GameCenterIsAuthenticated(state));
    EXPECT_EQ(GameCenterLocalUserName(state), "");
    EXPECT_EQ(GameCenterLocalUserId(state), "");
    EXPECT_FALSE(GameCenterLocalUserIsUnderage(state));

    GameCenterLoadFriends(NewCallback(1));
    GameCenterLoadUsers(StringArray({"G:2"}), NewCallback(2));
    GameCenterLoadAchievementDescriptions(NewCallback(3));
    GameCenterLoadAchievements(NewCallback(4));
    GameCenterReportProgress("a", 50.0, NewCallback(5));
    GameCenterReportScore(10, "board", NewCallback(6));
    GameCenterLoadScores("board", NewCallback(7));
    GameCenterResetAllAchievements();
    GameCenterShowAchievementsUI();
    GameCenterShowLeaderboardUI();
    GameCenterLoadUsers(StringArray({}), NewCallback(8));
    GameCenterLoadUsers(ScriptingArrayPtr(), NewCallback(9));
    Settle();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(DeliverAll(), 2);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TriggerUsersCallbackWrapper cb8", "TriggerUsersCallbackWrapper cb9"}));
    EXPECT_EQ(Root()->presentedViewController(), nullptr);
    EXPECT_EQ(IOSHost::GetGameKitRecord().bundleLoadAttempts, 1); // tried once for all of them

    // The placeholder answers without a player, and is what is kept.
    ScriptingObjectPtr image = GameCenterLocalUserImage(state);
    EXPECT_EQ(Describe(image), "tex76x76f5");
}

// ---- authentication

TEST_F(GameCenter, AuthenticationLoadsThePhotoThenQueuesSuccessAndASecondCallAnswersAtOnce)
{
    IOSHost::GameKitScript script = Players();
    script.underage = true;
    Script(script);
    GameCenterState* state = GetGameCenterState();
    ASSERT_TRUE(state->available);
    GameCenterAuthenticate(state);
    Settle();
    EXPECT_TRUE(TakeCalls().empty()); // queued, not called
    EXPECT_EQ(DeliverAll(), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper 1 null"});
    EXPECT_TRUE(GameCenterIsAuthenticated(state));
    EXPECT_EQ(GameCenterLocalUserName(state), "Me");
    EXPECT_EQ(GameCenterLocalUserId(state), "G:1");
    EXPECT_TRUE(GameCenterLocalUserIsUnderage(state));
    EXPECT_EQ(Describe(GameCenterLocalUserImage(state)), "png64x32f5/" + std::to_string(PngBytes(64, 32).size()));

    GameCenterAuthenticate(state);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper 1 null"});
    EXPECT_EQ(GameCenterPendingCount(), 0u);
    EXPECT_EQ(IOSHost::GetGameKitRecord().authenticateHandlersSet, 1);
}

TEST_F(GameCenter, TheSignInScreenTakesTheFocusUntilTheHandlerRunsWithoutIt)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> error;
        const char* delivered;
    };
    const Case cases[] = {
        {"signed in", std::nullopt, "AuthenticateCallbackWrapper 1 null"},
        {"refused", std::string("The player cancelled."), "AuthenticateCallbackWrapper 0 The player cancelled."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetGameCenterForTests();
        IOSHost::ResetGameKit();
        StartFocused();
        IOSHost::GameKitScript script = Players();
        script.signInScreen = true;
        script.authenticationError = c.error;
        Script(script);
        GameCenterAuthenticate(GetGameCenterState());
        Settle();
        ASSERT_NE(Root()->presentedViewController(), nullptr);
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"focus false"});
        EXPECT_FALSE(GetPlayerFocus());

        IOSHost::FinishGameKitSignIn();
        Settle();
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"focus true"});
        EXPECT_TRUE(GetPlayerFocus());
        EXPECT_EQ(DeliverAll(), 1);
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{c.delivered});
    }
}

TEST_F(GameCenter, FailedAuthenticationQueuesTheErrorAndKeepsThePlaceholderImage)
{
    IOSHost::GameKitScript script = Players();
    script.authenticationError = "No network.";
    Script(script);
    GameCenterState* state = GetGameCenterState();
    GameCenterAuthenticate(state);
    Settle();
    DeliverAll();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper 0 No network."});
    EXPECT_FALSE(GameCenterIsAuthenticated(state));
    EXPECT_EQ(Describe(GameCenterLocalUserImage(state)), "tex76x76f5");
    EXPECT_EQ(textures.Made(), std::vector<std::string>{"76x76f5 blank"});
}

// ---- friends and players

TEST_F(GameCenter, ThreeFriendsGiveClearSetAndImageCallsThenOneTriggerAfterTheLastPhoto)
{
    Script(Players());
    GameCenterLoadFriends(NewCallback(1));
    Settle();
    std::vector<std::string> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0], "ClearFriends 3");
    std::vector<std::string> sets, images;
    for (const std::string& line : calls)
        (line.rfind("SetFriends ", 0) == 0 ? sets : images).push_back(line);
    EXPECT_EQ(sets, (std::vector<std::string>{"SetFriends G:2/Two/friend=1/tex76x76f5 #0", "SetFriends G:3/Three/friend=1/tex76x76f5 #1",
                        "SetFriends G:4/Four/friend=1/tex76x76f5 #2"}));
    images.erase(images.begin()); // the clear
    std::sort(images.begin(), images.end());
    EXPECT_EQ(images, (std::vector<std::string>{"SetFriendImage png16x16f5/" + std::to_string(PngBytes(16, 16).size()) + " #2",
                          "SetFriendImage png8x8f5/" + std::to_string(PngBytes(8, 8).size()) + " #0",
                          "SetFriendImage tex76x76f5 #1"})); // no photo: the placeholder
    EXPECT_EQ(DeliverAll(), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerFriendsCallbackWrapper cb1 1"});
    std::lock_guard<std::mutex> lock(Calls().mutex);
    EXPECT_GT(Calls().offMainThread, 0); // the photos arrive on completion threads...
    EXPECT_EQ(Calls().unattached, 0); // ...which are attached before the calls
}

TEST_F(GameCenter, FriendListsThroughEitherCallAndEmptyOrFailedOnes)
{
    struct Case
    {
        const char* name;
        bool olderSystem;
        std::vector<std::string> friends;
        std::optional<std::string> error;
        int32_t cleared;
    };
    const Case cases[] = {
        {"newer call", false, {"G:2", "G:4"}, std::nullopt, 2},
        {"older call by ids", true, {"G:2", "G:4"}, std::nullopt, 2},
        {"empty", false, {}, std::nullopt, 0},
        {"failed newer call: an empty list", false, {"G:2"}, std::string("offline"), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IOSHost::GameKitScript script = Players();
        script.friendIDs = c.friends;
        script.olderSystem = c.olderSystem;
        script.friendsError = c.error;
        Script(script);
        GameCenterLoadFriends(NewCallback(5));
        Settle();
        std::vector<std::string> calls = TakeCalls();
        EXPECT_EQ(Count(calls, "ClearFriends " + std::to_string(c.cleared)), 1);
        EXPECT_EQ(Count(calls, "SetFriends "), c.cleared);
        EXPECT_EQ(Count(calls, "SetFriendImage "), c.cleared);
        EXPECT_EQ(DeliverAll(), 1);
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerFriendsCallbackWrapper cb5 1"});
    }
}

TEST_F(GameCenter, UsersGetTheirFriendFlagFromTheSortedFriendIdsOrFromThemselves)
{
    struct Case
    {
        const char* name;
        bool olderSystem;
        std::optional<std::string> playersError;
        std::vector<std::string> sets; // empty: nothing cleared or set
    };
    const Case cases[] = {
        {"newer call", false, std::nullopt, {"SetUser G:4/Four/friend=1/tex76x76f5 #0", "SetUser G:3/Three/friend=0/tex76x76f5 #1"}},
        {"older call", true, std::nullopt, {"SetUser G:4/Four/friend=1/tex76x76f5 #0", "SetUser G:3/Three/friend=0/tex76x76f5 #1"}},
        {"failed load", false, std::string("offline"), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IOSHost::GameKitScript script = Players();
        script.friendIDs = {"G:4", "G:2", "G:4"}; // unsorted, with a repeat
        script.olderSystem = c.olderSystem;
        script.playersError = c.playersError;
        Script(script);
        GameCenterLoadUsers(StringArray({"G:4", "G:3"}), NewCallback(2));
        Settle();
        std::vector<std::string> calls = TakeCalls();
        std::vector<std::string> sets;
        for (const std::string& line : calls)
            if (line.rfind("SetUser ", 0) == 0)
                sets.push_back(line);
        EXPECT_EQ(sets, c.sets);
        EXPECT_EQ(Count(calls, "ClearUsers 2"), c.sets.empty() ? 0 : 1);
        EXPECT_EQ(Count(calls, "SetUserImage "), static_cast<int32_t>(c.sets.size()));
        EXPECT_EQ(DeliverAll(), 1);
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerUsersCallbackWrapper cb2"});
    }
}

TEST_F(GameCenter, AnEmptyIdListDeliversTheTriggerWithoutClearingUsers)
{
    Script(Players());
    GameCenterLoadUsers(StringArray({}), NewCallback(3));
    Settle();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(DeliverAll(), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerUsersCallbackWrapper cb3"});
}

// ---- delivery

TEST_F(GameCenter, TheModulesPlayerLoopSystemDeliversOneQueuedCallbackPerFrame)
{
    const ModuleDescription* module = FindModuleDescription("GameCenter");
    ASSERT_NE(module, nullptr);
    constexpr int32_t kSystem = PlayerLoopSystemIndex("PostLateUpdate/ExecuteGameCenterCallbacks");
    const bool wasLoaded = IsModuleLoaded(*module);
    module->initialize();
    EXPECT_EQ(GetPlayerLoopUpdateFunction(kSystem), &GameCenterDispatchPending);

    Script(Players());
    GameCenterReportScore(1, "board", NewCallback(1));
    GameCenterReportScore(2, "board", NewCallback(2));
    Settle();
    ASSERT_EQ(GameCenterPendingCount(), 2u);
    RunPlayerLoopSystem(kSystem);
    EXPECT_EQ(TakeCalls().size(), 1u);
    RunPlayerLoopSystem(kSystem);
    EXPECT_EQ(TakeCalls().size(), 1u);
    RunPlayerLoopSystem(kSystem);
    EXPECT_TRUE(TakeCalls().empty());

    if (!wasLoaded)
    {
        module->cleanup();
        EXPECT_EQ(GetPlayerLoopUpdateFunction(kSystem), nullptr);
    }
}

TEST_F(GameCenter, ACallbackThatQueuesAndDispatchesFromTheDispatcherNeitherDeadlocksNorRepeats)
{
    Script(Players());
    GameCenterReportScore(1, "board", NewCallback(1));
    Settle();
    Platform::s_QueueFromScoreCallback = true;
    GameCenterDispatchPending();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ScoreCallbackWrapper cb1 1", "TriggerResetAchievementCallback 7"}));
    EXPECT_EQ(GameCenterPendingCount(), 0u);
}

TEST_F(GameCenter, ACallbackObjectStaysHeldUntilItsCallbackIsDelivered)
{
    Script(Players());
    ScriptingGCHandleValue watch;
    {
        Ref<Callback> callback = NewCallback(4);
        watch = ScriptingRuntime::NewWeakGCHandle(callback);
        GameCenterReportScore(1, "board", callback);
    }
    Settle();
    EXPECT_FALSE(ScriptingRuntime::GetGCHandleTarget(watch).IsNull());
    DeliverAll();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ScoreCallbackWrapper cb4 1"});
    EXPECT_TRUE(ScriptingRuntime::GetGCHandleTarget(watch).IsNull());
    ScriptingRuntime::FreeGCHandle(watch);
}

// ---- achievements

TEST_F(GameCenter, ProgressIsReportedOnlyWhenItGrowsAndNeverAfterCompletion)
{
    IOSHost::GameKitScript script = Players();
    script.achievements = {{"a", 60.0, false, 1.0e9}, {"done", 100.0, true, std::nullopt}};
    Script(script);
    GameCenterSetShowDefaultAchievementBanner(true);
    GameCenterLoadAchievements(NewCallback(1));
    Settle();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AchievementCallbackWrapper cb1 [a,60,0,0,1000000000 done,100,1,1,0]"});
    EXPECT_TRUE(Logged("Nr 0: a - 0 - 2001-09-09 01:46:40 +0000"));

    struct Step
    {
        const char* identifier;
        double percent;
        int32_t success;
        bool reported;
    };
    const Step steps[] = {
        {"a", 50.0, 0, false}, // below the cached 60
        {"a", 70.0, 1, true},
        {"a", 70.0, 0, false}, // no progress
        {"done", 100.0, 0, false},
        {"new", 10.0, 1, true}, // not cached: made and reported
    };
    size_t reports = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(step.identifier) + " " + std::to_string(step.percent));
        GameCenterReportProgress(step.identifier, step.percent, NewCallback(2));
        Settle();
        DeliverAll();
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper cb2 " + std::to_string(step.success)});
        IOSHost::GameKitRecord record = IOSHost::GetGameKitRecord();
        reports += step.reported ? 1 : 0;
        ASSERT_EQ(record.achievementReports.size(), reports);
        if (step.reported)
        {
            ASSERT_EQ(record.achievementReports.back().size(), 1u);
            EXPECT_EQ(record.achievementReports.back()[0].identifier, step.identifier);
            EXPECT_EQ(record.achievementReports.back()[0].percentComplete, step.percent);
            EXPECT_TRUE(record.achievementReports.back()[0].showsCompletionBanner);
        }
    }
    EXPECT_EQ(IOSHost::GetGameKitRecord().achievementLoads, 1); // the cache answered every report
}

TEST_F(GameCenter, TheFirstReportLoadsTheAchievementsAndAFailedLoadLeavesTheCacheAbsent)
{
    IOSHost::GameKitScript script = Players();
    script.achievements = {{"a", 60.0, false, std::nullopt}};
    script.achievementsError = "offline";
    Script(script);
    GameCenterReportProgress("a", 70.0, NewCallback(1));
    Settle();
    DeliverAll();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper cb1 0"});
    EXPECT_TRUE(IOSHost::GetGameKitRecord().achievementReports.empty());

    script.achievementsError.reset();
    Script(script);
    GameCenterReportProgress("a", 50.0, NewCallback(2)); // loads again: the cache is still absent
    Settle();
    DeliverAll();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper cb2 0"});
    EXPECT_EQ(IOSHost::GetGameKitRecord().achievementLoads, 2);

    script.reportRaises = true;
    Script(script);
    GameCenterReportProgress("a", 80.0, NewCallback(3));
    Settle();
    DeliverAll();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper cb3 0"});
}

TEST_F(GameCenter, ResetQueuesItsCallbackAndKeepsTheCache)
{
    IOSHost::GameKitScript script = Players();
    script.achievements = {{"a", 60.0, false, std::nullopt}};
    Script(script);
    GameCenterLoadAchievements(NewCallback(1));
    Settle();
    TakeCalls();
    GameCenterResetAllAchievements();
    Settle();
    DeliverAll();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerResetAchievementCallback 1"});
    GameCenterReportProgress("a", 50.0, NewCallback(2)); // the kept cache still says 60
    Settle();
    DeliverAll();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper cb2 0"});
    EXPECT_EQ(IOSHost::GetGameKitRecord().achievementLoads, 1);
}

TEST_F(GameCenter, DescriptionsComeWithTheirImagesAndAFailedLoadClearsThenTriggers)
{
    IOSHost::GameKitScript script = Players();
    script.descriptions = {{"first", "First", "Done it", "Do it", false, 10, PngBytes(32, 32)}, {"secret", "Secret", "Found", "???", true, 50, {}}};
    Script(script);
    GameCenterLoadAchievementDescriptions(NewCallback(1));
    Settle();
    std::vector<std::string> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "ClearAchievementDescriptions 2");
    EXPECT_EQ(Count(calls, "SetAchievementDescription first/First/null/Done it/Do it/0/10 #0"), 1);
    EXPECT_EQ(Count(calls, "SetAchievementDescription secret/Secret/null/Found/???/1/50 #1"), 1);
    EXPECT_EQ(Count(calls, "SetAchievementDescriptionImage png32x32f5/" + std::to_string(PngBytes(32, 32).size()) + " #0"), 1);
    EXPECT_EQ(DeliverAll(), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerAchievementDescriptionCallback cb1"});

    script.descriptionsError = "offline";
    Script(script);
    GameCenterLoadAchievementDescriptions(NewCallback(2));
    Settle();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(Logged("Failed to load achievement descriptions offline"));
    EXPECT_EQ(DeliverAll(), 2);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ClearAchievementDescriptions 0", "TriggerAchievementDescriptionCallback cb2"}));
}

TEST_F(GameCenter, DatesBeyond2038AreClampedToTheScriptSidesRange)
{
    IOSHost::GameKitScript script = Players();
    script.achievements = {{"late", 10.0, false, 5.0e9}, {"early", 10.0, false, -5.0e9}};
    script.scores = {{"board", "G:2", 1, 4.1e9, "1", 1}};
    Script(script);
    GameCenterLoadAchievements(NewCallback(1));
    GameCenterLoadScores("board", NewCallback(2));
    Settle();
    std::vector<std::string> calls = TakeCalls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"AchievementCallbackWrapper cb1 [late,10,0,0,2147483647 early,10,0,0,-2147483648]",
                         "ScoreLoaderCallbackWrapper cb2 [board,1,0,2147483647,1,G:2,1]"}));
}

// ---- scores and leaderboards

TEST_F(GameCenter, AScoreIsReportedAloneAndItsResultQueued)
{
    IOSHost::GameKitScript script = Players();
    Script(script);
    GameCenterReportScore(kBigScore, "board", NewCallback(1));
    script.scoreReportError = "offline";
    Settle();
    Script(script);
    GameCenterReportScore(3, "board", NewCallback(2));
    Settle();
    EXPECT_EQ(DeliverAll(), 2);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ScoreCallbackWrapper cb1 1", "ScoreCallbackWrapper cb2 0"}));
    IOSHost::GameKitRecord record = IOSHost::GetGameKitRecord();
    ASSERT_EQ(record.reportedScores.size(), 2u);
    EXPECT_EQ(record.reportedScores[0], std::make_pair(std::string("board"), kBigScore));
}

TEST_F(GameCenter, APlainLoadGivesTheTopScoreSplitInHalvesOrAnEmptyArrayAfterAnError)
{
    IOSHost::GameKitScript script = Players();
    script.scores = {{"board", "G:2", kBigScore, 1.0e9, "8 billion", 1}};
    Script(script);
    GameCenterLoadScores("board", NewCallback(1));
    Settle();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ScoreLoaderCallbackWrapper cb1 [board,5,2,1000000000,8 billion,G:2,1]"});
    IOSHost::GameKitRecord record = IOSHost::GetGameKitRecord();
    ASSERT_EQ(record.leaderboardLoads.size(), 1u);
    EXPECT_EQ(record.leaderboardLoads[0].timeScope, 2);
    EXPECT_EQ(record.leaderboardLoads[0].range.location, 1u);
    EXPECT_EQ(record.leaderboardLoads[0].range.length, 1u);
    EXPECT_TRUE(Logged("Nr 0: G:2 - 8 billion - 2001-09-09 01:46:40 +0000"));

    script.scoresError = "offline";
    Script(script);
    GameCenterLoadScores("board", NewCallback(2));
    Settle();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ScoreLoaderCallbackWrapper cb2 []"});
    EXPECT_TRUE(Logged("Failed to load scores offline"));
    EXPECT_EQ(GameCenterPendingCount(), 0u);
}

TEST_F(GameCenter, ALeaderboardLoadCallsTheSettersThenQueuesSuccessOrOnlyFailure)
{
    IOSHost::GameKitScript script = Players();
    script.scores = {{"board", "G:2", 10, 0.0, "10", 1}, {"board", "G:4", 7, 0.0, "7", 2}};
    script.localPlayerScore = IOSHost::GameKitScriptedScore{"board", "G:1", 3, 0.0, "3", 9};
    script.leaderboardTitle = "Board";
    script.maxRange = 77;
    Script(script);
    Ref<Leaderboard> leaderboard = managed::New<Leaderboard>();
    GcLeaderboardHolder* holder = GcLeaderboardHolderInit();
    GcLeaderboardHolderSetScriptObject(holder, leaderboard);
    EXPECT_FALSE(GcLeaderboardHolderIsLoading(holder));
    GameCenterLeaderboardLoadScores(holder, ScriptingArrayPtr(), "board", 1, 25, 0, 1, NewCallback(1));
    Settle();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SetScores [board,10,0,0,10,G:2,1 board,7,0,0,7,G:4,2]", "SetLocalScore board,3,0,0,3,G:1,9",
                               "SetMaxRange 77", "SetTitle Board"}));
    EXPECT_EQ(DeliverAll(), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"LeaderboardCallbackWrapper cb1 1"});
    IOSHost::GameKitRecord record = IOSHost::GetGameKitRecord();
    ASSERT_EQ(record.leaderboardLoads.size(), 1u);
    EXPECT_EQ(record.leaderboardLoads[0].identifier, "board");
    EXPECT_EQ(record.leaderboardLoads[0].timeScope, 1);
    EXPECT_EQ(record.leaderboardLoads[0].range.length, 25u);
    EXPECT_FALSE(GcLeaderboardHolderIsLoading(holder));

    script.scoresError = "offline";
    script.leaderboardTitle.clear();
    Script(script);
    GameCenterLeaderboardLoadScores(holder, ScriptingArrayPtr(), "board", 1, 25, 0, 1, NewCallback(2));
    Settle();
    EXPECT_TRUE(TakeCalls().empty()); // none of the setters
    EXPECT_EQ(DeliverAll(), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"LeaderboardCallbackWrapper cb2 0"});

    GcLeaderboardHolderRelease(holder);
    EXPECT_FALSE(GcLeaderboardHolderIsLoading(holder));
    GcLeaderboardHolderFree(holder);
    GcLeaderboardHolderRelease(nullptr);
}

TEST_F(GameCenter, ALeaderboardForPlayersFallsBackToAPlainOneWhenThePlayersFailToLoad)
{
    IOSHost::GameKitScript script = Players();
    script.scores = {{"board", "G:2", 10, 0.0, "10", 1}, {"board", "G:4", 7, 0.0, "7", 2}};
    Script(script);
    Ref<Leaderboard> leaderboard = managed::New<Leaderboard>();
    GcLeaderboardHolder* holder = GcLeaderboardHolderInit();
    GcLeaderboardHolderSetScriptObject(holder, leaderboard);

    GameCenterLeaderboardLoadScores(holder, StringArray({"G:4"}), "board", 1, 10, 0, 2, NewCallback(1));
    Settle();
    EXPECT_EQ(Count(TakeCalls(), "SetScores [board,7,0,0,7,G:4,2]"), 1); // only that player's score

    script.playersError = "offline";
    Script(script);
    GameCenterLeaderboardLoadScores(holder, StringArray({"G:4"}), "board", 1, 10, 0, 2, NewCallback(2));
    Settle();
    EXPECT_TRUE(Logged("Failed to init leaderboard with player ids offline"));
    EXPECT_EQ(Count(TakeCalls(), "SetScores [board,10,0,0,10,G:2,1 board,7,0,0,7,G:4,2]"), 1);
    IOSHost::GameKitRecord record = IOSHost::GetGameKitRecord();
    ASSERT_EQ(record.leaderboardLoads.size(), 2u);
    EXPECT_EQ(record.leaderboardLoads[0].playerIDs, std::vector<std::string>{"G:4"});
    EXPECT_TRUE(record.leaderboardLoads[1].playerIDs.empty());
    GcLeaderboardHolderFree(holder); // loads in flight would keep what they need
}

// ---- the screens

TEST_F(GameCenter, ScreensArePresentedOnTheRootTakeTheFocusAndGiveItBackWhenClosed)
{
    struct Case
    {
        const char* name;
        void (*show)();
        int64_t viewState;
        const char* leaderboard; // null: none selected
        int64_t timeScope;
    };
    const Case cases[] = {
        {"achievements", [] { GameCenterShowAchievementsUI(); }, GKGameCenterViewController::kViewStateAchievements, nullptr, 2},
        {"leaderboards", [] { GameCenterShowLeaderboardUI(); }, GKGameCenterViewController::kViewStateLeaderboards, nullptr, 2},
        {"without an id the time scope is ignored", [] { GameCenterShowSpecificLeaderboardUI(nullptr, 0); },
            GKGameCenterViewController::kViewStateLeaderboards, nullptr, 2},
        {"one leaderboard", [] { GameCenterShowSpecificLeaderboardUI("board", 1); }, GKGameCenterViewController::kViewStateLeaderboards,
            "board", 1},
    };
    Script(Players());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.show();
        auto controller = std::dynamic_pointer_cast<GKGameCenterViewController>(Root()->presentedViewController());
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->viewState(), c.viewState);
        const char* selected = controller->leaderboardIdentifier() != nullptr ? controller->leaderboardIdentifier()->UTF8String() : nullptr;
        EXPECT_EQ(selected != nullptr ? std::string(selected) : "none", c.leaderboard != nullptr ? std::string(c.leaderboard) : "none");
        EXPECT_EQ(controller->leaderboardTimeScope(), c.timeScope);
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"focus false"});

        IOSHost::CloseGameCenterScreen(*controller);
        EXPECT_EQ(Root()->presentedViewController(), nullptr);
        EXPECT_EQ(TakeCalls(), std::vector<std::string>{"focus true"});
        EXPECT_EQ(controller->gameCenterDelegate(), nullptr); // the dropped wrapper is no longer named
        IOSHost::CloseGameCenterScreen(*controller); // so closing again does nothing
        EXPECT_TRUE(TakeCalls().empty());
    }

    IOSHost::GameKitScript older = Players();
    older.olderSystem = true;
    Script(older);
    GameCenterShowSpecificLeaderboardUI("board", 0);
    auto controller = std::dynamic_pointer_cast<GKGameCenterViewController>(Root()->presentedViewController());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->leaderboardIdentifier(), nullptr);
    ASSERT_NE(controller->leaderboardCategory(), nullptr);
    EXPECT_STREQ(controller->leaderboardCategory()->UTF8String(), "board");
}
