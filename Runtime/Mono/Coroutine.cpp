#include "Runtime/Mono/Coroutine.h"

#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/Word.h"

namespace SR = ScriptingRuntime;

namespace CoroutineFile
{
// Continuation modes: the frame passes, never twice in the frame that queued it.
constexpr int32_t kNextFrameMode = kCallInFrame | kCallNotBeforeNextFrame;
constexpr int32_t kFirstFieldOffset = 16;

int32_t g_LiveRecords = 0;

void FreeRecord(Coroutine* coroutine)
{
    --g_LiveRecords;
    KELVO_DELETE(coroutine, kMemScriptingNativeRuntime);
}

void AddReference(Coroutine* coroutine)
{
    ++coroutine->refCount;
}

int32_t BehaviourID(const Coroutine* coroutine)
{
    return coroutine->behaviour != nullptr ? coroutine->behaviour->GetInstanceID() : 0;
}

// The running count before the drop; the record may be gone afterwards.
int32_t TakeCountAndRelease(Coroutine* coroutine)
{
    const int32_t count = coroutine->refCount;
    ReleaseCoroutineReference(coroutine);
    return count;
}

void Schedule(Coroutine* coroutine, int32_t mode, float delay)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    if (calls == nullptr || coroutine->behaviour == nullptr)
    {
        // Nothing can resume it: the reference taken for the continuation goes at once.
        ReleaseCoroutineReference(coroutine);
        return;
    }
    calls->CallDelayed(&ContinueCoroutine, coroutine->behaviour->GetInstanceID(), coroutine, &ReleaseCoroutineReference, mode, delay, 0.0f);
}

Coroutine* FromScriptCoroutine(const ScriptingObjectPtr& object)
{
    return *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(object.GetObject()) + kFirstFieldOffset);
}

bool RunCoroutineStep(Coroutine* coroutine, bool* raised);

