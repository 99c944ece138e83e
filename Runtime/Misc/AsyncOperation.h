#pragma once
// AsyncOperation: the base of every operation that runs in the background and that script
// code may wait for. One operation is shared by several holders (its creator, a loading
// queue, a waiting coroutine, its script object) through an atomic count; the last release
// destroys it. At completion it runs one native callback (set by a waiting coroutine) and
// then that callback's cleanup.
//
// This is the base only: the count, the completion callback and the queries derived
// operations answer. The script wrapper and its completion event are not built yet.

#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class Object;

class AsyncOperation
{
public:
    typedef int32_t (*CompletionCallback)(Object* object, void* userData);
    typedef void (*CleanupCallback)(void* userData);

    explicit AsyncOperation(MemLabelId label);
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int32_t GetPriority() const { return 0; }
    virtual void SetPriority(int32_t) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Once, on the main thread, after the operation marked itself done: the completion
    // callback (only while its object exists), then always the cleanup; both are cleared.
    virtual void InvokeCompletion();

    void Retain();
    // The last release destroys the operation and frees it under its label.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(); }

    // Replaces the four fields; all none clears them. The object is kept by instance id.
    void SetCompletionCallback(CompletionCallback callback, Object* object, void* userData, CleanupCallback cleanup);
    bool HasCompletionCallback() const { return m_Completion != nullptr; }
    void* GetCompletionUserData() const { return m_UserData; }
    // Runs the cleanup of a pending callback and clears the callback.
    void CancelCompletionCallback();

protected:
    virtual ~AsyncOperation();

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
    CompletionCallback m_Completion;
    CleanupCallback m_Cleanup;
    void* m_UserData;
    int32_t m_CallbackObjectID;
};
