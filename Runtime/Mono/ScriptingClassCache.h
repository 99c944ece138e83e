#pragma once
// The machinery behind the class caches of the script assemblies (ModuleScriptingClasses.h):
// a description per assembly lists its entries in slot order; a record is a flat array of
// class and method handles filled by name. Lookups happen only when a record is built.
//
// Accessor: the current record, built first when there is none; each build registers the
// builder and the free function with the scripting manager (a repeated registration is
// ignored), which rebuilds every registered cache after loading the script assemblies and
// frees them all when it goes away. No lock guards the records: builds and frees run on the
// main thread; other threads only read records that are built.

#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Scripting/ScriptingTypes.h"

enum ScriptingClassCacheEntryKind : uint8_t
{
    // A missing class logs "Unable to find type [%s]%s.%s".
    kScriptingCacheRequiredClass = 0,
    kScriptingCacheOptionalClass = 1,
    // A missing method (or its class) logs "Unable to find method %s in [%s]%s.%s".
    kScriptingCacheRequiredMethod = 2,
    kScriptingCacheOptionalMethod = 3,
};

struct ScriptingClassCacheEntry
{
    uint8_t kind;
    const char* nameSpace;
    // Nested types as "Outer/Inner", generic definitions as "Name`1".
    const char* typeName;
    // Null for a class entry.
    const char* methodName;
};

struct ScriptingClassCacheDescription
{
    const char* assembly;
    const ScriptingClassCacheEntry* entries;
    size_t count;
    // The process-wide current record (null while not built).
    void** current;
    void (*builder)();
    void (*freeFunction)();
};

// One entry's standing in the loaded assemblies (the checklist of names the script API must
// register).
struct ScriptingClassCacheEntryStatus
{
    const char* assembly;
    const ScriptingClassCacheEntry* entry;
    bool found;
};

namespace Scripting
{
// Allocates a record (label ScriptManager), or reuses the current one, zero-fills it, installs
// it before any lookup and fills it.
void* BuildClassCache(const ScriptingClassCacheDescription& description);
// Frees the current record; the pointer becomes null.
void FreeClassCache(const ScriptingClassCacheDescription& description);
// The accessor: the current record, built (and registered) when there is none.
void* GetClassCache(const ScriptingClassCacheDescription& description);
// The handle an entry names, with the entry kind's logging; null when missing.
void* LookupClassCacheEntry(const char* assembly, const ScriptingClassCacheEntry& entry);
// The lookups made by every build so far (tests).
size_t GetClassCacheLookupCount();

// The twenty caches of the engine's script assemblies.
const ScriptingClassCacheDescription* const* GetModuleClassCacheDescriptions(size_t& count);
// Looks every entry of every cache up without logging and without building a record.
void CheckModuleClassCaches(std::vector<ScriptingClassCacheEntryStatus>& out);
}
