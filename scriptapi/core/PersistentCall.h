#pragma once
// The stored form of an event listener (namespace KelvoEngine.Events): `PersistentCall` names
// a target engine object, a method name, a listener mode and a call state, and its
// `ArgumentCache` holds the fixed argument. Both come from scene, prefab and bundle data
// through the serializer, which reads the fields below (declaration order, each marked
// SerializeField, with the names older data may still carry as FormerlySerializedAs).
//
// Binding a stored listener (GetRuntimeCall) never raises for a missing method, a type name
// that resolves to nothing or a mode out of range: the listener is left out. Types resolve
// only among the compiled-in images, and methods only among those the target's classes
// registered for reflection.

#include <cstdint>
#include "Platform/ClassLibrary/List.h"
#include "scriptapi/core/Attributes.h"
#include "scriptapi/core/EventCalls.h"

namespace KelvoEngine::Events
{
class KelvoEventBase;

// How a stored listener's method is found and called (32-bit).
enum class PersistentListenerMode : int32_t
{
    EventDefined = 0, // the event's own parameters; the listener receives the event's arguments
    Void = 1, // no parameter
    Object = 2, // one parameter of the stored type, called with the stored engine object
    Int = 3,
    Float = 4,
    String = 5,
    Bool = 6,
};

// Whether a stored listener is bound; at run time every state but Off binds it (32-bit).
enum class KelvoEventCallState : int32_t
{
    Off = 0,
    EditorAndRuntime = 1,
    RuntimeOnly = 2,
};

// The fixed argument of a stored listener.
class ArgumentCache : public System::Object, public ISerializationCallbackReceiver
{
    KELVO_CLASS(ArgumentCache, System::Object)
public:
    managed::Ref<KelvoEngine::Object> get_objectArgument() const { return m_ObjectArgument; }
    managed::Ref<System::String> get_objectArgumentAssemblyTypeName() const { return m_ObjectArgumentAssemblyTypeName; }
    int32_t get_intArgument() const { return m_IntArgument; }
    float get_floatArgument() const { return m_FloatArgument; }
    managed::Ref<System::String> get_stringArgument() const { return m_StringArgument; }
    bool get_boolArgument() const { return m_BoolArgument; }

    // Both trim the stored type name.
    void OnBeforeSerialize() override { TrimAssemblyTypeName(); }
    void OnAfterDeserialize() override { TrimAssemblyTypeName(); }
    // Drops the version, culture and key parts of the stored assembly-qualified name, and
    // folds an engine module assembly's name to the engine's base assembly.
    void TrimAssemblyTypeName();
    // The stored parameter type: KelvoEngine.Object when the name is empty or resolves to
    // nothing (looked up in the core module first, then by the name alone).
    managed::Ref<System::Type> ResolveObjectArgumentType() const;

    managed::Ref<KelvoEngine::Object> m_ObjectArgument;
    managed::Ref<System::String> m_ObjectArgumentAssemblyTypeName; // empty means KelvoEngine.Object
    int32_t m_IntArgument = 0;
    float m_FloatArgument = 0.0f;
    managed::Ref<System::String> m_StringArgument;
    bool m_BoolArgument = false;
};

// One stored listener.
class PersistentCall : public System::Object
{
    KELVO_CLASS(PersistentCall, System::Object)
public:
    // A null target and method name, mode EventDefined, an empty argument cache, RuntimeOnly.
    void Ctor();

    managed::Ref<KelvoEngine::Object> get_target() const { return m_Target; }
    managed::Ref<System::String> get_methodName() const { return m_MethodName; }
    PersistentListenerMode get_mode() const { return m_Mode; }
    managed::Ref<ArgumentCache> get_arguments() const { return m_Arguments; }

    // The target is alive and the method name is neither null nor empty.
    bool IsValid() const;
    // The call object for the event, or null (no event, state Off, no method found, a mode
    // out of range). NullReferenceException for a missing argument cache.
    managed::Ref<BaseInvokableCall> GetRuntimeCall(const managed::Ref<KelvoEventBase>& theEvent);
    // A cached call of the stored type with the stored object (null when the object is alive
    // but not of that type). The constructor's exceptions pass through.
    static managed::Ref<BaseInvokableCall> GetObjectCall(const managed::Ref<KelvoEngine::Object>& target, const managed::Ref<MethodInfo>& method,
        const managed::Ref<ArgumentCache>& arguments);

    managed::Ref<KelvoEngine::Object> m_Target;
    managed::Ref<System::String> m_MethodName;
    PersistentListenerMode m_Mode = PersistentListenerMode::EventDefined;
    managed::Ref<ArgumentCache> m_Arguments;
    KelvoEventCallState m_CallState = KelvoEventCallState::RuntimeOnly;
};
}

KELVO_ENUM(KelvoEngine::Events::PersistentListenerMode);
KELVO_ENUM(KelvoEngine::Events::KelvoEventCallState);