void ProcessCoroutineCurrent(Coroutine* coroutine)
{
    ScriptingInvocation invocation(coroutine->enumerator, coroutine->current);
    if (SR::ClassIsValueType(SR::ObjectGetClass(coroutine->enumerator)))
    {
        // A value-type enumerator answers from its unboxed data.
        invocation.targetObject = ScriptingObjectPtr();
        invocation.valueTarget = SR::ObjectUnbox(coroutine->enumerator);
    }
    invocation.contextInstanceID = BehaviourID(coroutine);
    invocation.logException = true;
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr value = invocation.Invoke(&exception);
    // get_Current is script code: it may have stopped this coroutine, stopped them all or
    // destroyed the owner, each of which clears the owner. A stopped coroutine schedules nothing.
    MonoBehaviour* owner = coroutine->behaviour;
    if (!exception.IsNull() || owner == nullptr)
        return;
    if (value.IsNull())
    {
        AddReference(coroutine);
        Schedule(coroutine, kNextFrameMode, 0.0f);
        return;
    }
    ScriptingClassPtr klass = SR::ObjectGetClass(value);
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (core != nullptr && klass != nullptr && klass == core->waitForSeconds)
    {
        AddReference(coroutine);
        const float seconds = *reinterpret_cast<const float*>(reinterpret_cast<const char*>(value.GetObject()) + kFirstFieldOffset);
        if (std::isnan(seconds))
            ErrorStringObject("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", BehaviourID(coroutine));
        Schedule(coroutine, kNextFrameMode, seconds);
        return;
    }
    if (core != nullptr && klass != nullptr && klass == core->waitForFixedUpdate)
    {
        AddReference(coroutine);
        Schedule(coroutine, kCallInFixedStep, 0.0f);
        return;
    }
    if (core != nullptr && klass != nullptr && klass == core->waitForEndOfFrame)
    {
        AddReference(coroutine);
        Schedule(coroutine, kCallAtEndOfFrame, -1.0f);
        return;
    }
    ScriptingClassPtr enumeratorClass = GetCommonScriptingClasses().system_Collections_IEnumerator;
    if (enumeratorClass != nullptr && SR::ClassIsSubclassOf(klass, enumeratorClass, true))
    {
        AddReference(coroutine);
        bool started = false;
        Coroutine* nested = StartCoroutineFromEnumerator(*owner, value, nullptr, &started);
        // The nested first step is script code too: it may have stopped this coroutine, which
        // then takes its nested one with it, as stopping a waiting coroutine does.
        if (coroutine->behaviour == nullptr && nested != nullptr && nested->behaviour != nullptr)
            StopCoroutine(*nested->behaviour, nested);
        if (!started || coroutine->behaviour == nullptr)
        {
            // The outer coroutine is not resumed; the reference meant for the wait goes.
            ReleaseCoroutineReference(coroutine);
            return;
        }
        if (nested == nullptr)
        {
            Schedule(coroutine, kNextFrameMode, 0.0f);
            return;
        }
        nested->nested = true;
        coroutine->nested = true;
        nested->waiter = coroutine;
        coroutine->waitingFor = nested;
        return;
    }
    if (core != nullptr && klass != nullptr && klass == core->coroutine)
    {
        Coroutine* other = FromScriptCoroutine(value);
        if (other == nullptr || other->finished)
        {
            AddReference(coroutine);
            if (ContinueCoroutine(owner, coroutine) != 0)
                ReleaseCoroutineReference(coroutine);
            return;
        }
        if (other->waiter == nullptr)
        {
            AddReference(coroutine);
            other->waiter = coroutine;
            coroutine->waitingFor = other;
            return;
        }
        DebugStringToFile("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
            __LINE__, kLogModeLog, BehaviourID(coroutine));
        return;
    }
    if (core != nullptr && klass != nullptr && klass == core->asyncOperation)
    {
        AsyncOperation* operation = *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(value.GetObject()) + kFirstFieldOffset);
        if (operation != nullptr)
        {
            AddReference(coroutine);
            if (operation->IsDone())
            {
                Schedule(coroutine, kNextFrameMode, 0.0f);
                return;
            }
            if (operation->HasCompletionCallback())
            {
                ErrorStringObject("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                    BehaviourID(coroutine));
                Schedule(coroutine, kNextFrameMode, 0.0f);
                return;
            }
            operation->SetCompletionCallback(&ContinueCoroutine, owner, coroutine, &ReleaseCoroutineReference);
            operation->Retain();
            if (coroutine->asyncOperation != nullptr)
                coroutine->asyncOperation->Release();
            coroutine->asyncOperation = operation;
            return;
        }
    }
    AddReference(coroutine);
    Schedule(coroutine, kNextFrameMode, 0.0f);
}

bool RunCoroutineStep(Coroutine* coroutine, bool* raised)
{
    AddReference(coroutine);
    bool moved = false;
    ScriptingExceptionPtr exception;
    {
        ScriptingInvocation invocation(coroutine->enumerator, coroutine->moveNext);
        if (SR::ClassIsValueType(SR::ObjectGetClass(coroutine->enumerator)))
        {
            invocation.targetObject = ScriptingObjectPtr();
            invocation.valueTarget = SR::ObjectUnbox(coroutine->enumerator);
        }
        invocation.contextInstanceID = BehaviourID(coroutine);
        invocation.logException = true;
        moved = invocation.InvokeBool(&exception);
    }
    const bool failed = !exception.IsNull();
    // The step's reference was the last one: the coroutine was stopped during the step.
    if (TakeCountAndRelease(coroutine) == 1)
        return false;
    if (raised != nullptr)
        *raised = failed;
    if (failed)
        return true;
    if (moved)
    {
        if (coroutine->behaviour != nullptr)
            ProcessCoroutineCurrent(coroutine);
        return true;
    }
    AddReference(coroutine);
    if (Coroutine* waiter = coroutine->waiter)
    {
        coroutine->waiter = nullptr;
        waiter->waitingFor = nullptr;
        coroutine->finished = true;
        if (waiter->behaviour != nullptr)
            RunCoroutineStep(waiter, nullptr);
        ReleaseCoroutineReference(waiter);
    }
    return TakeCountAndRelease(coroutine) != 1;
}

