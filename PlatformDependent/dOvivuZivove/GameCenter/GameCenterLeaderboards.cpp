// Scores and leaderboards: reporting a score, loading scores plainly or into a script
// `GcLeaderboard` through its holder, and the leaderboards screen (LeaderboardWrapper).

#include <algorithm>
#include <mutex>
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/GameKit/GameKit.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenter.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenterDelivery.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenterGameKit.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace GameCenterLeaderboardsFile
{
constexpr int64_t kTimeScopeAllTime = 2;

// What a holder links, shared with the loads in flight: the holder may be freed before they end.
struct HolderState
{
    ~HolderState()
    {
        if (scriptObject != 0)
            ScriptingRuntime::FreeGCHandle(scriptObject);
    }
    std::mutex mutex; // the creating completion stores the leaderboard, the main thread reads it
    GKLeaderboardRef leaderboard;
    // Weak: the script object owns the holder, so a strong hold would keep both forever.
    ScriptingGCHandleValue scriptObject = 0;
};

int32_t Clamp32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void FillScore(GcScoreData& record, const GKScore& score)
{
    const uint64_t value = static_cast<uint64_t>(score.value());
    record.leaderboardIdentifier = GameCenterScriptText(score.leaderboardIdentifier());
    record.valueLow = static_cast<int32_t>(static_cast<uint32_t>(value));
    record.valueHigh = static_cast<int32_t>(static_cast<uint32_t>(value >> 32));
    record.date = GameCenterSeconds(score.date().timeIntervalSince1970);
    record.formattedValue = GameCenterScriptText(score.formattedValue());
    record.playerID = GameCenterScriptText(score.player() != nullptr ? score.player()->playerID() : nullptr);
    record.rank = Clamp32(score.rank());
}

// Loads the leaderboard's scores. With a holder it is a leaderboard load for the holder's script
// object, else a plain load answered through "ScoreLoaderCallbackWrapper".
void LoadScores(const GKLeaderboardRef& leaderboard, const GameCenterCallbackRef& callback, const std::shared_ptr<HolderState>& holder)
{
    ScriptingClassPtr scoreClass = GetGameCenterModuleScriptingClasses()->gcScoreData;
    leaderboard->loadScoresWithCompletionHandler([leaderboard, callback, holder, scoreClass](NSArrayResult<GKScoreRef> scores, NSErrorRef error) {
        GameCenterAttachThread();
        const int32_t count = error != nullptr || !scores ? 0 : static_cast<int32_t>(scores->size());
        ScriptingArrayPtr array = GameCenterRecordArray(scoreClass, sizeof(GcScoreData), count);
        if (error != nullptr)
        {
            NSLog("Failed to load scores %s\n", error->localizedDescription.c_str());
            if (holder != nullptr)
                GameCenterQueue("LeaderboardCallbackWrapper", callback, {QueuedCallbackObject(), QueuedInt(0)});
        }
        else
        {
            for (int32_t i = 0; i < count; ++i)
            {
                const GKScore& score = *(*scores)[i];
                if (!array.IsNull())
                    FillScore(GameCenterRecordAt<GcScoreData>(array, i), score);
                NSLog("Nr %d: %s - %s - %s\n", i, GameCenterUtf8(score.player() != nullptr ? score.player()->playerID() : nullptr).c_str(),
                    GameCenterUtf8(score.formattedValue()).c_str(), score.date().description().c_str());
            }
            if (holder != nullptr)
            {
                ScriptingObjectPtr target = holder->scriptObject != 0 ? ScriptingRuntime::GetGCHandleTarget(holder->scriptObject) : ScriptingObjectPtr();
                ScriptingArguments setScores;
                setScores.AddArray(array);
                GameCenterCallOn(target, "SetScores", setScores);
                if (GKScoreRef local = leaderboard->localPlayerScore())
                {
                    GcScoreData record;
                    FillScore(record, *local);
                    ScriptingArguments setLocal;
                    setLocal.AddStruct(&record);
                    GameCenterCallOn(target, "SetLocalScore", setLocal);
                }
                ScriptingArguments setMaxRange;
                setMaxRange.AddObject(ScriptingRuntime::BoxInt32(Clamp32(static_cast<int64_t>(std::min<uint64_t>(leaderboard->maxRange(), INT32_MAX)))));
                GameCenterCallOn(target, "SetMaxRange", setMaxRange);
                ScriptingArguments setTitle;
                setTitle.AddString(GameCenterUtf8(leaderboard->title()).c_str());
                GameCenterCallOn(target, "SetTitle", setTitle);
                GameCenterQueue("LeaderboardCallbackWrapper", callback, {QueuedCallbackObject(), QueuedInt(1)});
            }
        }
        if (holder == nullptr)
        {
            ScriptingArguments loaded;
            loaded.AddObject(callback->Target());
            loaded.AddArray(array);
            GameCenterCallNow("ScoreLoaderCallbackWrapper", loaded);
        }
    });
}
}

