#pragma once
// GameKit as the shell's Game Center code uses it: the local player and its authentication,
// other players and their photos, friends, achievements and their descriptions, scores,
// leaderboards and the Game Center screen.
//
// The application does not link it: loading the framework bundle at kGameKitFrameworkPath
// links its seven classes under their names ("GKLocalPlayer", "GKPlayer", "GKScore",
// "GKAchievement", "GKAchievementDescription", "GKLeaderboard", "GKGameCenterViewController"),
// so that NSClassFromString finds them. In the host's absent mode the bundle does not load and
// every class stays missing. Callers send the messages below only to classes they found.
//
// What the platform answers is scripted by the host (IOSHost::GameKitScript), and what it was
// asked to do is recorded (IOSHost::GameKitRecord). Every completion handler (the
// authentication handler included) runs on one of the host's GameKit worker threads, never on
// the caller's thread, in the order the requests were made when there is one worker.
// Objects are shared; the player, score and leaderboard objects are immutable or guard their
// state, so completions may read them on any thread. An achievement is changed by its owner
// on one thread at a time; reporting takes a copy of its values at the call.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "Platform/iOS/Foundation/NSError.h"
#include "Platform/iOS/Foundation/NSString.h"
#include "Platform/iOS/UIKit/UIImage.h"
#include "Platform/iOS/UIKit/UIViews.h"

extern const char* const kGameKitFrameworkPath; // "/System/Library/Frameworks/GameKit.framework"


// Seconds since 1970-01-01 00:00:00 UTC (NSDate timeIntervalSince1970).
struct NSDate
{
    double timeIntervalSince1970 = 0.0;
    // The date's description: "2026-12-17 18:46:00 +0000".
    std::string description() const;
};

// A platform exception raised by a GameKit call (reportAchievements: with bad input).
struct GKException
{
    std::string reason;
};

struct NSRange
{
    uint64_t location = 0;
    uint64_t length = 0;
};

class GKPlayer;
class GKLocalPlayer;
class GKAchievement;
class GKAchievementDescription;
class GKScore;
class GKLeaderboard;
typedef std::shared_ptr<GKPlayer> GKPlayerRef;
typedef std::shared_ptr<GKAchievement> GKAchievementRef;
typedef std::shared_ptr<GKAchievementDescription> GKAchievementDescriptionRef;
typedef std::shared_ptr<GKScore> GKScoreRef;
typedef std::shared_ptr<GKLeaderboard> GKLeaderboardRef;
// An NSArray result: nothing (nil) or the array.
template<class T>
using NSArrayResult = std::optional<std::vector<T>>;

class GKPlayer
{
public:
    GKPlayer(NSStringRef playerID, NSStringRef alias, bool isFriend, std::vector<uint8_t> photo);
    virtual ~GKPlayer() = default;

    // Loads the players known under the ids (unknown ids are left out), or fails with the
    // scripted players error.
    static void loadPlayersForIdentifiers(const std::vector<NSStringRef>& identifiers,
        std::function<void(NSArrayResult<GKPlayerRef> players, NSErrorRef error)> completion);

    NSStringRef alias() const { return m_Alias; }
    NSStringRef playerID() const { return m_PlayerID; }
    bool isFriend() const { return m_IsFriend; }
    // The player's photo; an error when the host gave the player none (or no PNG).
    void loadPhotoForSize(int64_t size, std::function<void(UIImageRef photo, NSErrorRef error)> completion) const;

private:
    NSStringRef m_PlayerID;
    NSStringRef m_Alias;
    bool m_IsFriend;
    std::vector<uint8_t> m_Photo;
};

class GKLocalPlayer : public GKPlayer
{
public:
    using GKPlayer::GKPlayer;
    // The one local player; its id, alias and photo follow the script at the time of the call.
    static std::shared_ptr<GKLocalPlayer> localPlayer();

