// The common ground of the Game Center code: GameKit by name, the state record, the local
// player (authentication and its queries), other players and friends (PlayerWrapper), and the
// player-loop system that delivers queued callbacks.

#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include "Classes/KelvoAppController.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/ObjCClasses.h"
#include "Platform/iOS/GameKit/GameKit.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenterDelivery.h"
#include "PlatformDependent/dOvivuZivove/GameCenter/GameCenterGameKit.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Threading/CurrentThread.h"

namespace GameCenterFile
{
constexpr const char* kGameKitClassNames[kGameKitClassCount] = {"GKScore", "GKAchievement", "GKAchievementDescription", "GKLeaderboard",
    "GKPlayer", "GKGameCenterViewController", "GKLocalPlayer"};
constexpr int32_t kExecuteGameCenterCallbacks = PlayerLoopSystemIndex("PostLateUpdate/ExecuteGameCenterCallbacks");

// ---- main thread only
bool g_LookedUp = false;
bool g_Found[kGameKitClassCount] = {};
std::unique_ptr<NSBundle> g_Bundle;
std::optional<GameCenterState> g_State;
bool g_SignInShown = false;
UIViewController* (*g_RootSource)() = nullptr;

// The local user's image: replaced by photo completions, read by the main thread.
struct LocalUserImage
{
    std::mutex mutex;
    ScriptingObjectPtr image;
};

LocalUserImage& LocalImage()
{
    static LocalUserImage s_Image;
    return s_Image;
}

void StoreLocalImage(const ScriptingObjectPtr& image)
{
    std::lock_guard<std::mutex> lock(LocalImage().mutex);
    LocalImage().image = image;
}

std::shared_ptr<GKLocalPlayer> LocalPlayer()
{
    return GameKitHasClass(kGameKitLocalPlayer) ? GKLocalPlayer::localPlayer() : nullptr;
}

// The module's start installs the dispatcher in its player-loop system; its cleanup takes it
// out and drops what was still queued.
void InstallDispatcher()
{
    SetPlayerLoopUpdateFunction(kExecuteGameCenterCallbacks, &GameCenterDispatchPending);
}

void RemoveDispatcher()
{
    SetPlayerLoopUpdateFunction(kExecuteGameCenterCallbacks, nullptr);
    GameCenterClearPending();
}

const bool g_HooksAttached = SetModuleLifecycleHooks("GameCenter", &InstallDispatcher, &RemoveDispatcher);
}

// ---- GameKit by name

bool GameKitHasClass(GameKitClassIndex index)
{
    using namespace GameCenterFile;
    if (!g_LookedUp)
    {
        g_LookedUp = true;
        g_Bundle = NSBundle::bundleWithPath(kGameKitFrameworkPath);
        if (g_Bundle != nullptr && g_Bundle->load())
            for (int32_t i = 0; i < kGameKitClassCount; ++i)
                g_Found[i] = NSClassFromString(kGameKitClassNames[i]) != nullptr;
    }
    return index >= 0 && index < kGameKitClassCount && g_Found[index];
}

UIViewController* GameCenterRootController()
{
    return GameCenterFile::g_RootSource != nullptr ? GameCenterFile::g_RootSource() : GetRootViewController();
}

void GameCenterRunOnMain(std::function<void()> task)
{
    if (IsMainThread())
        task();
    else
        IOSHost::RunLoop::main().dispatchAsync(std::move(task));
}

bool PresentGameCenterScreen(const std::shared_ptr<GKGameCenterViewController>& controller)
{
    UIViewController* root = GameCenterRootController();
    if (root == nullptr)
        return false;
    root->presentViewController(controller, true);
    SetPlayerFocus(false, false);
    return true;
}

void DismissGameCenterScreen(GKGameCenterViewController& controller)
{
    // The wrapper that delegates goes with the screen: the controller must not name it after.
    controller.setGameCenterDelegate(nullptr);
    controller.dismissViewControllerAnimated(true);
    SetPlayerFocus(true, false);
}

