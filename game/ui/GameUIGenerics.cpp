// The open generic classes of the game's screens that lookups by name find.

#include "Platform/ScriptRuntime/Reflection.h"
#include "game/ui/CellScroller.h"
#include "game/ui/SceneComponentWalk.h"

KELVO_REFLECT_GENERIC_DEFINITION_IN("", "SceneComponentWalk`1", 1, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("", "ScrollerCell`1", 1, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("", "ContextScrollerCell`2", 2, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("", "CellScrollerBase`2", 2, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("", "CellScroller`3", 3, KELVO_ASSEMBLY_NAME)
