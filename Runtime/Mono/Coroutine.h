#pragma once
// Script coroutines: a script method returning an enumerator is stepped once when started
// and resumed later by what it yields (null or any other object: the next frame;
// WaitForSeconds: after its duration; WaitForFixedUpdate: the next fixed step;
// WaitForEndOfFrame: the end of the frame; an enumerator: when the nested coroutine made
// from it finishes; a Coroutine: when that one finishes; an AsyncOperation: when it
// completes). Each coroutine belongs to one
// script component, lives in its list and is resumed through the delayed-call manager
// keyed by the component's instance id.
//
// A record is held by counted references: one while it is created, one during each step
// and one per pending continuation (a delayed call or a wait for another coroutine). When
// the count reaches zero the coroutine ends: it leaves every link and its owner's list
// before its memory goes, so nothing ever reaches a freed record. A record that a script
// Coroutine object still points at stays until that object lets go (CleanupCoroutineGC).
//
// Main thread only.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

// Membership of a coroutine in its behaviour's list; the behaviour holds a sentinel.
struct CoroutineListNode
{
    CoroutineListNode* prev = nullptr;
    CoroutineListNode* next = nullptr;
};

struct Coroutine
{
    CoroutineListNode listNode;
    ScriptingObjectPtr enumerator;
    ScriptingMethodPtr method = nullptr;
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    MonoBehaviour* behaviour = nullptr;
    int32_t refCount = 0;
    bool isReferencedByScript = false;
    bool finished = false;
    Coroutine* waiter = nullptr;
    Coroutine* waitingFor = nullptr;
    // Counted: the coroutine holds one reference on the operation it waits for.
    AsyncOperation* asyncOperation = nullptr;
    bool nested = false;

    bool IsInList() const { return listNode.prev != nullptr; }
    void RemoveFromList();
    static Coroutine* FromNode(CoroutineListNode* node);
};

// Starts a coroutine from an enumerator; `started` answers whether it could start. Answers
// the coroutine while it is still running after its first step.
Coroutine* StartCoroutineFromEnumerator(MonoBehaviour& behaviour, const ScriptingObjectPtr& enumerator, ScriptingMethodPtr method, bool* started);
Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* methodName, const ScriptingObjectPtr& argument);
Coroutine* StartCoroutineWithEnumerator(MonoBehaviour& behaviour, const ScriptingObjectPtr& enumerator);

void StopCoroutineByName(MonoBehaviour& behaviour, const char* methodName);
void StopCoroutineByEnumerator(MonoBehaviour& behaviour, const ScriptingObjectPtr& enumerator);
void StopCoroutine(MonoBehaviour& behaviour, Coroutine* coroutine);
void StopAllCoroutines(MonoBehaviour& behaviour);

// The delayed-call function of every continuation, and its cleanup.
int32_t ContinueCoroutine(Object* object, void* coroutine);
void ReleaseCoroutineReference(void* coroutine);
// A new script Coroutine object whose native pointer is the record (marked as held by
// script); null for none or without the script class.
ScriptingObjectPtr WrapCoroutine(Coroutine* coroutine);
// Marks the record as held by a script Coroutine object (it then outlives its end until
// CleanupCoroutineGC).
void MarkCoroutineReferencedByScript(Coroutine* coroutine);
// The script Coroutine object has let go.
void CleanupCoroutineGC(Coroutine* coroutine);

// Running records (tests: every record is freed once its coroutine has ended).
int32_t GetLiveCoroutineRecordCount();
