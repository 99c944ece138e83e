#pragma once
// Reaching script methods by name: send-message to every script component of a game object,
// the delivery of the engine's message identifiers to script components, and the call of
// one method with zero or one argument converted to the method's parameter. A per-class
// cache keeps the name lookups of send-message cheap.
//
// Main thread only; the method-by-name cache is not locked.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class GameObject;
class MonoBehaviour;
class Object;
struct MessageData;
struct Coroutine;

namespace Scripting
{
// Calls the named method on every script component of the game object (disabled ones too);
// true when at least one had it. Nothing on an inactive game object.
bool SendScriptingMessage(GameObject& gameObject, const char* methodName, const ScriptingObjectPtr& argument);
bool SendScriptingMessage(GameObject& gameObject, const core::string& methodName, const ScriptingObjectPtr& argument);
// Installs SendScriptingMessage as the send-message queue's script call.
void InstallSendScriptingMessage();
}

// The 32-bit name hash of the method-by-name cache.
uint32_t HashMethodName(const char* name);
// An instance method of that name in the class or its bases, cached per {class, name}
// (misses too). A hit is only taken when the stored name is the asked one.
ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name);
// Empties the cache (the scripting caches are discarded); and its size (tests).
void ClearMethodByNameCache();
size_t GetMethodByNameCacheSize();
// Replaces the hash function (tests force collisions); null restores the real one.
typedef uint32_t (*MethodNameHashFunction)(const char* name);
MethodNameHashFunction SetMethodNameHashFunction(MethodNameHashFunction function);

// Calls the method on the behaviour's instance with the argument converted to its parameter
// (see the .cpp); the exception goes to `exception` (not logged). Answers the result.
ScriptingObjectPtr CallMethodWithArgument(MonoBehaviour& behaviour, ScriptingMethodPtr method, const ScriptingObjectPtr& argument,
    ScriptingExceptionPtr& exception);
// CallMethodWithArgument, logging an exception; a returned enumerator starts a coroutine.
Coroutine* CallMethod(MonoBehaviour& behaviour, ScriptingMethodPtr method, const ScriptingObjectPtr& argument);
// A coroutine from the result when the method is a coroutine method, else none.
Coroutine* StartCoroutineIfEnumerator(MonoBehaviour& behaviour, ScriptingMethodPtr method, const ScriptingObjectPtr& result);
// The handler pair registered for every message.
void DeliverMessage(Object* receiver, int32_t messageID, MessageData& data);
bool CanHandleMessage(Object* receiver, int32_t messageID, MessageData& data);
uint32_t GetSupportedMessageMask(const MonoBehaviour& behaviour);
