#pragma once
// MonoBehaviour (class id 114): the native object behind a script component. It holds the
// script class's message cache and the managed instance (the object's own script wrapper),
// and drives the class's lifecycle: the internal awake and Awake, the internal enable and
// OnEnable, Start (a delayed call before the first update), the update methods through the
// behaviour managers, OnDisable and OnDestroy. Messages and calls by name reach the instance
// through ScriptMessages.h.
//
// A call into script code may destroy this behaviour. Every lifecycle step therefore keeps
// its own reference to the managed instance and asks the instance whether it still has its
// native object before touching the behaviour again.
//
// The script binding (script asset, class cache, instance) lives in its script reference
// (ManagedMonoBehaviourRef), which the class also exposes to serialization as its
// IManagedObjectHost part through the script-host attribute. Stored form, every transfer kind:
//   the Behaviour fields ("m_GameObject", "m_Enabled")
//   "m_Script"  PPtr<MonoScript>
//   "m_Name"    string (meta flags 0x80001, aligned after)
//   then the script instance's serialized fields (ScriptSerializationCommands.h)
// Reading "m_Script" binds the script it names (a new instance for a new script) before its
// fields are read; a loaded behaviour normally has its instance from production already.

#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/SerializableManagedRef.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "serialize/ManagedObjectHost.h"

class MessageHandler;
class MonoScript;
struct MonoScriptCache;

class MonoBehaviour : public Behaviour, public IManagedObjectHost
{
    KELVO_DECLARE_OBJECT(MonoBehaviour, Behaviour)
public:
    MonoBehaviour(MemLabelId label, CreationMode mode);

    // The script-host attribute with the accessor of the IManagedObjectHost part.
    static const TypeAttribute* GetClassAttributes(uint64_t& count);

    // ---- the script reference (IManagedObjectHost)
    SerializableManagedRef& GetScriptReference() override { return m_ScriptReference; }
    ManagedMonoBehaviourRef& GetBehaviourScriptReference() { return m_ScriptReference; }
    // Lets go of the instance and the class cache.
    void ReleaseScript() override;
    ScriptingObjectPtr GetManagedInstance() const override { return GetInstance(); }
    void ProduceScriptInstance(int32_t scriptID, Object* scriptObject, const ScriptingObjectPtr& offered) override;
    bool IsScriptObject(const Object& object) const override;
    // Whether script may be assigned to this behaviour (ManagedMonoBehaviourRef::CanAssignScript).
    bool CanAssignScript(const MonoScript* script) const { return m_ScriptReference.CanAssignScript(*this, script); }

    // Leaves every list and lets go of the instance and the cache.
    void ReleaseMainThreadResources() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    // Outside play, the class's "Reset" method by name.
    void ResetFromContext() override;
    bool IsScriptBacked() const override { return true; }
    bool HasScriptData() const override { return true; }
    // The game object's name, or the own name without a game object.
    const char* GetName() const override;
    void SetName(const char* name) override;
    // The mask-counted messages the script handles.
    uint32_t GetExtraInfo22() const override;
    void OnDeactivated(int32_t mode) override;
    // The destruction hook: OnDestroy, only after Awake; a second request is refused.
    void WillDestroyComponent() override;

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

    // Binds the script class: the cache of the class (shared), and a new managed instance
    // connected to this object. Registered behaviours leave their managers for the change
    // and join them again. False (logged) for a class that can't make a component.
    bool SetScriptClass(ScriptingClassPtr klass);
    // Binds a script object that exists already (made by script code, not yet bound) as
    // this behaviour's instance: the class checks of SetScriptClass; false (logged) when they
    // refuse it or the object is bound elsewhere. The behaviour is not registered yet.
    bool AdoptInstance(const ScriptingObjectPtr& instance);
    // The same from a script asset (its class).
    bool SetScript(MonoScript* script);
    MonoScriptCache* GetScriptCache() const { return m_ScriptReference.GetClassCache(); }
    // The script asset's instance id (0 when bound to a class directly).
    int32_t GetScriptInstanceID() const { return m_ScriptReference.GetScriptID(); }
    // Stores the id alone; the instance is made at the after-load when there is none.
    void SetScriptInstanceID(int32_t instanceID) { m_ScriptReference.SetScriptID(instanceID); }
    ScriptingClassPtr GetClass() const;
    int32_t GetScriptKind() const;
    // The managed instance, or null.
    ScriptingObjectPtr GetInstance() const;
    // The instance still has its native object (it may have been destroyed by a call).
    static bool IsInstanceAlive(const ScriptingObjectPtr& instance);

