// The open generic classes of the UI package that lookups by name find.

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/ui/IndexedUniqueList.h"
#include "scriptapi/ui/TweenDriver.h"

KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.UI", "IndexedUniqueList`1", 1, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.UI", "TweenDriver`1", 1, KELVO_ASSEMBLY_NAME)
KELVO_REFLECT_GENERIC_DEFINITION_IN("KelvoEngine.UI", "TweenCoroutine`1", 1, KELVO_ASSEMBLY_NAME)
