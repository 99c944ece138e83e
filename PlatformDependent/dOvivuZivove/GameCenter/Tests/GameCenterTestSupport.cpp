#include "PlatformDependent/dOvivuZivove/GameCenter/Tests/GameCenterTestSupport.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenter.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/CurrentThread.h"

namespace GameCenterTests
{
constexpr const char* kImage = "GameCenter.Tests.dll";
bool Platform::s_QueueFromScoreCallback = false;

namespace SupportFile
{
std::string Text(const Ref<System::String>& text)
{
    return text.IsNull() ? "null" : text->ToUtf8();
}

std::string Profile(const GcUserProfileData& data)
{
    return Text(data.userID) + "/" + Text(data.userName) + "/friend=" + std::to_string(data.isFriend) + "/" + Describe(data.image);
}

std::string Score(const GcScoreData& score)
{
    return Text(score.leaderboardIdentifier) + "," + std::to_string(score.valueLow) + "," + std::to_string(score.valueHigh) + "," +
        std::to_string(score.date) + "," + Text(score.formattedValue) + "," + Text(score.playerID) + "," + std::to_string(score.rank);
}

std::string Scores(const Ref<managed::Array<GcScoreData>>& scores)
{
    if (scores.IsNull())
        return "null";
    std::string line = "[";
    for (int32_t i = 0; i < scores->Length(); ++i)
        line += (i > 0 ? " " : "") + Score((*scores)[i]);
    return line + "]";
}

// The focus changes the engine tells script code about.
class FocusCalls final : public PlayerScriptCalls
{
public:
    void InvokeFocusChanged(bool focused) override { Record(focused ? "focus true" : "focus false"); }
};
FocusCalls g_FocusCalls;
}

CallLog& Calls()
{
    static CallLog s_Log;
    return s_Log;
}

void Record(const std::string& line)
{
    CallLog& log = Calls();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.lines.push_back(line);
    if (!IsMainThread())
    {
        ++log.offMainThread;
        log.unattached += ScriptingRuntime::IsThreadAttached() ? 0 : 1;
    }
}

std::vector<std::string> TakeCalls()
{
    CallLog& log = Calls();
    std::lock_guard<std::mutex> lock(log.mutex);
    std::vector<std::string> lines;
    lines.swap(log.lines);
    return lines;
}

std::string Describe(const Ref<System::Object>& object)
{
    if (object.IsNull())
        return "null";
    if (Ref<Callback> callback = managed::As<Callback>(object); !callback.IsNull())
        return "cb" + std::to_string(callback->number);
    if (Ref<Texture> texture = managed::As<Texture>(object); !texture.IsNull())
        return (texture->pngBytes > 0 ? "png" : "tex") + std::to_string(texture->width) + "x" + std::to_string(texture->height) + "f" +
            std::to_string(texture->format) + (texture->pngBytes > 0 ? "/" + std::to_string(texture->pngBytes) : "");
    if (Ref<System::String> text = managed::As<System::String>(object); !text.IsNull())
        return text->ToUtf8();
    return "object";
}

Ref<Callback> NewCallback(int32_t number)
{
    Ref<Callback> callback = managed::New<Callback>();
    callback->number = number;
    return callback;
}

void Platform::AuthenticateCallbackWrapper(int32_t success, Ref<System::String> error)
{
    Record("AuthenticateCallbackWrapper " + std::to_string(success) + " " + SupportFile::Text(error));
}

void Platform::ClearFriends(int32_t count)
{
    Record("ClearFriends " + std::to_string(count));
}

void Platform::ClearUsers(int32_t count)
{
    Record("ClearUsers " + std::to_string(count));
}

void Platform::SetFriends(GcUserProfileData data, int32_t index)
{
    Record("SetFriends " + SupportFile::Profile(data) + " #" + std::to_string(index));
}

void Platform::SetUser(GcUserProfileData data, int32_t index)
{
    Record("SetUser " + SupportFile::Profile(data) + " #" + std::to_string(index));
}

void Platform::SetFriendImage(Ref<System::Object> image, int32_t index)
{
    Record("SetFriendImage " + Describe(image) + " #" + std::to_string(index));
}

void Platform::SetUserImage(Ref<System::Object> image, int32_t index)
{
    Record("SetUserImage " + Describe(image) + " #" + std::to_string(index));
}

void Platform::TriggerFriendsCallbackWrapper(Ref<System::Object> callback, int32_t result)
{
    Record("TriggerFriendsCallbackWrapper " + Describe(callback) + " " + std::to_string(result));
}

void Platform::TriggerUsersCallbackWrapper(Ref<System::Object> callback)
{
    Record("TriggerUsersCallbackWrapper " + Describe(callback));
}

void Platform::ClearAchievementDescriptions(int32_t count)
{
    Record("ClearAchievementDescriptions " + std::to_string(count));
}

void Platform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    using SupportFile::Text;
    Record("SetAchievementDescription " + Text(data.identifier) + "/" + Text(data.title) + "/" + Describe(data.m_Image) + "/" +
        Text(data.achievedDescription) + "/" + Text(data.unachievedDescription) + "/" + std::to_string(data.hidden) + "/" +
        std::to_string(data.maximumPoints) + " #" + std::to_string(index));
}