    bool isAuthenticated() const;
    bool isUnderage() const;
    // Installs the handler and starts authentication: the handler is called with the sign-in
    // screen when the script shows one (IOSHost::FinishGameKitSignIn ends it), then without a
    // controller once authentication ended, with the scripted error when it failed.
    void setAuthenticateHandler(std::function<void(std::shared_ptr<UIViewController> controller, NSErrorRef error)> handler);
    // "loadFriendPlayersWithCompletionHandler:" is answered unless the script plays an older system.
    bool respondsToSelector(const std::string& selector) const;
    // The friends as players (the newer call) or their ids (the older call).
    void loadFriendPlayersWithCompletionHandler(std::function<void(NSArrayResult<GKPlayerRef> friends, NSErrorRef error)> completion) const;
    void loadFriendsWithCompletionHandler(std::function<void(NSArrayResult<NSStringRef> friendIDs, NSErrorRef error)> completion) const;
};

class GKAchievementDescription
{
public:
    static void loadAchievementDescriptionsWithCompletionHandler(
        std::function<void(NSArrayResult<GKAchievementDescriptionRef> descriptions, NSErrorRef error)> completion);
    // The description's image; an error when it has none.
    void loadImageWithCompletionHandler(std::function<void(UIImageRef image, NSErrorRef error)> completion) const;

    NSStringRef identifier() const { return m_Identifier; }
    NSStringRef title() const { return m_Title; }
    NSStringRef achievedDescription() const { return m_Achieved; }
    NSStringRef unachievedDescription() const { return m_Unachieved; }
    bool isHidden() const { return m_Hidden; }
    int64_t maximumPoints() const { return m_MaximumPoints; }

private:
    friend class GameKitHostState;
    NSStringRef m_Identifier, m_Title, m_Achieved, m_Unachieved;
    bool m_Hidden = false;
    int64_t m_MaximumPoints = 0;
    std::vector<uint8_t> m_Image;
};

class GKAchievement
{
public:
    explicit GKAchievement(NSStringRef identifier) : m_Identifier(std::move(identifier)) {}
    // [[GKAchievement alloc] initWithIdentifier:]
    static GKAchievementRef initWithIdentifier(NSStringRef identifier);
    // The local player's achievements as the platform keeps them.
    static void loadAchievementsWithCompletionHandler(std::function<void(NSArrayResult<GKAchievementRef> achievements, NSErrorRef error)> completion);
    // Records each achievement's identifier, percent and banner flag as they are now, then
    // completes with the scripted report error. Raises GKException when the script says so.
    static void reportAchievements(const std::vector<GKAchievementRef>& achievements, std::function<void(NSErrorRef error)> completion);
    static void resetAchievementsWithCompletionHandler(std::function<void(NSErrorRef error)> completion);

    NSStringRef identifier() const { return m_Identifier; }
    double percentComplete() const { return m_Percent; }
    void setPercentComplete(double percent) { m_Percent = percent; }
    bool isCompleted() const { return m_Percent >= 100.0; }
    bool isHidden() const { return m_Hidden; }
    // Nil when never reported.
    std::optional<NSDate> lastReportedDate() const { return m_LastReported; }
    bool showsCompletionBanner() const { return m_ShowsBanner; }
    void setShowsCompletionBanner(bool shows) { m_ShowsBanner = shows; }

private:
    friend class GameKitHostState;
    NSStringRef m_Identifier;
    double m_Percent = 0.0;
    bool m_Hidden = false;
    bool m_ShowsBanner = false;
    std::optional<NSDate> m_LastReported;
};

class GKScore
{
public:
    explicit GKScore(NSStringRef leaderboardIdentifier) : m_Leaderboard(std::move(leaderboardIdentifier)) {}
    // [[GKScore alloc] initWithLeaderboardIdentifier:]
    static GKScoreRef initWithLeaderboardIdentifier(NSStringRef identifier);
    // Records each score's leaderboard and value, then completes with the scripted score error.
    static void reportScores(const std::vector<GKScoreRef>& scores, std::function<void(NSErrorRef error)> completion);

