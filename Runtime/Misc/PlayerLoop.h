#pragma once
// The player loop: the ordered tree of update steps that makes one engine frame.
//
// The tree is a flat array of PlayerLoopNode in pre-order: a node's subtree follows it
// directly and its subtree size says how many nodes that is. The default loop has 120 nodes:
// the root, the seven phases and the 112 systems of PlayerLoopSystems.h. A system node points
// at its update slot in the system table rather than holding the function, so a module that
// fills or clears its slot (at registration or cleanup) changes the loop from the next call of
// the slot on, without rebuilding anything. An empty slot is skipped; a node without a slot
// but with a script method calls that method on its delegate target; a node with neither is a
// group. The FixedUpdate phase has a loop condition and runs its systems once per due fixed
// step.
//
// The system table: 224 pointer-sized entries. Entries 0..111 hold the script class of each
// system (filled by FillPlayerLoopSystemTypes when the default loop is built), entries
// 112..223 the update slots (entry 112 + k is system k's native update function, or null).
// The module hooks (optional functions that the player's own update functions call) sit next
// to it.
//
// Replacement loops: whatever installs one writes its nodes into the replacement array that
// the index names (GetPlayerLoopReplacementArray) and sets the pending loop to its first node;
// the next PlayerLoop call swaps it in. Main thread only, no locks.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Misc/PlayerLoopSystems.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

typedef void (*PlayerLoopUpdateFunction)();
typedef bool (*PlayerLoopConditionFunction)();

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

// ---- the system table and the module hooks
struct PlayerLoopSystemTable
{
    static constexpr int32_t kEntryCount = 2 * kPlayerLoopSystemCount;
    static constexpr int32_t kFirstUpdateSlot = kPlayerLoopSystemCount;

    ScriptingClassPtr systemTypes[kPlayerLoopSystemCount];
    PlayerLoopUpdateFunction updateSlots[kPlayerLoopSystemCount];
};
static_assert(sizeof(PlayerLoopSystemTable) == PlayerLoopSystemTable::kEntryCount * sizeof(void*), "224 pointer-sized entries");
static_assert(offsetof(PlayerLoopSystemTable, updateSlots) == PlayerLoopSystemTable::kFirstUpdateSlot * sizeof(void*),
    "system k's update slot is entry 112 + k");

// Optional functions of other modules that the player's update functions call when set, in the
// order of the block.
struct PlayerLoopModuleHooks
{
    PlayerLoopUpdateFunction canvasUpdateFirst;
    PlayerLoopUpdateFunction canvasUpdateSecond;
    PlayerLoopUpdateFunction canvasGeometryKind1;
    PlayerLoopUpdateFunction canvasGeometryKind2;
    void (*perDisplayOverlay)(int32_t display);
    // The immediate GUI's pass for a display.
    void (*guiRender)(int32_t display);
    PlayerLoopUpdateFunction frameStartedXR;
    PlayerLoopUpdateFunction frameCompleteXR;
    void (*postPresentXR)(int32_t);
    PlayerLoopUpdateFunction frameStartedInput;
    PlayerLoopUpdateFunction beforeRender;
    void (*cachedDataCleanup)(int32_t);
};

PlayerLoopSystemTable& GetPlayerLoopSystemTable();
PlayerLoopModuleHooks& GetPlayerLoopModuleHooks();

// The update slot of a system (null out of range).
PlayerLoopUpdateFunction* GetPlayerLoopUpdateSlot(int32_t system);
// Stores into / reads system's slot; out of range does nothing / reads null.
void SetPlayerLoopUpdateFunction(int32_t system, PlayerLoopUpdateFunction function);
PlayerLoopUpdateFunction GetPlayerLoopUpdateFunction(int32_t system);
// Calls the function in the slot when there is one.
void RunPlayerLoopSystem(int32_t system);

// ---- the tree
struct PlayerLoopNode
{
    core::string name; // empty in the default loop
    uint64_t subtreeSize = 0; // nodes below this one; they follow it directly
    ScriptingClassPtr systemType = nullptr;
    // The object of a script update delegate ({-1, none} when there is none). Released by the
    // owner of the array when it destroys the nodes, never by a node's destructor (the array
    // moves nodes when it grows).
    ScriptingGCHandle delegateTarget;
    // Used only when the node has no update slot.
    ScriptingMethodPtr delegateMethod = nullptr;
    PlayerLoopUpdateFunction* updateSlot = nullptr;
    // When set, the node's children run again and again while it answers true.
    PlayerLoopConditionFunction loopCondition = nullptr;
};

constexpr int32_t kDefaultPlayerLoopNodeCount = 1 + static_cast<int32_t>(kPlayerLoopPhases.size()) + kPlayerLoopSystemCount;
static_assert(kDefaultPlayerLoopNodeCount == 120, "root, seven phases, 112 systems");

// ---- running a frame
// One frame. When called from inside a frame, logs the error "An abnormal situation has
// occurred: the PlayerLoop internal function has been called recursively. Please contact
// Customer Support with a sample project so that we can reproduce the problem and troubleshoot
// it." and runs nothing. Otherwise captures IsWorldPlaying for IsWorldPlayingThisFrame, swaps in
// a pending loop, builds the default loop the first time, and runs the current loop. The
// in-loop flag is cleared on every way out, an exception thrown by a system included.
void PlayerLoop();
// Runs the children of `node` (which lies in its loop's array, its subtree after it); with a
// loop condition, as long as the condition answers true, asking before every pass.
void RunPlayerLoopSystems(const PlayerLoopNode& node);
// The FixedUpdate phase's loop condition: TimeManager::StepFixedTime, which advances the fixed
// clock when it answers true; false without a time manager.
bool FixedUpdateLoopCondition();
// Fixed-update passes of the current or last PlayerLoop frame (true answers of
// FixedUpdateLoopCondition since the frame began).
int32_t GetFixedUpdatePassCount();
// IsWorldPlaying as it was when the current (or last) PlayerLoop call began.
bool IsWorldPlayingThisFrame();

// ---- building and replacing loops
// Fills `nodes` (kDefaultPlayerLoopNodeCount nodes, sized by the caller) with the default loop:
// the system types from FillPlayerLoopSystemTypes, the phase types, the FixedUpdate condition
// and each system's slot.
void InitDefaultPlayerLoop(PlayerLoopNode* nodes);
// Builds the default loop when its array is empty, makes it current unless a replacement loop
// already is, and adds RestoreDefaultPlayerLoop to the player-cleanup list (once).
void BuildDefaultPlayerLoop();
// Destroys both replacement arrays and makes the default loop pending again.
void RestoreDefaultPlayerLoop();
// Destroys the default and both replacement arrays, clears the current and pending loops and
// resets the replacement index to 0.
void DestroyPlayerLoops();
// The replacement array the next replacement loop is to be written into.
dynamic_array<PlayerLoopNode>& GetPlayerLoopReplacementArray();
// The loop the next PlayerLoop call makes current (null: keep the current one).
void SetPendingPlayerLoop(PlayerLoopNode* root);
PlayerLoopNode* GetPendingPlayerLoop();
// The root of the loop that runs, null before the first frame.
const PlayerLoopNode* GetCurrentPlayerLoop();
// The default loop's nodes (empty until the first frame).
const dynamic_array<PlayerLoopNode>& GetDefaultPlayerLoop();

// ---- the player's own update functions
// Stores the player's 45 update functions into their slots and InvokeOnBeforeRender into the
// before-render hook. Called once at start-up; calling it again stores the same functions.
void RegisterPlayerCallbacks();
