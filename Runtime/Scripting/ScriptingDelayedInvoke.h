#pragma once
// Calls of script methods by name after a delay (the native side of a behaviour's Invoke,
// CancelInvoke and IsInvoking). Every such call is one delayed call of the behaviour with
// one shared callback whose user data is a private copy of the method name.

#include <cstdint>

class Object;

namespace Scripting
{
// Queues the call (mode 3: fixed-step and frame passes) after delay seconds, repeating at
// repeatRate when it is above 0. A null name queues nothing.
void InvokeDelayedByName(Object* behaviour, const char* methodName, float delay, float repeatRate);
// The shared callback: calls the named method on the behaviour's script object when it is
// still alive. Always answers 1.
int32_t DelayedInvokeByNameCallback(Object* behaviour, void* methodName);
// The queued calls of the behaviour with that name (byte-wise equal), or with any name.
void CancelInvokeByName(Object* behaviour, const char* methodName);
bool IsInvokingByName(Object* behaviour, const char* methodName);
void CancelInvokeAll(Object* behaviour);
bool IsInvokingAll(Object* behaviour);
}
