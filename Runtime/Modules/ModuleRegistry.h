#pragma once
// The engine's modules and their registry. The engine is a core and 56 feature modules,
// all linked in. Each module brings a description: its name, the native classes it stamps
// with that name, its component-requirement table and four functions (the registration
// function and three lifecycle callbacks). The registry collects the requirement tables
// and the callbacks once, before the engine initialises, and the engine later runs the
// initialise callbacks at start and the cleanup callbacks at shutdown.
//
// A module's callbacks guard themselves with its loaded flag, so a module listed twice in a
// list (the transport-security module is) starts and stops once. A module's own code
// attaches what it does beyond the flag (creating and installing its interface object) with
// SetModuleLifecycleHooks. Main thread only, during start-up and shutdown.

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/dynamic_array.h"

// Components of `classID` (and of every class derived from it) need a component of
// `requiredClassID` (or derived from it) on the same game object.
struct ComponentRequirementPair
{
    int32_t classID;
    int32_t requiredClassID;
};

// A module's requirement table: static data of the module.
struct ComponentRequirementTable
{
    const ComponentRequirementPair* pairs;
    uint64_t count;
};

class ModuleRegistry
{
public:
    ModuleRegistry();
    ModuleRegistry(const ModuleRegistry&) = delete;
    ModuleRegistry& operator=(const ModuleRegistry&) = delete;

    // List 0: each module's initialise callback.
    CallbackList<> initializeCallbacks;
    // List 1: each module's placeholder callback; never invoked.
    CallbackList<> placeholderCallbacks;
    // List 2: each module's cleanup callback.
    CallbackList<> cleanupCallbacks;
    // List 3: invoked once with the registry when registration has finished.
    CallbackList<ModuleRegistry&> afterRegistrationCallbacks;
    // One entry per module-registration call, in registration order.
    dynamic_array<const ComponentRequirementTable*> requirementTables;
    bool registered;
};

// The process-wide registry, created on first use (and by the start-up list), destroyed
// by the clean-up list.
ModuleRegistry& GetModuleRegistry();

// Once per registry (later calls return at once): the transport-security module, the
// scripting runtime's pseudo-module, every module in module-registration order (the
// transport-security module again at its place), the start-up registration list
// (ExecuteInitializations), then list 3 with the registry.
void EnsureModulesRegistered(ModuleRegistry& registry);

// The engine's start (without graphics) and shutdown steps for the modules: the
// process-wide registry is registered when it was not, then list 0 (start) or list 2
// (shutdown) is invoked.
void InitializeEngineModules();
void CleanupEngineModules();

typedef void (*ModuleCallback)();
typedef void (*ModuleRegistrationFunction)(ModuleRegistry& registry);

struct ModuleDescription
{
    const char* name;
    // The native classes the module's class registration stamps with its name.
    const int32_t* classIDs;
    size_t classCount;
    const ComponentRequirementTable* requirements;
    // Pushes the requirement table, then registers placeholder (list 1), initialise
    // (list 0) and cleanup (list 2), without user data.
    ModuleRegistrationFunction registerModule;
    ModuleCallback initialize;
    ModuleCallback placeholder;
    ModuleCallback cleanup;
};

// The 57 modules in module-registration order (the pseudo-module is not among them).
size_t GetModuleCount();
const ModuleDescription& GetModuleDescription(size_t index);
// Null for an unknown name.
const ModuleDescription* FindModuleDescription(const char* name);
const ModuleDescription& GetTransportSecurityModuleDescription();
const ModuleDescription& GetScriptingRuntimeModuleDescription();
// The Core module's table (the requirement service reads it first).
const ComponentRequirementTable& GetCoreComponentRequirements();

bool IsModuleLoaded(const ModuleDescription& module);
// How often the module went from not loaded to loaded in this process.
uint32_t GetModuleLoadCount(const ModuleDescription& module);

// What the module's initialise and cleanup do once its flag changed: onInitialize right
// after the flag is set, onCleanup right after it is cleared. Null hooks are allowed.
// False (logged) for an unknown module.
bool SetModuleLifecycleHooks(const char* moduleName, ModuleCallback onInitialize, ModuleCallback onCleanup);

// The class step of engine start: registers and numbers every native class
// (InitializeRuntimeTypes), then, in class-registration order ending with Core, stamps
// each module's classes that no code registered yet with the module's name (the name the
// scripting manager forms the class's assembly name from). False when the classes could
// not be registered.
bool RegisterAllClasses();
