#include "Platform/iOS/GameKit/GameKit.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <thread>
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/ObjCClasses.h"

const char* const kGameKitFrameworkPath = "/System/Library/Frameworks/GameKit.framework";
const char* const kGKErrorDomain = "GKErrorDomain";

// The host's side of the platform: the script, the record, the local player's state and the
// worker threads the completions run on.
class GameKitHostState
{
public:
    static constexpr int kWorkerCount = 2;

    ~GameKitHostState()
    {
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            m_Stopping = true;
            m_Tasks.clear();
        }
        m_Wake.notify_all();
        for (std::thread& worker : m_Workers)
            worker.join();
    }

    // Hands a completion to a worker (started on first use).
    void Post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            if (m_Workers.empty())
                for (int i = 0; i < kWorkerCount; ++i)
                    m_Workers.emplace_back([this] { Work(); });
            m_Tasks.push_back(std::move(task));
        }
        m_Wake.notify_one();
    }

    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_QueueMutex);
        m_Idle.wait(lock, [this] { return m_Tasks.empty() && m_Busy == 0; });
    }

    static NSErrorRef Error(const std::optional<std::string>& text)
    {
        return text ? std::make_shared<NSError>(NSError{kGKErrorDomain, 0, *text}) : nullptr;
    }

    static GKPlayerRef MakePlayer(const IOSHost::GameKitScript& script, const IOSHost::GameKitScriptedPlayer& player)
    {
        const bool isFriend = std::find(script.friendIDs.begin(), script.friendIDs.end(), player.playerID) != script.friendIDs.end();
        return std::make_shared<GKPlayer>(NSString::stringWithUTF8String(player.playerID), NSString::stringWithUTF8String(player.alias), isFriend,
            player.photo);
    }

    static GKPlayerRef FindPlayer(const IOSHost::GameKitScript& script, const std::string& playerID)
    {
        for (const IOSHost::GameKitScriptedPlayer& player : script.players)
            if (player.playerID == playerID)
                return MakePlayer(script, player);
        if (playerID == script.localPlayer.playerID)
            return MakePlayer(script, script.localPlayer);
        return nullptr;
    }

    static GKScoreRef MakeScore(const IOSHost::GameKitScript& script, const IOSHost::GameKitScriptedScore& scripted)
    {
        auto score = std::make_shared<GKScore>(NSString::stringWithUTF8String(scripted.leaderboard));
        score->m_Value = scripted.value;
        score->m_Date.timeIntervalSince1970 = scripted.date;
        score->m_Formatted = NSString::stringWithUTF8String(scripted.formattedValue);
        score->m_Rank = scripted.rank;
        score->m_Player = FindPlayer(script, scripted.playerID);
        if (score->m_Player == nullptr)
            score->m_Player = std::make_shared<GKPlayer>(NSString::stringWithUTF8String(scripted.playerID), nullptr, false, std::vector<uint8_t>());
        return score;
    }

    static GKAchievementRef MakeAchievement(const IOSHost::GameKitScriptedAchievement& scripted)
    {
        auto achievement = std::make_shared<GKAchievement>(NSString::stringWithUTF8String(scripted.identifier));
        achievement->m_Percent = scripted.percentComplete;
        achievement->m_Hidden = scripted.hidden;
        if (scripted.lastReportedDate)
            achievement->m_LastReported = NSDate{*scripted.lastReportedDate};
        return achievement;
    }

    static GKAchievementDescriptionRef MakeDescription(const IOSHost::GameKitScriptedDescription& scripted)
    {
        auto description = std::make_shared<GKAchievementDescription>();
        description->m_Identifier = NSString::stringWithUTF8String(scripted.identifier);
        description->m_Title = NSString::stringWithUTF8String(scripted.title);
        description->m_Achieved = NSString::stringWithUTF8String(scripted.achievedDescription);
        description->m_Unachieved = NSString::stringWithUTF8String(scripted.unachievedDescription);
        description->m_Hidden = scripted.hidden;
        description->m_MaximumPoints = scripted.maximumPoints;
        description->m_Image = scripted.image;
        return description;
    }

    static std::vector<std::string> PlayerIDs(const std::vector<GKPlayerRef>& players)
    {
        std::vector<std::string> ids;
        for (const GKPlayerRef& player : players)
            if (player != nullptr && player->playerID() != nullptr && player->playerID()->UTF8String() != nullptr)
                ids.push_back(player->playerID()->UTF8String());
        return ids;
    }

    // Fills the leaderboard from the script and hands back what its load completes with.
    static std::pair<NSArrayResult<GKScoreRef>, NSErrorRef> LoadLeaderboard(GKLeaderboard& leaderboard, const IOSHost::GameKitScript& script)
    {
        std::lock_guard<std::mutex> lock(leaderboard.m_Mutex);
        leaderboard.m_Loading = false;
        if (script.scoresError)
            return {std::nullopt, Error(script.scoresError)};
        const char* identifier = leaderboard.m_Identifier != nullptr ? leaderboard.m_Identifier->UTF8String() : nullptr;
        std::vector<GKScoreRef> scores;
        for (const IOSHost::GameKitScriptedScore& scripted : script.scores)
        {
            if (identifier == nullptr || scripted.leaderboard != identifier)
                continue;
            if (!leaderboard.m_PlayerIDs.empty() &&
                std::find(leaderboard.m_PlayerIDs.begin(), leaderboard.m_PlayerIDs.end(), scripted.playerID) == leaderboard.m_PlayerIDs.end())
                continue;
            scores.push_back(MakeScore(script, scripted));
        }
        leaderboard.m_Title = script.leaderboardTitle.empty() ? nullptr : NSString::stringWithUTF8String(script.leaderboardTitle);
        leaderboard.m_MaxRange = script.maxRange;
        leaderboard.m_LocalPlayerScore = script.localPlayerScore ? MakeScore(script, *script.localPlayerScore) : nullptr;
        return {std::move(scores), nullptr};
    }

    // ---- guarded by m_Mutex
    std::mutex m_Mutex;
    IOSHost::GameKitScript m_Script;
    IOSHost::GameKitRecord m_Record;
    bool m_Available = true;
    bool m_Authenticated = false;
    std::function<void(std::shared_ptr<UIViewController>, NSErrorRef)> m_AuthenticateHandler;
    std::shared_ptr<GKLocalPlayer> m_LocalPlayer;

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_QueueMutex);
        for (;;)
        {
            m_Wake.wait(lock, [this] { return m_Stopping || !m_Tasks.empty(); });
            if (m_Stopping)
                return;
            std::function<void()> task = std::move(m_Tasks.front());
            m_Tasks.pop_front();
            ++m_Busy;
            lock.unlock();
            task();
            task = nullptr; // what the completion captured goes before the worker counts as idle
            lock.lock();
            --m_Busy;
            if (m_Tasks.empty() && m_Busy == 0)
                m_Idle.notify_all();
        }
    }

    std::mutex m_QueueMutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Tasks;
    std::vector<std::thread> m_Workers;
    int m_Busy = 0;
    bool m_Stopping = false;
};

