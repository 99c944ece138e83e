#include "Runtime/Misc/AsyncOperation.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingTypes.h"

AsyncOperation::AsyncOperation(MemLabelId label)
    : ThreadSharedObject<AsyncOperation>(label)
    , m_Completion(nullptr)
    , m_Cleanup(nullptr)
    , m_UserData(nullptr)
    , m_CallbackObjectID(0)
{
}

AsyncOperation::~AsyncOperation()
{
    ReleaseScriptWrapper();
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, Object* object, void* userData, CleanupCallback cleanup)
{
    m_Completion = callback;
    m_CallbackObjectID = object != nullptr ? object->GetInstanceID() : 0;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::CancelCompletionCallback()
{
    if (m_Completion == nullptr)
        return;
    CleanupCallback cleanup = m_Cleanup;
    void* userData = m_UserData;
    m_Completion = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    m_CallbackObjectID = 0;
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::InvokeCompletion()
{
    if (m_Completion != nullptr)
    {
        // Cleared first: the callback may set a new one or release this operation's holders.
        CompletionCallback completion = m_Completion;
        CleanupCallback cleanup = m_Cleanup;
        void* userData = m_UserData;
        const int32_t objectID = m_CallbackObjectID;
        m_Completion = nullptr;
        m_Cleanup = nullptr;
        m_UserData = nullptr;
        m_CallbackObjectID = 0;
        if (Object* object = Object::IDToPointer(objectID))
            completion(object, userData);
        if (cleanup != nullptr)
            cleanup(userData);
    }
    InvokeScriptCompletionEvent();
}

void AsyncOperation::InvokeScriptCompletionEvent()
{
    if (!m_ScriptWrapper.HasTarget())
        return;
    // Resolved before the call: the event may drop the script's last reference to it.
    ScriptingObjectPtr wrapper = m_ScriptWrapper.Resolve();
    if (!wrapper.IsNull())
    {
        // Found on the wrapper's own class, so subclasses of the script class (the web
        // request's) get the same event.
        ScriptingInvocation invocation(wrapper, "InvokeCompletionEvent");
        ScriptingExceptionPtr exception;
        invocation.Invoke(&exception);
    }
    // The operation is done: the script object may be collected from now on.
    m_ScriptWrapper.Release();
}

void AsyncOperation::SetScriptWrapper(ScriptingObjectPtr wrapper)
{
    m_ScriptWrapper.AcquireStrong(wrapper);
}

void AsyncOperation::ReleaseScriptWrapper()
{
    if (m_ScriptWrapper.HasTarget())
        m_ScriptWrapper.Release();
}