    NSStringRef leaderboardIdentifier() const { return m_Leaderboard; }
    int64_t value() const { return m_Value; }
    void setValue(int64_t value) { m_Value = value; }
    NSDate date() const { return m_Date; }
    NSStringRef formattedValue() const { return m_Formatted; }
    int64_t rank() const { return m_Rank; }
    GKPlayerRef player() const { return m_Player; }

private:
    friend class GameKitHostState;
    NSStringRef m_Leaderboard;
    int64_t m_Value = 0;
    NSDate m_Date;
    NSStringRef m_Formatted;
    int64_t m_Rank = 0;
    GKPlayerRef m_Player;
};

class GKLeaderboard : public std::enable_shared_from_this<GKLeaderboard>
{
public:
    GKLeaderboard() = default;
    // [[GKLeaderboard alloc] init] and initWithPlayers:. Leaderboards are always shared.
    static GKLeaderboardRef init();
    static GKLeaderboardRef initWithPlayers(const std::vector<GKPlayerRef>& players);

    void setIdentifier(NSStringRef identifier);
    void setTimeScope(int64_t scope);
    void setPlayerScope(int64_t scope);
    void setRange(NSRange range);
    // Records the request, then completes with the scripted scores of this leaderboard (or the
    // scripted scores error); the title, maximum range and local score are set before, and the
    // loading flag is down when the completion runs.
    void loadScoresWithCompletionHandler(std::function<void(NSArrayResult<GKScoreRef> scores, NSErrorRef error)> completion);
    bool isLoading() const;
    GKScoreRef localPlayerScore() const;
    uint64_t maxRange() const;
    NSStringRef title() const;

private:
    friend class GameKitHostState;
    mutable std::mutex m_Mutex; // the loading worker and the owner's thread both touch the fields
    NSStringRef m_Identifier;
    int64_t m_TimeScope = 1;
    int64_t m_PlayerScope = 0;
    NSRange m_Range{1, 10};
    std::vector<std::string> m_PlayerIDs;
    bool m_Loading = false;
    GKScoreRef m_LocalPlayerScore;
    uint64_t m_MaxRange = 0;
    NSStringRef m_Title;
};

class GKGameCenterViewController;
// The delegate told when the player closes the screen (main thread).
class GKGameCenterControllerDelegate
{
public:
    virtual ~GKGameCenterControllerDelegate() = default;
    virtual void gameCenterViewControllerDidFinish(GKGameCenterViewController& controller) = 0;
};

class GKGameCenterViewController : public UIViewController
{
public:
    static constexpr int64_t kViewStateLeaderboards = 0;
    static constexpr int64_t kViewStateAchievements = 1;

    // The delegate is not owned (weak, as the platform holds it).
    void setGameCenterDelegate(GKGameCenterControllerDelegate* delegate) { m_Delegate = delegate; }
    GKGameCenterControllerDelegate* gameCenterDelegate() const { return m_Delegate; }
    void setViewState(int64_t state) { m_ViewState = state; }
    int64_t viewState() const { return m_ViewState; }
    // "leaderboardIdentifier" is answered unless the script plays an older system, which has
    // only the leaderboard category.
    bool respondsToSelector(const std::string& selector) const;
    void setLeaderboardIdentifier(NSStringRef identifier) { m_Leaderboard = std::move(identifier); }
    void setLeaderboardCategory(NSStringRef category) { m_Category = std::move(category); }
    NSStringRef leaderboardIdentifier() const { return m_Leaderboard; }
    NSStringRef leaderboardCategory() const { return m_Category; }
    void setLeaderboardTimeScope(int64_t scope) { m_TimeScope = scope; }
    int64_t leaderboardTimeScope() const { return m_TimeScope; }

private:
    GKGameCenterControllerDelegate* m_Delegate = nullptr;
    int64_t m_ViewState = -1;
    NSStringRef m_Leaderboard;
    NSStringRef m_Category;
    int64_t m_TimeScope = 2;
};

