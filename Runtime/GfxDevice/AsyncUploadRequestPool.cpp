#include "Runtime/GfxDevice/AsyncUploadRequestPool.h"

#include <cstddef>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace AsyncUploadRequestPoolDetail
{
AsyncUploadRequestPool* g_Pool = nullptr; // created by the start-up run, label GfxDevice

void CreatePool(void*)
{
    g_Pool = KELVO_NEW(AsyncUploadRequestPool, kMemGfxDevice)();
}

void DestroyPool(void*)
{
    KELVO_DELETE(g_Pool, kMemGfxDevice);
}

StaticInitializeAndCleanup g_PoolRegistration(CreatePool, DestroyPool, 0);

AsyncUploadRequest* FromNode(AtomicNode* node)
{
    static_assert(offsetof(AsyncUploadRequest, link) == 0);
    return reinterpret_cast<AsyncUploadRequest*>(node);
}
}

AsyncUploadRequestPool::AsyncUploadRequestPool()
    : m_Free(CreateAtomicStack())
{
    for (int i = 0; i < kPreallocatedCount; ++i)
        m_Free->Push(&Allocate()->link);
}

AsyncUploadRequestPool::~AsyncUploadRequestPool()
{
    while (AtomicNode* node = m_Free->Pop())
    {
        AsyncUploadRequest* request = AsyncUploadRequestPoolDetail::FromNode(node);
        KELVO_DELETE(request, kMemGfxDevice);
    }
    DestroyAtomicStack(m_Free);
}

AsyncUploadRequest* AsyncUploadRequestPool::Allocate()
{
    m_Allocated.fetch_add(1, std::memory_order_relaxed);
    return KELVO_NEW(AsyncUploadRequest, kMemGfxDevice)();
}

AsyncUploadRequest* AsyncUploadRequestPool::Take()
{
    if (AtomicNode* node = m_Free->Pop())
        return AsyncUploadRequestPoolDetail::FromNode(node);
    return Allocate();
}

void AsyncUploadRequestPool::Return(AsyncUploadRequest* request)
{
    if (request == nullptr)
        return;
    for (uint64_t& counter : request->counters)
        counter = 0;
    for (void*& pointer : request->pointers)
        pointer = nullptr;
    request->path.clear();
    request->name.clear();
    m_Free->Push(&request->link);
}

AsyncUploadRequestPool* GetAsyncUploadRequestPool()
{
    return AsyncUploadRequestPoolDetail::g_Pool;
}
