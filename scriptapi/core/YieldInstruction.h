#pragma once
// The core module's yield instructions: KelvoEngine.YieldInstruction, the handles the engine
// hands out (KelvoEngine.Coroutine for a started coroutine, KelvoEngine.AsyncOperation for a
// background operation), whose first own field is the native record's address that the engine
// reads and clears; the waits that only the coroutine scheduler reads (WaitForSeconds by its
// first field, WaitForEndOfFrame and WaitForFixedUpdate by their class); and the polling base
// whose waiting logic runs in script code, with the real-time wait built on it. Main thread.

#include "Platform/ClassLibrary/Delegates.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class YieldInstruction : public System::Object
{
    KELVO_CLASS(YieldInstruction, System::Object)
};

// The handle keeps the engine's record while the coroutine may still be asked about; the
// finaliser lets the engine free it.
class Coroutine : public YieldInstruction
{
    KELVO_CLASS(Coroutine, YieldInstruction)
public:
    void Finalize() override;

    void* m_Ptr = nullptr; // the engine's coroutine record; null once released
};

// Holds one reference of the engine's operation, dropped by the finaliser.
class AsyncOperation : public YieldInstruction
{
    KELVO_CLASS(AsyncOperation, YieldInstruction)
public:
    // ArgumentNullException "_kelvo_self" once the operation was released.
    bool get_isDone();
    float get_progress();
    // Drops the script object's reference; null does nothing.
    static void InternalDestroy(void* pointer);
    void Finalize() override;
    // Called by the engine by name when the operation completed: the completion callback
    // once, with this operation; nothing without one.
    void InvokeCompletionEvent();

    void* m_Ptr = nullptr; // the engine's operation; null once released
    managed::Ref<System::Action<managed::Ref<AsyncOperation>>> m_completeCallback; // null when none
};

// Resumes the coroutine after `seconds` of game time, not before the next frame.
class WaitForSeconds : public YieldInstruction
{
    KELVO_CLASS(WaitForSeconds, YieldInstruction)
public:
    static managed::Ref<WaitForSeconds> Create(float time);

    float seconds = 0.0f; // read by the scheduler
};

// Resumes the coroutine at the end of the current frame.
class WaitForEndOfFrame : public YieldInstruction
{
    KELVO_CLASS(WaitForEndOfFrame, YieldInstruction)
};

// Resumes the coroutine at the next fixed-update step.
class WaitForFixedUpdate : public YieldInstruction
{
    KELVO_CLASS(WaitForFixedUpdate, YieldInstruction)
};

// An enumerator the scheduler runs as a nested coroutine: each step asks stillWaiting.
class PollingYieldInstruction : public System::Object, public System::Collections::IEnumerator
{
    KELVO_CLASS(PollingYieldInstruction, System::Object)
public:
    managed::Ref<System::Object> get_Current() override { return managed::Ref<System::Object>(); }
    bool MoveNext() override { return get_stillWaiting(); }
    void Reset() override {}
    virtual bool get_stillWaiting() = 0;
};

// Waits `duration` seconds of real time (Time.realtimeSinceStartup), counted from the first
// poll. A finished wait resets itself, so the same object can be yielded again; changing the
// duration during a wait does not move the running deadline.
class WaitForRealSeconds : public PollingYieldInstruction
{
    KELVO_CLASS(WaitForRealSeconds, PollingYieldInstruction)
public:
    static managed::Ref<WaitForRealSeconds> Create(float time);

    float get_duration() const { return duration; }
    void set_duration(float value) { duration = value; }
    bool get_stillWaiting() override;

    float duration = 0.0f;
    float deadline = -1.0f; // the real-time clock value that ends the wait; -1 when idle
};
}
