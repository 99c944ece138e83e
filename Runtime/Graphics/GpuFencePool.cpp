#include "Runtime/Graphics/GpuFencePool.h"

#include <new>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"

namespace GpuFencePoolDetail
{
GpuFencePool* g_Pool = nullptr;

GpuFenceRecord* RecordOf(AtomicNode* node)
{
    return reinterpret_cast<GpuFenceRecord*>(node);
}
}

GpuFencePool::GpuFencePool()
    : m_Current(&m_PendingA)
{
    for (int32_t i = 0; i < kInitialRecords; ++i)
        m_Free.Push(&NewRecord()->link);
}

GpuFencePool::~GpuFencePool()
{
    while (AtomicNode* node = m_Free.Pop())
    {
        GpuFenceRecord* record = GpuFencePoolDetail::RecordOf(node);
        record->~GpuFenceRecord();
        KELVO_FREE(kMemGfxDevice, record);
    }
}

GpuFenceRecord* GpuFencePool::NewRecord()
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(GpuFenceRecord), 16);
    m_Allocated.fetch_add(1, std::memory_order_relaxed);
    GpuFenceRecord* record = new (memory) GpuFenceRecord();
    record->link.SetNext(nullptr);
    return record;
}

GpuFenceRecord* GpuFencePool::Acquire()
{
    AtomicNode* node = m_Free.Pop();
    GpuFenceRecord* record = node != nullptr ? GpuFencePoolDetail::RecordOf(node) : NewRecord();
    record->refCount.fetch_add(1, std::memory_order_relaxed);
    m_Current->Push(&record->link);
    return record;
}

void GpuFencePool::Release(GpuFenceRecord* record)
{
    if (record == nullptr || record->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (record->fence != nullptr)
    {
        ReleaseGpuQueryOnRealDevice(record->fence);
        record->fence = nullptr;
    }
    m_Free.Push(&record->link);
}

void GpuFencePool::PollPending()
{
    AtomicStack* target = m_Current == &m_PendingA ? &m_PendingB : &m_PendingA;
    while (AtomicNode* node = m_Current->Pop())
    {
        GpuFenceRecord* record = GpuFencePoolDetail::RecordOf(node);
        if (IsGpuQueryCompleteOnRealDevice(record->fence))
        {
            record->passed.fetch_add(1, std::memory_order_relaxed);
            Release(record);
        }
        else
            target->Push(node);
    }
    m_Current = target;
}

int32_t GpuFencePool::GetFreeCount() const
{
    // Test reader: walks the free list while nothing changes it.
    int32_t count = 0;
    AtomicStack& free = const_cast<AtomicStack&>(m_Free);
    AtomicNode* chain = free.PopAll();
    AtomicNode* last = nullptr;
    for (AtomicNode* node = chain; node != nullptr; node = node->Next())
    {
        ++count;
        last = node;
    }
    if (chain != nullptr)
        free.PushAll(chain, last);
    return count;
}

GpuFencePool* GetGpuFencePool()
{
    return GpuFencePoolDetail::g_Pool;
}

void CreateGpuFencePool()
{
    using namespace GpuFencePoolDetail;
    if (g_Pool == nullptr)
        g_Pool = KELVO_NEW(GpuFencePool, kMemGfxDevice)();
}

void DestroyGpuFencePool()
{
    using namespace GpuFencePoolDetail;
    if (g_Pool != nullptr)
        KELVO_DELETE(g_Pool, kMemGfxDevice);
    g_Pool = nullptr;
}
