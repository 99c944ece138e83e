#pragma once
// Internal-call registration: every native member of the script API is entered under its
// name ("KelvoEngine.GameObject::GetComponentsInternal", nested classes as
// "KelvoEngine.ParticleSystem/MainModule::GetSimulationSpace") before the runtime starts.
// Each name has a registrar of its own whose whole body is one Scripting::RegisterInternalCall;
// the registration list runs them all, grouped by class, the classes in ascending order of
// their full names compared without regard to case, the names of one class in the order their
// binding unit declares them.
//
// Registration hooks hear every (name, body) pair, in the order the hooks were added, before
// the pair enters the runtime's table; a later registration of a name replaces the earlier one.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Platform/ScriptRuntime/InternalCall.h"

namespace Scripting
{
typedef void (*InternalCallRegistrationHook)(const char* name, const void* body);

namespace InternalCallRegistrationDetail
{
// The typed registration's body; the signature is the body's own code.
void Register(const char* name, const void* body, const char* signature);
}

// Tells every hook, then enters the pair into the runtime's table with the signature code of
// the body's type, checked when script code first calls it. Every registration is typed, so
// no declaration can skip the check.
template<class F>
void RegisterInternalCall(const char* name, F* body)
{
    static_assert(std::is_function_v<F>, "register a function");
    InternalCallRegistrationDetail::Register(name, reinterpret_cast<const void*>(body), managed::InternalCallSignature<F>());
}

// Appends a hook; hooks added after the list has run hear only later registrations.
void AddInternalCallRegistrationHook(InternalCallRegistrationHook hook);
// Removes every entry of the hook (nothing when it is absent).
void RemoveInternalCallRegistrationHook(InternalCallRegistrationHook hook);
size_t GetInternalCallRegistrationHookCount();
// Tests: forgets every hook.
void ClearInternalCallRegistrationHooks();
}

// One registrar of the registration list, linked from a static initialiser of its binding unit:
//     static InternalCallRegistrar s_TransformGetPosition("KelvoEngine.Transform",
//         [] { Scripting::RegisterInternalCall("KelvoEngine.Transform::get_position_Injected", &Transform_get_position_Injected); });
class InternalCallRegistrar
{
public:
    typedef void (*Function)();
    InternalCallRegistrar(const char* className, Function registrar) noexcept;
    ~InternalCallRegistrar();
    InternalCallRegistrar(const InternalCallRegistrar&) = delete;
    InternalCallRegistrar& operator=(const InternalCallRegistrar&) = delete;

    const char* className;
    Function registrar;
    uint32_t sequence;
    InternalCallRegistrar* next;
};

// Runs every registrar in list order. Called once, as the first step of starting the runtime.
void RegisterAllInternalCalls();
// The registrars in list order (class names), for tests and diagnostics.
size_t GetInternalCallRegistrarCount();

// One registrar for one name of a binding unit: the class's full name, the member (its name,
// or its full signature text) and the body.
//     KELVO_BINDING("KelvoEngine.Object", "GetName", ObjectBindings::GetName);
#define KELVO_BINDING_CONCAT_INNER(a, b) a##b
#define KELVO_BINDING_CONCAT(a, b) KELVO_BINDING_CONCAT_INNER(a, b)
#define KELVO_BINDING(className, member, body)                                                                        \
    static InternalCallRegistrar KELVO_BINDING_CONCAT(kelvoBindingRegistrar_, __COUNTER__)(                          \
        className, [] { Scripting::RegisterInternalCall(className "::" member, &body); })
