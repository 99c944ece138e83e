#pragma once
// The player loop's systems, their native update slots and the frame that runs them. Every
// system of the default loop (PlayerLoopSystems.h holds their order) has one slot; the module
// that owns a system stores its update function there when it registers (and may clear it
// at its cleanup), and the loop calls the function once per frame in its phase (the
// FixedUpdate phase once per due fixed step). An empty slot is skipped. Main thread.

#include <cstdint>
#include "Runtime/Misc/PlayerLoopSystems.h"

typedef void (*PlayerLoopUpdateFunction)();

// The systems the engine core fills, by their place in the loop's one table.
enum PlayerLoopSystem : int32_t
{
    kPlayerUpdateTime = PlayerLoopSystemIndex("Initialization/PlayerUpdateTime"),
    kEarlyUpdateUpdateInputManager = PlayerLoopSystemIndex("EarlyUpdate/UpdateInputManager"),
    kEarlyUpdateScriptRunDelayedStartupFrame = PlayerLoopSystemIndex("EarlyUpdate/ScriptRunDelayedStartupFrame"),
    kFixedUpdateScriptRunBehaviourFixedUpdate = PlayerLoopSystemIndex("FixedUpdate/ScriptRunBehaviourFixedUpdate"),
    kFixedUpdateScriptRunDelayedFixedFrameRate = PlayerLoopSystemIndex("FixedUpdate/ScriptRunDelayedFixedFrameRate"),
    kUpdateScriptRunBehaviourUpdate = PlayerLoopSystemIndex("Update/ScriptRunBehaviourUpdate"),
    kUpdateScriptRunDelayedDynamicFrameRate = PlayerLoopSystemIndex("Update/ScriptRunDelayedDynamicFrameRate"),
    kPreLateUpdateScriptRunBehaviourLateUpdate = PlayerLoopSystemIndex("PreLateUpdate/ScriptRunBehaviourLateUpdate"),
    kPostLateUpdateScriptRunDelayedDynamicFrameRate = PlayerLoopSystemIndex("PostLateUpdate/ScriptRunDelayedDynamicFrameRate"),
    kPostLateUpdateUpdateRectTransform = PlayerLoopSystemIndex("PostLateUpdate/UpdateRectTransform"),
    kPostLateUpdateProcessWebSendMessages = PlayerLoopSystemIndex("PostLateUpdate/ProcessWebSendMessages"),
    kPostLateUpdatePlayerSendFrameComplete = PlayerLoopSystemIndex("PostLateUpdate/PlayerSendFrameComplete"),
    kPostLateUpdateInputEndFrame = PlayerLoopSystemIndex("PostLateUpdate/InputEndFrame"),
};

// The update slot of a system (null out of range).
PlayerLoopUpdateFunction* GetPlayerLoopUpdateSlot(int32_t system);
void SetPlayerLoopUpdateFunction(int32_t system, PlayerLoopUpdateFunction function);
PlayerLoopUpdateFunction GetPlayerLoopUpdateFunction(int32_t system);
// Calls the function in the slot when there is one.
void RunPlayerLoopSystem(int32_t system);

// ---- running a frame
// One frame of the default loop: the systems of every phase in table order, the FixedUpdate
// phase once per fixed step the time manager lets run (FixedUpdateLoopCondition is asked
// before every pass and once after the last). Returns the number of fixed-step passes. A call
// from inside a frame logs "An abnormal situation has occurred: the PlayerLoop internal
// function has been called recursively. ..." and runs nothing (returns 0).
int32_t RunPlayerLoopFrame();
// The FixedUpdate phase's loop condition: TimeManager::StepFixedTime, which advances the
// fixed clock when it answers true; false without a time manager.
bool FixedUpdateLoopCondition();

// The player's own update functions in their slots: the time manager's frame advance, the
// delayed-call passes, the behaviour managers, the folding of moved rect transforms and the
// delivery of the native send-message queue.
void RegisterPlayerCallbacks();
