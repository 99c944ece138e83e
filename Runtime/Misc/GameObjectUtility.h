#pragma once
// Component relation rules of game objects: which component classes need which others on
// the same game object, and the check that refuses to remove a component another one
// depends on.
//
// The required-component table is built from the modules' requirement tables (the Core
// module's first, then every table the module registry collected): a pair (A, B) whose
// two classes are registered applies to A and to every class derived from A. Main thread
// only.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class RuntimeTypeRegistry;
struct RTTI;
struct ComponentRequirementTable;
namespace core
{
class string;
}
namespace Kelvo
{
class Component;
}

class ComponentRequirements
{
public:
    explicit ComponentRequirements(MemLabelId label = kMemBaseObject);
    ComponentRequirements(const ComponentRequirements&) = delete;
    ComponentRequirements& operator=(const ComponentRequirements&) = delete;

    // Records the table's pairs whose classes are both registered (numbered) in the
    // registry, under the class and every class derived from it; a pair already recorded
    // is not recorded again.
    void AddTable(const RuntimeTypeRegistry& registry, const ComponentRequirementTable& table);

    struct Entry
    {
        uint32_t typeIndex; // of the requiring class
        const RTTI* required;
    };
    // The entries of exactly `type`, [first, last), in the order they were first recorded.
    void GetRequiredClasses(const RTTI& type, const Entry*& first, const Entry*& last) const;
    bool Requires(const RTTI& type, const RTTI& required) const;
    size_t GetPairCount() const { return m_Entries.size(); }

private:
    // Sorted by type index; within one index in recording order.
    dynamic_array<Entry> m_Entries;
};

// The engine's table, built on first use once the classes are registered and numbered
// (modules registered first when they were not); null before that.
const ComponentRequirements* GetComponentRequirements();

// What the scripting layer tells about a script component: its script class (an opaque
// identity) and that class's name. The scripting bridge installs the query; without one
// every component counts as native.
struct ScriptComponentIdentity
{
    const void* scriptClass;
    const char* scriptClassName;
};
typedef bool (*ScriptComponentIdentityQuery)(const Kelvo::Component& component, ScriptComponentIdentity& identity);
// Returns the previous query.
ScriptComponentIdentityQuery SetScriptComponentIdentityQuery(ScriptComponentIdentityQuery query);

// The removal check: false when the component has no game object or its game object
// does not list it (no message), when it is the game object's Transform ("Can't destroy
// Transform component of '%s'. ..."), or when another component requires its class (or a
// base of it) that `replacement` (may be null) would not provide and it is the only
// component of its kind ("Can't remove %s because %s depends on it"). Otherwise true with
// an empty error text. `error` may be null.
bool CheckComponentRemoval(const Kelvo::Component& component, const RTTI* replacement, core::string* error,
    const ComponentRequirements& requirements);
// The same with the engine's table (removal is allowed while it does not exist yet).
bool CheckComponentRemoval(const Kelvo::Component& component, const RTTI* replacement, core::string* error);
// The check with Transform as the replacement when the component is a transform of any
// kind, else none.
bool CanRemoveComponent(const Kelvo::Component& component, core::string* error);
