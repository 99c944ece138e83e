#pragma once
// The player loop's systems and their native update slots. Every system of the default loop
// has one slot; the module that owns a system stores its update function there when it
// registers (and may clear it at its cleanup), and the loop calls the function once per
// frame in its phase (the FixedUpdate phase once per due fixed step). An empty slot is
// skipped. Main thread.

#include <cstdint>

typedef void (*PlayerLoopUpdateFunction)();

// Systems in execution order (the default loop's order); the ones the engine core fills.
constexpr int32_t kPlayerLoopSystemCount = 112;

enum PlayerLoopSystem : int32_t
{
    kPlayerUpdateTime = 0,
    kEarlyUpdateUpdateInputManager = 26,
    kEarlyUpdateScriptRunDelayedStartupFrame = 28,
    kFixedUpdateScriptRunBehaviourFixedUpdate = 41,
    kFixedUpdateScriptRunDelayedFixedFrameRate = 48,
    kUpdateScriptRunBehaviourUpdate = 58,
    kUpdateScriptRunDelayedDynamicFrameRate = 59,
    kPreLateUpdateScriptRunBehaviourLateUpdate = 70,
    kPostLateUpdateScriptRunDelayedDynamicFrameRate = 74,
    kPostLateUpdateUpdateRectTransform = 76,
    kPostLateUpdateProcessWebSendMessages = 87,
    kPostLateUpdatePlayerSendFrameComplete = 96,
    kPostLateUpdateInputEndFrame = 102,
};

// The update slot of a system (null out of range).
PlayerLoopUpdateFunction* GetPlayerLoopUpdateSlot(int32_t system);
void SetPlayerLoopUpdateFunction(int32_t system, PlayerLoopUpdateFunction function);
PlayerLoopUpdateFunction GetPlayerLoopUpdateFunction(int32_t system);
// Calls the function in the slot when there is one.
void RunPlayerLoopSystem(int32_t system);

// The player's own update functions in their slots: the time manager's frame advance, the
// delayed-call passes, the behaviour managers and the delivery of the native send-message
// queue.
void RegisterPlayerCallbacks();
