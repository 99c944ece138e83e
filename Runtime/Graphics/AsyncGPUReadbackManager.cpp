#include "Runtime/Graphics/AsyncGPUReadbackManager.h"

#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/ComputeBuffer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

struct AsyncGPUReadbackChain;

struct AsyncGPUReadbackNode
{
    AsyncGPUReadbackNode* previous = nullptr;
    AsyncGPUReadbackNode* next = nullptr;
    AsyncGPUReadbackChain* chain = nullptr; // the list holding the node; null for a sentinel
    AsyncGPUReadbackData data;
    ScriptingGCHandle callback; // strong while the request is in flight; empty without a delegate
    uint32_t version = 0;
};

// An intrusive doubly linked list with a sentinel.
struct AsyncGPUReadbackChain
{
    AsyncGPUReadbackNode sentinel;
    size_t count = 0;
    AsyncGPUReadbackChain() { sentinel.previous = sentinel.next = &sentinel; }
    AsyncGPUReadbackChain(const AsyncGPUReadbackChain&) = delete;
    AsyncGPUReadbackChain& operator=(const AsyncGPUReadbackChain&) = delete;
    bool Empty() const { return sentinel.next == &sentinel; }
    AsyncGPUReadbackNode* First() { return Empty() ? nullptr : sentinel.next; }
    AsyncGPUReadbackNode* End() { return &sentinel; }
    void PushBack(AsyncGPUReadbackNode* node)
    {
        node->previous = sentinel.previous;
        node->next = &sentinel;
        sentinel.previous->next = node;
        sentinel.previous = node;
        node->chain = this;
        ++count;
    }
    void Remove(AsyncGPUReadbackNode* node)
    {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        node->previous = node->next = nullptr;
        node->chain = nullptr;
        --count;
    }
};

struct AsyncGPUReadbackManager::List
{
    AsyncGPUReadbackChain pending;
    AsyncGPUReadbackChain completed;
    AsyncGPUReadbackChain free;
};

namespace AsyncGPUReadbackManagerDetail
{
AsyncGPUReadbackManager* s_Instance = nullptr;

void CompleteAllBeforeDomainUnload()
{
    if (s_Instance != nullptr)
        s_Instance->CompleteAll();
}
}

using namespace AsyncGPUReadbackManagerDetail;

AsyncGPUReadbackManager::AsyncGPUReadbackManager() : m_Lists(KELVO_NEW(List, kMemDefault)())
{
}

AsyncGPUReadbackManager::~AsyncGPUReadbackManager()
{
    CompleteAll();
    while (AsyncGPUReadbackNode* node = m_Lists->free.First())
    {
        m_Lists->free.Remove(node);
        KELVO_DELETE(node, kMemDefault);
    }
    KELVO_DELETE(m_Lists, kMemDefault);
}

AsyncGPUReadbackManager* AsyncGPUReadbackManager::Get()
{
    return s_Instance;
}

void AsyncGPUReadbackManager::CreateInstance()
{
    if (s_Instance != nullptr)
        return;
    s_Instance = KELVO_NEW(AsyncGPUReadbackManager, kMemDefault)();
    GetGlobalCallbacks().beforeDomainUnload.Register(&CompleteAllBeforeDomainUnload);
}

void AsyncGPUReadbackManager::DestroyInstance()
{
    if (s_Instance == nullptr)
        return;
    GetGlobalCallbacks().beforeDomainUnload.Unregister(&CompleteAllBeforeDomainUnload);
    KELVO_DELETE(s_Instance, kMemDefault);
}

AsyncGPUReadbackNode* AsyncGPUReadbackManager::TakeNode()
{
    if (AsyncGPUReadbackNode* node = m_Lists->free.First())
    {
        m_Lists->free.Remove(node);
        return node;
    }
    return KELVO_NEW(AsyncGPUReadbackNode, kMemDefault)();
}

AsyncGPUReadbackRequest AsyncGPUReadbackManager::Enqueue(AsyncGPUReadbackNode* node)
{
    m_Lists->pending.PushBack(node);
    return AsyncGPUReadbackRequest{node, node->version};
}

