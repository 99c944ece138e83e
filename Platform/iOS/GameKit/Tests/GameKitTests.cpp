// The GameKit stand-in: reached only through its framework bundle, completions on worker
// threads, and answers and records as the host scripts them.

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/ObjCClasses.h"
#include "Platform/iOS/GameKit/GameKit.h"
#include "Platform/iOS/GameKit/Tests/GameKitTestSupport.h"
#include "Platform/iOS/UIKit/UIImage.h"

using namespace GameKitTestSupport;

namespace GameKitTestsDetail
{
const char* const kClasses[] = {"GKScore", "GKAchievement", "GKAchievementDescription", "GKLeaderboard", "GKPlayer",
    "GKGameCenterViewController", "GKLocalPlayer"};

std::string Text(const NSStringRef& text)
{
    return text != nullptr && text->UTF8String() != nullptr ? text->UTF8String() : "(nil)";
}

IOSHost::GameKitScript ThreePlayers()
{
    IOSHost::GameKitScript script;
    script.players = {{"G:2", "Two", PngBytes(32, 16)}, {"G:3", "Three", {}}, {"G:4", "Four", PngBytes(8, 8)}};
    script.friendIDs = {"G:2", "G:4"};
    return script;
}
}

using namespace GameKitTestsDetail;

TEST(GameKit, ClassesAreLinkedOnlyByLoadingTheBundleAndStayMissingInAbsentMode)
{
    FreshGameKit fresh;
    for (const char* name : kClasses)
        EXPECT_EQ(NSClassFromString(name), nullptr) << name;

    IOSHost::SetGameKitAvailable(false);
    std::unique_ptr<NSBundle> absent = NSBundle::bundleWithPath(kGameKitFrameworkPath);
    EXPECT_FALSE(absent->load());
    for (const char* name : kClasses)
        EXPECT_EQ(NSClassFromString(name), nullptr) << name;

    IOSHost::SetGameKitAvailable(true);
    std::unique_ptr<NSBundle> present = NSBundle::bundleWithPath(kGameKitFrameworkPath);
    EXPECT_TRUE(present->load());
    for (const char* name : kClasses)
        EXPECT_NE(NSClassFromString(name), nullptr) << name;
    EXPECT_EQ(IOSHost::GetGameKitRecord().bundleLoadAttempts, 2);

    IOSHost::ResetGameKit();
    EXPECT_EQ(NSClassFromString("GKLocalPlayer"), nullptr);
}

