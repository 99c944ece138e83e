#pragma once
// The script types of the built-in player-loop systems, in execution order: entry k is the
// nested class "<phase>/<system>" of the namespace "KelvoEngine.Experimental.PlayerLoop" in
// the core module's assembly, named by entry k of the loop's one table (PlayerLoopSystems.h).
// The player-loop builder and the script side's default player loop read the table.

#include <cstdint>
#include "Runtime/Misc/PlayerLoopSystems.h"
#include "Runtime/Scripting/ScriptingTypes.h"

constexpr int32_t kPlayerLoopSystemTypeCount = kPlayerLoopSystemCount;

// "EarlyUpdate/PollPlayerConnection" ...; null out of range.
const char* GetPlayerLoopSystemTypeName(int32_t index);

// Finds the script class of one entry (namespace and "<phase>/<system>" name); null when the
// class does not exist.
typedef ScriptingClassPtr (*PlayerLoopSystemTypeResolver)(const char* classNamespace, const char* name);
// The scripting bridge installs the lookup through its core-module class cache; null
// restores the default, a lookup by name in "KelvoEngine.CoreModule.dll" of the running
// runtime. Returns the previous resolver.
PlayerLoopSystemTypeResolver SetPlayerLoopSystemTypeResolver(PlayerLoopSystemTypeResolver resolver);

// Writes the kPlayerLoopSystemTypeCount class pointers into the caller's table (null where a class is missing).
void FillPlayerLoopSystemTypes(ScriptingClassPtr* table);
// Writes the script classes of the seven phases ("Initialization" ... "PostLateUpdate", same
// namespace) into the caller's table of kPlayerLoopPhases.size() entries, null where missing.
void FillPlayerLoopPhaseTypes(ScriptingClassPtr* table);