void EndCoroutine(Coroutine* coroutine)
{
    coroutine->finished = true;
    if (Coroutine* waiter = coroutine->waiter)
    {
        coroutine->waiter = nullptr;
        waiter->waitingFor = nullptr;
        ReleaseCoroutineReference(waiter);
    }
    if (Coroutine* waitingFor = coroutine->waitingFor)
    {
        coroutine->waitingFor = nullptr;
        if (waitingFor->waiter == coroutine)
            waitingFor->waiter = nullptr;
    }
    if (AsyncOperation* operation = coroutine->asyncOperation)
    {
        coroutine->asyncOperation = nullptr;
        // Only its own callback: another coroutine may wait on the operation by now.
        if (operation->HasCompletionCallback() && operation->GetCompletionUserData() == coroutine)
            operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    // Out of the owner's list before the memory can go.
    coroutine->RemoveFromList();
    coroutine->behaviour = nullptr;
    coroutine->enumerator.Reset();
    if (!coroutine->isReferencedByScript)
        FreeRecord(coroutine);
}

// Delayed-call matchers; the matcher data is what the record is compared with.
int32_t IsCoroutine(void* userData, void* matcherData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    Coroutine* target = static_cast<Coroutine*>(matcherData);
    return coroutine == target || (coroutine->nested && coroutine->waitingFor == target) ? 1 : 0;
}

int32_t HasMethodName(void* userData, void* matcherData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    return coroutine->method != nullptr && std::strcmp(SR::MethodGetName(coroutine->method), static_cast<const char*>(matcherData)) == 0 ? 1 : 0;
}

int32_t HoldsEnumerator(void* userData, void* matcherData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    System::Object* target = static_cast<System::Object*>(matcherData);
    if (coroutine->enumerator.GetObject() == target)
        return 1;
    return coroutine->nested && coroutine->waitingFor != nullptr && coroutine->waitingFor->enumerator.GetObject() == target ? 1 : 0;
}

void StopCoroutineEntry(Coroutine* coroutine)
{
    coroutine->RemoveFromList();
    coroutine->behaviour = nullptr;
    if (Coroutine* other = coroutine->waitingFor)
    {
        coroutine->waitingFor = nullptr;
        if (other->waiter == coroutine)
            other->waiter = nullptr;
        const bool bothNested = coroutine->nested && other->nested;
        if (bothNested && other->behaviour != nullptr)
        {
            if (DelayedCallManager* calls = GetDelayedCallManager())
                calls->CancelCalls(other->behaviour->GetInstanceID(), &ContinueCoroutine, &IsCoroutine, other);
        }
        ReleaseCoroutineReference(coroutine);
    }
    else if (coroutine->asyncOperation != nullptr && coroutine->asyncOperation->HasCompletionCallback() &&
        coroutine->asyncOperation->GetCompletionUserData() == coroutine)
    {
        // The operation's pending continuation is this coroutine's: take it back.
        coroutine->asyncOperation->CancelCompletionCallback();
    }
}

template<class Matches>
Coroutine* FindInList(MonoBehaviour& behaviour, const Matches& matches)
{
    CoroutineListNode& head = behaviour.GetCoroutineList();
    for (CoroutineListNode* node = head.next; node != &head; node = node->next)
    {
        Coroutine* coroutine = Coroutine::FromNode(node);
        if (matches(coroutine))
            return coroutine;
    }
    return nullptr;
}

const char* BehaviourName(MonoBehaviour& behaviour)
{
    return behaviour.GetName();
}

}

void Coroutine::RemoveFromList()
{
    if (listNode.prev == nullptr)
        return;
    listNode.prev->next = listNode.next;
    listNode.next->prev = listNode.prev;
    listNode.prev = listNode.next = nullptr;
}

Coroutine* Coroutine::FromNode(CoroutineListNode* node)
{
    return reinterpret_cast<Coroutine*>(reinterpret_cast<char*>(node) - offsetof(Coroutine, listNode));
}

