#pragma once
// Answers about script classes that the script side computes from their attributes (the
// components a class requires, the base class that forbids adding it twice, its default
// execution order), asked once per class through the core module's AttributeHelperEngine and
// kept until the caches are cleared. Main thread only.

#include <cstdint>
#include <vector>
#include "Runtime/Scripting/ScriptingTypes.h"

class ManagedAttributeManager
{
public:
    void GetRequiredComponentClasses(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& out);
    ScriptingClassPtr GetParentClassDisallowingMultipleInclusion(ScriptingClassPtr klass);
    int32_t GetDefaultExecutionOrder(ScriptingClassPtr klass);
    // Forgets every answer (after the script assemblies change).
    static void ClearCaches();
};

// Player start and shutdown.
void CreateManagedAttributeManager();
void DestroyManagedAttributeManager();
// Null before CreateManagedAttributeManager and after DestroyManagedAttributeManager.
ManagedAttributeManager* GetManagedAttributeManager();