    // Calls a method without arguments on the instance, logging an exception; true when no
    // exception was raised.
    bool CallMethodOnInstance(ScriptingMethodPtr method);
    // A method of that name without parameters in the class and its bases; false without one.
    bool CallMethodByName(const char* name);

    void CallAwake();
    // The Start steps: once, Main and then Start, each may become a coroutine.
    void DelayedStartCall();
    void CallUpdateMethod(int32_t index);
    // The delayed-call function of the first Start.
    static int32_t DelayedStartCallback(Object* object, void* userData);

    // The running coroutines (a sentinel: empty when it points at itself).
    CoroutineListNode& GetCoroutineList() { return m_ActiveCoroutines; }

    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }
    bool IsDestroying() const override { return m_IsDestroying; }
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }

    // The handler pair for every message delivered to scripts.
    static void RegisterMessageHandlers(MessageHandler& handler);
    // Installs the message handlers, the send-message call, the loading order of script
    // components, the rect transforms' script method and the former names of stored fields.
    static void InitializeClass();
    // The order loaded script components wake in: the execution order of the script asset
    // the behaviour refers to (0 for other objects, or while the script is not loaded).
    static int32_t GetLoadingExecutionOrder(int32_t instanceID, const RTTI& type);

protected:
    ~MonoBehaviour() override;

private:
    // Calls the cache's method at index when it exists; answers whether the instance is
    // still alive afterwards (a missing method answers the current state).
    bool CallIndexIfAlive(const ScriptingObjectPtr& instance, int32_t index, bool* raised = nullptr);
    bool HasStartMethod() const;
    // Whether a class can make a component (logged when not); a null class is the missing script.
    bool CanBindClass(ScriptingClassPtr klass);

    core::string m_Name;
    CoroutineListNode m_ActiveCoroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    ManagedMonoBehaviourRef m_ScriptReference;
    int32_t m_GUIOptions;
    bool m_DidAwake;
    bool m_DidStart;
    bool m_UseGUILayout;
    bool m_IsDestroying;
};

// The animated enabled flag: clips animate "m_Enabled" of a behaviour as a float curve.
namespace MonoBehaviourPropertyBinding
{
// Only "m_Enabled" on float curves.
bool IsBindable(const char* attribute, bool isObjectReferenceCurve);
// 1 when enabled, 0 when not.
float GetFloatValue(const Behaviour& behaviour);
// Enables above 0.001 or below -0.001, disables otherwise.
void SetFloatValue(Behaviour& behaviour, float value);
const char* GetValueTypeName();
}

// The per-type execution-order table: {queue, order} per runtime type index, {21, 0} until set.
// Created when the player starts and destroyed at shutdown; written only at start-up.
struct ExecutionOrderEntry
{
    int32_t queue;
    int32_t order;
};
void CreateExecutionOrderTable();
void DestroyExecutionOrderTable();
// Ignores a type without a type index; grows the table as needed.
void SetTypeExecutionOrder(const RTTI& type, int32_t queue, int32_t order);
int32_t GetTypeQueue(const RTTI& type);
int32_t GetTypeExecutionOrder(const RTTI& type);
// Script components answer their script's order (0 without a cache), other objects their
// type's order, ids that don't resolve 0.
int32_t GetObjectExecutionOrder(int32_t instanceID);
bool CompareObjectExecutionOrder(int32_t a, int32_t b);
