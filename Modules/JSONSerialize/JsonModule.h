#pragma once
// The JSON module's start-up: its lifecycle hooks make the two JSON field tables (kinds 9 and
// 8) part of the engine once the script runtime is ready, and add the JSON command lists to
// every script class's command set. Main thread only, during start-up and shutdown.

#include "Runtime/Scripting/ScriptingTypes.h"

struct ScriptSerializationCommandSet;

namespace JsonModule
{
// Attaches Initialize and Cleanup to the "JSONSerialize" module (from the start-up list).
void Register();
// Once (later calls do nothing until Cleanup): RegisterConverterTables joins the scripting-ready
// callbacks and BuildCommandLists the command-list builders.
void Initialize();
// Undoes Initialize; nothing before it.
void Cleanup();
bool IsInitialized();
// The read table (code 9), then the write table (code 8), owned by the registry.
void RegisterConverterTables();
// Adds the class's lists of keys (9, 0) and (8, 0), in this order, to its command set.
void BuildCommandLists(ScriptingClassPtr klass, ScriptSerializationCommandSet& set, bool& depthWarningReported);
}