namespace IOSHost
{
struct GameKitScriptedPlayer
{
    std::string playerID;
    std::string alias;
    std::vector<uint8_t> photo; // PNG; empty: loading the photo fails
};

struct GameKitScriptedDescription
{
    std::string identifier, title, achievedDescription, unachievedDescription;
    bool hidden = false;
    int64_t maximumPoints = 0;
    std::vector<uint8_t> image; // PNG; empty: loading the image fails
};

struct GameKitScriptedAchievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool hidden = false;
    std::optional<double> lastReportedDate; // seconds since 1970
};

struct GameKitScriptedScore
{
    std::string leaderboard;
    std::string playerID;
    int64_t value = 0;
    double date = 0.0; // seconds since 1970
    std::string formattedValue;
    int64_t rank = 0;
};

// What the platform answers. An engaged error makes that operation fail with the text.
struct GameKitScript
{
    // ---- the local player and authentication
    GameKitScriptedPlayer localPlayer{"G:1", "Local", {}};
    bool underage = false;
    bool signInScreen = false; // authentication shows a sign-in screen first
    std::optional<std::string> authenticationError;
    // ---- other players
    std::vector<GameKitScriptedPlayer> players; // known by id
    std::vector<std::string> friendIDs; // the local player's friends, among players
    bool olderSystem = false; // no loadFriendPlayers call, no leaderboardIdentifier on the screen
    std::optional<std::string> playersError;
    std::optional<std::string> friendsError;
    // ---- achievements
    std::vector<GameKitScriptedDescription> descriptions;
    std::optional<std::string> descriptionsError;
    std::vector<GameKitScriptedAchievement> achievements;
    std::optional<std::string> achievementsError;
    std::optional<std::string> reportError;
    bool reportRaises = false; // reportAchievements: raises GKException
    std::optional<std::string> resetError;
    // ---- scores and leaderboards
    std::vector<GameKitScriptedScore> scores; // a leaderboard load answers those of its identifier
    std::optional<std::string> scoresError;
    std::optional<std::string> scoreReportError;
    std::optional<GameKitScriptedScore> localPlayerScore;
    std::string leaderboardTitle; // empty: no title
    uint64_t maxRange = 0;
};

struct GameKitReportedAchievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool showsCompletionBanner = false;
};

struct GameKitLeaderboardLoad
{
    std::string identifier;
    int64_t timeScope = 0;
    int64_t playerScope = 0;
    NSRange range;
    std::vector<std::string> playerIDs; // initWithPlayers:
};

// What the platform was asked to do since the last reset.
struct GameKitRecord
{
    int bundleLoadAttempts = 0;
    int authenticateHandlersSet = 0;
    int achievementLoads = 0;
    std::vector<std::vector<GameKitReportedAchievement>> achievementReports; // one entry per reportAchievements:
    std::vector<std::pair<std::string, int64_t>> reportedScores; // leaderboard, value
    int resets = 0;
    std::vector<GameKitLeaderboardLoad> leaderboardLoads;
};

// Present (default) or absent: in absent mode the framework bundle does not load.
void SetGameKitAvailable(bool available);
void SetGameKitScript(const GameKitScript& script);
GameKitScript GetGameKitScript();
GameKitRecord GetGameKitRecord();
// Ends the sign-in screen: the player is authenticated unless the script has an
// authentication error, and the handler is called without a controller.
void FinishGameKitSignIn();
// The player closes a Game Center screen: its delegate is told on the calling (main) thread.
void CloseGameCenterScreen(GKGameCenterViewController& controller);
// Waits until every completion handed to the workers has run (and those they started).
void WaitForGameKitIdle();
// Back to a fresh device: waits for the workers, then forgets the script, the record, the
// local player's state and handler, and unlinks the classes (the bundle loads again).
void ResetGameKit();
}
