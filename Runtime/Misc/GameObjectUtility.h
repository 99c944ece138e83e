#pragma once
// The shared operations on game objects and components:
//   - the relation rules: which component classes need, exclude or may repeat others on
//     one game object, the add paths that apply them, and the removal check;
//   - checked and unchecked destruction of objects (GameObjectDestroy.cpp): a game
//     object's tree goes to the batch deletion in batches of kMaxBatchDeleteObjects;
//   - naming, paths, component queries, broadcasts, primitives and the unloading of all
//     scene objects (GameObjectQueries.cpp).
//
// The required-component table is built from the modules' requirement tables (the Core
// module's first, then every table the module registry collected): a pair (A, B) whose
// two classes are registered applies to A and to every class derived from A. Main thread
// only.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class MessageIdentifier;
class Object;
class RuntimeTypeRegistry;
class Transform;
struct MessageData;
struct RTTI;
struct ComponentRequirementTable;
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
// The conflict table in the same form: a pair (A, B) means a component of A (or derived)
// may not share a game object with one of B (or derived). Null before classes are numbered.
const ComponentRequirements* GetComponentConflicts();
// Classes that may occur more than once on one game object (exact class).
bool MayOccurMoreThanOnce(const RTTI& type);

// What the scripting layer tells about script components and their script classes.
// Script classes are opaque identities here. The scripting bridge installs its rules; the
// default object means "no scripting": every component is native and no script class is
// known.
struct ScriptComponentIdentity
{
    const void* scriptClass;
    const char* scriptClassName;
};

class ComponentScriptRules
{
public:
    virtual ~ComponentScriptRules() = default;

    struct RequiredScriptType
    {
        const void* scriptClass;
        const char* nameSpace;
        const char* className;
    };

    // The script class of a script component; false for a native one.
    virtual bool GetIdentity(const Kelvo::Component& component, ScriptComponentIdentity& identity) const;
    // The script asset of the class: false when the script list holds none; otherwise its
    // script state (0 ready, the negative states of a script that cannot be used) and name.
    virtual bool FindScript(const void* scriptClass, int32_t& state, core::string& scriptName) const;
    // The script asset whose namespace and class name match (for adding by name).
    virtual const void* FindScriptClassByName(const char* nameSpace, const char* className) const;
    // The class itself or the base class that disallows multiple inclusion; null when none.
    virtual const void* GetClassDisallowingMultipleInclusion(const void* scriptClass) const;
    // The script types the class requires, in the order the script side gives them.
    virtual void GetRequiredScriptTypes(const void* scriptClass, dynamic_array<RequiredScriptType>& out) const;
    virtual bool IsSameOrSubclass(const void* scriptClass, const void* baseClass) const;
    // The script class that stands for a native class (null when none).
    virtual const void* GetScriptClassOfNativeType(const RTTI& type) const;
    virtual const char* GetScriptClassName(const void* scriptClass) const;
    // "Namespace.Class", or the class name alone without a namespace.
    virtual core::string GetScriptClassFullName(const void* scriptClass) const;
    // Binds a new script component to the class; false when it cannot be bound.
    virtual bool BindScript(Kelvo::Component& component, const void* scriptClass) const;
};
// Null restores the default; returns the previous rules.
const ComponentScriptRules* SetComponentScriptRules(const ComponentScriptRules* rules);
const ComponentScriptRules& GetComponentScriptRules();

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

// ---- adding components
// Adds the class (for MonoBehaviour with the script class, else null) with everything it
// requires, requirements first. Answers the component of the requested class, or null with
// the reason in `error` (may be null): "Can't add component to object that is being
// destroyed.", "Can't add component because '%s' is not derived from Component.", "Can't
// add component '%s' to %s because it conflicts with the existing '%s' derived
// component!", the same "... with the '%s' derived component!" for a class accepted
// earlier in the request, "... because such a component is already added to the game
// object!", "Cannot add component of type '%s' because it is abstract. ...", "Adding
// component failed. Add required component of type %s to the game object '%s' first."
// and the script states' and multiple-inclusion messages. Every component added sends
// "OnDidAddComponent". Main thread.
Kelvo::Component* AddComponent(GameObject& gameObject, const RTTI& type, const void* scriptClass, core::string* error);
// A leading "KelvoEngine." is dropped; a native component class of the name, else a script
// asset's class ("Namespace.Class" split at the last dot). Otherwise null with "Can't add
// component because '%s' is not derived from Component." (a native non-component class)
// or "Can't add component because class '%s' doesn't exist!".
Kelvo::Component* AddComponentByName(GameObject& gameObject, const char* name, core::string* error);
// AddComponentByName for each name of the null-terminated list; each failure is logged as
// an error and the next name is tried.
void AddComponentsByName(GameObject& gameObject, const char* const* names);
// A new game object (hide flags set before its reset), named, finished as created by code,
// activated when asked, then given the components by name.
GameObject& CreateGameObjectWithComponents(const char* name, const char* const* componentNames);
GameObject& CreateGameObjectWithComponents(const char* name, uint32_t hideFlags, bool activate, const char* const* componentNames);
// Creates, appends, resets and finishes the component without checks and without the
// added-component message (the consistency repair of a game object). Null when the class
// cannot be produced.
Kelvo::Component* AddComponentUnchecked(GameObject& gameObject, const RTTI& type);