TEST(GameKit, CompletionsRunOnWorkerThreads)
{
    FreshGameKit fresh;
    IOSHost::SetGameKitScript(ThreePlayers());
    std::mutex mutex;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 8; ++i)
        GKPlayer::loadPlayersForIdentifiers({NSString::stringWithUTF8String("G:2")}, [&](NSArrayResult<GKPlayerRef>, NSErrorRef) {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
    IOSHost::WaitForGameKitIdle();
    EXPECT_FALSE(threads.empty());
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(GameKit, AuthenticationShowsTheSignInScreenThenEndsAsScripted)
{
    struct Case
    {
        const char* name;
        bool signInScreen;
        std::optional<std::string> error;
    };
    const Case cases[] = {{"straight", false, std::nullopt}, {"sign-in", true, std::nullopt}, {"refused", true, "The player cancelled."}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FreshGameKit fresh;
        IOSHost::GameKitScript script;
        script.signInScreen = c.signInScreen;
        script.authenticationError = c.error;
        IOSHost::SetGameKitScript(script);
        std::shared_ptr<GKLocalPlayer> player = GKLocalPlayer::localPlayer();
        std::vector<std::string> calls;
        player->setAuthenticateHandler([&](std::shared_ptr<UIViewController> controller, NSErrorRef error) {
            calls.push_back(controller != nullptr ? "screen" : error != nullptr ? "failed: " + error->localizedDescription : "done");
        });
        IOSHost::WaitForGameKitIdle();
        if (c.signInScreen)
        {
            EXPECT_EQ(calls, std::vector<std::string>{"screen"});
            EXPECT_FALSE(player->isAuthenticated());
            IOSHost::FinishGameKitSignIn();
            IOSHost::WaitForGameKitIdle();
        }
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.error ? "failed: " + *c.error : "done");
        EXPECT_EQ(player->isAuthenticated(), !c.error);
    }
}

TEST(GameKit, PlayersFriendsAndPhotosFollowTheScript)
{
    FreshGameKit fresh;
    IOSHost::SetGameKitScript(ThreePlayers());
    std::vector<GKPlayerRef> loaded;
    GKPlayer::loadPlayersForIdentifiers({NSString::stringWithUTF8String("G:4"), NSString::stringWithUTF8String("G:9"), nullptr,
                                            NSString::stringWithUTF8String("G:3")},
        [&](NSArrayResult<GKPlayerRef> players, NSErrorRef error) {
            ASSERT_TRUE(players);
            EXPECT_EQ(error, nullptr);
            loaded = *players;
        });
    IOSHost::WaitForGameKitIdle();
    ASSERT_EQ(loaded.size(), 2u); // the unknown id and nil are left out
    EXPECT_EQ(Text(loaded[0]->playerID()), "G:4");
    EXPECT_TRUE(loaded[0]->isFriend());
    EXPECT_EQ(Text(loaded[1]->alias()), "Three");
    EXPECT_FALSE(loaded[1]->isFriend());

    UIImageRef photos[2];
    bool failed[2] = {};
    for (int i = 0; i < 2; ++i)
        loaded[i]->loadPhotoForSize(0, [&, i](UIImageRef photo, NSErrorRef error) {
            photos[i] = photo;
            failed[i] = error != nullptr;
        });
    std::vector<std::string> friendIDs;
    GKLocalPlayer::localPlayer()->loadFriendsWithCompletionHandler([&](NSArrayResult<NSStringRef> ids, NSErrorRef) {
        for (const NSStringRef& id : *ids)
            friendIDs.push_back(Text(id));
    });
    IOSHost::WaitForGameKitIdle();
    ASSERT_NE(photos[0], nullptr);
    EXPECT_EQ(photos[0]->width(), 8.0);
    EXPECT_EQ(photos[0]->pngRepresentation(), PngBytes(8, 8));
    EXPECT_EQ(photos[1], nullptr);
    EXPECT_TRUE(failed[1]);
    EXPECT_EQ(friendIDs, (std::vector<std::string>{"G:2", "G:4"}));
    EXPECT_TRUE(GKLocalPlayer::localPlayer()->respondsToSelector("loadFriendPlayersWithCompletionHandler:"));

    IOSHost::GameKitScript older = ThreePlayers();
    older.olderSystem = true;
    older.playersError = "offline";
    IOSHost::SetGameKitScript(older);
    EXPECT_FALSE(GKLocalPlayer::localPlayer()->respondsToSelector("loadFriendPlayersWithCompletionHandler:"));
    EXPECT_FALSE(GKGameCenterViewController().respondsToSelector("leaderboardIdentifier"));
    bool sawError = false;
    GKPlayer::loadPlayersForIdentifiers({NSString::stringWithUTF8String("G:2")}, [&](NSArrayResult<GKPlayerRef> players, NSErrorRef error) {
        sawError = !players && error != nullptr && error->localizedDescription == "offline";
    });
    IOSHost::WaitForGameKitIdle();
    EXPECT_TRUE(sawError);
}

TEST(GameKit, ReportsAreRecordedAsTheyWereAtTheCallAndKeptByThePlatform)
{
    FreshGameKit fresh;
    GKAchievementRef achievement = GKAchievement::initWithIdentifier(NSString::stringWithUTF8String("first"));
    achievement->setPercentComplete(40.0);
    achievement->setShowsCompletionBanner(true);
    bool succeeded = false;
    GKAchievement::reportAchievements({achievement}, [&](NSErrorRef error) { succeeded = error == nullptr; });
    achievement->setPercentComplete(90.0); // after the call: not part of the report
    IOSHost::WaitForGameKitIdle();
    EXPECT_TRUE(succeeded);
    IOSHost::GameKitRecord record = IOSHost::GetGameKitRecord();
    ASSERT_EQ(record.achievementReports.size(), 1u);
    ASSERT_EQ(record.achievementReports[0].size(), 1u);
    EXPECT_EQ(record.achievementReports[0][0].identifier, "first");
    EXPECT_EQ(record.achievementReports[0][0].percentComplete, 40.0);
    EXPECT_TRUE(record.achievementReports[0][0].showsCompletionBanner);

    std::vector<GKAchievementRef> loaded;
    GKAchievement::loadAchievementsWithCompletionHandler([&](NSArrayResult<GKAchievementRef> achievements, NSErrorRef) { loaded = *achievements; });
    IOSHost::WaitForGameKitIdle();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->percentComplete(), 40.0);

    IOSHost::GameKitScript raising = IOSHost::GetGameKitScript();
    raising.reportRaises = true;
    IOSHost::SetGameKitScript(raising);
    EXPECT_THROW(GKAchievement::reportAchievements({achievement}, [](NSErrorRef) {}), GKException);

    GKAchievement::resetAchievementsWithCompletionHandler([](NSErrorRef) {});
    IOSHost::WaitForGameKitIdle();
    EXPECT_TRUE(IOSHost::GetGameKitScript().achievements.empty());
    EXPECT_EQ(IOSHost::GetGameKitRecord().resets, 1);
}