AsyncGPUReadbackRequest AsyncGPUReadbackManager::RequestBuffer(const ComputeBuffer* buffer, uint32_t size,
    uint32_t offset)
{
    const uint32_t bytes = CheckBufferReadbackArguments(buffer, size, offset);
    if (bytes == 0)
        return AsyncGPUReadbackRequest{};
    AsyncGPUReadbackNode* node = TakeNode();
    node->data.Init(bytes, true);
    node->data.RequestBuffer(buffer, size, offset);
    return Enqueue(node);
}

AsyncGPUReadbackRequest AsyncGPUReadbackManager::RequestTexture(const Texture* texture, int32_t mipIndex, int32_t x,
    int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth, int32_t format)
{
    const uint32_t bytes = CheckTextureReadbackArguments(texture, mipIndex, x, width, y, height, z, depth, format);
    if (bytes == 0)
        return AsyncGPUReadbackRequest{};
    AsyncGPUReadbackNode* node = TakeNode();
    node->data.Init(bytes, true);
    node->data.RequestTexture(texture, mipIndex, x, width, y, height, z, depth, format);
    return Enqueue(node);
}

void AsyncGPUReadbackManager::SetCallback(AsyncGPUReadbackNode* node, const ScriptingObjectPtr& callback)
{
    if (node == nullptr)
        return;
    node->callback.Release();
    if (callback.IsNull())
        return;
    node->callback.AcquireStrong(callback);
    if (node->data.GetStatus() != kAsyncReadbackStatusInFlight)
        Invoke(node);
}

void AsyncGPUReadbackManager::Update()
{
    if (m_Lists->pending.Empty() && m_Lists->completed.Empty())
        return;
    while (AsyncGPUReadbackNode* node = m_Lists->completed.First())
        Retire(node);
    AsyncGPUReadbackNode* node = m_Lists->pending.First();
    while (node != nullptr && node != m_Lists->pending.End())
    {
        AsyncGPUReadbackNode* next = node->next;
        if (node->data.Update(false) != kAsyncReadbackStatusInFlight)
        {
            m_Lists->pending.Remove(node);
            m_Lists->completed.PushBack(node);
        }
        node = next;
    }
    for (AsyncGPUReadbackNode* done = m_Lists->completed.First(); done != nullptr && done != m_Lists->completed.End();
         done = done->next)
        Invoke(done);
}

void AsyncGPUReadbackManager::CompleteAll()
{
    while (AsyncGPUReadbackNode* node = m_Lists->completed.First())
        Retire(node);
    while (AsyncGPUReadbackNode* node = m_Lists->pending.First())
        Retire(node);
}

void AsyncGPUReadbackManager::Retire(AsyncGPUReadbackNode* node)
{
    if (node->chain != nullptr)
        node->chain->Remove(node);
    node->data.Reset();
    ++node->version;
    node->callback.Release();
    m_Lists->free.PushBack(node);
}

void AsyncGPUReadbackManager::Invoke(AsyncGPUReadbackNode* node)
{
    const ScriptingObjectPtr callback = node->callback.Resolve();
    if (!callback.IsNull())
    {
        AsyncGPUReadbackRequest value{node, node->version};
        ScriptingInvocation invocation(callback, "Invoke");
        invocation.AddStruct(&value);
        invocation.contextInstanceID = 0;
        invocation.Invoke(nullptr, false);
    }
    node->callback.Release();
}

bool AsyncGPUReadbackManager::IsStale(const AsyncGPUReadbackRequest& request) const
{
    return request.node == nullptr || request.node->version != request.version;
}

int32_t AsyncGPUReadbackManager::GetStatus(const AsyncGPUReadbackRequest& request) const
{
    return IsStale(request) ? kAsyncReadbackStatusUnsupported : request.node->data.GetStatus();
}

const AsyncGPUReadbackData* AsyncGPUReadbackManager::GetData(const AsyncGPUReadbackRequest& request) const
{
    return IsStale(request) ? nullptr : &request.node->data;
}

size_t AsyncGPUReadbackManager::GetPendingCount() const
{
    return m_Lists->pending.count;
}

size_t AsyncGPUReadbackManager::GetCompletedCount() const
{
    return m_Lists->completed.count;
}

size_t AsyncGPUReadbackManager::GetFreeCount() const
{
    return m_Lists->free.count;
}

void UpdateAsyncReadbackManager()
{
    if (AsyncGPUReadbackManager* manager = AsyncGPUReadbackManager::Get())
        manager->Update();
}