namespace GameKitDetail
{
GameKitHostState& Host()
{
    static GameKitHostState s_Host;
    return s_Host;
}

IOSHost::GameKitScript Script()
{
    std::lock_guard<std::mutex> lock(Host().m_Mutex);
    return Host().m_Script;
}

// The classes the bundle links: present by name, answering no class message through the
// generic interface (callers use the typed classes above).
class GameKitClass final : public ObjCClass
{
public:
    bool respondsToSelector(const std::string&) const override { return false; }
    std::any performSelector(const std::string&, const std::vector<std::any>&) override { return std::any(); }
};

constexpr const char* kClassNames[] = {"GKScore", "GKAchievement", "GKAchievementDescription", "GKLeaderboard", "GKPlayer",
    "GKGameCenterViewController", "GKLocalPlayer"};

GameKitClass g_Classes[std::size(kClassNames)];

bool LoadFramework()
{
    bool available;
    {
        std::lock_guard<std::mutex> lock(Host().m_Mutex);
        ++Host().m_Record.bundleLoadAttempts;
        available = Host().m_Available;
    }
    if (!available)
        return false;
    for (size_t i = 0; i < std::size(kClassNames); ++i)
        IOSHost::RegisterObjCClass(kClassNames[i], &g_Classes[i]);
    return true;
}

const bool g_LoaderRegistered = (IOSHost::RegisterFrameworkLoader(kGameKitFrameworkPath, &LoadFramework), true);

// Ends authentication as the script says and calls the handler without a controller.
void FinishAuthentication()
{
    std::function<void(std::shared_ptr<UIViewController>, NSErrorRef)> handler;
    NSErrorRef error;
    {
        std::lock_guard<std::mutex> lock(Host().m_Mutex);
        error = GameKitHostState::Error(Host().m_Script.authenticationError);
        Host().m_Authenticated = error == nullptr;
        handler = Host().m_AuthenticateHandler;
    }
    if (handler)
        handler(nullptr, error);
}
}

