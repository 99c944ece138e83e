#pragma once
// AsyncOperation: the base of every operation that runs in the background and that script
// code may wait for. One operation is shared by several holders (its creator, a loading
// queue, a waiting coroutine, its script object) through the atomic count of its shared-object
// base; the last release, on whichever thread, destroys it and frees it under its label.
//
// At completion (main thread) it runs one native callback set by a waiting coroutine, that
// callback's cleanup, and then the script event "InvokeCompletionEvent" of the script object
// that represents the operation to scripts. The script object is held by a strong handle
// until then, so it cannot be collected before the operation completes.
//
// Only the count is touched from several threads; callbacks and the script wrapper are main
// thread state (CancelCompletionCallback may also run under the preload manager's queue lock
// while it shuts down).

#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Utilities/SharedObject.h"

class Object;

class AsyncOperation : public ThreadSharedObject<AsyncOperation>
{
public:
    typedef int32_t (*CompletionCallback)(Object* object, void* userData);
    typedef void (*CleanupCallback)(void* userData);

    // Count 1 (the creator's reference), no callback, no script wrapper.
    explicit AsyncOperation(MemLabelId label);

    // ---- queries derived operations answer
    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    // The base has no priority (0) and never holds back scene activation (true); setting
    // either does nothing.
    virtual int32_t GetPriority() const { return 0; }
    virtual void SetPriority(int32_t) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Once, on the main thread, after the operation marked itself done: the completion
    // callback (only while its object exists), then always its cleanup; both are cleared.
    // Then the script wrapper's "InvokeCompletionEvent" (an exception is logged and
    // completion goes on) and the wrapper's handle is dropped. A second call does nothing.
    virtual void InvokeCompletion();

    // ---- the waiting coroutine's callback
    // Replaces the four fields; all none clears them. The object is kept by instance id.
    void SetCompletionCallback(CompletionCallback callback, Object* object, void* userData, CleanupCallback cleanup);
    bool HasCompletionCallback() const { return m_Completion != nullptr; }
    void* GetCompletionUserData() const { return m_UserData; }
    // Runs the cleanup of a pending callback and clears the callback.
    void CancelCompletionCallback();

    // ---- the script object that represents the operation
    // Takes a strong handle on the script object (a held one is released first).
    void SetScriptWrapper(ScriptingObjectPtr wrapper);
    // Releases the handle if one is held.
    void ReleaseScriptWrapper();
    const ScriptingGCHandle& GetScriptWrapperHandle() const { return m_ScriptWrapper; }

protected:
    friend struct SharedObjectDeleteReleaseOp<AsyncOperation>;
    // Releases the script wrapper's handle if one is still held.
    ~AsyncOperation() override;

private:
    void InvokeScriptCompletionEvent();

    CompletionCallback m_Completion;
    CleanupCallback m_Cleanup;
    void* m_UserData;
    int32_t m_CallbackObjectID; // the waiting coroutine's behaviour; 0 for none
    ScriptingGCHandle m_ScriptWrapper; // {-1, 0, null} when no script object represents it
};