Coroutine* StartCoroutineFromEnumerator(MonoBehaviour& behaviour, const ScriptingObjectPtr& enumerator, ScriptingMethodPtr method, bool* started)
{
    KELVO_ASSERT(IsMainThread());
    using namespace CoroutineFile;
    if (started != nullptr)
        *started = false;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingClassPtr klass = enumerator.IsNull() ? nullptr : SR::ObjectGetClass(enumerator);
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    if (klass != nullptr && common.system_Collections_IEnumerator != nullptr && SR::ClassIsSubclassOf(klass, common.system_Collections_IEnumerator, true))
    {
        moveNext = SR::ObjectGetVirtualMethod(enumerator, common.IEnumerator_MoveNext);
        current = SR::ObjectGetVirtualMethod(enumerator, common.IEnumerator_get_Current);
    }
    if (moveNext == nullptr || current == nullptr)
    {
        const core::string text =
            method != nullptr ? Format("Coroutine '%s' couldn't be started!", SR::MethodGetName(method)) : core::string("Coroutine couldn't be started!");
        DebugStringToFile(text.c_str(), __LINE__, kLogModeLog, behaviour.GetInstanceID());
        return nullptr;
    }
    // A coroutine started while its object is being deactivated would be stopped at once.
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    if (gameObject != nullptr &&
        (gameObject->GetActivationPhase() & (GameObject::kDeactivatingChildren | GameObject::kDeactivatingComponents)) != 0)
    {
        const core::string text = method != nullptr
            ? Format("Coroutine '%s' couldn't be started because the game object '%s' is being deactivated!", SR::MethodGetName(method),
                  behaviour.GetName())
            : Format("Coroutine couldn't be started because the game object '%s' is being deactivated!", behaviour.GetName());
        ErrorStringObject(text.c_str(), behaviour.GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = KELVO_NEW(Coroutine, kMemScriptingNativeRuntime)();
    ++g_LiveRecords;
    coroutine->enumerator = enumerator;
    coroutine->method = method;
    coroutine->moveNext = moveNext;
    coroutine->current = current;
    coroutine->behaviour = &behaviour;
    coroutine->refCount = 1;
    CoroutineListNode& head = behaviour.GetCoroutineList();
    coroutine->listNode.prev = head.prev;
    coroutine->listNode.next = &head;
    head.prev->next = &coroutine->listNode;
    head.prev = &coroutine->listNode;

    bool raised = false;
    RunCoroutineStep(coroutine, &raised);
    if (TakeCountAndRelease(coroutine) > 1)
    {
        if (started != nullptr)
            *started = true;
        return coroutine;
    }
    if (started != nullptr)
        *started = !raised;
    return nullptr;
}

Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* methodName, const ScriptingObjectPtr& argument)
{
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        ErrorStringObject(Format("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", methodName,
                              CoroutineFile::BehaviourName(behaviour))
                              .c_str(),
            behaviour.GetInstanceID());
        return nullptr;
    }
    ScriptingMethodPtr method =
        behaviour.GetInstance().IsNull() ? nullptr : Scripting::FindMethodWithFlags(behaviour.GetClass(), methodName, kScriptingMethodInstanceOnly);
    if (method == nullptr)
    {
        ErrorStringObject(Format("Coroutine '%s' couldn't be started!", methodName).c_str(), behaviour.GetInstanceID());
        return nullptr;
    }
    return CallMethod(behaviour, method, argument);
}

Coroutine* StartCoroutineWithEnumerator(MonoBehaviour& behaviour, const ScriptingObjectPtr& enumerator)
{
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        ErrorStringObject(Format("Coroutine couldn't be started because the the game object '%s' is inactive!", CoroutineFile::BehaviourName(behaviour))
                              .c_str(),
            behaviour.GetInstanceID());
        return nullptr;
    }
    bool started = false;
    return StartCoroutineFromEnumerator(behaviour, enumerator, nullptr, &started);
}

