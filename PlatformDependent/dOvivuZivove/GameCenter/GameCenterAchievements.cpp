// Achievements and their descriptions, progress reports over the achievement cache, the reset,
// and the achievements screen (AchievementWrapper).

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/GameKit/GameKit.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenter.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenterDelivery.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenterGameKit.h"
#include "Platform/ScriptRuntime/Numbers.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"

namespace GameCenterAchievementsFile
{
typedef std::map<std::string, GKAchievementRef> AchievementsByIdentifier;

// Identifier to platform achievement; absent until the first successful load or the first
// report. Loads on completion threads and reports on the main thread both replace and change
// it, and the achievements in it, so all of that happens under the mutex.
struct AchievementCache
{
    std::mutex mutex;
    std::optional<AchievementsByIdentifier> byIdentifier;
};

AchievementCache& Cache()
{
    static AchievementCache s_Cache;
    return s_Cache;
}

std::atomic<bool> g_ShowDefaultBanner{false};

AchievementsByIdentifier ByIdentifier(const std::vector<GKAchievementRef>& achievements)
{
    AchievementsByIdentifier byIdentifier;
    for (const GKAchievementRef& achievement : achievements)
        if (achievement != nullptr)
            byIdentifier[GameCenterUtf8(achievement->identifier())] = achievement;
    return byIdentifier;
}

// Counts the images of one description load.
struct ImageRequest
{
    ImageRequest(int32_t total, GameCenterCallbackRef callback) : total(total), callback(std::move(callback)) {}
    std::atomic<int32_t> arrived{0};
    const int32_t total;
    const GameCenterCallbackRef callback;
};
}

// The achievement loads and reports, and the achievements screen while it is up.
class AchievementWrapper : public UIViewController, public GKGameCenterControllerDelegate
{
public:
    typedef std::function<void(bool success)> ReportCallback;

    static void loadAchievementDescriptions(const GameCenterCallbackRef& callback)
    {
        using namespace GameCenterAchievementsFile;
        if (!GameKitHasClass(kGameKitAchievementDescription))
            return;
        GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler(
            [callback](NSArrayResult<GKAchievementDescriptionRef> descriptions, NSErrorRef error) {
                if (error != nullptr || !descriptions)
                {
                    NSLog("Failed to load achievement descriptions %s\n", error != nullptr ? error->localizedDescription.c_str() : "(null)");
                    GameCenterQueue("ClearAchievementDescriptions", nullptr, {QueuedInt(0)});
                    GameCenterQueue("TriggerAchievementDescriptionCallback", callback, {QueuedCallbackObject()});
                    return;
                }
                GameCenterAttachThread();
                const int32_t count = static_cast<int32_t>(descriptions->size());
                ScriptingArguments clear;
                clear.AddInt(count);
                GameCenterCallNow("ClearAchievementDescriptions", clear);
                if (count == 0)
                    return GameCenterQueue("TriggerAchievementDescriptionCallback", callback, {QueuedCallbackObject()});
                auto request = std::make_shared<ImageRequest>(count, callback);
                for (int32_t i = 0; i < count; ++i)
                {
                    const GKAchievementDescriptionRef& description = (*descriptions)[i];
                    GcAchievementDescriptionData record;
                    record.identifier = GameCenterScriptText(description->identifier());
                    record.title = GameCenterScriptText(description->title());
                    record.achievedDescription = GameCenterScriptText(description->achievedDescription());
                    record.unachievedDescription = GameCenterScriptText(description->unachievedDescription());
                    record.hidden = description->isHidden() ? 1 : 0;
                    record.maximumPoints = static_cast<int32_t>(std::clamp<int64_t>(description->maximumPoints(), INT32_MIN, INT32_MAX));
                    ScriptingArguments set;
                    set.AddStruct(&record);
                    set.AddInt(i);
                    GameCenterCallNow("SetAchievementDescription", set);
                    description->loadImageWithCompletionHandler([request, i](UIImageRef image, NSErrorRef imageError) {
                        if (imageError == nullptr && image != nullptr)
                        {
                            GameCenterAttachThread();
                            ScriptingArguments setImage;
                            setImage.AddObject(GameCenterPhotoResult(image.get()));
                            setImage.AddInt(i);
                            GameCenterCallNow("SetAchievementDescriptionImage", setImage);
                        }
                        if (request->arrived.fetch_add(1) + 1 == request->total)
                            GameCenterQueue("TriggerAchievementDescriptionCallback", request->callback, {QueuedCallbackObject()});
                    });
                }
            });
    }

