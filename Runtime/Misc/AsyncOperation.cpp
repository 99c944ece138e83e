#include "Runtime/Misc/AsyncOperation.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Memory/MemoryManager.h"

AsyncOperation::AsyncOperation(MemLabelId label)
    : m_Label(label)
    , m_RefCount(1)
    , m_Completion(nullptr)
    , m_Cleanup(nullptr)
    , m_UserData(nullptr)
    , m_CallbackObjectID(0)
{
}

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_seq_cst);
}

void AsyncOperation::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const MemLabelId label = m_Label;
    this->~AsyncOperation();
    KELVO_FREE(label, this);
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
    if (m_Completion == nullptr)
        return;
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