std::string GameCenterUtf8(const NSStringRef& text)
{
    return text != nullptr && text->UTF8String() != nullptr ? std::string(text->UTF8String()) : std::string();
}

ScriptingStringPtr GameCenterScriptText(const NSStringRef& text)
{
    return text != nullptr && text->UTF8String() != nullptr ? Scripting::NewString(text->UTF8String()) : ScriptingStringPtr();
}

NSArrayResult<NSStringRef> GameCenterStringList(const ScriptingArrayPtr& strings)
{
    if (strings.IsNull())
        return std::nullopt;
    std::vector<NSStringRef> texts;
    const int32_t count = Scripting::GetArrayLength(strings);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = Scripting::GetArrayElementObject(strings, i);
        if (!element.IsNull())
            texts.push_back(NSString::stringWithUTF8String(Scripting::ScriptingStringToCore(element).c_str()));
    }
    return texts;
}

// ---- PlayerWrapper

// Loads friends and other players and hands them to script code. Class methods only.
class PlayerWrapper
{
public:
    typedef std::function<void()> UserCallback;
    typedef std::function<bool(const GKPlayer&)> IsFriendCallback;

    static void loadFriends(const GameCenterCallbackRef& callback)
    {
        UserCallback userCallback = [callback] { GameCenterQueue("TriggerFriendsCallbackWrapper", callback, {QueuedCallbackObject(), QueuedInt(1)}); };
        std::shared_ptr<GKLocalPlayer> local = GameCenterFile::LocalPlayer();
        if (local == nullptr)
            return;
        if (local->respondsToSelector("loadFriendPlayersWithCompletionHandler:"))
        {
            local->loadFriendPlayersWithCompletionHandler([userCallback](NSArrayResult<GKPlayerRef> friends, NSErrorRef error) {
                processUsers(error == nullptr && friends ? *friends : std::vector<GKPlayerRef>(), true, userCallback,
                    [](const GKPlayer&) { return true; });
            });
            return;
        }
        local->loadFriendsWithCompletionHandler([userCallback](NSArrayResult<NSStringRef> friendIDs, NSErrorRef) {
            loadUserIds(friendIDs, true, userCallback);
        });
    }

    static void loadUserIds(const NSArrayResult<NSStringRef>& ids, bool condition, const UserCallback& userCallback)
    {
        if (!ids || ids->empty())
            return userCallback();
        if (!GameKitHasClass(kGameKitPlayer))
            return;
        GKPlayer::loadPlayersForIdentifiers(*ids, [condition, userCallback](NSArrayResult<GKPlayerRef> players, NSErrorRef error) {
            if (error != nullptr || !players)
                return userCallback();
            if (condition)
                return processUsers(*players, true, userCallback, [](const GKPlayer&) { return true; });
            std::shared_ptr<GKLocalPlayer> local = GameKitHasClass(kGameKitLocalPlayer) ? GKLocalPlayer::localPlayer() : nullptr;
            if (local != nullptr && local->respondsToSelector("loadFriendPlayersWithCompletionHandler:"))
            {
                local->loadFriendPlayersWithCompletionHandler(
                    [players = *players, userCallback](NSArrayResult<GKPlayerRef> friends, NSErrorRef friendsError) {
                        processNonFriendUsersUsingNewAPI(players, userCallback,
                            friendsError == nullptr && friends ? *friends : std::vector<GKPlayerRef>());
                    });
                return;
            }
            processUsers(*players, false, userCallback, [](const GKPlayer& player) { return player.isFriend(); });
        });
    }

