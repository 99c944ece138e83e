#pragma once
// The script reference of a script-backed object: the script asset it runs (an instance id of
// a MonoScript, 0 for none) and the class binding (a counted MonoScriptCache, null for none).
// It makes the managed instance for the class when the object is produced or its script
// changes, and transfers "m_Script" and the instance's fields for every transfer kind.
//
// SerializableManagedRef is the base; where the instance lives is the subclass's business
// (ManagedMonoBehaviourRef: the owner's own scripting wrapper). Refusals are logged, never
// thrown, and leave the owner valid, without an instance or with the one it had:
//   "Instance couldn't be created because type was null."
//   "Instance of %s couldn't be created. All script needs to successfully compile first!"
//   "Can not create instance of abstract class '%s'."
//   "Incompatible class %s : can't be instantiated."
//   "The script '%s' could not be instantiated!" (no instance made while the world plays)
// A constructor that throws is logged against the owner; the object it made is kept.
//
// Stored form (transfer kinds): "m_Script" (PPtr<MonoScript>) with the script-only flag, the
// instance's fields (ScriptSerializationCommands.h) without it. Runs on the thread of the
// transfer; making instances runs on the main thread or on the loading thread while it
// produces objects.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class Behaviour;
class BinaryReadTransfer;
class BinaryWriteTransfer;
class MonoScript;
class Object;
class RemapReferencesTransfer;
class TypeTreeReadTransfer;
class TypeTreeTransfer;
struct MonoScriptCache;

// What names a script: a script asset's instance id, or (with none) a class.
struct ManagedScriptReference
{
    int32_t scriptID = 0;
    ScriptingClassPtr klass = nullptr;
};

class SerializableManagedRef
{
public:
    // State codes of a class cache the base accepts: any kind of 0 or more, and -2.
    static constexpr int32_t kStateNotDerived = -2;
    static constexpr int32_t kStateAbstract = -4;
    static constexpr int32_t kStateNoCache = -1;

    SerializableManagedRef() = default;
    // Drops the class cache (the instance belongs to the owner).
    virtual ~SerializableManagedRef();
    SerializableManagedRef(const SerializableManagedRef&) = delete;
    SerializableManagedRef& operator=(const SerializableManagedRef&) = delete;

    // ---- the managed instance (where it lives is the subclass's)
    virtual bool IsManagedInstanceMissing(const Object& owner) const = 0;
    virtual bool HasManagedInstance(const Object& owner) const = 0;
    virtual ScriptingObjectPtr GetManagedInstance(const Object& owner) const = 0;
    // Clears the owner's scripting wrapper.
    virtual void DetachManagedInstance(Object& owner) = 0;
    // The live script's full class name; else the cache class's "Ns.Class" (or "Class"); else "".
    virtual core::string GetScriptClassName() const;
    virtual bool CheckOwner(const Object&) const { return true; }
    // Detaches the instance when there is one, then drops the class cache.
    virtual void ReleaseManagedInstance(Object& owner);
    // RebuildManagedInstance with the script the script field names.
    virtual void RebuildWithClass(Object& owner, ScriptingClassPtr klass, const ScriptingObjectPtr& existing);
    virtual void OnScriptUnchanged(Object&) {}
    // The error logged when the cache's state is not usable while the world plays.
    virtual core::string GetNotInstantiableMessage() const = 0;
    virtual bool CanChangeScript(Object&, int32_t, const ScriptingObjectPtr&) { return true; }
    virtual int32_t GetFlags() const { return 0; }
    // Decides on a script's state code (-1 without a cache): abstract and incompatible classes
    // are refused with their messages.
    virtual bool CheckInstantiable(int32_t stateCode, ScriptingClassPtr klass);
    virtual bool IsStateUsable(const Object& owner, int32_t stateCode) const;
    SerializableManagedRef& GetSelf() { return *this; }
    // Stores the cache, taking one count (the previous one is dropped).
    virtual void SetClassCache(MonoScriptCache* cache);

