#include "Runtime/Misc/PlayerLoop.h"

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopSystemTypes.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/PlayMode.h"

namespace PlayerLoopFile
{
constinit PlayerLoopSystemTable g_SystemTable = {};
constinit PlayerLoopModuleHooks g_ModuleHooks = {};

bool g_InPlayerLoop = false;
bool g_IsWorldPlayingThisFrame = false;
int32_t g_FixedUpdatePasses = 0;

// The loop arrays; destroyed by DestroyPlayerLoops, and at process exit by LoopArraysAtExit.
struct LoopArrays
{
    dynamic_array<PlayerLoopNode> defaultLoop{kMemDynamicArray};
    dynamic_array<PlayerLoopNode> replacements[2] = {dynamic_array<PlayerLoopNode>(kMemDynamicArray),
        dynamic_array<PlayerLoopNode>(kMemDynamicArray)};
    int32_t replacementIndex = 0; // the array the next replacement loop is written into
    const PlayerLoopNode* current = nullptr;
    PlayerLoopNode* pending = nullptr;
};
LoopArrays g_Loops;

// Clears the in-frame flag on every way out, an exception included.
class InPlayerLoopScope
{
public:
    InPlayerLoopScope() { g_InPlayerLoop = true; }
    ~InPlayerLoopScope() { g_InPlayerLoop = false; }
    InPlayerLoopScope(const InPlayerLoopScope&) = delete;
    InPlayerLoopScope& operator=(const InPlayerLoopScope&) = delete;
};

bool InRange(int32_t system)
{
    return system >= 0 && system < kPlayerLoopSystemCount;
}

// Releases every node's script handle, then the nodes.
void DestroyNodes(dynamic_array<PlayerLoopNode>& nodes)
{
    for (PlayerLoopNode& node : nodes)
        node.delegateTarget.Release();
    nodes.clear_dealloc();
}

void RunScriptSystem(const PlayerLoopNode& node)
{
    ManagedTempMemScope scope;
    // A strong handle caches its object; otherwise the handle's target, null without a handle.
    ScriptingInvocation invocation(node.delegateTarget.Resolve(), node.delegateMethod);
    // The invocation logs a script exception and returns; the next node runs.
    invocation.Invoke();
}

void SwapInPendingLoop()
{
    g_Loops.replacementIndex = 1 - g_Loops.replacementIndex;
    // The array the new index names held the previous replacement loop.
    DestroyNodes(g_Loops.replacements[g_Loops.replacementIndex]);
    g_Loops.current = g_Loops.pending;
    g_Loops.pending = nullptr;
}

struct LoopArraysAtExit
{
    ~LoopArraysAtExit() { DestroyPlayerLoops(); }
};
LoopArraysAtExit g_LoopArraysAtExit;
}

PlayerLoopSystemTable& GetPlayerLoopSystemTable()
{
    return PlayerLoopFile::g_SystemTable;
}

PlayerLoopModuleHooks& GetPlayerLoopModuleHooks()
{
    return PlayerLoopFile::g_ModuleHooks;
}

PlayerLoopUpdateFunction* GetPlayerLoopUpdateSlot(int32_t system)
{
    return PlayerLoopFile::InRange(system) ? &PlayerLoopFile::g_SystemTable.updateSlots[system] : nullptr;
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
    const bool due = time != nullptr && time->StepFixedTime();
    PlayerLoopFile::g_FixedUpdatePasses += due ? 1 : 0;
    return due;
}

int32_t GetFixedUpdatePassCount()
{
    return PlayerLoopFile::g_FixedUpdatePasses;
}

bool IsWorldPlayingThisFrame()
{
    return PlayerLoopFile::g_IsWorldPlayingThisFrame;
}

void RunPlayerLoopSystems(const PlayerLoopNode& node)
{
    for (;;)
    {
        if (node.loopCondition != nullptr && !node.loopCondition())
            return;
        const PlayerLoopNode* child = &node;
        // The subtree size is read afresh for every child.
        for (uint64_t done = 0; done < node.subtreeSize; ++done)
        {
            ++child;
            if (child->updateSlot != nullptr)
            {
                if (PlayerLoopUpdateFunction function = *child->updateSlot)
                    function();
            }
            else if (child->delegateMethod != nullptr)
            {
                PlayerLoopFile::RunScriptSystem(*child);
            }
            else
            {
                RunPlayerLoopSystems(*child);
                done += child->subtreeSize;
                child += child->subtreeSize;
            }
        }
        if (node.loopCondition == nullptr)
            return;
    }
}

