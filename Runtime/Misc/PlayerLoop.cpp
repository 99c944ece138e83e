#include "Runtime/Misc/PlayerLoop.h"

#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/SendMessageQueue.h"
#include "Runtime/Input/TimeManager.h"

namespace PlayerLoopFile
{
PlayerLoopUpdateFunction g_UpdateSlots[kPlayerLoopSystemCount] = {};

bool InRange(int32_t system)
{
    return system >= 0 && system < kPlayerLoopSystemCount;
}

void RunDelayedCalls(int32_t modeMask)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(modeMask);
}

void PlayerUpdateTime()
{
    if (TimeManager* time = GetTimeManager())
        time->Update();
}

void ScriptRunDelayedStartupFrame()
{
    RunDelayedCalls(kCallAtStartupFrame);
}

void ScriptRunBehaviourFixedUpdate()
{
    if (!IsWorldPlaying())
        return;
    if (FixedBehaviourManager* manager = GetFixedBehaviourManagerPtr())
        manager->Update();
}

void ScriptRunDelayedFixedFrameRate()
{
    if (IsWorldPlaying())
        RunDelayedCalls(kCallInFixedStep);
}

void ScriptRunBehaviourUpdate()
{
    if (BehaviourManager* manager = GetBehaviourManagerPtr())
        manager->Update();
}

void ScriptRunDelayedDynamicFrameRate()
{
    RunDelayedCalls(kCallInFrame);
}

void ScriptRunBehaviourLateUpdate()
{
    if (LateBehaviourManager* manager = GetLateBehaviourManagerPtr())
        manager->Update();
}

void ProcessWebSendMessages()
{
    DeliverQueuedSendMessages();
}

void PlayerSendFrameComplete()
{
    RunDelayedCalls(kCallAtEndOfFrame);
}
}

PlayerLoopUpdateFunction* GetPlayerLoopUpdateSlot(int32_t system)
{
    return PlayerLoopFile::InRange(system) ? &PlayerLoopFile::g_UpdateSlots[system] : nullptr;
}

void SetPlayerLoopUpdateFunction(int32_t system, PlayerLoopUpdateFunction function)
{
    if (PlayerLoopUpdateFunction* slot = GetPlayerLoopUpdateSlot(system))
        *slot = function;
}

PlayerLoopUpdateFunction GetPlayerLoopUpdateFunction(int32_t system)
{
    PlayerLoopUpdateFunction* slot = GetPlayerLoopUpdateSlot(system);
    return slot != nullptr ? *slot : nullptr;
}

void RunPlayerLoopSystem(int32_t system)
{
    if (PlayerLoopUpdateFunction function = GetPlayerLoopUpdateFunction(system))
        function();
}

void RegisterPlayerCallbacks()
{
    using namespace PlayerLoopFile;
    SetPlayerLoopUpdateFunction(kPlayerUpdateTime, &PlayerUpdateTime);
    SetPlayerLoopUpdateFunction(kEarlyUpdateScriptRunDelayedStartupFrame, &ScriptRunDelayedStartupFrame);
    SetPlayerLoopUpdateFunction(kFixedUpdateScriptRunBehaviourFixedUpdate, &ScriptRunBehaviourFixedUpdate);
    SetPlayerLoopUpdateFunction(kFixedUpdateScriptRunDelayedFixedFrameRate, &ScriptRunDelayedFixedFrameRate);
    SetPlayerLoopUpdateFunction(kUpdateScriptRunBehaviourUpdate, &ScriptRunBehaviourUpdate);
    SetPlayerLoopUpdateFunction(kUpdateScriptRunDelayedDynamicFrameRate, &ScriptRunDelayedDynamicFrameRate);
    SetPlayerLoopUpdateFunction(kPreLateUpdateScriptRunBehaviourLateUpdate, &ScriptRunBehaviourLateUpdate);
    SetPlayerLoopUpdateFunction(kPostLateUpdateScriptRunDelayedDynamicFrameRate, &ScriptRunDelayedDynamicFrameRate);
    SetPlayerLoopUpdateFunction(kPostLateUpdateProcessWebSendMessages, &ProcessWebSendMessages);
    SetPlayerLoopUpdateFunction(kPostLateUpdatePlayerSendFrameComplete, &PlayerSendFrameComplete);
}