TEST(GameKit, ALeaderboardLoadsItsScoresAndIsLoadingUntilTheyArrive)
{
    FreshGameKit fresh;
    IOSHost::GameKitScript script = ThreePlayers();
    script.scores = {{"board", "G:2", 10, 1.0e9, "10 pts", 1}, {"other", "G:2", 5, 0.0, "5", 1}, {"board", "G:3", 7, 2.0e9, "7 pts", 2}};
    script.leaderboardTitle = "Board";
    script.maxRange = 77;
    script.localPlayerScore = IOSHost::GameKitScriptedScore{"board", "G:1", 3, 0.0, "3", 9};
    IOSHost::SetGameKitScript(script);

    GKLeaderboardRef leaderboard = GKLeaderboard::initWithPlayers({std::make_shared<GKPlayer>(NSString::stringWithUTF8String("G:3"), nullptr, false, std::vector<uint8_t>())});
    leaderboard->setIdentifier(NSString::stringWithUTF8String("board"));
    leaderboard->setRange({5, 2});
    std::vector<std::string> scores;
    bool loadingInCompletion = true;
    GKLeaderboard* loading = leaderboard.get();
    leaderboard->loadScoresWithCompletionHandler([&, loading](NSArrayResult<GKScoreRef> loaded, NSErrorRef) {
        loadingInCompletion = loading->isLoading();
        for (const GKScoreRef& score : *loaded)
            scores.push_back(Text(score->player()->playerID()) + " " + Text(score->formattedValue()));
    });
    leaderboard.reset(); // the load keeps it
    IOSHost::WaitForGameKitIdle();
    EXPECT_FALSE(loadingInCompletion);
    EXPECT_EQ(scores, std::vector<std::string>{"G:3 7 pts"});
    IOSHost::GameKitRecord record = IOSHost::GetGameKitRecord();
    ASSERT_EQ(record.leaderboardLoads.size(), 1u);
    EXPECT_EQ(record.leaderboardLoads[0].range.location, 5u);
    EXPECT_EQ(record.leaderboardLoads[0].playerIDs, std::vector<std::string>{"G:3"});

    GKLeaderboardRef plain = GKLeaderboard::init();
    plain->setIdentifier(NSString::stringWithUTF8String("board"));
    plain->loadScoresWithCompletionHandler([](NSArrayResult<GKScoreRef>, NSErrorRef) {});
    IOSHost::WaitForGameKitIdle();
    EXPECT_EQ(Text(plain->title()), "Board");
    EXPECT_EQ(plain->maxRange(), 77u);
    ASSERT_NE(plain->localPlayerScore(), nullptr);
    EXPECT_EQ(plain->localPlayerScore()->rank(), 9);
}

TEST(GameKit, ImagesAreMadeOnlyFromPngDataWithASize)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        bool made;
    };
    std::vector<uint8_t> wrongSignature = PngBytes(4, 4);
    wrongSignature[1] = 'Q';
    std::vector<uint8_t> cut = PngBytes(4, 4);
    cut.resize(20);
    const Case cases[] = {
        {"png", PngBytes(76, 40), true},
        {"empty", {}, false},
        {"wrong signature", wrongSignature, false},
        {"cut short", cut, false},
        {"zero width", PngBytes(0, 4), false},
        {"too wide", PngBytes(70000, 4), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIImageRef image = UIImage::imageWithData(c.data);
        EXPECT_EQ(image != nullptr, c.made);
        if (image != nullptr)
        {
            EXPECT_EQ(image->width(), 76.0);
            EXPECT_EQ(image->height(), 40.0);
        }
    }
}

TEST(GameKit, DatesDescribeThemselvesInUniversalTime)
{
    EXPECT_EQ(NSDate{0.0}.description(), "1970-01-01 00:00:00 +0000");
    EXPECT_EQ(NSDate{1.0e9 + 0.75}.description(), "2001-09-09 01:46:40 +0000");
    EXPECT_EQ(NSDate{4102444800.0}.description(), "2100-01-01 00:00:00 +0000");
}