std::string NSDate::description() const
{
    const double seconds = std::floor(timeIntervalSince1970);
    // Out of the calendar's reach: the epoch stands in rather than an undefined conversion.
    const time_t whole = seconds > -6.2e10 && seconds < 2.5e11 ? static_cast<time_t>(seconds) : 0;
    struct tm parts;
    gmtime_r(&whole, &parts);
    char text[64];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// ---- GKPlayer

GKPlayer::GKPlayer(NSStringRef playerID, NSStringRef alias, bool isFriend, std::vector<uint8_t> photo)
    : m_PlayerID(std::move(playerID)), m_Alias(std::move(alias)), m_IsFriend(isFriend), m_Photo(std::move(photo))
{
}

void GKPlayer::loadPlayersForIdentifiers(const std::vector<NSStringRef>& identifiers,
    std::function<void(NSArrayResult<GKPlayerRef>, NSErrorRef)> completion)
{
    using namespace GameKitDetail;
    Host().Post([identifiers, completion = std::move(completion)] {
        const IOSHost::GameKitScript script = Script();
        if (script.playersError)
            return completion(std::nullopt, GameKitHostState::Error(script.playersError));
        std::vector<GKPlayerRef> players;
        for (const NSStringRef& identifier : identifiers)
            if (identifier != nullptr && identifier->UTF8String() != nullptr)
                if (GKPlayerRef player = GameKitHostState::FindPlayer(script, identifier->UTF8String()))
                    players.push_back(player);
        completion(std::move(players), nullptr);
    });
}

void GKPlayer::loadPhotoForSize(int64_t, std::function<void(UIImageRef, NSErrorRef)> completion) const
{
    GameKitDetail::Host().Post([photo = m_Photo, completion = std::move(completion)] {
        UIImageRef image = UIImage::imageWithData(photo);
        completion(image, image == nullptr ? std::make_shared<NSError>(NSError{kGKErrorDomain, 0, "The requested photo could not be found."}) : nullptr);
    });
}

// ---- GKLocalPlayer

std::shared_ptr<GKLocalPlayer> GKLocalPlayer::localPlayer()
{
    using namespace GameKitDetail;
    std::lock_guard<std::mutex> lock(Host().m_Mutex);
    if (Host().m_LocalPlayer == nullptr)
    {
        const IOSHost::GameKitScriptedPlayer& local = Host().m_Script.localPlayer;
        Host().m_LocalPlayer = std::make_shared<GKLocalPlayer>(NSString::stringWithUTF8String(local.playerID),
            NSString::stringWithUTF8String(local.alias), false, local.photo);
    }
    return Host().m_LocalPlayer;
}

bool GKLocalPlayer::isAuthenticated() const
{
    std::lock_guard<std::mutex> lock(GameKitDetail::Host().m_Mutex);
    return GameKitDetail::Host().m_Authenticated;
}

bool GKLocalPlayer::isUnderage() const
{
    std::lock_guard<std::mutex> lock(GameKitDetail::Host().m_Mutex);
    return GameKitDetail::Host().m_Script.underage;
}

void GKLocalPlayer::setAuthenticateHandler(std::function<void(std::shared_ptr<UIViewController>, NSErrorRef)> handler)
{
    using namespace GameKitDetail;
    {
        std::lock_guard<std::mutex> lock(Host().m_Mutex);
        Host().m_AuthenticateHandler = std::move(handler);
        ++Host().m_Record.authenticateHandlersSet;
    }
    Host().Post([] {
        std::function<void(std::shared_ptr<UIViewController>, NSErrorRef)> current;
        {
            std::lock_guard<std::mutex> lock(Host().m_Mutex);
            if (Host().m_Script.signInScreen && !Host().m_Authenticated)
                current = Host().m_AuthenticateHandler;
        }
        if (current)
            current(std::make_shared<UIViewController>(), nullptr);
        else
            FinishAuthentication();
    });
}

bool GKLocalPlayer::respondsToSelector(const std::string& selector) const
{
    return selector == "loadFriendPlayersWithCompletionHandler:" && !GameKitDetail::Script().olderSystem;
}

void GKLocalPlayer::loadFriendPlayersWithCompletionHandler(std::function<void(NSArrayResult<GKPlayerRef>, NSErrorRef)> completion) const
{
    using namespace GameKitDetail;
    Host().Post([completion = std::move(completion)] {
        const IOSHost::GameKitScript script = Script();
        if (script.friendsError)
            return completion(std::nullopt, GameKitHostState::Error(script.friendsError));
        std::vector<GKPlayerRef> friends;
        for (const std::string& id : script.friendIDs)
            if (GKPlayerRef player = GameKitHostState::FindPlayer(script, id))
                friends.push_back(player);
        completion(std::move(friends), nullptr);
    });
}

void GKLocalPlayer::loadFriendsWithCompletionHandler(std::function<void(NSArrayResult<NSStringRef>, NSErrorRef)> completion) const
{
    using namespace GameKitDetail;
    Host().Post([completion = std::move(completion)] {
        const IOSHost::GameKitScript script = Script();
        if (script.friendsError)
            return completion(std::nullopt, GameKitHostState::Error(script.friendsError));
        std::vector<NSStringRef> ids;
        for (const std::string& id : script.friendIDs)
            ids.push_back(NSString::stringWithUTF8String(id));
        completion(std::move(ids), nullptr);
    });
}

// ---- achievements

void GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler(
    std::function<void(NSArrayResult<GKAchievementDescriptionRef>, NSErrorRef)> completion)
{
    using namespace GameKitDetail;
    Host().Post([completion = std::move(completion)] {
        const IOSHost::GameKitScript script = Script();
        if (script.descriptionsError)
            return completion(std::nullopt, GameKitHostState::Error(script.descriptionsError));
        std::vector<GKAchievementDescriptionRef> descriptions;
        for (const IOSHost::GameKitScriptedDescription& scripted : script.descriptions)
            descriptions.push_back(GameKitHostState::MakeDescription(scripted));
        completion(std::move(descriptions), nullptr);
    });
}

void GKAchievementDescription::loadImageWithCompletionHandler(std::function<void(UIImageRef, NSErrorRef)> completion) const
{
    GameKitDetail::Host().Post([image = m_Image, completion = std::move(completion)] {
        UIImageRef loaded = UIImage::imageWithData(image);
        completion(loaded, loaded == nullptr ? std::make_shared<NSError>(NSError{kGKErrorDomain, 0, "The achievement has no image."}) : nullptr);
    });
}

GKAchievementRef GKAchievement::initWithIdentifier(NSStringRef identifier)
{
    return std::make_shared<GKAchievement>(std::move(identifier));
}

void GKAchievement::loadAchievementsWithCompletionHandler(std::function<void(NSArrayResult<GKAchievementRef>, NSErrorRef)> completion)
{
    using namespace GameKitDetail;
    {
        std::lock_guard<std::mutex> lock(Host().m_Mutex);
        ++Host().m_Record.achievementLoads;
    }
    Host().Post([completion = std::move(completion)] {
        const IOSHost::GameKitScript script = Script();
        if (script.achievementsError)
            return completion(std::nullopt, GameKitHostState::Error(script.achievementsError));
        std::vector<GKAchievementRef> achievements;
        for (const IOSHost::GameKitScriptedAchievement& scripted : script.achievements)
            achievements.push_back(GameKitHostState::MakeAchievement(scripted));
        completion(std::move(achievements), nullptr);
    });
}

void GKAchievement::reportAchievements(const std::vector<GKAchievementRef>& achievements, std::function<void(NSErrorRef)> completion)
{
    using namespace GameKitDetail;
    NSErrorRef error;
    {
        std::lock_guard<std::mutex> lock(Host().m_Mutex);
        if (Host().m_Script.reportRaises)
            throw GKException{"achievements could not be reported"};
        error = GameKitHostState::Error(Host().m_Script.reportError);
        std::vector<IOSHost::GameKitReportedAchievement> report;
        for (const GKAchievementRef& achievement : achievements)
        {
            if (achievement == nullptr || achievement->identifier() == nullptr || achievement->identifier()->UTF8String() == nullptr)
                continue;
            const std::string identifier = achievement->identifier()->UTF8String();
            report.push_back({identifier, achievement->percentComplete(), achievement->showsCompletionBanner()});
            if (error != nullptr)
                continue;
            // The platform keeps what was reported: later loads see it.
            std::vector<IOSHost::GameKitScriptedAchievement>& kept = Host().m_Script.achievements;
            auto found = std::find_if(kept.begin(), kept.end(), [&](const IOSHost::GameKitScriptedAchievement& a) { return a.identifier == identifier; });
            if (found == kept.end())
            {
                IOSHost::GameKitScriptedAchievement added;
                added.identifier = identifier;
                found = kept.insert(kept.end(), added);
            }
            found->percentComplete = achievement->percentComplete();
        }
        Host().m_Record.achievementReports.push_back(std::move(report));
    }
    Host().Post([error, completion = std::move(completion)] { completion(error); });
}

void GKAchievement::resetAchievementsWithCompletionHandler(std::function<void(NSErrorRef)> completion)
{
    using namespace GameKitDetail;
    NSErrorRef error;
    {
        std::lock_guard<std::mutex> lock(Host().m_Mutex);
        ++Host().m_Record.resets;
        error = GameKitHostState::Error(Host().m_Script.resetError);
        if (error == nullptr)
            Host().m_Script.achievements.clear();
    }
    Host().Post([error, completion = std::move(completion)] { completion(error); });
}

// ---- scores and leaderboards

GKScoreRef GKScore::initWithLeaderboardIdentifier(NSStringRef identifier)
{
    return std::make_shared<GKScore>(std::move(identifier));
}

void GKScore::reportScores(const std::vector<GKScoreRef>& scores, std::function<void(NSErrorRef)> completion)
{
    using namespace GameKitDetail;
    NSErrorRef error;
    {
        std::lock_guard<std::mutex> lock(Host().m_Mutex);
        for (const GKScoreRef& score : scores)
        {
            const char* leaderboard = score != nullptr && score->leaderboardIdentifier() != nullptr ? score->leaderboardIdentifier()->UTF8String() : nullptr;
            if (leaderboard != nullptr)
                Host().m_Record.reportedScores.emplace_back(leaderboard, score->value());
        }
        error = GameKitHostState::Error(Host().m_Script.scoreReportError);
    }
    Host().Post([error, completion = std::move(completion)] { completion(error); });
}

GKLeaderboardRef GKLeaderboard::init()
{
    return std::make_shared<GKLeaderboard>();
}

GKLeaderboardRef GKLeaderboard::initWithPlayers(const std::vector<GKPlayerRef>& players)
{
    auto leaderboard = std::make_shared<GKLeaderboard>();
    leaderboard->m_PlayerIDs = GameKitHostState::PlayerIDs(players);
    return leaderboard;
}

void GKLeaderboard::setIdentifier(NSStringRef identifier)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Identifier = std::move(identifier);
}

