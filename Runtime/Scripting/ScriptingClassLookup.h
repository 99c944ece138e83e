#pragma once
// Finding script classes and methods by name. Classes are named by assembly file name
// ("KelvoEngine.CoreModule.dll"), namespace and class name (nested classes "Outer/Inner");
// methods by name and parameter count. The Find forms never log; the Require forms log one
// error for a miss. Lookups by name are for start-up and caches, not for per-frame paths.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

struct RTTI;

// Method search flags; the bits combine.
enum ScriptingMethodSearchFlags : int32_t
{
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodWithoutParameters = 4,
    kScriptingMethodSkipBaseClasses = 8,
};

namespace Scripting
{
// The base lookup with nested names: "Outer/Inner" walks the nested types; a name ending in
// "/" finds the class before the slash.
ScriptingClassPtr FindClass(const char* assembly, const char* nameSpace, const char* name);
// FindClass, logging "Unable to find type [%s]%s.%s" when nothing is found.
ScriptingClassPtr RequireClass(const char* assembly, const char* nameSpace, const char* name);
// A class of the class library's image; logs "Unable to find corlib type %s.%s" on a miss.
ScriptingClassPtr RequireCorlibClass(const char* nameSpace, const char* name);
// The class of a native class in the module assembly "KelvoEngine.<module>Module.dll",
// searched in the engine's namespaces in a fixed order.
ScriptingClassPtr FindClassInModules(const char* className, const char* moduleName);

// A parameter count of -1 accepts any count; flags are ScriptingMethodSearchFlags.
ScriptingMethodPtr FindMethodInClass(ScriptingClassPtr klass, const char* name, int32_t parameterCount, int32_t flags);
ScriptingMethodPtr FindMethodByName(ScriptingClassPtr klass, const char* name);
ScriptingMethodPtr FindMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
// FindMethod, logging "Unable to find method %s in [%s]%s.%s" on a miss (also for a missing class).
ScriptingMethodPtr RequireMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
// Logs "Unable to find method %s in corlib %s.%s" on a miss (also for a missing class).
ScriptingMethodPtr RequireCorlibMethod(const char* nameSpace, const char* className, const char* methodName);
// Like FindMethod with the base class lookup (no nested names).
ScriptingMethodPtr FindMethodInAssembly(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
ScriptingMethodPtr FindMethodWithFlags(ScriptingClassPtr klass, const char* name, int32_t flags);
// The class and its parents, each without its bases, stopping before stopClass.
ScriptingMethodPtr FindMethodBelowClass(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
// The class itself when it is stopClass or not a generic definition; else the same for its parent.
ScriptingClassPtr GetFirstNonGenericClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass);

// Class inspection for the managed-field serialization.
bool IsSystemList(ScriptingClassPtr klass);
// The item array field (offset 16) of a system list; null for other classes.
ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass);
bool IsSystemDictionary(ScriptingClassPtr klass);
core::string FormatUnsupportedEnumFieldError(ScriptingFieldPtr field);
}