    static void loadAchievements(const GameCenterCallbackRef& callback)
    {
        using namespace GameCenterAchievementsFile;
        if (!GameKitHasClass(kGameKitAchievement))
            return;
        ScriptingClassPtr recordClass = GetGameCenterModuleScriptingClasses()->gcAchievementData;
        GKAchievement::loadAchievementsWithCompletionHandler([callback, recordClass](NSArrayResult<GKAchievementRef> achievements, NSErrorRef error) {
            GameCenterAttachThread();
            const bool failed = error != nullptr || !achievements;
            if (failed)
                NSLog("Failed to load achievements %s\n", error != nullptr ? error->localizedDescription.c_str() : "(null)");
            const int32_t count = failed ? 0 : static_cast<int32_t>(achievements->size());
            ScriptingArrayPtr array = GameCenterRecordArray(recordClass, sizeof(GcAchievementData), count);
            if (!failed)
            {
                {
                    std::lock_guard<std::mutex> lock(Cache().mutex);
                    Cache().byIdentifier = ByIdentifier(*achievements);
                }
                for (int32_t i = 0; i < count; ++i)
                {
                    const GKAchievementRef& achievement = (*achievements)[i];
                    const std::optional<NSDate> date = achievement->lastReportedDate();
                    if (!array.IsNull())
                    {
                        GcAchievementData* record = &GameCenterRecordAt<GcAchievementData>(array, i);
                        record->identifier = GameCenterScriptText(achievement->identifier());
                        record->percentComplete = achievement->percentComplete();
                        record->completed = achievement->isCompleted() ? 1 : 0;
                        record->hidden = achievement->isHidden() ? 1 : 0;
                        record->lastReportedDate = date ? GameCenterSeconds(date->timeIntervalSince1970) : 0;
                    }
                    NSLog("Nr %d: %s - %d - %s\n", i, GameCenterUtf8(achievement->identifier()).c_str(), achievement->isCompleted() ? 1 : 0,
                        date ? date->description().c_str() : "(null)");
                }
            }
            ScriptingArguments arguments;
            arguments.AddObject(callback->Target());
            arguments.AddArray(array);
            GameCenterCallNow("AchievementCallbackWrapper", arguments);
        });
    }

    static void reportProgress(double percent, const NSStringRef& identifier, const GameCenterCallbackRef& callback)
    {
        using namespace GameCenterAchievementsFile;
        ReportCallback userCallback = [callback](bool success) {
            GameCenterQueue("ProgressCallbackWrapper", callback, {QueuedCallbackObject(), QueuedInt(success ? 1 : 0)});
        };
        if (!GameKitHasClass(kGameKitAchievement))
            return;
        bool cached;
        {
            std::lock_guard<std::mutex> lock(Cache().mutex);
            cached = Cache().byIdentifier.has_value();
        }
        if (cached)
            return reportProgressWithCache(percent, identifier, userCallback);
        GKAchievement::loadAchievementsWithCompletionHandler(
            [percent, identifier, userCallback](NSArrayResult<GKAchievementRef> achievements, NSErrorRef error) {
                if (error != nullptr)
                    return userCallback(false);
                {
                    std::lock_guard<std::mutex> lock(Cache().mutex);
                    if (!Cache().byIdentifier)
                        Cache().byIdentifier = ByIdentifier(achievements ? *achievements : std::vector<GKAchievementRef>());
                }
                reportProgressWithCache(percent, identifier, userCallback);
            });
    }