void GKLeaderboard::setTimeScope(int64_t scope)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_TimeScope = scope;
}

void GKLeaderboard::setPlayerScope(int64_t scope)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_PlayerScope = scope;
}

void GKLeaderboard::setRange(NSRange range)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Range = range;
}

void GKLeaderboard::loadScoresWithCompletionHandler(std::function<void(NSArrayResult<GKScoreRef>, NSErrorRef)> completion)
{
    using namespace GameKitDetail;
    IOSHost::GameKitLeaderboardLoad load;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Loading = true;
        const char* identifier = m_Identifier != nullptr ? m_Identifier->UTF8String() : nullptr;
        load = {identifier != nullptr ? identifier : "", m_TimeScope, m_PlayerScope, m_Range, m_PlayerIDs};
    }
    {
        std::lock_guard<std::mutex> lock(Host().m_Mutex);
        Host().m_Record.leaderboardLoads.push_back(std::move(load));
    }
    // The leaderboard stays alive until its load completed, as the platform keeps it.
    Host().Post([self = shared_from_this(), completion = std::move(completion)] {
        auto [scores, error] = GameKitHostState::LoadLeaderboard(*self, Script());
        completion(std::move(scores), error);
    });
}

bool GKLeaderboard::isLoading() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Loading;
}

GKScoreRef GKLeaderboard::localPlayerScore() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LocalPlayerScore;
}

