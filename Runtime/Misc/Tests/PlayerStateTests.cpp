// The application's state changes: pause, focus, low memory, the quit decision and the steps after
// a single scene load.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/FrameServices.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace PlayerStateTestsDetail
{
std::vector<std::string> g_Calls;

class RecordingScriptCalls : public PlayerScriptCalls
{
public:
    bool ApplicationWantsToQuit() override
    {
        g_Calls.push_back("wants to quit");
        return agreeToQuit;
    }
    void ApplicationQuit() override { g_Calls.push_back("quit"); }
    void InvokeFocusChanged(bool focused) override { g_Calls.push_back(focused ? "focus true" : "focus false"); }
    void CallLowMemory() override { g_Calls.push_back("script low memory"); }
    bool agreeToQuit = true;
};

void RecordPause(bool paused)
{
    g_Calls.push_back(paused ? "pause true" : "pause false");
}

void RecordLowMemory()
{
    g_Calls.push_back("low memory");
}

template<class T>
T* MakeManager(int32_t slot)
{
    T* manager = static_cast<T*>(Object::CreateFromType(&Object::GetTypeStatic(), &T::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    StoreManagerInContext(slot, manager);
    return manager;
}

class PlayerStateTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitializeRuntimeTypes());
        InitializeManagerTypes();
        g_Calls.clear();
        ResetPlayerStateAndFocus();
        m_Previous = SetPlayerScriptCalls(&m_Script);
        GetGlobalCallbacks().applicationPause.Register(&RecordPause);
        GetGlobalCallbacks().lowMemory.Register(&RecordLowMemory);
        m_BuildSettings = MakeManager<BuildSettings>(kManagerBuildSettings);
        m_PlayerSettings = MakeManager<PlayerSettings>(kManagerPlayerSettings);
    }
    void TearDown() override
    {
        StoreManagerInContext(kManagerBuildSettings, nullptr);
        StoreManagerInContext(kManagerPlayerSettings, nullptr);
        Object::DestroyAndFree(m_BuildSettings);
        Object::DestroyAndFree(m_PlayerSettings);
        GetGlobalCallbacks().applicationPause.Unregister(&RecordPause);
        GetGlobalCallbacks().lowMemory.Unregister(&RecordLowMemory);
        SetPlayerScriptCalls(m_Previous);
        ResetPlayerStateAndFocus();
    }

    RecordingScriptCalls m_Script;
    PlayerScriptCalls* m_Previous = nullptr;
    BuildSettings* m_BuildSettings = nullptr;
    PlayerSettings* m_PlayerSettings = nullptr;
};
}

using namespace PlayerStateTestsDetail;

TEST_F(PlayerStateTests, PausingTwiceNotifiesOnceAndPausingStateWhilePausedDoesNothing)
{
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerPausing, true);
    EXPECT_EQ(kPlayerPaused, GetPlayerState());
    SetPlayerPause(kPlayerRunning, true);
    SetPlayerPause(kPlayerPausing, false);
    EXPECT_EQ(kPlayerPausing, GetPlayerState());
    EXPECT_EQ((std::vector<std::string>{"pause true", "pause false"}), g_Calls);
}

TEST_F(PlayerStateTests, WithoutBuildSettingsPauseAndFocusDoNothing)
{
    StoreManagerInContext(kManagerBuildSettings, nullptr);
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerFocus(true, true);
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(PlayerStateTests, LosingFocusTwiceNotifiesOnceUnlessForced)
{
    SetPlayerFocus(true, false);
    SetPlayerFocus(false, false);
    SetPlayerFocus(false, false);
    SetPlayerFocus(false, true);
    EXPECT_EQ((std::vector<std::string>{"focus true", "focus false", "focus false"}), g_Calls);
}

TEST_F(PlayerStateTests, LowMemoryRunsItsListThenTheScriptSide)
{
    PlayerLowMemory();
    EXPECT_EQ((std::vector<std::string>{"low memory", "script low memory"}), g_Calls);
}

TEST_F(PlayerStateTests, ARefusedQuitKeepsThePausedStateAndTheNextResumeRuns)
{
    m_Script.agreeToQuit = false;
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_FALSE(PlayerBeginQuit(false));
    EXPECT_EQ(kPlayerPaused, GetPlayerState());
    SetPlayerPause(kPlayerRunning, true);
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    EXPECT_EQ((std::vector<std::string>{"pause true", "wants to quit", "pause false"}), g_Calls);
}

TEST_F(PlayerStateTests, AForcedQuitGoesOnWhenTheScriptsRefuse)
{
    m_Script.agreeToQuit = false;
    EXPECT_TRUE(PlayerBeginQuit(true));
    EXPECT_EQ(kPlayerPaused, GetPlayerState());
    EXPECT_EQ((std::vector<std::string>{"wants to quit", "quit"}), g_Calls);
}

TEST_F(PlayerStateTests, WithoutPlayerSettingsTheQuitIsAcceptedAtOnce)
{
    StoreManagerInContext(kManagerPlayerSettings, nullptr);
    EXPECT_TRUE(PlayerWantsToQuit(false));
    EXPECT_TRUE(g_Calls.empty());
}

namespace PlayerStateTestsDetail
{
void RecordLevelLoaded()
{
    g_Calls.push_back("level loaded");
}

int32_t RecordAfterSceneLoadCall(Object*, void*)
{
    g_Calls.push_back("after scene load call");
    return 0;
}
}

TEST_F(PlayerStateTests, AfterASingleLoadTheLevelLoadedCallbacksRunThenTheCallsForAfterASceneLoad)
{
    KelvoTesting::FrameServices frame;
    ASSERT_TRUE(frame.Install());
    GetGlobalCallbacks().levelLoaded.Register(&RecordLevelLoaded);
    // The time manager stands in for any live object the call belongs to.
    frame.calls->CallDelayed(&RecordAfterSceneLoadCall, frame.time->GetInstanceID(), nullptr, nullptr, kCallAfterSceneLoad, 0.0f, 0.0f);
    AfterSingleSceneLoad();
    AfterSingleSceneLoad();
    GetGlobalCallbacks().levelLoaded.Unregister(&RecordLevelLoaded);
    frame.Uninstall();
    EXPECT_EQ((std::vector<std::string>{"level loaded", "after scene load call", "level loaded"}), g_Calls);
}