void StopCoroutineByName(MonoBehaviour& behaviour, const char* methodName)
{
    KELVO_ASSERT(IsMainThread());
    using namespace CoroutineFile;
    if (methodName == nullptr)
        return;
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCalls(behaviour.GetInstanceID(), &ContinueCoroutine, &HasMethodName, const_cast<char*>(methodName));
    Coroutine* first = FindInList(behaviour, [methodName](Coroutine* c) { return HasMethodName(c, const_cast<char*>(methodName)) != 0; });
    if (first != nullptr)
        StopCoroutineEntry(first);
}

void StopCoroutineByEnumerator(MonoBehaviour& behaviour, const ScriptingObjectPtr& enumerator)
{
    KELVO_ASSERT(IsMainThread());
    using namespace CoroutineFile;
    if (enumerator.IsNull())
        return;
    System::Object* target = enumerator.GetObject();
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCalls(behaviour.GetInstanceID(), &ContinueCoroutine, &HoldsEnumerator, target);
    Coroutine* first = FindInList(behaviour, [target](Coroutine* c) { return c->enumerator.GetObject() == target; });
    if (first != nullptr)
        StopCoroutineEntry(first);
}

void StopCoroutine(MonoBehaviour& behaviour, Coroutine* coroutine)
{
    KELVO_ASSERT(IsMainThread());
    using namespace CoroutineFile;
    if (coroutine == nullptr)
        return;
    // Held across the cancellation, whose cleanups may end the record.
    AddReference(coroutine);
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCalls(behaviour.GetInstanceID(), &ContinueCoroutine, &IsCoroutine, coroutine);
    if (coroutine->behaviour == &behaviour)
        StopCoroutineEntry(coroutine);
    ReleaseCoroutineReference(coroutine);
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    KELVO_ASSERT(IsMainThread());
    using namespace CoroutineFile;
    CoroutineListNode& head = behaviour.GetCoroutineList();
    if (head.next == &head)
        return;
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCalls(behaviour.GetInstanceID(), &ContinueCoroutine);
    while (head.next != &head)
        StopCoroutineEntry(Coroutine::FromNode(head.next));
}

int32_t ContinueCoroutine(Object* object, void* userData)
{
    KELVO_ASSERT(IsMainThread());
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (object == nullptr || coroutine->behaviour != object)
    {
        ErrorStringObject("Coroutine continue failure", object != nullptr ? object->GetInstanceID() : 0);
        return 1;
    }
    return CoroutineFile::RunCoroutineStep(coroutine, nullptr) ? 1 : 0;
}

void ReleaseCoroutineReference(void* userData)
{
    KELVO_ASSERT(IsMainThread());
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->refCount == 0)
        CoroutineFile::EndCoroutine(coroutine);
}

ScriptingObjectPtr WrapCoroutine(Coroutine* coroutine)
{
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (coroutine == nullptr || core == nullptr || core->coroutine == nullptr)
        return ScriptingObjectPtr();
    ScriptingObjectPtr object = SR::ObjectNew(core->coroutine);
    if (object.IsNull())
        return object;
    *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(object.GetObject()) + CoroutineFile::kFirstFieldOffset) = coroutine;
    MarkCoroutineReferencedByScript(coroutine);
    return object;
}

void MarkCoroutineReferencedByScript(Coroutine* coroutine)
{
    if (coroutine != nullptr)
        coroutine->isReferencedByScript = true;
}

void CleanupCoroutineGC(Coroutine* coroutine)
{
    KELVO_ASSERT(IsMainThread());
    if (coroutine == nullptr || !coroutine->isReferencedByScript)
        return;
    if (coroutine->refCount > 0)
    {
        coroutine->isReferencedByScript = false;
        return;
    }
    if (coroutine->IsInList())
    {
        ErrorString("coroutine->IsInList()");
        // Never free a record that a list still reaches.
        coroutine->RemoveFromList();
    }
    CoroutineFile::FreeRecord(coroutine);
}

int32_t GetLiveCoroutineRecordCount()
{
    return CoroutineFile::g_LiveRecords;
}