    // ---- binding a script
    // The same id: OnScriptUnchanged only. Otherwise the id (0 when CanChangeScript refuses)
    // is stored and the instance rebuilt for its script's class (none without a script).
    void SetScript(Object& owner, int32_t scriptID, const ScriptingObjectPtr& existing);
    // Null: OnScriptUnchanged. A class with a usable script binds that script; one without
    // (logged by FindScriptForClass) is rebuilt from the class alone.
    void SetScriptClass(Object& owner, ScriptingClassPtr klass, const ScriptingObjectPtr& existing);
    // SetScript with the record's script id when it has one, else SetScriptClass with its class.
    void SetFromScriptReference(Object& owner, const ManagedScriptReference& reference);
    // The script object of the class, or null (logged: null class, no script, refused state).
    MonoScript* FindScriptForClass(ScriptingClassPtr klass);
    // Releases the instance, binds the class cache, then binds existing or makes a new
    // instance of the class (see the header's messages).
    void RebuildManagedInstance(Object& owner, ScriptingClassPtr klass, const ScriptingObjectPtr& existing, MonoScript* script);

    // ---- queries
    int32_t GetScriptID() const { return m_Script; }
    // Stores the id alone (a produced object's script, before its data is read).
    void SetScriptID(int32_t scriptID) { m_Script = scriptID; }
    MonoScriptCache* GetClassCache() const { return m_ClassCache; }
    // The name the live script reports; else the class name without namespace; else "".
    core::string GetScriptName() const;
    ScriptingClassPtr GetManagedClass() const;
    int32_t GetExecutionOrder() const;
    int32_t GetStateCode() const;
    // The class's method of that name; null without an instance.
    ScriptingMethodPtr FindMethod(const Object& owner, const char* name) const;
    // The live script object of an id, found without loading anything; null for other objects.
    static MonoScript* ResolveScript(int32_t scriptID);

    // ---- transfers: with scriptOnly, "m_Script"; without, the instance's fields
    void Transfer(Object& owner, TypeTreeTransfer& transfer, bool scriptOnly);
    void Transfer(Object& owner, BinaryReadTransfer& transfer, bool scriptOnly);
    void Transfer(Object& owner, BinaryWriteTransfer& transfer, bool scriptOnly);
    void Transfer(Object& owner, TypeTreeReadTransfer& transfer, bool scriptOnly);
    void Transfer(Object& owner, RemapReferencesTransfer& transfer, bool scriptOnly);

private:
    // Stores a cache whose count the caller hands over.
    void AdoptClassCache(MonoScriptCache* cache);

    int32_t m_Script = 0;
    // Counted; null while no class is bound.
    MonoScriptCache* m_ClassCache = nullptr;
};

// The script reference of a MonoBehaviour: the instance is the owner's own scripting
// wrapper; the kinds a behaviour accepts are the component and asset kinds.
class ManagedMonoBehaviourRef final : public SerializableManagedRef
{
public:
    bool IsManagedInstanceMissing(const Object& owner) const override;
    bool HasManagedInstance(const Object& owner) const override;
    ScriptingObjectPtr GetManagedInstance(const Object& owner) const override;
    void DetachManagedInstance(Object& owner) override;
    // A registered owner leaves its managers for the rebuild and joins them again after.
    void RebuildWithClass(Object& owner, ScriptingClassPtr klass, const ScriptingObjectPtr& existing) override;
    // The kind's text with the class name ("Unknown" without one); empty for usable kinds.
    core::string GetNotInstantiableMessage() const override;
    // Abstract: "Can not create instance of abstract class '%s'."; kinds 0 to 2 accepted;
    // anything else "Instance of %s couldn't be created. The the script class needs to
    // derive from ScriptableObject.".
    bool CheckInstantiable(int32_t stateCode, ScriptingClassPtr klass) override;
    // Component and asset kinds.
    bool IsStateUsable(const Object& owner, int32_t stateCode) const override;

    // Whether the owner may take script: none is always allowed; with a game object any but
    // the asset kinds; without one, after an asset script any but a component script, after
    // another script any but the asset kinds; without a script yet, any.
    bool CanAssignScript(const Behaviour& owner, const MonoScript* script) const;
    // While the world plays, warns "The referenced script on this Behaviour (Game Object
    // '%s') is missing!" when no class is bound.
    void ReportMissingScript(const Behaviour& owner) const;
};
