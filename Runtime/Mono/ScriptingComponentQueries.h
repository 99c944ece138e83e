#pragma once
// Component queries by script type: the first or all components of a script-side type on a
// game object, in its children or in its parents. An engine type matches by the runtime type
// range; a script class matches script components whose script class is it or derives from
// it; an interface matches any component whose script class (or the script class of its
// native type) implements it. Main thread.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;

namespace Scripting
{
struct ComponentQuery
{
    GameObject* gameObject = nullptr;      // where the search starts
    System::Object* type = nullptr;        // the reflection type searched for
    System::Object* resultList = nullptr;  // a managed list to fill, or null
    bool recursive = false;
    bool single = false;                   // stop at the first match
    bool includeInactive = false;
    int32_t reverse = 0;                   // 0 into the children, 1 up through the parents
    bool typedArray = false;               // the result's element class is the searched class
};

// The first match's wrapper (single), null after filling the list, or a new array. Problems
// go to `exception`: "Type cannot be null." (ArgumentException) and, for a child transform
// without a game object, "Accessing game object transform hiearchy before loading of scene
// has completed. This is not allowed." (InvalidOperationException).
ScriptingObjectPtr QueryComponents(const ComponentQuery& query, ScriptingExceptionPtr& exception);
// The same, raising the stored exception.
ScriptingObjectPtr QueryComponentsOrRaise(const ComponentQuery& query);
// The typed GetComponent: an engine type by the game object's own type query, else the
// single query on the object itself with inactive objects included.
ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, System::Object* type);
}

class ComponentScriptRules;
namespace Scripting
{
// What the game-object utilities ask of script components: a script component's class,
// class relations and names, its script asset and state, the classes it requires or that
// forbid adding it twice, and binding a new script component to its class (through its
// script asset when there is one).
const ComponentScriptRules& GetScriptComponentRules();
// Player start-up: makes these the rules of the game-object utilities (replacing "no
// scripting"); returns the rules that were installed before.
const ComponentScriptRules* InstallScriptComponentRules();
}