struct GcLeaderboardHolder
{
    std::shared_ptr<GameCenterLeaderboardsFile::HolderState> state = std::make_shared<GameCenterLeaderboardsFile::HolderState>();
};

// Makes platform leaderboards, and shows the leaderboards screen while it is up.
class LeaderboardWrapper : public UIViewController, public GKGameCenterControllerDelegate
{
public:
    // Without ids (or with an empty list) a plain leaderboard; players that fail to load also
    // give a plain one.
    static void performCreateLeaderboard(const NSArrayResult<NSStringRef>& playerIDs, std::function<void(GKLeaderboardRef)> callback)
    {
        if (!playerIDs || playerIDs->empty() || !GameKitHasClass(kGameKitPlayer))
            return callback(GKLeaderboard::init());
        GKPlayer::loadPlayersForIdentifiers(*playerIDs, [callback](NSArrayResult<GKPlayerRef> players, NSErrorRef error) {
            if (error != nullptr || !players)
            {
                NSLog("Failed to init leaderboard with player ids %s\n", error != nullptr ? error->localizedDescription.c_str() : "(null)");
                return callback(GKLeaderboard::init());
            }
            callback(GKLeaderboard::initWithPlayers(*players));
        });
    }

    void showLeaderboardUI(const NSStringRef& identifier, int64_t timeScope)
    {
        m_LeaderboardController = std::make_shared<GKGameCenterViewController>();
        m_LeaderboardController->setGameCenterDelegate(this);
        m_LeaderboardController->setViewState(GKGameCenterViewController::kViewStateLeaderboards);
        if (identifier != nullptr)
        {
            if (m_LeaderboardController->respondsToSelector("leaderboardIdentifier"))
                m_LeaderboardController->setLeaderboardIdentifier(identifier);
            else
                m_LeaderboardController->setLeaderboardCategory(identifier);
            m_LeaderboardController->setLeaderboardTimeScope(timeScope);
        }
        PresentGameCenterScreen(m_LeaderboardController);
    }

    void gameCenterViewControllerDidFinish(GKGameCenterViewController& controller) override;

private:
    std::shared_ptr<GKGameCenterViewController> m_LeaderboardController;
};

namespace GameCenterLeaderboardsFile
{
// The leaderboards screen's wrapper while it is up (main thread).
std::shared_ptr<LeaderboardWrapper> g_LeaderboardWrapper;

void ShowLeaderboards(const NSStringRef& identifier, int64_t timeScope)
{
    GetGameCenterState();
    if (!GameKitHasClass(kGameKitGameCenterViewController))
        return;
    if (g_LeaderboardWrapper == nullptr)
        g_LeaderboardWrapper = std::make_shared<LeaderboardWrapper>();
    g_LeaderboardWrapper->showLeaderboardUI(identifier, timeScope);
}
}

void LeaderboardWrapper::gameCenterViewControllerDidFinish(GKGameCenterViewController& controller)
{
    // Kept to the end of the call: dropping the process-wide reference may be the last one.
    std::shared_ptr<LeaderboardWrapper> self = std::move(GameCenterLeaderboardsFile::g_LeaderboardWrapper);
    DismissGameCenterScreen(controller);
}

void GameCenterReportScore(int64_t score, const char* leaderboardID, const ScriptingObjectPtr& callback)
{
    GetGameCenterState();
    GameCenterCallbackRef held = HoldGameCenterCallback(callback);
    if (!GameKitHasClass(kGameKitScore))
        return;
    GKScoreRef report = GKScore::initWithLeaderboardIdentifier(NSString::stringWithUTF8String(leaderboardID));
    report->setValue(score);
    GKScore::reportScores({report}, [held](NSErrorRef error) {
        GameCenterQueue("ScoreCallbackWrapper", held, {QueuedCallbackObject(), QueuedInt(error == nullptr ? 1 : 0)});
    });
}