uint64_t GKLeaderboard::maxRange() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_MaxRange;
}

NSStringRef GKLeaderboard::title() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Title;
}

bool GKGameCenterViewController::respondsToSelector(const std::string& selector) const
{
    return selector == "leaderboardIdentifier" && !GameKitDetail::Script().olderSystem;
}

// ---- the host's control

namespace IOSHost
{
void SetGameKitAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(GameKitDetail::Host().m_Mutex);
    GameKitDetail::Host().m_Available = available;
}

void SetGameKitScript(const GameKitScript& script)
{
    std::lock_guard<std::mutex> lock(GameKitDetail::Host().m_Mutex);
    GameKitDetail::Host().m_Script = script;
    GameKitDetail::Host().m_LocalPlayer.reset(); // the next localPlayer follows the new script
}

GameKitScript GetGameKitScript()
{
    return GameKitDetail::Script();
}

GameKitRecord GetGameKitRecord()
{
    std::lock_guard<std::mutex> lock(GameKitDetail::Host().m_Mutex);
    return GameKitDetail::Host().m_Record;
}

void FinishGameKitSignIn()
{
    GameKitDetail::Host().Post(&GameKitDetail::FinishAuthentication);
}

void CloseGameCenterScreen(GKGameCenterViewController& controller)
{
    if (GKGameCenterControllerDelegate* delegate = controller.gameCenterDelegate())
        delegate->gameCenterViewControllerDidFinish(controller);
}

void WaitForGameKitIdle()
{
    GameKitDetail::Host().WaitIdle();
}

void ResetGameKit()
{
    using namespace GameKitDetail;
    Host().WaitIdle();
    {
        std::lock_guard<std::mutex> lock(Host().m_Mutex);
        Host().m_Script = GameKitScript();
        Host().m_Record = GameKitRecord();
        Host().m_Available = true;
        Host().m_Authenticated = false;
        Host().m_AuthenticateHandler = nullptr;
        Host().m_LocalPlayer.reset();
    }
    for (const char* name : kClassNames)
        RegisterObjCClass(name, nullptr);
}
}