    static void processUsers(const std::vector<GKPlayerRef>& players, bool condition, const UserCallback& userCallback,
        const IsFriendCallback& isFriend)
    {
        const int32_t count = static_cast<int32_t>(players.size());
        ScriptingArguments clear;
        clear.AddInt(count);
        GameCenterCallNow(condition ? "ClearFriends" : "ClearUsers", clear);
        if (count == 0)
            return userCallback();
        // Counted per request: overlapping requests each wait for their own photos.
        auto request = std::make_shared<PhotoRequest>(count, userCallback);
        for (int32_t i = 0; i < count; ++i)
        {
            const GKPlayerRef& player = players[i];
            GcUserProfileData record;
            record.userName = GameCenterScriptText(player->alias());
            record.userID = GameCenterScriptText(player->playerID());
            record.isFriend = isFriend(*player) ? 1 : 0;
            record.image = GameCenterPlaceholderImage();
            ScriptingArguments set;
            set.AddStruct(&record);
            set.AddInt(i);
            GameCenterCallNow(condition ? "SetFriends" : "SetUser", set);
            loadUserPhotoAsyncAndTriggerCallbackWhenNeeded(player, condition, i, request);
        }
    }

    static void processNonFriendUsersUsingNewAPI(const std::vector<GKPlayerRef>& players, const UserCallback& userCallback,
        const std::vector<GKPlayerRef>& friends)
    {
        std::vector<std::string> friendIDs;
        for (const GKPlayerRef& player : friends)
            if (player != nullptr && player->playerID() != nullptr && player->playerID()->UTF8String() != nullptr)
                friendIDs.emplace_back(player->playerID()->UTF8String());
        std::sort(friendIDs.begin(), friendIDs.end());
        friendIDs.erase(std::unique(friendIDs.begin(), friendIDs.end()), friendIDs.end());
        processUsers(players, false, userCallback, [friendIDs = std::move(friendIDs)](const GKPlayer& player) {
            const char* id = player.playerID() != nullptr ? player.playerID()->UTF8String() : nullptr;
            return id != nullptr && std::binary_search(friendIDs.begin(), friendIDs.end(), std::string(id));
        });
    }

private:
    struct PhotoRequest
    {
        PhotoRequest(int32_t total, UserCallback callback) : total(total), userCallback(std::move(callback)) {}
        std::atomic<int32_t> arrived{0};
        const int32_t total;
        const UserCallback userCallback;
    };

    static void loadUserPhotoAsyncAndTriggerCallbackWhenNeeded(const GKPlayerRef& player, bool condition, int32_t index,
        const std::shared_ptr<PhotoRequest>& request)
    {
        player->loadPhotoForSize(0, [condition, index, request](UIImageRef photo, NSErrorRef) {
            GameCenterAttachThread();
            ScriptingArguments set;
            set.AddObject(GameCenterPhotoResult(photo.get()));
            set.AddInt(index);
            GameCenterCallNow(condition ? "SetFriendImage" : "SetUserImage", set);
            if (request->arrived.fetch_add(1) + 1 == request->total)
                request->userCallback();
        });
    }
};

// ---- the local player

GameCenterState* GetGameCenterState()
{
    using namespace GameCenterFile;
    if (!g_State)
    {
        // Completion threads read the callback class: it is looked up here, on the main thread.
        GameCenterCallbackClass();
        g_State.emplace();
        g_State->available = GameKitHasClass(kGameKitLocalPlayer);
    }
    return &*g_State;
}

namespace GameCenterFile
{
// The platform's authentication handler, brought to the main thread: it shows screens and
// moves the engine's focus.
void HandleAuthentication(const std::weak_ptr<GKLocalPlayer>& weakPlayer, const std::shared_ptr<UIViewController>& signIn, const NSErrorRef& error)
{
    if (signIn != nullptr)
    {
        if (UIViewController* root = GameCenterRootController())
            root->presentViewController(signIn, true);
        g_SignInShown = true;
        SetPlayerFocus(false, false);
        return;
    }
    if (g_SignInShown)
    {
        SetPlayerFocus(true, false);
        g_SignInShown = false;
    }
    std::shared_ptr<GKLocalPlayer> player = weakPlayer.lock();
    if (player != nullptr && player->isAuthenticated())
    {
        player->loadPhotoForSize(0, [](UIImageRef photo, NSErrorRef) {
            GameCenterAttachThread();
            StoreLocalImage(GameCenterPhotoResult(photo.get()));
            GameCenterQueue("AuthenticateCallbackWrapper", nullptr, {QueuedInt(1), QueuedText(nullptr)});
        });
        return;
    }
    GameCenterQueue("AuthenticateCallbackWrapper", nullptr, {QueuedInt(0), QueuedText(error != nullptr ? error->localizedDescription.c_str() : nullptr)});
}
}