    static void reportProgressWithCache(double percent, const NSStringRef& identifier, const ReportCallback& userCallback)
    {
        using namespace GameCenterAchievementsFile;
        bool reported = false;
        {
            std::lock_guard<std::mutex> lock(Cache().mutex);
            if (!Cache().byIdentifier)
                Cache().byIdentifier.emplace();
            AchievementsByIdentifier& cache = *Cache().byIdentifier;
            GKAchievementRef achievement;
            auto found = cache.find(GameCenterUtf8(identifier));
            if (found != cache.end())
            {
                // Only progress is reported: never a lower percent, never again once complete.
                if (found->second->percentComplete() < 100.0 && found->second->percentComplete() < percent)
                    achievement = found->second;
            }
            else
            {
                achievement = GKAchievement::initWithIdentifier(identifier);
                cache[GameCenterUtf8(identifier)] = achievement;
            }
            if (achievement != nullptr)
            {
                achievement->setShowsCompletionBanner(g_ShowDefaultBanner.load());
                achievement->setPercentComplete(percent);
                // Reported under the lock: the report reads the achievement that other threads change.
                try
                {
                    reportSingleAchievement(achievement, userCallback);
                    reported = true;
                }
                catch (const GKException&)
                {
                }
            }
        }
        if (!reported)
            userCallback(false);
    }

    static void reportSingleAchievement(const GKAchievementRef& achievement, const ReportCallback& completion)
    {
        GKAchievement::reportAchievements({achievement}, [completion](NSErrorRef error) { completion(error == nullptr); });
    }

    void showAchievementsUI()
    {
        m_AchievementsView = std::make_shared<GKGameCenterViewController>();
        m_AchievementsView->setGameCenterDelegate(this);
        m_AchievementsView->setViewState(GKGameCenterViewController::kViewStateAchievements);
        PresentGameCenterScreen(m_AchievementsView);
    }

    void gameCenterViewControllerDidFinish(GKGameCenterViewController& controller) override;

private:
    std::shared_ptr<GKGameCenterViewController> m_AchievementsView;
};

namespace GameCenterAchievementsFile
{
// The achievements screen's wrapper while it is up (main thread).
std::shared_ptr<AchievementWrapper> g_AchievementWrapper;
}

void AchievementWrapper::gameCenterViewControllerDidFinish(GKGameCenterViewController& controller)
{
    // Kept to the end of the call: dropping the process-wide reference may be the last one.
    std::shared_ptr<AchievementWrapper> self = std::move(GameCenterAchievementsFile::g_AchievementWrapper);
    DismissGameCenterScreen(controller);
}

void GameCenterLoadAchievementDescriptions(const ScriptingObjectPtr& callback)
{
    GetGameCenterState();
    AchievementWrapper::loadAchievementDescriptions(HoldGameCenterCallback(callback));
}

void GameCenterLoadAchievements(const ScriptingObjectPtr& callback)
{
    GetGameCenterState();
    AchievementWrapper::loadAchievements(HoldGameCenterCallback(callback));
}

void GameCenterReportProgress(const char* achievementID, double percent, const ScriptingObjectPtr& callback)
{
    GetGameCenterState();
    AchievementWrapper::reportProgress(percent, NSString::stringWithUTF8String(achievementID != nullptr ? achievementID : ""),
        HoldGameCenterCallback(callback));
}

void GameCenterResetAllAchievements()
{
    GetGameCenterState();
    if (!GameKitHasClass(kGameKitAchievement))
        return;
    GKAchievement::resetAchievementsWithCompletionHandler([](NSErrorRef error) {
        GameCenterQueue("TriggerResetAchievementCallback", nullptr, {QueuedInt(error == nullptr ? 1 : 0)});
    });
}

void GameCenterSetShowDefaultAchievementBanner(bool show)
{
    GameCenterAchievementsFile::g_ShowDefaultBanner.store(show);
}

void GameCenterShowAchievementsUI()
{
    using namespace GameCenterAchievementsFile;
    GetGameCenterState();
    if (!GameKitHasClass(kGameKitGameCenterViewController))
        return;
    if (g_AchievementWrapper == nullptr)
        g_AchievementWrapper = std::make_shared<AchievementWrapper>();
    g_AchievementWrapper->showAchievementsUI();
}

void ResetGameCenterAchievementsForTests()
{
    using namespace GameCenterAchievementsFile;
    {
        std::lock_guard<std::mutex> lock(Cache().mutex);
        Cache().byIdentifier.reset();
    }
    g_ShowDefaultBanner.store(false);
    g_AchievementWrapper.reset();
}
