#include "Runtime/Misc/PlayerLoop.h"

#include "Runtime/BaseClasses/BaseBehaviourManager.h"
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/SendMessageQueue.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/RectTransform.h"

namespace PlayerLoopFile
{
PlayerLoopUpdateFunction g_UpdateSlots[kPlayerLoopSystemCount] = {};
bool g_InPlayerLoop = false;

// Clears the in-frame flag on every way out, an exception included.
class InPlayerLoopScope
{
public:
    InPlayerLoopScope() { g_InPlayerLoop = true; }
    ~InPlayerLoopScope() { g_InPlayerLoop = false; }
    InPlayerLoopScope(const InPlayerLoopScope&) = delete;
    InPlayerLoopScope& operator=(const InPlayerLoopScope&) = delete;
};

void RunPhaseSystems(const PlayerLoopPhase& phase)
{
    for (int32_t k = phase.firstSystem; k < phase.firstSystem + phase.systemCount; ++k)
    {
        // Read the slot at its turn: a system may fill or clear a later one.
        if (PlayerLoopUpdateFunction function = g_UpdateSlots[k])
            function();
    }
}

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

bool FixedUpdateLoopCondition()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr && time->StepFixedTime();
}

int32_t RunPlayerLoopFrame()
{
    using namespace PlayerLoopFile;
    if (g_InPlayerLoop)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please contact "
                    "Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.");
        return 0;
    }
    InPlayerLoopScope inFrame;
    int32_t fixedPasses = 0;
    for (const PlayerLoopPhase& phase : kPlayerLoopPhases)
    {
        if (!phase.repeatsPerFixedStep)
        {
            RunPhaseSystems(phase);
            continue;
        }
        while (FixedUpdateLoopCondition())
        {
            ++fixedPasses;
            RunPhaseSystems(phase);
        }
    }
    return fixedPasses;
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
    SetPlayerLoopUpdateFunction(kPostLateUpdateUpdateRectTransform, &UI::RectTransform::ApplyAllPendingPositionChanges);
    SetPlayerLoopUpdateFunction(kPostLateUpdateProcessWebSendMessages, &ProcessWebSendMessages);
    SetPlayerLoopUpdateFunction(kPostLateUpdatePlayerSendFrameComplete, &PlayerSendFrameComplete);
}
