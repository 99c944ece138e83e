#pragma once
// The engine side of the script API's object operations that need script classes: script
// assets (ScriptableObject) made by type or by a plain constructor, and the search for loaded
// objects by script type. Main thread.

#include "Runtime/Scripting/ScriptingTypes.h"

namespace Scripting
{
// Called from every script asset's constructor: an object already bound is left alone;
// otherwise logs the warning "<Namespace>.<Class> must be instantiated using the
// ScriptableObject.CreateInstance method instead of new <Class>." and binds a new native
// script component to it, reset and awakened, so the object works.
void CreateScriptableObject(System::Object* self);
// A new script asset of the type's class bound to a new native object, reset and awakened;
// null when the type is null or names no class that can make one.
ScriptingObjectPtr CreateScriptableObjectInstanceFromType(System::Object* type);
// The loaded objects of the script type in instance-id order, as an array of that type:
// skipped are objects with hide flag 4, persistent objects, inactive game objects and
// components on missing or inactive game objects (script assets need none). Null, with
// "FindAllObjectsOfType: Invalid Type" or "FindAllObjectsOfType: The type has to be derived
// from KelvoEngine.Object. Type is <name>.", for a type that is no engine object class.
ScriptingObjectPtr FindObjectsOfTypeForScript(System::Object* type);
// The same search in its most inclusive form: nothing is skipped (assets, persistent and
// hidden objects, inactive game objects and their components are all found).
ScriptingObjectPtr FindObjectsOfTypeAllForScript(System::Object* type);
}
