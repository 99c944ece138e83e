#pragma once
// KelvoEngine.SetupCoroutine: what the engine calls by name to step coroutines and to call a
// script method by name with an argument it cannot pass itself. Main thread.

#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class SetupCoroutine : public System::Object
{
    KELVO_CLASS(SetupCoroutine, System::Object)
public:
    // One step of the enumerator; writes exactly one byte at the address: 1 when it moved on,
    // 0 when it ended. ArgumentException (parameter "returnValueAddress") for address 0.
    static void InvokeMoveNext(managed::Ref<System::Collections::IEnumerator> enumerator, void* returnValueAddress);
    // Calls the instance method `name` of the target (public or not, inherited too) with the
    // argument, or without arguments when it is null, and returns its result.
    // MissingMethodException when no method takes that argument.
    static managed::Ref<System::Object> InvokeMember(managed::Ref<System::Object> behaviour, managed::Ref<System::String> name,
        managed::Ref<System::Object> variable);
};
}