void PlayerLoop()
{
    using namespace PlayerLoopFile;
    if (g_InPlayerLoop)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please contact "
                    "Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.");
        return;
    }
    InPlayerLoopScope inFrame;
    g_IsWorldPlayingThisFrame = IsWorldPlaying();
    g_FixedUpdatePasses = 0;
    if (g_Loops.pending != nullptr)
        SwapInPendingLoop();
    BuildDefaultPlayerLoop();
    if (g_Loops.current != nullptr)
        RunPlayerLoopSystems(*g_Loops.current);
}

void InitDefaultPlayerLoop(PlayerLoopNode* nodes)
{
    PlayerLoopSystemTable& table = PlayerLoopFile::g_SystemTable;
    FillPlayerLoopSystemTypes(table.systemTypes);
    ScriptingClassPtr phaseTypes[kPlayerLoopPhases.size()] = {};
    FillPlayerLoopPhaseTypes(phaseTypes);

    PlayerLoopNode& root = nodes[0];
    root.subtreeSize = 1; // the first phase node; every later phase adds its own
    PlayerLoopNode* next = &nodes[1];
    for (size_t p = 0; p < kPlayerLoopPhases.size(); ++p)
    {
        const PlayerLoopPhase& phase = kPlayerLoopPhases[p];
        PlayerLoopNode& phaseNode = *next++;
        root.subtreeSize += p > 0 ? 1 : 0;
        phaseNode.systemType = phaseTypes[p];
        phaseNode.subtreeSize = 0;
        phaseNode.loopCondition = phase.repeatsPerFixedStep ? &FixedUpdateLoopCondition : nullptr;
        for (int32_t k = phase.firstSystem; k < phase.firstSystem + phase.systemCount; ++k)
        {
            PlayerLoopNode& system = *next++;
            system.systemType = table.systemTypes[k];
            system.updateSlot = &table.updateSlots[k];
            ++root.subtreeSize;
            ++phaseNode.subtreeSize;
        }
    }
}

void BuildDefaultPlayerLoop()
{
    using namespace PlayerLoopFile;
    if (!g_Loops.defaultLoop.empty())
        return;
    g_Loops.defaultLoop.resize_initialized(kDefaultPlayerLoopNodeCount);
    InitDefaultPlayerLoop(g_Loops.defaultLoop.data());
    // A replacement swapped in before the first build stays current.
    if (g_Loops.current == nullptr)
        g_Loops.current = g_Loops.defaultLoop.data();
    CallbackArray<>& cleanup = GetGlobalCallbacks().playerCleanup;
    if (!cleanup.IsRegistered(&RestoreDefaultPlayerLoop))
        cleanup.Register(&RestoreDefaultPlayerLoop);
}

void RestoreDefaultPlayerLoop()
{
    using namespace PlayerLoopFile;
    // The replacement in use goes too: the current loop must not point into freed nodes.
    if (g_Loops.current != g_Loops.defaultLoop.data())
        g_Loops.current = nullptr;
    DestroyNodes(g_Loops.replacements[0]);
    DestroyNodes(g_Loops.replacements[1]);
    g_Loops.pending = g_Loops.defaultLoop.empty() ? nullptr : g_Loops.defaultLoop.data();
}

void DestroyPlayerLoops()
{
    using namespace PlayerLoopFile;
    DestroyNodes(g_Loops.defaultLoop);
    DestroyNodes(g_Loops.replacements[0]);
    DestroyNodes(g_Loops.replacements[1]);
    g_Loops.current = nullptr;
    g_Loops.pending = nullptr;
    g_Loops.replacementIndex = 0;
}

dynamic_array<PlayerLoopNode>& GetPlayerLoopReplacementArray()
{
    return PlayerLoopFile::g_Loops.replacements[PlayerLoopFile::g_Loops.replacementIndex];
}

void SetPendingPlayerLoop(PlayerLoopNode* root)
{
    PlayerLoopFile::g_Loops.pending = root;
}

PlayerLoopNode* GetPendingPlayerLoop()
{
    return PlayerLoopFile::g_Loops.pending;
}

const PlayerLoopNode* GetCurrentPlayerLoop()
{
    return PlayerLoopFile::g_Loops.current;
}

const dynamic_array<PlayerLoopNode>& GetDefaultPlayerLoop()
{
    return PlayerLoopFile::g_Loops.defaultLoop;
}