void GameCenterLoadScores(const char* leaderboardID, const ScriptingObjectPtr& callback)
{
    GetGameCenterState();
    GameCenterCallbackRef held = HoldGameCenterCallback(callback);
    if (!GameKitHasClass(kGameKitLeaderboard))
        return;
    GKLeaderboardRef leaderboard = GKLeaderboard::init();
    leaderboard->setIdentifier(NSString::stringWithUTF8String(leaderboardID));
    leaderboard->setTimeScope(GameCenterLeaderboardsFile::kTimeScopeAllTime);
    leaderboard->setRange(NSRange{1, 1});
    GameCenterLeaderboardsFile::LoadScores(leaderboard, held, nullptr);
}

GcLeaderboardHolder* GcLeaderboardHolderInit()
{
    return KELVO_NEW(GcLeaderboardHolder, kMemScriptingNativeRuntime)();
}

void GcLeaderboardHolderSetScriptObject(GcLeaderboardHolder* holder, const ScriptingObjectPtr& leaderboard)
{
    if (holder == nullptr)
        return;
    GameCenterLeaderboardsFile::HolderState& state = *holder->state;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.scriptObject != 0)
        ScriptingRuntime::FreeGCHandle(state.scriptObject);
    state.scriptObject = leaderboard.IsNull() ? 0 : ScriptingRuntime::NewWeakGCHandle(leaderboard);
}

void GameCenterLeaderboardLoadScores(GcLeaderboardHolder* holder, const ScriptingArrayPtr& playerIDs, const char* leaderboardID,
    int32_t firstRank, int32_t count, int32_t playerScope, int32_t timeScope, const ScriptingObjectPtr& callback)
{
    using namespace GameCenterLeaderboardsFile;
    GetGameCenterState();
    GameCenterCallbackRef held = HoldGameCenterCallback(callback);
    if (holder == nullptr || !GameKitHasClass(kGameKitLeaderboard))
        return;
    std::shared_ptr<HolderState> state = holder->state;
    NSStringRef identifier = NSString::stringWithUTF8String(leaderboardID);
    // A negative rank or count has no platform range: both count from 0 upwards.
    const NSRange range{static_cast<uint64_t>(std::max(firstRank, 0)), static_cast<uint64_t>(std::max(count, 0))};
    LeaderboardWrapper::performCreateLeaderboard(GameCenterStringList(playerIDs),
        [state, identifier, range, playerScope, timeScope, held](GKLeaderboardRef leaderboard) {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->leaderboard = leaderboard;
            }
            leaderboard->setIdentifier(identifier);
            leaderboard->setTimeScope(timeScope);
            leaderboard->setPlayerScope(playerScope);
            leaderboard->setRange(range);
            LoadScores(leaderboard, held, state);
        });
}

bool GcLeaderboardHolderIsLoading(GcLeaderboardHolder* holder)
{
    if (holder == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(holder->state->mutex);
    return holder->state->leaderboard != nullptr && holder->state->leaderboard->isLoading();
}

void GcLeaderboardHolderRelease(GcLeaderboardHolder* holder)
{
    if (holder == nullptr)
        return;
    std::lock_guard<std::mutex> lock(holder->state->mutex);
    holder->state->leaderboard.reset();
}

void GcLeaderboardHolderFree(GcLeaderboardHolder* holder)
{
    if (holder != nullptr)
        KELVO_DELETE(holder, kMemScriptingNativeRuntime);
}

void GameCenterShowLeaderboardUI()
{
    GameCenterLeaderboardsFile::ShowLeaderboards(nullptr, GameCenterLeaderboardsFile::kTimeScopeAllTime);
}

void GameCenterShowSpecificLeaderboardUI(const char* leaderboardID, int32_t timeScope)
{
    GameCenterLeaderboardsFile::ShowLeaderboards(NSString::stringWithUTF8String(leaderboardID), timeScope);
}

void ResetGameCenterLeaderboardsForTests()
{
    GameCenterLeaderboardsFile::g_LeaderboardWrapper.reset();
}