void GameCenterAuthenticate(GameCenterState* state)
{
    if (state == nullptr || !state->available)
    {
        ScriptingArguments arguments;
        arguments.AddInt(0);
        arguments.AddString("GameCenter is not supported");
        GameCenterCallNow("AuthenticateCallbackWrapper", arguments);
        return;
    }
    std::shared_ptr<GKLocalPlayer> player = GKLocalPlayer::localPlayer();
    if (player->isAuthenticated())
    {
        ScriptingArguments arguments;
        arguments.AddInt(1);
        arguments.AddManagedString(ScriptingStringPtr());
        GameCenterCallNow("AuthenticateCallbackWrapper", arguments);
        return;
    }
    std::weak_ptr<GKLocalPlayer> weakPlayer = player;
    player->setAuthenticateHandler([weakPlayer](std::shared_ptr<UIViewController> signIn, NSErrorRef error) {
        GameCenterRunOnMain([weakPlayer, signIn, error] { GameCenterFile::HandleAuthentication(weakPlayer, signIn, error); });
    });
}

bool GameCenterIsAuthenticated(GameCenterState* state)
{
    return state != nullptr && state->available && GKLocalPlayer::localPlayer()->isAuthenticated();
}

core::string GameCenterLocalUserName(GameCenterState* state)
{
    return state != nullptr && state->available ? core::string(GameCenterUtf8(GKLocalPlayer::localPlayer()->alias()).c_str()) : core::string();
}

core::string GameCenterLocalUserId(GameCenterState* state)
{
    return state != nullptr && state->available ? core::string(GameCenterUtf8(GKLocalPlayer::localPlayer()->playerID()).c_str()) : core::string();
}

bool GameCenterLocalUserIsUnderage(GameCenterState* state)
{
    return state != nullptr && state->available && GKLocalPlayer::localPlayer()->isUnderage();
}

ScriptingObjectPtr GameCenterLocalUserImage(GameCenterState* state)
{
    using namespace GameCenterFile;
    if (GameCenterIsAuthenticated(state))
    {
        std::lock_guard<std::mutex> lock(LocalImage().mutex);
        if (!LocalImage().image.IsNull())
            return LocalImage().image;
    }
    ScriptingObjectPtr placeholder = GameCenterPlaceholderImage();
    StoreLocalImage(placeholder);
    return placeholder;
}

// ---- friends and players

void GameCenterLoadFriends(const ScriptingObjectPtr& callback)
{
    GetGameCenterState();
    PlayerWrapper::loadFriends(HoldGameCenterCallback(callback));
}

void GameCenterLoadUsers(const ScriptingArrayPtr& playerIDs, const ScriptingObjectPtr& callback)
{
    GetGameCenterState();
    GameCenterCallbackRef held = HoldGameCenterCallback(callback);
    PlayerWrapper::loadUserIds(GameCenterStringList(playerIDs), false, [held] { GameCenterQueue("TriggerUsersCallbackWrapper", held, {QueuedCallbackObject()}); });
}

// ---- for tests

void SetGameCenterRootControllerSource(UIViewController* (*source)())
{
    GameCenterFile::g_RootSource = source;
}

void ResetGameCenterForTests()
{
    using namespace GameCenterFile;
    g_LookedUp = false;
    std::fill(std::begin(g_Found), std::end(g_Found), false);
    g_Bundle.reset();
    g_State.reset();
    g_SignInShown = false;
    StoreLocalImage(ScriptingObjectPtr());
    GameCenterClearPending();
    ResetGameCenterAchievementsForTests();
    ResetGameCenterLeaderboardsForTests();
}