void Platform::SetAchievementDescriptionImage(Ref<System::Object> image, int32_t index)
{
    Record("SetAchievementDescriptionImage " + Describe(image) + " #" + std::to_string(index));
}

void Platform::TriggerAchievementDescriptionCallback(Ref<System::Object> callback)
{
    Record("TriggerAchievementDescriptionCallback " + Describe(callback));
}

void Platform::AchievementCallbackWrapper(Ref<System::Object> callback, Ref<managed::Array<GcAchievementData>> achievements)
{
    std::string line = "AchievementCallbackWrapper " + Describe(callback) + " [";
    for (int32_t i = 0; !achievements.IsNull() && i < achievements->Length(); ++i)
    {
        const GcAchievementData& a = (*achievements)[i];
        line += (i > 0 ? " " : "") + SupportFile::Text(a.identifier) + "," + std::to_string(static_cast<int32_t>(a.percentComplete)) + "," +
            std::to_string(a.completed) + "," + std::to_string(a.hidden) + "," + std::to_string(a.lastReportedDate);
    }
    Record(line + "]");
}

void Platform::ProgressCallbackWrapper(Ref<System::Object> callback, int32_t success)
{
    Record("ProgressCallbackWrapper " + Describe(callback) + " " + std::to_string(success));
}

void Platform::ScoreCallbackWrapper(Ref<System::Object> callback, int32_t success)
{
    Record("ScoreCallbackWrapper " + Describe(callback) + " " + std::to_string(success));
    if (!s_QueueFromScoreCallback)
        return;
    s_QueueFromScoreCallback = false;
    GameCenterQueue("TriggerResetAchievementCallback", nullptr, {QueuedInt(7)});
    GameCenterDispatchPending();
}

void Platform::ScoreLoaderCallbackWrapper(Ref<System::Object> callback, Ref<managed::Array<GcScoreData>> scores)
{
    Record("ScoreLoaderCallbackWrapper " + Describe(callback) + " " + SupportFile::Scores(scores));
}

void Platform::TriggerResetAchievementCallback(int32_t success)
{
    Record("TriggerResetAchievementCallback " + std::to_string(success));
}

void Platform::LeaderboardCallbackWrapper(Ref<System::Object> callback, int32_t success)
{
    Record("LeaderboardCallbackWrapper " + Describe(callback) + " " + std::to_string(success));
}

void Leaderboard::SetScores(Ref<managed::Array<GcScoreData>> scores)
{
    Record("SetScores " + SupportFile::Scores(scores));
}

void Leaderboard::SetLocalScore(GcScoreData score)
{
    Record("SetLocalScore " + SupportFile::Score(score));
}

void Leaderboard::SetMaxRange(Ref<System::Object> boxedRange)
{
    const bool isInt = !boxedRange.IsNull() && boxedRange->GetClass() == managed::ClassOf<int32_t>();
    Record("SetMaxRange " + (isInt ? std::to_string(managed::Unbox<int32_t>(boxedRange)) : std::string("not an int")));
}

void Leaderboard::SetTitle(Ref<System::String> title)
{
    Record("SetTitle " + SupportFile::Text(title));
}

ScriptingObjectPtr RecordingTextures::CreateTexture(int32_t width, int32_t height, int32_t format, const std::vector<uint8_t>* png)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Made.push_back(std::to_string(width) + "x" + std::to_string(height) + "f" + std::to_string(format) +
            (png != nullptr ? " png " + std::to_string(png->size()) : " blank"));
    }
    Ref<Texture> texture = managed::New<Texture>();
    texture->width = width;
    texture->height = height;
    texture->format = format;
    texture->pngBytes = png != nullptr ? static_cast<int32_t>(png->size()) : 0;
    return texture;
}

std::vector<std::string> RecordingTextures::Made()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Made;
}

std::shared_ptr<UIViewController>& GameCenterFixture::RootController()
{
    static std::shared_ptr<UIViewController> s_Root;
    return s_Root;
}

UIViewController* GameCenterFixture::Root()
{
    return RootController().get();
}

void GameCenterFixture::SetUp()
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    InitializeManagerTypes();
    IOSHost::ResetGameKit();
    IOSHost::RunLoop::main().Reset();
    ResetGameCenterForTests();
    ResetPlayerStateAndFocus();
    TakeCalls();
    {
        std::lock_guard<std::mutex> lock(Calls().mutex);
        Calls().offMainThread = 0;
        Calls().unattached = 0;
    }
    Platform::s_QueueFromScoreCallback = false;

    GameCenterModuleScriptingClasses* classes = GetGameCenterModuleScriptingClasses();
    previousClasses = *classes;
    classes->gameCenterPlatform = Platform::StaticClass();
    classes->gcUserProfileData = GcUserProfileData::StaticClass();
    classes->gcAchievementDescriptionData = GcAchievementDescriptionData::StaticClass();
    classes->gcAchievementData = GcAchievementData::StaticClass();
    classes->gcScoreData = GcScoreData::StaticClass();
    previousTextures = SetGameCenterTextures(&textures);
    RootController() = std::make_shared<UIViewController>();
    SetGameCenterRootControllerSource(&Root);

    previousScriptCalls = SetPlayerScriptCalls(&SupportFile::g_FocusCalls);
    buildSettings = static_cast<BuildSettings*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &BuildSettings::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    StoreManagerInContext(kManagerBuildSettings, buildSettings);
    StartFocused();
}

