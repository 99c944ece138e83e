#pragma once
// The core module's yield instructions that the engine hands out: KelvoEngine.YieldInstruction,
// KelvoEngine.Coroutine (a started coroutine) and KelvoEngine.AsyncOperation (a background
// operation). Each handle's first own field is the native record's address, which the
// engine reads and clears; later parts of the script API add their members.

#include "Platform/ClassLibrary/Delegates.h"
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
}