// ---- destroying objects
// False, logging "Destroying object \"%s\" is not allowed at this time." with the object's
// id, when its hide flags hold kHideFlagDontAllowDestruction. True otherwise and for null.
bool IsDestroyAllowedNow(Object* object);
constexpr uint32_t kHideFlagDontAllowDestruction = 64;
// The refusals of immediate destruction, each logged as an error; true for null and for an
// object that may go now. The component dependency check is skipped when asked (callers
// that rebuild components themselves).
bool CanDestroyObject(Object* object, bool skipDependencyCheck);
// Destroys without the checks: a component leaves its game object (deactivated, told
// before destruction, "OnDidRemoveComponent") and is freed; a game object goes with its
// whole tree through the batch deletion, children first; any other object is freed (an
// asset bundle is left alone).
void DestroyObjectUnchecked(Object* object);
// CanDestroyObject, then DestroyObjectUnchecked. Null does nothing. From engine start-up it
// is also the destruction of DestroyObjectAfterDelay.
void DestroyObjectChecked(Object* object, bool skipDependencyCheck = false);

// ---- names and paths
// "null", or "name (type)" with the full script class name of a script-backed object and
// "KelvoEngine.<class>" for a native one.
core::string GetObjectDisplayName(Object* object);
// For a game object (or a component's game object) the names from the root down, joined
// by "/"; empty for any other object.
core::string GetHierarchyPath(Object* object);
// `Scene hierarchy path "<path>"`, or empty when the path is.
core::string GetSceneHierarchyPathText(Object* object);
// The transform of a game object or of a component's game object; null otherwise.
Transform* GetTransformOf(Object* object);

// ---- component queries (active state not considered unless said)
Kelvo::Component* GetComponentInParents(GameObject& gameObject, const RTTI& type);
// Depth first: a game object's own components in list order, then each child in order.
void GetComponentsInChildren(GameObject& gameObject, const RTTI& type, dynamic_array<Kelvo::Component*>& out);
// The same, taking a game object's components only when it is active or includeInactive.
void GetComponentsInChildrenIfActive(GameObject& gameObject, bool includeInactive, const RTTI& type,
    dynamic_array<Kelvo::Component*>& out);
int32_t CountComponentsOfType(const GameObject& gameObject, const RTTI& type);
// For MonoBehaviour with a script class: the first script component of that class or a
// subclass; for any other class the first component of it (or derived).
Kelvo::Component* GetComponentByClassAndScript(const GameObject& gameObject, const RTTI& type, const void* scriptClass);
// Appends the active tagged game objects whose tag equals `tag`, in the tagged list's order.
void FindGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out);
constexpr uint16_t kMainCameraTag = 5;
// The Camera of the first game object tagged kMainCameraTag whose camera is enabled.
Kelvo::Component* FindMainCamera();
// Sends to every game object that still exists and is active when its turn comes.
void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data);

// ---- primitives
enum PrimitiveKind : int32_t
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};
// What the rendering and physics modules do for a primitive; the default does nothing and
// knows no default material.
class PrimitiveServices
{
public:
    virtual ~PrimitiveServices() = default;
    virtual void SetSharedMesh(Kelvo::Component& meshFilter, Object* mesh) const {}
    virtual void SetCapsuleHeight(Kelvo::Component& capsuleCollider, float height) const {}
    virtual Object* GetDefaultMaterial() const { return nullptr; }
    virtual void SetMaterial(Kelvo::Component& renderer, int32_t index, Object* material) const {}
};
// Null restores the default; returns the previous services.
const PrimitiveServices* SetPrimitiveServices(const PrimitiveServices* services);
// The primitive's game object with its components, mesh, collider fit and material; null
// for a kind outside kPrimitiveSphere..kPrimitiveQuad.
GameObject* CreatePrimitive(int32_t kind);

// ---- scenes
// Destroys the objects of every loaded scene (persistent objects and those with hide flag
// kHideFlagSkippedByObjectQueries stay), releases the scenes, runs the after-unload
// callbacks and prints "UnloadTime: %f ms\n".
void UnloadAllSceneObjects();