void GameCenterFixture::StartFocused()
{
    ResetPlayerStateAndFocus();
    SetPlayerFocus(true, true);
    TakeCalls();
}

void GameCenterFixture::TearDown()
{
    IOSHost::WaitForGameKitIdle();
    ResetGameCenterForTests();
    IOSHost::ResetGameKit();
    IOSHost::RunLoop::main().Reset();
    *GetGameCenterModuleScriptingClasses() = previousClasses;
    SetGameCenterTextures(previousTextures);
    SetGameCenterRootControllerSource(nullptr);
    RootController().reset();
    StoreManagerInContext(kManagerBuildSettings, nullptr);
    if (buildSettings != nullptr)
        Object::DestroyAndFree(buildSettings);
    SetPlayerScriptCalls(previousScriptCalls);
    ResetPlayerStateAndFocus();
    TakeCalls();
}

void GameCenterFixture::Settle()
{
    for (;;)
    {
        IOSHost::WaitForGameKitIdle();
        if (IOSHost::RunLoop::main().RunTurn() == 0)
            return;
    }
}

int32_t GameCenterFixture::DeliverAll()
{
    int32_t frames = 0;
    while (GameCenterPendingCount() > 0)
    {
        GameCenterDispatchPending();
        ++frames;
    }
    return frames;
}
}

using namespace GameCenterTests;

KELVO_REFLECT_IN(GameCenterTests::GcUserProfileData, kImage)
{
    KELVO_FIELD(userName);
    KELVO_FIELD(userID);
    KELVO_FIELD(isFriend);
    KELVO_FIELD(image);
}
KELVO_REFLECT_IN(GameCenterTests::GcAchievementDescriptionData, kImage)
{
    KELVO_FIELD(identifier);
    KELVO_FIELD(title);
    KELVO_FIELD(m_Image);
    KELVO_FIELD(achievedDescription);
    KELVO_FIELD(unachievedDescription);
    KELVO_FIELD(hidden);
    KELVO_FIELD(maximumPoints);
}
KELVO_REFLECT_IN(GameCenterTests::GcAchievementData, kImage)
{
    KELVO_FIELD(identifier);
    KELVO_FIELD(percentComplete);
    KELVO_FIELD(completed);
    KELVO_FIELD(hidden);
    KELVO_FIELD(lastReportedDate);
}
KELVO_REFLECT_IN(GameCenterTests::GcScoreData, kImage)
{
    KELVO_FIELD(leaderboardIdentifier);
    KELVO_FIELD(valueLow);
    KELVO_FIELD(valueHigh);
    KELVO_FIELD(date);
    KELVO_FIELD(formattedValue);
    KELVO_FIELD(playerID);
    KELVO_FIELD(rank);
}
KELVO_REFLECT_IN(GameCenterTests::Texture, kImage)
{
    KELVO_FIELD(width);
    KELVO_FIELD(height);
    KELVO_FIELD(format);
    KELVO_FIELD(pngBytes);
}
KELVO_REFLECT_IN(GameCenterTests::Callback, kImage)
{
    KELVO_FIELD(number);
}
KELVO_REFLECT_IN(GameCenterTests::Platform, kImage)
{
    KELVO_METHOD(AuthenticateCallbackWrapper);
    KELVO_METHOD(ClearFriends);
    KELVO_METHOD(ClearUsers);
    KELVO_METHOD(SetFriends);
    KELVO_METHOD(SetUser);
    KELVO_METHOD(SetFriendImage);
    KELVO_METHOD(SetUserImage);
    KELVO_METHOD(TriggerFriendsCallbackWrapper);
    KELVO_METHOD(TriggerUsersCallbackWrapper);
    KELVO_METHOD(ClearAchievementDescriptions);
    KELVO_METHOD(SetAchievementDescription);
    KELVO_METHOD(SetAchievementDescriptionImage);
    KELVO_METHOD(TriggerAchievementDescriptionCallback);
    KELVO_METHOD(AchievementCallbackWrapper);
    KELVO_METHOD(ProgressCallbackWrapper);
    KELVO_METHOD(ScoreCallbackWrapper);
    KELVO_METHOD(ScoreLoaderCallbackWrapper);
    KELVO_METHOD(TriggerResetAchievementCallback);
    KELVO_METHOD(LeaderboardCallbackWrapper);
}
KELVO_REFLECT_IN(GameCenterTests::Leaderboard, kImage)
{
    KELVO_METHOD(SetScores);
    KELVO_METHOD(SetLocalScore);
    KELVO_METHOD(SetMaxRange);
    KELVO_METHOD(SetTitle);
}
