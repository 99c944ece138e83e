#pragma once
// Script stand-ins for the Game Center tests, in their own image ("GameCenter.Tests.dll"): a
// class with the static callback methods of the script platform class that records every
// call, the four records with the script side's layout, a callback object, a leaderboard with
// the setters, and a texture object that the test texture maker hands out. The fixture points
// the module's class cache at them, scripts GameKit afresh and records focus changes.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/iOS/GameKit/GameKit.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenterDelivery.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"

class BuildSettings;

namespace GameCenterTests
{
using managed::Ref;

struct GcUserProfileData
{
    KELVO_STRUCT(GcUserProfileData)
    Ref<System::String> userName;
    Ref<System::String> userID;
    int32_t isFriend = 0;
    Ref<System::Object> image;
};

struct GcAchievementDescriptionData
{
    KELVO_STRUCT(GcAchievementDescriptionData)
    Ref<System::String> identifier;
    Ref<System::String> title;
    Ref<System::Object> m_Image;
    Ref<System::String> achievedDescription;
    Ref<System::String> unachievedDescription;
    int32_t hidden = 0;
    int32_t maximumPoints = 0;
};

struct GcAchievementData
{
    KELVO_STRUCT(GcAchievementData)
    Ref<System::String> identifier;
    double percentComplete = 0.0;
    int32_t completed = 0;
    int32_t hidden = 0;
    int32_t lastReportedDate = 0;
};

struct GcScoreData
{
    KELVO_STRUCT(GcScoreData)
    Ref<System::String> leaderboardIdentifier;
    int32_t valueLow = 0;
    int32_t valueHigh = 0;
    int32_t date = 0;
    Ref<System::String> formattedValue;
    Ref<System::String> playerID;
    int32_t rank = 0;
};

// An image as the test texture maker made it.
class Texture : public System::Object
{
    KELVO_CLASS(Texture, System::Object)
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    int32_t pngBytes = 0; // 0: blank
};

// A script callback object, named by its number.
class Callback : public System::Object
{
    KELVO_CLASS(Callback, System::Object)
public:
    int32_t number = 0;
};

// Everything the stand-ins were called with, one line per call, in order.
struct CallLog
{
    std::mutex mutex;
    std::vector<std::string> lines;
    int32_t offMainThread = 0; // calls made on another thread
    int32_t unattached = 0; // of those, calls on a thread the runtime did not know
};
CallLog& Calls();
void Record(const std::string& line);
std::vector<std::string> TakeCalls();

class Platform : public System::Object
{
    KELVO_CLASS(Platform, System::Object)
public:
    static void AuthenticateCallbackWrapper(int32_t success, Ref<System::String> error);
    static void ClearFriends(int32_t count);
    static void ClearUsers(int32_t count);
    static void SetFriends(GcUserProfileData data, int32_t index);
    static void SetUser(GcUserProfileData data, int32_t index);
    static void SetFriendImage(Ref<System::Object> image, int32_t index);
    static void SetUserImage(Ref<System::Object> image, int32_t index);
    static void TriggerFriendsCallbackWrapper(Ref<System::Object> callback, int32_t result);
    static void TriggerUsersCallbackWrapper(Ref<System::Object> callback);
    static void ClearAchievementDescriptions(int32_t count);
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
    static void SetAchievementDescriptionImage(Ref<System::Object> image, int32_t index);
    static void TriggerAchievementDescriptionCallback(Ref<System::Object> callback);
    static void AchievementCallbackWrapper(Ref<System::Object> callback, Ref<managed::Array<GcAchievementData>> achievements);
    static void ProgressCallbackWrapper(Ref<System::Object> callback, int32_t success);
    static void ScoreCallbackWrapper(Ref<System::Object> callback, int32_t success);
    static void ScoreLoaderCallbackWrapper(Ref<System::Object> callback, Ref<managed::Array<GcScoreData>> scores);
    static void TriggerResetAchievementCallback(int32_t success);
    static void LeaderboardCallbackWrapper(Ref<System::Object> callback, int32_t success);

    // ScoreCallbackWrapper queues another callback and dispatches from inside the dispatcher.
    static bool s_QueueFromScoreCallback;
};

class Leaderboard : public System::Object
{
    KELVO_CLASS(Leaderboard, System::Object)
public:
    void SetScores(Ref<managed::Array<GcScoreData>> scores);
    void SetLocalScore(GcScoreData score);
    void SetMaxRange(Ref<System::Object> boxedRange);
    void SetTitle(Ref<System::String> title);
};

// Makes Texture objects and records what it was asked for.
class RecordingTextures final : public GameCenterTextures
{
public:
    ScriptingObjectPtr CreateTexture(int32_t width, int32_t height, int32_t format, const std::vector<uint8_t>* png) override;
    std::vector<std::string> Made();

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Made;
};

// "cb3", "tex76x76f5", "png8x8f5/26", "null".
std::string Describe(const Ref<System::Object>& object);
Ref<Callback> NewCallback(int32_t number);

class GameCenterFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs completions and the main queue's turns until neither has anything left.
    void Settle();
    // Delivers every queued callback, one dispatch per frame; the answer is how many frames.
    int32_t DeliverAll();
    void Script(const IOSHost::GameKitScript& script) { IOSHost::SetGameKitScript(script); }
    // The player has the focus, and nothing is recorded yet.
    void StartFocused();

    static UIViewController* Root();
    static std::shared_ptr<UIViewController>& RootController();

    RecordingTextures textures;
    GameCenterTextures* previousTextures = nullptr;
    GameCenterModuleScriptingClasses previousClasses{};
    PlayerScriptCalls* previousScriptCalls = nullptr;
    BuildSettings* buildSettings = nullptr;
};
}
